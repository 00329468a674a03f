// The test base of the picture suites: the drawing base of the graphics suites (the back buffer
// as a 160 x 96 render target, textures from generated files, the reference rasteriser) with
// the desktop on it, and a manual clock behind the process clock; the game clock's time is set
// by hand. Pictures are written into the start directory.
#pragma once

#include "directx/drawtest.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/manualclock.h"
#include "fixtures/video/avifixture.h"
#include "papers2/book.h"
#include "papers2/image.h"
#include "papers2/paper.h"
#include "platform/clock.h"
#include "scripting/nativevariable.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <functional>
#include <string>
#include <vector>

class PictureTest : public DrawTest {
protected:
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;

  void SetUp() override {
    DrawTest::SetUp();
    previousClock = platform::SetClockSource(&clock);
    clock.Set(5000);
    gGameClock.now = 1000;
    gDarkening = 1.0f;
    gMouseX = gMouseY = 0;
    gMouseButtons = 0;
    gLastChar = 0;
  }
  void TearDown() override {
    gBook.Clear();
    gBook.renderTarget = nullptr;
    gBook.mouseOverGui = gBook.buttonUnderMouse = 0;
    DrawTest::TearDown();
    platform::SetClockSource(previousClock);
  }

  // The back buffer as the desktop's render target. In a scene for drawing pictures directly;
  // the desktop's own passes open their scenes themselves.
  void StartDesktop(bool inScene) {
    MakeTarget();
    if (!inScene)
      rt().EndScene();
    gBook.Init(&rt());
  }

  // A 24-bit BMP file whose pixel (x, y) is f(x, y) as 0xRRGGBB.
  void WriteBmp(const std::string& name, int32_t w, int32_t h, const std::function<uint32_t(int, int)>& f) {
    fixtures::BmpLayout layout;
    layout.width = w;
    layout.height = h;
    layout.bitsPerPixel = 24;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        layout.pixels.push_back(f(x, y));
    dir.WriteFile(name, fixtures::WriteBmp(layout));
  }
  // A 5-6-5 "DDS " file (opaque) whose texel (x, y) comes from f.
  void WriteDds(const std::string& name, int32_t w, int32_t h, const std::function<uint16_t(int, int)>& f) {
    std::vector<uint16_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels.push_back(f(x, y));
    dir.WriteFile(name, fixtures::WriteDds16(w, h, false, pixels));
  }
  // Raw 24-bit frames: the green channel of row 0 is the frame number.
  void WriteAvi(const std::string& name, int32_t w, int32_t h, int32_t frames, uint32_t microSecPerFrame) {
    fixtures::AviLayout layout = fixtures::RawAvi(w, h, 24, frames);
    layout.microSecPerFrame = microSecPerFrame;
    dir.WriteFile(name, fixtures::WriteAvi(layout));
  }

  static uint32_t Color(uint32_t rgb) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255, 255);
  }
  static uint32_t Pixel(cSurface& s, int32_t x, int32_t y) { return s.GetPixelLocked(x, y); }
  static uint32_t Screen(int32_t x, int32_t y) { return Pixel(rt(), x, y); }
};
