// The world's start-up on the software display: the terrain surface and its render target, the
// terrain data block, the view textures, the vertex buffer chosen by the guard band, what the
// start-up resets, the sound table and the two fatal ends.
#include "SGO/sgo.h"

#include "directx/texture.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"
#include "platform/audio/audiodevice.h"
#include "platform/video/d3dtypes.h"
#include "sound/soundbuffer.h"
#include "sound/soundsystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// The fixture fixes the conditions that Init reads. The expected sizes below follow from the 1024
// by 768 screen, and with gSoundOn false the start-up leaves the sound table alone unless a test
// turns sound on. gDisplay and gSoundOn are globals, so what a test changes there has to be undone
// in TearDown.
struct SgoInitTest : DisplayTest {
  void SetUp() override {
    DisplayTest::SetUp();
    gDisplay.Width = 1024;
    gDisplay.Height = 768;
    gSoundOn = false;
    world = std::make_unique<SGO>();
  }
  void TearDown() override {
    // The world's render target goes before the display it was made on.
    world.reset();
    // The guard band test leaves its last choice in the global display. Without this reset the
    // vertex buffer picked by Init in a later test would depend on the order of the tests.
    gDisplay.BackBuffer.guardBandUsable = false;
    gSoundOn = true;
    DisplayTest::TearDown();
  }
  // A terrain data file whose bytes show their positions.
  std::string TerrainData(size_t size) const {
    std::string bytes(size, '\0');
    // The second term shifts the pattern by one for every 256 bytes. Byte 1 is 7, byte 0 is 0 and
    // byte 256 is 1792 + 1 cut to eight bits, which is 1. A block read from 256 bytes too far
    // would therefore still fail the comparison.
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 7 + i / 256) & 255);
    return bytes;
  }

  static int DisplayTextures() {
    int n = 0;
    // The display chains its textures through nextTexture and the list ends with null, so the
    // count comes from a walk. An empty list gives 0.
    for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
      ++n;
    return n;
  }

  std::unique_ptr<SGO> world;
};

