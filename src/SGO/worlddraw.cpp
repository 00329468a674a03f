// The world draw pass: everything that stands on the terrain, back to front. The draw list gives
// the order of things, units and shot-carrying cells, the wall records are merged into it by key,
// and every object entry goes through the sprite step, which places the picture, picks its
// frame, colours it from fog, fades, flashes and the player's action and draws it by the
// display's world sprite mode. Also the object sprite of the overlays and shots, and the ground
// picture of a flying soldier.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/town.h"
#include "SGO/cellposition.h"
#include "SGO/drawlist.h"
#include "SGO/maphooks.h"
#include "SGO/mapservices.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "directx/fpuprecision.h"
#include "platform/clock.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// DrawWorldEntry compares the definition id with this bound. A larger id triggers an emergency
// save, after which the entry is still drawn.
constexpr int32_t kMaxPlausibleDefinitionId = 4194303;
// While a soldier has this spell active, ApplyWindows scales red by 0.2 and green by 0.6 and
// leaves blue alone, so white 255, 255, 255 becomes 51, 153, 255.
constexpr int32_t kWorldSpell14 = 14;
// The three depth planes of the pass: far, the spots', near.
constexpr float kFarPlane = 9.0f;
// Must stay between the other two planes. Once a ground spot has written this depth, a picture at
// the far plane fails the less-or-equal test there, while one at the near plane passes.
constexpr float kSpotPlane = 5.5f;
constexpr float kNearPlane = 2.0f;
// A flyer this low draws its ground picture under its sprite.
constexpr float kWorldLowFlight = 80.0f;
// World updates after an attack during which a building's owner colour blinks to the attacker's.
constexpr uint32_t kAttackColourUpdates = 50;

// The ambient sounds draw from a generator of their own, so that how many frames were drawn
// never moves the sequence of the game's shared generator.
MapRandomState gAmbientRandom;

// The millisecond tick count read at the start of the frame: the 2-second blink of attacked
// buildings' colours.
uint32_t gFrameTick = 0;

// The screen point of the entry being drawn, for the signs drawn after its sprite.
float gEntryPoint[2] = {};

RenderTarget& WorldTarget() { return gDisplay.BackBuffer; }

// One emergency save a run: a save per sprite would save the game many times a frame.
void ReportWeakMode(int32_t mode) {
  // The first call in a run saves and returns without logging. Later calls only write the log
  // line, so in mode 11, which reports twice per sprite, the very first sprite causes one save and
  // one log line.
  if (gWorld.weakSpriteModeReported == 0) {
    gWorld.weakSpriteModeReported = 1;
    CrashSave();
    return;
  }
  LogPrintf("mok.log", "World sprite mode %d draws a sprite\n", mode);
}

// The cell's screen point: rows H / 16 + H div 2 apart, shifted half a cell on odd rows of the
// view, lifted by the relief; without the view's screen offset.
void CellToScreenPoint(int32_t column, int32_t row, float& sx, float& sy) {
  // Level 7 adds no vertical shift and each level below it moves the point down by one height
  // step. With 32 by 16 tiles and a height step of 8, a cell 3 columns and 5 rows into the view at
  // level 5 gets x = 3 * 32 + 16 = 112 and 16 extra pixels of y. The test dr & 1 also holds for
  // odd rows above the view, where dr is negative.
  const cZoom& z = gWorld.zoom;
  const int32_t dc = column - gWorld.viewOrigin[0], dr = row - gWorld.viewOrigin[1];
  const int32_t level = gWorld.CellHeightLevel(column, row);
  sx = static_cast<float>(dc * z.tileWidth + (dr & 1) * z.tileHeight);
  sy = z.RowPitch() * static_cast<float>(dr) + static_cast<float>((7 - level) * z.heightStep);
}

// A cell outside the map or a missing grid counts as not seen. The map test has to come first,
// because it guards the grid index.
bool CellSeen(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) && map.SightGrid && map.SightGrid[cMapa::GridIndex(x, y)] > 0;
}

bool CellSensed(int32_t x, int32_t y) {
  const cMapa& map = gWorld.mapa;
  return map.IsInsideMap(x, y) && map.SenseGrid && map.SenseGrid[cMapa::GridIndex(x, y)] > 0;
}

// Puts back the filters of the current zoom. DrawGroundSpot switches to linear and
// DrawFlyerGroundSprite may switch to point sampling, and without this call the next sprites would
// be drawn with those settings.
void SetViewFilters(RenderTarget& t) {
  t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, static_cast<uint32_t>(gWorld.zoom.magFilter));
  t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, static_cast<uint32_t>(gWorld.zoom.minFilter));
}

// Drops the fraction first and clamps afterwards, so 254.9 gives 254, 300 gives 255 and -3 gives
// 0. The value has to fit a 32-bit integer, since the cast comes before the clamp.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255)); }

float Pulse(uint32_t ms) { return HighlightPulse(ms); }

const cPlayer* WorldOwnerOf(const cUnit& unit) { return unit.GetOwner(); }

// Whether a soldier that the fog hides is drawn, and how: seen, sensed (in the unit tint), not.
enum class FogLook { Seen, Sensed, Hidden };

// The fog applies to humans and, when animalsToo is set, to animals; other units, and those
// without a person type row, count as seen. Sight is tested before sensing, so a cell that is both
// seen and sensed gives the normal look. Sensing also needs the console's race sense to be on.
FogLook SoldierFogLook(const cUnit& unit, bool animalsToo) {
  const cPersonType* row = unit.soldier != nullptr ? unit.soldier->PersonRow : nullptr;
  const bool counts = row != nullptr && (row->Typ_human != 0 || (animalsToo && row->Typ_anima != 0));
  if (!counts || CellSeen(unit.cellX, unit.cellY))
    return FogLook::Seen;
  if (CellSensed(unit.cellX, unit.cellY) && gWorld.consoleRaceSense != 0)
    return FogLook::Sensed;
  return FogLook::Hidden;
}

// The colour and alphas of one object entry.
struct EntryLook {
  // Components run from 0 to 255 as floats, and the steps that change them truncate, so effects
  // multiply onto one another until ToByte converts them for drawing. The main alpha serves the
  // unit sprites of most modes; the secondary one carries the see-through value of 128 and serves
  // things and the attached animations.
  float r = 255, g = 255, b = 255;
  float alpha = 255;
  float secondaryAlpha = 255;
  bool flashing = false;
};

// A building of a mine type (type flag bit 0 or 1).
bool IsMineBuilding(const cHouse& house) {
  return house.buildingType != nullptr && house.buildingType->IsMine();
}

