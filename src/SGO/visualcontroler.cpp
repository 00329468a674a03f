// The visual controllers: each projects a shot's flight from map cells to screen pixels as the
// map layer does, picks the animation frame and draws it on the display's back buffer; and their
// persistence.
#include "SGO/visualcontroler.h"

#include "SGO/cellposition.h"
#include "SGO/efects.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "utils/serialarchive.h"

#include <cmath>

namespace {

// The view metrics of the formulas: tile width and height, height step, first cell and the
// screen place of its reference point.
struct ViewMetrics {
  int32_t W, H, S, C0, R0;
  float SX, SY;
  float RowPitch() const { return static_cast<float>(H / 2) + static_cast<float>(H) / 16.0f; }
};

ViewMetrics CurrentView() {
  const SGO& world = gWorld;
  return {world.zoom.tileWidth, world.zoom.tileHeight, world.zoom.heightStep, world.viewOrigin[0],
          world.viewOrigin[1],  world.originX,         world.originY};
}

// A cell position's place on the screen: the cell's origin (OX, OY) relative to the view and the
// sub-cell offset (DX, DY) inside its diamond.
struct Projection {
  int32_t cx = 0, cy = 0;
  float OX = 0, OY = 0, DX = 0, DY = 0;
};

Projection Project(const ViewMetrics& v, float x, float y, int32_t a, int32_t b) {
  Projection p;
  p.cx = static_cast<int32_t>(x - static_cast<float>(v.C0));
  p.cy = static_cast<int32_t>(y - static_cast<float>(v.R0));
  p.OX = static_cast<float>(p.cx * v.W + (p.cy & 1) * v.H);
  p.OY = static_cast<float>(p.cy) * v.RowPitch() + static_cast<float>(7 * v.S);
  CellToViewPosition(v.W, v.H, static_cast<int8_t>(a), static_cast<int8_t>(b), p.DX, p.DY);
  return p;
}

// The lift of a sprite that follows the terrain: its cell's height level in height steps.
float TerrainLift(const cShot& shot, const ViewMetrics& v, float x, float y) {
  if (shot.followTerrain == 0)
    return 0.0f;
  return static_cast<float>(gWorld.CellHeightLevel(static_cast<int32_t>(x), static_cast<int32_t>(y)) * v.S);
}

// The frame of a heading in whole degrees: negative headings come up into 0..359, those above
// 360 down into 1..360; 360 degrees gives the frame count, which the frame lookup wraps to 0.
int32_t FrameForHeading(const sAnimDefinition& animation, float heading) {
  auto h = static_cast<int32_t>(heading);
  while (h < 0)
    h += 360;
  while (h > 360)
    h -= 360;
  return animation.frameCount * h / 360;
}

// The head or tail point of a stretched sprite: the cell origin with the sub-cell offset, lifted
// by the flight height.
void LinePoint(const ViewMetrics& v, float x, float y, int32_t a, int32_t b, float height, float& px,
               float& py) {
  const Projection p = Project(v, x, y, a, b);
  px = static_cast<float>(p.cx * v.W) + static_cast<float>((p.cy & 1) * v.H) + v.SX + p.DX;
  py = v.SY + p.DY - static_cast<float>(static_cast<int32_t>(static_cast<float>(v.H) * height / 16.0f)) +
       static_cast<float>(p.cy) * (static_cast<float>(v.H) / 16.0f + static_cast<float>(v.H / 2)) +
       static_cast<float>(7 * v.S);
}

// The texture of a frame made resident, and its first tile; null when it has none.
const cTextureTile* VisualFirstTile(cTexture* texture) {
  if (texture == nullptr)
    return nullptr;
  LoadTexture(texture);
  return texture->firstTile.get();
}

// The tile after this one in the texture's list, row by row; null at the end.
const cTextureTile* NextTile(const cTextureTile* tile, const cTextureTile*& rowStart) {
  if (tile->right)
    return tile->right.get();
  rowStart = rowStart->down.get();
  return rowStart;
}

// Moves a source rectangle onto the tile's cell of a shared page.
void AddAtlasOffset(const cTextureTile& tile, FloatRect& src) {
  if (tile.cellColumn > 0) {
    const auto dx = static_cast<float>(tile.cellColumn * 64 + 1);
    src.left += dx;
    src.right += dx;
  }
  if (tile.cellRow > 0) {
    const auto dy = static_cast<float>(tile.cellRow * 64 + 1);
    src.top += dy;
    src.bottom += dy;
  }
}

// Alpha blending by the texture's alpha, colour and alpha taken from the texture alone.
void SetBlendStates(RenderTarget& target) { target.BlendedStage0(platform::D3DTOP_SELECTARG1,
                                                                 platform::D3DTOP_SELECTARG1); }

const sAnimDefinition* AnimationOf(const cShot& shot) {
  return shot.definition != nullptr ? shot.definition->animation : nullptr;
}

// The shot's body object (the last picture of a dead unit) on the flight's cell, in the shot's
// alpha; the body of a building object is shaded by half unless the controller keeps it whole.
void DrawBodyObject(const cShot& shot, bool halveBuildingBody) {
  if (shot.bodyObject == nullptr)
    return;
  const sObjectDefinition& body = *shot.bodyObject;
  const float scale = halveBuildingBody && body.kind == 2 ? 0.5f : 1.0f;
  DrawObjectSprite(body, static_cast<int32_t>(shot.flight.x), static_cast<int32_t>(shot.flight.y),
                   static_cast<int8_t>(shot.bodyWordA), static_cast<int8_t>(shot.bodyWordB),
                   static_cast<uint8_t>(static_cast<int32_t>(shot.alpha)), scale);
}

// The sprite of cDefaultVC and cOhnivyDestVC.
void DrawEffectSprite(cShot& shot) {
  const sAnimDefinition* anim = AnimationOf(shot);
  if (anim == nullptr)
    return;
  const ViewMetrics v = CurrentView();
  const cPrimyLet& f = shot.flight;
  const Projection p = Project(v, f.x, f.y, f.subX, f.subY);
  cTexture* texture = AnimFrameForDirection(*anim, static_cast<uint8_t>(shot.frame));
  const FloatRect src{0, 0, static_cast<float>(anim->width), static_cast<float>(anim->height)};
  const auto W = static_cast<float>(v.W), H = static_cast<float>(v.H);
  FloatRect dst;
  dst.left = static_cast<float>(anim->Relat_X) * f.scaleX * W / 32.0f + f.offsetX / 32.0f * W + v.SX + p.DX + p.OX;
  dst.top = static_cast<float>(anim->Relat_Y) * H * f.scaleY / 16.0f + f.offsetY / 16.0f * H + v.SY + p.DY -
            H * f.height / 16.0f + p.OY - TerrainLift(shot, v, f.x, f.y);
  dst.right = static_cast<float>(anim->width) * f.scaleX * W / 32.0f + dst.left;
  dst.bottom = static_cast<float>(anim->height) * H * f.scaleY / 16.0f + dst.top;
  const float brightness =
      shot.fogShade != 0
          ? gWorld.mapa.FogShadeAt(static_cast<int32_t>(f.x), static_cast<int32_t>(f.y), nullptr)
          : 1.0f;
  RenderTarget& target = gDisplay.BackBuffer;
  if (shot.drawMode == 1)
    target.DrawSpriteTinted(dst, texture, &src, static_cast<uint8_t>(static_cast<int32_t>(shot.tintA)),
                            static_cast<uint8_t>(static_cast<int32_t>(shot.tintR)),
                            static_cast<uint8_t>(static_cast<int32_t>(shot.tintG)),
                            static_cast<uint8_t>(static_cast<int32_t>(shot.tintB)), brightness);
  else
    target.DrawSprite(dst, texture, &src, static_cast<uint8_t>(static_cast<int32_t>(shot.alpha)), brightness);
}

} // namespace