TEST_F(SgoInitTest, PreparesTheTerrainSurfaceDataTexturesAndResets) {
  // The file is 100 bytes longer than the terrain block, so the comparison further down also
  // covers the case where the file does not end with the block.
  const std::string data = TerrainData(SGO::kTerrainDataBytes + 100);
  dir.WriteFile("DATA/teren.dat", data);
  dir.WriteFile("PICTURES/order.dds",
                fixtures::WriteDds16(64, 64, false, std::vector<uint16_t>(64 * 64, 0x07E0)));
  dir.WriteFile("PICTURES/curSpell.dds",
                fixtures::WriteDds16(32, 32, false, std::vector<uint16_t>(32 * 32, 0x001F)));
  // What the start-up must put back.
  world->fogLit = world->fogDim = 0.25f;
  world->cachedViewPosition[0] = 12;
  world->animationPhase = 9;
  world->overlayCacheFlag = 1;
  world->viewRects[0][0] = 50;
  world->viewRects[0][3] = 5;
  world->objekty.units[7].flags = 3;
  world->objekty.units[7].inUse = 1;
  // The address of a local object stands in a tile set slot, so Init has to replace the pointer
  // with null. The texture count of 11 expected below does not include this object.
  cTexture dummy;
  world->terrainTextures.tileSets[6][2] = &dummy;

  world->Init();

  EXPECT_EQ(world->fogLit, 1.0f);
  EXPECT_EQ(world->fogDim, 0.4f);
  EXPECT_EQ(world->cachedViewPosition[0], -9999) << "no view matches it, so the first frame rebuilds";
  EXPECT_EQ(world->animationPhase, 0);
  EXPECT_EQ(world->overlayCacheFlag, 0);
  // Left, top, right and bottom of the whole screen. Two of the four values were spoiled above, 50
  // at the left and 5 at the bottom, so a match shows that Init writes the rectangle anew.
  const int32_t face[4] = {0, 0, 1024, 768};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(world->viewRects[0][i], face[i]) << i;
  EXPECT_EQ(world->objekty.units[7].flags, 0u);
  EXPECT_EQ(world->objekty.units[7].inUse, 0);
  EXPECT_EQ(world->terrainTextures.tileSets[6][2], nullptr);
  EXPECT_TRUE(world->mapa.SightGrid && world->mapa.SenseGrid && world->mapa.BuildAreaGrid);
  for (const cTexture* wall : world->walls.textures)
    EXPECT_NE(wall, nullptr);
  EXPECT_EQ(CornerTables().RankOf(7, 7, 2, 9), 0x85);

  // The terrain surface: the view plus 160 by 224 pixels, with a device of its own, in the
  // surface's own pixel format and with its restore callback.
  RenderTarget& target = world->renderTarget;
  ASSERT_TRUE(target.surface);
  // 1024 + 160 = 1184 and 768 + 224 = 992. The target repeats both numbers in its own width and
  // height, which must agree with the surface.
  EXPECT_EQ(target.surface->Width(), 1184);
  EXPECT_EQ(target.surface->Height(), 992);
  EXPECT_EQ(target.width, 1184);
  EXPECT_EQ(target.height, 992);
  EXPECT_NE(target.device, nullptr);
  EXPECT_FALSE(target.zBuffer);
  EXPECT_EQ(target.pixelFormat, kPixelFormatR5G6B5);
  // In the 5-6-5 format full red keeps its upper five bits and lands in bits 11 to 15: 31 << 11 =
  // 0xF800. Alpha has no bits there and drops out.
  EXPECT_EQ(target.toColor(255, 0, 0, 255), 0xF800u);
  EXPECT_EQ(target.restore, &RestoreAndFill);
  EXPECT_EQ(target.restoreArg1, nullptr);
  EXPECT_EQ(target.restoreArg2, 0u);
  EXPECT_EQ(target.caps, platform::DDSCAPS_3DDEVICE | platform::DDSCAPS_OFFSCREENPLAIN);

  // The first 65,536 bytes of the file.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(world->terrainData.data()), SGO::kTerrainDataBytes),
            data.substr(0, SGO::kTerrainDataBytes));

  // The three view textures stay loaded; a missing file leaves its texture without tiles.
  const struct {
    cTexture* texture;
    const char* name;
    bool loaded;
  } views[] = {{world->orderTexture, "PICTURES/order.dds", true},
               {world->rangeTexture, "PICTURES/dosah20.dds", false},
               {world->spellTexture, "PICTURES/curSpell.dds", true}};
  for (const auto& view : views) {
    ASSERT_NE(view.texture, nullptr) << view.name;
    EXPECT_EQ(view.texture->fileName, view.name);
    // The texture whose file is absent is expected to be resident as well. Code that needs to know
    // whether a picture was really loaded has to look at firstTile, which stays null for
    // dosah20.dds.
    EXPECT_TRUE(view.texture->resident) << view.name;
    EXPECT_EQ(view.texture->firstTile != nullptr, view.loaded) << view.name;
    EXPECT_TRUE(gDisplay.OwnsTexture(view.texture));
  }
  // Eight walls and three view textures; a second start-up replaces them instead of adding.
  EXPECT_EQ(DisplayTextures(), 11);
  world->Init();
  EXPECT_EQ(DisplayTextures(), 11);
  EXPECT_TRUE(world->orderTexture->resident);
}