// Runs after the see-through and spell steps of DrawWorldEntry and multiplies onto what they left,
// except for the main alpha, which it sets anew. The fades are timed by GameTimeMs but the order
// marker by gGameClock.now, so the two kinds of window must not be compared with each other.
void ApplyWindows(const cUnit& unit, EntryLook& look) {
  const uint32_t now = GameTimeMs();
  float f = 1.0f;
  // Equal ends mean that no window is set, and the test also keeps the division below from
  // dividing by zero. Before a window opens its factor is 1. For a fade-in from 1000 to 2000, a
  // time of 1250 gives 0.25 and an alpha of 63; a running fade-out multiplies onto that and leaves
  // 0 once it has ended.
  if (unit.fadeIn[0] != unit.fadeIn[1] && unit.fadeIn[0] <= now)
    f = now < unit.fadeIn[1] ? static_cast<float>(now - unit.fadeIn[0]) /
                                   static_cast<float>(unit.fadeIn[1] - unit.fadeIn[0])
                             : 1.0f;
  if (unit.fadeOut[0] != unit.fadeOut[1] && unit.fadeOut[0] <= now)
    f *= now < unit.fadeOut[1] ? 1.0f - static_cast<float>(now - unit.fadeOut[0]) /
                                            static_cast<float>(unit.fadeOut[1] - unit.fadeOut[0])
                               : 0.0f;
  look.alpha = std::trunc(255.0f * f);
  look.secondaryAlpha = std::trunc(look.secondaryAlpha * f);

  const uint32_t clock = gGameClock.now;
  const uint32_t start = unit.orderMarker[0], end = unit.orderMarker[1];
  // The marker rises to full strength in the middle of its window and falls again. For a window
  // from 1000 to 2000, q is 0 at 1000, 0.5 at 1250, 1 at 1500 and 0 again at 2000.
  if (start != end && start <= clock && clock <= end) {
    const float m = (static_cast<float>(start) + static_cast<float>(end)) / 2.0f;
    const auto c = static_cast<float>(clock);
    const float q = c <= m ? (c - static_cast<float>(start)) / (m - static_cast<float>(start))
                           : (static_cast<float>(end) - c) / (static_cast<float>(end) - m);
    const uint32_t colour = unit.orderMarker[2];
    // A strength of 0 keeps the component and a strength of 1 multiplies it by flash / 255. With a
    // flash value of 55 at strength 0.5, the factor is (255 - 200 * 0.5) / 255, which turns 255
    // into 155. The mask cuts off the higher colour bytes that the shifts leave in place.
    auto blend = [q](float component, uint32_t flash) {
      return std::trunc((255.0f - (255.0f - static_cast<float>(flash & 255)) * q) / 255.0f * component);
    };
    look.r = blend(look.r, colour >> 16);
    look.g = blend(look.g, colour >> 8);
    look.b = blend(look.b, colour);
    // Stays set for the whole window, even at its ends where the colour is unchanged, because
    // HoverHighlighted reads it to hold back the hover glow while a marker is running.
    look.flashing = true;
  }

  // A mine with a forced frame (a worked-out one) shows at half brightness. A damaged building
  // darkens by half its share of damage (count the damage taken, capacity the maximum hit
  // points); without a maximum it keeps its colour.
  const HouseInfo* shown = unit.building != nullptr ? unit.building->currentInfo : nullptr;
  if (shown != nullptr && IsMineBuilding(*unit.building) && shown->mark != -1) {
    look.r = std::trunc(look.r * 0.5f);
    look.g = std::trunc(look.g * 0.5f);
    look.b = std::trunc(look.b * 0.5f);
  }
  // With 50 damage out of 200 the factor is 1 - 0.25 * 0.5 = 0.875, and 255 becomes 223. Damage
  // equal to the maximum halves the colour. This multiplies onto the halving of a marked mine, so
  // both can apply to one building.
  if (shown != nullptr && shown->damage != 0 && shown->maxHitPoints != 0) {
    const float f = 1.0f - static_cast<float>(shown->damage) / static_cast<float>(shown->maxHitPoints) * 0.5f;
    look.r = std::trunc(look.r * f);
    look.g = std::trunc(look.g * f);
    look.b = std::trunc(look.b * f);
  }
  if (const cSoldier* soldier = unit.soldier) {
    // Replaces the alpha worked out from the fade windows, so for a soldier those windows act on
    // the secondary alpha alone. A drawAlpha below 1 truncates to 0, and DrawWorldEntry then skips
    // the sprite.
    look.alpha = std::trunc(unit.drawAlpha);
    if (soldier->SpellActiveCount(kWorldSpell14) != 0) {
      look.r = std::trunc(look.r * 0.2f);
      look.g = std::trunc(look.g * 0.6f);
    }
    // These tints stack. A bleeding soldier who also has the spell above goes from 255 red to 51
    // and then to 10, with green at 153 and blue at 51.
    if (soldier->CurrentProps.bleeding > 0) {
      look.r = std::trunc(look.r * 0.2f);
      look.b = std::trunc(look.b * 0.2f);
    }
    const cPersonType* row = soldier->PersonRow;
    // Applies only to machines that still have hit points; one at zero keeps its colour even when
    // the darkened flag is set.
    if (unit.darkened != 0 && row != nullptr && row->Typ_machi != 0 &&
        soldier->CurrentProps.properties[sProperties::kHitPoints] > 0) {
      look.r = std::trunc(look.r * 0.2f);
      look.g = std::trunc(look.g * 0.2f);
      look.b = std::trunc(look.b * 0.2f);
    }
  }
}

// Whether a check of the spell's behaviour lets the target through: codes 1 to 4 refuse.
bool CheckPasses(int32_t check) { return check < kCastNoMana || check > kCastOutOfRange; }

// Whether the spell being aimed (command mode 5) affects the entry's unit or cell: for an area
// spell whose relation flags say whom it reaches, the spell's own area test around the cursor
// cell; else the spell's target tests for the unit or the cursor cell, on the cursor cell or
// the hovered unit for a spell of one target, within the area for a spell with a radius.
bool SpellAffects(const DrawEntry& entry, cUnit* unit) {
  const cGameOvl& ovl = gGame.Overlay;
  const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, ovl.SpellIndex);
  // Caster slots run from 1 to kUnitSlots - 1. Slot 0 is refused along with negative ones, and the
  // check has to stand before the units array is indexed.
  if (spell == nullptr || ovl.SpellCaster <= 0 || ovl.SpellCaster >= cObjekty::kUnitSlots)
    return false;
  cUnit* caster = &gWorld.objekty.units[ovl.SpellCaster];
  const int32_t cx = gWorld.mouseCellX, cy = gWorld.mouseCellY;
  const int32_t r = spell->V_S_CIRCLE;
  // Compared with the squared distance from SpellAreaDistance2, so the limit is the square of
  // twice the radius: a radius of 3 lets distances up to 36 through.
  const int32_t area = WrapMul(WrapMul(4, r), r);
  // The answer here is final: a refusal does not fall through to the behaviour tests below. This
  // path also works for a spell that has no behaviour object.
  if (r != 0 && unit != nullptr && (spell->P_PLAYER != 0 || spell->P_ENEMY != 0) && spell->Id_Person3 == 0)
    return spell->SpellCanAffectUnit(cx, cy, caster, unit, area);
  cSpellBehaviour* behaviour = spell->Behaviour.get();
  if (behaviour == nullptr)
    return false;
  // A refusal for the unit is not the end, because the ground test still gets its turn. That test
  // asks about the cursor cell and not the entry's own cell, so a unit may light up on the
  // strength of the ground under the cursor.
  const auto testsPass = [&] {
    if (unit != nullptr && behaviour->CanTargetUnit() && CheckPasses(behaviour->CanCastOnUnit(caster, unit)))
      return true;
    return behaviour->CanTargetGround() && CheckPasses(behaviour->CanCastAtPosition(caster, MapCoord{cx, cy}));
  };
  // The position checks come before testsPass, so the behaviour is asked only for the entry under
  // the cursor or the hovered unit. When this fails, a spell that also has a radius goes on to the
  // area test below.
  if (spell->V_ONE != 0 &&
      ((entry.column == cx && entry.row == cy) ||
       (unit != nullptr && static_cast<int32_t>(unit->slotIndex) == ovl.HoveredUnit)) &&
      testsPass())
    return true;
  // An entry without a unit can only match through the single-target case above, because the area
  // test measures from a unit.
  if (r == 0 || unit == nullptr)
    return false;
  return SpellAreaDistance2(*unit, cx, cy) <= area && testsPass();
}

// The hover highlight of a soldier: a specular colour that pulses once a second.
bool HoverHighlighted(const cUnit& unit, const EntryLook& look) {
  // The option must be on, no modal state may be open and no order marker may be running. After
  // that the hovered unit qualifies, and in command mode 4 so does each selected unit.
  if (gGame.HoverHighlight == 0 || gGame.ModalState != 0 || look.flashing)
    return false;
  const cGameOvl& ovl = gGame.Overlay;
  const auto slot = static_cast<int32_t>(unit.slotIndex);
  return ovl.HoveredUnit == slot || (ovl.IsSelected(slot) && ovl.CommandMode == 4);
}

