// Creating the building, soldier or unit design of a request on this computer, with the check
// points that every computer records alike, and the saved forms of the requests.
#include "SGO/netobjectcreationspeci.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/mapa.h"
#include "SGO/littlemap2.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "SGO/personrecords.h"
#include "SGO/sitequeries.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/unitorders.h"
#include "ai/budgetaccounts.h"
#include "ai/tacinfo.h"
#include "utils/dbgsync.h"
#include "utils/inputstate.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

namespace {

// The unit is simulated by the computer that asked for it: its id in the top four bits.
cUnit* StampComputer(int32_t slot, uint32_t computerId) {
  cUnit& unit = gWorld.objekty.units[slot];
  unit.netWord = (unit.netWord & 0x0FFFFFFFu) | ((computerId & 0xFu) << 28);
  return &unit;
}

// A cell inside the map's tables; what stands there is for the placement tests to say.
bool OnMap(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < cMapa::kMaxWidth && y < cMapa::kMaxHeight; }

bool PlayerSlot(uint32_t slot) { return slot < static_cast<uint32_t>(cGame::kPlayerSlots); }

// The queue key of the controls, held: the new order goes after the unit's others.
bool QueueKeyDown() {
  constexpr int32_t kQueueKeyOption = 4;
  const int32_t code = gGame.ControlKeys[kQueueKeyOption];
  return code > 0 && code < 256 && gKeyDown[code] != 0;
}

// A unit that builds: a person type with bit 0 of its type.
bool IsBuilder(const cUnit& unit) {
  return unit.soldier != nullptr && unit.soldier->PersonRow != nullptr && (unit.soldier->PersonRow->Type & 1) != 0;
}

} // namespace

void NCH::NetSerialize(SerialArchive& archive) {
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(buildingType);
  archive.SerializeByte(town);
  SerializeFlag(archive, a);
  SerializeFlag(archive, b);
  archive.SerializeDword(owner);
}

void NCH::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(buildingType);
  archive.SerializeDword(owner);
  archive.SerializeByte(town);
  SerializeFlag(archive, a);
  SerializeFlag(archive, b);
}

cUnit* NS::Create(uint32_t computerId, bool) {
  // Only the computer that plays the soldier's owner may change it: every computer reads the
  // same owner and computer ids, so all of them decide alike.
  cUnit* unit = target.Get();
  const cPlayer* owner = unit != nullptr ? unit->GetOwner() : nullptr;
  if (unit != nullptr && unit->soldier != nullptr && owner != nullptr &&
      owner->ComputerId == static_cast<int32_t>(computerId))
    design.ApplyToUnit(*unit->soldier);
  return nullptr;
}

void NS::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  SerializeBody(archive);
}

void NS::SerializeBody(SerialArchive& archive) {
  target.Serialize(archive);
  design.Serialize(archive);
}

void NS::Clear() {
  design.Free();
  target.Reset();
}

cUnit* NCH::Create(uint32_t computerId, bool) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  // The request may come from a peer: what it names must be in the tables and on the map.
  const bool known = OnMap(x, y) && RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, buildingType) != nullptr &&
                     PlayerSlot(static_cast<uint32_t>(owner)) && town < std::max(gGame.TownCount, 0) &&
                     gGame.Towns[town];
  if (gSyncLog.RecordBool(__FILE__, __LINE__, !known || !CanPlaceBuildingAt(x, y, buildingType, 4, owner)))
    return nullptr;
  const int32_t slot =
      gSyncLog.RecordInt(__FILE__, __LINE__, gWorld.objekty.CreateBuilding(x, y, buildingType, town, a, b));
  return slot != 0 ? StampComputer(slot, computerId) : nullptr;
}

