// Render targets: creation with its log and capability tests, the caps-selected operations on
// several devices, release, and exactly what the state cache sends to a device.
#include "directx/rendertarget.h"

#include "fixtures/displaytest.h"
#include "platform/video/direct3d.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace platform;

// Writes every state and texture call that reaches a device, as "R27=1", "T0:1=2" and "X0:+"
// (a texture) or "X0:0" (none), separated by blanks.
struct Recorder : D3dCallObserver {
  // Grows until Take empties it, so calls from several flushes, and from several targets in one
  // test, run together in the order they reached the device.
  std::string calls;
  // The blank goes in only between two calls, so the text can be compared whole with an expected
  // string such as "R15=0 R27=0".
  void Add(const std::string& call) { calls += (calls.empty() ? "" : " ") + call; }
  void OnRenderState(uint32_t state, uint32_t value) override {
    Add("R" + std::to_string(state) + "=" + std::to_string(value));
  }
  void OnTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
    Add("T" + std::to_string(stage) + ":" + std::to_string(state) + "=" + std::to_string(value));
  }
  void OnTexture(uint32_t stage, const DdSurface* texture) override {
    Add("X" + std::to_string(stage) + (texture ? ":+" : ":0"));
  }
  // Returns the text and empties it in one step, so each expectation covers only the calls since
  // the previous Take.
  std::string Take() { return std::exchange(calls, std::string()); }
};

// What the first flush after a creation sends: the initial render states in ascending order,
// then the stage states.
const std::string kInitialState =
    "R7=0 R8=3 R9=2 R14=1 R15=0 R19=5 R20=6 R22=1 R23=4 R26=1 R27=0 R28=0 R29=0 "
    "R47=0 R136=1 R137=0 R139=16777215 "
    "T0:1=2 T0:2=2 T0:3=0 T0:4=2 T0:5=2 T0:6=0 "
    "T1:1=1 T1:4=1 T2:1=1 T2:4=1 T3:1=1 T3:4=1 T4:1=1 T4:4=1 "
    "T5:1=1 T5:4=1 T6:1=1 T6:4=1 T7:1=1 T7:4=1";

// Tests make their own targets on the stack, while the recorder is a fixture member. It therefore
// outlives each device that holds a pointer to it as observer, including during Release, which
// still sends calls.
class RenderTargetTest : public DisplayTest {
protected:
  // Small on purpose of the expectations: the size appears as "64x32" in the log, sets the guard
  // band limits, and one pixel more than this width is enough to make the viewport fail.
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 32;

  // New adapter settings for the DirectDraw object and the Direct3D object queried next.
  void Adapter(const std::function<void(AdapterSettings&)>& change) {
    // The settings are changed in place, so whatever an earlier call changed stays in force unless
    // it is overwritten or the defaults are put back.
    change(CurrentAdapterSettings());
    gDisplay.D3D.reset();
    UseFormat(kPixelFormatR5G6B5);
  }

  // Gives the target a surface it can draw into.
  void MakeSurface(RenderTarget& target) {
    SurfaceDesc desc;
    // The flags name the fields that are filled in. The pixel format is not among them, so its
    // choice is left to the DirectDraw object.
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kWidth;
    desc.height = kHeight;
    // DirectDraw requires the 3DDEVICE capability on a surface that a Direct3D device is to render
    // into.
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, target.surface), DD_OK);
  }

  // Creates the target without a z-buffer and gives what the creation logged.
  std::string CreatedLog(RenderTarget& target) {
    // The log is closed before the file is emptied, so that the text returned belongs to this
    // creation alone, and closed again after Create so that the file is complete when it is read.
    CloseAllLogs();
    dir.WriteFile("mok.log", "");
    MakeSurface(target);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_EQ(target.Create(kWidth, kHeight, false), 0);
    CloseAllLogs();
    return Log();
  }

  // A created target whose initial state has reached the device, recorded from then on.
  void Created(RenderTarget& target, bool zBuffer = false) {
    MakeSurface(target);
    ASSERT_EQ(target.Create(kWidth, kHeight, zBuffer), 0);
    // Flushing before the observer is attached keeps the long initial state out of the recording.
    // A test then sees only differences from that state.
    target.FlushState(false);
    target.device->SetObserver(&recorder);
    // Drops what an earlier target left in the shared recorder, for instance the "X0:0 X1:0" that
    // its Release sent.
    recorder.Take();
  }

  Recorder recorder;
};

