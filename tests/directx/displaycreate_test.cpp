// Display creation in full screen and in a window: the log, the device table and mok.cfg, the
// surfaces, and what is derived from the device (multitexturing, texture limits, the world
// render level, gamma) for several adapters.
#include "directx/display.h"

#include "devicetable.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"
#include "platform/video/clientorigin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Ignores the window handle, which is null in these tests, and gives an origin whose x and y
// differ, so that swapped coordinates would show in the clip rectangle.
void ClientAt200x150(void*, int32_t* x, int32_t* y) {
  *x = 200;
  *y = 150;
}

// Each test starts with a device table that has no rows and with the two world textures on disk. A
// test that creates several displays calls ReleaseCreated between them; the full reset of the
// global display comes with the base class's TearDown.
class DisplayCreateTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    WriteDisplayCreationFiles(dir);
  }
  void TearDown() override {
    // The origin function is set outside the display, and the base reset does not touch it, so it
    // is taken back here before the next test can see it.
    SetClientOriginFunction(nullptr);
    DisplayTest::TearDown();
  }

  // The device settings mok.cfg gives, with the overrides enabled.
  void Config(const std::string& key, const char* value) {
    // Marks the settings store as loaded and puts the value straight into its map, so no mok.cfg
    // has to be written. The base TearDown clears both.
    TheConfig.loaded = 1;
    TheConfig.values[key] = value;
  }

  // What a display release leaves for the next creation in the same run.
  void ReleaseCreated() {
    gDisplay.ReleaseTextures();
    gDisplay.CursorBackground.Release();
    gDisplay.BackBuffer.Release();
    gDisplay.Primary.Release();
    gDisplay.Primary.clipperBlits = false;
    gDisplay.GammaControl = nullptr;
    // Textures and surfaces were released above, so the Direct3D object and then DirectDraw go
    // last, after what was made through them.
    gDisplay.D3D.reset();
    gDisplay.DirectDraw.reset();
  }

  // Closes the logs before reading, so that what was written so far is in mok.log.
  std::string FreshLog() {
    CloseAllLogs();
    return Log();
  }
  // Empties mok.log, so that the next read shows only what follows. Checks that a line is absent
  // need this when an earlier creation in the same test may have logged it.
  void ClearLog() {
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
  }
  // The text may span several lines; it then matches only if those lines stand next to each other
  // in that order.
  bool LogHas(const std::string& text) { return FreshLog().find(text) != std::string::npos; }
};

