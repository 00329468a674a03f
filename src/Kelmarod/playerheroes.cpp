// The player's heroes: the stored heroes by name, the offer of heroes for hire in the script
// variables HERO0 to HERO11, and the pictures of the hero houses, which follow the losses.
#include "Kelmarod/game.h"
#include "Kelmarod/heroinfo.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

#include <iterator>
#include <string>

namespace {

// The tag bit of hero houses.
constexpr uint32_t kHeroHouseTag = 0x40;
// The offer slots that a removed hero may take.
constexpr int kFirstReturnSlot = 4;
constexpr int kLastReturnSlot = 10;
constexpr int kOfferSlots = 12;
// The losses above which each further picture of a hero house shows.
constexpr int32_t kLossThresholds[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
// The last object definition a picture may switch to.
constexpr int32_t kLastDefinition = 9999;

std::string OfferSlot(int i) { return "HERO" + std::to_string(i); }

// A hero house of the player: a building part in one of the player's towns whose row has the
// hero-house bit.
bool IsHeroHouseOf(const cUnit& unit, const cPlayer* player) {
  const cHouse* house = unit.building;
  if (house == nullptr || house->buildingType == nullptr || (house->buildingType->tag & kHeroHouseTag) == 0)
    return false;
  const cTown* town = house->info[0].town;
  return town != nullptr && town->OwnerPlayer == player;
}

bool IsFinished(const cHouse& house) { return house.info[0].buildCounter == house.buildingType->Doba; }

// The index of a definition in the world's table; -1 for none.
int32_t DefinitionIndex(const sObjectDefinition* definition) {
  const sObjectDefinition* first = gWorld.objekty.definitions;
  if (definition == nullptr || definition < first || definition >= first + cObjekty::kDefinitions)
    return -1;
  return static_cast<int32_t>(definition - first);
}

} // namespace

cRefPtr<HeroInfo> cPlayer::FindStoredHero(const std::string& name, bool onlyExisting) {
  if (!StoredHeroes) {
    if (onlyExisting)
      return nullptr;
    StoredHeroes = std::make_unique<NamedObjectMap>();
  }
  bool created = false;
  cRefPtr<HeroInfo> hero = FindOrCreateHero(*StoredHeroes, name, onlyExisting, &created);
  // The player's new records start empty; the name comes with the first store.
  if (created)
    hero->Name.clear();
  return hero;
}

bool cPlayer::StoreHeroUnder(const std::string& name, cSoldier* soldier) {
  return FindStoredHero(name, false)->HeroStore(soldier);
}

bool cPlayer::RestoreStoredHero(const std::string& name, cSoldier* soldier) {
  cRefPtr<HeroInfo> hero = FindStoredHero(name, true);
  return hero && hero->HeroRestore(soldier);
}

bool cPlayer::ReadStoredHero(const std::string& name, int32_t* level, sProperties* block, std::string* face) {
  cRefPtr<HeroInfo> hero = FindStoredHero(name, true);
  if (!hero)
    return false;
  *level = hero->Uroven;
  *block = hero->CProperties;
  *face = hero->Face;
  return true;
}

void cPlayer::OnHeroRemoved(cSoldier* hero) {
  if (hero == nullptr || hero->HeroRow == nullptr)
    return;
  bool hasHouse = false;
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr && !hasHouse; unit = unit->nextInList)
    hasHouse = unit->IsAlive() && IsHeroHouseOf(*unit, this);
  if (!hasHouse)
    return;

  const int32_t heroId = hero->HeroRow->Id;
  StoreHeroUnder(std::to_string(heroId), hero);
  const ScriptConstant offer(heroId, false);
  ScriptConstant value;
  for (int i = kFirstReturnSlot; i <= kLastReturnSlot; ++i)
    if (!GetScriptVariable(ScriptVariables, OfferSlot(i), &value) || ReadIntegerArg(value) == 0) {
      SetScriptVariable(ScriptVariables, OfferSlot(i), offer);
      return;
    }

  // Every slot is taken: a paid hero gives way, but only when the last slot holds one.
  int paidSlot = -1;
  bool lastPaid = false;
  for (int i = kFirstReturnSlot; i <= kLastReturnSlot; ++i) {
    if (!GetScriptVariable(ScriptVariables, OfferSlot(i), &value))
      continue;
    const cHeroType* row = RowAt(gGame.HeroTypes, gGame.HeroTypeCount, ReadIntegerArg(value));
    if (row == nullptr)
      continue;
    lastPaid = row->Cena != 0;
    if (lastPaid)
      paidSlot = i;
  }
  if (lastPaid && paidSlot != -1)
    SetScriptVariable(ScriptVariables, OfferSlot(paidSlot), offer);
}

void cPlayer::UpdateHireableHeroes() {
  int32_t level = 0;
  for (int32_t threshold : kLossThresholds)
    level += MneZabiliJednotek > threshold ? 1 : 0;

  bool anyHouse = false;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    if (!IsHeroHouseOf(*unit, this) || !IsFinished(*unit->building))
      continue;
    anyHouse = true;
    const int32_t base = DefinitionIndex(unit->building->buildingType->ObjectDefs[0]);
    const int32_t current = DefinitionIndex(unit->CurrentAnimation());
    // The picture only moves forward, and never past the definition table.
    if (base < 0 || current < 0 || current - base >= level || base + level > kLastDefinition)
      continue;
    unit->animation = &gWorld.objekty.definitions[base + level];
    unit->animationInUse = &unit->animation;
    ViewUnchangedFlag = 0;
  }
  if (!anyHouse)
    for (int i = 0; i < kOfferSlots; ++i)
      SetScriptVariable(ScriptVariables, OfferSlot(i), ScriptConstant(0, false));
}

int32_t cPlayer::NativeHero(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  if (count < 1)
    return 0;
  const bool onlyExisting = count >= 2 && ReadFlagArg(values[1]);
  if (cRefPtr<HeroInfo> hero = FindStoredHero(ReadTextArg(values[0]), onlyExisting))
    *result = ScriptConstant(cRefPtr<ScriptObject>(hero), false);
  return 0;
}

int32_t cPlayer::NativeProbudCampaignHrdiny(ScriptCallContext*, ScriptConstant*,
                                            const cRefPtr<ScriptExpressionList>&, uint32_t) {
  cUnit* house = nullptr;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && IsHeroHouseOf(*unit, this))
      house = unit;
  if (house == nullptr)
    return 0;
  ScriptConstant value;
  for (int i = 0; i < kOfferSlots; ++i) {
    if (!GetScriptVariable(ScriptVariables, OfferSlot(i), &value))
      continue;
    const int32_t id = ReadIntegerArg(value);
    const cHeroType* row = id != 0 ? RowAt(gGame.HeroTypes, gGame.HeroTypeCount, id) : nullptr;
    if (row != nullptr && row->Cena == 0 && row->Person != nullptr)
      CreatePerson(*house, row->Person->Id);
  }
  return 0;
}
