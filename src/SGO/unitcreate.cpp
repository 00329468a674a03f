// Creating units in their slots: the slot reset shared by every kind of creation, persons and
// soldiers, heroes rebuilt from their player's stored data, and plain map objects. Creation is
// simulation code: every computer runs it with the same arguments, and its draws come from the
// unit's own generator only.
#include "Kelmarod/experience.h"
#include "Kelmarod/game.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/research.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/upgrade.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreation.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "SGO/unitcreation.h"
#include "SGO/units.h"
#include "ai/pathpool.h"
#include "ai/tacticalgroup.h"
#include "scripting/language.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <cstdlib>
#include <string>

// Turns a table row, an owner and a cell into a living unit in a slot of the world's unit table.
// The entry points at the end check their arguments and take a free slot, then the unit fills it
// itself, starting with ResetSlot, which puts the generator back to its initial seed so that the
// draws repeat. Create sends a person row that has a hero to CreateHero, which calls Create again
// with that check off and then adds the hero's stored data. A ground unit that finds no room is
// undone before it has left a mark on the map. Success is answered with the slot number, failure
// with 0.
UnitCreationServices gUnitCreationServices;

namespace {

constexpr int32_t kFirstProbeSlot = cObjekty::kFirstProbeSlot;
constexpr int32_t kImmortalPersonId = 19;
constexpr int32_t kHeroVariables = 12;

// Probe units go through the same Create as others, but this test keeps them out of the placement
// check, the cell marks, the buckets, sight, the soldier list and the groups. A new step in Create
// that makes a unit visible to the world needs it too.
bool IsProbeSlot(int32_t slot) { return slot == kFirstProbeSlot || slot == kFirstProbeSlot + 1; }

// Rows count from 1 up to and including PersonTypeCount. Index 0, an empty entry and a row whose
// Id is 0 all come back as null.
cPersonType* PersonRowAt(int32_t index) {
  if (index <= 0 || index > gGame.PersonTypeCount || !gGame.PersonTypes)
    return nullptr;
  cPersonType* row = gGame.PersonTypes[index].Get();
  return row != nullptr && row->Id != 0 ? row : nullptr;
}

// A hero row without a person row counts as absent, which lets CreateHero read hero->Person->Id
// without another test.
cHeroType* HeroRowAt(int32_t index) {
  if (index <= 0 || index > gGame.HeroTypeCount || !gGame.HeroTypes)
    return nullptr;
  cHeroType* row = gGame.HeroTypes[index].Get();
  return row != nullptr && row->Person != nullptr ? row : nullptr;
}

// The mask keeps the index within the eight facings. The result may be null; Create then takes the
// unit as one cell wide and high.
sObjectDefinition* StandingDefinition(const cPersonType& row, uint8_t dir) {
  return row.AnimGroups[kAnimStand].defs[dir & 7];
}

// A player variable's value as an integer: a text by its decimal reading, a float truncated.
bool VariableAsInteger(const ScriptConstant& value, int32_t& out) {
  // Any other type returns false and leaves out untouched.
  switch (value.type) {
  case kValueInteger:
    out = value.intValue;
    return true;
  case kValueFloat:
    out = static_cast<int32_t>(value.floatValue);
    return true;
  case kValueString:
    // A text that does not begin with a number reads as 0, which matches no hero, because hero
    // rows count from 1.
    out = std::atoi(std::string(value.stringValue).c_str());
    return true;
  default:
    return false;
  }
}

// Runs before Create has marked cells, filled a bucket or linked the soldier list, so none of
// these has to be undone here. A call moved behind those steps would have to take them back as
// well.
void ReleaseFailedCreation(cUnit& unit) {
  unit.Remove();
  ViewUnchangedFlag = 0;
  unit.Delete();
  unit.Release();
  // The new unit stands nowhere yet: emptying the record gives the slot back.
  unit.Clear();
  unit.inUse = 0;
  unit.creationByte = 0;
}

void SetBehaviourMode(cUnit& unit, const cPersonType& row, cPlayer* owner) {
  AICommand& behaviour = unit.behaviour;
  // Needs an owner; Create has already turned away a null one. Players other than the console
  // player whose control flag is set get mode 6 for workers (bit 0 of Type) and mode 0 for the
  // rest; all other units start in mode 1.
  if (owner != gGame.ConsolePlayer && owner->Control.flag != 0) {
    behaviour.SetMode((row.Type & 1) != 0 ? 6 : 0);
    behaviour.RestoreUsePolicy = 1;
  } else {
    behaviour.SetMode(1);
    behaviour.RestoreUsePolicy = 2;
  }
}

} // namespace

