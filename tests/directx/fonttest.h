// The base of the font suites: a windowed 800 x 600 display with the transparent colour set,
// and helpers that write glyph pages and layout files under PICTURES/FONTS/.
#pragma once

#include "devicetable.h"
#include "directx/cursor.h"
#include "directx/font.h"
#include "fixtures/displaytest.h"
#include "fixtures/fontpage.h"

#include <string>

class FontTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    WriteDisplayCreationFiles(dir);
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
    SetTransparentColor();
  }
  void TearDown() override {
    FreeFonts();
    gDisplay.ReleaseResources();
    DisplayTest::TearDown();
  }

  // Writes NAME.bmp or NAME.dds with NAME.txt; returns the two paths.
  std::pair<std::string, std::string> WriteFont(const std::string& name,
                                                const fixtures::FontPageLayout& layout, bool dds,
                                                int32_t tileSize = 256) {
    const std::string page = "PICTURES/FONTS/" + name + (dds ? ".dds" : ".bmp");
    const std::string text = "PICTURES/FONTS/" + name + ".txt";
    dir.WriteFile(page, dds ? fixtures::FontPageDds(layout, tileSize) : fixtures::FontPageBmp(layout));
    dir.WriteFile(text, fixtures::FontLayoutText(layout));
    return {page, text};
  }

  // The display pixel of a colour.
  static uint32_t Pixel(uint32_t rgb) {
    return rGBToColor(gDisplay.BackBuffer.pixelFormat, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
  }
};
