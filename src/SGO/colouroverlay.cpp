// The unit colour views: while the owner-colour view or a colour view kind is on, every visible
// ground soldier of the frame's draw list is drawn once more as a flat silhouette in its owner's
// colour, scaled by its hit points or mana, over the finished world.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/drawlist.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "utils/timer.h"

#include <algorithm>
#include <cmath>

namespace {

// Walks gDrawList, drops the entries that get no silhouette, and rebuilds each remaining sprite's
// rectangle from its screen point, animation and the zoom. SilhouetteColour supplies the tint: the
// owner's colour times ColourFactor, unless a running order marker or the hover highlight changes
// it. CellCounted reads the sight and sense grids for the last test, which decides whether a human
// outside the console's sight is drawn. The draw list must already be filled for the frame.
constexpr int32_t kSpell14 = 14;

bool CellCounted(const uint16_t* grid, int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  // A null grid or a cell off the map counts as zero, and both tests must come before the index is
  // used.
  return grid != nullptr && map.IsInsideMap(x, y) && grid[cMapa::GridIndex(x, y)] > 0;
}

// The share a kind of view gives the colour: hit points or mana from a quarter up, without a
// maximum a quarter (hit points) or a tenth (mana).
float ColourFactor(const cSoldier& soldier) {
  auto share = [&](int32_t index, float none) {
    const int32_t maximum = soldier.BaseProps.properties[index];
    if (maximum == 0)
      return none;
    // 50 of 200 hit points give 0.25 + 0.75 * 0.25 = 0.4375. A current value above the maximum
    // gives more than 1, which the clamp in SilhouetteColour absorbs.
    return 0.25f + 0.75f * static_cast<float>(soldier.CurrentProps.properties[index]) / static_cast<float>(maximum);
  };
  switch (gGame.ColourViewKind) {
  case 2:
    return share(sProperties::kHitPoints, 0.25f);
  case 3:
    return share(sProperties::kMana, 0.1f);
  default:
    return 1.0f;
  }
}

// The silhouette colour of a soldier, packed as 0x00RRGGBB.
uint32_t SilhouetteColour(const cUnit& unit) {
  const cSoldier& soldier = *unit.soldier;
  const cPlayer* owner = soldier.OwnerPlayer;
  const float base[3] = {owner != nullptr ? static_cast<float>(owner->Colour[0]) : 255.0f,
                         owner != nullptr ? static_cast<float>(owner->Colour[1]) : 255.0f,
                         owner != nullptr ? static_cast<float>(owner->Colour[2]) : 255.0f};
  const float f = ColourFactor(soldier);
  float c[3];
  for (int i = 0; i < 3; ++i)
    c[i] = std::trunc(base[i] * f);
  const uint32_t clock = gGameClock.now;
  const uint32_t start = unit.orderMarker[0], end = unit.orderMarker[1];
  const cGameOvl& ovl = gGame.Overlay;
  const auto slot = static_cast<int32_t>(unit.slotIndex);
  // An order marker holds its start, end and packed colour, and takes precedence over the hover
  // highlight. Equal start and end mean no marker, and would make the divisors below zero.
  if (start != end && start <= clock && clock <= end) {
    const float m = (static_cast<float>(start) + static_cast<float>(end)) / 2.0f, now = static_cast<float>(clock);
    // q climbs from 0 at the start to 1 at the midpoint and falls back to 0 at the end. For 1000
    // to 1400 it is 0.5 at both 1100 and 1300, so the flash fades in from the view's colour and
    // back to it.
    const float q = now <= m ? (now - static_cast<float>(start)) / (m - static_cast<float>(start))
                             : (static_cast<float>(end) - now) / (static_cast<float>(end) - m);
    const uint32_t flash = unit.orderMarker[2];
    const float flashes[3] = {static_cast<float>((flash >> 16) & 255), static_cast<float>((flash >> 8) & 255),
                              static_cast<float>(flash & 255)};
    for (int i = 0; i < 3; ++i)
      c[i] = std::trunc(c[i] + (flashes[i] - c[i]) * q);
  } else if (gGame.HoverHighlight != 0 && gGame.ModalState == 0 &&
             (ovl.HoveredUnit == slot || (ovl.CommandMode == 4 && ovl.IsSelected(slot)))) {
    // The highlight dims the unscaled owner colour, so a hovered soldier does not show its hit
    // point or mana share.
    const float k = 0.75f - 0.25f * HighlightPulse(clock);
    for (int i = 0; i < 3; ++i)
      c[i] = std::trunc(base[i] * k);
  }
  // Clamping keeps a channel above 255 from spilling into its neighbour when the three are packed.
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(v), 0, 255)); };
  return byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

} // namespace

