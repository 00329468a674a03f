// The SDL presenter on SDL's offscreen video driver: what reaches the window is the primary's
// client area through the gamma ramp, in the window's format, and a new size re-opens it.
#include "platform/video/sdl/sdlpresenter.h"

#include "platform/video/dddevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

class SdlPresenterTest : public testing::Test {
protected:
  void SetUp() override {
    // A headless run: no display, no GPU; the software renderer keeps driver threads out.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    device.SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    device.SetDesktop(40, 30, FormatR5G6B5());
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS;
    desc.caps.caps = DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(device.CreateSurface(desc, primary), DD_OK);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const auto v = static_cast<uint16_t>((x & 31) << 11 | (y * 2) << 5 | ((x + y) & 31));
        std::memcpy(primary->Bits() + y * primary->Pitch() + 2 * x, &v, 2);
      }
  }

  DdDevice device;
  DdSurfacePtr primary;
};

TEST_F(SdlPresenterTest, ShowsTheClientAreaThroughTheRampAsTheNullPresenterDoes) {
  auto sdl = SdlPresenter::Create("mok test");
  ASSERT_NE(sdl, nullptr) << "SDL's offscreen video driver did not start";
  std::vector<uint32_t> shown;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(sdl->ReadBack(shown, &w, &h));

  DdGammaControl* gamma = nullptr;
  ASSERT_EQ(primary->GetGammaControl(gamma), DD_OK);
  DdGammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    ramp.red[i] = static_cast<uint16_t>((255 - i) * 257);
    ramp.green[i] = static_cast<uint16_t>(i * 257);
    ramp.blue[i] = static_cast<uint16_t>(i / 4 * 257);
  }
  gamma->SetGammaRamp(0, ramp);

  NullPresenter expected;
  for (const DdRect area : {DdRect{5, 4, 29, 20}, DdRect{0, 0, 40, 30}}) {
    sdl->Show(*primary, area, false);
    expected.Show(*primary, area, false);
    ASSERT_TRUE(sdl->ReadBack(shown, &w, &h));
    ASSERT_EQ(w, expected.width);
    ASSERT_EQ(h, expected.height);
    // Through a 16-bit window format only the top five bits of a level can agree.
    const uint32_t keep = SDL_BYTESPERPIXEL(sdl->FrameFormat()) == 2 ? 0xF8F8F8u : 0xFFFFFFu;
    int differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
      differing += (shown[i] & keep) != (expected.Frame()[i] & keep);
    EXPECT_EQ(differing, 0) << "area " << area.right - area.left << "x" << area.bottom - area.top;
  }
}

TEST(SdlPresenterChoiceTest, NullVideoNeverStartsSdl) {
  setenv("MOK_VIDEO", "null", 1);
  auto chosen = CreatePresenter("mok test");
  unsetenv("MOK_VIDEO");
  EXPECT_NE(dynamic_cast<NullPresenter*>(chosen.get()), nullptr);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("MOK_VIDEO", "sdl", 1);
  chosen = CreatePresenter("mok test");
  unsetenv("MOK_VIDEO");
  EXPECT_NE(dynamic_cast<SdlPresenter*>(chosen.get()), nullptr);
}

} // namespace
} // namespace platform