namespace {

// The planned building the request was for leaves the player's tactical records.
void RemovePlannedBuilding(cPlayer& player, uint32_t serial) {
  player.TacticalInfo.remove_if(
      [serial](const cTacInfo& record) { return record.serial == static_cast<int32_t>(serial); });
}

// A building the computer player requested stands: it is paid (from the purse and from the
// building accounts, a short account taking the rest from the reserve when the request allows
// it), and the planner learns what was built.
void CompletePlannedBuilding(const NHF& request, cPlayer& owner, cUnit& unit) {
  const cBuildingType& type = *unit.building->buildingType;
  ComputerPlayerState& ai = owner.Ai;
  owner.GatherPoint = MapCoord();
  if ((type.tag & 0x200u) != 0)
    owner.StorehouseMoved = false;
  owner.Penize = WrapSub(owner.Penize, type.Cena);
  owner.Surovina = WrapSub(owner.Surovina, type.Cena_Surov);
  if (request.carry != 0) {
    DeductWithCarry(&ai.MoneyAccounts[kAccountBuilding], &ai.MoneyAccounts[kAccountReserve], type.Cena);
    DeductWithCarry(&ai.RawAccounts[kAccountBuilding], &ai.RawAccounts[kAccountReserve], type.Cena_Surov);
  } else {
    ai.MoneyAccounts[kAccountBuilding] = WrapSub(ai.MoneyAccounts[kAccountBuilding], type.Cena);
    ai.RawAccounts[kAccountBuilding] = WrapSub(ai.RawAccounts[kAccountBuilding], type.Cena_Surov);
  }
  if (request.resetTownMark != 0)
    if (cTown* town = owner.PositionGenerator.GetTown())
      town->LastPlannedType = 0;
  owner.PositionGenerator.Reset();
  ai.TowerSiteSeed = -1;
  if (type.IsMine() || (type.tag & 0x200u) != 0) {
    ai.MineOrStoreBuilt = 1;
    ai.LastMineOrStore.Assign(&unit);
  }
  if ((type.tag & 0x1u) != 0)
    ai.LastHousingTime = gGame.Timers.GameSecondClock;
  if ((type.tag & 0x800u) != 0) {
    ai.MineOrStoreBuilt = 0;
    if (ai.TowersWanted != 0) {
      ++ai.TowerCountNear;
      ai.FirstNearTowerPending = 0;
    } else {
      ++ai.TowerCountFar;
    }
  }
  if (request.removeFromPlan != 0)
    RemovePlannedBuilding(owner, request.plannedBuilding);
}

} // namespace

void NHF::OnCreated(bool isLocal, cUnit* unit) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  cPlayer* owner = PlayerSlot(player) ? gGame.PlayerAt(static_cast<int32_t>(player)) : nullptr;
  if (unit == nullptr || unit->building == nullptr) {
    // Nothing was built: the requester learns that its placement failed.
    if (!isLocal || owner == nullptr)
      return;
    owner->BuildRequestPending = kBuildRequestRefused;
    if (placedByClick == 0)
      owner->PositionGenerator.Reset();
    if (removeFromPlan != 0)
      RemovePlannedBuilding(*owner, plannedBuilding);
    return;
  }
  // The building stands on every computer: its construction starts (unless its creation
  // started it already, which would count the building twice) and the minimap shows it.
  if (unit->building->info[0].buildCounter == 0)
    unit->building->StartConstruction();
  cLittleMap::MinimapInvalidate();
  if (!isLocal || owner == nullptr)
    return;
  owner->BuildRequestPending = kBuildRequestDone;
  const cBuildingType* type = unit->building->buildingType;
  if (type == nullptr)
    return;
  if (placedByClick == 0) {
    CompletePlannedBuilding(*this, *owner, *unit);
    return;
  }
  // A building the local player placed: its price, the selected builders sent to build it,
  // and the placement's end.
  owner->Penize = WrapSub(owner->Penize, type->Cena);
  owner->Surovina = WrapSub(owner->Surovina, type->Cena_Surov);
  cGameOvl& overlay = gGame.Overlay;
  const bool append = QueueKeyDown();
  for (int32_t slot : std::vector<int32_t>(overlay.Selection)) {
    cUnit* worker = gWorld.objekty.UnitInSlot(slot);
    if (worker != nullptr && worker->IsAlive() && worker->GetOwner() == owner && IsBuilder(*worker))
      cGame::OrderAttackBuilding(worker, unit, 1, 0x200, append, true);
  }
  overlay.CommandMode = kCmdNone;
  overlay.PlacementBuildingType = 0;
  overlay.PlacementBuilder = 0;
  overlay.PlacementTown = 0;
  overlay.PlacementValues[0] = overlay.PlacementValues[1] = 0;
}

