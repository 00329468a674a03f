// The Direct3D render target: a surface with a Direct3D 7 device bound to it, its optional
// z-buffer, the fixed camera, the state operations chosen by the device's capabilities, the
// vertex colours of the draw routines and the cache through which every render state,
// texture-stage state and stage texture reaches the device.
#pragma once

#include "directx/surface.h"
#include "directx/texture.h"
#include "platform/video/d3ddevice.h"
#include "platform/video/d3dtypes.h"

#include <cstdint>
#include <memory>

// The z-buffer formats found by the enumeration, for 16, 24 and 32 bits.
extern platform::PixelFormatDesc ZBufferFormats[3];
// Whether render targets try the transform-and-lighting device; the -L switch clears it.
extern bool UseHardwareTnL;

// The four corners of a map diamond in screen pixels, in the order the map quads take them.
struct QuadCorners {
  int32_t topX = 0, topY = 0;
  int32_t rightX = 0, rightY = 0;
  int32_t leftX = 0, leftY = 0;
  int32_t bottomX = 0, bottomY = 0;
};

// The write cursor of one locked quad batch (quadbatch.h owns the buffers). The limits are the
// room the lock gave; an append that does not fit is dropped.
struct QuadBatch {
  uint8_t* vertices = nullptr; // null while the batch is not locked
  uint16_t* indices = nullptr;
  int32_t vertexCount = 0; // vertices in the buffer, earlier ranges included
  int32_t indexCount = 0;
  int32_t baseIndex = 0; // the index of the next vertex, counted from the range's first
  int32_t vertexLimit = 0;
  int32_t indexLimit = 0;
};

class RenderTarget : public cSurface {
public:
  static constexpr uint32_t kRenderStateCount = 200;
  static constexpr uint32_t kStageCount = 8;
  static constexpr uint32_t kStageStateCount = 40;

  // Chosen at creation for each caps-selected operation; None does nothing.
  enum class DepthOnlyBlendVariant { None, ZeroOne, SrcAlphaInvSrcAlpha };
  enum class AlphaZeroTestVariant { None, LessEqual, Equal, Less };
  enum class AlphaThresholdVariant { None, Greater, GreaterEqual };
  enum class EnableAlphaTestVariant { None, Greater, GreaterEqual, NotEqual };

  // Touches no device: the fields take their initial values, the cache its initial state.
  RenderTarget();
  ~RenderTarget();

  // Binds a device to the surface, which the caller made with the 3D-device capability. 0 on
  // success; otherwise the failing result after a fatal error.
  HRESULT Create(int32_t targetWidth, int32_t targetHeight, bool withZBuffer);
  // Unbinds both stages, releases the device and the z-buffer,
  // then the surface as cSurface does. The cache stays.
  void Release() override;

  static HRESULT EnumZBufferFormatsCallback(platform::PixelFormatDesc* format, void* context);
  static HRESULT EnumTextureFormatsCallback(platform::PixelFormatDesc* format, void* context);

  // The caps-selected operations; each writes through the cache and flushes nothing.
  void DepthOnlyBlend(bool on);
  void AlphaZeroTest(bool on);
  void Stage0SelectTexture(bool on);
  void AlphaThresholdTest(bool on);
  // Lets only texels whose alpha is not zero pass.
  void EnableAlphaTest();

  // The cache. A write records the wanted value; FlushState sends what differs from what the
  // device was last given, within the range of state numbers written since the last flush.
  void SetRenderStateCached(uint32_t state, uint32_t value);
  void SetTextureStageStateCached(uint32_t stage, uint32_t state, uint32_t value);
  void SetTextureCached(uint32_t stage, const platform::DdSurfacePtr& texture);
  void SetZEnable(bool on);
  // True when at least one state value was sent. Force sends both textures and every state
  // ever written within the dirty ranges.
  bool FlushState(bool force);
  HRESULT BeginScene();
  HRESULT EndScene();

  // The depth plane of sprites: d clamped to 0..1 (negative or NaN gives 0) is the distance
  // 7d + 2, with its reciprocal and depth-buffer value. SetSpriteDistance takes the distance.
  void SetSpriteDepth(float d);
  void SetSpriteDistance(float z);