// Both sums are taken once before the walk, so each building is told the same pair. A null owner
// matches the buildings whose GetOwner gives null.
void UpdatePlayerProductionBlocks(cPlayer* owner) {
  const int32_t capacity = SumPlayerHouses(owner);
  const int32_t population = SumPlayerUnits(owner);
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->building != nullptr && unit->GetOwner() == owner)
      unit->building->UpdateProductionBlock(capacity, population);
}

// A linear congruential generator that relies on unsigned wraparound. Bits 16 to 30 of the new
// seed are the result, so it lies in 0 to 32767: seed 1 becomes 2745024 and yields 41.
int32_t cUnit::NextRandom() {
  randomSeed = randomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((randomSeed >> 16) & 0x7FFF);
}

const char* DrawUnitName(cUnit& unit, int32_t raceId, const sNameEntry* names, int32_t count) {
  // Race 1 tests bit 0 and race 4 bit 3. Race 0 would shift by a negative count, so callers must
  // keep to 1 and above.
  const int32_t bit = 1 << (raceId - 1);
  bool fits = false;
  for (int32_t i = 0; i < count && !fits; ++i)
    fits = (names[i].raceMask & bit) != 0;
  // Without a fitting name the draw would never end.
  if (!fits)
    return "";
  // At least one name fits here, so count is above 0 and the modulo is defined. Rejected draws
  // move the seed too, so the list and its order decide where the unit's generator goes on.
  for (;;) {
    const sNameEntry& entry = names[unit.NextRandom() % count];
    if ((entry.raceMask & bit) != 0)
      return entry.name;
  }
}

// Shared by ForgetSlotState and ResetSlot, so that both leave these fields with the same values; a
// new field of this sort needs to be cleared only here.
void cUnit::ForgetUnsavedMarks() {
  SeenPlayersAge = 0;
  targetDistance = TargetDistanceRecord();
  ThreatBonus = 0;
  ListedAsEnemy = 0;
  AdjacentScanner = nullptr;
  clearAreaMark = nullptr;
  clearingStamp = 0;
  AiAssignedWorkers = AiDamageRatio = AiBuildRatio = 0;
  AiIdlePoint = MapCoord();
}

// Wipes the slot's history: the serial goes back to 1, where ResetSlot counts it on from the
// previous occupant.
void cUnit::ForgetSlotState() {
  ForgetUnsavedMarks();
  randomSeed = initialSeed;
  serial = 1;
  creationByte = 0;
  netWord = 0;
  tacticalGroup = nullptr;
  foundPathGoalX = foundPathGoalY = 0;
  airborne = 0;
  arrivalWord = conversionWord = 0;
  savedMoveParameter = 2000.0f;
  for (uint32_t& target : orderTargets)
    target = 0;
  firstTick = 1;
  NewOrderFlag = 0;
  syncCounter = 1;
  syncWord = 1;
  drawAlphaTarget = drawAlpha = 255.0f;
  drawAlphaTime = 0;
  invisibilityMemo = InvisibilityMemo();
  fadeIn[0] = fadeIn[1] = fadeOut[0] = fadeOut[1] = 0;
  darkened = 0;
  sightValue = 0;
  pendingMoveX = pendingMoveY = 0;
  pendingMove = 0;
  mapByte1 = mapByte2 = 0;
  lastBloodFrame = lastBloodStep = 0;
  lastDrawnFrame = 0;
  hideOrderLines = 0;
  showBar = 1;
}

