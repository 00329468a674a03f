#include "papers2/interface/placement.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapcoord.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "SGO/unitwalk.h"
#include "papers2/interface/commands.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/markers.h"
#include "papers2/interface/selection.h"
#include "platform/ui/messages.h"
#include "utils/inputstate.h"

#include <algorithm>
#include <vector>

// The helpers keep a namespace of their own: the files of a batch share their anonymous one.
namespace placementclicks {

// The order that takes a unit out of an area around a cell, and the one that unloads a
// transport's passengers where it stands.
constexpr uint8_t kOrderKeepAway = 26;
constexpr uint8_t kPlacementOrderBoard = 27;
constexpr uint32_t kUnloadArgument = 0x4000;
// The cells a unit cannot be unloaded on: the two waters and the other impassable ground.
constexpr uint8_t kImpassableGround = 9, kShallowWater = 13, kDeepWater = 14;
// A mine's origin is taken from an 8 x 8 area, whatever its footprint.
constexpr int32_t kMineExtent = 8;
// The footprint's cells must lie in this part of the map.
constexpr int32_t kLeftMargin = 2, kRightMargin = 4, kTopMargin = 8, kBottomMargin = 4;

MapCoord CursorCell() { return {gWorld.mouseCellX, gWorld.mouseCellY}; }

cUnit* UnitOfSlot(int32_t id) {
  cUnit* unit = gWorld.objekty.UnitInSlot(id);
  return unit != nullptr && unit->IsAlive() ? unit : nullptr;
}

const cBuildingType* BuildingRow(int32_t type) { return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, type); }

// n steps in a direction, or its opposite for a negative n, clamped to the map after the run.
MapCoord Steps(MapCoord from, int32_t dir, int32_t n) {
  MapCoord out = from;
  if (n > 0)
    gWorld.mapa.StepDirection(out, from.x, from.y, dir, n);
  else if (n < 0)
    gWorld.mapa.StepDirection(out, from.x, from.y, (dir + 4) % 8, -n);
  return out;
}

// The footprint's origin for the cell pointed at: B/2 steps toward 4, then A/2 toward 2, so that
// the cursor lies near the footprint's middle.
MapCoord OriginOf(MapCoord cursor, int32_t a, int32_t b) {
  return Steps(Steps(cursor, kDirSW, b / 2), kDirSE, a / 2);
}

void ConsumeClick() { gMousePrevButtons = 0; }

// ---- building placement (mode 3) ----