TEST_F(DisplayCreateTest, FullScreenLogsEveryStep) {
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 1024, 768, 16), 0);
  // The whole log is compared, so an extra, missing or reordered line fails. The texture masks are
  // hexadecimal, red_green_blue with alpha as a fourth part where there is one: f800_7e0_1f is 5,
  // 6 and 5 bits, f00_f0_f_f000 is four bits for each channel.
  EXPECT_EQ(FreshLog(), "Creating fullscreen mode 1024x768\n"
                        "\tDriver:swrast (mok software renderer) 00000001-00000001-00000000-00000001  "
                        "Chipset:00000000-00000000-00000000-00000000 Certification:0 "
                        "GUID:736B6F6D-7277-7361-7400-000000000001\n"
                        "\tVideo mem 67108864/67108864\n"
                        "\tAGP mem 0/0\n"
                        "\tTexture mem 67108864/67108864\n"
                        "\tConfiguration info override:\n"
                        "\t\tHW T&L:Default\n"
                        "\t\tB&W mode:Default\n"
                        "\t\tGuardband:Default\n"
                        "\t\tGamma:Default\n"
                        "\t\tColorize by replace:Default\n"
                        "\t\tDesktops buffer locking:ON\n"
                        "\t\tLoaded textures locking:Default\n"
                        "\t\tMultitextured terrains:Default\n"
                        "\t\tAGP use:Default\n"
                        "\t\tFull redraw:Default\n"
                        "\t\tVideo memory reservation:Default\n"
                        "\t\tFlip independent cursor:Default\n"
                        "\tCreating render target 1024x768 zbuffer:Yes\n"
                        "\t\tEnumerating zbuffer depths\n"
                        "\t\t\t16bit\n"
                        "\t\tEnumaration completed\n"
                        "\t\tCreated HW T&L capable device\n"
                        "\t\tEnumerating texture formats\n"
                        "\t\t\tBit count:16 Mask:f800_7e0_1f\n"
                        "\t\t\tBit count:16 Mask:7c00_3e0_1f\n"
                        "\t\t\tBit count:16 Mask:f00_f0_f_f000\n"
                        "\t\t\tBit count:32 Mask:ff0000_ff00_ff\n"
                        "\t\t\tBit count:32 Mask:ff0000_ff00_ff_ff000000\n"
                        "\t\tEnumaration completed\n"
                        "\t\tGuard band supported\n"
                        "\t\tBW conversion mode possibly supported. Using defered validation\n"
                        "\tGamma support detected\n");
  // Each nested step must take back its indentation; a level left above 0 would indent everything
  // logged afterwards.
  EXPECT_EQ(LogNestingLevel, 0);
  EXPECT_TRUE(gDisplay.FullScreen);
  EXPECT_EQ(gDisplay.Width, 1024);
  EXPECT_EQ(gDisplay.Height, 768);
  EXPECT_EQ(gDisplay.Primary.pixelFormat, kPixelFormatR5G6B5);
  EXPECT_EQ(gDisplay.BackBuffer.pixelFormat, kPixelFormatR5G6B5);
  EXPECT_EQ(gDisplay.Primary.width, 1024);
  EXPECT_EQ(gDisplay.Primary.colorKey, -1);
  EXPECT_EQ(gDisplay.Primary.clip.right, 1024);
  EXPECT_FALSE(gDisplay.Primary.clipperBlits);
  EXPECT_TRUE(gDisplay.BackBuffer.device && gDisplay.BackBuffer.zBuffer);
  EXPECT_EQ(gDisplay.CursorBackground.surface->Width(), 100);
  EXPECT_EQ(gDisplay.MaxTextureWidth, 512) << "the device's 2048 is limited";
  EXPECT_EQ(gDisplay.TerrainMultitexture, 0);
  // 12 is the level the base reset sets, so the default adapter lowers nothing.
  EXPECT_EQ(gDisplay.WorldRenderLevel, 12);
  EXPECT_TRUE(gDisplay.GammaAvailable);
  EXPECT_FALSE(gDisplay.GammaBuggy);
  EXPECT_NE(gDisplay.GammaControl, nullptr);
  // mok.cfg did not exist: the table holds, and the file now says so.
  const std::string cfg = dir.ReadFile("mok.cfg");
  // The newlines on both sides make the search match a complete line, not the end of a longer key
  // or the start of a longer value.
  EXPECT_NE(cfg.find("\nDeviceCfgFileEnabled=no\n"), std::string::npos);
  // This is the one setting that the log above shows as ON while the others are Default.
  EXPECT_NE(cfg.find("\nBufferLockOnDesktops=yes\n"), std::string::npos);
}

TEST_F(DisplayCreateTest, AWindowHasItsOwnBackBufferAndAClipper) {
  // Has to be set before the creation, which takes the window's position on the desktop from it.
  SetClientOriginFunction(&ClientAt200x150);
  ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 640, 480), 0);
  EXPECT_EQ(FreshLog().find("Creating windowed mode 640x480\n\tDriver:swrast"), 0u);
  EXPECT_FALSE(gDisplay.FullScreen);
  EXPECT_TRUE(gDisplay.Primary.clipperBlits);
  EXPECT_TRUE(gDisplay.Primary.surface->Clipper());
  // The clip is in desktop coordinates, the client origin plus the window's size: 200 + 640 = 840
  // and 150 + 480 = 630.
  const DdRect clip = gDisplay.Primary.clip;
  EXPECT_EQ(clip.left, 200);
  EXPECT_EQ(clip.top, 150);
  EXPECT_EQ(clip.right, 840);
  EXPECT_EQ(clip.bottom, 630);
  EXPECT_EQ(gDisplay.Primary.width, 0) << "a window's primary keeps the desktop's size";
  EXPECT_EQ(gDisplay.BackBuffer.surface->Width(), 640);
  EXPECT_TRUE(gDisplay.BackBuffer.device);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(gDisplay.StandardSurfaceWidth[i] + gDisplay.StandardSurfaceHeight[i], 0)
        << "640 x 480 pools nothing";
}

