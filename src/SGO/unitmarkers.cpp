// The small interface signs of units in the world pass: the selection markers on the ground
// (drawn before every sprite, so that the sprites cover them), and after each entry's sprite the
// hit-point bar of a destructible gate under the cursor, the hit-point and mana bars of the
// hovered or selected unit and the control-group numbers of a selected soldier.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/drawlist.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "directx/font.h"
#include "utils/timer.h"

#include <algorithm>
#include <string>

using platform::DdRect;

namespace {

// UnitBarPercent gives a building of this type no bar; the ground corners are drawn without
// looking at the type.
constexpr int32_t kUnmarkedBuildingType = 89;
constexpr int32_t kDigitFontSlot = 14;

RenderTarget& MarkerTarget() { return gDisplay.BackBuffer; }

int32_t MarkerTrunc(float v) { return static_cast<int32_t>(v); }

// A rectangle of a size centred on a point, each edge truncated in the order left, top, right,
// bottom.
DdRect Centred(float cx, float cy, float width, float height) {
  // The right and bottom edges start from the already truncated left and top, so on screen the
  // size does not change by a pixel as the point moves. With cx 100 and width 39, left is 80.5 cut
  // to 80 and right is 119.
  DdRect r;
  r.left = MarkerTrunc(cx - width / 2);
  r.top = MarkerTrunc(cy - height / 2);
  r.right = MarkerTrunc(static_cast<float>(r.left) + width);
  r.bottom = MarkerTrunc(static_cast<float>(r.top) + height);
  return r;
}

void MarkerFill(uint8_t r, uint8_t g, uint8_t b, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t alpha) {
  FillBarRect(r, g, b, left, top, right, bottom, alpha);
}

// Value 1 is point sampling for both states. Passing false puts back the world zoom's own filters,
// not whatever was set before, so each call with true needs one with false after the drawing.
void SetPointFilters(RenderTarget& t, bool point) {
  const uint32_t mag = point ? 1u : static_cast<uint32_t>(gWorld.zoom.magFilter);
  const uint32_t min = point ? 1u : static_cast<uint32_t>(gWorld.zoom.minFilter);
  t.SetTextureStageStateCached(0, platform::D3DTSS_MAGFILTER, mag);
  t.SetTextureStageStateCached(0, platform::D3DTSS_MINFILTER, min);
}

// Bit 256 of the sum flips every 256 clock units, and the slot index shifts the phase so that
// units do not blink in step. Slot 10 turns on at clock 246 and off at 502.
bool Blinks(const cUnit& unit) { return ((unit.slotIndex + gGameClock.now) & 256u) != 0; }

// Null when the unit has no building, the building no current info, the info no town or the town
// no owner; the caller then keeps its grey.
const cPlayer* TownOwner(const cUnit& unit) {
  const HouseInfo* info = unit.building != nullptr ? unit.building->currentInfo : nullptr;
  return info != nullptr && info->town != nullptr ? info->town->OwnerPlayer : nullptr;
}

void DrawSoldierRing(const cUnit& unit, float px, float py) {
  const float W = static_cast<float>(gWorld.zoom.tileWidth);
  const cPlayer* owner = unit.soldier->OwnerPlayer;
  uint8_t c[3] = {255, 255, 255};
  if (owner != nullptr)
    std::copy(owner->Colour, owner->Colour + 3, c);
  // The console player's own soldiers get a ring at half brightness (255 becomes 127) while
  // moveParameter is below 500. The null test keeps an ownerless white ring from matching a null
  // console player.
  if (owner != nullptr && owner == gGame.ConsolePlayer && unit.moveParameter < 500.0f)
    for (uint8_t& channel : c)
      channel = static_cast<uint8_t>(channel / 2);
  const sObjectDefinition* def = unit.CurrentAnimation();
  // The small ring is 39 by 21 texture pixels, drawn one to one at tile width 32. It also serves a
  // unit without a current animation.
  DdRect src{65, 65, 104, 86};
  float width = 39.0f * W / 32.0f, height = 21.0f * W / 32.0f;
  if (def != nullptr && !(def->Size_LT == 1 && def->Size_RT == 1)) {
    // Larger footprints use the 111 by 63 picture, scaled by Size_LT alone: a Size_LT of 2 at tile
    // width 32 gives 44.4 by 25.2 pixels.
    const float scale = static_cast<float>(def->Size_LT) / 5.0f;
    src = {65, 0, 176, 63};
    width = 111.0f * W / 32.0f * scale;
    height = 63.0f * W / 32.0f * scale;
  }
  DdRect dst = Centred(px, py, width, height);
  MarkerTarget().DrawSpriteRectTinted(&dst, gWorld.orderTexture, &src, 255, c[0], c[1], c[2], 1.0f);
}

void DrawBuildingCorners(const cUnit& unit, float px, float py) {
  const int32_t W = gWorld.zoom.tileWidth, H = gWorld.zoom.tileHeight;
  uint8_t c[3] = {128, 128, 128};
  if (const cPlayer* owner = TownOwner(unit))
    std::copy(owner->Colour, owner->Colour + 3, c);
  const sObjectDefinition* def = unit.CurrentAnimation();
  // Without an animation both sizes are 0 and the four corners close up around the unit's point.
  const int32_t w = def != nullptr ? def->Size_LT : 0, h = def != nullptr ? def->Size_RT : 0;
  struct Corner {
    DdRect src;
    float x, y;
  };
  // The order is bottom, left, right, top, as offsets from the unit's point. The halvings are
  // integer divisions made before the cast. With W 64, H 32, w 2 and h 3, the left corner lies at
  // (-96, -33), the right at (128, -49), the top at (32, -114) and the bottom at (0, 32).
  const Corner corners[4] = {
      {{94, 109, 132, 126}, px, py + static_cast<float>(H)},
      {{65, 90, 92, 114}, px - static_cast<float>(w * W / 2) - static_cast<float>(W / 2),
       py - static_cast<float>((H + 1) * w / 2)},
      {{134, 90, 161, 114}, px + static_cast<float>(h * W / 2) + static_cast<float>(W / 2),
       py - static_cast<float>((H + 1) * h / 2)},
      {{94, 90, 132, 107}, px + static_cast<float>((h - w) * W / 2),
       py - static_cast<float>((w + h) * (H + 1) / 2) - static_cast<float>(H)},
  };
  for (const Corner& corner : corners) {
    const float width = static_cast<float>(corner.src.right - corner.src.left) * static_cast<float>(W) / 32.0f;
    const float height = static_cast<float>(corner.src.bottom - corner.src.top) * static_cast<float>(W) / 32.0f;
    DdRect dst = Centred(static_cast<float>(MarkerTrunc(corner.x)), static_cast<float>(MarkerTrunc(corner.y)), width, height);
    MarkerTarget().DrawSpriteRectTinted(&dst, gWorld.orderTexture, &corner.src, 255, c[0], c[1], c[2], 1.0f);
  }
}

// The hit-point bar of a destructible gate whose anchor is under the cursor: a vertical bar
// filled from the bottom by the share of its full hit points (40 and 120).
void DrawThingBar(const DrawEntry& entry, float sx, float sy) {
  // The definition is dereferenced unchecked, so the caller must have ruled out null, as
  // DrawEntrySigns does.
  const sObjectDefinition& def = *entry.definition;
  const cMapa& map = gWorld.mapa;
  if ((def.kind != 4 && def.kind != 5) || !map.IsInsideMap(entry.column, entry.row))
    return;
  const MapCell& cell = map.Cell(entry.column, entry.row);
  if (cell.explored == 0 || entry.column != gWorld.cursorAnchor[0] || entry.row != gWorld.cursorAnchor[1])
    return;
  // Under fog the bar shows the remembered hit points, so hovering does not reveal damage the
  // player has not seen.
  const CellContents& contents = (cell.fogged & 1) ? cell.remembered : cell.contents;
  // Thirty hit points give 75 percent for kind 4 but 25 for kind 5.
  const auto amount = static_cast<uint8_t>(contents.thingHitPoints * 100 / (def.kind == 4 ? 40 : 120));
  const float W = static_cast<float>(gWorld.zoom.tileWidth), H = static_cast<float>(gWorld.zoom.tileHeight);
  const float c = 7.0f * H / 16.0f;
  const int32_t b = 1 + MarkerTrunc(c / 5.0f);
  int32_t left = MarkerTrunc(sx - c / 2.0f);
  // A definition two cells long on one side moves the bar by one tile height towards that side;
  // when both are 2 the shifts cancel.
  if (def.Size_LT == 2)
    left -= MarkerTrunc(H);
  if (def.Size_RT == 2)
    left += MarkerTrunc(H);
  const int32_t top = MarkerTrunc(sy - W);
  const int32_t right = MarkerTrunc(static_cast<float>(left) + c), bottom = MarkerTrunc(static_cast<float>(top) + W);
  MarkerFill(0, 0, 0, left, top, right, bottom, 128);
  uint8_t r = 0, g = 0, bl = 0;
  BarFillColour(amount, r, g, bl);
  // The fill's top edge drops as hit points fall. With W 64, border 3 and amount 75 it is top + 3
  // + 58 * 25 / 100, cut to top + 17; at 100 it is top + b and at 0 it meets the bottom border.
  const int32_t t = MarkerTrunc(static_cast<float>(top + b) + (W - static_cast<float>(2 * b)) *
                                                             static_cast<float>(100 - amount) / 100.0f);
  MarkerFill(r, g, bl, left + b, t, right - b, bottom - b, 100);
  MarkerFill(r, g, bl, left + b, t + b, right - b, bottom - b, 100);
}

// A bar's fill in its two layers, the second one border further in; with a gap of one border at
// gapAt when the soldier has a death threshold.
void FillSoldierBar(uint8_t r, uint8_t g, uint8_t b, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t border, int32_t gapAt) {
  // Both layers take the same gap, so the mark stays clear through the whole fill. The topmost
  // border-high strip gets only the fainter layer.
  FillBarRect(r, g, b, left, top, right, bottom, 100, gapAt, border);
  FillBarRect(r, g, b, left, top + border, right, bottom, 200, gapAt, border);
}

// The share of hit points a unit's bar shows, and whether it may blink; false for a unit that
// shows no bar.
bool UnitBarPercent(const cUnit& unit, int32_t& p, bool& mayBlink) {
  if (unit.building != nullptr) {
    const cHouse& house = *unit.building;
    if (unit.showBar == 0 || house.buildingType == nullptr || house.buildingType->Id == kUnmarkedBuildingType ||
        house.currentInfo == nullptr)
      return false;
    // The shown state: the progress byte scaled by the share of hit points left (count the
    // damage taken, capacity the maximum hit points); without a maximum the byte as it is.
    const HouseInfo& shown = *house.currentInfo;
    // With maximum 200, damage 50 and progress 80 the bar shows 150 / 200 * 80 = 60. An undamaged
    // building that is still low in progress does not blink, because blinking needs damage.
    const int32_t count = shown.damage, capacity = shown.maxHitPoints;
    p = capacity != 0 ? MarkerTrunc(static_cast<float>(capacity - count) / static_cast<float>(capacity) *
                              static_cast<float>(shown.buildPercent))
                      : shown.buildPercent;
    mayBlink = count > 0;
    return true;
  }
  // A soldier with no visible footprint cell has no bar, even when selected. On each false return
  // p and mayBlink keep the caller's values.
  if (unit.soldier == nullptr || unit.visibleFootprintCells == 0)
    return false;
  const int32_t maximum = unit.soldier->BaseProps.properties[sProperties::kHitPoints];
  p = maximum != 0 ? unit.soldier->CurrentProps.properties[sProperties::kHitPoints] * 100 / maximum : 0;
  mayBlink = true;
  return true;
}

void DrawUnitBars(cUnit& unit, float sx, float sy) {
  int32_t p = 0;
  bool mayBlink = false;
  if (gGame.ModalState != 0 || !UnitBarPercent(unit, p, mayBlink))
    return;
  const cGameOvl& ovl = gGame.Overlay;
  const auto slot = static_cast<int32_t>(unit.slotIndex);
  // UnitBarPercent has already refused a unit with neither building nor soldier, so where this is
  // true unit.soldier can be used without a check.
  const bool soldier = unit.building == nullptr;
  // A selected soldier shows its bars without the cursor; a building shows its bar only while
  // hovered.
  if (ovl.HoveredUnit != slot && !(soldier && ovl.IsSelected(slot)))
    return;
  RenderTarget& t = MarkerTarget();
  const float W = static_cast<float>(gWorld.zoom.tileWidth), H = static_cast<float>(gWorld.zoom.tileHeight);
  const sObjectDefinition* def = unit.CurrentAnimation();
  const bool depthPlane = soldier && gDisplay.WorldRenderLevel >= 10;
  // The same flag switches the depth test off at the end, so a return added in between would leave
  // it on for later drawing.
  if (depthPlane) {
    t.SetSpriteDepth(0);
    t.SetZEnable(true);
  }
  uint8_t r = 0, g = 0, b = 0;
  BarFillColour(p, r, g, b);
  // In the dark half of a blink only the fill is left out; the black frame stays.
  const bool blink = mayBlink && p <= 33 && Blinks(unit);
  if (soldier) {
    // A 1 by 1 soldier gets a bar one tile width long. With W 64 and H 32 the bar is 64 by 10 with
    // a border of 3.
    const float L = def != nullptr ? static_cast<float>(def->Size_LT + def->Size_RT) * W / 2.0f : W;
    const float T = 5.0f * H / 16.0f;
    const int32_t border = 1 + MarkerTrunc(T / 5.0f);
    const int32_t left = MarkerTrunc(sx - L / 2.0f), top = MarkerTrunc(sy);
    const int32_t right = MarkerTrunc(static_cast<float>(left) + L), bottom = MarkerTrunc(static_cast<float>(top) + T);
    const float inner = L - static_cast<float>(2 * border);
    // Maps a percentage to an x inside the borders. With left 100, L 64 and border 3, 50 gives 103
    // + 29 = 132 and 100 gives 161, the inner right edge.
    auto along = [&](int32_t percent) {
      return MarkerTrunc(static_cast<float>(left + border) + inner * static_cast<float>(percent) / 100.0f);
    };
    MarkerFill(0, 0, 0, left, top, right, bottom, 128);
    if (!blink) {
      const int32_t maximum = unit.soldier->BaseProps.properties[sProperties::kHitPoints];
      const int32_t threshold = GetDeathThreshold(unit);
      // A threshold of 20 out of 80 hit points puts the gap at 25 percent of the inner length,
      // whatever the current hit points. The value -1 tells FillBarRect to leave no gap.
      const int32_t gap = threshold != 0 && maximum != 0 ? along(threshold * 100 / maximum) : -1;
      FillSoldierBar(r, g, b, left + border, top + border, along(p), bottom - border, border, gap);
    }
    const int32_t maxMana = unit.soldier->BaseProps.properties[sProperties::kMana];
    // The test also guards the division below. The mana bar hangs directly under the hit-point bar
    // and does not blink with it.
    if (maxMana > 0) {
      const int32_t manaTop = bottom, manaBottom = MarkerTrunc(static_cast<float>(manaTop) + T);
      MarkerFill(0, 0, 0, left, manaTop, right, manaBottom, 128);
      const int32_t mana = unit.soldier->CurrentProps.properties[sProperties::kMana] * 100 / maxMana;
      FillSoldierBar(50, 100, 255, left + border, manaTop + border, along(mana), manaBottom - border, border, -1);
    }
  } else {
    // A building's bar stands upright and ends at sy. A 2 by 2 building with W 64 and H 32 gets a
    // bar 16 wide and 32 high.
    const float T = W / 4.0f;
    const float L = def != nullptr ? static_cast<float>(def->Size_LT + def->Size_RT) * H / 4.0f : H;
    const int32_t border = 1 + MarkerTrunc(T / 8.0f);
    const int32_t left = MarkerTrunc(sx), top = MarkerTrunc(sy - L);
    const int32_t right = MarkerTrunc(static_cast<float>(left) + T), bottom = MarkerTrunc(static_cast<float>(top) + L);
    MarkerFill(0, 0, 0, left, top, right, bottom, 128);
    if (!blink) {
      // Measured up from the inner bottom edge: bottom 200, L 32, border 3 and p 50 give 197 - 13
      // = 184.
      const int32_t fillTop = MarkerTrunc(static_cast<float>(bottom - border) -
                                    (L - static_cast<float>(2 * border)) * static_cast<float>(p) / 100.0f);
      MarkerFill(r, g, b, left + border, fillTop, right - border, bottom - border, 100);
      // Here the stronger layer is inset on the left instead of the top, so the fainter strip runs
      // up the bar's left side.
      MarkerFill(r, g, b, left + 2 * border, fillTop, right - border, bottom - border, 200);
    }
  }
  if (depthPlane)
    t.SetZEnable(false);
}

void DrawGroupNumbers(const cUnit& unit, float sx, float sy) {
  if (gGame.ShowGroupNumbers == 0 || unit.soldier == nullptr ||
      !gGame.Overlay.IsSelected(static_cast<int32_t>(unit.slotIndex)))
    return;
  std::string digits;
  // Flag k stands for the digit k + 1, so flags 0 and 2 give "13". A soldier in no group gets no
  // backdrop either.
  for (int32_t k = 0; k < 9; ++k)
    if (unit.flags10[k] != 0)
      digits += static_cast<char>('1' + k);
  if (digits.empty())
    return;
  RenderTarget& t = MarkerTarget();
  const bool depthPlane = gDisplay.WorldRenderLevel >= 10;
  if (depthPlane) {
    t.SetSpriteDepth(0);
    t.SetZEnable(true);
  }
  SetPointFilters(t, true);
  const cPersonType* row = unit.soldier->PersonRow;
  // The width comes from the standing animation, not the current one, so the numbers do not shift
  // sideways while the soldier moves.
  const sObjectDefinition* base = row != nullptr ? row->AnimGroups[kAnimStand].defs[0] : nullptr;
  const int32_t s = base != nullptr ? base->Width : 0;
  // Half the sprite's width, halved as an integer and then scaled to the zoom: width 41 at tile
  // width 64 gives 20 * 2 = 40.
  const float xo = static_cast<float>(gWorld.zoom.tileWidth) / 32.0f * static_cast<float>(s / 2);
  cFont& font = FontSlot(kDigitFontSlot);
  const auto n = static_cast<int32_t>(digits.size());
  const int32_t gw = font.glyphWidth, gh = font.glyphHeight;
  // The backdrop grows upward from sy by one glyph height for each digit after the first, with a
  // margin of 2 pixels. Three digits of height 10 cover sy - 22 to sy + 12.
  MarkerFill(0, 0, 0, MarkerTrunc(sx - 2 + xo), MarkerTrunc(sy - 2 - static_cast<float>((n - 1) * gh)),
       MarkerTrunc(sx + xo + static_cast<float>(gw + 2)), MarkerTrunc(sy + static_cast<float>(gh + 2)), 200);
  font.DrawText3D(&t, MarkerTrunc(sx + xo), MarkerTrunc(sy), digits.c_str(), 2);
  SetPointFilters(t, false);
  if (depthPlane)
    t.SetZEnable(false);
}

} // namespace