void NHF::NetSerialize(SerialArchive& archive) {
  archive.SerializeDword(player);
  SerializeFlag(archive, placedByClick);
  archive.SerializeDword(plannedBuilding);
  SerializeFlag(archive, removeFromPlan);
}

void NHF::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(player);
  SerializeFlag(archive, placedByClick);
  SerializeFlag(archive, carry);
  archive.SerializeDword(plannedBuilding);
  SerializeFlag(archive, removeFromPlan);
  SerializeFlag(archive, resetTownMark);
}

void NSld::NetSerialize(SerialArchive& archive) {
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(personType);
  archive.SerializeByte(owner);
  archive.SerializeByte(facing);
  archive.SerializeByte(a);
  SerializeFlag(archive, b);
  SerializeFlag(archive, force);
  archive.SerializeBool(grouping);
  archive.SerializeString(name);
}

void NSld::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(x);
  archive.SerializeDword(y);
  archive.SerializeDword(personType);
  archive.SerializeByte(owner);
  archive.SerializeByte(facing);
  archive.SerializeByte(a);
  SerializeFlag(archive, b);
  SerializeGroupReference(archive, scriptObject);
  SerializeTownReference(archive, word);
  SerializeFlag(archive, force);
  archive.SerializeBool(grouping);
  archive.SerializeString(name);
}

cUnit* NSld::Create(uint32_t computerId, bool) {
  gSyncLog.RecordMark(__FILE__, __LINE__);
  gSyncLog.RecordInt(__FILE__, __LINE__, personType);
  // The request may come from a peer: a person type the table holds (0 is none), an owner
  // slot and a cell on the map, or nothing is made, alike on every computer.
  if (RowAt(gGame.PersonTypes, gGame.PersonTypeCount, personType) == nullptr || personType == 0 ||
      !PlayerSlot(owner) || !OnMap(x, y))
    return nullptr;
  const cMapa& map = gWorld.mapa;
  int32_t cx = x, cy = y;
  const bool search = gSyncLog.RecordBool(__FILE__, __LINE__,
                                          force == 0 && !map.CanPlaceSoldierTypeAt(x, y, personType, facing));
  if (search) {
    // Every computer searches the same cells: the generator starts alike for every request.
    uint32_t seed = 0x3FFF;
    auto draw = [&seed] {
      seed = seed * 214013u + 2531011u;
      return static_cast<int32_t>((seed >> 16) & 0x7FFF);
    };
    int32_t tries = 0;
    bool found = false;
    for (int32_t r = 0; r < kSearchTries && !found; ++r, ++tries) {
      int32_t dx = 0, dy = 0;
      if (r != 0) {
        dx = draw() % r - r / 2;
        dy = draw() % r - r / 2;
      }
      gSyncLog.RecordInt(__FILE__, __LINE__, dx);
      gSyncLog.RecordInt(__FILE__, __LINE__, dy);
      if (map.CanPlaceSoldierTypeAt(x + dx, y + dy, personType, facing)) {
        cx = x + dx;
        cy = y + dy;
        found = true;
      }
    }
    gSyncLog.RecordInt(__FILE__, __LINE__, tries);
    gSyncLog.RecordInt(__FILE__, __LINE__, cx);
    gSyncLog.RecordInt(__FILE__, __LINE__, cy);
    if (!found) {
      if (!name.empty())
        CallCreationScript(name, 0, 0);
      return nullptr;
    }
  }
  const bool switchNow = gGame.UnitCreation;
  gGame.UnitCreation = grouping;
  const int32_t slot = gSyncLog.RecordInt(
      __FILE__, __LINE__,
      gWorld.objekty.CreateUnit(cx, cy, personType, owner, facing, a, b, scriptObject.Get(), word));
  gGame.UnitCreation = switchNow;
  return slot != 0 ? StampComputer(slot, computerId) : nullptr;
}