TEST_F(DisplayCreateTest, StandardSurfaceSizesFollowTheResolution) {
  struct Case {
    int32_t width, height, w1, h1, w2, h2;
  };
  // In each row the first size is three times as high as wide (43 * 3 = 129, 55 * 3 = 165, 69 * 3
  // = 207) and the second is square. Full screen and window must give the same sizes.
  const Case cases[] = {
      {800, 600, 43, 129, 40, 40}, {1024, 768, 55, 165, 52, 52}, {1280, 1024, 69, 207, 66, 66}};
  for (const Case& c : cases) {
    for (bool fullScreen : {true, false}) {
      ASSERT_EQ(fullScreen ? gDisplay.CreateFullscreenDisplay(nullptr, c.width, c.height, 16)
                           : gDisplay.CreateWindowedDisplay(nullptr, c.width, c.height),
                0);
      EXPECT_EQ(gDisplay.StandardSurfaceWidth[0], c.w1) << c.width << " " << fullScreen;
      EXPECT_EQ(gDisplay.StandardSurfaceHeight[0], c.h1);
      EXPECT_EQ(gDisplay.StandardSurfaceWidth[1], c.w2);
      EXPECT_EQ(gDisplay.StandardSurfaceHeight[1], c.h2);
      // The standard sizes are not among the fields released here, so the next resolution passes
      // only if its creation sets them again.
      ReleaseCreated();
    }
  }
}

TEST_F(DisplayCreateTest, MultitexturingFollowsTheDeviceUnlessForced) {
  struct Case {
    uint16_t textures;
    const char* setting;
    int32_t mode;
    const char* forcedLine; // or null for none
  };
  // Mode 0 leaves the choice to the device, 1 is forced on and 2 is off. With one texture stage
  // "yes" still gives 1, though the log first says that multitexturing is not supported; "no"
  // gives 2 without a forced line, which appears only when the device could have done it.
  const Case cases[] = {
      {1, "yes", 1, "\tMultitexturing not supported\n\tForced multitextured terrain on\n"},
      {1, "no", 2, nullptr},
      {2, "no", 2, "\tForced multitextured terrain off\n"},
      {2, "default", 0, nullptr},
  };
  for (const Case& c : cases) {
    CurrentAdapterSettings().deviceCaps.maxSimultaneousTextures = c.textures;
    Config("multitexturedterrain", c.setting);
    // Without this the lines of the previous case would still be in the log, and the checks for
    // absent lines below would fail.
    ClearLog();
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
    EXPECT_EQ(gDisplay.TerrainMultitexture, c.mode) << c.textures << c.setting;
    const std::string log = FreshLog();
    // This line depends on the device alone: it is expected for both settings with one texture and
    // for neither with two.
    EXPECT_EQ(log.find("Multitexturing not supported\n") != std::string::npos, c.textures < 2) << log;
    EXPECT_EQ(log.find("Forced multitextured") != std::string::npos, c.forcedLine != nullptr) << log;
    if (c.forcedLine) {
      EXPECT_NE(log.find(c.forcedLine), std::string::npos) << log;
    }
    ReleaseCreated();
  }
}

TEST_F(DisplayCreateTest, TextureLimitsAreRepairedAndCapped) {
  struct Case {
    uint32_t width, height;
    int32_t maxWidth, maxHeight;
    const char* lines;
  };
  // Width and height are treated separately: 1024 is cut to 512 while 300 is below the cap and
  // stays. A reported 0 becomes 256 and is logged for each dimension; an empty text means that no
  // such line may appear.
  const Case cases[] = {
      {1024, 300, 512, 300, ""},
      {0, 0, 256, 256,
       "\tDevice reported invalid maximal texture width. Assuming 256\n"
       "\tDevice reported invalid maximal texture height. Assuming 256\n"},
  };
  for (const Case& c : cases) {
    CurrentAdapterSettings().deviceCaps.maxTextureWidth = c.width;
    CurrentAdapterSettings().deviceCaps.maxTextureHeight = c.height;
    ClearLog();
    ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
    EXPECT_EQ(gDisplay.MaxTextureWidth, c.maxWidth);
    EXPECT_EQ(gDisplay.MaxTextureHeight, c.maxHeight);
    EXPECT_EQ(LogHas("maximal texture"), *c.lines != 0);
    if (*c.lines) {
      EXPECT_TRUE(LogHas(c.lines));
    }
    ReleaseCreated();
  }
}