// DrawWorldEntry fills this step by step before any drawing. The destination is in screen pixels
// and the source in texture pixels; the texture pointer is borrowed. The altitude and screen point
// must be set before SpotBand uses them, since it derives the ground band from both.
struct SpriteJob {
  FloatRect dst;
  FloatRect src;
  cTexture* texture = nullptr;
  EntryLook look;
  float brightness = 0;
  float sx = 0, sy = 0; // the object's screen point
  float altitude = 0;
};

void PlayAmbientSound(const DrawEntry& entry) {
  const sObjectDefinition& def = *entry.definition;
  // Limits the sounds to things and to the first frame counted in a second, so the frame rate does
  // not change how often the dice below are thrown.
  if (!gSoundOn || entry.unit != nullptr || gGameClock.framesThisSecond != 1)
    return;
  // The number is drawn before the loop flag is looked at, so the generator moves on for looping
  // sounds and for things without a sound as well. A sound that does not loop starts when the
  // number is a multiple of 47; a looping one passes whatever the number.
  if (gAmbientRandom.Next() % 47 != 0 && !def.soundLoops)
    return;
  if (def.sound.empty() && def.daySound.empty() && def.nightSound.empty())
    return;
  // The day and night pair replaces the plain sound. If the name chosen for the current time is
  // empty nothing plays, even when one of the other names is filled in.
  const std::string& name =
      def.dayNightSound ? (gGame.Timers.IsNight() ? def.nightSound : def.daySound) : def.sound;
  if (!name.empty())
    PlaySoundAt(name, entry.column, entry.row, def.soundLoops, def.soundDistance, true);
}

// The ground spot band of a soldier from its person type's spot metrics (75, 20 and 43 when 0):
// the upper rectangle up to the sprite's foot, the lower one below it.
struct SpotMetrics {
  float top, bottom, half;
};
SpotMetrics SpotMetricsOf(const cUnit& unit) {
  const cPersonType* row = unit.soldier->PersonRow;
  // Each metric falls back on its own: sizes of 0 up, 30 down and 0 wide give 75, 30 and 43.
  auto pick = [](int32_t v, float fallback) { return v != 0 ? static_cast<float>(v) : fallback; };
  if (row == nullptr)
    return {75, 20, 43};
  return {pick(row->Size_up, 75), pick(row->Size_down, 20), pick(row->Size_width, 43)};
}

void SpotBand(const cUnit& unit, const SpriteJob& job, FloatRect& upper, FloatRect& lower) {
  const cZoom& z = gWorld.zoom;
  const auto [top, bottom, half] = SpotMetricsOf(unit);
  // With 32 by 16 tiles, the default metrics and altitude 0, a foot point of (100, 200) gives an
  // upper band from (57, 125) to (143, 200) and a lower one from (57, 200) to (143, 220). An
  // altitude of 10 moves both up by 10 pixels. The two share an edge at the foot line, so they
  // meet without a gap.
  const float w = static_cast<float>(z.tileWidth) * half / 32.0f;
  const float hs = static_cast<float>(z.tileHeight) / 16.0f;
  const float a = job.altitude;
  upper = {job.sx - w, job.sy - (top + a) * hs, job.sx + w, job.sy - a * hs};
  lower = {job.sx - w, upper.bottom, job.sx + w, job.sy - (a - bottom) * hs};
}

// A soldier in the capable mode: its ground spot band queued (depth only), the sprite drawn
// with the depth test of the spot switch, and the band marked on the coverage grid.
void DrawSoldierMode12(const cUnit& unit, SpriteJob& job) {
  RenderTarget& t = WorldTarget();
  FloatRect upper, lower;
  SpotBand(unit, job, upper, lower);
  t.SetZEnable(gGame.SpotSwitch != 0);
  QueueSpot(upper, lower);
  t.DepthOnlyBlend(true);
  t.Stage0SelectTexture(true);
  t.AlphaThresholdTest(true);
  t.SetSpriteDistance(kNearPlane);
  const bool highlight = HoverHighlighted(unit, job.look);
  if (highlight) {
    const cPlayer* owner = WorldOwnerOf(unit);
    // Runs between 0.25 and 0.5, so an owner colour component of 200 glows between 50 and 100 over
    // the second. Without an owner the specular colour is 0 and adds nothing.
    const float k = Pulse(gGameClock.now) * 0.25f + 0.25f;
    const uint8_t* c = owner != nullptr ? owner->Colour : nullptr;
    const uint32_t specular = c == nullptr ? 0u
                                           : static_cast<uint32_t>(ToByte(c[0] * k)) << 16 |
                                                 static_cast<uint32_t>(ToByte(c[1] * k)) << 8 | ToByte(c[2] * k);
    t.specularColor = specular;
    t.SetRenderStateCached(D3DRS_SPECULARENABLE, 1);
  }
  // Passing false leaves animals out of the fog rule here, so they are drawn as seen, whereas the
  // weaker modes pass true.
  switch (SoldierFogLook(unit, false)) {
  case FogLook::Seen:
    t.DrawSpriteTinted(job.dst, job.texture, &job.src, ToByte(job.look.alpha), ToByte(job.look.r),
                       ToByte(job.look.g), ToByte(job.look.b), job.brightness);
    break;
  case FogLook::Sensed:
    DrawUnitSprite(job.dst, job.texture, &job.src, ToByte(job.look.alpha), 1.0f, &unit);
    break;
  case FogLook::Hidden:
    break;
  }
  // Both the render state and the colour must go back, or the sprites that follow would be drawn
  // with this soldier's glow.
  if (highlight) {
    t.SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
    t.specularColor = 0;
  }
  t.Stage0SelectTexture(false);
  t.DepthOnlyBlend(false);
  t.AlphaThresholdTest(false);
  t.SetZEnable(false);
  // Entries are drawn back to front, so the mark is there when a building in front of this soldier
  // is reached later. DrawWorldEntry then finds it with IsScreenRectMarked and draws that building
  // see-through.
  MarkScreenRect(upper.left, upper.top, upper.right, lower.bottom);
}

// The ground spot of the weaker modes: the spot picture, or a depth-only ellipse without the
// alpha-test switch.
void DrawGroundSpot(const cUnit& unit, const SpriteJob& job) {
  RenderTarget& t = WorldTarget();
  FloatRect upper, lower;
  SpotBand(unit, job, upper, lower);
  // The spot writes depth without changing the picture. Buildings drawn later at the far plane in
  // these modes are depth tested and so stay off the pixels it covers.
  t.SetZEnable(true);
  t.DepthOnlyBlend(true);
  t.Stage0SelectTexture(true);
  t.SetSpriteDistance(kSpotPlane);
  if (t.alphaZeroTest != RenderTarget::AlphaZeroTestVariant::None && gDisplay.FlekTexture != nullptr) {
    cTexture* spot = gDisplay.FlekTexture;
    // Has to come before the loaded width and height are read below, because the source halves are
    // computed from them.
    LoadTexture(spot);
    t.AlphaZeroTest(true);
    t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTFILTER_LINEAR);
    t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, D3DTFILTER_LINEAR);
    const auto sw = static_cast<float>(spot->loadedWidth), sh = static_cast<float>(spot->loadedHeight);
    // The picture is cut at half its height, so its middle row falls on the soldier's foot line
    // even though the upper and lower bands have different heights.
    const FloatRect srcUpper{0, 0, sw, sh / 2}, srcLower{0, sh / 2, sw, sh};
    t.DrawTextureTiles(upper, spot, &srcUpper);
    t.DrawTextureTiles(lower, spot, &srcLower);
    SetViewFilters(t);
    t.AlphaZeroTest(false);
  } else {
    // The radii are the metrics themselves, unscaled.
    const SpotMetrics m = SpotMetricsOf(unit);
    DrawFilledEllipse(job.sx, upper.bottom, 2.0f, m.half, m.top, m.bottom, 20);
  }
  t.Stage0SelectTexture(false);
  t.DepthOnlyBlend(false);
  t.SetZEnable(false);
}

} // namespace