void PlaceBuilding(cGame& game) {
  cGameOvl& ovl = game.Overlay;
  cPlayer* local = game.ConsolePlayer;
  PlayRepeatedClickVoice(false, 0);
  ConsumeClick();
  int32_t type = ovl.PlacementBuildingType;
  const cBuildingType* row = BuildingRow(type);
  if (row == nullptr || local == nullptr)
    return;
  int32_t a = ovl.PlacementValues[0], b = ovl.PlacementValues[1];
  if (row->IsMine())
    a = b = kMineExtent;
  const MapCoord cursor = CursorCell();
  MapCoord origin = OriginOf(cursor, a, b);
  bool valid = false;
  int32_t townId = ovl.PlacementTown;
  if (ovl.PlacementBuilder != 0) {
    if (row->Na_Vode != 0) {
      // The nearest own town; one of another player (the fallback of a player without buildings
      // takes any owned town) is no site of the local player's.
      if (cTown* town = FindNearestOwnTown(local, cursor.x, cursor.y, nullptr)) {
        townId = town->ID;
        valid = town->OwnerPlayer == local;
      }
    } else if (cTown* town = CheckBuildSiteRules(cursor.x, cursor.y, type, local, nullptr, nullptr, 1)) {
      valid = true;
      if ((row->tag & 1u) != 0) {
        // A race without civil types of the town's level keeps the type asked for.
        if (const int32_t civil = town->GetLeastBuiltCivilBuilding(); civil != 0 && BuildingRow(civil) != nullptr)
          type = civil;
      }
      type = FindBuildingVariantForRace(type, town);
      row = BuildingRow(type);
      if (row == nullptr)
        return;
      if (row->Id_B_Nex != 0 && FindTownHouse(town, row->Id_B_Nex, false, true) != nullptr)
        valid = false;
      const BuildingFootprint footprint = FootprintOfType(cursor.x, cursor.y, type);
      a = footprint.rows;
      b = footprint.cells;
      if (!row->IsMine())
        origin = OriginOf(cursor, a, b);
      townId = town->ID;
    }
  } else {
    valid = TestBuildingFootprint(origin.x, origin.y, type, townId);
  }
  if (townId == 0)
    return;
  const cTown* town = game.TownAt(townId);
  const cPlayer* payer = town != nullptr ? town->OwnerPlayer : nullptr;
  if (payer == nullptr || payer->Penize < row->Cena || payer->Surovina < row->Cena_Surov)
    valid = false;

  // Every cell of the footprint, walked as the building will mark it: units of the player in the
  // way are sent out of the area, and the player must click again.
  const MapCoord centre = Steps(Steps(origin, kDirNE, b / 2), kDirNW, a / 2);
  const cMapa& map = gWorld.mapa;
  MapCoord rowStart = origin;
  for (int32_t r = 0; r < a; ++r) {
    if (r > 0)
      rowStart = Steps(rowStart, kDirNW, 1);
    MapCoord cell = rowStart;
    for (int32_t c = 0; c < b; ++c) {
      if (c > 0)
        cell = Steps(cell, kDirNE, 1);
      if (cell.x < kLeftMargin || cell.x >= map.W - kRightMargin || cell.y < kTopMargin ||
          cell.y >= map.H - kBottomMargin)
        valid = false;
      cUnit* occupant = nullptr;
      const int32_t verdict = TestBuildCell(cell.x, cell.y, type, local, &occupant, 0);
      if (verdict == 3) {
        valid = false;
      } else if (verdict == 4) {
        valid = false;
        if (occupant != nullptr) {
          OrderStop(occupant, 2);
          occupant->behaviour.SetOrderFlag(1);
          PushUnitOrder(occupant, kOrderKeepAway, PackCell(centre.x, centre.y),
                        static_cast<uint32_t>(std::max(a, b) / 2 + 4), 0);
        }
      }
    }
  }
  if (row->Na_Vode != 0 && !BuildSiteTouchesLand(type, origin.x, origin.y))
    valid = false;
  if (!valid)
    return;
  local->BuildRequestPending = kBuildRequestWaiting;
  cRefPtr<NHF> done = AdoptRef(new NHF);
  done->player = static_cast<uint32_t>(local->ID);
  done->placedByClick = 1;
  NetRequestCreateBuilding(origin.x, origin.y, type, townId, 0, 1, done.Get(), local->ComputerId);
  if (cUnit* builder = UnitOfSlot(ovl.PlacementBuilder))
    builder->RestartBuildingRestores();
  gDesktop->PressCancelButton();
}

// ---- wall placement (mode 11) ----

void PlaceWall(cGame& game) {
  cGameOvl& ovl = game.Overlay;
  cPlayer* local = game.ConsolePlayer;
  if (ovl.WallStart.x == 0) {
    ovl.WallStart = ovl.WallEnd = CursorCell();
    ovl.WallCells.clear();
    return;
  }
  if (local == nullptr)
    return;
  local->WallRequestPending = 1;
  cRefPtr<NW> wall = AdoptRef(new NW);
  wall->keepDrawing = 1;
  wall->player = static_cast<uint32_t>(local->ID);
  wall->start[0] = ovl.WallStart.x;
  wall->start[1] = ovl.WallStart.y;
  wall->end[0] = ovl.WallEnd.x;
  wall->end[1] = ovl.WallEnd.y;
  wall->style = static_cast<uint8_t>(ovl.WallBuildingType);
  wall->money = static_cast<uint32_t>(local->Penize);
  wall->rawMaterial = static_cast<uint32_t>(local->Surovina);
  QueueNetRequest(wall.Get(), nullptr, local->ComputerId);
}

// ---- unloading (mode 12) ----