void cVisualControler::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
}

void cDefaultVC::Draw(cShot& shot) {
  DrawEffectSprite(shot);
  DrawBodyObject(shot, true);
}

void cOhnivyDestVC::Draw(cShot& shot) {
  DrawEffectSprite(shot);
  DrawBodyObject(shot, false);
}

void cDefaultShotVC::Draw(cShot& shot) {
  const sAnimDefinition* anim = AnimationOf(shot);
  if (anim == nullptr)
    return;
  const ViewMetrics v = CurrentView();
  const cPrimyLet& f = shot.flight;
  const Projection p = Project(v, f.x, f.y, f.subX, f.subY);
  const int32_t frame = anim->smery ? FrameForHeading(*anim, f.heading) : shot.frame;
  // The frame is sampled inside its outer texels.
  platform::DdRect src{0, 0, anim->width, anim->height};
  if (src.right == 64)
    src.right = 62;
  if (src.left == 0)
    src.left = 2;
  if (src.top == 0)
    src.top = 2;
  if (src.bottom == 64)
    src.bottom = 62;
  const cTextureTile* tile = VisualFirstTile(AnimFrameForDirection(*anim, frame));
  if (tile == nullptr)
    return;
  const auto W = static_cast<float>(v.W), H = static_cast<float>(v.H);
  const float x =
      static_cast<float>(static_cast<int32_t>(f.offsetX / 32.0f * W)) + v.SX + p.DX + p.OX;
  const float y = v.SY + p.DY - static_cast<float>(static_cast<int32_t>(H * f.height / 16.0f)) +
                  static_cast<float>(static_cast<int32_t>(f.offsetY / 16.0f * H)) + p.OY;
  gDisplay.BackBuffer.DrawOrientedSprite(x, y, *tile, src.left - anim->Relat_X, src.top - anim->Relat_Y, f.heading,
                                         W * f.scaleX / 32.0f, H * f.scaleY / 16.0f, &src);
}