TEST_F(SgoInitTest, TheGuardBandChoosesTheVertexBufferSlotAndLayout) {
  dir.WriteFile("DATA/teren.dat", TerrainData(SGO::kTerrainDataBytes));
  using namespace platform;
  // The record sizes follow from the vertex formats. A transformed position takes 16 bytes, a
  // plain one 12; two colours add 8 and two texture coordinate pairs 16. That gives 40 with the
  // guard band and 36 without it. The log prints the format and the caps in hexadecimal, so the
  // two lines differ by XYZRHW against XYZ and by the DONOTCLIP bit.
  const struct {
    bool guardBand;
    int used, unused;
    uint32_t format, caps;
    int32_t recordSize;
    const char* logLine;
  } cases[] = {
      {true, SGO::kTerrainScreenVertices, SGO::kTerrainWorldVertices,
       D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2,
       D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP, 40,
       "Creating vertex buffer Length:40000 Caps:10001 FVF:2c4 RecSize:40\n"},
      {false, SGO::kTerrainWorldVertices, SGO::kTerrainScreenVertices,
       D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, D3DVBCAPS_WRITEONLY, 36,
       "Creating vertex buffer Length:40000 Caps:10000 FVF:2c2 RecSize:36\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guardBand ? "guard band" : "no guard band");
    // A new world for each case starts with empty buffer slots, so the null check on the unused
    // slot is not met by a buffer from the case before. The guard band flag has to be set before
    // Init, which makes its choice there.
    world = std::make_unique<SGO>();
    gDisplay.BackBuffer.guardBandUsable = c.guardBand;
    world->Init();
    const VertexBuffer* buffer = world->vertexBuffers[c.used].Get();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(world->vertexBuffers[c.unused].Get(), nullptr);
    EXPECT_EQ(world->vertexBuffers[2].Get(), nullptr);
    EXPECT_EQ(world->vertexBuffers[3].Get(), nullptr);
    EXPECT_NE(buffer->buffer, nullptr) << "the device made the buffer";
    EXPECT_EQ(buffer->vertexCount, 40000);
    EXPECT_EQ(buffer->vertexFormat, c.format);
    EXPECT_EQ(buffer->caps, c.caps);
    EXPECT_EQ(buffer->recordSize, c.recordSize);
    EXPECT_TRUE(buffer->discardNext);
    EXPECT_EQ(buffer->RefCount(), 1u) << "the world holds the only reference";
    // The two expected lines differ in caps, format and record size. A line logged in the first
    // case therefore cannot satisfy the check of the second.
    EXPECT_THAT(Log(), HasSubstr(c.logLine));
  }
}

TEST_F(SgoInitTest, AShortTerrainFileLeavesZerosAfterItsBytes) {
  const std::string data = TerrainData(300);
  dir.WriteFile("DATA/teren.dat", data);
  // The block is filled with 0xAA first, so the zeros found after byte 299 must have been written
  // by Init and cannot be what a new world happened to hold.
  std::fill(std::begin(world->terrainData), std::end(world->terrainData), uint8_t{0xAA});
  world->Init();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(world->terrainData.data()), 300), data);
  // ASSERT ends the test at the first wrong byte. EXPECT could report more than 65,000 failures
  // for a single mistake.
  for (int i = 300; i < SGO::kTerrainDataBytes; ++i)
    ASSERT_EQ(world->terrainData[i], 0) << i;
  EXPECT_TRUE(world->renderTarget.surface) << "initialisation went on";
}

TEST_F(SgoInitTest, TheStartTakesTheStartZoomAndCreatesTheTerrainTextures) {
  // A file of 100 bytes is enough here, since a short terrain file does not stop the start-up.
  dir.WriteFile("DATA/teren.dat", TerrainData(100));
  world->Start();
  EXPECT_TRUE(world->renderTarget.surface);
  EXPECT_EQ(world->zoom.tileWidth, 44) << "the start zoom of a screen 1024 pixels wide";
  EXPECT_EQ(world->zoom.tileHeight, 22);
  EXPECT_EQ(world->zoom.magFilter, 2);
  ASSERT_NE(world->terrainTextures.tileSets[2][0], nullptr);
  EXPECT_EQ(world->terrainTextures.tileSets[2][0]->fileName, "PICTURES/terains/sk.dds");
  EXPECT_EQ(world->terrainTextures.largeSets[15].parts[3][0]->fileName, "PICTURES/terains/Lava_ex_p4_1.dds");
  world->terrainTextures.Release(); // before the display goes
}

// A sound of the single-playback kind that the speech of soldiers uses.
struct SpeechStream : SoundStream {
  // The other methods are stubs that deliver no data. The test needs an object with this mode
  // whose reference count it can watch.
  SpeechStream() { mode = 1; }
  uint32_t Read(uint32_t, uint8_t*, uint32_t&, bool) override { return 0; }
  uint32_t GetLength() override { return 0; }
  SoundStream* Clone() override { return nullptr; }
  bool IsStereo() override { return false; }
  int32_t GetSampleRate() override { return 22050; }
};

TEST_F(SgoInitTest, TheSoundTableLoadsOnlyWithSoundOnAndTheSpeechSoundIsDropped) {
  dir.WriteFile("DATA/teren.dat", TerrainData(SGO::kTerrainDataBytes));
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 6).AddField("SOUBOR", 'C', 40);
  // Two records share the ID 5 and both must survive the load: three entries in total, two of them
  // under 5. A container with unique keys would hold two entries and fail both checks.
  table.AddRecord({"5", ""}).AddRecord({"5", ""}).AddRecord({"8", ""});
  table.Write("DATA/zvuky.dbf");
  // AdoptRef takes over the reference the new object was born with. The test then holds one
  // reference and world->speechSound a second, so a count of 1 after Init means that the world
  // released its own.
  const cRefPtr<SoundStream> speech = AdoptRef<SoundStream>(new SpeechStream);
  world->speechSound = speech;

  gSoundOn = false;
  world->Init();
  EXPECT_TRUE(world->soundTable.entries.empty()) << "the table is not read with sound off";
  EXPECT_EQ(world->speechSound.Get(), nullptr);
  EXPECT_EQ(speech->RefCount(), 1u) << "the world let go of its reference";

  world = std::make_unique<SGO>();
  gSoundOn = true;
  world->Init();
  EXPECT_EQ(world->soundTable.entries.size(), 3u);
  EXPECT_EQ(world->soundTable.entries.count(5), 2u);
}