bool PlaceAttachedAnimation(int32_t id, int16_t offsetX, int16_t offsetY, int32_t value, const FloatRect& sprite,
                            AttachedFrame& out) {
  // An id of 0 or less stands for no animation, and the upper bound guards the index into the
  // records. The result is false here and when no frame is found; callers must then leave the
  // rectangles unused.
  if (id <= 0 || id >= cAnims::kCapacity)
    return false;
  const sAnimDefinition& anim = gWorld.anims.records[id];
  out.texture = AnimFrameForDirection(anim, value);
  if (out.texture == nullptr)
    return false;
  sFrameRect rect;
  AnimFrameRect(anim, rect);
  const float ws = static_cast<float>(gWorld.zoom.tileWidth) / 32.0f;
  const float hs = static_cast<float>(gWorld.zoom.tileHeight) / 16.0f;
  out.src = {static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
             static_cast<float>(rect.bottom)};
  // The offsets count from the top left corner of the sprite as drawn, so the animation follows
  // the sprite's altitude and position. At 64 by 32 tiles both scales are 2: an offset of (10, 5)
  // moves it by 20 and 10 pixels, and a 20 by 30 frame covers 40 by 60.
  out.dst.left = sprite.left + static_cast<float>(offsetX) * ws;
  out.dst.top = sprite.top + static_cast<float>(offsetY) * hs;
  out.dst.right = out.dst.left + static_cast<float>(rect.right - rect.left) * ws;
  out.dst.bottom = out.dst.top + static_cast<float>(rect.bottom - rect.top) * hs;
  return true;
}

namespace {

enum class EntryKind { Thing, Building, Soldier, OtherUnit };

// The building test comes before the soldier test and decides when a unit has both. A unit with
// neither shares the building drawing in modes 10 to 12.
EntryKind KindOf(const DrawEntry& entry) {
  if (entry.unit == nullptr)
    return EntryKind::Thing;
  if (entry.unit->building != nullptr)
    return EntryKind::Building;
  if (entry.unit->soldier != nullptr)
    return EntryKind::Soldier;
  return EntryKind::OtherUnit;
}

// Step 12: the sprite by the world sprite mode.
void DrawByMode(const DrawEntry& entry, SpriteJob& job, bool seeThrough) {
  RenderTarget& t = WorldTarget();
  // Modes 12, 11, 10, 1 and 0 draw something; any other value leaves the sprite out without a
  // report.
  const int32_t mode = gDisplay.WorldRenderLevel;
  const EntryKind kind = KindOf(entry);
  const cUnit* unit = entry.unit;
  const EntryLook& l = job.look;
  const uint8_t alpha = ToByte(l.alpha), secondary = ToByte(l.secondaryAlpha);
  auto tinted = [&](uint8_t a) {
    t.DrawSpriteTinted(job.dst, job.texture, &job.src, a, ToByte(l.r), ToByte(l.g), ToByte(l.b), job.brightness);
  };
  // Leaves out the red, green and blue of the look, so markers, spell highlights and damage do not
  // show on sprites drawn this way.
  auto plain = [&](uint8_t a) { t.DrawSprite(job.dst, job.texture, &job.src, a, job.brightness); };
  // A soldier under the fog rules: drawn as seen, in the unit tint when only sensed, or not.
  auto soldier = [&](uint8_t a, bool animalsToo) {
    switch (SoldierFogLook(*unit, animalsToo)) {
    case FogLook::Seen:
      tinted(a);
      break;
    case FogLook::Sensed:
      DrawUnitSprite(job.dst, job.texture, &job.src, a, 1.0f, unit);
      break;
    case FogLook::Hidden:
      break;
    }
  };
  // Queued spots have no effect until they are flushed, so FlushSpots must run before a
  // see-through building is drawn against them. With the spot switch off there is no depth test,
  // and the building is drawn in the ordinary tinted way.
  auto building12 = [&] {
    t.SetZEnable(gGame.SpotSwitch != 0);
    t.SetSpriteDistance(kFarPlane);
    if (!seeThrough || gGame.SpotSwitch == 0) {
      tinted(alpha);
    } else {
      FlushSpots();
      t.DrawSpriteRotated(job.dst, job.texture, &job.src, alpha, 128, ToByte(l.r), ToByte(l.g), ToByte(l.b),
                          job.brightness);
    }
    t.SetZEnable(false);
  };
  // Alpha is fixed at 255 here, so fades and the see-through value do not change these sprites.
  // The soldier is drawn before its own spot, and buildings and things go to the far plane with
  // the depth test on, which keeps them off spots already written.
  auto mode10 = [&] {
    if (kind == EntryKind::Soldier) {
      t.SetSpriteDistance(kNearPlane);
      soldier(255, true);
      DrawGroundSpot(*unit, job);
      return;
    }
    t.SetSpriteDistance(kFarPlane);
    t.SetZEnable(true);
    plain(255);
    t.SetZEnable(false);
  };
  switch (mode) {
  case 12:
    if (kind == EntryKind::Thing) {
      t.SetSpriteDistance(kNearPlane);
      // A thing in a cell that is not seen now loses its tint, so a spell highlight shows only on
      // things in sight. Both branches use the secondary alpha, which is 128 for a see-through
      // thing with the spot switch on.
      if (CellSeen(entry.column, entry.row))
        tinted(secondary);
      else
        plain(secondary);
    } else if (kind == EntryKind::Soldier) {
      DrawSoldierMode12(*unit, job);
    } else {
      building12();
    }
    break;
  case 11:
    ReportWeakMode(mode);
    // Mode 11 first lays down a half-transparent tinted picture and then runs all of mode 10 over
    // it. Where the depth test of the second pass keeps a building off a spot, the
    // half-transparent picture remains.
    t.SetSpriteDistance(kFarPlane);
    tinted(128);
    ReportWeakMode(mode);
    mode10();
    break;
  case 10:
    ReportWeakMode(mode);
    mode10();
    break;
  case 1:
  case 0:
    ReportWeakMode(mode);
    t.SetSpriteDistance(kNearPlane);
    if (kind == EntryKind::Thing)
      plain(secondary);
    else if (kind == EntryKind::Soldier)
      soldier(alpha, true);
    else if (unit->seen == 0 && gWorld.consoleRaceSense != 0)
      plain(secondary);
    else
      tinted(secondary);
    break;
  default:
    break;
  }
}

// The overlay animations of the definition over the sprite.
void DrawAttachedAnimations(const DrawEntry& entry, const SpriteJob& job, int32_t phase) {
  const sObjectDefinition& def = *entry.definition;
  RenderTarget& t = WorldTarget();
  const cZoom& z = gWorld.zoom;
  const int32_t mode = gDisplay.WorldRenderLevel;
  const EntryKind kind = KindOf(entry);
  struct Attached {
    int32_t id;
    int16_t x, y;
  };
  for (const Attached& a : {Attached{def.Id_Anim, def.Anim_X, def.Anim_Y}, Attached{def.Id_Anim2, def.Anim_X2, def.Anim_Y2}}) {
    // The two slots are handled independently, so an empty first slot does not stop the second
    // from being drawn.
    AttachedFrame placed;
    if (!PlaceAttachedAnimation(a.id, a.x, a.y, phase, job.dst, placed))
      continue;
    const sAnimDefinition& anim = gWorld.anims.records[a.id];
    cTexture* frame = placed.texture;
    const FloatRect& src = placed.src;
    const FloatRect& dst = placed.dst;
    uint8_t r = ToByte(job.look.r), g = ToByte(job.look.g), b = ToByte(job.look.b);
    // The owner's colour replaces the look's colour outright, so markers and damage do not tint
    // these parts of a building. Without a town or an owner the look's colour stays.
    if (anim.Color_play && kind == EntryKind::Building) {
      const cTown* town = entry.unit->building->currentInfo != nullptr ? entry.unit->building->currentInfo->town
                                                                       : nullptr;
      const cPlayer* owner = town != nullptr ? town->OwnerPlayer : nullptr;
      // Soon after an attack the colour blinks to the attacker's owner every other two seconds,
      // when the local player is one of the two sides.
      const AICommand& state = entry.unit->behaviour;
      const cUnit* attacker = state.lastAttacker.Get();
      const cPlayer* enemy = attacker != nullptr && attacker->soldier != nullptr ? attacker->soldier->OwnerPlayer : nullptr;
      // The tick is read once per frame, so all attacked buildings change colour together. At 3500
      // ms, 3500 / 2000 is 1 and odd, so the attacker's colour shows; at 4500 ms the result is 2
      // and the owner's returns. An attack 50 updates ago still blinks, one 51 updates ago does
      // not.
      if (enemy != nullptr && gWorld.worldTickCount - state.lastAttack.time <= kAttackColourUpdates &&
          (gFrameTick / 2000) % 2 == 1 && (enemy == gGame.ConsolePlayer || (owner != nullptr && owner == gGame.ConsolePlayer)))
        owner = enemy;
      if (owner != nullptr) {
        r = owner->Colour[0];
        g = owner->Colour[1];
        b = owner->Colour[2];
      }
    }
    const uint8_t secondary = ToByte(job.look.secondaryAlpha);
    auto draw = [&](uint8_t alpha) {
      FloatRect d = dst;
      if (kind == EntryKind::Thing) {
        if (job.brightness > 0)
          t.DrawSprite(d, frame, &src, alpha, job.brightness);
      } else if (entry.unit->seen == 0 && gWorld.consoleRaceSense != 0) {
        DrawUnitSprite(d, frame, &src, alpha, job.brightness, entry.unit);
      } else if (job.brightness > 0) {
        t.DrawSpriteTinted(d, frame, &src, alpha, r, g, b, job.brightness);
      }
    };
    // The weak modes and fully dark entries get one plain pass with the secondary alpha and skip
    // the depth work below.
    if (mode < 10 || job.brightness == 0) {
      draw(secondary);
      continue;
    }
    if (kind == EntryKind::Building && gGame.SpotSwitch != 0) {
      if (mode == 12) {
        t.SetZEnable(true);
        t.SetSpriteDistance(kSpotPlane);
        // The equal test lets this half-transparent pass through only where the stored depth is
        // that of a spot, so the animation shows faintly over soldiers behind the building. The
        // less-or-equal test has to be restored afterwards, as the rest of the pass relies on it.
        t.SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_EQUAL);
        draw(128);
        t.SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      } else {
        t.SetZEnable(false);
        draw(128);
      }
    }
    t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, static_cast<uint32_t>(z.minFilter));
    // Depth 1.0 is the far end of the range, so with testing on the opaque pass is refused
    // wherever something nearer has been written. That leaves the half-transparent pass visible
    // there. Things are drawn without the test.
    t.SetSpriteDepth(1.0f);
    t.SetZEnable(kind != EntryKind::Thing && gGame.SpotSwitch != 0);
    draw(255);
    t.SetZEnable(false);
  }
}

} // namespace

