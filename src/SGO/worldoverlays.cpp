// The overlays of the world frame that show what an action will do or what an effect covers:
// the areas of the property auras, the cursor of the spell being aimed, the building and wall
// placement previews with their per-cell verdicts and ghosts, and the speech texts of talking
// soldiers.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/efects.h"
#include "SGO/mapcoord.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/worlddraw.h"
#include "SGO/worldframe.h"
#include "directx/display.h"
#include "directx/surface.h"
#include "utils/inputstate.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr int32_t kCommandPlaceBuilding = 3;
constexpr int32_t kCommandPlaceWall = 11;
constexpr int32_t kExitMarkerType = 145;
// Radius of an aura when neither its row nor its unit gives one.
constexpr int32_t kDefaultAuraRadius = 5;
constexpr uint8_t kAreaAlpha = 24;
constexpr uint8_t kCellMarkerAlpha = 75;
constexpr uint8_t kGhostAlpha = 128;

RenderTarget& OverlayTarget() { return gDisplay.BackBuffer; }

// The offsets of a direction depend on the parity of the row being left. x is changed first,
// because its lookup needs the old y; stepping y first would read the table for the wrong row. The
// result may lie outside the map.
MapCoord Step(MapCoord c, int32_t direction) {
  c.x += GridDirTable[RowParity(c.y)][direction][0];
  c.y += GridDirTable[RowParity(c.y)][direction][1];
  return c;
}
// Holds each coordinate on its own, so a step over the edge slides along the border or stays put.
// The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when its bounds
// are reversed.
MapCoord ClampedStep(MapCoord c, int32_t direction) {
  c = Step(c, direction);
  c.x = std::clamp(c.x, 0, std::max(gWorld.mapa.W - 1, 0));
  c.y = std::clamp(c.y, 0, std::max(gWorld.mapa.H - 1, 0));
  return c;
}
// Clamps after every single step, which can end on another cell than clamping once at the end.
// With n of zero or less the cell comes back unchanged.
MapCoord ClampedSteps(MapCoord c, int32_t direction, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    c = ClampedStep(c, direction);
  return c;
}

// The steps toward W from the centre before the grid distance reaches twice the radius, less
// one. The walk is not held at the map's edge.
int32_t RadiusSteps(MapCoord centre, int32_t r) {
  // Squared distances are compared in 64 bits, which spares the root: r = 5 gives a limit of 100,
  // so the walk ends at a grid distance of 10. With r = 0 the limit is 0 and the first step
  // already ends it, giving 0 steps.
  const int64_t limit = static_cast<int64_t>(2 * r) * (2 * r);
  MapCoord c = centre;
  int32_t steps = 0;
  for (;;) {
    // This must stay the unclamped step: held at the edge, the cell would stop moving, the
    // distance would stop growing and the loop might never end.
    c = Step(c, kDirW);
    ++steps;
    int32_t a = 0, b = 0;
    GridDelta(centre.x, centre.y, c.x, c.y, a, b);
    if (static_cast<int64_t>(a) * a + static_cast<int64_t>(b) * b >= limit)
      return steps - 1;
  }
}

const cBuildingType* OverlayBuildingRow(int32_t type) {
  return RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount + 1, type);
}
sObjectDefinition* PictureOf(const cBuildingType* row) { return row != nullptr ? row->ObjectDefs[0] : nullptr; }

// The verdict colour of a cell marker; red when the code blocks.
struct Verdict {
  uint8_t r, g, b;
  bool blocks;
};
// Codes 0 to 2 give green, yellow and orange and let the cell pass; 3, 4 and negative codes block.
// The position matters just for codes above 4.
Verdict VerdictOf(int32_t code, int32_t x, int32_t y) {
  switch (code) {
  case 0:
    return {0, 255, 0, false};
  case 1:
    return {255, 255, 0, false};
  case 2:
    return {255, 96, 0, false};
  case 3:
  case 4:
    return {255, 0, 0, true};
  default:
    break;
  }
  const cMapa& map = gWorld.mapa;
  // On a 100 by 100 map the interior is x 2 to 95 and y 8 to 95. Code 5 is therefore white and
  // free at (2, 20), but red and blocking at (1, 20).
  const bool interior = x > 1 && y > 7 && x < map.W - 4 && y < map.H - 4;
  if (code > 4 && interior)
    return {255, 255, 255, false};
  return {255, 0, 0, true};
}