void NW::NetSerialize(SerialArchive& archive) {
  SerializeFlag(archive, keepDrawing);
  archive.SerializeDword(player);
  archive.SerializePair(start[0], start[1]);
  archive.SerializePair(end[0], end[1]);
  archive.SerializeByte(style);
  archive.SerializeDword(money);
  archive.SerializeDword(rawMaterial);
}

void NW::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  NetSerialize(archive);
}

bool NW::Valid() const {
  return PlayerSlot(player) && style < kStyles && OnMap(start[0], start[1]) && OnMap(end[0], end[1]);
}

namespace {

// The wall pieces by style: four variants along directions 2 and 6, then four along 0 and 4.
constexpr int32_t kWallPieceThings[NW::kStyles][8] = {{100, 101, 102, 103, 239, 240, 241, 242},
                                                  {249, 251, 253, 255, 250, 252, 254, 256},
                                                  {434, 435, 436, 437, 438, 439, 440, 441}};
// The hit points a wall piece keeps in its cells by its definition's kind.
constexpr int32_t kGatePieceKind = 4, kGatePieceValue = 40;
constexpr int32_t kWallPieceKind = 5, kWallPieceValue = 120;
// How far the next wall of a drawn line may start beyond the last one.
constexpr int32_t kContinueSteps = 10;

// The money and raw-material price of one piece of the style: style 0 has a pair of its own.
std::pair<int32_t, int32_t> WallPieceCost(const cPlayer& player, uint8_t style) {
  return style == 0 ? std::pair{player.WallSpecs[0], player.WallSpecs[1]}
                    : std::pair{player.WallSpecs[2], player.WallSpecs[3]};
}

// Wall placement ends: no more lines from this one.
void EndWallPlacement() {
  cGameOvl& ovl = gGame.Overlay;
  if (ovl.CommandMode != kCmdPlaceWall)
    return;
  ovl.CommandMode = kCmdNone;
  ovl.ForgetWallPlan();
}

} // namespace