  // Alpha blending with source alpha and stage 0 taking (texture, diffuse) by the operations.
  void BlendedStage0(uint32_t colorOp, uint32_t alphaOp);

  // Tile walks and sprites (sprites.cpp). A destination of zero width or height means the
  // source's natural size, written back; no source means the texture's full picture.
  void DrawTextureTiles(FloatRect& dst, cTexture* texture, const FloatRect* src);
  void DrawTextureTilesRect(platform::DdRect* dst, cTexture* texture, const platform::DdRect* src);
  void DrawTextureTilesTwoPass(FloatRect& dst, cTexture* texture, const FloatRect* src);
  void DrawSprite(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha, float brightness);
  void DrawSpriteRect(platform::DdRect* dst, cTexture* texture, const platform::DdRect* src, uint8_t alpha,
                      float brightness);
  void DrawSpriteTinted(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha, uint8_t red,
                        uint8_t green, uint8_t blue, float brightness);
  void DrawSpriteRectTinted(platform::DdRect* dst, cTexture* texture, const platform::DdRect* src,
                            uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, float brightness);
  void DrawSpriteRotated(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t firstAlpha,
                         uint8_t secondAlpha, uint8_t red, uint8_t green, uint8_t blue, float brightness);
  // The sprite's shape in one colour (0x00RRGGBB).
  void DrawSpriteColorized(FloatRect& dst, cTexture* texture, const FloatRect* src, uint8_t alpha,
                           uint32_t color);
  // Untextured quads in the fixed camera; no rectangle means the whole target.
  HRESULT FillRectBlended(uint8_t red, uint8_t green, uint8_t blue, const platform::DdRect* rect,
                          uint8_t alpha);
  HRESULT DrawColoredQuad3D(uint8_t red, uint8_t green, uint8_t blue, const platform::DdRect* rect,
                            uint8_t alpha);
  // A band between two screen points, as wide as the view's tile width / 16.
  HRESULT DrawUnitOverlay(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
                          uint8_t blue, uint8_t alpha);

  // One textured quad per call (tilequads.cpp); rectangles are (left, top, right, bottom), the
  // source in pixels of the tile's surface. 0 outside a scene, else the draw's result.
  HRESULT DrawTileQuad(const FloatRect& dst, const cTextureTile* tile, const FloatRect& src);
  HRESULT DrawTileQuadRect(const platform::DdRect& dst, const cTextureTile* tile,
                           const platform::DdRect& src);
  // Once at distance 5.5 on equal depth in the second diffuse colour, then at distance 9.
  HRESULT DrawTrailStrip(const FloatRect& dst, const cTextureTile* tile, const FloatRect& src);
  HRESULT DrawOrientedSprite(float x, float y, const cTextureTile& tile, int32_t pivotX, int32_t pivotY,
                             float angle, float scaleX, float scaleY, const platform::DdRect* src);
  HRESULT DrawArrowSprite(float x0, float y0, float x1, float y1, float lengthFactor, float halfWidth,
                          const cTextureTile* tile, const platform::DdRect& src);

  // Map diamonds (mapquads.cpp, terrainquads.cpp). Colours and alphas are in the order top,
  // left, right, bottom, centre. 0 outside a scene, else the draw's result.
  HRESULT DrawTexturedQuad(const QuadCorners& corners, const uint32_t colors[5], const cTextureTile* tile,
                           const platform::DdRect* textureRect, bool rotate);
  HRESULT DrawTerrainQuad(const QuadCorners& corners, const uint32_t colors[5], const cTextureTile* tile,
                          const FloatRect& textureRect);
  HRESULT AddQuadToBatch(const QuadCorners& corners, const uint32_t colors[5], const FloatRect& textureRect);
  HRESULT AddPlainQuadToBatch(const QuadCorners& corners, const uint32_t colors[5],
                              const FloatRect& textureRect);
  HRESULT DrawTerrainQuadMultitextured(const QuadCorners& corners, const uint32_t colors[5],
                                       const cTextureTile* transition, const cTextureTile* terrain,
                                       const platform::DdRect& transitionRect, const FloatRect& terrainRect,
                                       bool rotate);
  HRESULT DrawTerrainQuadBlended(const QuadCorners& corners, const uint32_t colors[5],
                                 const cTextureTile* terrain, const FloatRect& terrainRect,
                                 const uint8_t alphas[5]);

