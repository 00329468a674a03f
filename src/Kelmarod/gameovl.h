// The player-interface state of the game: the command mode of the next map click, the current
// selection, the spell and building about to be placed, the planned wall, the hovered unit and
// the cinematic view mode; and the control groups, each of which keeps a selection of its own.
#pragma once

#include "SGO/mapcoord.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>
#include <vector>

class cShot;

// What the in-game interface does when the selection changes. Unset: nothing.
struct OverlayServices {
  void (*selectionCleared)() = nullptr;
  // The desktop chooses its selection panel again after cGame::SelectUnit.
  void (*selectionChanged)() = nullptr;
};
extern OverlayServices gOverlayServices;

// The command modes of the next map click (cGameOvl::CommandMode).
enum InterfaceCommandMode : int32_t {
  kCmdNone = 0,          // a right click takes the default action
  kCmdMove = 1,
  kCmdAttack = 2,
  kCmdPlaceBuilding = 3, // the building, builder, town and footprint in the placement fields
  kCmdDrag = 4,          // a rectangle selection in progress
  kCmdCast = 5,          // the caster and the spell in SpellCaster and SpellIndex
  kCmdRally = 6,         // a building's gathering target
  kCmdOccupy = 7,
  kCmdConvert = 8,
  kCmdPatrol = 9,
  kCmdWork = 10,
  kCmdPlaceWall = 11,
  kCmdUnload = 12,
};

// A cell of a planned wall with the direction of the wall through it (-1 none).
struct WallPlanCell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t direction = -1;
};

// The cinematic states.
enum CinematicState : int32_t {
  kCinematicOff = 0,
  kCinematicZoomingIn = 1,
  kCinematicHeld = 2,
  kCinematicZoomingOut = 3,
  kCinematicSkipping = 4,
};

class cGameOvl : public cSerializable {
public:
  // The largest unit list a stream may hold: one entry per unit slot.
  static constexpr int32_t kMaxListCount = 1002;

  cGameOvl() = default;
  ~cGameOvl() override;
  cGameOvl(const cGameOvl&) = delete;
  cGameOvl& operator=(const cGameOvl&) = delete;

  std::string GetTypeName() override { return "cGameOvl"; }
  // u8 version 1, the modes, the view centre, the bar and speaking flags, the hovered unit, both
  // unit lists, the spell, the two pairs and the placement. A version below 1 throws -10 at
  // once, one above 1 after the fields; a list count below 0 or above the unit slots throws -5.
  // A load keeps no unit id outside 1 to 999 in the selection, the hovered unit or the caster.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cGameOvl; }
  void DestroyInstance(cSerializable* p) override;
  // Both unit lists empty, command mode 0.
  void Clear() override;

  // Empties the selection and the wall plan; the interface rebuilds its selection panel unless a
  // mouse button is held (a rectangle drag rebuilds it at its end).
  void ClearSelection();
  // Wall placement (command mode 11) of a wall type, with an empty plan: no end points and no
  // cells, the cells' buffer given back.
  void BeginWallPlacement(int32_t wallType);
  // The wall plan forgotten: no end points and no cells, the cells' buffer given back.
  void ForgetWallPlan();
  // Building placement (command mode 3) of a building type with its footprint's rows and cells,
  // for a town (0: from a desktop button) and a builder slot (0: none); the flags 1, 2, 1.
  void BeginBuildingPlacement(int32_t type, int32_t rows, int32_t cells, int32_t town, int32_t builder);
  bool IsSelected(int32_t slot) const;
  // Adds the slot unless it is there, keeping the selection in the interface's order.
  void AddUnit(int32_t slot);
  // Takes the slot out of the selection; true when it was there.
  bool RemoveUnit(int32_t slot);
  // The soldier of the list with the most experience (heroes not raised), the first in list
  // order on ties; 0 for a list without soldiers.
  int32_t LeadingUnit() const;

  int32_t CommandMode = 0;
  int32_t Cinematic = kCinematicOff;
  int32_t ReturnZoomLevel = 0; // a zoom level is the tile width
  int32_t SavedSpeed = 0;      // the game-step period to restore, ms
  int32_t ViewCentre[2] = {};
  bool MainBar = true;
  bool ArrowBar = false;
  bool Speaking = false;
  int32_t HoveredUnit = 0;
  std::vector<int32_t> Selection; // unit slots, kept sorted by the interface
  // Set by the selection panel while the selected building has a gathering target: the default
  // action is then the gathering target. Not saved.
  uint8_t HasGatheringPoint = 0;
  std::vector<int32_t> SecondList;
  int32_t SpellCaster = 0;
  int32_t SpellIndex = 0;
  int32_t Pairs[2][2] = {};
  int32_t PlacementAnchor[2] = {};
  bool PlacementFlag = false;
  uint8_t PlacementBytes[3] = {};
  int32_t PlacementBuildingType = 0;
  int32_t PlacementValues[2] = {}; // the footprint's rows and cells
  // The town the building will belong to (0 from a button of the desktop) and the slot of the
  // unit that builds it (0 for none); not saved.
  int32_t PlacementTown = 0;
  int32_t PlacementBuilder = 0;
  // The wall plan, not saved: the wall type, its start and end cells and the cells between.
  int32_t WallBuildingType = 0;
  MapCoord WallStart;
  int32_t WallWord = 0;
  MapCoord WallEnd;
  std::vector<WallPlanCell> WallCells;
  cShot* OrderTargetMarker = nullptr; // not saved
  // The mouse x, y and the cell x, y at the press that began a rectangle selection; not saved.
  int32_t DragStart[4] = {};
  // Set by the cast command around its own spell checks, which then answer from what the local
  // player knows of the map; not saved.
  bool InterfaceQuery = false;
};

// One control group: whether it holds a stored selection, and that selection.
class Skupina : public cSerializable {
public:
  std::string GetTypeName() override { return "Skupina"; }
  // u8 version 1 (another value throws -10), bool defined, the embedded "cGameOvl".
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new Skupina; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Ovl.Clear(); }

  bool Defined = false;
  cGameOvl Ovl;
};