TEST_F(RenderTargetTest, CreationLogsItsStepsAndSetsTheFixedCamera) {
  RenderTarget target;
  MakeSurface(target);
  ASSERT_EQ(target.Create(kWidth, kHeight, false), 0);
  EXPECT_EQ(Log(), "Creating render target 64x32 zbuffer:No\n"
                   "\tCreated HW T&L capable device\n"
                   "\tEnumerating texture formats\n"
                   "\t\tBit count:16 Mask:f800_7e0_1f\n"
                   "\t\tBit count:16 Mask:7c00_3e0_1f\n"
                   "\t\tBit count:16 Mask:f00_f0_f_f000\n"
                   "\t\tBit count:32 Mask:ff0000_ff00_ff\n"
                   "\t\tBit count:32 Mask:ff0000_ff00_ff_ff000000\n"
                   "\tEnumaration completed\n"
                   "\tGuard band supported\n"
                   "\tBW conversion mode possibly supported. Using defered validation\n");
  // Each indented section of the log has been closed again; a level left open would indent
  // whatever is logged next.
  EXPECT_EQ(LogNestingLevel, 0);
  EXPECT_FALSE(target.zBuffer);
  EXPECT_EQ(target.width, kWidth);
  EXPECT_EQ(target.pixelFormat, kPixelFormatR5G6B5);
  EXPECT_EQ(target.colorKey, -1);
  D3dMatrix projection;
  target.device->GetTransform(D3DTS_PROJECTION, &projection);
  // These are the terms of a perspective projection with the near plane at 1 and the far plane at
  // 10: far / (far - near) = 10/9 and -near * far / (far - near) = -10/9. The zero in the last
  // element makes w depend on z alone.
  EXPECT_FLOAT_EQ(projection.m[2][2], 10.0f / 9.0f);
  EXPECT_FLOAT_EQ(projection.m[3][2], -10.0f / 9.0f);
  EXPECT_EQ(projection.m[3][3], 0.0f);
  D3dMatrix world;
  target.device->GetTransform(D3DTS_WORLD, &world);
  // A scale of -1 turns the y axis over.
  EXPECT_EQ(world.m[1][1], -1.0f);
  target.Release();
}

TEST_F(RenderTargetTest, AZBufferOfTheFirstReportedDepthIsAttached) {
  // 24 comes before 16, so the result shows that the order of the report decides, not the smallest
  // depth or the depth of the colour format.
  Adapter([](AdapterSettings& s) { s.zBufferDepths = {24, 16}; });
  RenderTarget target;
  MakeSurface(target);
  ASSERT_EQ(target.Create(kWidth, kHeight, true), 0);
  ASSERT_TRUE(target.zBuffer);
  EXPECT_EQ(target.zBuffer->Format().rgbBitCount, 24u);
  EXPECT_EQ(target.surface->ZBuffer(), target.zBuffer);
  // A position of 0 makes this a prefix test: the depth enumeration has to come before the device
  // creation, and the lines after that are left to other tests.
  EXPECT_EQ(Log().find("Creating render target 64x32 zbuffer:Yes\n"
                       "\tEnumerating zbuffer depths\n"
                       "\t\t24bit\n"
                       "\tEnumaration completed\n"
                       "\tCreated HW"),
            0u);
  // Release clears target.surface. This second reference keeps the surface alive so that its
  // z-buffer link can be checked afterwards.
  const DdSurfacePtr surface = target.surface;
  target.Release();
  EXPECT_FALSE(target.device || target.zBuffer || target.surface);
  EXPECT_FALSE(surface->ZBuffer()) << "the z-buffer is detached";
}