void BarFillColour(int32_t percent, uint8_t& r, uint8_t& g, uint8_t& b) {
  // The colour runs from red through yellow to green: 0 gives (255, 0, 0), 50 gives (255, 200, 0)
  // and 100 gives (100, 255, 0). Clamping must come before the cast, since 4 * 64 = 256 would
  // otherwise wrap to 0.
  if (percent < 70) {
    r = 255;
    g = static_cast<uint8_t>(std::clamp(4 * percent, 0, 255));
  } else {
    r = static_cast<uint8_t>(std::clamp(5 * (120 - percent), 0, 255));
    g = 255;
  }
  b = 0;
}

void FillBarRect(uint8_t r, uint8_t g, uint8_t b, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint8_t alpha, int32_t gapAt, int32_t gapWidth) {
  auto fill = [&](int32_t l, int32_t rr) {
    const DdRect rect{l, top, rr, bottom};
    MarkerTarget().FillRectBlended(r, g, b, &rect, alpha);
  };
  if (gapAt < 0) {
    fill(left, right);
    return;
  }
  // The bar is filled in two pieces around the gap: left 10, right 50, gapAt 30 and gapWidth 3
  // fill 10 to 30 and 33 to 50. A gap at or beyond the right edge leaves one whole piece.
  if (left < std::min(gapAt, right))
    fill(left, std::min(gapAt, right));
  if (gapAt + gapWidth < right)
    fill(gapAt + gapWidth, right);
}

