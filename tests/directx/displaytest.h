// The test base of the graphics suites: a private start directory and the display on a fresh
// software device whose back buffer has a chosen pixel format.
#pragma once

#include "directx/display.h"
#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <memory>

class DisplayTest : public testing::Test {
protected:
  void SetUp() override { UseFormat(kPixelFormatR5G6B5); }

  void TearDown() override {
    gDisplay.ReleaseSurfacePools();
    for (int i = 0; i < 2; ++i)
      gDisplay.StandardSurfaceWidth[i] = gDisplay.StandardSurfaceHeight[i] = 0;
    gDisplay.RegenerationRequested = false;
  }

  void UseFormat(int32_t code) {
    auto device = std::make_unique<platform::DdDevice>();
    device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    gDisplay.UseDevice(std::move(device), code);
  }

  fixtures::TempDirectory dir;
};