TEST_F(RenderTargetTest, FatalCreationFailures) {
  struct Case {
    std::function<void(AdapterSettings&)> adapter;
    bool zBuffer;
    int32_t width;
    const char* message;
  };
  // One way to fail for each step. With depths {8, 16} the 8 is taken and the creation ends there,
  // without a try at 16. The last case leaves the adapter alone and asks for a viewport 65 wide on
  // a surface 64 wide.
  const Case cases[] = {
      {[](AdapterSettings& s) {
         s.zBufferDepths = {8, 16};
       },
       true, kWidth, "ZBuffer creation failed"},
      {[](AdapterSettings& s) { s.direct3DResult = E_FAIL; }, false, kWidth,
       "RenderTarget Create Direct3D failed"},
      {[](AdapterSettings& s) { s.halDeviceResult = DDERR_OUTOFVIDEOMEMORY; }, false, kWidth,
       "RenderTarget Create Device3D failed. Result:8876017c\\(DDERR_OUTOFVIDEOMEMORY\\)"},
      {[](AdapterSettings&) {}, false, kWidth + 1, "RenderTarget SetViewport failed."},
  };
  for (const Case& c : cases) {
    Adapter(c.adapter);
    // With the transform and lighting device ruled out, the plain device is the only one tried, so
    // its error code is the one reported.
    UseHardwareTnL = false;
    // The block runs in a child process, because Create ends the process with code 3 on these
    // failures. The message is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
          RenderTarget target;
          MakeSurface(target);
          target.Create(c.width, kHeight, c.zBuffer);
        },
        testing::ExitedWithCode(3), c.message);
    // The cases change different fields. Without this the E_FAIL of the second case would still
    // stop the third before it reached the device creation.
    CurrentAdapterSettings() = DefaultAdapterSettings();
  }
}

TEST_F(RenderTargetTest, TheTransformAndLightingDeviceIsTriedOnlyWhenAllowed) {
  struct Case {
    bool flag;
    ConfigOption setting;
    bool tnlExists;
    const char* forcedLine; // or null
    bool tnlCreated;
  };
  // The flag decides only while the setting is the default; Yes and No override it in either
  // direction and log a "Forced" line. In the last case the device is allowed but does not exist,
  // and creation still succeeds.
  const Case cases[] = {
      {true, kConfigDefault, true, nullptr, true},       {false, kConfigDefault, true, nullptr, false},
      {true, kConfigNo, true, "\tForced SWTL\n", false}, {false, kConfigYes, true, "\tForced HWTL\n", true},
      {true, kConfigDefault, false, nullptr, false},
  };
  for (const Case& c : cases) {
    Adapter([&](AdapterSettings& s) { s.tnlDevice = c.tnlExists; });
    UseHardwareTnL = c.flag;
    gDisplay.DeviceCaps.HWTL = c.setting;
    RenderTarget target;
    const std::string log = CreatedLog(target);
    EXPECT_EQ(log.find("Created HW T&L capable device") != std::string::npos, c.tnlCreated) << log;
    EXPECT_EQ(log.find("Forced") != std::string::npos, c.forcedLine != nullptr) << log;
    if (c.forcedLine) {
      EXPECT_NE(log.find(c.forcedLine), std::string::npos) << log;
    }
    EXPECT_TRUE(target.device) << "the plain device is the fall-back";
    target.Release();
  }
}

TEST_F(RenderTargetTest, GuardBandNeedsMoreThan300PixelsOnEverySide) {
  struct Case {
    float left, top, right, bottom;
    ConfigOption setting;
    bool usable;
    const char* lines;
  };
  const float w = kWidth, h = kHeight;
  // The limits are strict. For the 64 pixel width the left edge must lie below -300 and the right
  // edge above 364, so -301 and 365 pass while -300 or 364 fail. Yes accepts a band that is too
  // small, No refuses one that is large enough, and Limited accepts a sufficient one just as the
  // default does.
  const Case cases[] = {
      {-301, -301, w + 301, h + 301, kConfigDefault, true, "\tGuard band supported\n"},
      {-300, -301, w + 301, h + 301, kConfigDefault, false, "\tGuard band unsupported\n"},
      {-301, -301, w + 300, h + 301, kConfigDefault, false, "\tGuard band unsupported\n"},
      {-300, -300, w, h, kConfigYes, true, "\tForced guardband\n\tGuard band supported\n"},
      {-301, -301, w + 301, h + 301, kConfigNo, false,
       "\tGuard band support disabled\n\tGuard band unsupported\n"},
      {-301, -301, w + 301, h + 301, kConfigLimited, true, "\tGuard band supported\n"},
  };
  for (const Case& c : cases) {
    Adapter([&](AdapterSettings& s) {
      s.deviceCaps.guardBandLeft = c.left;
      s.deviceCaps.guardBandTop = c.top;
      s.deviceCaps.guardBandRight = c.right;
      s.deviceCaps.guardBandBottom = c.bottom;
    });
    gDisplay.DeviceCaps.GuardBandSupported = c.setting;
    RenderTarget target;
    const std::string log = CreatedLog(target);
    EXPECT_EQ(target.guardBandUsable, c.usable) << c.left << " " << c.right;
    // The lines are matched together with their neighbours, so an additional guard band line fails
    // the test as well as a missing one.
    EXPECT_NE(log.find(std::string("\tEnumaration completed\n") + c.lines + "\tBW"), std::string::npos)
        << log;
    target.Release();
  }
}