// A cell marker of the order picture for the cell's slope, at the cell's screen point.
void DrawCellMarker(int32_t x, int32_t y, const Verdict& v) {
  cTexture* texture = gWorld.orderTexture;
  if (texture == nullptr)
    return;
  int32_t level = 0;
  const int32_t slope = gWorld.mapa.TerrainCornerCode(x, y, level);
  // The flat marker takes rows 53 to 69 of the picture, 16 high. The sloped ones follow in bands
  // of 20 rows: slope 1 takes 73 to 93, slope 2 takes 93 to 113.
  const FloatRect src{0.0f, static_cast<float>(slope == 0 ? 53 : 53 + 20 * slope), 32.0f,
                      static_cast<float>(slope == 0 ? 69 : 73 + 20 * slope)};
  float sx = 0, sy = 0;
  CellToScreen(x, y, 0, 0, sx, sy);
  const float w = static_cast<float>(gWorld.zoom.tileWidth), h = static_cast<float>(gWorld.zoom.tileHeight);
  // A picture height of 16 equals one tile height, so a sloped marker of 20 rows is drawn 1.25
  // tiles high at every zoom.
  FloatRect dst{sx, sy, sx + w, sy + (src.bottom - src.top) * h / 16.0f};
  OverlayTarget().DrawSpriteTinted(dst, texture, &src, kCellMarkerAlpha, v.r, v.g, v.b, 1.0f);
}

// The first picture of a definition at a cell's screen point, placed by its offsets, untinted
// and half transparent.
void DrawGhost(const sObjectDefinition* definition, MapCoord cell) {
  if (definition == nullptr || definition->frames == nullptr || definition->Anim_Count <= 0 ||
      definition->frames[0] == nullptr)
    return;
  float sx = 0, sy = 0;
  CellToScreen(cell.x, cell.y, 0, 0, sx, sy);
  const float ws = static_cast<float>(gWorld.zoom.tileWidth) / 32.0f;
  const float hs = static_cast<float>(gWorld.zoom.tileHeight) / 16.0f;
  // The definition's offsets count from the middle of the cell and are given for tiles of 32 by
  // 16. At a tile width of 64 the scale is 2, so a Relat_X of 10 puts the left edge 20 pixels left
  // of the cell's middle.
  const float left = sx - static_cast<float>(definition->Relat_X) * ws + static_cast<float>(gWorld.zoom.tileWidth) / 2;
  const float top = sy - static_cast<float>(definition->Relat_Y) * hs + static_cast<float>(gWorld.zoom.tileHeight) / 2;
  FloatRect dst{left, top, left + static_cast<float>(definition->Width) * ws,
                top + static_cast<float>(definition->Height) * hs};
  const FloatRect src{0, 0, static_cast<float>(definition->Width), static_cast<float>(definition->Height)};
  OverlayTarget().DrawSpriteTinted(dst, definition->frames[0], &src, kGhostAlpha, 255, 255, 255, 1.0f);
}

// Both stocks must cover the price; an exact match is enough. Without a player nothing can be
// paid.
bool CanPay(const cPlayer* player, const cBuildingType& row) {
  return player != nullptr && player->Penize >= row.Cena && player->Surovina >= row.Cena_Surov;
}

// Gives null for a null entry, for a deployer of another class and for an affector of another
// class, so callers can pass whole lists through it. A result that is not null also proves that
// the entry is a cConditionalDeployer, which DrawAuraRanges relies on.
const cChangeSoldiersProperty* PropertyAffector(const cRefCounted* entry) {
  const auto* deployer = dynamic_cast<const cConditionalDeployer*>(entry);
  return deployer != nullptr ? dynamic_cast<const cChangeSoldiersProperty*>(deployer->affector.Get()) : nullptr;
}

// The null test keeps a unit without an owner from matching when there is no console player
// either.
bool OverlayOwnedByConsole(const cUnit& unit) { return gGame.ConsolePlayer != nullptr && unit.GetOwner() == gGame.ConsolePlayer; }

} // namespace

