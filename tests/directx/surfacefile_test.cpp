// Surface file output: TGA and "DDS " bytes, rectangles cut to the surface, and the
// asynchronous save with its worker.
#include "directx/surface.h"

#include "fixtures/displaytest.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using platform::DdRect;

namespace {

uint32_t U32At(const std::string& bytes, size_t offset) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k)
    v = v << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(k)]);
  return v;
}

uint32_t U16At(const std::string& bytes, size_t offset) {
  return static_cast<uint8_t>(bytes[offset]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + 1]))
                                                   << 8;
}

class SurfaceFileTest : public DisplayTest {
protected:
  void TearDown() override {
    SetAsyncSaveHook(nullptr);
    DisplayTest::TearDown();
  }
  // A w x h surface of the code whose pixel (x, y) is value(x, y).
  template <typename Value> void Fill(cSurface& s, int32_t code, int32_t w, int32_t h, Value value) {
    UseFormat(code);
    ASSERT_EQ(
        s.CreateWithCaps(w, h, platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY, false),
        platform::DD_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        s.PutPixelLocked(x, y, value(x, y));
  }
};

TEST_F(SurfaceFileTest, TgaOfTwoByTwoIsHeaderAndBottomRowFirst) {
  cSurface s;
  Fill(s, kPixelFormatR5G6B5, 2, 2,
       [](int32_t x, int32_t y) { return y == 0 ? (x ? 0x07E0u : 0xF800u) : 0x001Fu; });
  s.SaveToTGA("two.tga", nullptr);
  const std::string file = dir.ReadFile("two.tga");
  ASSERT_EQ(file.size(), 34u);
  const std::string header = file.substr(0, 18);
  EXPECT_EQ(header, std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x20\x08", 18));
  // Bottom row (blue, blue), then the top row (red, green); blue, green, red, alpha 255.
  EXPECT_EQ(file.substr(18), std::string("\xFF\0\0\xFF\xFF\0\0\xFF\0\0\xFF\xFF\0\xFF\0\xFF", 16));
  s.Release();
}

TEST_F(SurfaceFileTest, TgaKeepsTheAlphaOfAlphaFormats) {
  cSurface s;
  Fill(s, kPixelFormatA4R4G4B4, 1, 1, [](int32_t, int32_t) { return 0x7135u; });
  s.SaveToTGA("a4.tga", nullptr);
  EXPECT_EQ(dir.ReadFile("a4.tga").substr(18), std::string("\x55\x33\x11\x77", 4));
  s.Release();
  cSurface t;
  Fill(t, kPixelFormatA8R8G8B8, 1, 1, [](int32_t, int32_t) { return 0x80102030u; });
  t.SaveToTGA("a8.tga", nullptr);
  EXPECT_EQ(dir.ReadFile("a8.tga").substr(18), std::string("\x30\x20\x10\x80", 4)) << "alpha is not dropped";
  t.Release();
}

TEST_F(SurfaceFileTest, RectanglesAreCutToTheSurface) {
  cSurface s;
  Fill(s, kPixelFormatX8R8G8B8, 4, 4, [](int32_t x, int32_t y) { return static_cast<uint32_t>(y * 16 + x); });
  const DdRect partly{-2, 3, 2, 9};
  s.SaveToTGA("cut.tga", &partly);
  const std::string tga = dir.ReadFile("cut.tga");
  ASSERT_EQ(tga.size(), 18u + 2 * 1 * 4);
  EXPECT_EQ(tga[12], 2);
  EXPECT_EQ(tga[14], 1);
  EXPECT_EQ(static_cast<uint8_t>(tga[18 + 4]), 0x31);
  s.SaveToDDS("cut.dds", &partly);
  const std::string dds = dir.ReadFile("cut.dds");
  ASSERT_EQ(dds.size(), 128u + 2 * 4);
  EXPECT_EQ(U32At(dds, 12), 1u);
  EXPECT_EQ(U32At(dds, 16), 2u);
  EXPECT_EQ(U32At(dds, 128), 0x30u);
  const DdRect away{10, 10, 20, 20};
  s.SaveToTGA("none.tga", &away);
  s.SaveToDDS("none.dds", &away);
  EXPECT_FALSE(dir.Exists("none.tga"));
  EXPECT_FALSE(dir.Exists("none.dds"));
  s.Release();
}

TEST_F(SurfaceFileTest, DdsOfARectangleHasItsSizeAndTightRows) {
  cSurface s;
  Fill(s, kPixelFormatR5G6B5, 40, 40, [](int32_t x, int32_t y) { return static_cast<uint32_t>(y * 64 + x); });
  const DdRect r{10, 10, 20, 30};
  s.SaveToDDS("part.dds", &r);
  const std::string file = dir.ReadFile("part.dds");
  ASSERT_EQ(file.size(), 128u + 20 * 20);
  EXPECT_EQ(file.substr(0, 4), "DDS ");
  EXPECT_EQ(U32At(file, 4), 124u);
  EXPECT_EQ(U32At(file, 12), 20u) << "height";
  EXPECT_EQ(U32At(file, 16), 10u) << "width";
  EXPECT_EQ(U32At(file, 20), 20u) << "pitch";
  EXPECT_EQ(U32At(file, 40), 0u) << "no address in the file";
  EXPECT_EQ(U32At(file, 88), 16u) << "bit count";
  EXPECT_EQ(U32At(file, 92), 0xF800u);
  EXPECT_EQ(U32At(file, 108), 0x40u) << "capabilities";
  for (int32_t row = 0; row < 20; ++row)
    for (int32_t col = 0; col < 10; ++col) {
      const size_t at = 128 + static_cast<size_t>(row) * 20 + static_cast<size_t>(col) * 2;
      ASSERT_EQ(U16At(file, at), static_cast<uint32_t>((row + 10) * 64 + col + 10));
    }
  s.SaveToDDS("whole.dds", nullptr);
  const std::string whole = dir.ReadFile("whole.dds");
  ASSERT_EQ(whole.size(), 128u + 40 * 80);
  EXPECT_EQ(U32At(whole, 20), static_cast<uint32_t>(s.surface->Pitch())) << "the locked pitch";
  s.Release();
}

// Holds save workers until the test lets them go.
struct WorkerGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::atomic<int> arrived{0};
};
WorkerGate* gGate = nullptr;

void HoldWorker(const char*) {
  std::unique_lock<std::mutex> hold(gGate->mutex);
  ++gGate->arrived;
  gGate->changed.notify_all();
  // Bounded, so that a save that wrongly waits for its worker fails instead of hanging.
  gGate->changed.wait_for(hold, std::chrono::seconds(20), [] { return gGate->open; });
}

TEST_F(SurfaceFileTest, AsynchronousSaveWritesWholeSectorsWithoutBlockingTheCaller) {
  cSurface s;
  Fill(s, kPixelFormatR5G6B5, 640, 480,
       [](int32_t x, int32_t y) { return static_cast<uint32_t>(x ^ (y << 6)); });
  WorkerGate gate;
  gGate = &gate;
  SetAsyncSaveHook(&HoldWorker);
  s.SaveAsync("grab0.dds");
  // The call came back while the worker is held before it writes.
  {
    std::unique_lock<std::mutex> hold(gate.mutex);
    ASSERT_TRUE(gate.changed.wait_for(hold, std::chrono::seconds(20), [&] { return gate.arrived == 1; }));
  }
  EXPECT_FALSE(dir.Exists("grab0.dds"));
  EXPECT_TRUE(s.savePending);
  EXPECT_EQ(s.surface->LockCount(), 1) << "the surface stays locked for the worker";
  {
    std::lock_guard<std::mutex> hold(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  s.WaitAsyncSave();
  EXPECT_FALSE(s.savePending);
  EXPECT_EQ(s.surface->LockCount(), 0);
  const std::string file = dir.ReadFile("grab0.dds");
  ASSERT_EQ(file.size(), 615936u) << "128 header bytes, 614400 pixel bytes, 1408 bytes of padding";
  EXPECT_EQ(file.substr(0, 4), "DDS ");
  EXPECT_EQ(U32At(file, 108), 0x40u);
  EXPECT_EQ(U32At(file, 12), 480u);
  EXPECT_EQ(U16At(file, 128 + 2 * (479 * 640 + 5)), static_cast<uint32_t>(5 ^ (479 << 6)) & 0xFFFF);
  gGate = nullptr;
  s.Release();
}

TEST_F(SurfaceFileTest, NextSaveWaitsForThePreviousAndAnEmptyNameWritesNothing) {
  cSurface s;
  Fill(s, kPixelFormatR5G6B5, 16, 16, [](int32_t x, int32_t) { return static_cast<uint32_t>(x); });
  s.SaveAsync("one.dds");
  s.SaveAsync("");
  ASSERT_TRUE(dir.Exists("one.dds")) << "the second save waited for the first file";
  EXPECT_EQ(dir.ReadFile("one.dds").size(), 512u * ((16 * 32 + 128) / 512 + 3));
  EXPECT_TRUE(s.savePending);
  EXPECT_EQ(s.surface->LockCount(), 1);
  s.WaitAsyncSave();
  EXPECT_EQ(s.surface->LockCount(), 0);
  s.Release();
  s.SaveAsync("nosurface.dds");
  EXPECT_FALSE(s.savePending);
  s.WaitAsyncSave();
  EXPECT_FALSE(dir.Exists("nosurface.dds"));
}

std::thread::id gMainThread;
bool GameRuns() { return true; }
void ReportSaveThread(const char*) {
  std::fprintf(stderr, std::this_thread::get_id() == gMainThread ? "emergency save on the main thread\n"
                                                                 : "emergency save on another thread\n");
}

TEST_F(SurfaceFileTest, WorkerThatCannotCreateItsFileLeavesTheFatalErrorToTheMainThread) {
  EXPECT_EXIT(
      {
        gMainThread = std::this_thread::get_id();
        SetEmergencySaver({&GameRuns, &ReportSaveThread});
        cSurface s;
        Fill(s, kPixelFormatR5G6B5, 8, 8, [](int32_t, int32_t) { return 0u; });
        s.SaveAsync("no/such/folder/grab.dds");
        s.WaitAsyncSave();
      },
      testing::ExitedWithCode(3),
      "Nepodarilo se zalozit file SaveToDDS no/such/folder/grab.dds(.|\n)*emergency save on the main thread");
}

} // namespace