void Unload(cGame& game) {
  const MapCoord cursor = CursorCell();
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(cursor.x, cursor.y))
    return;
  const uint8_t ground = map.Cell(cursor.x, cursor.y).terrainType;
  if (ground == kShallowWater || ground == kDeepWater || ground == kImpassableGround)
    return;
  const bool append = QueueKeyHeld();
  const bool last = !ChainKeyHeld();
  for (const int32_t id : std::vector<int32_t>(game.Overlay.Selection)) {
    if (!IsUnitOwnedByLocalPlayer(id))
      continue;
    cUnit& unit = gWorld.objekty.units[id];
    OrderMoveTo(&unit, static_cast<uint16_t>(cursor.x), static_cast<uint16_t>(cursor.y), 0, 4, append, last);
    unit.behaviour.target.Reset();
    unit.behaviour.orderChanged = 1;
    unit.orders.Push(kPlacementOrderBoard, kUnloadArgument, 0, 0);
  }
  ShowCellMarker(game.Overlay, 50, 150, 50, 255, cursor.x, cursor.y, 0, 0);
  gDesktop->PressCancelButton();
}

// The gathering marker is the game's tracked shot, while its slot still holds a gathering
// marker: one that ended (and whose slot another shot may have taken) is only forgotten.
cShot* LiveGatheringMarker(cGame& game) {
  cShot* marker = game.TrackedShot;
  if (marker != nullptr && (marker->Removed() || marker->definition == nullptr ||
                            marker->definition->Id != kGatheringMarkerEffect)) {
    game.TrackedShot = nullptr;
    return nullptr;
  }
  return marker;
}

} // namespace placementclicks

bool MapClicksWait(cGame& game) {
  cPlayer* local = game.ConsolePlayer;
  if (local == nullptr)
    return false;
  if (local->BuildRequestPending == kBuildRequestWaiting)
    return true;
  local->BuildRequestPending = kBuildRequestNone;
  return local->WallRequestPending != 0;
}

void FollowWallLine(cGame& game) {
  using namespace placementclicks;
  cGameOvl& ovl = game.Overlay;
  const MapCoord cursor = CursorCell();
  if (ovl.CommandMode != kCmdPlaceWall || ovl.WallStart.x == 0 || cursor == ovl.WallEnd)
    return;
  ovl.WallEnd = cursor;
  BuildCellLine(ovl.WallCells, ovl.WallStart.x, ovl.WallStart.y, ovl.WallEnd.x, ovl.WallEnd.y);
}

void UpdateGatheringMarker(cGame& game) {
  using namespace placementclicks;
  const cGameOvl& ovl = game.Overlay;
  cUnit* building = nullptr;
  if (!ovl.Selection.empty() && game.BuildingSelected != 0)
    if (cUnit* first = UnitOfSlot(ovl.Selection.front()); first != nullptr && first->building != nullptr) {
      const cTown* town = first->building->info[0].town;
      if (town != nullptr && town->OwnerPlayer == game.ConsolePlayer && game.ConsolePlayer != nullptr)
        building = first;
    }
  cShot* marker = LiveGatheringMarker(game);
  // Where the marker belongs: beside the gathering unit, else on the gathering cell.
  bool wanted = false;
  MapCoord at;
  if (building != nullptr) {
    const cHouse& house = *building->building;
    if (const cUnit* target = house.target.Get(); target != nullptr && target->IsAlive()) {
      gWorld.mapa.StepDirection(at, target->cellX, target->cellY, kDirS, 1);
      wanted = true;
    } else if (house.rallyPoint[0] != 0) {
      at = {house.rallyPoint[0], house.rallyPoint[1]};
      wanted = true;
    }
  }
  if (marker != nullptr &&
      (!wanted || static_cast<int32_t>(marker->flight.x) != at.x || static_cast<int32_t>(marker->flight.y) != at.y)) {
    marker->Remove();
    game.TrackedShot = marker = nullptr;
  }
  if (marker == nullptr && wanted)
    game.TrackedShot = AddGatheringMarker(at.x, at.y);
}

void PlacementClick(cGame& game) {
  using namespace placementclicks;
  if ((gMousePrevButtons & platform::MK_LBUTTON) == 0)
    return;
  switch (game.Overlay.CommandMode) {
  case kCmdPlaceWall:
    PlaceWall(game);
    break;
  case kCmdUnload:
    Unload(game);
    break;
  case kCmdPlaceBuilding:
    PlaceBuilding(game);
    break;
  default:
    break;
  }
}