void SGO::DrawUnitColourOverlay() {
  if (gGame.OwnerColourView == 0 && gGame.ColourViewKind == 0)
    return;
  RenderTarget& t = gDisplay.BackBuffer;
  const int32_t console = gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0;
  // Sprite sizes and offsets are in pixels of a 32 by 16 tile; a tile 64 wide gives ws = 2.
  const float ws = static_cast<float>(zoom.tileWidth) / 32.0f, hs = static_cast<float>(zoom.tileHeight) / 16.0f;
  for (int32_t i = 0; i < gDrawList.count; ++i) {
    gDisplay.UpdateCursor();
    if (i % 10 == 0)
      gDisplay.UpdateCursor();
    const DrawEntry& entry = gDrawList.entries[i];
    cUnit* unit = entry.unit;
    if (unit == nullptr || unit->soldier == nullptr)
      continue;
    const cSoldier& soldier = *unit->soldier;
    const cPersonType* row = soldier.PersonRow;
    if ((row != nullptr && row->Air_unit != 0) || soldier.GetVisibilityFor(console) == 0)
      continue;
    // The sprite's place and frame, as the world pass drew it.
    float sx = 0, sy = 0;
    UnitScreenPoint(*unit, entry.column, entry.row, sx, sy);
    int32_t rect[4] = {};
    int32_t frame = 0;
    unit->SelectAnimation(rect, &frame);
    const sObjectDefinition* def = unit->animation;
    if (def == nullptr || def->Anim_Count <= 0 || def->frames == nullptr || entry.shade == 0)
      continue;
    // The Anim_Count test above keeps the upper bound at 0 or more, as std::clamp needs. With 8
    // frames, a frame number of 9 draws frame 7.
    cTexture* texture = def->frames[std::clamp(frame, 0, static_cast<int32_t>(def->Anim_Count) - 1)];
    const FloatRect src{static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                        static_cast<float>(rect[3])};
    FloatRect dst;
    // Offsets are subtracted before scaling. With sx = 300, ws = 2, Relat_X = 10 and no flight
    // offset, the left edge is 280.
    dst.left = sx - (static_cast<float>(def->Relat_X) + unit->flight.offsetX) * ws;
    dst.top = sy - (static_cast<float>(def->Relat_Y) + unit->flight.height) * hs;
    dst.right = dst.left + (src.right - src.left) * ws;
    dst.bottom = dst.top + (src.bottom - src.top) * hs;
    t.SetZEnable(false);
    const uint32_t colour = SilhouetteColour(*unit);
    // A human on a cell without sight is drawn only if the sense grid counts the cell,
    // consoleRaceSense is set and the soldier has no active kSpell14. Other soldiers skip this
    // test.
    if (row != nullptr && row->Typ_human != 0 && !CellCounted(mapa.SightGrid.get(), unit->cellX, unit->cellY) &&
        !(CellCounted(mapa.SenseGrid.get(), unit->cellX, unit->cellY) && consoleRaceSense != 0 &&
          soldier.SpellActiveCount(kSpell14) == 0))
      continue;
    t.DrawSpriteColorized(dst, texture, &src, 255, colour);
    // Set after each sprite so that later draws on stage 0 use the zoom's filters.
    t.SetTextureStageStateCached(0, platform::D3DTSS_MAGFILTER, static_cast<uint32_t>(zoom.magFilter));
    t.SetTextureStageStateCached(0, platform::D3DTSS_MINFILTER, static_cast<uint32_t>(zoom.minFilter));
  }
}