// The extents are offsets from (x, y), so left and top are normally negative. Each quarter of the
// picture is stretched on its own, which keeps the picture's middle on (x, y) when the sides
// differ: extents of -100 and 60 give left quarters 100 wide and right ones 60 wide.
void SGO::DrawRangeSprite(float x, float y, const float (&extents)[4], uint8_t red, uint8_t green, uint8_t blue,
                          uint8_t alpha) {
  cTexture* texture = rangeTexture;
  if (texture == nullptr)
    return;
  LoadTexture(texture);
  const auto hw = static_cast<float>(texture->fullWidth / 2), hh = static_cast<float>(texture->fullHeight / 2);
  const float left = extents[0], top = extents[1], right = extents[2], bottom = extents[3];
  struct Quarter {
    FloatRect src, dst;
  };
  Quarter quarters[4] = {{{0, 0, hw, hh}, {x + left, y + top, x, y}},
                         {{hw, 0, 2 * hw, hh}, {x, y + top, x + right, y}},
                         {{0, hh, hw, 2 * hh}, {x + left, y, x, y + bottom}},
                         {{hw, hh, 2 * hw, 2 * hh}, {x, y, x + right, y + bottom}}};
  for (Quarter& q : quarters)
    OverlayTarget().DrawSpriteTinted(q.dst, texture, &q.src, alpha, red, green, blue, 1.0f);
  gDisplay.UpdateCursor();
}

// An influence row whose colour is all zero draws nothing. When a unit is given, its own cell
// replaces x and y, which then count just for shots and area deployers.
void SGO::DrawAuraArea(const cUnit* unit, const cChangeSoldiersProperty& affector, int32_t x, int32_t y) {
  const cVlivType* row = affector.influence;
  if (row == nullptr || (row->Color_R == 0 && row->Color_G == 0 && row->Color_B == 0))
    return;
  // The radius comes from the row, else from the unit's sight, else from the default of 5.
  int32_t r = row->Dosah;
  if (r == 0 && unit != nullptr)
    r = unit->scaledSight;
  if (r == 0)
    r = kDefaultAuraRadius;
  MapCoord centre{x, y};
  int8_t subX = 0, subY = 0;
  if (unit != nullptr) {
    centre = {unit->cellX, unit->cellY};
    // A unit with a building stays on its cell point; others follow their offset within the cell,
    // so the area's centre glides along with a moving soldier.
    if (unit->building == nullptr && unit->offsetInUse != nullptr) {
      subX = static_cast<int8_t>(unit->offsetInUse->x);
      subY = static_cast<int8_t>(unit->offsetInUse->y);
    }
  }
  float cx = 0, cy = 0;
  CellToScreen(centre.x, centre.y, subX, subY, cx, cy);
  const int32_t n = RadiusSteps(centre, r);
  // Distance in tiles for a side that leaves the map. With r = 5 it is 100 tiles, so the left edge
  // falls back to 3200 pixels left of the centre and the top to 1600 pixels above it.
  const float far = static_cast<float>(4 * r * r);
  // Finds one side of the area by walking n cells from the centre. The steps are unclamped so that
  // leaving the map is noticed and the fallback used. The count n was measured toward W and serves
  // all four directions.
  const auto extreme = [&](int32_t direction, bool horizontal, float fallback) {
    MapCoord c = centre;
    for (int32_t i = 0; i < n; ++i)
      c = Step(c, direction);
    if (!mapa.IsInsideMap(c.x, c.y))
      return fallback;
    float sx = 0, sy = 0;
    CellToScreen(c.x, c.y, 0, 0, sx, sy);
    return horizontal ? sx : sy;
  };
  const float left = extreme(kDirW, true, cx - 32.0f * far), right = extreme(kDirE, true, cx + 32.0f * far);
  const float top = extreme(kDirN, false, cy - 16.0f * far), bottom = extreme(kDirS, false, cy + 16.0f * far);
  const int32_t* face = viewRects[0];
  // Skips an area that does not overlap the view rectangle, held as left, top, right, bottom.
  // Touching an edge alone does not count as overlap.
  if (!(left < static_cast<float>(face[2]) && static_cast<float>(face[0]) < right &&
        top < static_cast<float>(face[3]) && static_cast<float>(face[1]) < bottom))
    return;
  // DrawRangeSprite adds the centre back, so sides found on the map stay fixed to cell points
  // while just the middle of the picture moves with the unit.
  const float extents[4] = {left - cx, top - cy, right - cx, bottom - cy};
  DrawRangeSprite(cx, cy, extents, row->Color_R, row->Color_G, row->Color_B, kAreaAlpha);
}