void DrawAttachedShots(const cUnit& unit, bool underUnit) {
  for (uint32_t id : unit.attachedShots) {
    // Slot 0 marks an empty place in the list, and the upper bound guards the array index. The two
    // calls of DrawWorldEntry, with true before the sprite and false after it, split the shots by
    // drawnUnderUnit, so each is drawn in one of the calls.
    if (id == 0 || id >= static_cast<uint32_t>(cShots::kCapacity))
      continue;
    cShot& shot = gWorld.shots.shots[id];
    if (shot.slot == 0 || shot.definition == nullptr || (shot.definition->drawnUnderUnit != 0) != underUnit)
      continue;
    shot.Draw();
  }
}

namespace {

} // namespace

void SGO::DrawWorldEntry(const DrawEntry& entry, int32_t index) {
  (void)index;
  // Step 5 may point this local at the unit's current animation, which then sets the size and
  // anchor. The entry's own definition stays unchanged and still supplies the ambient sound and
  // the attached animations.
  sObjectDefinition* def = entry.definition;
  if (def == nullptr)
    return;
  cUnit* unit = entry.unit;
  const cZoom& z = zoom;
  RenderTarget& t = WorldTarget();
  // 1. Checks and position.
  if (def->id > kMaxPlausibleDefinitionId)
    CrashSave();
  SpriteJob job;
  CellToScreenPoint(entry.column, entry.row, job.sx, job.sy);
  // Emptied for each entry. The shots gathered from the footprint in step 2 are drawn by DrawWorld
  // once this sprite and its signs are done.
  gDeferredShots.count = 0;
  const EntryKind kind = KindOf(entry);

  // 2. Shots under the footprint.
  if (kind == EntryKind::Thing || kind == EntryKind::Building) {
    mapa.VisitThingCells(entry.column, entry.row, def->Size_LT, def->Size_RT, true,
                         [](int32_t x, int32_t y, int32_t, int32_t) { CollectCellShots(x, y); });
  } else if (kind == EntryKind::Soldier) {
    mapa.ForEachCellInArea(
        unit->cellX, unit->cellY, static_cast<int32_t>(unit->slotIndex), unit->direction,
        [](int32_t x, int32_t y, void*) { CollectCellShots(x, y); }, nullptr);
  }

  // 3. Sub-cell offset.
  int8_t a = 0, b = 0;
  // Things, and units whose definition is of kind 1, take their offset from the map cell. In a
  // fogged cell the remembered contents are used, so the object stays where it was last seen
  // instead of giving away a change.
  if (unit == nullptr || def->kind == 1) {
    if (mapa.IsInsideMap(entry.column, entry.row)) {
      const MapCell& cell = mapa.Cell(entry.column, entry.row);
      const CellContents& contents = (cell.fogged & 1) ? cell.remembered : cell.contents;
      a = contents.thingRow;
      b = contents.thingColumn;
    }
  } else if (unit->offsetInUse != nullptr) {
    a = static_cast<int8_t>(unit->offsetInUse->x);
    b = static_cast<int8_t>(unit->offsetInUse->y);
  }
  float ox = 0, oy = 0;
  ObjectWorldPosition(entry.column, entry.row, a, b, ox, oy);
  job.sx += ox + originX;
  job.sy += oy + originY;
  // Stored before the early returns below, so an entry without frames still gives DrawWorld a
  // point for its signs.
  gEntryPoint[0] = job.sx;
  gEntryPoint[1] = job.sy;
  if (unit != nullptr)
    unit->lastDrawnFrame = gDisplay.FrameCounter;

  // 4. Brightness.
  job.brightness = entry.shade;
  const cPersonType* row = unit != nullptr && unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
  // Flyers ignore the fog shade of the cell. The ground picture is drawn here, ahead of the
  // sprite, so that it lies underneath; the depth of -1 asks for no depth test.
  if (row != nullptr && row->Air_unit != 0) {
    job.brightness = 1.0f;
    if (unit->flight.height <= kWorldLowFlight)
      DrawFlyerGroundSprite(*unit, -1.0f);
  }

  // 5. Frame.
  int32_t phase = (mapa.Phase(entry.column, entry.row) + animationPhase) & 255;
  if (def->kind == 3 && unit != nullptr) {
    int32_t rect[4] = {};
    int32_t frame = 0;
    // Must run before unit->animation is read below, since the frame and rectangle it returns
    // belong to that animation.
    unit->SelectAnimation(rect, &frame);
    def = unit->animation;
    if (def == nullptr || def->Anim_Count <= 0 || def->frames == nullptr)
      return;
    // The count was checked to be positive above, so the clamp has valid bounds and the index
    // stays inside the frames array.
    job.texture = def->frames[std::clamp(frame, 0, static_cast<int32_t>(def->Anim_Count) - 1)];
    job.src = {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
               static_cast<float>(rect[3])};
  } else {
    if (def->Anim_Count <= 0 || def->frames == nullptr)
      return; // no frames: nothing to draw
    sFrameRect rect;
    def->GetFrame(rect, phase, job.texture);
    job.src = {0, 0, static_cast<float>(def->Width), static_cast<float>(def->Height)};
  }

  // 6. Destination rectangle.
  const float ws = static_cast<float>(z.tileWidth) / 32.0f, hs = static_cast<float>(z.tileHeight) / 16.0f;
  const float horizontal = unit != nullptr ? unit->flight.offsetX : 0.0f;
  job.altitude = unit != nullptr ? unit->flight.height : 0.0f;
  // The anchor is subtracted in scaled pixels. With 64 by 32 tiles both scales are 2, so Relat_X =
  // 20 puts the left edge 40 pixels left of the point, a source 40 wide covers 80, and an altitude
  // of 30 lifts the picture by 60.
  job.dst.left = job.sx - (static_cast<float>(def->Relat_X) + horizontal) * ws;
  job.dst.top = job.sy - (static_cast<float>(def->Relat_Y) + job.altitude) * hs;
  job.dst.right = job.dst.left + (job.src.right - job.src.left) * ws;
  job.dst.bottom = job.dst.top + (job.src.bottom - job.src.top) * hs;

  // 7. See-through override.
  bool seeThrough = entry.seeThrough;
  if (kind == EntryKind::Building && gDisplay.WorldRenderLevel != 1)
    seeThrough = IsScreenRectMarked(job.dst.left, job.dst.top, job.dst.right, job.dst.bottom);
  else if (kind == EntryKind::Soldier)
    seeThrough = false;
  // Set before ApplyWindows, which multiplies the fades onto it: a see-through building halfway
  // through a fade-in ends at 64.
  job.look.secondaryAlpha = seeThrough && gGame.SpotSwitch != 0 ? 128.0f : 255.0f;

  // 8. Shots drawn under the unit.
  if (unit != nullptr)
    DrawAttachedShots(*unit, true);

  // 9. Colour and alpha.
  if (gGame.Overlay.CommandMode == 5 && SpellAffects(entry, unit)) {
    // Red keeps its 255 while green and blue swing together between 0 and 255, so the entry pulses
    // between red and white. ApplyWindows then multiplies its own tints onto this colour.
    const float p = Pulse(gGameClock.now);
    job.look.g = job.look.b = std::trunc(255.0f * p);
  }
  if (unit != nullptr)
    ApplyWindows(*unit, job.look);

  // 10-12. Drawing, unless nothing would show.
  if (job.brightness > 0 && job.look.alpha > 0) {
    // Only units with some brightness and alpha get a record. They are added in drawing order, so
    // a later record lies in front of an earlier one; the rectangles lose their fractions.
    if (unit != nullptr) {
      DrawnUnit record;
      record.destination[0] = static_cast<int32_t>(job.dst.left);
      record.destination[1] = static_cast<int32_t>(job.dst.top);
      record.destination[2] = static_cast<int32_t>(job.dst.right);
      record.destination[3] = static_cast<int32_t>(job.dst.bottom);
      record.source[0] = static_cast<int32_t>(job.src.left);
      record.source[1] = static_cast<int32_t>(job.src.top);
      record.source[2] = static_cast<int32_t>(job.src.right);
      record.source[3] = static_cast<int32_t>(job.src.bottom);
      record.unit = unit;
      record.texture = job.texture;
      (unit->building != nullptr ? drawnBuildings : drawnUnits).push_back(record);
    }
    t.SetSpriteDistance(kFarPlane);
    SetViewFilters(t);
    PlayAmbientSound(entry);
    DrawByMode(entry, job, seeThrough);
  }

  // 13. After the sprite. A building's forced frame is the phase of its attached animations; a
  // mine that can take no workers keeps the phase of this frame as its frame from now on.
  SetViewFilters(t);
  // The mark is read before it is written, so once a frozen phase is stored and read back it is
  // stored again unchanged. The resulting phase goes to DrawAttachedAnimations below, which must
  // therefore follow this block.
  if (cHouse* house = unit != nullptr ? unit->building : nullptr) {
    if (house->currentInfo->mark != -1)
      phase = house->currentInfo->mark;
    if (IsMineBuilding(*house) && !IsMineWorkable(unit, false))
      house->info[0].mark = phase;
  }
  DrawAttachedAnimations(entry, job, phase);
  SetViewFilters(t);
  if (unit != nullptr)
    DrawAttachedShots(*unit, false);
}

