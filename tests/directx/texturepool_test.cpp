// The tile pools: the order of the cells of a shared page, pages going back to the spares, the
// spare lists by format and size, eviction by last use under a small video-memory budget, the
// reservation of local memory and the staging ring.
#include "texturetest.h"

#include "fixtures/texturewriters.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using platform::DdSurfacePtr;

class TexturePoolTest : public TextureTest {
protected:
  // A texture loaded from a 64 x 64 (or size x size) R5G6B5 file, drawn in the given frame.
  cTexture* Loaded(const std::string& name, int32_t size, uint32_t frame, bool alpha = false) {
    dir.WriteFile(name, fixtures::WriteDds16(size, size, alpha, std::vector<uint16_t>(size * size, 0x1234)));
    cTexture* t = gDisplay.CreateTexture(name.c_str(), nullptr);
    gDisplay.FrameCounter = frame;
    LoadTexture(t);
    return t;
  }
};

TEST_F(TexturePoolTest, CellsOfANewPageComeFromTheTopOfTheStackAndAReleasedCellComesBackFirst) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  DdSurfacePtr page;
  for (int i = 0; i < 5; ++i) {
    int32_t c = 0, r = 0;
    bool nonLocal = true;
    DdSurfacePtr s = gDisplay.AcquireTileSurface(64, kPixelFormatA4R4G4B4, &c, &r, &nonLocal, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width(), 256);
    EXPECT_FALSE(nonLocal);
    if (page) {
      EXPECT_EQ(s, page);
    }
    page = s;
    cells.emplace_back(c, r);
  }
  EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {2, 3}, {1, 3}, {0, 3}, {3, 2}}));
  gDisplay.ReleaseTileSurface(page, 64, kPixelFormatA4R4G4B4, 1, 3, false);
  int32_t c = 0, r = 0;
  gDisplay.AcquireTileSurface(64, kPixelFormatA4R4G4B4, &c, &r, nullptr, nullptr);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 3));
}

TEST_F(TexturePoolTest, AnEmptiedPageBecomesASpareAndAFullPageGetsARecordAgain) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  DdSurfacePtr page;
  for (int i = 0; i < 16; ++i) {
    int32_t c, r;
    page = gDisplay.AcquireTileSurface(64, kPixelFormatA4R4G4B4, &c, &r, nullptr, nullptr);
    cells.emplace_back(c, r);
  }
  EXPECT_TRUE(gDisplay.SharedPages[0].empty()); // a full page is in no map
  // Releasing a cell of the full page makes a record with that one free cell.
  gDisplay.ReleaseTileSurface(page, 64, kPixelFormatA4R4G4B4, cells[4].first, cells[4].second, false);
  ASSERT_EQ(gDisplay.SharedPages[0].size(), 1u);
  EXPECT_EQ(gDisplay.SharedPages[0].begin()->second.freeCount, 1);
  for (int i = 0; i < 16; ++i)
    if (i != 4)
      gDisplay.ReleaseTileSurface(page, 64, kPixelFormatA4R4G4B4, cells[i].first, cells[i].second, false);
  EXPECT_TRUE(gDisplay.SharedPages[0].empty());
  ASSERT_EQ(gDisplay.SpareTiles[5][0].size(), 1u);
  EXPECT_EQ(gDisplay.AcquireTileSurface(256, kPixelFormatA4R4G4B4, nullptr, nullptr, nullptr, nullptr), page);
}