void cArrowVC::Draw(cShot& shot) {
  const sAnimDefinition* anim = AnimationOf(shot);
  if (anim == nullptr)
    return;
  const cTextureTile* tile = VisualFirstTile(AnimFrameForDirection(*anim, 0));
  const cTextureTile* rowStart = tile;
  // The arrow's frames are the tiles of one texture; a list shorter than the frame draws nothing.
  for (int32_t i = 0; i < shot.frame && tile != nullptr; ++i)
    tile = NextTile(tile, rowStart);
  if (tile == nullptr)
    return;
  const platform::DdRect src{anim->width, anim->height, -1, 0};
  const ViewMetrics v = CurrentView();
  const cPrimyLet& f = shot.flight;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  LinePoint(v, f.x, f.y, f.subX, f.subY, f.height, x1, y1);
  LinePoint(v, f.prevX, f.prevY, f.prevSubX, f.prevSubY, f.prevHeight, x2, y2);
  RenderTarget& target = gDisplay.BackBuffer;
  SetBlendStates(target);
  const float unit = static_cast<float>(v.H) / 19.0f;
  target.DrawArrowSprite(x1, y1, x2, y2, unit * 20.0f, 2.0f * unit, tile, src);
}

void cTorpedoVC::Draw(cShot& shot) {
  const sAnimDefinition* anim = AnimationOf(shot);
  if (anim == nullptr)
    return;
  const ViewMetrics v = CurrentView();
  const cPrimyLet& f = shot.flight;
  Projection p = Project(v, f.x, f.y, f.subX, f.subY);
  const int32_t frame = FrameForHeading(*anim, f.heading);
  p.OY -= TerrainLift(shot, v, f.x, f.y);
  FloatRect src{0, 0, static_cast<float>(anim->width), static_cast<float>(anim->height)};
  const auto W = static_cast<float>(v.W), H = static_cast<float>(v.H);
  FloatRect dst;
  dst.left = (static_cast<float>(anim->Relat_X) + f.offsetX) * W / 32.0f + v.SX + p.DX + p.OX;
  dst.top = (static_cast<float>(anim->Relat_Y) + f.offsetY) * H / 16.0f + v.SY + p.DY + p.OY - H * f.height / 16.0f;
  dst.right = static_cast<float>(anim->width) * W / 32.0f + dst.left;
  dst.bottom = static_cast<float>(anim->height) * H / 16.0f + dst.top;
  const cTextureTile* tile = VisualFirstTile(AnimFrameForDirection(*anim, frame));
  if (tile == nullptr)
    return;
  src.right -= 1.0f;
  src.bottom -= 2.0f;
  RenderTarget& target = gDisplay.BackBuffer;
  SetBlendStates(target);
  AddAtlasOffset(*tile, src);
  target.DrawTrailStrip(dst, tile, src);
}