cUnit* NW::Create(uint32_t, bool isLocal) {
  cPlayer* owner = PlayerSlot(player) ? gGame.PlayerAt(static_cast<int32_t>(player)) : nullptr;
  if (owner == nullptr)
    return nullptr;
  if (!Valid()) {
    // A wall that cannot be drawn (a style the table lacks, a cell off every map) still answers
    // its requester, whose clicks would otherwise wait for it for good.
    if (isLocal) {
      owner->WallRequestPending = 0;
      EndWallPlacement();
    }
    return nullptr;
  }
  cMapa& map = gWorld.mapa;
  const auto [pieceMoney, pieceRaw] = WallPieceCost(*owner, style);
  gSyncLog.RecordBool(__FILE__, __LINE__, style == 0);
  std::vector<WallPlanCell> line;
  BuildCellLine(line, start[0], start[1], end[0], end[1]);
  const auto count = static_cast<int32_t>(gSyncLog.RecordInt(__FILE__, __LINE__, static_cast<int32_t>(line.size())));
  const int32_t used = count & ~1;
  int64_t moneyLeft = money, rawLeft = rawMaterial;
  bool budgetSpent = false;
  MapCoord last{start[0], start[1]};
  for (int32_t i = 0; i < used; ++i) {
    MapCoord cell{line[static_cast<size_t>(i)].x, line[static_cast<size_t>(i)].y};
    const int32_t direction = line[static_cast<size_t>(i)].direction;
    gSyncLog.RecordInt(__FILE__, __LINE__, cell.x);
    gSyncLog.RecordInt(__FILE__, __LINE__, cell.y);
    gSyncLog.RecordInt(__FILE__, __LINE__, direction);
    if (direction == kDirSE || direction == kDirSW)
      map.StepDirection(cell, cell.x, cell.y, direction, 1);
    last = cell;
    if (budgetSpent)
      continue;
    const bool piece = (i & 1) == 0 && direction != -1 && TestFreeCell(cell.x, cell.y) != 3;
    if (!gSyncLog.RecordBool(__FILE__, __LINE__, piece))
      continue;
    owner->WallRandom = owner->WallRandom * 214013u + 2531011u;
    const auto variant = static_cast<int32_t>(gSyncLog.RecordInt(__FILE__, __LINE__, (owner->WallRandom >> 16) & 3));
    int32_t thing = 100;
    if (direction == kDirSE || direction == kDirNW)
      thing = kWallPieceThings[style][variant];
    else if (direction == kDirNE || direction == kDirSW)
      thing = kWallPieceThings[style][4 + variant];
    const sObjectDefinition& definition = gWorld.objekty.definitions[thing];
    const bool large = gSyncLog.RecordBool(__FILE__, __LINE__, definition.Size_LT > 1 || definition.Size_RT > 1);
    MapCoord neighbour;
    map.StepDirection(neighbour, cell.x, cell.y, large ? kDirNW : kDirNE, 1);
    if (gSyncLog.RecordBool(__FILE__, __LINE__, TestFreeCell(neighbour.x, neighbour.y) == 3))
      continue;
    if (gSyncLog.RecordBool(__FILE__, __LINE__, !IsNearOwnBuilding(cell.x, cell.y, owner->ID)))
      continue;
    moneyLeft -= pieceMoney;
    rawLeft -= pieceRaw;
    // The request carries what the player had when it asked: the first piece it does not cover
    // ends the wall, however cheap the cells after it would be.
    if (gSyncLog.RecordBool(__FILE__, __LINE__, moneyLeft < 0 || rawLeft < 0)) {
      budgetSpent = true;
      continue;
    }
    owner->Penize = WrapSub(owner->Penize, pieceMoney);
    owner->Surovina = WrapSub(owner->Surovina, pieceRaw);
    int32_t value = 0;
    if (gSyncLog.RecordBool(__FILE__, __LINE__, definition.kind == kGatePieceKind))
      value = kGatePieceValue;
    if (gSyncLog.RecordBool(__FILE__, __LINE__, definition.kind == kWallPieceKind))
      value = kWallPieceValue;
    map.InsertVec(cell.x, cell.y, thing, value);
  }
  if (!isLocal)
    return nullptr;
  owner->WallRequestPending = 0;
  if (keepDrawing == 0)
    return nullptr;
  // The next wall starts at the first free cell from the last one on, in the line's direction
  // (a line of fewer than two cells has none: it goes on from its start when that is free).
  const int32_t direction = used >= 2 ? line[static_cast<size_t>(used - 2)].direction : -1;
  MapCoord next = last;
  int32_t steps = 0;
  while (TestFreeCell(next.x, next.y) == 3 && direction >= 0 && steps < kContinueSteps) {
    map.StepDirection(next, next.x, next.y, direction, 1);
    ++steps;
  }
  if (TestFreeCell(next.x, next.y) == 3) {
    EndWallPlacement();
    return nullptr;
  }
  cGameOvl& ovl = gGame.Overlay;
  ovl.WallStart = ovl.WallEnd = next;
  ovl.WallCells.clear();
  if (owner->Penize < pieceMoney || owner->Surovina < pieceRaw)
    EndWallPlacement();
  return nullptr;
}
