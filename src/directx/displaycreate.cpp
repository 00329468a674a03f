// Creation of the display in full screen and in a window: the DirectDraw object, the adapter's
// identity and the device settings, the primary and the back buffer, the render target, and the
// state that later drawing consults (multitexturing, texture limits, the world render level,
// gamma).
#include "directx/display.h"

#include "directx/dxerror.h"
#include "platform/video/clientorigin.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {

// The two standard surface sizes of a resolution; other sizes pool nothing.
void SetStandardSizes(cDisplay& d, int32_t width, int32_t height) {
  struct Sizes {
    int32_t width, height, w1, h1, w2, h2;
  };
  static constexpr Sizes kSizes[] = {
      {800, 600, 43, 129, 40, 40},
      {1024, 768, 55, 165, 52, 52},
      {1280, 1024, 69, 207, 66, 66},
  };
  Sizes chosen{0, 0, 0, 0, 0, 0};
  for (const Sizes& s : kSizes)
    if (s.width == width && s.height == height)
      chosen = s;
  d.StandardSurfaceWidth[0] = chosen.w1;
  d.StandardSurfaceHeight[0] = chosen.h1;
  d.StandardSurfaceWidth[1] = chosen.w2;
  d.StandardSurfaceHeight[1] = chosen.h2;
}