// Prepares a used slot for its next unit. With soldierCreation false the draw alpha and flags10
// stay as they were. The soldier part is not touched; Create replaces it.
void cUnit::ResetSlot(int32_t slot, bool soldierCreation, bool stepSeed) {
  releasedClean = 0;
  freeAckSent = 0;
  if (soldierCreation) {
    drawAlphaTarget = drawAlpha = 255.0f;
    drawAlphaTime = 0;
    for (uint8_t& byte : flags10)
      byte = 0;
  }
  firstTick = 1;
  NewOrderFlag = 0;
  // A fade the previous occupant was drawn with would hide the new unit.
  fadeIn[0] = fadeIn[1] = fadeOut[0] = fadeOut[1] = 0;
  darkened = 0;
  randomSeed = initialSeed;
  // Slot 65 makes 65 % 30 = 5 draws first, so neighbouring slots would draw differently even from
  // equal seeds. CreateObject passes false and draws straight from the initial seed.
  if (stepSeed)
    for (int32_t i = 0; i < slot % 30; ++i)
      NextRandom();
  ViewUnchangedFlag = 0;
  importance = 0;
  for (uint8_t& byte : flags16)
    byte = 0;
  behaviour.Reset();
  // Clearing alone may keep the memory of a long route; shrink_to_fit asks for it to be given
  // back.
  route.clear();
  route.shrink_to_fit();
  routePosition = 0;
  routeRemaining = 0;
  routeState = 0;
  foundPath.clear();
  foundPath.shrink_to_fit();
  foundPathPosition = 0;
  foundPathLength = 0;
  searchState = 0;
  commands.Clear();
  orders.Clear();
  // A fall the previous occupant was forced into is not the new unit's.
  forcedCommand.Clear();
  ReleasePathObject(pathObject);
  ++serial;
  pathBudget = 0;
  pathWord = 0;
  downed = 0;
  serialWords[0] = serialWords[1] = 0;
  // Nothing of the slot's previous occupant may show through in the new unit.
  offsetA.Clear();
  offsetB.Clear();
  offsetInUse = &offsetA;
  for (uint32_t i = std::min<uint32_t>(footprintCount, kUnitFootprintCells); i < kUnitFootprintCells; ++i)
    footprint[i][0] = footprint[i][1] = 0;
  microOpSerial = 0;
  // The track, climb and speed ramp of a flyer that held the slot before would carry the new
  // unit off along the old flight line.
  flight = cPrimyLet();
  flightRamp = 0;
  blockedFrame = blockedStep = 0;
  blockedWords[0] = blockedWords[1] = 0;
  lastHitFrame = lastBloodFrame = lastBloodStep = lastHitUpdate = 0;
  // The new unit starts without the previous occupant's marks, as a fresh slot does.
  ForgetUnsavedMarks();
  behaviour.pairX = behaviour.pairY = 0;
  for (TimedInfo* info : {&behaviour.lastAttack, &behaviour.recordB, &behaviour.unseenMelee,
                          &behaviour.unseenBlocker, &behaviour.unseenShot}) {
    info->time = 0;
    info->cellX = info->cellY = info->word = 0;
  }
}