// Without all, draws the auras of the console player's selected units; with it, those of all that
// player's soldiers and buildings, and also those of shots and area deployers whoever owns them.
// The render states set at the start are for this pass and are put back at the end.
void SGO::DrawAuraRanges(bool all) {
  RenderTarget& t = OverlayTarget();
  t.SetZEnable(true);
  t.BlendedStage0(D3DTOP_MODULATE, D3DTOP_MODULATE);
  // Pixels that fail the alpha test write no depth, so the transparent parts of one area do not
  // mask the areas drawn behind it.
  t.EnableAlphaTest();
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTFILTER_POINT);
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, D3DTFILTER_POINT);
  // Each area lies a little behind the one before, so that an overlap is tinted once.
  float depth = 0.0f;
  const auto drawList = [&](const cUnit* unit, const std::list<cRefPtr<cRefCounted>>& deployers, int32_t x,
                            int32_t y) {
    for (const cRefPtr<cRefCounted>& entry : deployers)
      if (const cChangeSoldiersProperty* affector = PropertyAffector(entry.Get())) {
        t.SetSpriteDepth(depth);
        depth += 0.001f;
        DrawAuraArea(unit, *affector, x, y);
      }
  };
  if (!all) {
    for (int32_t slot : gGame.Overlay.Selection) {
      // Slot 0 and slots outside the unit array are passed over before the array is indexed.
      if (slot <= 0 || slot >= cObjekty::kUnitSlots)
        continue;
      const cUnit& unit = objekty.units[slot];
      if (unit.IsAlive() && !unit.deployers.empty() && OverlayOwnedByConsole(unit))
        drawList(&unit, unit.deployers, unit.cellX, unit.cellY);
    }
  } else {
    for (const cUnit* unit = soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->soldier != nullptr && !unit->deployers.empty() && OverlayOwnedByConsole(*unit))
        drawList(unit, unit->deployers, unit->cellX, unit->cellY);
    for (const cUnit* unit = buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->building != nullptr && !unit->deployers.empty() && OverlayOwnedByConsole(*unit))
        drawList(unit, unit->deployers, unit->cellX, unit->cellY);
    // Entry 0 is the head of the shot list and is not drawn itself. The walk ends on coming back
    // to it or on a null link.
    const cShot* head = &shots.shots[0];
    for (const cShot* shot = head->next; shot != nullptr && shot != head; shot = shot->next)
      drawList(nullptr, shot->deployers, static_cast<int32_t>(shot->flight.x), static_cast<int32_t>(shot->flight.y));
    for (const cRefPtr<cRefCounted>& entry : gGame.AreaDeployers) {
      const cChangeSoldiersProperty* affector = PropertyAffector(entry.Get());
      if (affector == nullptr)
        continue;
      // The static cast holds because PropertyAffector has just found an affector, which it does
      // for a cConditionalDeployer alone. The area's centre is the point of its range condition;
      // with another kind of condition it falls to cell (0, 0).
      const auto* condition =
          dynamic_cast<const cInRangeCondition*>(static_cast<const cConditionalDeployer*>(entry.Get())->condition.Get());
      t.SetSpriteDepth(depth);
      depth += 0.001f;
      DrawAuraArea(nullptr, *affector, condition != nullptr ? condition->pointX : 0,
                   condition != nullptr ? condition->pointY : 0);
    }
  }
  t.SetRenderStateCached(D3DRS_CLIPPING, 1);
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, static_cast<uint32_t>(zoom.magFilter));
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, static_cast<uint32_t>(zoom.minFilter));
  t.SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
  t.SetZEnable(false);
  // Resets the depths written by the areas to the farthest value, so they cannot hide anything
  // drawn later with the depth test on.
  if (t.device && t.zBuffer)
    t.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// The radius is measured from the cell under the mouse, but the picture is centred on the mouse