TEST_F(RenderTargetTest, TheCapsChooseEachStateOperation) {
  const D3dPrimCaps full = D3dFullCaps().triCaps;
  // The four strings are what the device receives after the operation; an empty one means that the
  // operation sends nothing with these caps.
  struct Case {
    const char* name;
    D3dPrimCaps caps;
    const char* depthOnly;
    const char* alphaZero;
    const char* threshold;
    const char* enableTest;
    int32_t multiplyMode;
    bool thresholdDepthEqual;
  };
  // The fall-backs keep the meaning by adjusting the reference value. "Alpha is zero" is LESSEQUAL
  // 0 (R25=4), else EQUAL 0 (3), else LESS 1 (2). "Alpha is not zero" is GREATER 0 (5), else
  // GREATEREQUAL 1 (7), else NOTEQUAL 0 (6). The threshold has no third choice, so "last choices"
  // sends nothing. In "second choices" the depth-only blend sends just R27=1, as the factors stay
  // at their initial 5 and 6. The depth-equal flag needs both the EQUAL depth test and a usable
  // threshold comparison.
  const Case cases[] = {
      {"everything", full, "R19=1 R20=2 R27=1", "R15=1 R24=0 R25=4", "R15=1 R24=80 R25=5",
       "R15=1 R24=0 R25=5", 2, true},
      {"second choices",
       {full.zCmpCaps, D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_SRCALPHA,
        D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_INVSRCCOLOR, D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_GREATEREQUAL},
       "R27=1",
       "R15=1 R24=0 R25=3",
       "R15=1 R24=80 R25=7",
       "R15=1 R24=1 R25=7",
       1,
       true},
      {"last choices",
       {D3DPCMPCAPS_LESSEQUAL, D3DPBLENDCAPS_ONE, D3DPBLENDCAPS_ONE, D3DPCMPCAPS_LESS | D3DPCMPCAPS_NOTEQUAL},
       "",
       "R15=1 R24=1 R25=2",
       "",
       "R15=1 R24=0 R25=6",
       0,
       false},
      {"no alpha compare",
       {full.zCmpCaps, full.srcBlendCaps, full.destBlendCaps, 0},
       "R19=1 R20=2 R27=1",
       "",
       "",
       "",
       2,
       false},
      {"no depth equal",
       {D3DPCMPCAPS_LESSEQUAL, full.srcBlendCaps, full.destBlendCaps, full.alphaCmpCaps},
       "R19=1 R20=2 R27=1",
       "R15=1 R24=0 R25=4",
       "R15=1 R24=80 R25=5",
       "R15=1 R24=0 R25=5",
       2,
       false},
  };
  for (const Case& c : cases) {
    Adapter([&](AdapterSettings& s) { s.deviceCaps.triCaps = c.caps; });
    const std::function<void(RenderTarget&)> operations[] = {
        [](RenderTarget& t) { t.DepthOnlyBlend(true); }, [](RenderTarget& t) { t.AlphaZeroTest(true); },
        [](RenderTarget& t) { t.AlphaThresholdTest(true); }, [](RenderTarget& t) { t.EnableAlphaTest(); }};
    const char* expected[] = {c.depthOnly, c.alphaZero, c.threshold, c.enableTest};
    // A fresh target for each operation, since states cached by one would hide the same values
    // written by the next. R24=0 shows up because the initial state does not include R24.
    for (int i = 0; i < 4; ++i) {
      RenderTarget target;
      Created(target);
      operations[i](target);
      target.FlushState(false);
      EXPECT_EQ(recorder.Take(), expected[i]) << c.name << " operation " << i;
      EXPECT_EQ(target.multiplyBlendMode, c.multiplyMode) << c.name;
      EXPECT_EQ(target.thresholdDepthEqualSupported, c.thresholdDepthEqual) << c.name;
      target.Release();
    }
  }
}

