#include "papers2/interface/gamemouse.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gameovl.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "papers2/book.h"
#include "papers2/interface/commands.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/placement.h"
#include "papers2/interface/selection.h"
#include "papers2/interface/unitparts.h"
#include "platform/ui/messages.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The person type that is never hovered.
constexpr int32_t kUnhoverablePersonType = 19;
// The control group that holds the selection as it was when a rectangle drag began.
constexpr int32_t kDragGroup = 11;
// The default action is worked out at most this often, ms.
constexpr uint32_t kDefaultActionPeriodMs = 100;
// A press and release this many pixels apart or more in either axis select a rectangle.
constexpr int32_t kDragThreshold = 3;

constexpr uint8_t kMouseLeft = platform::MK_LBUTTON;
constexpr uint8_t kMouseRight = platform::MK_RBUTTON;
constexpr uint8_t kShift = platform::MK_SHIFT;
constexpr uint8_t kCtrl = platform::MK_CONTROL;

cUnit* UnitOfId(int32_t id) {
  if (id <= 0 || id >= cGame::kUnitRecords)
    return nullptr;
  cUnit& unit = gWorld.objekty.units[id];
  return unit.IsAlive() ? &unit : nullptr;
}
int32_t MouseLocalPlayerIndex(const cGame& game) { return game.ConsolePlayer != nullptr ? game.ConsolePlayer->ID : 0; }
// The local player sees the unit now: some cell of it lies in the local player's sight.
bool SeenNow(const cUnit& unit) { return unit.visibleFootprintCells != 0; }
uint16_t GridAt(const std::unique_ptr<uint16_t[]>& grid, int32_t x, int32_t y) {
  return grid && gWorld.mapa.IsInsideMap(x, y) ? grid[cMapa::GridIndex(x, y)] : 0;
}
uint16_t SightAt(int32_t x, int32_t y) { return GridAt(gWorld.mapa.SightGrid, x, y); }
uint16_t SenseAt(int32_t x, int32_t y) { return GridAt(gWorld.mapa.SenseGrid, x, y); }

// Removes every selected soldier the test drops; the list is walked again from the front after
// each removal, as removing keeps the order.
template <typename Drops> void RemoveSelectedSoldiers(cGameOvl& ovl, Drops drops) {
  for (size_t i = 0; i < ovl.Selection.size();) {
    const cUnit* unit = UnitOfId(ovl.Selection[i]);
    if (unit != nullptr && unit->soldier != nullptr && drops(*unit)) {
      ovl.RemoveUnit(ovl.Selection[i]);
      i = 0;
      continue;
    }
    ++i;
  }
}

// A lone soldier next to the cursor cell: the eight neighbours (clamped to the map) counted by
// their occupants that the local player sees and may point at; exactly one makes it hovered.
cUnit* LoneNeighbourSoldier(const cGame& game, MapCoord cursor) {
  const cMapa& map = gWorld.mapa;
  if (!map.IsInsideMap(cursor.x, cursor.y))
    return nullptr;
  cUnit* found = nullptr;
  int32_t count = 0;
  for (int32_t dir = 0; dir < 8; ++dir) {
    MapCoord c;
    map.StepDirection(c, cursor.x, cursor.y, dir, 1);
    cUnit* unit = UnitOfId(std::abs(static_cast<int32_t>(map.Cell(c.x, c.y).contents.occupant)));
    if (unit == nullptr || unit->soldier == nullptr || !SeenNow(*unit) ||
        unit->soldier->GetVisibilityFor(MouseLocalPlayerIndex(game)) == 0)
      continue;
    if (game.Overlay.CommandMode == kCmdAttack && unit->soldier->OwnerPlayer == game.ConsolePlayer)
      continue;
    found = unit;
    ++count;
  }
  return count == 1 ? found : nullptr;
}

struct DefaultActionCache {
  uint32_t lastTime = 0;
  int32_t mode = kCmdNone;
  bool valid = false;
};
DefaultActionCache gDefaultAction;