TEST_F(SgoInitTest, PlacedSoundsFollowTheViewOfTheStartedWorld) {
  dir.WriteFile("DATA/teren.dat", TerrainData(SGO::kTerrainDataBytes));
  platform::AudioSettings quiet;
  // The null output lets the sound system start and play without an audio device on the machine
  // that runs the test.
  quiet.output = platform::AudioOutput::Null;
  platform::SetAudioSettings(quiet);
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  world->Init();
  // Sound is switched on after Init, so the start-up does not go looking for the sound table,
  // which this test does not write.
  gSoundOn = true;
  // The view: 40 columns and 30 rows from cell (100, 50); its centre is (120, 65).
  world->viewOrigin[0] = 100;
  world->viewOrigin[1] = 50;
  world->visibleCells[0] = 40;
  world->visibleCells[1] = 30;
  dir.WriteFile("tone.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  ASSERT_GT(LoadSoundFile("tone.wav", "tone.wav", 0, 1, 8), 0);

  // The expected pan repeats the formula with its rounded 3.14 and its double arithmetic, narrowed
  // to float at the end. At p = 0 it gives about 0.0016, at p = 1 about 0.32. Writing a more exact
  // pi here could move the result by a hundredth and break the exact comparison below.
  const auto panOf = [](float p) { return static_cast<float>(std::sin(3.14 - static_cast<double>(p) * 0.65 / 2.0)); };
  const struct {
    int32_t x, y;
    float range, volume, pan;
  } cases[] = {
      {120, 65, 0.0f, 1.0f, panOf(0.0f)},         // the centre: full volume, no pan
      {140, 65, -1.0f, 1.0f, panOf(1.0f)},        // the right edge of the view
      {130, 46, 0.0f, 0.5f, panOf(5.0f / 15.0f)}, // 19 steps north-east: 15 beyond the first 4
  };
  // The right edge lies 20 columns from the centre, half of the 40 visible ones, so its pan
  // argument is 20 / 20 = 1. The third sound loses 15 of 30 steps, which leaves a volume of 0.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ASSERT_TRUE(PlaySoundAt("tone.wav", c.x, c.y, false, c.range, false));
    const SoundInstance* placed = nullptr;
    // The mixer is searched by cell. The three cases use different cells and earlier sounds may
    // still be listed, so the coordinates are what identifies the new instance.
    for (const SoundInstance& instance : gSoundInstanceMixer.instances)
      if (instance.x == c.x && instance.y == c.y)
        placed = &instance;
    ASSERT_NE(placed, nullptr);
    EXPECT_FLOAT_EQ(placed->stream->owner->volume, c.volume);
    int32_t pan = 0;
    placed->stream->owner->buffer->GetPan(&pan);
    EXPECT_EQ(pan, SoundBuffer::PanToHundredths(c.pan));
  }
  // The list must be empty before the last sound is placed, because the check after it simply
  // takes the first instance.
  StopAllSounds(true);
  // The world gone, placed sounds no longer read its view.
  world.reset();
  ASSERT_TRUE(PlaySoundAt("tone.wav", 20, 15, false, 0.0f, false));
  // The same falloff as before: 21 of 30 steps are lost, which leaves 0.3.
  EXPECT_FLOAT_EQ(gSoundInstanceMixer.instances.begin()->stream->owner->volume, 1.0f - 21.0f / 30.0f);
  StopAllSounds(true);
  ShutdownSoundSystem();
}

using SgoInitDeathTest = SgoInitTest;

TEST_F(SgoInitDeathTest, AMissingTerrainFileOrSurfaceIsFatal) {
  // In this style the child process runs the test program again up to the statement that should
  // exit. Whatever Init does before the exit happens in the child, so the parent's world is still
  // untouched for the second check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message keeps its trailing blank and names the path as built.
  EXPECT_EXIT(world->Init(), testing::ExitedWithCode(3), "Error: Nemohu nahrat soubor DATA/teren\\.dat \n");
  dir.WriteFile("DATA/teren.dat", TerrainData(SGO::kTerrainDataBytes));
  // The terrain file now exists, so the missing DirectDraw object is the one thing left that can
  // end the start-up.
  gDisplay.DirectDraw.reset();
  EXPECT_EXIT(world->Init(), testing::ExitedWithCode(3), "Error: display CreateBack Surface failed\n");
}

} // namespace