TEST_F(RenderTargetTest, TheOffSidesAndTheStageSelection) {
  RenderTarget target;
  Created(target);
  // Both are switched on and flushed first; otherwise the off values would equal the initial ones
  // and the cache would send nothing.
  target.DepthOnlyBlend(true);
  target.AlphaThresholdTest(true);
  target.FlushState(false);
  recorder.Take();
  target.DepthOnlyBlend(false);
  target.AlphaThresholdTest(false);
  target.Stage0SelectTexture(false);
  target.FlushState(false);
  EXPECT_EQ(recorder.Take(), "R15=0 R27=0") << "off only disables; the stage selection has no off side";
  // Stage 0 already has colour operation 2 from the initial state. Changing it to 4 first makes
  // the selection visible as a call.
  target.SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  target.FlushState(false);
  recorder.Take();
  target.Stage0SelectTexture(true);
  target.FlushState(false);
  EXPECT_EQ(recorder.Take(), "T0:1=2");
  target.Release();
}

TEST_F(RenderTargetTest, GreyConversionNeedsTwoStagesAndBothOperations) {
  struct Case {
    uint32_t textureOps;
    uint16_t stages;
    ConfigOption setting;
    int32_t mode;
    const char* lines;
  };
  const uint32_t both = D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR;
  // By default two stages and both texture operations are required, and taking away either one
  // gives mode 0. Yes gives mode 1 even when no operation is reported, and No gives 0 even when
  // both are.
  const Case cases[] = {
      {both, 2, kConfigDefault, 1, "\tBW conversion mode possibly supported. Using defered validation\n"},
      {D3DTEXOPCAPS_DOTPRODUCT3, 2, kConfigDefault, 0, "\tBW conversion mode unsupported\n"},
      {both, 1, kConfigDefault, 0, "\tBW conversion mode unsupported\n"},
      {0, 2, kConfigYes, 1,
       "\tForced BW mode on\n\tBW conversion mode possibly supported. Using defered validation\n"},
      {both, 2, kConfigNo, 0, "\tForced BW mode off\n\tBW conversion mode unsupported\n"},
  };
  for (const Case& c : cases) {
    Adapter([&](AdapterSettings& s) {
      s.deviceCaps.textureOpCaps = c.textureOps;
      s.deviceCaps.maxTextureBlendStages = c.stages;
    });
    gDisplay.DeviceCaps.BWButtons = c.setting;
    RenderTarget target;
    const std::string log = CreatedLog(target);
    EXPECT_EQ(target.greyConversionMode, c.mode);
    // The conversion lines are the last that a creation logs, so the end of the log is compared.
    EXPECT_EQ(log.substr(log.size() - std::string(c.lines).size()), c.lines);
    target.Release();
  }
}

TEST_F(RenderTargetTest, TheCacheSendsOnlyWhatChanged) {
  RenderTarget target;
  MakeSurface(target);
  ASSERT_EQ(target.Create(kWidth, kHeight, false), 0);
  // Attached before the first flush, unlike in Created, because here the initial state itself is
  // under test.
  target.device->SetObserver(&recorder);
  EXPECT_TRUE(target.FlushState(false));
  EXPECT_EQ(recorder.Take(), kInitialState);

  target.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  EXPECT_FALSE(target.FlushState(false)) << "the value it already has";
  target.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 1);
  // The cache compares with what the device last received, not with the previous write, so 0 to 1
  // to 0 between two flushes cancels out.
  target.SetRenderStateCached(D3DRS_ALPHABLENDENABLE, 0);
  EXPECT_FALSE(target.FlushState(false)) << "changed and changed back";
  EXPECT_EQ(recorder.Take(), "");

  target.SetZEnable(true);
  target.SetRenderStateCached(D3DRS_FOGCOLOR, 5);
  // Stage 1 is written before stage 0, yet stage 0 is sent first: the order follows the stage and
  // state numbers, not the order of the writes.
  target.SetTextureStageStateCached(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  target.SetTextureStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  EXPECT_TRUE(target.FlushState(false));
  EXPECT_EQ(recorder.Take(), "R7=1 R34=5 T0:4=4 T1:1=4");

  SurfaceDesc desc;
  desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.width = desc.height = 8;
  desc.caps.caps = DDSCAPS_TEXTURE;
  desc.pixelFormat = FormatA4R4G4B4();
  DdSurfacePtr texture;
  ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, texture), DD_OK);
  target.SetTextureCached(0, texture);
  // The return value reports render and stage states only. A caller cannot take false to mean that
  // no call was made.
  EXPECT_FALSE(target.FlushState(false)) << "textures alone do not count";
  EXPECT_EQ(recorder.Take(), "X0:+");
  target.SetTextureCached(0, texture);
  target.FlushState(false);
  EXPECT_EQ(recorder.Take(), "");

  // Force re-sends both textures and, within the range written since the last flush (7 to 47
  // here), every state ever written, changed or not; the states above it and the stage states
  // are not sent again.
  target.SetZEnable(false);
  // This write sets the upper end of the range. States 136, 137 and 139 of the initial state lie
  // beyond 47 and so stay out of the forced flush.
  target.SetRenderStateCached(D3DRS_ZBIAS, 3);
  EXPECT_TRUE(target.FlushState(true));
  EXPECT_EQ(recorder.Take(), "X0:+ X1:0 R7=0 R8=3 R9=2 R14=1 R15=0 R19=5 R20=6 R22=1 R23=4 R26=1 R27=0 R28=0 "
                             "R29=0 R34=5 R47=3");
  target.Release();
}