// The names of the textures in the display's list, oldest first.
std::vector<std::string> TextureNames() {
  std::vector<std::string> names;
  // The list begins with the newest texture. Putting each name in front of those already collected
  // turns the order round: a list of line, flek gives flek, line.
  for (cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
    names.insert(names.begin(), t->fileName);
  return names;
}

// The expected tile limits equal the sizes of the generated files, 128 and 32, so each texture
// fits into a single tile.
TEST_F(DisplayCreateTest, TheWorldTexturesAreMadeResidentWithTheirTileLimits) {
  ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
  // Asserted, not just expected, because the checks below dereference both pointers.
  ASSERT_NE(gDisplay.FlekTexture, nullptr);
  ASSERT_NE(gDisplay.LineTexture, nullptr);
  EXPECT_EQ(TextureNames(), (std::vector<std::string>{"PICTURES/flek.dds", "PICTURES/line.dds"}));
  EXPECT_EQ(gDisplay.FlekTexture->tileWidthOverride, 128);
  EXPECT_EQ(gDisplay.FlekTexture->tileHeightOverride, 128);
  EXPECT_EQ(gDisplay.LineTexture->tileWidthOverride, 32);
  for (cTexture* t : {gDisplay.FlekTexture, gDisplay.LineTexture}) {
    EXPECT_TRUE(t->resident);
    EXPECT_FALSE(t->packing);
  }
  EXPECT_GT(gDisplay.StagingCount[1], 0) << "the tile pools were prepared";
  EXPECT_TRUE(gDisplay.FlekTexture->firstTile && gDisplay.LineTexture->firstTile) << "and both loaded";
}

TEST_F(DisplayCreateTest, TheWorldRenderLevelOnlyGoesDown) {
  // A device that cannot test depth for equality: 11, and the level stays for the next creation.
  CurrentAdapterSettings().deviceCaps.triCaps.zCmpCaps = D3DPCMPCAPS_LESSEQUAL;
  // The adapter now offers only LESSEQUAL as a depth comparison, which takes the level from 12 to
  // 11.
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_EQ(gDisplay.WorldRenderLevel, 11);
  EXPECT_NE(gDisplay.FlekTexture, nullptr) << "11 still draws with the flek texture";
  ReleaseCreated();
  // The full adapter is back, so a level of 11 in the next creation can only be the value kept in
  // the display.
  CurrentAdapterSettings() = DefaultAdapterSettings();
  ClearLog();
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_EQ(gDisplay.WorldRenderLevel, 11);
  EXPECT_TRUE(LogHas("zbuffer:Yes"));
  ReleaseCreated();

  // No depth-only blend: 1, and from then on no z-buffer and no flek texture.
  CurrentAdapterSettings().deviceCaps.triCaps.srcBlendCaps = D3DPBLENDCAPS_ONE;
  // ONE is now the only source blend, and the level falls from 11 to 1. The effects are checked on
  // the following creation, which has the default adapter again, so that they can come only from
  // the kept level.
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_EQ(gDisplay.WorldRenderLevel, 1);
  ReleaseCreated();
  CurrentAdapterSettings() = DefaultAdapterSettings();
  ClearLog();
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_TRUE(LogHas("zbuffer:No"));
  EXPECT_EQ(gDisplay.FlekTexture, nullptr);
  // The exact list also shows that no flek texture was left over from the earlier creations.
  EXPECT_EQ(TextureNames(), std::vector<std::string>{"PICTURES/line.dds"});
}

TEST_F(DisplayCreateTest, MissingDepthOnlyOrAlphaZeroOperationsLowerTheLevelToOne) {
  const std::function<void(D3dPrimCaps&)> devices[] = {
      [](D3dPrimCaps& c) { c.srcBlendCaps = D3DPBLENDCAPS_ONE; },
      [](D3dPrimCaps& c) { c.alphaCmpCaps = D3DPCMPCAPS_GREATER; },
  };
  for (const auto& device : devices) {
    // The level never rises by itself, so without this the second case would find the 1 left by
    // the first and pass without testing anything.
    gDisplay.WorldRenderLevel = 12;
    CurrentAdapterSettings() = DefaultAdapterSettings();
    // Applied to fresh default settings, so that each case lacks just one capability.
    device(CurrentAdapterSettings().deviceCaps.triCaps);
    ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
    EXPECT_EQ(gDisplay.WorldRenderLevel, 1);
    ReleaseCreated();
  }
}

TEST_F(DisplayCreateTest, GammaIsDetectedOrForced) {
  struct Case {
    bool fullScreen;
    const char* setting;
    GammaBehaviour behaviour;
    bool primaryGamma;
    const char* lines;
    bool available, buggy, control;
  };
  // In full screen the setting wins over detection: "yes" makes gamma available even without the
  // primary gamma capability, and "limited" also marks it buggy, while the log still ends with
  // "not detected". In a window "yes" and "no" have no effect and the result follows the device.
  const Case cases[] = {
      {true, "default", GammaBehaviour::Exact, true, "\tGamma support detected\n", true, false, true},
      {true, "default", GammaBehaviour::Shifted, true, "\tGamma support detected\n\tBuggy gamma support\n",
       true, true, true},
      {true, "default", GammaBehaviour::Missing, true, "\tGamma control interface creation failed\n", false,
       false, false},
      {true, "default", GammaBehaviour::Exact, false, "\tGamma support not detected\n", false, false, false},
      {true, "no", GammaBehaviour::Exact, true, "\tForced gamma disabled\n\tGamma support not detected\n",
       false, false, false},
      {true, "yes", GammaBehaviour::Exact, false, "\tForced gamma enabled\n\tGamma support not detected\n",
       true, false, true},
      {true, "limited", GammaBehaviour::Exact, true,
       "\tForced buggy gamma enabled\n\tGamma support not detected\n", true, true, true},
      {false, "no", GammaBehaviour::Exact, true, "\tGamma support detected\n", true, false, true},
      {false, "yes", GammaBehaviour::Exact, false, "\tGamma support not detected\n", false, false, false},
  };
  for (const Case& c : cases) {
    CurrentAdapterSettings().gamma = c.behaviour;
    CurrentAdapterSettings().caps2 = c.primaryGamma ? DDCAPS2_PRIMARYGAMMA : 0;
    Config("gammasupport", c.setting);
    // ReleaseCreated keeps this flag, so the Shifted case would otherwise pass its true on to the
    // cases after it.
    gDisplay.GammaBuggy = false;
    ClearLog();
    ASSERT_EQ(c.fullScreen ? gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16)
                           : gDisplay.CreateWindowedDisplay(nullptr, 800, 600),
              0);
    const std::string log = FreshLog();
    const std::string lines = c.lines;
    const std::string what = std::string(c.fullScreen ? "full " : "window ") + c.setting;
    // Gamma is the last thing a creation logs, so only the end of the log is compared, as long as
    // the expected lines.
    EXPECT_EQ(log.substr(log.size() - lines.size()), lines) << what;
    EXPECT_EQ(gDisplay.GammaAvailable, c.available) << what;
    EXPECT_EQ(gDisplay.GammaBuggy, c.buggy) << what;
    EXPECT_EQ(gDisplay.GammaControl != nullptr, c.control) << what;
    if (c.control && c.behaviour == GammaBehaviour::Exact) {
      // In an identity ramp entry i is i * 257, which spreads 8 bits over 16: entry 1 is 257 and
      // entry 255 is 65535. Only the Exact behaviour is checked this way.
      DdGammaRamp ramp;
      gDisplay.GammaControl->GetGammaRamp(0, ramp);
      EXPECT_EQ(ramp.green[1], 257) << "the test ramp was taken back";
    }
    ReleaseCreated();
    CurrentAdapterSettings() = DefaultAdapterSettings();
  }
}