// A triangle wave with a period of one second: 0 ms gives 0, 250 gives 0.5, 500 gives 1 and 750
// gives 0.5 again.
float HighlightPulse(uint32_t ms) {
  const auto v = static_cast<float>(ms % 1000);
  return v <= 500.0f ? v / 500.0f : (1000.0f - v) / 500.0f;
}

bool InsideDrawWindow(float x, float y) {
  const SGO& w = gWorld;
  // The margins are 10 cells on three sides and 50 rows below, close to the area that DrawWorld
  // scans. The larger lower margin lets in rows that lie below the screen on the flat.
  const auto col = static_cast<float>(w.viewOrigin[0]), row = static_cast<float>(w.viewOrigin[1]);
  return x >= col - 10.0f && x <= col + static_cast<float>(w.visibleCells[0]) + 10.0f && y >= row - 10.0f &&
         y <= row + static_cast<float>(w.visibleCells[1]) + 50.0f;
}

void ObjectSpriteRects(const sObjectDefinition& definition, float px, float py, FloatRect& dst, FloatRect& src) {
  const float ws = static_cast<float>(gWorld.zoom.tileWidth) / 32.0f;
  const float vs = static_cast<float>(gWorld.zoom.tileHeight) / 16.0f;
  dst.left = px - static_cast<float>(definition.Relat_X) * ws;
  dst.top = py - static_cast<float>(definition.Relat_Y) * vs;
  dst.right = dst.left + static_cast<float>(definition.Width) * ws;
  dst.bottom = dst.top + static_cast<float>(definition.Height) * vs;
  src = {0, 0, static_cast<float>(definition.Width), static_cast<float>(definition.Height)};
}

// A unit without an offset in use is placed at sub-position (0, 0). Cell and unit are separate
// arguments, so the caller may ask for the point at another cell.
void UnitScreenPoint(const cUnit& unit, int32_t column, int32_t row, float& x, float& y) {
  int8_t a = 0, b = 0;
  if (unit.offsetInUse != nullptr) {
    a = static_cast<int8_t>(unit.offsetInUse->x);
    b = static_cast<int8_t>(unit.offsetInUse->y);
  }
  CellToScreen(column, row, a, b, x, y);
}

// Adds the same parts as step 3 of DrawWorldEntry, so overlays placed through this function line
// up with the sprites. A change to one has to be made to the other.
void CellToScreen(int32_t x, int32_t y, int8_t subX, int8_t subY, float& screenX, float& screenY) {
  CellToScreenPoint(x, y, screenX, screenY);
  float ox = 0, oy = 0;
  ObjectWorldPosition(x, y, subX, subY, ox, oy);
  screenX += gWorld.originX + ox;
  screenY += gWorld.originY + oy;
}

