// Render target creation with its capability tests, release, the caps-selected state
// operations, and the render-state cache with the scene brackets.
#include "directx/rendertarget.h"

#include "directx/display.h"
#include "directx/dxerror.h"
#include "directx/fpuprecision.h"
#include "platform/video/direct3d.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <cstdio>
#include <cstring>

using namespace platform;

// Builds a Direct3D 7 device over a surface and caches its render states, texture-stage states and
// stage textures. Create sets up the interface, the optional depth buffer, the device, the
// matrices and the capability choices in that order, then marks the cache for sending. The state
// operations turn those choices into cached writes, which reach the device when FlushState
// compares wanted with sent values. Drawing code must therefore flush first, and a state set on
// the device directly would make the cache's record of it wrong. Release drops the device but
// leaves the cached states for a later Create.
platform::PixelFormatDesc ZBufferFormats[3];
bool UseHardwareTnL = true;

namespace {

bool Has(uint32_t caps, uint32_t bit) { return (caps & bit) != 0; }

} // namespace

// Wanted and sent values start at the same marker, 0xFFFFFFFF, so a state nobody has written shows
// no difference to send. The first write of another value differs from the marker and is queued.
// Lowest 255 with highest 0 is an empty range, which the first write narrows to its own state
// number.
RenderTarget::RenderTarget() {
  for (uint32_t s = 0; s < kRenderStateCount; ++s)
    renderSent[s] = renderWanted[s] = 0xFFFFFFFFu;
  for (uint32_t stage = 0; stage < kStageCount; ++stage) {
    stageDirty[stage] = true;
    stageLowest[stage] = 255;
    for (uint32_t s = 0; s < kStageStateCount; ++s)
      stageSent[stage][s] = stageWanted[stage][s] = 0xFFFFFFFFu;
  }
}

RenderTarget::~RenderTarget() = default;

void MakeRenderTargetSurfaceView(const RenderTarget& target, cSurface& view) {
  // Whatever the view held before is let go first, so a view can be reused for another target.
  view.Release();
  view.surface = target.surface;
  view.width = target.width;
  view.height = target.height;
  view.pixelFormat = target.pixelFormat;
  view.caps = target.caps;
  view.clip = target.clip;
  view.colorKey = -1;
  // The pixel format must be copied before this call; a view without a format gets no callbacks.
  if (view.pixelFormat != kPixelFormatNone)
    SetupCallbacks(&view);
}

HRESULT RenderTarget::EnumZBufferFormatsCallback(PixelFormatDesc* format, void*) {
  // Formats without a depth buffer are passed over and the enumeration goes on.
  if (!(format->flags & DDPF_ZBUFFER))
    return kEnumContinue;
  LogPrintf("mok.log", "%dbit\n", static_cast<int>(format->rgbBitCount));
  // For a depth format, DirectDraw reports the depth bits in the field it shares with the RGB bit
  // count. The depth picks the slot, so one enumeration fills at most one of the three.
  switch (format->rgbBitCount) {
  case 16:
    ZBufferFormats[0] = *format;
    break;
  case 24:
    ZBufferFormats[1] = *format;
    break;
  case 32:
    ZBufferFormats[2] = *format;
    break;
  default:
    break;
  }
  // Only the first z-buffer format the driver reports counts.
  return kEnumCancel;
}

// Texture formats are logged and nothing is stored; the enumeration runs on through the whole
// list.
HRESULT RenderTarget::EnumTextureFormatsCallback(PixelFormatDesc* format, void*) {
  if (format->flags & DDPF_RGB) {
    if (format->flags & DDPF_ALPHAPIXELS)
      LogPrintf("mok.log", "Bit count:%d Mask:%x_%x_%x_%x\n", static_cast<int>(format->rgbBitCount),
                format->rBitMask, format->gBitMask, format->bBitMask, format->aBitMask);
    else
      LogPrintf("mok.log", "Bit count:%d Mask:%x_%x_%x\n", static_cast<int>(format->rgbBitCount),
                format->rBitMask, format->gBitMask, format->bBitMask);
  }
  return kEnumContinue;
}