// A press that starts a drag turns the attack cursor into the click arrow, which then gives way
// to the held arrow as a press on the plain arrow does.
void ApplyCursor(cCursor* chosen, bool pressed) {
  if (chosen == &gCursorArrow && (gDisplay.Cursor == &gCursorArrowDown || gDisplay.Cursor == &gCursorArrowClick))
    return;
  if (chosen == gDisplay.Cursor)
    return;
  if (pressed && chosen == &gCursorArrowClick)
    StartArrowPress();
  else
    SelectCursor(chosen);
}

// A chosen cursor that is not one of the arrows (the attack cursor) gives way to the arrow.
void ReplaceNonArrow(cCursor*& chosen, cCursor* arrow) {
  if (!IsArrowCursor(chosen))
    chosen = arrow;
}

// The selection from the drag's starting selection and the press (a cell click while the mouse
// stayed within 3 pixels, else a rectangle). True for a rectangle.
bool ResolveDrag(cGame& game, cUnit* hovered, uint32_t extraFlags) {
  cGameOvl& ovl = game.Overlay;
  game.RecallGroup(kDragGroup);
  const auto mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  const uint32_t addOrRemove = (gMouseButtons & kCtrl) ? kSelectRemove : kSelectAdd;
  if (std::abs(mx - ovl.DragStart[0]) < kDragThreshold && std::abs(my - ovl.DragStart[1]) < kDragThreshold) {
    const bool soldier = hovered != nullptr && hovered->soldier != nullptr;
    const int32_t x = soldier ? -999 : gWorld.mouseCellX;
    SelectInCells(game, ovl, x, gWorld.mouseCellY, x, gWorld.mouseCellY, addOrRemove | kSelectConsumeClick | extraFlags,
                  soldier ? static_cast<int32_t>(hovered->slotIndex) : 0);
    return false;
  }
  SelectInRect(game, ovl, ovl.DragStart[0], ovl.DragStart[1], mx, my, addOrRemove | extraFlags, 0);
  return true;
}

} // namespace

namespace {

// The texel test of a sprite whose rectangle holds the mouse: its unit's slot when the pixel
// under the mouse is opaque, else -1.
int32_t OpaqueUnderMouse(const DrawnUnit& drawn, int32_t mx, int32_t my) {
  if (drawn.unit == nullptr || drawn.texture == nullptr)
    return -1;
  const int32_t* r = drawn.destination;
  FloatRect dest{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                 static_cast<float>(r[3])};
  const FloatRect source{static_cast<float>(drawn.source[0]), static_cast<float>(drawn.source[1]),
                         static_cast<float>(drawn.source[2]), static_cast<float>(drawn.source[3])};
  const uint32_t colour = static_cast<cTexture*>(drawn.texture)->GetPixelColor(dest, &source, mx, my);
  return (colour >> 24) == 0xFF ? static_cast<int32_t>(drawn.unit->slotIndex) : -1;
}

} // namespace

int32_t SpriteUnderMouse(const std::vector<DrawnUnit>& list, int32_t mx, int32_t my) {
  const DrawnUnit* at = list.data();
  const DrawnUnit* const end = at + list.size();
#if defined(__SSE2__)
  // The rectangle tests without a branch each (the mouse lies outside nearly every sprite, at
  // random sides, which no branch predicts), four sprites to one branch: a lane of
  // (left, top, right, bottom) is outside when left > mx, top > my, mx > right or my > bottom;
  // the lanes that cannot hold (a value above INT32_MAX or below INT32_MIN) compare false.
  const __m128i above = _mm_setr_epi32(mx, my, INT32_MAX, INT32_MAX);
  const __m128i below = _mm_setr_epi32(INT32_MIN, INT32_MIN, mx, my);
  const auto outside = [&](const DrawnUnit& drawn) {
    const __m128i rect = _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn.destination));
    return _mm_or_si128(_mm_cmpgt_epi32(rect, above), _mm_cmpgt_epi32(below, rect));
  };
  for (; end - at >= 4; at += 4) {
    // Saturating packs keep a lane's -1 or 0: four bytes per sprite, all zero when inside.
    const __m128i packed = _mm_packs_epi16(_mm_packs_epi32(outside(at[0]), outside(at[1])),
                                           _mm_packs_epi32(outside(at[2]), outside(at[3])));
    int inside = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(packed, _mm_setzero_si128())));
    for (; inside != 0; inside &= inside - 1)
      if (const int32_t id = OpaqueUnderMouse(at[__builtin_ctz(static_cast<unsigned>(inside))], mx, my); id >= 0)
        return id;
  }
  for (; at != end; ++at)
    if (_mm_movemask_epi8(outside(*at)) == 0)
      if (const int32_t id = OpaqueUnderMouse(*at, mx, my); id >= 0)
        return id;