TEST_F(TexturePoolTest, OnlyA4R4G4B4TilesOfAClassSizeArePooled) {
  DdSurfacePtr s565 = gDisplay.AcquireTileSurface(32, kPixelFormatR5G6B5, nullptr, nullptr, nullptr, nullptr);
  gDisplay.ReleaseTileSurface(s565, 32, kPixelFormatR5G6B5, -1, -1, false);
  EXPECT_TRUE(gDisplay.SpareTiles[2][0].empty());
  DdSurfacePtr s4444 =
      gDisplay.AcquireTileSurface(32, kPixelFormatA4R4G4B4, nullptr, nullptr, nullptr, nullptr);
  platform::DdSurface* raw = s4444.get();
  gDisplay.ReleaseTileSurface(std::move(s4444), 32, kPixelFormatA4R4G4B4, -1, -1, false);
  ASSERT_EQ(gDisplay.SpareTiles[2][0].size(), 1u);
  // An R5G6B5 tile is made anew while the spare waits (held by the pool, so its address cannot
  // come back for another surface), and the next A4R4G4B4 tile takes the spare.
  DdSurfacePtr other = gDisplay.AcquireTileSurface(32, kPixelFormatR5G6B5, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(other.get(), raw);
  EXPECT_EQ(gDisplay.SpareTiles[2][0].size(), 1u);
  EXPECT_EQ(gDisplay.AcquireTileSurface(32, kPixelFormatA4R4G4B4, nullptr, nullptr, nullptr, nullptr).get(),
            raw);
}

TEST_F(TexturePoolTest, ShortageUnloadsTheTextureDrawnLongestAgoAndSparesResidentOnes) {
  // Room for two 64 x 64 R5G6B5 tiles (8 KiB each) and one of 32 x 32 (2 KiB).
  gDisplay.DirectDraw->SetVideoMemory(2 * 8192 + 2048, 0);
  cTexture* resident = gDisplay.CreateTexture("r.dds", nullptr);
  resident->resident = true;
  dir.WriteFile("r.dds", fixtures::WriteDds16(64, 64, false, std::vector<uint16_t>(64 * 64, 1)));
  gDisplay.FrameCounter = 1;
  LoadTexture(resident);
  cTexture* b = Loaded("b.dds", 64, 6);
  cTexture* small = gDisplay.CreateTexture("s.dds", nullptr);
  small->tileWidthOverride = small->tileHeightOverride = 32;
  dir.WriteFile("s.dds", fixtures::WriteDds16(32, 32, false, std::vector<uint16_t>(32 * 32, 2)));
  gDisplay.FrameCounter = 8;
  LoadTexture(small);
  ASSERT_TRUE(b->firstTile && small->firstTile && resident->firstTile);
  EXPECT_EQ(small->sizeClass, 2);
  cTexture* c = Loaded("c.dds", 64, 9);
  EXPECT_TRUE(c->firstTile);
  // The back of class 3 was drawn in frame 6, the back of class 2 in frame 8.
  EXPECT_FALSE(b->firstTile);
  EXPECT_TRUE(small->firstTile);
  EXPECT_TRUE(resident->firstTile);
  EXPECT_EQ(b->fileName, "b.dds");
  // Used again, it loads again and pushes out the oldest ordinary texture.
  gDisplay.FrameCounter = 10;
  LoadTexture(b);
  EXPECT_TRUE(b->firstTile);
  EXPECT_FALSE(small->firstTile);
  EXPECT_FALSE(c->firstTile);
  EXPECT_EQ(dir.ReadFile("mok.log").find("KeepInMemory"), std::string::npos);
}

TEST_F(TexturePoolTest, WithNoOrdinaryTextureTheResidentOneGoesWithALogLine) {
  cTexture* t = Loaded("a.dds", 64, 1);
  t->resident = true;
  t->Unlink();
  LoadTexture(t);
  EXPECT_TRUE(gDisplay.SwapOutTexture(64));
  EXPECT_FALSE(t->firstTile);
  EXPECT_NE(dir.ReadFile("mok.log").find("Attempting to free texture marked as KeepInMemory\n"),
            std::string::npos);
  EXPECT_FALSE(gDisplay.SwapOutTexture(64));
}

TEST_F(TexturePoolTest, TexturesUnusedForAWhileAreFreedFromTheOrdinaryListsOnly) {
  gGameClock.now = 1000;
  cTexture* old = Loaded("a.dds", 64, 1);
  cTexture* kept = Loaded("k.dds", 64, 1);
  kept->resident = true;
  kept->Unlink();
  LoadTexture(kept);
  gGameClock.now = 9000;
  cTexture* fresh = Loaded("b.dds", 64, 2);
  EXPECT_EQ(gDisplay.FreeTexturesUnusedFor(5), 1);
  EXPECT_FALSE(old->firstTile);
  EXPECT_TRUE(fresh->firstTile);
  EXPECT_TRUE(kept->firstTile);
}

TEST_F(TexturePoolTest, ReservedMemoryEvictsFirstAndFallsBackToAnyTextureMemory) {
  gDisplay.DeviceCaps.ReserveVideoMemory = kConfigYes;
  gDisplay.DirectDraw->SetVideoMemory(10u << 20, 1u << 20);
  cTexture* a = Loaded("a.dds", 64, 1);
  // Free local memory is at most 10 MiB, so no surface is made before an eviction attempt.
  ASSERT_TRUE(a->firstTile);
  EXPECT_NE(dir.ReadFile("mok.log").find("KeepInMemory"), std::string::npos);
  cTexture* b = Loaded("b.dds", 64, 2);
  EXPECT_FALSE(a->firstTile);
  ASSERT_TRUE(b->firstTile);
  // Nothing left to evict: the request drops the local-memory caps and is still served.
  gDisplay.FreeAllTiles();
  DdSurfacePtr s = gDisplay.AcquireTileSurface(64, kPixelFormatR5G6B5, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(s);
}

TEST_F(TexturePoolTest, NothingToFreeIsFatal) {
  EXPECT_EXIT(
      {
        gDisplay.DirectDraw->SetVideoMemory(0, 0);
        gDisplay.AcquireTileSurface(64, kPixelFormatR5G6B5, nullptr, nullptr, nullptr, nullptr);
      },
      testing::ExitedWithCode(3), "Texture swaping failed");
}

TEST_F(TexturePoolTest, StagingRingHoldsTheFixedNumberOfSurfacesPerClass) {
  gDisplay.CreateStagingSurfaces();
  const int expected[] = {0, 10, 10, 20, 10, 6, 4};
  for (int c = 1; c <= 6; ++c) {
    EXPECT_EQ(gDisplay.StagingCount[c], expected[c]);
    const DdSurfacePtr& s = gDisplay.StagingRing[c][0];
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Width(), 8 << c);
    EXPECT_EQ(s->Memory(), platform::DdMemoryKind::System);
    EXPECT_FALSE(gDisplay.StagingRing[c][expected[c]]);
  }
}

TEST_F(TexturePoolTest, SurfaceCreationGivesBackSparesWhenVideoMemoryRunsOut) {
  gDisplay.DirectDraw->SetVideoMemory(40 * 1024, 0);
  DdSurfacePtr big =
      gDisplay.AcquireTileSurface(128, kPixelFormatA4R4G4B4, nullptr, nullptr, nullptr, nullptr);
  gDisplay.ReleaseTileSurface(std::move(big), 128, kPixelFormatA4R4G4B4, -1, -1, false);
  ASSERT_EQ(gDisplay.SpareTiles[4][0].size(), 1u);
  HRESULT hr = 0;
  DdSurfacePtr plain = gDisplay.CreateSurface(100, 100, platform::DDSCAPS_VIDEOMEMORY, &hr);
  EXPECT_TRUE(plain);
  EXPECT_EQ(hr, platform::DD_OK);
  EXPECT_TRUE(gDisplay.SpareTiles[4][0].empty());
}

} // namespace