HRESULT RenderTarget::Create(int32_t targetWidth, int32_t targetHeight, bool withZBuffer) {
  FpuPrecisionScope fpu;
  LogPrintf("mok.log", "Creating render target %dx%d zbuffer:%s\n", targetWidth, targetHeight,
            withZBuffer ? "Yes" : "No");
  LogNestScope nest;

  // The Direct3D interface is shared through gDisplay: the first target queries it and later ones
  // reuse it. Without a DirectDraw object the query is replaced by an error result.
  if (!gDisplay.D3D) {
    HRESULT hr =
        gDisplay.DirectDraw ? QueryDirect3D(*gDisplay.DirectDraw, gDisplay.D3D) : DDERR_INVALIDOBJECT;
    if (hr != DD_OK) {
      FatalError("RenderTarget Create Direct3D failed");
      return hr;
    }
  }

  if (withZBuffer) {
    // The slots are global and the callback writes at most one, so results of an earlier
    // enumeration must be cleared or they would be tried again below.
    for (PixelFormatDesc& slot : ZBufferFormats)
      slot = PixelFormatDesc{};
    LogWrite("mok.log", "Enumerating zbuffer depths\n");
    {
      LogNestScope enumeration;
      gDisplay.D3D->EnumZBufferFormats(&RenderTarget::EnumZBufferFormatsCallback, nullptr);
    }
    LogWrite("mok.log", "Enumaration completed\n");
    // The depth buffer takes its size from the surface itself, not from the width and height
    // arguments, because it has to fit the surface it is attached to.
    SurfaceDesc target;
    if (surface)
      surface->GetSurfaceDesc(target);
    // This result is returned when no slot holds a depth format; otherwise the last failed
    // creation or attachment replaces it.
    HRESULT failure = E_FAIL;
    for (const PixelFormatDesc& slot : ZBufferFormats) {
      if (!(slot.flags & DDPF_ZBUFFER))
        continue;
      SurfaceDesc desc;
      desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.caps.caps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
      desc.width = target.width;
      desc.height = target.height;
      desc.pixelFormat = slot;
      DdSurfacePtr made;
      HRESULT hr = gDisplay.DirectDraw->CreateSurface(desc, made);
      if (hr != DD_OK) {
        failure = LogDxError(hr, kRenderTargetSource, __LINE__);
        continue;
      }
      // The depth buffer must be attached before the device is created, since a Direct3D 7 device
      // picks up the attached depth buffer at creation. One that cannot be attached is dropped at
      // the end of this pass.
      hr = surface ? surface->AddAttachedSurface(made) : DDERR_INVALIDOBJECT;
      if (hr == DD_OK) {
        zBuffer = std::move(made);
        break;
      }
      failure = LogDxError(hr, kRenderTargetSource, __LINE__);
    }
    if (!zBuffer) {
      FatalError("ZBuffer creation failed");
      return failure;
    }
  }

  ApplyConfigFlag(gDisplay.DeviceCaps.HWTL, 1, &UseHardwareTnL, 1, "Forced HWTL\n", 0, "Forced SWTL\n");
  // A failure here is not fatal: device stays null and the plain hardware device is tried next.
  // Only when that fails too does Create give up.
  if (UseHardwareTnL && gDisplay.D3D->CreateDevice(D3dDeviceKind::TnLHal, surface, device) == DD_OK)
    LogWrite("mok.log", "Created HW T&L capable device\n");
  if (!device) {
    HRESULT hr = gDisplay.D3D->CreateDevice(D3dDeviceKind::Hal, surface, device);
    if (hr != DD_OK) {
      char text[200];
      std::snprintf(text, sizeof text, "RenderTarget Create Device3D failed. Result:%x(%s)",
                    static_cast<unsigned>(hr), GetDxErrorString(hr));
      FatalError(text);
      return hr;
    }
  }

  D3dViewport7 viewport;
  viewport.width = static_cast<uint32_t>(targetWidth);
  viewport.height = static_cast<uint32_t>(targetHeight);
  viewport.minZ = 0.0f;
  viewport.maxZ = 1.0f;
  if (HRESULT hr = device->SetViewport(viewport); hr != D3D_OK) {
    FatalError("RenderTarget SetViewport failed.");
    return hr;
  }

  LogWrite("mok.log", "Enumerating texture formats\n");
  {
    LogNestScope enumeration;
    gDisplay.D3D->EnumTextureFormats(&RenderTarget::EnumTextureFormatsCallback, nullptr);
  }
  LogWrite("mok.log", "Enumaration completed\n");

  // Maps nearPlane to depth 0 and farPlane to depth 1. With the defaults 1 and 10 the scale is 10
  // / 9 = 1.111; distance 1 gives (1.111 - 1.111) / 1 = 0 and distance 10 gives (11.111 - 1.111) /
  // 10 = 1.
  projectionScale = farPlane / (farPlane - nearPlane);
  worldMatrix = D3dMatrix{};
  worldMatrix.m[0][0] = 1.0f;
  // Flips y, so that world coordinates grow downwards as screen coordinates do.
  worldMatrix.m[1][1] = -1.0f;
  worldMatrix.m[2][2] = 1.0f;
  worldMatrix.m[3][3] = 1.0f;
  viewMatrix = D3dMatrix::Identity();
  projectionMatrix = D3dMatrix{};
  // After the division by distance, x becomes 2x / z, so at distance z the view is z units wide
  // and z units high: at distance 2, x runs from -1 to 1.
  projectionMatrix.m[0][0] = 2.0f;
  projectionMatrix.m[1][1] = 2.0f;
  projectionMatrix.m[2][2] = projectionScale;
  // Copies the view distance into w, which makes the device divide by it.
  projectionMatrix.m[2][3] = 1.0f;
  projectionMatrix.m[3][2] = -projectionScale * nearPlane;
  projectionMatrix.m[3][3] = 0.0f;
  device->SetTransform(D3DTS_WORLD, worldMatrix);
  device->SetTransform(D3DTS_VIEW, viewMatrix);
  device->SetTransform(D3DTS_PROJECTION, projectionMatrix);

  device->GetCaps(&deviceDesc);

  // The guard band must reach more than 300 pixels beyond the target on all four sides. A target
  // 1024 wide needs a right edge above 1324. The result also decides which vertex form the quad
  // batches use.
  guardBandUsable = deviceDesc.guardBandLeft < -300.0f && deviceDesc.guardBandTop < -300.0f &&
                    deviceDesc.guardBandRight > static_cast<float>(targetWidth) + 300.0f &&
                    deviceDesc.guardBandBottom > static_cast<float>(targetHeight) + 300.0f;
  // The configuration is applied after the capability test, which would otherwise overwrite a
  // forced value.
  ApplyConfigFlag(gDisplay.DeviceCaps.GuardBandSupported, 1, &guardBandUsable, 1, "Forced guardband\n", 0,
                  "Guard band support disabled\n");
  LogWrite("mok.log", guardBandUsable ? "Guard band supported\n" : "Guard band unsupported\n");

  // Needs the device, whose capabilities it reads again.
  ChooseCapsOperations();

  clip = DdRect{0, 0, targetWidth, targetHeight};
  pixelFormat = gDisplay.BackBuffer.pixelFormat;
  if (pixelFormat != kPixelFormatNone)
    SetupCallbacks(this);
  width = targetWidth;
  height = targetHeight;

  // The grey conversion needs both texture operations and two stages with two textures at once;
  // lacking one of these gives 0. A 1 is no promise that the device accepts the combination, hence
  // the deferred validation.
  greyConversionMode = Has(deviceDesc.textureOpCaps, D3DTEXOPCAPS_DOTPRODUCT3) &&
                               Has(deviceDesc.textureOpCaps, D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR) &&
                               deviceDesc.maxTextureBlendStages >= 2 &&
                               deviceDesc.maxSimultaneousTextures >= 2
                           ? 1
                           : 0;
  ApplyConfigFlag(gDisplay.DeviceCaps.BWButtons, 4, &greyConversionMode, 1, "Forced BW mode on\n", 0,
                  "Forced BW mode off\n");
  LogWrite("mok.log", greyConversionMode != 0
                          ? "BW conversion mode possibly supported. Using defered validation\n"
                          : "BW conversion mode unsupported\n");

  // On a second Create most initial values equal the cached wanted ones, so writing them again
  // would queue nothing. Forgetting the sent values marks the touched states dirty, which gets
  // them to the new device at the next flush.
  ForgetSentState();
  WriteInitialState();
  colorKey = -1;
  return 0;
}

