// The test base of the graphics suites: a private start directory and the display on a fresh
// software device whose back buffer has a chosen pixel format; after each test the display,
// the adapter settings, the settings store and the log nesting are as a new run has them.
#pragma once

#include "directx/display.h"
#include "fixtures/tempdir.h"
#include "utils/config.h"
#include "utils/log.h"

#include <gtest/gtest.h>

#include <memory>

// Puts the global display back to what its constructor made, releasing what a creation made.
inline void ResetDisplay() {
  gDisplay.CursorBackground.Release();
  gDisplay.BackBuffer.Release();
  gDisplay.Primary.Release();
  gDisplay.Primary.clipperBlits = false;
  gDisplay.Primary.width = gDisplay.Primary.height = 0;
  gDisplay.Primary.colorKey = -1;
  gDisplay.Primary.clip = platform::DdRect{};
  gDisplay.ReleaseSurfacePools();
  for (int i = 0; i < 2; ++i)
    gDisplay.StandardSurfaceWidth[i] = gDisplay.StandardSurfaceHeight[i] = 0;
  gDisplay.RegenerationRequested = false;
  gDisplay.GammaControl = nullptr;
  gDisplay.D3D.reset();
  gDisplay.DirectDraw.reset();
  gDisplay.DeviceCaps = DeviceCapsRecord{};
  gDisplay.Width = gDisplay.Height = 0;
  gDisplay.GammaAvailable = gDisplay.GammaBuggy = false;
  gDisplay.FullScreen = false;
  gDisplay.MaxTextureWidth = gDisplay.MaxTextureHeight = 0;
  gDisplay.WorldRenderLevel = 12;
  gDisplay.UseAgpMemory = true;
  gDisplay.TerrainMultitexture = 0;
  gDisplay.TextureServices = DisplayTextureServices{};
  platform::CurrentAdapterSettings() = platform::DefaultAdapterSettings();
  UseHardwareTnL = true;
  TheConfig.values.clear();
  TheConfig.loaded = 0;
  LogNestingLevel = 0;
}

class DisplayTest : public testing::Test {
protected:
  void SetUp() override { UseFormat(kPixelFormatR5G6B5); }

  void TearDown() override { ResetDisplay(); }

  void UseFormat(int32_t code) {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), code);
  }

  std::string Log() const { return dir.ReadFile("mok.log"); }

  fixtures::TempDirectory dir;
};