#else
  for (; at != end; ++at) {
    const int32_t* r = at->destination;
    if ((mx >= r[0]) & (mx <= r[2]) & (my >= r[1]) & (my <= r[3]))
      if (const int32_t id = OpaqueUnderMouse(*at, mx, my); id >= 0)
        return id;
  }
#endif
  return 0;
}

void UpdateMouse(cGame& game) {
  cGameOvl& ovl = game.Overlay;
  const auto mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  // 1. The cursor cell: the view's mapping takes pixels from its origin.
  int32_t cx = 0, cy = 0;
  gWorld.ScreenToMap(static_cast<int32_t>(std::trunc(static_cast<float>(mx) - gWorld.originX)),
                     static_cast<int32_t>(std::trunc(static_cast<float>(my) - gWorld.originY)), cx, cy);
  gWorld.mouseCellX = cx;
  gWorld.mouseCellY = cy;
  const int32_t local = MouseLocalPlayerIndex(game);

  // 2. A selected soldier stays while the local player sees it, else while its cell lies in
  // either of the local player's sight grids.
  RemoveSelectedSoldiers(ovl, [&](const cUnit& unit) {
    if ((SeenNow(unit) || IsFlyer(&unit)) && unit.soldier->GetVisibilityFor(local) != 0)
      return false;
    return SightAt(unit.cellX, unit.cellY) == 0 && SenseAt(unit.cellX, unit.cellY) == 0;
  });

  // 3. The hovered id: an opaque pixel of a drawn soldier, then of a drawn building, then the
  // explored cursor cell's occupant.
  int32_t id = SpriteUnderMouse(gWorld.drawnUnits, mx, my);
  if (id == 0)
    id = SpriteUnderMouse(gWorld.drawnBuildings, mx, my);
  if (id == 0 && gWorld.mapa.IsInsideMap(cx, cy) && gWorld.mapa.Cell(cx, cy).explored)
    id = std::abs(static_cast<int32_t>(gWorld.mapa.Cell(cx, cy).contents.occupant));
  ovl.HoveredUnit = id;

  // 4. The unit of the id, else the desktop's hovered icon, else a lone soldier next to the cell.
  cUnit* hovered = UnitOfId(id);
  if (hovered == nullptr) {
    ovl.HoveredUnit = 0;
    if (gDesktop->hoveredUnit != nullptr && gDesktop->hoveredUnit->IsAlive()) {
      hovered = gDesktop->hoveredUnit;
      ovl.HoveredUnit = static_cast<int32_t>(hovered->slotIndex);
    } else {
      hovered = LoneNeighbourSoldier(game, {cx, cy});
    }
  }
  // 5. A soldier the local player cannot see, and person type 19, are never hovered.
  if (hovered != nullptr && hovered->soldier != nullptr) {
    const cPersonType* type = PersonTypeOf(hovered);
    if (hovered->soldier->GetVisibilityFor(local) == 0 || (type != nullptr && type->Id == kUnhoverablePersonType)) {
      hovered = nullptr;
      ovl.HoveredUnit = 0;
    }
  }
  // 6. Selected soldiers the local player cannot see leave the selection.
  RemoveSelectedSoldiers(ovl, [&](const cUnit& unit) { return unit.soldier->GetVisibilityFor(local) == 0; });
  // 7. What the click is given: never a building the local player has not discovered, nor a
  // soldier out of sight on a cell it cannot sense.
  if (hovered != nullptr) {
    if (hovered->building != nullptr && hovered->seen == 0)
      hovered = nullptr;
    else if (hovered->soldier != nullptr && !SeenNow(*hovered) && !IsFlyer(hovered) &&
             SenseAt(hovered->cellX, hovered->cellY) == 0)
      hovered = nullptr;
  }
  // 8. Selected soldiers on cells out of the local player's sight leave the selection.
  RemoveSelectedSoldiers(ovl, [](const cUnit& unit) { return SightAt(unit.cellX, unit.cellY) == 0; });
  // 9.
  HandleClick(game, hovered);
  game.LastHoveredCell[0] = cx;
  game.LastHoveredCell[1] = cy;
}