void IdentifyAdapter(cDisplay& d, DdDeviceIdentifier& id) {
  id = DdDeviceIdentifier{};
  d.DirectDraw->GetDeviceIdentifier(id, 0);
  const DeviceGuid g = GuidFromBytes(id.deviceGuid);
  const auto part = [&](int i) {
    return static_cast<unsigned>((id.driverVersion >> (16 * (3 - i))) & 0xFFFF);
  };
  LogPrintf("mok.log",
            "Driver:%s (%s) %8.8X-%8.8X-%8.8X-%8.8X  Chipset:%8.8X-%8.8X-%8.8X-%8.8X Certification:%d "
            "GUID:%8.8X-%4.4X-%4.4X-%2.2X%2.2X-%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X\n",
            id.driver, id.description, part(0), part(1), part(2), part(3), id.vendorId, id.deviceId,
            id.subSysId, id.revision, static_cast<int>(id.whqlLevel), g.data1, g.data2, g.data3, g.data4[0],
            g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

void LogMemory(cDisplay& d) {
  struct Query {
    const char* format;
    uint32_t caps;
  };
  static constexpr Query kQueries[] = {
      {"Video mem %d/%d\n", DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM},
      {"AGP mem %d/%d\n", DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_TEXTURE},
      {"Texture mem %d/%d\n", DDSCAPS_TEXTURE},
  };
  for (const Query& q : kQueries) {
    DdSurfaceCaps caps;
    caps.caps = q.caps;
    // A failed query reports 0/0.
    uint32_t total = 0, free = 0;
    d.DirectDraw->GetAvailableVidMem(caps, &total, &free);
    LogPrintf("mok.log", q.format, static_cast<int>(free), static_cast<int>(total));
  }
}

void SetSurfaceFormat(cSurface& s) {
  PixelFormatDesc format;
  s.surface->GetPixelFormat(format);
  s.pixelFormat = PixelFormatFromMasks(format);
  SetupCallbacks(&s);
}

// The primary's clip rectangle: the main window's client area on the screen.
void SetPrimaryClip(cDisplay& d, void* window, int32_t width, int32_t height) {
  int32_t x = 0, y = 0;
  ClientOriginOnScreen(window, &x, &y);
  d.Primary.clip = DdRect{x, y, x + width, y + height};
}

// Whether one channel of a read-back ramp shows the levels that were set: some entry with a
// high byte of 0 or a low byte that is not 0, and some entry whose high byte is not 0.
bool ChannelAnswers(const uint16_t* channel) {
  bool lowOrZero = false, high = false;
  for (int i = 0; i < 256; ++i) {
    const uint16_t v = channel[i];
    if ((v >> 8) == 0 || (v & 0xFF) != 0)
      lowOrZero = true;
    if ((v >> 8) != 0)
      high = true;
  }
  return lowOrZero && high;
}

// Queries the primary's gamma control; false (and nothing set) when it has none.
bool QueryGammaControl(cDisplay& d) {
  DdGammaControl* control = nullptr;
  if (!d.Primary.surface || d.Primary.surface->GetGammaControl(control) != DD_OK) {
    d.GammaControl = nullptr;
    return false;
  }
  d.GammaControl = control;
  return true;
}

void TestGamma(cDisplay& d) {
  if (!QueryGammaControl(d)) {
    LogWrite("mok.log", "Gamma control interface creation failed\n");
    d.GammaAvailable = false;
    d.GammaBuggy = false;
    return;
  }
  d.GammaBuggy = false;
  LogWrite("mok.log", "Gamma support detected\n");
  DdGammaRamp saved, test, readBack;
  d.GammaControl->GetGammaRamp(0, saved);
  for (int i = 0; i < 256; ++i)
    test.red[i] = test.green[i] = test.blue[i] = static_cast<uint16_t>(i * 256);
  d.GammaControl->SetGammaRamp(0, test);
  d.GammaControl->GetGammaRamp(0, readBack);
  d.GammaControl->SetGammaRamp(0, saved);
  if (!ChannelAnswers(readBack.red) || !ChannelAnswers(readBack.green) || !ChannelAnswers(readBack.blue)) {
    LogWrite("mok.log", "Buggy gamma support\n");
    d.GammaBuggy = true;
  }
}

// A texture of the world drawing: tiles of at most the size, surfaces of its own rather than
// cells of shared pages, kept resident like fonts and terrains. Loaded with the tile pools.
cTexture* CreateDisplayTexture(cDisplay& d, const char* name, int32_t tileSize) {
  cTexture* texture = d.CreateTexture(name, nullptr);
  if (texture) {
    texture->tileWidthOverride = texture->tileHeightOverride = tileSize;
    texture->packing = false;
    texture->resident = true;
  }
  return texture;
}

// The steps after the render target that both modes share: multitexturing, the cursor
// background, the size, the texture limits, the world render level and its textures.
void DeriveDrawingState(cDisplay& d, int32_t width, int32_t height, bool fullScreen, void* window) {
  RenderTarget& target = d.BackBuffer;
  if (!target.device)
    d.WorldRenderLevel = 0;

  d.TerrainMultitexture = 0;
  if (target.deviceDesc.maxSimultaneousTextures < 2) {
    LogWrite("mok.log", "Multitexturing not supported\n");
    d.TerrainMultitexture = 2;
  }
  ApplyConfigFlag(d.DeviceCaps.MultitexturedTerrain, 4, &d.TerrainMultitexture, 1,
                  "Forced multitextured terrain on\n", 2, "Forced multitextured terrain off\n");

  if (fullScreen) {
    SetPrimaryClip(d, window, width, height);
    d.Primary.width = width;
    d.Primary.height = height;
    d.Primary.colorKey = -1;
  }
  d.CursorBackground.CreateWithCaps(100, 100, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, true);
  d.Width = width;
  d.Height = height;

  D3dDeviceDesc7 caps;
  if (target.device && target.device->GetCaps(&caps) == D3D_OK) {
    d.MaxTextureWidth = static_cast<int32_t>(std::min<uint32_t>(caps.maxTextureWidth, 0x7FFFFFFF));
    d.MaxTextureHeight = static_cast<int32_t>(std::min<uint32_t>(caps.maxTextureHeight, 0x7FFFFFFF));
    if (d.MaxTextureWidth == 0) {
      d.MaxTextureWidth = 256;
      LogWrite("mok.log", "Device reported invalid maximal texture width. Assuming 256\n");
    }
    if (d.MaxTextureHeight == 0) {
      d.MaxTextureHeight = 256;
      LogWrite("mok.log", "Device reported invalid maximal texture height. Assuming 256\n");
    }
    d.MaxTextureWidth = std::min(d.MaxTextureWidth, 512);
    d.MaxTextureHeight = std::min(d.MaxTextureHeight, 512);
  } else {
    d.MaxTextureWidth = d.MaxTextureHeight = 64;
  }

  if (target.device) {
    if (d.WorldRenderLevel == 12 && !target.thresholdDepthEqualSupported)
      d.WorldRenderLevel = 11;
    if (target.depthOnlyBlend == RenderTarget::DepthOnlyBlendVariant::None ||
        target.alphaZeroTest == RenderTarget::AlphaZeroTestVariant::None)
      d.WorldRenderLevel = 1;
  }
  if (d.WorldRenderLevel >= 10) {
    d.FlekTexture = CreateDisplayTexture(d, "PICTURES/flek.dds", 128);
    if (!d.FlekTexture)
      d.WorldRenderLevel = 1;
  }
  d.LineTexture = CreateDisplayTexture(d, "PICTURES/line.dds", 32);
}

void SettleGamma(cDisplay& d, bool fullScreen) {
  DdCaps caps;
  d.DirectDraw->GetCaps(&caps, nullptr);
  d.GammaAvailable = (caps.caps2 & DDCAPS2_PRIMARYGAMMA) != 0;
  const ConfigOption setting = fullScreen ? d.DeviceCaps.GammaSupport : kConfigDefault;
  switch (setting) {
  case kConfigYes:
    LogWrite("mok.log", "Forced gamma enabled\n");
    d.GammaBuggy = false;
    d.GammaAvailable = true;
    break;
  case kConfigNo:
    LogWrite("mok.log", "Forced gamma disabled\n");
    d.GammaAvailable = false;
    break;
  case kConfigLimited:
    LogWrite("mok.log", "Forced buggy gamma enabled\n");
    d.GammaAvailable = true;
    d.GammaBuggy = true;
    break;
  default:
    break;
  }
  if (d.GammaAvailable && setting == kConfigDefault) {
    TestGamma(d);
    return;
  }
  LogWrite("mok.log", "Gamma support not detected\n");
  // A forced mode still needs the control to set ramps through; it is taken without the test.
  if (d.GammaAvailable)
    QueryGammaControl(d);
}

// The DirectDraw object at its cooperative level, the adapter's identity and memory in the
// log, and the device settings for it.
void OpenDirectDraw(cDisplay& d, void* window, uint32_t level, const char* missingText) {
  if (DdDevice::Create(d.DirectDraw) != DD_OK)
    FatalError(missingText);
  if (d.DirectDraw->SetCooperativeLevel(window, level) != DD_OK)
    FatalError("display SetCooperativeLevel failed");
  DdDeviceIdentifier id;
  IdentifyAdapter(d, id);
  LogMemory(d);
  d.DeviceCaps.DeviceCapsDatabase(id);
  d.DeviceCaps.ApplyDeviceConfigOverrides();
  d.DeviceCaps.LogDeviceConfig();
}

// The render target over the back buffer and everything derived after it.
HRESULT FinishDisplay(cDisplay& d, void* window, int32_t width, int32_t height, bool fullScreen) {
  if (HRESULT hr = d.BackBuffer.Create(width, height, d.WorldRenderLevel >= 10); hr != 0)
    return hr;
  DeriveDrawingState(d, width, height, fullScreen, window);
  SettleGamma(d, fullScreen);
  d.CreateStagingSurfaces();
  return 0;
}

} // namespace

HRESULT cDisplay::CreateFullscreenDisplay(void* window, int32_t displayWidth, int32_t displayHeight,
                                          int32_t bitsPerPixel) {
  LogPrintf("mok.log", "Creating fullscreen mode %dx%d\n", displayWidth, displayHeight);
  LogNestScope nest;
  SetStandardSizes(*this, displayWidth, displayHeight);
  FullScreen = true;

  OpenDirectDraw(*this, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_FPUPRESERVE,
                 "Direct X version 7 or higher not found");

  if (DirectDraw->SetDisplayMode(displayWidth, displayHeight, bitsPerPixel, 0, 0) != DD_OK) {
    char text[128];
    std::snprintf(text, sizeof text, "Your graphic card failed to enter mode %dx%d- 16 bit color",
                  displayWidth, displayHeight);
    FatalError(text);
  }

  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.backBufferCount = 1;
  desc.caps.caps =
      DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  if (DirectDraw->CreateSurface(desc, Primary.surface) != DD_OK)
    FatalError("display CreatePrimary/Back Surface failed");
  SetSurfaceFormat(Primary);
  DdSurfaceCaps backCaps;
  backCaps.caps = DDSCAPS_BACKBUFFER;
  if (Primary.surface->GetAttachedSurface(backCaps, BackBuffer.surface) != DD_OK)
    FatalError("display GetAttachemendSurface failed");
  SetSurfaceFormat(BackBuffer);

  return FinishDisplay(*this, window, displayWidth, displayHeight, true);
}

HRESULT cDisplay::CreateWindowedDisplay(void* window, int32_t displayWidth, int32_t displayHeight) {
  LogPrintf("mok.log", "Creating windowed mode %dx%d\n", displayWidth, displayHeight);
  LogNestScope nest;
  SetStandardSizes(*this, displayWidth, displayHeight);
  FullScreen = false;

  OpenDirectDraw(*this, window, DDSCL_NORMAL | DDSCL_FPUPRESERVE, "Direct x version 7 or higher not found");
  ApplyConfigFlag(DeviceCaps.UseAGP, 1, &UseAgpMemory, 1, "Forced AGP use on\n", 0, "Forced AGP use off\n");

  // A windowed primary is the desktop, and the frame goes into it at the client's place: the
  // software device's desktop grows to hold the whole client, so that no part of a window larger
  // than it (1280 x 1024 on the default 1024 x 768) is cut.
  {
    int32_t x = 0, y = 0;
    ClientOriginOnScreen(window, &x, &y);
    SurfaceDesc desktop;
    if (DirectDraw->GetDisplayMode(desktop) == DD_OK) {
      const int64_t right = int64_t{std::max(x, 0)} + displayWidth,
                    bottom = int64_t{std::max(y, 0)} + displayHeight;
      if (right > desktop.width || bottom > desktop.height)
        DirectDraw->SetDesktop(static_cast<int32_t>(std::max<int64_t>(right, desktop.width)),
                               static_cast<int32_t>(std::max<int64_t>(bottom, desktop.height)),
                               desktop.pixelFormat);
    }
  }
  SurfaceDesc primary;
  primary.flags = DDSD_CAPS;
  primary.caps.caps = DDSCAPS_PRIMARYSURFACE;
  if (DirectDraw->CreateSurface(primary, Primary.surface) != DD_OK)
    FatalError("display CreatePrimary Surface failed");
  SetSurfaceFormat(Primary);
  SetPrimaryClip(*this, window, displayWidth, displayHeight);

  SurfaceDesc back;
  back.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  back.width = static_cast<uint32_t>(displayWidth);
  back.height = static_cast<uint32_t>(displayHeight);
  back.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  if (DirectDraw->CreateSurface(back, BackBuffer.surface) != DD_OK)
    FatalError("display CreateBack Surface failed");
  SetSurfaceFormat(BackBuffer);

  std::shared_ptr<DdClipper> clipper;
  if (DirectDraw->CreateClipper(0, clipper) != DD_OK)
    FatalError("CreateClipper failed");
  if (clipper->SetHWnd(0, window) != DD_OK)
    FatalError("SetHWnd FAILED");
  if (Primary.surface->SetClipper(clipper) != DD_OK)
    FatalError("SetClipper FAILED");
  // The clipper cuts blits onto the primary to the window; the creation's own reference goes.
  Primary.clipperBlits = true;
  clipper.reset();

  return FinishDisplay(*this, window, displayWidth, displayHeight, false);
}