void RenderTarget::ChooseCapsOperations() {
  D3dDeviceDesc7 caps;
  device->GetCaps(&caps);
  const D3dPrimCaps& tri = caps.triCaps;
  // ZERO / ONE keeps the target's colour whatever the source holds. The second pair does so where
  // the source alpha is 0, so its callers depend on the vertex or texture alpha.
  if (Has(tri.srcBlendCaps, D3DPBLENDCAPS_ZERO) && Has(tri.destBlendCaps, D3DPBLENDCAPS_ONE))
    depthOnlyBlend = DepthOnlyBlendVariant::ZeroOne;
  else if (Has(tri.srcBlendCaps, D3DPBLENDCAPS_SRCALPHA) && Has(tri.destBlendCaps, D3DPBLENDCAPS_INVSRCALPHA))
    depthOnlyBlend = DepthOnlyBlendVariant::SrcAlphaInvSrcAlpha;
  else
    depthOnlyBlend = DepthOnlyBlendVariant::None;

  // The three comparisons are different ways to pass alpha 0 alone; AlphaZeroTest supplies the
  // matching reference value.
  if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_LESSEQUAL))
    alphaZeroTest = AlphaZeroTestVariant::LessEqual;
  else if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_EQUAL))
    alphaZeroTest = AlphaZeroTestVariant::Equal;
  else if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_LESS))
    alphaZeroTest = AlphaZeroTestVariant::Less;
  else
    alphaZeroTest = AlphaZeroTestVariant::None;

  if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_GREATER))
    alphaThresholdTest = AlphaThresholdVariant::Greater;
  else if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_GREATEREQUAL))
    alphaThresholdTest = AlphaThresholdVariant::GreaterEqual;
  else
    alphaThresholdTest = AlphaThresholdVariant::None;

  // The three choices have the same effect, with the reference set in EnableAlphaTest.
  if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_GREATER))
    enableAlphaTest = EnableAlphaTestVariant::Greater;
  else if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_GREATEREQUAL))
    enableAlphaTest = EnableAlphaTestVariant::GreaterEqual;
  else if (Has(tri.alphaCmpCaps, D3DPCMPCAPS_NOTEQUAL))
    enableAlphaTest = EnableAlphaTestVariant::NotEqual;
  else
    enableAlphaTest = EnableAlphaTestVariant::None;

  // Mode 2 multiplies the target by the source colour, mode 1 by its inverse, so a source that
  // darkens in one mode must be inverted for the other.
  if (Has(tri.srcBlendCaps, D3DPBLENDCAPS_ZERO) && Has(tri.destBlendCaps, D3DPBLENDCAPS_SRCCOLOR))
    multiplyBlendMode = 2;
  else if (Has(tri.srcBlendCaps, D3DPBLENDCAPS_ZERO) && Has(tri.destBlendCaps, D3DPBLENDCAPS_INVSRCCOLOR))
    multiplyBlendMode = 1;
  else
    multiplyBlendMode = 0;

  // Reads alphaThresholdTest, so it must follow that choice.
  thresholdDepthEqualSupported = alphaThresholdTest != AlphaThresholdVariant::None &&
                                 Has(tri.zCmpCaps, D3DPCMPCAPS_EQUAL) &&
                                 Has(tri.zCmpCaps, D3DPCMPCAPS_LESSEQUAL);
}