// The checks at the top leave the slot as it was; after ResetSlot a failure ends in
// ReleaseFailedCreation. The generator is used in a fixed order, first for a random facing and
// then for the name, so a draw added between them changes the units on every computer.
bool cUnit::Create(int32_t x, int32_t y, int32_t slot, int32_t personType, int32_t owner, uint8_t dir,
                   uint8_t frameArg, bool noSight, bool heroCheck, cRefCounted* group, int32_t groupTag) {
  cPersonType* row = PersonRowAt(personType);
  cPlayer* player = gGame.PlayerAt(owner);
  // Map files and peers name the rows: one outside the tables creates nothing.
  if (row == nullptr || player == nullptr)
    return false;
  // The hero's own creation resets the slot, so that its serial grows once.
  if (heroCheck && row->HeroRow != nullptr)
    return CreateHero(x, y, slot, row->HeroRow->Id, owner, dir, frameArg, noSight, group, groupTag);
  ResetSlot(slot, true, true);
  MinimapUpdateUnit();

  flight.height = row->Air_unit ? cMapa::FlightAltitudeAt(x, y) : 0.0f;
  slotIndex = static_cast<uint32_t>(slot);
  flight.x = static_cast<float>(x);
  flight.y = static_cast<float>(y);
  cellX = x;
  cellY = y;
  for (auto& pair : behaviour.pairs) {
    pair[0] = x;
    pair[1] = y;
  }
  liveCellCount = rememberedCellCount = 0;
  sightRadius = sightRadius2 = 0;
  // Neighbouring slots start at different counts, from 0 to 17.
  aiRefreshCounter = static_cast<uint32_t>(slot % 18);

  // 255 asks for a random facing. A given facing takes no draw, so the name draw then starts one
  // step earlier in the sequence.
  if (dir == 255)
    dir = static_cast<uint8_t>(NextRandom() & 7);
  direction = prevDirection = dir;
  // The source line is passed along as the label, so moving this code changes what is recorded.
  gSyncLog.RecordInt("units", __LINE__, direction);
  frame = prevFrame = frameArg;

  flags = kUnitAlive;
  creationByte = 0;
  route.clear();
  foundPath.clear();
  visibleFootprintCells = 0;
  seen = 0;
  lifted = 1;

  // The unit owns its soldier part, so the one left by an earlier occupant is freed here. Deleting
  // null does nothing, which covers a slot without one.
  delete soldier;
  soldier = new cSoldier;
  soldier->PersonRow = row;
  soldier->OwnerPlayer = player;
  soldier->UnitPtr = this;
  // The standing work order acts for this unit: without its owner it never gives an order.
  soldier->Work.owner = this;
  soldier->Face = row->IkonFile;
  soldier->FacePos = row->Xicht_Pos;
  soldier->FaceFps = row->Xicht_FPS;
  soldier->FaceLen = row->Xicht_Len;

  // The array starts zeroed and is indexed by perk id. A row whose perk id is 0 or beyond the
  // table simply starts without a perk.
  const int32_t perkRows = SoldierPerkEntries();
  soldier->Perks = std::make_unique<int32_t[]>(static_cast<size_t>(perkRows));
  soldier->PerkCount = perkRows;
  if (row->Id_Perk > 0 && row->Id_Perk < perkRows)
    soldier->Perks[row->Id_Perk] = 1;

  const int32_t spellRows = SoldierSpellEntries();
  soldier->SpellActive = std::make_unique<int32_t[]>(static_cast<size_t>(spellRows));
  soldier->SpellAvailable = std::make_unique<int32_t[]>(static_cast<size_t>(spellRows));
  soldier->SpellSaved = std::make_unique<int32_t[]>(static_cast<size_t>(spellRows));
  soldier->SpellCount = spellRows;
  // Index 0 is skipped. A spell is open to the unit when one of its three person ids names this
  // row and the player's state says available; the entry is then 2 for a spell with auto_use, 1
  // for others, and stays 0 when closed.
  for (int32_t s = 1; s < spellRows && gGame.SpellTypes; ++s) {
    const cSpellType* spell = gGame.SpellTypes[s].Get();
    if (spell == nullptr || spell->Id == 0)
      continue;
    const bool forType =
        spell->Id_Person1 == row->Id || spell->Id_Person2 == row->Id || spell->Id_Person3 == row->Id;
    if (forType && player->SpellStates.Get(s) == kStateAvailable)
      soldier->SpellAvailable[s] = spell->auto_use != 0 ? 2 : 1;
  }

  // The upgrades below are applied to this copy, so the person row keeps its plain values for
  // later units.
  soldier->BaseProps = row->base;
  if (row->HeroRow == nullptr && gGame.UpgradeTypes) {
    for (int32_t u = 1; u <= gGame.UpgradeTypeCount; ++u) {
      const cUpgradeType* upgrade = gGame.UpgradeTypes[u].Get();
      if (upgrade == nullptr || player->UpgradeStates.Get(u) != kStateAvailable)
        continue;
      // The test against 0 is needed: a row without a shield has item id 0 and would otherwise
      // match each upgrade that names no item.
      const bool item = upgrade->Id_Item != 0 &&
                        (upgrade->Id_Item == row->Id_itm_arm || upgrade->Id_Item == row->Id_itm_wea ||
                         upgrade->Id_Item == row->Id_itm_shi);
      // One match of the three is enough, and an upgrade that matches in several ways is still
      // applied once. Id_Persone needs no test against 0, because PersonRowAt lets no row with Id
      // 0 through.
      if (item || (upgrade->Id_Class & row->UpgradeClass) != 0 || upgrade->Id_Persone == row->Id)
        ApplyUpgradeToSoldier(upgrade, soldier);
    }
  }

  // Copied after the upgrades, so the unit starts with its upgraded values.
  soldier->CurrentProps = soldier->BaseProps;
  int32_t* current = soldier->CurrentProps.properties;
  current[21] = current[22] = 0; // carried money and raw material
  // Slot 10 starts full, at its base value, when slot 11 is negative, and empty otherwise.
  current[10] = current[11] < 0 ? soldier->BaseProps.properties[10] : 0;
  soldier->Uroven = 1;
  soldier->Zkusenost = 0;
  soldier->tag = 0;
  soldier->UnitKind = row->Type;

  scaledSight = static_cast<uint8_t>(gGame.ScaleByDaylight(current[4], this));

  const int32_t raceId = row->Race != nullptr ? row->Race->Id : 0;
  // The range test also keeps the shift in DrawUnitName defined. Units that fail it take no draw.
  if (row->Typ_human != 0 && row->pohlavi != 0 && raceId >= 1 && raceId <= 4)
    soldier->Name = DrawUnitName(*this, raceId, gLang.Names(), gLang.NameCount());
  else
    soldier->Name.clear();

  animation = StandingDefinition(*row, 0);
  baseAnimation = nullptr;
  // Points at this unit's own member, so the standing picture assigned further down is seen
  // through it without setting it again.
  animationInUse = &animation;

  sObjectDefinition* standing = StandingDefinition(*row, dir);
  const int32_t w = standing != nullptr ? standing->Size_LT : 1;
  const int32_t h = standing != nullptr ? standing->Size_RT : 1;
  cMapa& map = gWorld.mapa;
  bool insideBuilding = false;
  if (!row->Air_unit && !IsProbeSlot(slot)) {
    bool fits;
    if (w <= 1 && h <= 1) {
      fits = map.CanPlaceObjectAt(x, y, slot, dir, 1, 1);
      // A unit of one cell may be created on a building's cell and then counts as standing inside
      // it. The occupant id can carry either sign, and it is checked against the table's size
      // before it is used as an index. Larger units get no such exception.
      if (!fits && map.IsInsideMap(x, y)) {
        const int32_t occupant = std::abs(static_cast<int32_t>(map.Cell(x, y).contents.occupant));
        insideBuilding =
            occupant != 0 && occupant < kUnitTableSlots && gWorld.objekty.units[occupant].building != nullptr;
        fits = insideBuilding;
      }
    } else {
      fits = map.CanPlaceObjectAt(x, y, slot, dir, w, h);
    }
    if (!fits) {
      ReleaseFailedCreation(*this);
      return false;
    }
  }

  animation = standing;
  gSyncLog.RecordInt("units", __LINE__, animation != nullptr ? animation->id : 0);
  // A unit inside a building makes no marks, so the cell keeps the building's id. Flyers make none
  // either.
  if (!row->Air_unit && !insideBuilding && !IsProbeSlot(slot)) {
    map.MarkFootprint(x, y, slot, dir, w, h);
    for (uint8_t d = 0; d < 8; ++d)
      map.MarkOccupiedFootprint(x, y, slot, d);
  }
  // Flyers and units inside buildings are entered here as well, although they hold no cell.
  if (!IsProbeSlot(slot) && map.IsInsideMap(x, y))
    map.soldierBuckets[cMapa::BucketOf(x, y)].insert(static_cast<uint16_t>(slot));
  if (!noSight && !IsProbeSlot(slot) && RelationToConsole())
    UpdateSight(true, 0, 0, x, y);

  SetupRestores();
  StartRestores();

  membersBuilt = 0;
  ClearMembers();
  soldier->ClearMembers();

  animationController = row->PersonSequences[0].Get();
  animationTime = 0;
  int32_t rect[4];
  SelectAnimation(rect);

  commands.AbortAll();
  commands.SetInterrupt(true);
  orders.AbortAll();
  orders.SetInterrupt(true);
  requests.Clear();
  microOp.Clear();
  microOp.code = 255;

  if (!IsProbeSlot(slot)) {
    // New soldiers go in at the head, so a forward walk that creates units on its way does not
    // meet them.
    prevInList = nullptr;
    nextInList = gWorld.soldierListHead;
    if (nextInList != nullptr)
      nextInList->prevInList = this;
    gWorld.soldierListHead = this;
    NoteSoldierChange();
  }

  SetBehaviourMode(*this, *row, player);

  if (row->Id_Vliv != 0)
    AttachAura(row->Id_Vliv);
  soldier->RecalculateProperties();

  tacticalGroup = nullptr;
  // Placement in a group happens only on the computer that runs the player. Workers, sea units and
  // the console player's units are left out, and a group tag of 0 asks for no group.
  if (player != gGame.ConsolePlayer && gGame.UnitCreation && (row->Type & 1) == 0 && !row->Sea_unit &&
      static_cast<uint32_t>(player->ComputerId) == gLocalComputerId && groupTag != 0 && !IsProbeSlot(slot))
    PlaceNewUnitInGroup(*this, group, groupTag);

  UpdatePlayerProductionBlocks(player);

  // The low 28 bits hold the slot and the top four the computer: slot 5 of computer 2 gives
  // 0x20000005.
  netWord = (static_cast<uint32_t>(slot) & 0x0FFFFFFFu) | (static_cast<uint32_t>(player->ComputerId) << 28);
  inUse = 1;
  // The acknowledgement table covers only the slots below kAckUnits; a higher one would index past
  // its end.
  if (slot < SGO::kAckUnits)
    for (uint8_t& ack : gWorld.slotAcknowledged[slot])
      ack = 0;
  creationByte = 0;
  // TakeSoldierDamage then cuts each positive hit to 0, after it has entered the statistics.
  if (row->Id == kImmortalPersonId)
    invulnerable = 1;
  return true;
}