// pixel and so moves smoothly. It reaches n tiles to each side: n = 4 with tiles of 64 by 32 gives
// 512 by 256 pixels. A missing spell or a zero circle counts as radius 1.
void SGO::DrawSpellCursor() {
  cTexture* texture = spellTexture;
  if (texture == nullptr)
    return;
  LoadTexture(texture);
  const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, gGame.Overlay.SpellIndex);
  const int32_t r = spell != nullptr && spell->V_S_CIRCLE != 0 ? spell->V_S_CIRCLE : 1;
  const int32_t n = RadiusSteps({mouseCellX, mouseCellY}, r);
  const auto mx = static_cast<int32_t>(gMouseX), my = static_cast<int32_t>(gMouseY);
  DdRect dst{mx - zoom.tileWidth * n, my - zoom.tileHeight * n, mx + zoom.tileWidth * n, my + zoom.tileHeight * n};
  OverlayTarget().DrawSpriteRect(&dst, texture, nullptr, 255, 1.0f);
}

// Without test the cell takes code 3 and is drawn red unasked. The flag placeable is just ever
// cleared here, so one call after another gathers the verdict of a whole footprint.
void SGO::DrawPlacementCell(int32_t x, int32_t y, int32_t type, bool test, bool& placeable) {
  if (gGame.Overlay.CommandMode != kCommandPlaceBuilding)
    return;
  const int32_t code = test ? TestBuildCell(x, y, type, gGame.ConsolePlayer, nullptr, 0) : 3;
  const Verdict v = VerdictOf(code, x, y);
  if (v.blocks)
    placeable = false;
  DrawCellMarker(x, y, v);
}