void SGO::DrawSelectionMarkers() {
  if (orderTexture == nullptr)
    return;
  const cGameOvl& ovl = gGame.Overlay;
  for (int32_t i = 0; i < gDrawList.count; ++i) {
    const DrawEntry& entry = gDrawList.entries[i];
    cUnit* unit = entry.unit;
    // Only units that have an entry in the draw list are marked, so the list must be built before
    // this pass.
    if (unit == nullptr || entry.definition == nullptr || !ovl.IsSelected(static_cast<int32_t>(unit->slotIndex)))
      continue;
    float px = 0, py = 0;
    UnitScreenPoint(*unit, entry.column, entry.row, px, py);
    if (unit->soldier != nullptr)
      DrawSoldierRing(*unit, px, py);
    else if (unit->building != nullptr)
      DrawBuildingCorners(*unit, px, py);
  }
}

void SGO::DrawEntrySigns(const DrawEntry& entry, float sx, float sy) {
  if (entry.definition == nullptr)
    return;
  // A gate's bar needs no unit, so it comes before the unit test. The group numbers come last and
  // lie over the bars where they meet.
  DrawThingBar(entry, sx, sy);
  if (entry.unit == nullptr)
    return;
  DrawUnitBars(*entry.unit, sx, sy);
  DrawGroupNumbers(*entry.unit, sx, sy);
}