void cRachejtleVC::Draw(cShot& shot) {
  const sAnimDefinition* anim = AnimationOf(shot);
  if (anim == nullptr)
    return;
  const ViewMetrics v = CurrentView();
  const cPrimyLet& f = shot.flight;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  LinePoint(v, f.x, f.y, f.subX, f.subY, f.height, x1, y1);
  y1 -= TerrainLift(shot, v, f.x, f.y);
  LinePoint(v, f.prevX, f.prevY, f.prevSubX, f.prevSubY, f.prevHeight, x2, y2);
  y2 -= TerrainLift(shot, v, f.prevX, f.prevY);
  // The screen direction of travel; the view squashes the vertical by cos 56 (radians), and the
  // degrees come from 180 / 3.14.
  auto angle = static_cast<float>(
      180.0 - std::atan2(std::cos(56.0) * static_cast<double>(y1 - y2), static_cast<double>(x2 - x1)) *
                  57.3248405456543);
  while (angle < 0.0f)
    angle += 360.0f;
  while (angle > 360.0f)
    angle -= 360.0f;
  const auto frame = static_cast<int32_t>(static_cast<float>(anim->frameCount) * angle / 360.0f);
  FloatRect src{0, 0, static_cast<float>(anim->width), static_cast<float>(anim->height)};
  const cTextureTile* tile = VisualFirstTile(AnimFrameForDirection(*anim, frame));
  if (tile == nullptr)
    return;
  src.right -= 1.0f;
  src.bottom -= 2.0f;
  const Projection p = Project(v, f.x, f.y, f.subX, f.subY);
  const auto W = static_cast<float>(v.W), H = static_cast<float>(v.H);
  FloatRect dst;
  dst.left = (static_cast<float>(anim->Relat_X) + f.offsetX) * W / 32.0f + p.OX + v.SX + p.DX;
  dst.top = (static_cast<float>(anim->Relat_Y) + f.offsetY) * H / 16.0f +
            (static_cast<float>(p.cy) * (H / 16.0f + static_cast<float>(v.H / 2)) + static_cast<float>(7 * v.S) +
             v.SY + p.DY - H * f.height / 16.0f);
  dst.right = (src.right - src.left) * W / 32.0f + dst.left;
  dst.bottom = (src.bottom - src.top) * H / 16.0f + dst.top;
  RenderTarget& target = gDisplay.BackBuffer;
  SetBlendStates(target);
  AddAtlasOffset(*tile, src);
  target.DrawTrailStrip(dst, tile, src);
}

void RegisterVisualControlerPrototypes(SerialArchive& archive) {
  static cDefaultVC defaultVC;
  static cDefaultShotVC defaultShotVC;
  static cOhnivyDestVC ohnivyDestVC;
  static cArrowVC arrowVC;
  static cTorpedoVC torpedoVC;
  static cRachejtleVC rachejtleVC;
  for (cSerializable* prototype : std::initializer_list<cSerializable*>{
           &defaultVC, &defaultShotVC, &ohnivyDestVC, &arrowVC, &torpedoVC, &rachejtleVC})
    archive.RegisterPrototype(prototype);
}
