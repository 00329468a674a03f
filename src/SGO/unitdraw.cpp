// The units and shots that the world pass does not place: the free shots of layers 0, 1 and 4
// in list order, and after the world pass the flying units interleaved by depth with the free
// shots of layer 3, each flyer with its ground picture, order flash, hover glow, picking
// rectangle, bars and overlay animation.
#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/soldier.h"
#include "SGO/cellposition.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/worlddraw.h"
#include "directx/display.h"
#include "utils/timer.h"

#include <algorithm>
#include <cmath>


// Draws free shots and flying units over the finished world picture. DrawShotLayer paints one
// layer straight from the shot list. DrawShotsAndUnits instead gathers the layer 3 shots and the
// flyers in gDepthHeap, paints the flyers' ground pictures while gathering, then empties the heap
// through cShot::Draw and DrawUnit. Both take positions from the view origin in gWorld, and
// lastDrawnFrame tells which units this frame already shows. The heap has to be drained before the
// frame ends, since its nodes hold bare pointers to shots and units.
DepthHeap gDepthHeap;

// A binary min-heap: the new node starts at the end and climbs while its key is smaller than its
// parent's. The comparison is strict, so equal keys stay put and their drawing order is not
// guaranteed to follow the order of pushing.
void DepthHeap::Push(int32_t key, cShot* shot, cUnit* unit) {
  if (nodes.capacity() == 0)
    nodes.reserve(kFirstCapacity);
  nodes.push_back({key, static_cast<int32_t>(nodes.size()), shot, unit});
  size_t i = nodes.size() - 1;
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(nodes[i].key < nodes[parent].key))
      break;
    std::swap(nodes[i], nodes[parent]);
    nodes[i].index = static_cast<int32_t>(i);
    nodes[parent].index = static_cast<int32_t>(parent);
    i = parent;
  }
}

// Needs a non-empty heap, because front() is read unchecked. The last node takes the root's place
// and sinks below its smaller child until neither child has a smaller key.
DepthNode DepthHeap::Pop() {
  DepthNode top = nodes.front();
  nodes.front() = nodes.back();
  nodes.pop_back();
  const size_t n = nodes.size();
  size_t i = 0;
  while (n > 0) {
    const size_t l = 2 * i + 1, r = l + 1;
    if (l >= n)
      break;
    const size_t smaller = r < n && nodes[r].key < nodes[l].key ? r : l;
    if (!(nodes[smaller].key < nodes[i].key))
      break;
    std::swap(nodes[i], nodes[smaller]);
    nodes[i].index = static_cast<int32_t>(i);
    nodes[smaller].index = static_cast<int32_t>(smaller);
    i = smaller;
  }
  // The moved node still carries its old index if it never had to sink, so the root's index is set
  // here in either case.
  if (n > 0)
    nodes.front().index = 0;
  return top;
}