bool cUnit::CreateHero(int32_t x, int32_t y, int32_t slot, int32_t heroRow, int32_t owner, uint8_t dir,
                       uint8_t frameArg, bool noSight, cRefCounted* group, int32_t groupTag) {
  cHeroType* hero = HeroRowAt(heroRow);
  if (hero == nullptr)
    return false;
  randomSeed = initialSeed;
  ViewUnchangedFlag = 0;
  // The hero check must be off: the person row may point back to its hero, and Create would then
  // call this function again without end.
  if (!Create(x, y, slot, hero->Person->Id, owner, dir, frameArg, noSight, false, group, groupTag))
    return false;
  soldier->HeroRow = hero;
  soldier->Bodu = 0;
  soldier->Name = hero->Name;
  if (!hero->Face.empty())
    soldier->Face = hero->Face;

  cPlayer* player = soldier->OwnerPlayer;
  // Looks through the owner's variables HERO0 to HERO11 for this hero's row number. A match is set
  // to 0 before the stored hero is restored, so the same entry does not restore it a second time.
  // Without a match the hero stays as Create made it.
  for (int32_t i = 0; i < kHeroVariables; ++i) {
    const std::string name = "HERO" + std::to_string(i);
    ScriptConstant value;
    int32_t index = 0;
    if (!GetScriptVariable(player->ScriptVariables, name, &value) || !VariableAsInteger(value, index) ||
        index != heroRow)
      continue;
    SetScriptVariable(player->ScriptVariables, name, ScriptConstant(0, false));
    if (player->StoredHeroes) {
      bool created = false;
      cRefPtr<HeroInfo> stored =
          FindOrCreateHero(*player->StoredHeroes, std::to_string(heroRow), true, &created);
      if (stored)
        stored->HeroRestore(soldier);
    }
    // Slot 2 is filled to its base value and slot 10 emptied, whatever the stored hero brought
    // along.
    soldier->CurrentProps.properties[2] = soldier->BaseProps.properties[2];
    soldier->CurrentProps.properties[10] = 0;
    // Experience is set to the table's value for the level, so progress beyond that level is
    // dropped. A level outside the table gives 0.
    const int32_t level = soldier->Uroven;
    soldier->Zkusenost = level >= 0 && level < static_cast<int32_t>(ExperienceLevels.size())
                             ? ExperienceLevels[level].Zkusenost
                             : 0;
    soldier->CurrentProps.bleeding = 0;
    soldier->RecalculateProperties();
  }
  // Create cleared these before the hero's row, name and stored data were in place; clearing again
  // drops anything built in between.
  membersBuilt = 0;
  ClearMembers();
  soldier->ClearMembers();
  return true;
}