TEST_F(RenderTargetTest, AFreshCacheHasAnEmptyRange) {
  RenderTarget target;
  MakeSurface(target);
  Direct3D d3d;
  // The device is put in by hand instead of through Create, so no initial state has been written
  // to the cache.
  target.device = std::make_unique<D3dDevice>(target.surface, &d3d, D3dFullCaps());
  target.device->SetObserver(&recorder);
  // The dirty flag starts out set although nothing was written. It is the empty range that keeps
  // the flush from sending anything.
  EXPECT_TRUE(target.renderAnyDirty);
  EXPECT_FALSE(target.FlushState(false));
  EXPECT_EQ(recorder.Take(), "");
  // The device was given a pointer to d3d, which is declared after the target and so is destroyed
  // before it. Releasing here lets the device go while d3d still exists.
  target.Release();
}

TEST_F(RenderTargetTest, ANewDeviceReceivesTheInitialStateAgain) {
  RenderTarget target;
  Created(target);
  target.SetRenderStateCached(D3DRS_FOGCOLOR, 0x123);
  // The target's own surface serves as a texture that is not null; nothing is drawn with it.
  target.SetTextureCached(1, target.surface);
  target.FlushState(false);
  target.Release();
  // 0x123 is 291. The last two calls come from Release, which unbinds both texture stages, even
  // stage 0 where no texture was ever set.
  EXPECT_EQ(recorder.Take(), "X1:+ R34=291 X0:0 X1:0");

  // The new device gets the texture, the initial state and the state written before.
  MakeSurface(target);
  ASSERT_EQ(target.Create(kWidth, kHeight, false), 0);
  target.device->SetObserver(&recorder);
  EXPECT_TRUE(target.FlushState(false));
  // R34 was written before the release and is remembered. As states go out in ascending order, it
  // belongs between R29 and R47, so the expected string is cut there.
  const size_t split = kInitialState.find("R47");
  EXPECT_EQ(recorder.Take(),
            "X1:+ " + kInitialState.substr(0, split) + "R34=291 " + kInitialState.substr(split));
  target.Release();
}

TEST_F(RenderTargetTest, ScenesBracketTheDeviceScenes) {
  RenderTarget target;
  // Without a device the call has to return an error and leave inScene unset, rather than use the
  // empty pointer.
  EXPECT_NE(target.BeginScene(), D3D_OK) << "no device yet";
  EXPECT_FALSE(target.inScene);
  Created(target);
  EXPECT_EQ(target.BeginScene(), D3D_OK);
  EXPECT_TRUE(target.inScene);
  // Scenes do not nest. The second begin gets the device's error while the first scene stays open,
  // so a single EndScene closes it.
  EXPECT_EQ(target.BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_TRUE(target.inScene) << "a failed begin changes nothing";
  EXPECT_EQ(target.EndScene(), D3D_OK);
  EXPECT_FALSE(target.inScene);
  // Ending with no scene open passes on the device's error and leaves the flag false.
  EXPECT_EQ(target.EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_FALSE(target.inScene);
  target.Release();
}

} // namespace