void SGO::DrawPlacementPreview() {
  cGameOvl& ovl = gGame.Overlay;
  const cPlayer* console = gGame.ConsolePlayer;
  if (ovl.CommandMode == kCommandPlaceWall) {
    // A wall start or end at (0, 0) counts as not set.
    if (ovl.WallCells.empty() || (ovl.WallStart.x == 0 && ovl.WallStart.y == 0) ||
        (ovl.WallEnd.x == 0 && ovl.WallEnd.y == 0))
      return;
    const auto freeCode = [](MapCoord c) { return TestFreeCell(c.x, c.y); };
    const auto nearOwn = [console](MapCoord c) {
      return console != nullptr && IsNearOwnBuilding(c.x, c.y, console->ID);
    };
    for (const WallPlanCell& planned : ovl.WallCells) {
      const MapCoord cell{planned.x, planned.y};
      const int32_t code = freeCode(cell);
      // A cell away from the player's own buildings is red whatever its code, except that codes
      // above 4 turn white below, even at the map's edge. Code 0 is thus green near an own
      // building and red elsewhere.
      const Verdict v = code == 3 || nearOwn(cell) ? VerdictOf(code, cell.x, cell.y) : Verdict{255, 0, 0, true};
      DrawCellMarker(cell.x, cell.y, code > 4 ? Verdict{255, 255, 255, false} : v);
    }
    // Running copies: the preview counts the price down piece by piece and leaves the player's
    // stocks alone.
    int32_t money = console != nullptr ? console->Penize : 0, raw = console != nullptr ? console->Surovina : 0;
    const int32_t* costs = console != nullptr ? &console->WallSpecs[ovl.WallBuildingType == 0 ? 0 : 2] : nullptr;
    // Definitions of the wall pieces, by wall kind and then by the column worked out from the
    // direction.
    static constexpr int32_t kPieces[3][3] = {{242, 100, 100}, {250, 249, 100}, {438, 434, 100}};
    const int32_t kind = std::clamp(ovl.WallBuildingType, 0, 2);
    // Each piece stands for two planned cells, so every second entry is used.
    for (size_t i = 0; i < ovl.WallCells.size(); i += 2) {
      MapCoord cell{ovl.WallCells[i].x, ovl.WallCells[i].y};
      const int32_t direction = ovl.WallCells[i].direction;
      if (direction < 0 || direction > 7)
        continue;
      // Directions 2 and 4 shift the piece one cell on before it is tested. Kind 1 with direction
      // 4 thus moves a step and draws definition 250, while direction 6 stays and draws 249.
      if (direction == 2 || direction == 4)
        cell = ClampedStep(cell, direction);
      if (freeCode(cell) == 3)
        continue;
      const int32_t column = direction == 0 || direction == 4 ? 0 : direction == 2 || direction == 6 ? 1 : 2;
      const sObjectDefinition& piece = objekty.definitions[kPieces[kind][column]];
      const MapCoord neighbour = ClampedStep(cell, piece.Size_LT < 2 ? kDirNE : kDirNW);
      // A piece that cannot stand is left out before the price is taken, so it costs nothing in
      // the preview.
      if (freeCode(neighbour) == 3 || !nearOwn(cell) || costs == nullptr)
        continue;
      // The price is taken before the test: 50 money at 20 a piece leaves 30, 10 and -10, so two
      // ghosts appear and the third does not.
      money -= costs[0];
      raw -= costs[1];
      if (money >= 0 && raw >= 0)
        DrawGhost(&piece, cell);
    }
    return;
  }
  if (ovl.CommandMode != kCommandPlaceBuilding || mouseCellX < 1 || mouseCellY < 1)
    return;
  int32_t type = ovl.PlacementBuildingType;
  const cBuildingType* row = OverlayBuildingRow(type);
  if (row == nullptr)
    return;
  // A mine is 8 by 8 whatever the overlay's placement values say.
  const auto footprintOf = [&](const cBuildingType& r, int32_t& w, int32_t& h) {
    const bool fixed = r.IsMine();
    w = fixed ? 8 : ovl.PlacementValues[0];
    h = fixed ? 8 : ovl.PlacementValues[1];
  };
  int32_t w = 0, h = 0;
  footprintOf(*row, w, h);
  // Finds the corner from which the footprint grows NW and NE, so that the mouse cell lies near
  // its middle. A footprint of 4 by 6 starts 2 steps SE and 3 steps SW of the mouse.
  const auto startOf = [this](int32_t fw, int32_t fh) {
    return ClampedSteps(ClampedSteps({mouseCellX, mouseCellY}, kDirSE, fw / 2), kDirSW, fh / 2);
  };
  MapCoord start = startOf(w, h);
  bool placeable = false;
  cTown* forced = ovl.PlacementTown != 0 ? RowAt(gGame.Towns, gGame.TownCount, ovl.PlacementTown) : nullptr;
  // With no town preset, the site decides which town builds; otherwise the preset town is tested
  // and its owner pays.
  if (ovl.PlacementTown == 0) {
    if (row->Na_Vode != 0) {
      cTown* town = FindNearestOwnTown(console, start.x, start.y, nullptr);
      placeable = town != nullptr;
      type = FindBuildingVariantForRace(type, town);
      row = OverlayBuildingRow(type);
      if (row == nullptr || !CanPay(console, *row))
        placeable = false;
    } else {
      // The returned town is the one that would build here; null means the site is refused. The
      // chosen type is then still drawn, with all its cells red.
      cTown* town = CheckBuildSiteRules(start.x, start.y, type, console, nullptr, nullptr, 0);
      placeable = town != nullptr;
      // Asked with the chosen type, before the race variant replaces it.
      if (town != nullptr && row->Only_One != 0 && FindTownHouse(town, type, true, false) != nullptr)
        placeable = false;
      if (town != nullptr) {
        type = FindBuildingVariantForRace(type, town);
        row = OverlayBuildingRow(type);
        if (row == nullptr)
          return;
        if (!CanPay(town->OwnerPlayer, *row))
          placeable = false;
        // The town picks the actual house, so the tests and the picture from here on belong to
        // that row.
        if (row->Civils != 0) {
          type = town->GetLeastBuiltCivilBuilding();
          row = OverlayBuildingRow(type);
          if (row == nullptr)
            return;
        }
        // A town that already has a house of type Id_B_Nex refuses this one.
        if (row->Id_B_Nex != 0 && FindTownHouse(town, row->Id_B_Nex, false, false) != nullptr)
          placeable = false;
        // The size changes here just when the chosen row was a mine and its replacement is not;
        // the start must then be worked out again from the new size.
        if (!row->IsMine()) {
          footprintOf(*row, w, h);
          start = startOf(w, h);
        }
      }
    }
  } else {
    placeable = forced != nullptr && TestBuildingFootprint(start.x, start.y, type, ovl.PlacementTown);
    type = FindBuildingVariantForRace(type, forced);
    row = OverlayBuildingRow(type);
    if (row == nullptr)
      return;
    if (forced == nullptr || !CanPay(forced->OwnerPlayer, *row))
      placeable = false;
  }
  if (row->Na_Vode != 0 && !BuildSiteTouchesLand(type, start.x, start.y))
    placeable = false;

  // The exit cell in front of the door, drawn as a cell of the exit marker's type.
  const sObjectDefinition* picture = PictureOf(row);
  if (row->View_door != 0 && picture != nullptr) {
    // The door offsets are read as signed bytes, so a stored 255 means -1.
    const auto first = static_cast<int8_t>(picture->dvere_lt), second = static_cast<int8_t>(picture->dvere_rt);
    MapCoord exit = start;
    // One offset is zero and the other gives the steps along that side, followed by one step
    // outward. A second of 3 goes 3 steps NE and 1 SE; a first of -2 goes 2 steps SE and 1 SW.
    // When neither is zero the exit stays at the start and is not drawn.
    if (first == 0) {
      exit = ClampedStep(ClampedSteps(start, second < 0 ? kDirSW : kDirNE, std::abs(second)), kDirSE);
    } else if (second == 0) {
      exit = ClampedStep(ClampedSteps(start, first < 0 ? kDirSE : kDirNW, std::abs(first)), kDirSW);
    }
    if (!(exit == start)) {
      // The overlay names the marker's type during the call and must get the real type back, as
      // the rest of the placement depends on it.
      const int32_t placing = ovl.PlacementBuildingType;
      ovl.PlacementBuildingType = kExitMarkerType;
      // A throwaway copy takes the verdict: a blocked exit shows red but does not forbid the
      // building.
      bool ignored = placeable;
      DrawPlacementCell(exit.x, exit.y, kExitMarkerType, placeable, ignored);
      ovl.PlacementBuildingType = placing;
    }
  }
  // The footprint: w columns of h cells toward NE, each column one step NW of the one before.
  const bool test = placeable;
  MapCoord column = start;
  for (int32_t i = 0; i < w; ++i) {
    MapCoord cell = column;
    for (int32_t j = 0; j < h; ++j) {
      DrawPlacementCell(cell.x, cell.y, type, test, placeable);
      cell = ClampedStep(cell, kDirNE);
    }
    column = ClampedStep(column, kDirNW);
  }
  // Comes after the loop, since a single blocked cell is enough to withhold the ghost.
  if (placeable)
    DrawGhost(picture, start);
}