namespace {

constexpr int32_t kUnitDrawSpell14 = 14;
constexpr float kUnitDrawLowFlight = 80.0f;

RenderTarget& UnitDrawTarget() { return gDisplay.BackBuffer; }

int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// Row outweighs column as long as the column part stays below 200. A position exactly at the view
// origin gives (30 * 200 + 20) * 4096 = 24657920. The margins of 30 and 20 keep positions slightly
// above or left of the origin positive, so truncation still rounds them down. The unsigned
// arithmetic wraps instead of overflowing.
int32_t DepthKey(float x, float y) {
  const SGO& w = gWorld;
  const int32_t rows = Trunc(y - static_cast<float>(w.viewOrigin[1] - 30));
  const int32_t columns = Trunc(x - static_cast<float>(w.viewOrigin[0] - 20));
  return static_cast<int32_t>((static_cast<uint32_t>(rows) * 200u + static_cast<uint32_t>(columns)) * 4096u);
}

// Shots with an attachList are left out here; DrawUnit calls DrawAttachedShots around the unit's
// body.
bool FreeShotOfLayer(const cShot& shot, int32_t layer) {
  return shot.slot != 0 && shot.layer == layer && shot.attachList == nullptr && InsideDrawWindow(shot.flight.x, shot.flight.y);
}

// The active shots, in list order from the head record.
template <typename Visit> void ForEachActiveShot(Visit&& visit) {
  cShot& head = gWorld.shots.shots[0];
  for (cShot* shot = head.next; shot != nullptr && shot != &head;) {
    // Taken before the visit, so the walk can continue even if the visitor unlinks the shot.
    cShot* next = shot->next;
    visit(*shot);
    shot = next;
  }
}

// Where a flying unit's position lies on the screen: its cell's place, sub-cell offset and
// relief.
void UnitAnchor(const cUnit& unit, float& X, float& Y) {
  const SGO& w = gWorld;
  const cZoom& z = w.zoom;
  const int32_t dx = Trunc(unit.flight.x - static_cast<float>(w.viewOrigin[0]));
  const int32_t dy = Trunc(unit.flight.y - static_cast<float>(w.viewOrigin[1]));
  float ox = 0, oy = 0;
  CellToViewPosition(static_cast<int8_t>(unit.flight.subX), static_cast<int8_t>(unit.flight.subY), ox, oy);
  const int32_t level = w.CellHeightLevel(Trunc(unit.flight.x), Trunc(unit.flight.y));
  // Odd rows are shifted right by one tileHeight, which is half a tile at the 32 by 16 base size:
  // dx 3 and dy 5 give 96 + 16 = 112 before the origin and sub-cell offset.
  X = w.originX + ox + static_cast<float>(z.tileWidth * dx + (dy & 1) * z.tileHeight);
  // Level 7 adds nothing; each level below it moves the anchor down by one heightStep, so level 5
  // adds two.
  Y = w.originY + oy + z.RowPitch() * static_cast<float>(dy) + static_cast<float>((7 - level) * z.heightStep);
}

void Fill(uint8_t r, uint8_t g, uint8_t b, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t alpha) {
  FillBarRect(r, g, b, left, top, right, bottom, alpha);
}

// The caller must have checked unit.soldier. Without positive maximum hit points neither bar is
// drawn, not even the mana bar.
void DrawFlyerBars(const cUnit& unit, float X, float Y) {
  const cSoldier& soldier = *unit.soldier;
  const int32_t maximum = soldier.BaseProps.properties[sProperties::kHitPoints];
  if (maximum <= 0)
    return; // no share of nothing to show
  const float W = static_cast<float>(gWorld.zoom.tileWidth), H = static_cast<float>(gWorld.zoom.tileHeight);
  const int32_t hp = soldier.CurrentProps.properties[sProperties::kHitPoints] * 100 / maximum;
  float b = W;
  const sObjectDefinition* walk =
      soldier.PersonRow != nullptr ? soldier.PersonRow->AnimGroups[kAnimWalk].defs[0] : nullptr;
  // The walk picture's width, not the current frame's, sets the bar, so it keeps its length while
  // the animation changes. With a tile width of 32, a Width of 120 gives 48.
  if (unit.animation != nullptr && walk != nullptr)
    b = W * static_cast<float>(walk->Width) / 80.0f;
  const float c = H * 5.0f / 16.0f;
  const int32_t s = 1 + Trunc(c / 5.0f);
  const int32_t L = Trunc(X - b / 2.0f);
  // Flight height lifts the bar above the anchor by the same scale as the body.
  const int32_t T = Trunc(static_cast<float>(Trunc(Y)) - unit.flight.height * H / 16.0f);
  const int32_t R = Trunc(static_cast<float>(L) + b), B = Trunc(static_cast<float>(T) + c);
  const float inner = b - static_cast<float>(2 * s);
  // Maps a percentage to an x inside the border: with b = 32 and s = 2 the inner width is 28, so
  // 50 percent lands at L + 16.
  auto along = [&](int32_t percent) {
    return Trunc(static_cast<float>(percent) * inner / 100.0f + static_cast<float>(L + s));
  };
  // At 33 percent or less the coloured fill blinks, changing every 256 clock units and leaving
  // just the dark backing. Adding slotIndex shifts the rhythm between units.
  if (hp <= 33 && ((unit.slotIndex + gGameClock.now) & 256u) != 0) {
    Fill(0, 0, 0, L, T, R, B, 128);
  } else {
    uint8_t r = 0, g = 0, bl = 0;
    BarFillColour(hp, r, g, bl);
    Fill(0, 0, 0, L, T, R, B, 128);
    const int32_t threshold = GetDeathThreshold(unit);
    const int32_t gap = threshold != 0 ? along(threshold * 100 / maximum) : -1;
    FillBarRect(r, g, bl, L + s, T + s, along(hp), B - s, 100, gap, s);
    FillBarRect(r, g, bl, L + s, T + 2 * s, along(hp), B - s, 200, gap, s);
  }
  // The mana bar hangs directly below with the same height, and it does not blink because it lies
  // outside the branch above.
  const int32_t maxMana = soldier.BaseProps.properties[sProperties::kMana];
  if (maxMana > 0) {
    const int32_t h = B - T;
    const int32_t mana = along(soldier.CurrentProps.properties[sProperties::kMana] * 100 / maxMana);
    Fill(0, 0, 0, L, B, R, B + h, 128);
    Fill(50, 100, 255, L + s, B, mana, B + h - s, 100);
    Fill(50, 100, 255, L + s, B + s, mana, B + h - s, 200);
  }
}

} // namespace