// Fills the cache and sends nothing itself. The alpha function and reference are left out, because
// the operations that switch the alpha test on write both.
void RenderTarget::WriteInitialState() {
  static constexpr uint32_t kInitial[][2] = {
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_AMBIENT, 0x00FFFFFF},
      {D3DRS_CLIPPING, 1},
      {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_DITHERENABLE, 1},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_LIGHTING, 0},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_SPECULARENABLE, 0},
      {D3DRS_ZBIAS, 0},
      {D3DRS_ZENABLE, 0},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
  };
  for (const auto& state : kInitial)
    SetRenderStateCached(state[0], state[1]);
  Stage0SelectTexture(true);
  // Stage 0 is the one texture stage left active; a multitexture pass has to enable later stages
  // itself.
  for (uint32_t stage = 1; stage < kStageCount; ++stage) {
    SetTextureStageStateCached(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetTextureStageStateCached(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}

void RenderTarget::ForgetSentState() {
  // With the sent textures cleared, FlushState binds any wanted texture that is not null again.
  for (int stage = 0; stage < 2; ++stage)
    sentTexture[stage].reset();
  for (uint32_t s = 0; s < kRenderStateCount; ++s) {
    renderSent[s] = 0xFFFFFFFFu;
    // Untouched states stay clean, so their marker value is not sent to the device as if it were a
    // real setting.
    if (renderTouched[s])
      renderDirty[s] = renderAnyDirty = true;
  }
  // The range is opened to the full table because touched states may lie anywhere in it.
  renderLowest = 0;
  renderHighest = kRenderStateCount - 1;
  for (uint32_t stage = 0; stage < kStageCount; ++stage) {
    bool touched = false;
    for (uint32_t s = 0; s < kStageStateCount; ++s) {
      stageSent[stage][s] = 0xFFFFFFFFu;
      if (stageStateTouched[stage][s])
        stageStateDirty[stage][s] = touched = true;
    }
    if (touched) {
      stageDirty[stage] = stageAnyDirty = true;
      stageLowest[stage] = 0;
      stageHighest[stage] = kStageStateCount - 1;
    }
  }
}

void RenderTarget::Release() {
  if (device) {
    // A Direct3D 7 device holds references to its bound textures, so both stages are unbound
    // before it goes. The device is released before the depth buffer it draws with.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device.reset();
  }
  if (zBuffer) {
    // The depth buffer is detached while the surface still exists; the base class releases the
    // surface last.
    if (surface)
      surface->DeleteAttachedSurface(0, zBuffer.get());
    zBuffer.reset();
  }
  cSurface::Release();
}

// ---- caps-selected operations ----

void RenderTarget::DepthOnlyBlend(bool on) {
  if (depthOnlyBlend == DepthOnlyBlendVariant::None)
    return;
  // Switching off leaves the blend factors as they were last set, so a later user of blending must
  // write its own pair.
  if (!on) {
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
    return;
  }
  const bool zeroOne = depthOnlyBlend == DepthOnlyBlendVariant::ZeroOne;
  SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  SetRenderStateCached(D3DRS_SRCBLEND, zeroOne ? D3DBLEND_ZERO : D3DBLEND_SRCALPHA);
  SetRenderStateCached(D3DRS_DESTBLEND, zeroOne ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

void RenderTarget::AlphaZeroTest(bool on) {
  if (alphaZeroTest == AlphaZeroTestVariant::None)
    return;
  if (!on) {
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    return;
  }
  SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
  // LESSEQUAL 0, EQUAL 0 and LESS 1 accept the same texels: alpha 0 passes and alpha 1 fails.
  switch (alphaZeroTest) {
  case AlphaZeroTestVariant::LessEqual:
    SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
    SetRenderStateCached(D3DRS_ALPHAREF, 0);
    break;
  case AlphaZeroTestVariant::Equal:
    SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
    SetRenderStateCached(D3DRS_ALPHAREF, 0);
    break;
  default:
    SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    SetRenderStateCached(D3DRS_ALPHAREF, 1);
    break;
  }
}

void RenderTarget::Stage0SelectTexture(bool on) {
  // Off changes nothing; the caller chooses the operations that replace this selection.
  if (!on)
    return;
  // The second arguments are set to diffuse although SELECTARG1 ignores them, so a later switch to
  // MODULATE needs only the operations changed.
  SetTextureStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  SetTextureStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  SetTextureStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  SetTextureStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void RenderTarget::AlphaThresholdTest(bool on) {
  if (alphaThresholdTest == AlphaThresholdVariant::None)
    return;
  if (!on) {
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    return;
  }
  SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
  // The two variants differ at alpha 80 itself: GREATER rejects it and GREATEREQUAL accepts it.
  // Alpha 81 passes both.
  SetRenderStateCached(D3DRS_ALPHAFUNC, alphaThresholdTest == AlphaThresholdVariant::Greater
                                            ? D3DCMP_GREATER
                                            : D3DCMP_GREATEREQUAL);
  SetRenderStateCached(D3DRS_ALPHAREF, 80);
}

void RenderTarget::EnableAlphaTest() {
  // Reference 0 suits GREATER and NOTEQUAL; GREATEREQUAL needs 1, or alpha 0 would pass as well.
  uint32_t function = 0, reference = 0;
  switch (enableAlphaTest) {
  case EnableAlphaTestVariant::None:
    return;
  case EnableAlphaTestVariant::Greater:
    function = D3DCMP_GREATER;
    break;
  case EnableAlphaTestVariant::GreaterEqual:
    function = D3DCMP_GREATEREQUAL;
    reference = 1;
    break;
  case EnableAlphaTestVariant::NotEqual:
    function = D3DCMP_NOTEQUAL;
    break;
  }
  SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
  SetRenderStateCached(D3DRS_ALPHAFUNC, function);
  SetRenderStateCached(D3DRS_ALPHAREF, reference);
}

// ---- the cache ----

void RenderTarget::SetRenderStateCached(uint32_t state, uint32_t value) {
  if (state >= kRenderStateCount)
    return;
  // Marked before the equality test, so that a state counts as written even when its value does
  // not change; ForgetSentState and a forced flush rely on this.
  renderTouched[state] = true;
  if (renderWanted[state] == value)
    return;
  renderAnyDirty = true;
  renderDirty[state] = true;
  renderWanted[state] = value;
  const auto s = static_cast<int32_t>(state);
  // Widens the range FlushState scans. After a flush, writing states 27 and then 19 leaves it at
  // 19 to 27.
  if (s < renderLowest)
    renderLowest = s;
  if (s > renderHighest)
    renderHighest = s;
}

void RenderTarget::SetTextureStageStateCached(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= kStageCount || state >= kStageStateCount)
    return;
  // Works as the render-state write does, with a separate range and dirty flag for each stage so
  // that a flush can skip unchanged stages.
  stageStateTouched[stage][state] = true;
  if (stageWanted[stage][state] == value)
    return;
  stageAnyDirty = true;
  stageDirty[stage] = true;
  stageStateDirty[stage][state] = true;
  stageWanted[stage][state] = value;
  const auto s = static_cast<int32_t>(state);
  if (s < stageLowest[stage])
    stageLowest[stage] = s;
  if (s > stageHighest[stage])
    stageHighest[stage] = s;
}

void RenderTarget::SetTextureCached(uint32_t stage, const DdSurfacePtr& texture) {
  // No dirty flag is needed, as FlushState compares wanted and sent textures directly. Stages
  // above 1 are ignored.
  if (stage < 2 && wantedTexture[stage] != texture)
    wantedTexture[stage] = texture;
}

void RenderTarget::SetZEnable(bool on) { SetRenderStateCached(D3DRS_ZENABLE, on ? 1 : 0); }

bool RenderTarget::FlushState(bool force) {
  // Without a device nothing is marked as sent, so the pending writes wait for the next one.
  if (!device)
    return false;
  for (uint32_t stage = 0; stage < 2; ++stage) {
    // Textures are compared on each flush, outside the dirty ranges, and a texture change alone
    // does not make the result true.
    if (wantedTexture[stage] != sentTexture[stage] || force) {
      device->SetTexture(stage, wantedTexture[stage]);
      sentTexture[stage] = wantedTexture[stage];
    }
  }
  bool sent = false;
  if (renderAnyDirty) {
    for (int32_t s = renderLowest; s <= renderHighest; ++s) {
      // A state changed from 1 to 0 and back to 1 between flushes is dirty, yet equals what the
      // device has, so it is not sent. Force resends touched states, but within the current range
      // and only if something was written since the last flush.
      if ((renderDirty[s] && renderWanted[s] != renderSent[s]) || (force && renderTouched[s])) {
        device->SetRenderState(static_cast<uint32_t>(s), renderWanted[s]);
        renderDirty[s] = false;
        renderSent[s] = renderWanted[s];
        sent = true;
      }
    }
    renderAnyDirty = false;
    // Lowest above highest makes the range empty again. Keeping the old bounds would still be
    // correct but would rescan those states.
    renderLowest = 255;
    renderHighest = 0;
  }
  if (stageAnyDirty) {
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
      // A stage with no write since the last flush is skipped, under force as well.
      if (!stageDirty[stage])
        continue;
      for (int32_t s = stageLowest[stage]; s <= stageHighest[stage]; ++s) {
        if ((stageStateDirty[stage][s] && stageWanted[stage][s] != stageSent[stage][s]) ||
            (force && stageStateTouched[stage][s])) {
          device->SetTextureStageState(stage, static_cast<uint32_t>(s), stageWanted[stage][s]);
          stageStateDirty[stage][s] = false;
          stageSent[stage][s] = stageWanted[stage][s];
          sent = true;
        }
      }
      stageDirty[stage] = false;
      stageLowest[stage] = 255;
      stageHighest[stage] = 0;
    }
    stageAnyDirty = false;
  }
  return sent;
}

HRESULT RenderTarget::BeginScene() {
  if (!device)
    return DDERR_INVALIDOBJECT;
  const HRESULT hr = device->BeginScene();
  // inScene follows the device's answer, because the draw routines use it to decide whether they
  // may draw.
  if (hr == D3D_OK)
    inScene = true;
  return hr;
}

HRESULT RenderTarget::EndScene() {
  // Cleared before the device is checked, so drawing stops even when there is no device or its
  // EndScene fails.
  inScene = false;
  if (!device)
    return DDERR_INVALIDOBJECT;
  return device->EndScene();
}
