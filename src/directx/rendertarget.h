// The Direct3D render target: a surface with a Direct3D 7 device bound to it, its optional
// z-buffer, the fixed camera, the state operations chosen by the device's capabilities, the
// vertex colours of the draw routines and the cache through which every render state,
// texture-stage state and stage texture reaches the device.
#pragma once

#include "directx/surface.h"
#include "platform/video/d3ddevice.h"
#include "platform/video/d3dtypes.h"

#include <cstdint>
#include <memory>

// The z-buffer formats found by the enumeration, for 16, 24 and 32 bits.
extern platform::PixelFormatDesc ZBufferFormats[3];
// Whether render targets try the transform-and-lighting device; the -L switch clears it.
extern bool UseHardwareTnL;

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

private:
  void ChooseCapsOperations();
  void WriteInitialState();
  // A device made again has its own defaults, not what the cache sent to the old one: forget
  // what was sent and mark every state ever written for sending.
  void ForgetSentState();
};