void SGO::DrawShotLayer(int32_t layer) {
  ForEachActiveShot([layer](cShot& shot) {
    if (FreeShotOfLayer(shot, layer))
      shot.Draw();
  });
}

void SGO::DrawShotsAndUnits() {
  // 1. The free shots of layer 3.
  ForEachActiveShot([](cShot& shot) {
    if (FreeShotOfLayer(shot, 3))
      gDepthHeap.Push(DepthKey(shot.flight.x, shot.flight.y), &shot, nullptr);
  });
  // 2. Flyers are drawn on a depth buffer of their own.
  RenderTarget& t = UnitDrawTarget();
  if (t.device && t.zBuffer)
    t.device->Clear(0, nullptr, platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  // 3. The flyers, each with its ground picture at a depth of its own.
  float d = 0.0f;
  // Ground pictures are drawn at once in this loop, before the first node leaves the heap. The
  // depth d grows by 0.01 only for flyers that get to the end of the body.
  for (cUnit* unit = soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cPersonType* row = unit->soldier != nullptr ? unit->soldier->PersonRow : nullptr;
    if (unit->flags == 0 || row == nullptr || row->Air_unit == 0 || !InsideDrawWindow(unit->flight.x, unit->flight.y))
      continue;
    // The bounds test must come first, as it guards the cell lookup.
    if (!mapa.IsInsideMap(unit->cellX, unit->cellY) || (mapa.Cell(unit->cellX, unit->cellY).fogged & 1) != 0)
      continue;
    // Equal counters mean the body is already on screen this frame. At a height of 80 nothing more
    // is done; above 80 the ground picture is still added.
    if (unit->lastDrawnFrame == gDisplay.FrameCounter) {
      // The world pass drew it; a low flyer has its ground picture from there.
      if (unit->flight.height <= kUnitDrawLowFlight)
        continue;
      DrawFlyerGroundSprite(*unit, d);
    } else {
      gDepthHeap.Push(DepthKey(unit->flight.x, unit->flight.y), nullptr, unit);
      DrawFlyerGroundSprite(*unit, d);
    }
    d += 0.01f;
  }
  // 4. Back to front.
  while (!gDepthHeap.Empty()) {
    // The smallest key comes out first, so upper rows are painted before lower ones and lower ones
    // cover them.
    const DepthNode node = gDepthHeap.Pop();
    gDisplay.UpdateCursor();
    if (node.shot != nullptr) {
      node.shot->Draw();
    } else if (node.unit != nullptr) {
      DrawUnit(*node.unit);
      // Marked only after drawing, so a further pass in the same frame would not queue the body
      // again.
      node.unit->lastDrawnFrame = gDisplay.FrameCounter;
    }
  }
}

void SGO::DrawUnit(cUnit& unit) {
  RenderTarget& t = UnitDrawTarget();
  const float ws = static_cast<float>(zoom.tileWidth) / 32.0f, hs = static_cast<float>(zoom.tileHeight) / 16.0f;
  // 1. Anchor and the overlay animation's phase.
  float X = 0, Y = 0;
  UnitAnchor(unit, X, Y);
  // The mask wraps the sum to 0..255: 250 + 10 becomes 4.
  const int32_t phase = (mapa.Phase(Trunc(unit.flight.x), Trunc(unit.flight.y)) + animationPhase) & 255;
  // 2. Picture and visibility.
  int32_t rect[4] = {};
  int32_t frame = 0;
  unit.SelectAnimation(rect, &frame);
  const int32_t console = gGame.ConsolePlayer != nullptr ? gGame.ConsolePlayer->ID : 0;
  // A unit without a soldier gets visibility 0, which suppresses its body, picking record and
  // bars.
  const uint8_t visibility = unit.soldier != nullptr ? unit.soldier->GetVisibilityFor(console) : 0;
  const sObjectDefinition* def = unit.animation;
  const bool hasPicture = def != nullptr && def->Anim_Count > 0 && def->frames != nullptr;
  const FloatRect src{static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                      static_cast<float>(rect[3])};
  FloatRect dst;
  if (hasPicture) {
    dst.left = X - (static_cast<float>(def->Relat_X) + unit.flight.offsetX) * ws;
    dst.top = Y - (static_cast<float>(def->Relat_Y) + unit.flight.height) * hs;
    dst.right = dst.left + (src.right - src.left) * ws;
    dst.bottom = dst.top + (src.bottom - src.top) * hs;
  }
  // hasPicture guarantees at least one frame, so the clamp has a valid range; frame 9 of 8 becomes
  // 7.
  cTexture* texture = hasPicture ? def->frames[std::clamp(frame, 0, static_cast<int32_t>(def->Anim_Count) - 1)] : nullptr;
  // 3. Shots under the unit.
  DrawAttachedShots(unit, true);
  // 4. The body.
  if (visibility != 0 && hasPicture) {
    float tint[3] = {255, 255, 255};
    bool flashing = false;
    const uint32_t now = gGameClock.now, start = unit.orderMarker[0], end = unit.orderMarker[1];
    if (start != end && start <= now && now <= end) {
      // q rises from 0 to 1 at the midpoint and falls back. From 1000 to 1400, time 1100 gives q =
      // 0.5, and a channel of 55 becomes 255 - 200 * 0.5 = 155.
      const uint32_t mid = (start + end) / 2;
      const float q = now <= mid ? static_cast<float>(now - start) / static_cast<float>(mid - start)
                                 : static_cast<float>(end - now) / static_cast<float>(end - mid);
      const uint32_t colour = unit.orderMarker[2];
      const uint32_t channels[3] = {(colour >> 16) & 255, (colour >> 8) & 255, colour & 255};
      for (int i = 0; i < 3; ++i)
        tint[i] = std::trunc(255.0f - (255.0f - static_cast<float>(channels[i])) * q);
      flashing = true;
    }
    // Halving green and blue after the flash reddens whatever tint the flash left; an untinted 255
    // becomes 127.
    if (unit.soldier != nullptr && unit.soldier->SpellActiveCount(kUnitDrawSpell14) != 0) {
      tint[1] = std::trunc(tint[1] / 2);
      tint[2] = std::trunc(tint[2] / 2);
    }
    const cGameOvl& ovl = gGame.Overlay;
    const auto slot = static_cast<int32_t>(unit.slotIndex);
    const bool glow = gGame.HoverHighlight != 0 && !flashing && gGame.ModalState == 0 &&
                      (ovl.HoveredUnit == slot || (ovl.CommandMode == 4 && ovl.IsSelected(slot)));
    if (glow) {
      // A bitwise AND with 1000, folded at 500: the glow's own rhythm.
      uint32_t v = gGameClock.now & 1000u;
      if (v > 500)
        v = 1000 - v;
      // The strength runs from 0.25 to 0.5. At clock 1000, v folds to 0, so an owner channel of
      // 200 adds 50.
      const float p = 0.25f + 0.25f * (static_cast<float>(v) / 500.0f);
      const cPlayer* owner = unit.GetOwner();
      auto channel = [&](int i) {
        return owner != nullptr ? static_cast<uint32_t>(static_cast<float>(owner->Colour[i]) * p) & 255u : 0u;
      };
      t.specularColor = channel(0) << 16 | channel(1) << 8 | channel(2);
      t.SetRenderStateCached(platform::D3DRS_SPECULARENABLE, 1);
    }
    DrawnUnit record;
    record.destination[0] = Trunc(dst.left);
    record.destination[1] = Trunc(dst.top);
    record.destination[2] = Trunc(dst.right);
    record.destination[3] = Trunc(dst.bottom);
    std::copy(rect, rect + 4, record.source);
    record.unit = &unit;
    record.texture = texture;
    // Records are appended in drawing order, so a later entry belongs to a body painted over
    // earlier ones.
    drawnUnits.push_back(record);
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255)); };
    t.DrawSpriteTinted(dst, texture, &src, visibility, byte(tint[0]), byte(tint[1]), byte(tint[2]), 1.0f);
    // Switched off even when no glow was set, so the specular colour cannot carry over to later
    // sprites.
    t.SetRenderStateCached(platform::D3DRS_SPECULARENABLE, 0);
  }
  // 5. Shots over the unit.
  DrawAttachedShots(unit, false);
  // 6. Bars of the hovered or selected unit.
  const auto slot = static_cast<int32_t>(unit.slotIndex);
  if (visibility != 0 && unit.soldier != nullptr && gGame.ModalState == 0 &&
      (gGame.Overlay.HoveredUnit == slot || gGame.Overlay.IsSelected(slot)))
    DrawFlyerBars(unit, X, Y);
  // 7. The overlay animation.
  AttachedFrame placed;
  // hasPicture is tested first because def may be null and dst is filled only when there is a
  // picture.
  if (hasPicture && PlaceAttachedAnimation(def->Id_Anim, def->Anim_X, def->Anim_Y, phase, dst, placed))
    t.DrawSprite(placed.dst, placed.texture, &placed.src, visibility, 1.0f);
}
