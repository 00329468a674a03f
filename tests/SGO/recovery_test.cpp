// The world's recovery after a lost display on the software display: its steps in order, the
// four vertex buffers, the fonts (a missing one fails the attempt after all were tried, and the
// next attempt succeeds), the back buffer restored only in full screen, the minimap made again;
// and the release of the world's resources at shutdown.
#include "SGO/guihooks.h"
#include "SGO/sgo.h"
#include "directx/cursor.h"
#include "directx/devicetable.h"
#include "directx/font.h"
#include "fixtures/cursorset.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/fontpage.h"
#include "platform/debugoutput.h"
#include "utils/log.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gSteps;

class RecoveryTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    gSoundOn = false;
    gSteps.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gSteps.push_back(text); });
    WriteDisplayCreationFiles(dir);
    dir.WriteFile("DATA/teren.dat", std::string(SGO::kTerrainDataBytes, '\0'));
    gWorldGuiHooks.freeImageList = [] { gSteps.push_back("gui images"); };
    gWorldGuiHooks.loadDefaultSkins = [] {
      gSteps.push_back("paper skins");
      return true;
    };
    fixtures::WriteCursorSet(dir);
  }
  void TearDown() override {
    if (world) {
      world->ReleaseResources();
      world.reset();
    }
    FreeFonts();
    gWorldGuiHooks = WorldGuiHooks();
    for (cCursor* cursor : gCursorPictures)
      cursor->ReleaseSurfaceTexture();
    gCursorRace = 1;
    platform::SetDebugOutputSink(previousSink);
    UseHardwareTnL = true;
    gDisplay.ReleaseResources();
    gSoundOn = true;
    DisplayTest::TearDown();
  }

  // The display, the font set (without one page when asked) and a world with a minimap.
  void MakeWorld(bool fullScreen, const std::string& missingFont = "") {
    fixtures::WriteFontSet(dir, missingFont);
    ASSERT_EQ(fullScreen ? gDisplay.CreateFullscreenDisplay(nullptr, 800, 600, 16)
                         : gDisplay.CreateWindowedDisplay(nullptr, 800, 600),
              0);
    SetTransparentColor();
    world = std::make_unique<SGO>();
    world->Init();
    world->littleMap.Create(20, 16);
    world->cachedViewPosition[0] = world->cachedViewPosition[1] = 3;
    gSteps.clear();
  }
  std::string FreshLog() {
    CloseAllLogs();
    return Log();
  }

  platform::DebugOutputSink previousSink = nullptr;
  std::unique_ptr<SGO> world;
};

TEST_F(RecoveryTest, ARegenerationRebuildsInOrderAndClearsTheMark) {
  MakeWorld(false);
  UseHardwareTnL = false; // software vertex processing: vertex buffers in system memory
  world->littleMap.surfaceStale = 0;
  gCursorRace = 3;
  ASSERT_TRUE(world->Regenerate());
  EXPECT_EQ(gSteps, (std::vector<std::string>{"Starting regeneration\n", "gui images", "paper skins",
                                              "Regeneration completed\n"}));
  EXPECT_FALSE(gDisplay.RegenerationRequested);
  // The next frame draws the whole terrain layer again.
  EXPECT_EQ(world->cachedViewPosition[0], -9999);
  EXPECT_EQ(world->cachedViewPosition[1], -9999);
  const std::string log = FreshLog();
  const std::string buffers = "Creating vertex buffer Length:40000 Caps:10801 FVF:2c4 RecSize:40\n"
                              "Creating vertex buffer Length:40000 Caps:10800 FVF:2c2 RecSize:36\n"
                              "Creating vertex buffer Length:2400 Caps:10800 FVF:104 RecSize:24\n"
                              "Creating vertex buffer Length:2400 Caps:10800 FVF:102 RecSize:20\n";
  EXPECT_NE(log.find(buffers), std::string::npos) << log;
  for (const cRefPtr<VertexBuffer>& buffer : world->vertexBuffers)
    EXPECT_TRUE(buffer && buffer->buffer);
  // Fonts come back with their cells (F53x47's are 51 x 45) and colour 15.
  cFont* big = FontOfPage("F53x47.dds");
  EXPECT_EQ(big->advance, 51);
  EXPECT_EQ(big->cellHeight, 45);
  EXPECT_TRUE(FontOfPage("f08x14s.bmp")->glyphPage.surface);
  EXPECT_EQ(FontOfPage("Numbers-small.dds")->currentColor,
            static_cast<int32_t>(gDisplay.BackBuffer.PaletteColor(15)));
  // A race's two fonts, and the current race's arrows (the dwarves' own "no" hot spot).
  EXPECT_EQ(FontSlot(8).advance, 12);
  EXPECT_EQ(FontSlot(9).cellHeight, 23);
  EXPECT_TRUE(gCursorArrow.surface);
  EXPECT_EQ(gCursorArrowNo.hotSpotX, -3);
  EXPECT_TRUE(world->littleMap.surface.surface);
  EXPECT_EQ(world->littleMap.surfaceStale, 1);
  EXPECT_EQ(world->littleMap.imagesStale, 1);
}