// A plain object gets no soldier part and enters neither the soldier list nor the buckets. It
// takes the one cell it is given, whatever the size of its definition.
void cUnit::CreateObject(int32_t x, int32_t y, sObjectDefinition* definition, int32_t slot, uint8_t dir,
                         uint8_t frameArg) {
  ResetSlot(slot, false, false);
  animation = definition;
  slotIndex = static_cast<uint32_t>(slot);
  cellX = x;
  cellY = y;
  if (dir == 255)
    dir = static_cast<uint8_t>(NextRandom() & 7);
  direction = prevDirection = dir;
  frame = prevFrame = frameArg;
  flags = kUnitAlive;
  cMapa& map = gWorld.mapa;
  if (map.IsInsideMap(x, y)) {
    map.Cell(x, y).contents.occupant = static_cast<int16_t>(slot);
  }
  liveCellCount = 1;
  inUse = 1;
  creationByte = 0;
}

// ---- the world's entry points --------------------------------------------------------------

int32_t cObjekty::CreateUnit(int32_t x, int32_t y, int32_t personType, int32_t owner, uint8_t facing,
                             uint8_t frame, uint8_t noSight, cRefCounted* group, uint32_t groupTag) {
  // Checked before a slot is looked for, so bad arguments change nothing. Slot 0 means that none
  // was free.
  if (PersonRowAt(personType) == nullptr || gGame.PlayerAt(owner) == nullptr)
    return 0;
  const int32_t slot = FindFreeUnitSlot();
  if (slot == 0)
    return 0;
  // The hero check is on here, so a person type that belongs to a hero is created as that hero.
  return units[slot].Create(x, y, slot, personType, owner, facing, frame, noSight != 0, true, group,
                            static_cast<int32_t>(groupTag))
             ? slot
             : 0;
}

