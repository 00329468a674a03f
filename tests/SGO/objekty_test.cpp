/*
 * Loads small dBASE tables into the global gWorld and checks the definitions that result: their
 * kinds, frames, sounds, heights and animation phases. Most tests write a table, load it and
 * compare fields with values worked out by hand. Frames are also checked by counting how many
 * textures the display's list has gained. Since gWorld and the display outlive a test, the fixture
 * notes the list's length beforehand and resets the loaded definitions afterwards.
 */
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/objecttable.h"
#include "fixtures/tempdir.h"

#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

#include <cctype>

#include <string>
#include <vector>

namespace {

using fixtures::DbfBuilder;
using fixtures::ObjectTable;

// dBASE keeps field names in upper case.
std::string Upper(std::string name) {
  // toupper is undefined for most negative values, and a plain char may be negative, hence the
  // step through unsigned char.
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// What a frame texture was made from: its picture, source rectangle, frame number and tile size.
struct TextureCall {
  std::string picture;
  int32_t left, top, right, bottom, frame, storedWidth, storedHeight;
  bool operator==(const TextureCall&) const = default;
};

TextureCall MadeFrom(const cTexture* t) {
  const platform::DdRect& r = t->sourceRect;
  return {t->fileName, r.left, r.top, r.right, r.bottom, t->imageIndex, t->tileWidthOverride, t->tileHeightOverride};
}

// The textures on the display's list.
int DisplayTextures() {
  int n = 0;
  for (const cTexture* t = gDisplay.TextureList; t != nullptr; t = t->nextTexture)
    ++n;
  return n;
}

// Undoes what a test leaves in the global object table. Only definitions listed in ids are
// cleaned, so a test that loads animations must free those itself.
struct DefinitionsTest : testing::Test {
  fixtures::TempDirectory dir;
  std::vector<int32_t> ids;
  int texturesBefore = 0;
  void SetUp() override {
    ShutdownSoundSystem(); // no sound cached from before
    texturesBefore = DisplayTextures();
  }
  int NewTextures() const { return DisplayTextures() - texturesBefore; }
  void TearDown() override {
    for (int32_t id : ids) {
      // Release comes before the reset: assigning a blank definition first would lose the frame
      // pointers while their textures stay on the display's list. A test may already have released
      // the definition, so frames can be null here.
      gWorld.objekty.definitions[id].Release();
      // A load can leave fields alone, so a kind of 2 would otherwise carry over to a later row
      // without type flags.
      gWorld.objekty.definitions[id] = sObjectDefinition();
    }
    ShutdownSoundSystem();
    gSoundOn = true;
  }
  // Returns the definition of the first id, so the list must not be empty. It should name every
  // row, or TearDown misses some.
  sObjectDefinition& Load(ObjectTable& table, std::vector<int32_t> loaded) {
    table.Write();
    ids = loaded;
    gWorld.objekty.Load("PICTURES/", "DATA/objects.dbf");
    return gWorld.objekty.definitions[loaded.front()];
  }
};

// Follows one row from load to release. The three 40 x 30 frames lie below one another in the
// picture, so frame i starts at row i * 30, which puts frame 2 at 60 to 90.
TEST_F(DefinitionsTest, ARowGivesItsFramesSoundsAndAttachedAnimations) {
  ObjectTable table;
  table.Row({{"Id", "7"},         {"FileName", "Strom.dds"}, {"Width", "40"},
             {"Height", "30"},    {"Relat_X", "20"},         {"Relat_Y", "25"},
             {"Anim_Count", "3"}, {"Size_LT", "1"},          {"Size_RT", "1"},
             {"tree_idx", "lo"},  {"TYP_TREE", "T"},         {"tree_kacet", "T"},
             {"PRUCHOZI", "F"},   {"Wav_File", "les.wav"},   {"Wav_Night", "sova.wav"},
             {"WAV_LOOP", "T"},   {"WAV_DIST", "12"},        {"Id_Anim", "4"},
             {"Anim_X", "-3"},    {"Id_Anim2", "300"},       {"dvere_lt", "2"},
             {"Faze", "9"}});
  dir.WriteFile("Sound/les.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(100, 1)));
  dir.WriteFile("Sound/sova.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(100, 1)));
  sObjectDefinition& d = Load(table, {7});
  EXPECT_EQ(d.id, 7);
  EXPECT_EQ(d.pictureName, "PICTURES/Strom.dds");
  EXPECT_EQ(d.kind, 1);
  EXPECT_STREQ(d.tree_idx, "lo");
  EXPECT_FALSE(d.PRUCHOZI);
  EXPECT_EQ(d.sound, "Sound\\les.wav");
  EXPECT_EQ(d.daySound, "");
  EXPECT_EQ(d.nightSound, "Sound\\sova.wav");
  EXPECT_TRUE(d.dayNightSound);
  EXPECT_TRUE(d.soundLoops);
  EXPECT_EQ(d.soundDistance, 12.0f);
  // Loaded at once under their paths; the missing day sound loads nothing.
  EXPECT_NE(FindSoundByName("Sound\\les.wav"), nullptr);
  EXPECT_NE(FindSoundByName("Sound\\sova.wav"), nullptr);
  EXPECT_EQ(gSoundNameCache.size(), 2u);
  EXPECT_EQ(d.Id_Anim, 4);
  EXPECT_EQ(d.Anim_X, -3);
  EXPECT_EQ(d.Id_Anim2, 0); // beyond the animation table: none
  EXPECT_EQ(d.dvere_lt, 2);
  EXPECT_EQ(d.Faze, 9);
  ASSERT_NE(d.frames, nullptr);
  EXPECT_EQ(NewTextures(), 3);
  EXPECT_EQ(MadeFrom(d.frames[0]), (TextureCall{"PICTURES/Strom.dds", 0, 0, 40, 30, 0, 0, 0}));
  EXPECT_EQ(MadeFrom(d.frames[2]), (TextureCall{"PICTURES/Strom.dds", 0, 60, 40, 90, 2, 0, 0}));
  EXPECT_EQ(d.frameRects[1].top, 30);

  sFrameRect rect;
  cTexture* texture = nullptr;
  d.GetFrame(rect, 0x104, texture); // the low byte, modulo the count
  // 0x104 is 260: its low byte is 4, and 4 modulo 3 frames gives frame 1.
  EXPECT_EQ(texture, d.frames[260 % 256 % 3]);
  // The rectangle is sized to the frame, not placed in the picture: frame 1 ends at row 60 there,
  // but bottom is 30.
  EXPECT_EQ(rect.right, 40);
  EXPECT_EQ(rect.bottom, 30);
  d.kind = 3;
  d.GetFrame(rect, 0, texture); // a unit shows its last frame
  EXPECT_EQ(texture, d.frames[2]);
  d.Release();
  EXPECT_EQ(NewTextures(), 0) << "every frame given back to the display";
  EXPECT_EQ(d.frames, nullptr);
}

// Sets the rules against each other. TYP_BUILD wins over TYP_TREE in row 1, the id wins over the
// flags in rows 100 and 441, and the id alone is enough for 242 and 249.
TEST_F(DefinitionsTest, KindsComeFromTheFlagsAndFromTheIds) {
  ObjectTable table;
  table.Row({{"Id", "1"}, {"TYP_BUILD", "T"}, {"TYP_TREE", "T"}});
  table.Row({{"Id", "2"}, {"TYP_TREE", "T"}});                      // a tree that cannot be felled
  table.Row({{"Id", "3"}, {"TYP_UNIT", "T"}, {"Del_ai_bui", "T"}}); // units are building objects
  table.Row({{"Id", "100"}, {"TYP_TREE", "T"}, {"tree_kacet", "T"}});
  table.Row({{"Id", "242"}});
  table.Row({{"Id", "249"}});
  table.Row({{"Id", "441"}, {"TYP_BUILD", "T"}});
  table.Row({{"Id", "243"}, {"TYP_UNOWN", "T"}});
  // Ids 5550 and 5597 are forced to 9 x 1, whether the row names a size or not; 5598, just past
  // them, keeps its own 2 x 3.
  table.Row({{"Id", "5550"}, {"Size_LT", "2"}, {"Size_RT", "3"}});
  table.Row({{"Id", "5597"}});
  table.Row({{"Id", "5598"}, {"Size_LT", "2"}, {"Size_RT", "3"}});
  gWorld.objekty.definitions[243].kind = 7; // TYP_UNOWN sets 0 over it
  Load(table, {1, 2, 3, 100, 242, 249, 441, 243, 5550, 5597, 5598});
  const sObjectDefinition* d = gWorld.objekty.definitions;
  EXPECT_EQ(d[1].kind, 2);
  EXPECT_EQ(d[2].kind, 0);
  EXPECT_EQ(d[3].kind, 3);
  EXPECT_TRUE(d[3].Building);
  EXPECT_TRUE(d[3].Del_build);
  EXPECT_FALSE(d[3].Del_ai_bui);
  EXPECT_EQ(d[100].kind, 4);
  EXPECT_EQ(d[242].kind, 4);
  EXPECT_EQ(d[249].kind, 5);
  EXPECT_EQ(d[441].kind, 5);
  EXPECT_EQ(d[243].kind, 0);
  for (int id : {5550, 5597}) {
    EXPECT_EQ(d[id].Size_LT, 9) << id;
    EXPECT_EQ(d[id].Size_RT, 1) << id;
  }
  EXPECT_EQ(d[5598].Size_LT, 2);
}

TEST_F(DefinitionsTest, AFlaglessRowKeepsTheKindItHad) {
  ObjectTable table;
  table.Row({{"Id", "8"}});
  gWorld.objekty.definitions[8].kind = 2;
  sObjectDefinition& d = Load(table, {8});
  EXPECT_EQ(d.kind, 2);
  EXPECT_EQ(d.frames, nullptr); // no frames
  // A marker that is never dereferenced: it shows that GetFrame writes null and doesn't merely
  // leave the argument alone.
  cTexture* texture = reinterpret_cast<cTexture*>(1);
  sFrameRect rect;
  d.GetFrame(rect, 5, texture);
  EXPECT_EQ(texture, nullptr);
}

// A height is (code - 20) * 2, so 'd' gives (100 - 20) * 2 = 160. The memo's line is the first
// index, the place in the line the second. A shadow looks back along the diagonal, both indices
// falling by one per step, and loses 16 per step; the highest result wins. The cell's own height
// doesn't count: (1, 1) is 108 high, but its shadow is 40.
TEST_F(DefinitionsTest, HeightsComeFromTheMemoAndCastShadowsDownTheDiagonal) {
  ObjectTable table;
  // Code 48 ('0') gives 56, 'd' (100) gives 160, 'J' (74) gives 108.
  table.Row({{"Id", "9"}, {"Size_LT", "3"}, {"Size_RT", "4"}}, "0d00\r\n0J00\r\n00");
  table.Row({{"Id", "10"}, {"Size_LT", "-2"}, {"Size_RT", "3"}}, "dddd");
  sObjectDefinition& d = Load(table, {9, 10});
  EXPECT_EQ(d.HeightAt(0, 0), 56);
  EXPECT_EQ(d.HeightAt(0, 1), 160);
  EXPECT_EQ(d.HeightAt(1, 1), 108);
  EXPECT_EQ(d.HeightAt(2, 1), 56);
  EXPECT_EQ(d.HeightAt(2, 2), 0); // the memo ends early
  EXPECT_EQ(d.ShadowAt(0, 0), 0);
  EXPECT_EQ(d.ShadowAt(1, 1), 40);                             // max(56 - 16 from (0, 0))
  EXPECT_EQ(d.ShadowAt(1, 2), 144);                            // 160 - 16 from (0, 1)
  EXPECT_EQ(d.ShadowAt(2, 3), 128);                            // 160 - 32 beats 108 - 16
  EXPECT_EQ(d.ShadowAt(2, 2), 92);                             // 108 - 16 beats 56 - 32
  EXPECT_EQ(gWorld.objekty.definitions[10].HeightAt(0, 0), 0); // a negative size has no cells
}

TEST_F(DefinitionsTest, AnimationsTakeTheirPictureAndStackedFrames) {
  DbfBuilder table;
  for (const char* f : {"Id", "WIDTH", "HEIGHT", "ANIMCOUNT", "Relat_X", "Relat_Y"})
    table.AddField(Upper(f), 'N', 6);
  table.AddField("COLOR_PLAY", 'L', 1).AddField("SMERY", 'L', 1).AddField("FILENAME", 'C', 20);
  // The file name is cut at the star and given .dds, so this row uses ohen.dds.
  table.AddRecord({"3", "64", "32", "2", "5", "6", "T", "F", "ohen*01.bmp"});
  table.AddRecord({"4", "8", "8", "-1", "0", "0", "F", "T", "plain.dds"});
  table.Write("DATA/anims.dbf");
  cAnims& anims = gWorld.anims;
  anims.Load("DATA/anims.dbf");
  const sAnimDefinition& fire = anims.records[3];
  EXPECT_EQ(fire.frameCount, 2);
  EXPECT_TRUE(fire.Color_play);
  EXPECT_FALSE(fire.smery);
  EXPECT_EQ(fire.Relat_Y, 6);
  ASSERT_EQ(NewTextures(), 2);
  EXPECT_EQ(MadeFrom(fire.frames[0]), (TextureCall{"PICTURES/ANIMS/ohen.dds", 0, 0, 64, 32, 0, 64, 64}));
  EXPECT_EQ(MadeFrom(fire.frames[1]), (TextureCall{"PICTURES/ANIMS/ohen.dds", 0, 32, 64, 64, 1, 64, 64}));
  EXPECT_EQ(AnimFrameForDirection(fire, 0x103), fire.frames[1]);
  sFrameRect rect;
  AnimFrameRect(fire, rect);
  EXPECT_EQ(rect.right, 64);
  EXPECT_EQ(rect.bottom, 32);
  const sAnimDefinition& plain = anims.records[4];
  EXPECT_EQ(plain.frameCount, 0); // a count below 1 has no frames
  EXPECT_EQ(AnimFrameForDirection(plain, 0), nullptr);
  EXPECT_EQ(NewTextures(), 2);
  anims.Load("DATA/anims.dbf"); // loading again gives the old frames back first
  EXPECT_EQ(NewTextures(), 2);
  // TearDown doesn't cover animations, so the frames are freed here: the textures first, while the
  // array still holds their pointers, then the array. The null leaves nothing for a later load to
  // free again.
  sAnimDefinition& loaded = anims.records[3];
  for (int i = 0; i < loaded.frameCount; ++i)
    gDisplay.FreeTexture(loaded.frames[i]);
  delete[] loaded.frames;
  loaded.frames = nullptr;
}

TEST_F(DefinitionsTest, NeighbouringCellsShowOneDefinitionInTheirOwnPhases) {
  sObjectDefinition& d = gWorld.objekty.definitions[11];
  ids = {11};
  cTexture* frames[4] = {gDisplay.CreateTexture(nullptr, nullptr), gDisplay.CreateTexture(nullptr, nullptr),
                         gDisplay.CreateTexture(nullptr, nullptr), gDisplay.CreateTexture(nullptr, nullptr)};
  d.Anim_Count = 4;
  d.frames = new cTexture*[4];
  std::copy(frames, frames + 4, d.frames);
  // The index is x * 128 + y, so these are the phases of cells (5, 9) and (6, 9).
  gWorld.mapa.PhaseTable[5 * 128 + 9] = 1;
  gWorld.mapa.PhaseTable[6 * 128 + 9] = 254;
  gWorld.animationPhase = 2;
  cTexture* left = nullptr;
  cTexture* right = nullptr;
  sFrameRect rect;
  d.GetFrame(rect, CellAnimationValue(5, 9), left);
  d.GetFrame(rect, CellAnimationValue(6, 9), right);
  EXPECT_EQ(left, frames[3]);                         // 1 + 2
  EXPECT_EQ(right, frames[0]);                        // 254 + 2 wraps to 0
  // 133 and 265 are 5 and 9 modulo 128, so this is cell (5, 9) again.
  EXPECT_EQ(CellAnimationValue(5 + 128, 9 + 256), 3); // the phase table repeats every 128 cells
  gWorld.mapa.PhaseTable[5 * 128 + 9] = gWorld.mapa.PhaseTable[6 * 128 + 9] = 0;
  gWorld.animationPhase = 0;
}

using DefinitionsDeathTest = DefinitionsTest;

// The alias keeps the fixture, while the DeathTest ending makes GoogleTest run this suite ahead of
// the ordinary ones.
TEST_F(DefinitionsDeathTest, AnIdBeyondTheTableEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ObjectTable table;
  // The table holds 10000 definitions, so 9999 is the last valid id.
  table.Row({{"Id", "10000"}});
  table.Write();
  // The load runs in a child process, so this process's gWorld stays unchanged and ids needs no
  // entry.
  EXPECT_EXIT(gWorld.objekty.Load("PICTURES/", "DATA/objects.dbf"), testing::ExitedWithCode(3),
              "objekty cObjekty::Load Prekrocena hodnota indexu \\(max10000\\) 10000");
  DbfBuilder anims;
  anims.AddField("ID", 'N', 6);
  anims.AddRecord({"-1"});
  anims.Write("DATA/anims.dbf");
  EXPECT_EXIT(gWorld.anims.Load("DATA/anims.dbf"), testing::ExitedWithCode(3),
              "vec-anim cAnims::Load Prekrocena hodnota indexu \\(max256\\) -1");
}

} // namespace