  std::unique_ptr<platform::D3dDevice> device;
  platform::DdSurfacePtr zBuffer;
  platform::D3dDeviceDesc7 deviceDesc;
  bool guardBandUsable = false;
  // 0 none, 1 ZERO / INVSRCCOLOR, 2 ZERO / SRCCOLOR; the world drawing lowers it when the
  // device refuses its multiply pass.
  int32_t multiplyBlendMode = 0;
  EnableAlphaTestVariant enableAlphaTest = EnableAlphaTestVariant::None;
  platform::D3dMatrix worldMatrix;
  platform::D3dMatrix viewMatrix;
  platform::D3dMatrix projectionMatrix;
  float spriteDistance = 2.0f;
  float projectionScale = 0.0f;
  float nearPlane = 1.0f;
  float farPlane = 10.0f;
  float spriteRhw = 0.5f;
  float spriteZ = 0.0f;
  float redMultiplier = 1.0f;
  float greenMultiplier = 1.0f;
  float blueMultiplier = 1.0f;
  bool clipToView = false;
  DepthOnlyBlendVariant depthOnlyBlend = DepthOnlyBlendVariant::None;
  AlphaZeroTestVariant alphaZeroTest = AlphaZeroTestVariant::None;
  AlphaThresholdVariant alphaThresholdTest = AlphaThresholdVariant::None;
  bool thresholdDepthEqualSupported = false;
  // 0 unsupported, 1 possibly supported (validated before its first use).
  int32_t greyConversionMode = 0;

  // The cache: stage textures sent and wanted.
  platform::DdSurfacePtr sentTexture[2];
  platform::DdSurfacePtr wantedTexture[2];
  bool renderAnyDirty = true;
  bool renderDirty[kRenderStateCount] = {};
  bool renderTouched[kRenderStateCount] = {};
  uint32_t renderSent[kRenderStateCount];
  uint32_t renderWanted[kRenderStateCount];
  int32_t renderHighest = 0;
  int32_t renderLowest = 255;
  bool stageAnyDirty = false;
  bool stageDirty[kStageCount];
  bool stageStateDirty[kStageCount][kStageStateCount] = {};
  bool stageStateTouched[kStageCount][kStageStateCount] = {};
  uint32_t stageSent[kStageCount][kStageStateCount];
  uint32_t stageWanted[kStageCount][kStageStateCount];
  int32_t stageHighest[kStageCount] = {};
  int32_t stageLowest[kStageCount];

  // Vertex colours of the quad builders.
  bool perCornerColors = false;
  uint32_t diffuseColor = 0xFFFFFFFFu;
  uint32_t secondDiffuseColor = 0;
  uint32_t cornerColors[4] = {};
  uint32_t specularColor = 0;
  bool mapQuadSpecular = false;
  uint8_t blackTriangleMask = 0;
  bool inScene = false;

  // Written by the world layer: the map view's screen rectangle (the sprite clip while
  // clipToView is set) and its current tile size in pixels.
  platform::DdRect viewRect;
  int32_t viewTileWidth = 0;
  int32_t viewTileHeight = 0;
  // The quad batches of the two vertex forms: screen (guard band usable) and world.
  QuadBatch screenBatch;
  QuadBatch worldBatch;

private:
  void ChooseCapsOperations();
  void WriteInitialState();
  // A device made again has its own defaults, not what the cache sent to the old one: forget
  // what was sent and mark every state ever written for sending.
  void ForgetSentState();
};

// Makes view a surface over the render target's own DirectDraw surface (the same pixels, size,
// format and clip, no colour key), so that code drawing through cSurface draws into the target.
// The view is not on the display's list of live surfaces; releasing it leaves the target as it is.
void MakeRenderTargetSurfaceView(const RenderTarget& target, cSurface& view);