// Covers the soldiers of every player, not just the console player's, as long as they live and
// have a text.
void SGO::DrawSpeechTexts() {
  if (gWorldFrameHooks.drawMarkupText == nullptr)
    return;
  for (const cUnit* unit = soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cSoldier* soldier = unit->soldier;
    if (!unit->IsAlive() || soldier == nullptr || soldier->TalkText == nullptr)
      continue;
    int8_t subX = 0, subY = 0;
    if (unit->offsetInUse != nullptr) {
      subX = static_cast<int8_t>(unit->offsetInUse->x);
      subY = static_cast<int8_t>(unit->offsetInUse->y);
    }
    float sx = 0, sy = 0;
    CellToScreen(unit->cellX, unit->cellY, subX, subY, sx, sy);
    const cPlayer* owner = soldier->OwnerPlayer;
    // Own soldiers speak in colour 15, those of an owner with Povaha 3 in colour 11, and the
    // others, including soldiers without an owner, in colour 12.
    const int32_t colour = owner != nullptr && owner == gGame.ConsolePlayer ? 15
                           : owner != nullptr && owner->Povaha == 3 ? 11
                                                                         : 12;
    const uint8_t* c = Palette16[colour];
    // The x offset is in screen pixels and ignores the zoom, while the y offset is in sixteenths
    // of a tile height: 8 at a tile height of 32 moves the text 16 pixels. The palette entry holds
    // blue first, hence the reversed order of its bytes.
    gWorldFrameHooks.drawMarkupText(*soldier->TalkText, static_cast<int32_t>(sx + static_cast<float>(soldier->TalkOffset[0])),
                                    static_cast<int32_t>(sy + static_cast<float>(zoom.tileHeight * soldier->TalkOffset[1]) / 16.0f),
                                    c[2], c[1], c[0], 255);
  }
}