TEST_F(DisplayCreateTest, OnlyAWindowAppliesTheAgpSetting) {
  Config("useagp", "no");
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_TRUE(gDisplay.UseAgpMemory);
  // The space before the "o" matters: it matches "Forced AGP use off" or "on" but not the "AGP
  // use:" line of the settings list, which is logged in any case.
  EXPECT_FALSE(LogHas("AGP use o"));
  ReleaseCreated();
  ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
  EXPECT_FALSE(gDisplay.UseAgpMemory);
  // The log was not cleared, but the check above found no forced line, so this one comes from the
  // window's creation.
  EXPECT_TRUE(LogHas("\t\tFlip independent cursor:Default\n\tForced AGP use off\n"));
  ReleaseCreated();
  // The forced value stays for the next creations.
  TheConfig.values["useagp"] = "default";
  ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), 0);
  EXPECT_FALSE(gDisplay.UseAgpMemory);
}

TEST_F(DisplayCreateTest, TheMatchingTableRowSettlesTheDevice) {
  // The GUID is the one the software adapter logs, here in lower case. The settings are indexed in
  // the order listed at DeviceRow; those not set stay 0.
  DeviceRow row{1, "736b6f6d-7277-7361-7400-000000000001", "", "", {}};
  row.settings[0] = kConfigNo; // HWTL
  row.settings[2] = kConfigNo; // GUARDBAND
  DeviceRow other{2, "", "00001234---", "", {}};
  other.settings[0] = kConfigYes;
  // Replaces the table without rows from SetUp. The row that does not match comes first and asks
  // for the opposite HWTL value, so taking simply the first row would fail.
  WriteDeviceTable({other, row});
  ASSERT_EQ(gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16), 0);
  EXPECT_EQ(gDisplay.DeviceCaps.HWTL, kConfigNo);
  const std::string log = FreshLog();
  EXPECT_NE(log.find("\t\tHW T&L:OFF\n"), std::string::npos);
  EXPECT_NE(log.find("\t\tForced SWTL\n"), std::string::npos);
  EXPECT_EQ(log.find("Created HW T&L"), std::string::npos);
  EXPECT_NE(log.find("\t\tGuard band support disabled\n\t\tGuard band unsupported\n"), std::string::npos);
  EXPECT_FALSE(gDisplay.BackBuffer.guardBandUsable);
  // The value from the table also reaches mok.cfg, as a complete line.
  EXPECT_NE(dir.ReadFile("mok.cfg").find("\nHWTL=no\n"), std::string::npos);
}