TEST_F(RecoveryTest, AMissingFontFailsTheAttemptAfterTheOthersAndTheNextPassRetries) {
  MakeWorld(false, "Numbers-small.dds");
  EXPECT_FALSE(world->Regenerate());
  EXPECT_TRUE(gDisplay.RegenerationRequested);
  EXPECT_EQ(FontOfPage("Numbers.dds")->advance, 12);
  EXPECT_EQ(FontOfPage("F53x47.dds")->advance, 51);
  EXPECT_TRUE(FontOfPage("f07x13.bmp")->glyphPage.surface);
  // Nothing after the fonts ran.
  EXPECT_EQ(gSteps, (std::vector<std::string>{"Starting regeneration\n", "gui images"}));

  fixtures::WriteFontSet(dir);
  gSteps.clear();
  EXPECT_TRUE(world->Regenerate());
  EXPECT_FALSE(gDisplay.RegenerationRequested);
  EXPECT_EQ(gSteps.back(), "Regeneration completed\n");
}

TEST_F(RecoveryTest, OnlyAFullScreenRegenerationRestoresTheBackBuffer) {
  for (const bool fullScreen : {false, true}) {
    MakeWorld(fullScreen);
    gDisplay.BackBuffer.surface->MarkLost();
    EXPECT_TRUE(world->Regenerate()) << fullScreen;
    EXPECT_EQ(gDisplay.BackBuffer.surface->IsLost() == platform::DD_OK, fullScreen);
    world->ReleaseResources();
    world.reset();
    FreeFonts();
    gDisplay.ReleaseResources();
  }
}

TEST_F(RecoveryTest, WithoutVertexBuffersNoneIsMade) {
  MakeWorld(false);
  gDisplay.UseVertexBuffers = false;
  EXPECT_TRUE(world->Regenerate());
  gDisplay.UseVertexBuffers = true;
  EXPECT_EQ(FreshLog().find("Creating vertex buffer Length:2400"), std::string::npos);
  for (const cRefPtr<VertexBuffer>& buffer : world->vertexBuffers)
    EXPECT_TRUE(!buffer || !buffer->buffer);
}

TEST_F(RecoveryTest, ReleaseResourcesGivesEveryTextureBackOnce) {
  MakeWorld(false);
  cTexture* order = world->orderTexture;
  ASSERT_NE(order, nullptr);
  ASSERT_TRUE(gDisplay.OwnsTexture(order));
  ASSERT_NE(world->walls.textures[0], nullptr);
  world->ReserveMessage(100);
  // An animation's frames go with the display's textures: a load after the release (as a change
  // of the display mode makes) finds none of them to free again.
  fixtures::DbfBuilder anims;
  anims.AddField("ID", 'N', 6).AddField("WIDTH", 'N', 6).AddField("HEIGHT", 'N', 6).AddField("ANIMCOUNT", 'N', 6);
  anims.AddField("RELAT_X", 'N', 6).AddField("RELAT_Y", 'N', 6).AddField("COLOR_PLAY", 'L', 1);
  anims.AddField("SMERY", 'L', 1).AddField("FILENAME", 'C', 20).AddRecord({"3", "8", "8", "2", "4", "4", "F", "F", "puff.dds"});
  anims.Write("DATA/anims.dbf");
  world->anims.Load("DATA/anims.dbf");
  cTexture* frame = world->anims.records[3].frames[1];
  ASSERT_TRUE(gDisplay.OwnsTexture(frame));
  world->ReleaseResources();
  EXPECT_FALSE(gDisplay.OwnsTexture(frame));
  EXPECT_EQ(world->anims.records[3].frames, nullptr);
  EXPECT_FALSE(gDisplay.OwnsTexture(order));
  EXPECT_EQ(world->orderTexture, nullptr);
  EXPECT_EQ(world->rangeTexture, nullptr);
  EXPECT_EQ(world->spellTexture, nullptr);
  EXPECT_EQ(world->walls.textures[0], nullptr);
  EXPECT_FALSE(world->littleMap.Exists());
  EXPECT_FALSE(world->littleMap.surface.surface);
  EXPECT_EQ(world->outBuffer, nullptr);
  EXPECT_EQ(world->outCapacity, 0);
  for (const cRefPtr<VertexBuffer>& buffer : world->vertexBuffers)
    EXPECT_FALSE(buffer);
  // A second release finds nothing left to free.
  world->ReleaseResources();
}

} // namespace