void SGO::DrawShotIfVisible(cShot& shot) {
  // The same shot can be reached through a shot entry and through an object's footprint; the frame
  // stamp keeps it from being drawn twice. It is set only after a real draw, so a shot turned away
  // here is tested again at its next call.
  if (shot.lastDrawnFrame == gDisplay.FrameCounter)
    return;
  const float x = shot.flight.x, y = shot.flight.y;
  if (!InsideDrawWindow(x, y))
    return;
  // A fog-free definition helps only while the shot's visible flag is set. The shot's own
  // alwaysVisible field passes the sight test without that condition; neither gets round the
  // window test above.
  const bool always = shot.definition != nullptr && shot.definition->fogFree != 0 && shot.visible != 0;
  if (!always && shot.alwaysVisible == 0 && !CellSeen(static_cast<int32_t>(x), static_cast<int32_t>(y)))
    return;
  shot.Draw();
  shot.lastDrawnFrame = gDisplay.FrameCounter;
}

void SGO::DrawWorld() {
  // 1-2. The frame's grid and tick; a refresh request spoils the cached view position so that
  // the draw list rebuilds.
  ClearCoverageGrid();
  gFrameTick = CoarseMs();
  if (mapa.ViewRefreshFlag != 0) {
    // The flag is cleared at once, so one request causes one rebuild.
    cachedViewPosition[0] = cachedViewPosition[1] = -999;
    mapa.ViewRefreshFlag = 0;
  }
  // 3-5. The list, its origin and clip rectangle, and the scan rectangle.
  gDrawList.Reset();
  const int32_t viewCol = viewOrigin[0], viewRow = viewOrigin[1];
  const int32_t viewW = visibleCells[0], viewH = visibleCells[1];
  // The scan below starts at most 10 columns left of the view and 10 rows above it, so scanned
  // cells lie at least 10 columns and 20 rows past this origin.
  gDrawList.originColumn = viewCol - 20;
  gDrawList.originRow = viewRow - 30;
  // The inner max keeps the upper bound at 0 or more. Without it an empty map would give
  // std::clamp bounds in the wrong order, which is undefined.
  auto clampColumn = [&](int32_t v) { return std::clamp(v, 0, std::max(mapa.W - 1, 0)); };
  auto clampRow = [&](int32_t v) { return std::clamp(v, 0, std::max(mapa.H - 1, 0)); };
  gVisibleCellRect[0] = clampColumn(viewCol - 10);
  gVisibleCellRect[1] = clampRow(viewRow - 10);
  gVisibleCellRect[2] = clampColumn(viewCol + viewW + 10);
  gVisibleCellRect[3] = clampRow(viewRow + viewH + 50);
  const int32_t firstColumn = std::max(viewCol - 10, 0), firstRow = std::max(viewRow - 10, 0);
  int32_t lastColumn = viewCol + viewW + 9, lastRow = viewRow + viewH + 49;
  // The last column and row of the map are left out: on a map 100 wide the scan ends at 98. Both
  // limits are inclusive in the loops below.
  if (lastColumn >= mapa.W - 1)
    lastColumn = mapa.W - 2;
  if (lastRow >= mapa.H - 1)
    lastRow = mapa.H - 2;
  // 6. The thing under the cursor, for the bars of destructible things.
  const MapCoord anchor = AnchorUnderCursor();
  cursorAnchor[0] = anchor.x;
  cursorAnchor[1] = anchor.y;

  // 7. Collection, with the wall cells becoming records of their own.
  const int32_t W = zoom.tileWidth, H = zoom.tileHeight;
  auto placeWall = [&](WallRecord& record) {
    float sx = 0, sy = 0;
    CellToScreenPoint(record.column, record.row, sx, sy);
    record.screenX = sx + static_cast<float>(W / 2) + originX;
    record.screenY = sy + originY + static_cast<float>(H);
  };
  uint32_t counter = 0;
  // The record count is set to 0 even when the cached list is kept, so the merge loop finds no
  // walls from an earlier scan.
  if (mapHasWalls == 0) {
    gWallRecordCount = 0;
    if (!cDrawList::Valid())
      for (int32_t y = firstRow; y <= lastRow; ++y) {
        gDisplay.UpdateCursor();
        for (int32_t x = firstColumn; x <= lastColumn; ++x)
          gDrawList.CollectVisibleObjects(x, y, false, counter);
      }
  } else if (!cDrawList::Valid()) {
    gWallRecordCount = 0;
    bool full = false;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
      gDisplay.UpdateCursor();
      for (int32_t x = firstColumn; x <= lastColumn; ++x) {
        MapCell& cell = mapa.Cell(x, y);
        if ((cell.wallShape & 31) == 0) {
          gDrawList.CollectVisibleObjects(x, y, false, counter);
          continue;
        }
        // When the records are full, further wall cells are left out of the picture and the
        // message is logged once per scan, not once per cell.
        if (gWallRecordCount >= kWallRecordCapacity) {
          if (!full)
            LogPrintf("mok.log", "Too many wall cells in view (%d)\n", kWallRecordCapacity);
          full = true;
          continue;
        }
        WallRecord& record = gWallRecords[gWallRecordCount++];
        record.cell = &cell;
        record.column = static_cast<uint16_t>(x);
        record.row = static_cast<uint16_t>(y);
        record.key = gDrawList.CellKey(x, y);
        // Keeps a wall from sorting ahead of objects already numbered. With the counter at 45, a
        // cell key of 40 becomes 45 and the counter moves to 46; a key of 50 stays and leaves the
        // counter alone.
        if (record.key < counter)
          record.key = counter++;
        placeWall(record);
      }
    }
    std::sort(gWallRecords, gWallRecords + gWallRecordCount,
              [](const WallRecord& l, const WallRecord& r) { return CompareWallRecords(&l, &r) < 0; });
  } else {
    // The cached records keep their keys and order, but their screen points are computed again,
    // because the screen offset can change while the list stays valid.
    for (int32_t i = 0; i < gWallRecordCount; ++i)
      placeWall(gWallRecords[i]);
  }

  // 8-10.
  gDrawList.Sort();
  BeginFpuPrecision();
  // Must be emptied before the first entry, since soldiers add to the batch as they are drawn and
  // spots of an earlier frame would cut into this one.
  gSpotBatch.count = 0;
  // 11. The selection markers lie under every sprite of the frame.
  DrawSelectionMarkers();

  // 12. Entries and walls together, back to front; equal keys draw the entry first.
  RenderTarget& t = WorldTarget();
  int32_t wall = gWallRecordCount - 1; // records are in descending key order
  auto drawWall = [&](const WallRecord& record) {
    if (t.guardBandUsable)
      DrawWallRecordScreen(record);
    else
      DrawWallRecord(record);
  };
  // The index moves on only after an entry is drawn. A wall draw goes round again with the same
  // entry, so several walls can come before it. Entry keys 10 and 20 with wall keys 15 and 20 give
  // entry 10, wall 15, entry 20, and wall 20 after the loop.
  for (int32_t i = 0; i < gDrawList.count;) {
    gDisplay.UpdateCursor();
    if (i % 10 == 0)
      gDisplay.UpdateCursor();
    const DrawEntry& entry = gDrawList.entries[i];
    if (wall >= 0 && gWallRecords[wall].key < entry.key) {
      drawWall(gWallRecords[wall--]);
      continue;
    }
    if (entry.shotBlock != nullptr) {
      // The block ends at its first null pointer or at its capacity. Shots that are not lying are
      // passed over here, and the filter value 0 takes both layers, 1 those under objects and 2
      // the others.
      for (int32_t k = 0; k < ShotListBlock::kCapacity && entry.shotBlock->shots[k] != nullptr; ++k) {
        cShot& shot = *entry.shotBlock->shots[k];
        if (!IsLyingShot(shot))
          continue;
        const bool under = shot.underObjects != 0;
        if (entry.shotFilter == 0 || (entry.shotFilter == 1 && under) || (entry.shotFilter == 2 && !under))
          DrawShotIfVisible(shot);
      }
    } else {
      // Cleared so that an entry whose definition is null does not hand the previous entry's point
      // to the signs.
      gEntryPoint[0] = gEntryPoint[1] = 0;
      DrawWorldEntry(entry, i);
      // The bars and group numbers of the entry follow its sprite.
      DrawEntrySigns(entry, gEntryPoint[0], gEntryPoint[1]);
      // For a null definition DrawWorldEntry returns before emptying the deferred list, which
      // would then still hold the shots of the previous entry.
      if (entry.definition != nullptr)
        for (int32_t k = 0; k < gDeferredShots.count; ++k)
          DrawShotIfVisible(*gDeferredShots.shots[k]);
    }
    ++i;
  }
  // 13-15.
  for (; wall >= 0; --wall)
    DrawWallRecordScreen(gWallRecords[wall]);
  gDrawList.Finish();
  EndFpuPrecision();
}