TEST_F(DisplayCreateTest, FailedDirectDrawStepsAreFatal) {
  struct Case {
    bool fullScreen;
    std::function<void(AdapterSettings&)> adapter;
    const char* message;
  };
  const Case cases[] = {
      {true, [](AdapterSettings& s) { s.createResult = E_FAIL; }, "Direct X version 7 or higher not found"},
      {false, [](AdapterSettings& s) { s.createResult = E_FAIL; }, "Direct x version 7 or higher not found"},
      {true,
       [](AdapterSettings& s) {
         std::erase_if(s.modes, [](const DdDisplayMode& m) { return m.width == 1024; });
       },
       "Your graphic card failed to enter mode 1024x768- 16 bit color"},
  };
  for (const Case& c : cases) {
    // Each case starts from the defaults; otherwise the failing createResult of the first cases
    // would end the last one before it reached the display mode.
    CurrentAdapterSettings() = DefaultAdapterSettings();
    c.adapter(CurrentAdapterSettings());
    // The creation runs in a child process that has to exit with code 3, so the display of this
    // process stays untouched and needs no release between cases. The message is a regular
    // expression matched against the child's error output.
    EXPECT_EXIT(c.fullScreen ? gDisplay.CreateFullscreenDisplay(nullptr, 1024, 768, 16)
                             : gDisplay.CreateWindowedDisplay(nullptr, 1024, 768),
                testing::ExitedWithCode(3), c.message);
  }
  // A missing device table ends the program through the table reader.
  CurrentAdapterSettings() = DefaultAdapterSettings();
  // Comes last because no creation in this test can succeed afterwards; SetUp writes the table
  // again for the next test.
  std::remove(dir.File("data/devices.dbf").c_str());
  // The dots are regular expression wildcards, so the one after "data" matches either path
  // separator.
  EXPECT_EXIT(gDisplay.CreateWindowedDisplay(nullptr, 800, 600), testing::ExitedWithCode(3),
              "Nemohu otevrit soubor data.devices.dbf");
}

} // namespace