int32_t cObjekty::CreateHero(int32_t x, int32_t y, int32_t heroId, int32_t owner, uint8_t facing) {
  if (HeroRowAt(heroId) == nullptr || gGame.PlayerAt(owner) == nullptr)
    return 0;
  const int32_t slot = FindFreeUnitSlot();
  if (slot == 0)
    return 0;
  return units[slot].CreateHero(x, y, slot, heroId, owner, facing, 0, false, nullptr, 0) ? slot : 0;
}

int32_t cObjekty::CreateObject(int32_t x, int32_t y, int32_t definition, uint8_t facing, uint8_t frame) {
  // Definition 0 is refused like an index past the table, so 0 as an answer always means that
  // nothing was created.
  if (definition <= 0 || definition >= kDefinitions)
    return 0;
  const int32_t slot = FindFreeUnitSlot();
  if (slot == 0)
    return 0;
  units[slot].CreateObject(x, y, &definitions[definition], slot, facing, frame);
  return slot;
}

void CreatePathProbe(int32_t slot, int32_t personType) {
  // The probes stand off the map at (0, 0), of the first player there is, and reveal nothing.
  for (int32_t owner = 0; owner < cGame::kPlayerSlots; ++owner)
    if (gGame.PlayerAt(owner) != nullptr) {
      // Sight is off and so is the hero check, so the person type of a hero also gives a plain
      // probe. Without any player the slot is left as it was.
      gWorld.objekty.units[slot].Create(0, 0, slot, personType, owner, 0, 0, true, false, nullptr, 0);
      return;
    }
}