void SGO::DrawFlyerGroundSprite(cUnit& unit, float depth) {
  RenderTarget& t = WorldTarget();
  const cZoom& z = zoom;
  const int32_t W = z.tileWidth, H = z.tileHeight;
  // The anchor of the flight position.
  const int32_t dx = static_cast<int32_t>(unit.flight.x - static_cast<float>(viewOrigin[0]));
  const int32_t dy = static_cast<int32_t>(unit.flight.y - static_cast<float>(viewOrigin[1]));
  float ox = 0, oy = 0;
  CellToViewPosition(static_cast<int8_t>(unit.flight.subX), static_cast<int8_t>(unit.flight.subY), ox, oy);
  const int32_t level =
      CellHeightLevel(static_cast<int32_t>(unit.flight.x), static_cast<int32_t>(unit.flight.y));
  const float X = originX + ox + static_cast<float>(W * dx + (dy & 1) * H);
  const float Y = originY + oy + z.RowPitch() * static_cast<float>(dy) + static_cast<float>((7 - level) * z.heightStep);

  const cPlayer* owner = unit.GetOwner();
  if (gGame.Overlay.IsSelected(static_cast<int32_t>(unit.slotIndex)) && orderTexture != nullptr) {
    // Twice the 39 by 21 source piece, scaled by tile width in both directions: 78 by 42 pixels at
    // a width of 32. The box is centred on the ground point.
    const float w = 2.0f * (39.0f * static_cast<float>(W) / 32.0f), h = 2.0f * (21.0f * static_cast<float>(W) / 32.0f);
    DdRect box{static_cast<int32_t>(X - w / 2), static_cast<int32_t>(Y - h / 2), 0, 0};
    box.right = box.left + static_cast<int32_t>(w);
    box.bottom = box.top + static_cast<int32_t>(h);
    const DdRect src{65, 65, 104, 86};
    uint8_t c[3] = {255, 255, 255};
    if (owner != nullptr)
      std::copy(owner->Colour, owner->Colour + 3, c);
    // Halves the marker colour for the local player's own units only, so 255 becomes 127.
    if (unit.moveParameter < 500.0f && owner != nullptr && owner == gGame.ConsolePlayer)
      for (uint8_t& channel : c)
        channel = static_cast<uint8_t>(channel / 2);
    t.DrawSpriteRectTinted(&box, orderTexture, &src, 255, c[0], c[1], c[2], 1.0f);
  }
  int32_t rect[4] = {};
  unit.SelectAnimation(rect);
  const int32_t console = gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0;
  // Serves as both gate and alpha. A unit without a soldier gets 0 and shows no ground picture,
  // though its selection marker has been drawn by then.
  const uint8_t visibility = unit.soldier != nullptr ? unit.soldier->GetVisibilityFor(console) : 0;
  if (visibility == 0)
    return;
  int32_t frame = 0, offset[2] = {};
  const sObjectDefinition* picture = nullptr;
  unit.GetDrawFrame(rect, frame, offset, &picture);
  if (picture == nullptr || picture->frames == nullptr || picture->Anim_Count <= 0)
    return;
  const float ws = static_cast<float>(W) / 32.0f, hs = static_cast<float>(H) / 16.0f;
  // The picture drifts right and up as the unit climbs, reaching 40 and 20 scaled pixels at height
  // 340. At height 80 the share is about 0.24, so it moves about 9 right and 5 up at 32 by 16
  // tiles. A negative height counts as 0.
  const float a = std::max(unit.flight.height, 0.0f) / 340.0f;
  FloatRect dst;
  dst.left = X - static_cast<float>((offset[0] + 10) * W) / 32.0f + ws * a * 40.0f;
  dst.top = Y - static_cast<float>((offset[1] - 10) * H) / 16.0f - hs * a * 20.0f;
  dst.right = dst.left + static_cast<float>(rect[2] - rect[0]) * ws;
  dst.bottom = dst.top + static_cast<float>(rect[3] - rect[1]) * hs;
  if (depth >= 0) {
    t.SetZEnable(true);
    // Maps a depth of 0 to 1 onto the span from the near plane at 2 to the far plane at 9, so 0.5
    // gives 5.5. Larger depths stop at the far plane.
    t.SetSpriteDistance(std::min(depth, 1.0f) * 7.0f + 2.0f);
    t.SetTextureStageStateCached(0, D3DTSS_MAGFILTER, D3DTFILTER_POINT);
    t.SetTextureStageStateCached(0, D3DTSS_MINFILTER, D3DTFILTER_POINT);
  }
  const FloatRect src{static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                      static_cast<float>(rect[3])};
  t.DrawSprite(dst, picture->frames[frame], &src, visibility, 1.0f);
  SetViewFilters(t);
  t.SetZEnable(false);
}

void DrawObjectSprite(const sObjectDefinition& definition, int32_t x, int32_t y, int8_t partRow, int8_t partColumn,
                      uint8_t alpha, float brightness) {
  const SGO& w = gWorld;
  if (definition.Anim_Count <= 0 || definition.frames == nullptr)
    return;
  const cZoom& z = w.zoom;
  const int32_t tw = z.tileWidth, th = z.tileHeight, hs = z.heightStep;
  // The row is counted from the view origin, as in CellToScreenPoint, so the half-cell shift of
  // odd rows follows the view and matches the terrain objects.
  const int32_t r = y - w.viewOrigin[1];
  const int32_t level = w.CellHeightLevel(x, y);
  float px = static_cast<float>(tw * (x - w.viewOrigin[0]) + ((r & 1) != 0 ? th : 0));
  float py = static_cast<float>(r) * z.RowPitch() + static_cast<float>((7 - level) * hs);
  float ox = 0, oy = 0;
  ObjectWorldPosition(x, y, partRow, partColumn, ox, oy);
  px += ox + w.originX;
  py += oy + w.originY;
  // Kind 3 stays on its last frame. Other kinds step through their frames by the cell's phase: a
  // value of 200 with 7 frames picks frame 4. The value is between 0 and 255, so the index cannot
  // be negative, and it also picks the frame of the attached animation.
  const int32_t value =
      definition.kind == 3 ? definition.Anim_Count - 1 : (w.mapa.Phase(x, y) + w.animationPhase) & 255;
  cTexture* texture = definition.kind == 3 ? definition.frames[definition.Anim_Count - 1]
                                           : definition.frames[value % definition.Anim_Count];
  FloatRect dst, src;
  ObjectSpriteRects(definition, px, py, dst, src);
  const float shade = w.mapa.FogShadeAt(x, y, nullptr) * brightness;
  RenderTarget& t = WorldTarget();
  t.DrawSprite(dst, texture, &src, alpha, shade);
  // In full darkness the main sprite is still drawn, with shade 0, but the attached animation is
  // left out.
  if (shade == 0)
    return;
  // Only the first animation slot is used here, unlike in DrawAttachedAnimations, which goes
  // through both.
  AttachedFrame placed;
  if (PlaceAttachedAnimation(definition.Id_Anim, definition.Anim_X, definition.Anim_Y, value, dst, placed))
    t.DrawSprite(placed.dst, placed.texture, &placed.src, alpha, shade);
}