void HandleClick(cGame& game, cUnit* hovered) {
  cGameOvl& ovl = game.Overlay;
  // 1. Nothing while a building or a wall the local player asked for waits for its creation.
  if (MapClicksWait(game))
    return;
  // 2. The planned wall's line follows the cursor.
  FollowWallLine(game);
  // 3. A defeated local player of a network game gives no more orders.
  if (gWorld.IsNetworkGame() && game.ConsolePlayer != nullptr && game.ConsolePlayer->Defeated != 0) {
    SelectCursor(&gCursorArrow);
    return;
  }
  // 4.
  if (ovl.Cinematic != 0)
    return;

  // 5. An own unit that may attack is selected (only without a command mode).
  bool ownUnitFlag = false;
  if (ovl.CommandMode == kCmdNone)
    for (const int32_t id : ovl.Selection) {
      if (!IsUnitOwnedByLocalPlayer(id))
        continue;
      const cUnit& unit = gWorld.objekty.units[id];
      const cPersonType* type = PersonTypeOf(&unit);
      if (unit.building != nullptr || (type != nullptr && type->not_r_utok == 0)) {
        ownUnitFlag = true;
        break;
      }
    }

  // 6.
  UpdateGatheringMarker(game);

  // 7. The centroid of the selection; a cursor inside half the spread sends all to the cell.
  CommandArgs context;
  context.target = hovered;
  context.ownUnitFlag = ownUnitFlag;
  if (!ovl.Selection.empty()) {
    float sx = 0, sy = 0;
    int32_t n = 0;
    for (const int32_t id : ovl.Selection)
      if (const cUnit* unit = UnitOfId(id)) {
        sx += static_cast<float>(unit->cellX);
        sy += static_cast<float>(unit->cellY);
        ++n;
      }
    if (n > 0) {
      context.centroid[0] = sx / static_cast<float>(n);
      context.centroid[1] = sy / static_cast<float>(n);
    }
    const auto tx = static_cast<int32_t>(context.centroid[0]), ty = static_cast<int32_t>(context.centroid[1]);
    float spread = 0;
    for (const int32_t id : ovl.Selection)
      if (const cUnit* unit = UnitOfId(id)) {
        int32_t a = 0, b = 0;
        GridDelta(tx, ty, unit->cellX, unit->cellY, a, b);
        spread = std::max(spread, std::sqrt(static_cast<float>(a * a + b * b)));
      }
    int32_t a = 0, b = 0;
    GridDelta(tx, ty, gWorld.mouseCellX, gWorld.mouseCellY, a, b);
    if (spread * 0.5f > std::sqrt(static_cast<float>(a * a + b * b)))
      context.centroid[0] = 0.0f;
  }

  // 8. The default action, worked out at most every 100 ms unless a button was just released.
  const uint32_t now = GetTimeMs();
  int32_t working = kCmdNone;
  const bool cacheFresh = gDefaultAction.valid && now >= gDefaultAction.lastTime &&
                          now <= gDefaultAction.lastTime + kDefaultActionPeriodMs && (gMousePrevButtons & 3) == 0;
  if (cacheFresh && ovl.CommandMode == kCmdNone && game.BuildingSelected == 0) {
    working = gDefaultAction.mode;
  } else {
    gDefaultAction.lastTime = now;
    gDefaultAction.valid = true;
    if (ovl.HasGatheringPoint != 0)
      working = kCmdRally;
    else if (ovl.CommandMode == kCmdNone && game.BuildingSelected == 0)
      working = FindDefaultAction(game, context);
    else
      working = ovl.CommandMode;
    gDefaultAction.mode = working;
  }
  if (ovl.CommandMode != kCmdNone)
    working = ovl.CommandMode;

  // 9.
  cCursor* chosen = working == kCmdAttack ? &gCursorAttack : &gCursorArrow;

  // 10. A right click ends a command mode and does nothing else.
  if ((gMousePrevButtons & kMouseRight) && ovl.CommandMode != kCmdNone) {
    gDesktop->PressCancelButton();
    if (ovl.CommandMode == kCmdPlaceBuilding) {
      ovl.PlacementBuildingType = 0;
      ovl.PlacementBuilder = 0;
      ovl.PlacementTown = 0;
      ovl.PlacementValues[0] = ovl.PlacementValues[1] = 0;
      chosen = &gCursorArrow;
    } else if (ovl.CommandMode == kCmdPlaceWall) {
      ovl.WallBuildingType = 0;
      ovl.ForgetWallPlan();
    }
    ovl.CommandMode = kCmdNone;
    gMousePrevButtons = 0;
    working = kCmdNone;
  }

  // 11. The left release in building, wall and unload placement.
  PlacementClick(game);

  // 12. The rectangle selection: the press on open map starts it, every frame of the drag
  // works the selection out again from the one at the press, the release ends it.
  const auto mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  bool pressed = false;
  if ((gMouseButtons & kMouseLeft) && ovl.CommandMode == kCmdNone && gDesktop->hoveredUnit == nullptr) {
    ovl.CommandMode = kCmdDrag;
    ovl.DragStart[0] = mx;
    ovl.DragStart[1] = my;
    ovl.DragStart[2] = gWorld.mouseCellX;
    ovl.DragStart[3] = gWorld.mouseCellY;
    pressed = !IsArrowCursor(chosen);
    ReplaceNonArrow(chosen, &gCursorArrowClick);
    if (!(gMouseButtons & (kShift | kCtrl)) || game.BuildingSelected != 0)
      ovl.ClearSelection();
    game.StoreGroup(kDragGroup, false);
    game.BuildingSelected = 0;
  }
  if ((gMouseButtons & kMouseLeft) && ovl.CommandMode == kCmdDrag) {
    ResolveDrag(game, hovered, 0);
    ReplaceNonArrow(chosen, &gCursorArrowDown);
    gMousePrevButtons = 0;
  } else if (!(gMouseButtons & kMouseLeft) && ovl.CommandMode == kCmdDrag && gBook.buttonUnderMouse == 0) {
    ovl.CommandMode = kCmdNone;
    ReplaceNonArrow(chosen, &gCursorArrow);
    // A rectangle's release takes the click, as the drag's frames do: let go over a soldier, it
    // keeps what it selected, not that soldier alone. A cell click leaves an unconsumed click to
    // the click selection below, which selects a building.
    if (ResolveDrag(game, hovered, kSelectLeading))
      gMousePrevButtons = 0;
  }

  // 13. A double click on an own soldier takes every own soldier of its type on the screen; with
  // Alt every own soldier on the screen.
  if (gMouseDoubleClick & kMouseLeft) {
    const int32_t* view = gWorld.viewRects[0];
    if (gKeyDown[18] == 0) {
      if (hovered != nullptr && hovered->soldier != nullptr && hovered->soldier->OwnerPlayer == game.ConsolePlayer &&
          game.ConsolePlayer != nullptr) {
        const auto id = static_cast<int32_t>(hovered->slotIndex);
        PlayRepeatedClickVoice(true, id);
        if (!(gMouseDoubleClick & (kShift | kCtrl)))
          ovl.ClearSelection();
        const uint32_t addOrRemove = (gMouseDoubleClick & kCtrl) ? kSelectRemove : kSelectAdd;
        SelectInRect(game, ovl, view[0], view[1], view[2], view[3],
                     addOrRemove | kSelectSamePersonType | kSelectLeading, id);
      }
    } else {
      ovl.ClearSelection();
      SelectInRect(game, ovl, view[0], view[1], view[2], view[3], kSelectAdd | kSelectLeading, 0);
    }
    gMouseDoubleClick = 0;
  }

  // 14. The spell cursor over a cell or unit the spell may be cast at.
  if (ovl.CommandMode == kCmdCast && !ovl.Selection.empty()) {
    cUnit* first = UnitOfId(ovl.Selection.front());
    const int32_t spellIndex = ovl.SpellIndex;
    cSpellType* spell = spellIndex > 0 && spellIndex < game.SpellTypeCount && game.SpellTypes
                            ? game.SpellTypes[spellIndex].Get()
                            : nullptr;
    if (first != nullptr && spell != nullptr && spell->Behaviour != nullptr) {
      cSpellBehaviour& behaviour = *spell->Behaviour;
      ovl.InterfaceQuery = true;
      if (behaviour.CanTargetGround() &&
          behaviour.CanCastAtPosition(first, {gWorld.mouseCellX, gWorld.mouseCellY}) != kCastBadTarget)
        chosen = &gCursorArrowNo;
      else if (behaviour.CanTargetUnit() && hovered != nullptr &&
               behaviour.CanCastOnUnit(first, hovered) != kCastBadTarget)
        chosen = &gCursorArrowNo;
      ovl.InterfaceQuery = false;
    }
  }

  // 15. The orders: a command mode on a left release, the default action on a right release;
  // a clicked building only gives the gathering target, casts and attacks.
  if (working != kCmdNone && working != kCmdDrag) {
    const bool released = ovl.CommandMode != kCmdNone ? (gMousePrevButtons & kMouseLeft) != 0 : (gMousePrevButtons & kMouseRight) != 0;
    const bool allowed =
        game.BuildingSelected == 0 || working == kCmdRally || working == kCmdCast || working == kCmdAttack;
    if (released && allowed) {
      PlayRepeatedClickVoice(false, 0);
      DispatchCommand(game, working, context);
    }
  }

  // 16. The click selection.
  gMouseDoubleClick = 0;
  if (hovered != nullptr && (gMousePrevButtons & kMouseLeft)) {
    const auto id = static_cast<int32_t>(hovered->slotIndex);
    if (hovered->soldier != nullptr)
      PlayRepeatedClickVoice(true, id);
    if ((gMousePrevButtons & kMouseLeft) && hovered != gDesktop->hoveredUnit &&
        (hovered->soldier != nullptr || hovered->building != nullptr)) {
      if (hovered->building != nullptr) {
        if (SeenNow(*hovered)) {
          PlayRepeatedClickVoice(false, 0);
          ovl.ClearSelection();
          ovl.AddUnit(id);
          game.BuildingSelected = 1;
          ovl.PlacementBytes[0] = 0;
          ovl.PlacementValues[0] = ovl.PlacementValues[1] = 0;
          if (gOverlayServices.selectionChanged != nullptr)
            gOverlayServices.selectionChanged();
        }
      } else if (const cPlayer* owner = hovered->soldier->OwnerPlayer; owner == nullptr || owner->Povaha != 1) {
        // The soldiers of a player of type 1 are never selected, by this click no more than by the
        // cell click before it.
        if (gMouseButtons & kShift)
          ovl.RemoveUnit(id);
        else if ((gMouseButtons & kCtrl) && game.BuildingSelected == 0)
          game.SelectUnit(id, false);
        else
          game.SelectUnit(id, true);
        game.BuildingSelected = 0;
      }
      ovl.CommandMode = kCmdNone;
      gMousePrevButtons = 0;
    }
  }

  // 17.
  ApplyCursor(chosen, pressed);
}
