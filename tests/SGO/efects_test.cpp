// Effect definitions from their table: the fields and the loader's special cases, the choice of
// the shared visual controller, duplicate rows, the end of loading at an id beyond the table,
// animation ids outside the animation table and the sound preload.
#include "SGO/efects.h"

#include "SGO/sgo.h"
#include "fixtures/ruletables.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "sound/soundeffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace efects_tests {

namespace {

// Collects what the loader sends to the debugger output. It lives at namespace scope because the
// sink lambda captures nothing.
std::string gDebugText;

struct EffectTableTest : testing::Test {
  fixtures::TempDirectory dir;
  fixtures::RuleTable table = fixtures::EffectTable();
  // Held by pointer so that a test can drop a loaded set and start again from untouched
  // definitions.
  std::unique_ptr<cEfects> efects = std::make_unique<cEfects>();
  platform::DebugOutputSink previousSink = nullptr;
  bool soundWasOn = gSoundOn;

  void SetUp() override {
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
    // With sound off a row that names a wave file does not load it, so the tests that are not
    // about sound need no such file.
    gSoundOn = false;
    // Animation records with their own ids, as the animation table leaves them.
    // Record 12 stays as a slot that the animation table did not fill.
    for (int32_t id : {24, 148})
      gWorld.anims.records[id].id = id;
  }
  // The animation records belong to the global world and outlive the test, so their ids go back to
  // 0 along with the sink and the sound flag.
  void TearDown() override {
    platform::SetDebugOutputSink(previousSink);
    gSoundOn = soundWasOn;
    for (int32_t id : {24, 148})
      gWorld.anims.records[id].id = 0;
  }
  // Writes the rows gathered so far and reads them back through the loader. The table keeps its
  // rows, so a second call loads the same ones again, and a row added after a call has no effect
  // until the next.
  void Load() {
    table.Write("DATA/efects.dbf");
    efects->LoadAll("DATA/efects.dbf");
  }
  // The id is used as the index without a check, so callers must stay within 0 to 255.
  const sEffectDefinition& At(int32_t id) const { return efects->definitions[id]; }
  std::string ControllerOf(int32_t id) const {
    cVisualControler* vc = At(id).visualController.Get();
    return vc != nullptr ? vc->GetTypeName() : std::string("none");
  }
};

TEST_F(EffectTableTest, FieldsAndTheLoadersSpecialCases) {
  table
      .AddRow({{"Id", "7"},         {"Id_Anim", "24"},   {"Rychlost", "3"},    {"Cas", "40"},
               {"Vrstva", "2"},     {"next_id_ef", "9"}, {"MizetRychl", "5"},  {"Hory_Circl", "2"},
               {"Doly_Circl", "3"}, {"poison", "4"},     {"vyska", "25"},      {"Strela", "T"},
               {"Circ_unit", "6"},  {"Circ_strel", "8"}, {"Add_id_pol", "11"}, {"Odzadu", "T"},
               {"Jen_Jednou", "T"}, {"Zustat", "T"},     {"Exploziv", "T"},    {"dosah_expl", "5"},
               {"EACH_A_COU", "3"}, {"traileff", "12"},  {"noenter", "T"},     {"Wav_File", "boom.wav"},
               {"Each_Anim", "T"},  {"Alpha", "0"},      {"add_Person", "13"}, {"add_Build", "14"}})
      .AddRow({{"Id", "8"}, {"Alpha", "1"}, {"Tam_Zpatky", "F"}, {"Odzadu", "F"}});
  for (int32_t id : {36, 53, 54, 78, 79, 105, 106})
    table.AddRow({{"Id", std::to_string(id)}});
  Load();

  const sEffectDefinition& d = At(7);
  EXPECT_EQ(d.Id, 7);
  EXPECT_EQ(d.animation, &gWorld.anims.records[24]);
  EXPECT_EQ(d.Rychlost, 3);
  EXPECT_EQ(d.Cas, 40);
  EXPECT_EQ(d.Vrstva, 2);
  EXPECT_EQ(d.next_id_ef, 9);
  // The column holds hundredths: 5 in the table becomes 0.05.
  EXPECT_EQ(d.MizetRychl, 0.05f);
  EXPECT_EQ(d.Hory_Circl, 2);
  EXPECT_EQ(d.Doly_Circl, 3);
  EXPECT_EQ(d.poison, 4);
  EXPECT_EQ(d.vyska, 25.0f);
  EXPECT_EQ(d.loaded, 1);
  EXPECT_EQ(d.Strela, 1);
  // One column fills two fields, so the 6 of Circ_unit appears in the copy as well.
  EXPECT_EQ(d.circUnitCopy, 6);
  EXPECT_EQ(d.Circ_unit, 6);
  EXPECT_EQ(d.Circ_strel, 8);
  EXPECT_EQ(d.Add_id_pol, 11);
  EXPECT_EQ(d.Odzadu, 1);
  EXPECT_EQ(d.Tam_Zpatky, 1); // forced by Odzadu
  EXPECT_EQ(d.Jen_Jednou, 1);
  EXPECT_EQ(d.Zustat, 1);
  EXPECT_EQ(d.Exploziv, 1);
  EXPECT_EQ(d.dosah_expl, 5);
  EXPECT_EQ(d.EACH_A_COU, 3);
  EXPECT_EQ(d.traileff, 12);
  EXPECT_EQ(d.noenter, 1);
  EXPECT_EQ(d.soundName, "Sound\\boom.wav");
  EXPECT_EQ(d.Each_Anim, 1);
  EXPECT_EQ(d.Alpha, 255); // 0 stands for opaque
  EXPECT_EQ(d.add_Person, 13);
  EXPECT_EQ(d.add_Build, 14);

  const sEffectDefinition& plain = At(8);
  // Row 8 is the counterpart with hardly any columns: an alpha of 1 is kept, since only 0 turns
  // into 255, and an empty file name gets no folder prefix.
  EXPECT_EQ(plain.Alpha, 1);
  EXPECT_EQ(plain.Tam_Zpatky, 0);
  EXPECT_EQ(plain.animation, nullptr);
  EXPECT_EQ(plain.soundName, "");
  EXPECT_EQ(plain.MizetRychl, 0.0f);

  for (int32_t id : {7, 8, 36, 53, 54, 78, 79, 105, 106}) {
    // These three fields have no column and depend on the id. Rows 7, 8 and 54 are there as
    // ordinary ids that must keep the common values.
    const bool fogFree = id == 53 || id == 105 || id == 106;
    const bool turns = !(id == 36 || id == 78 || id == 79);
    EXPECT_EQ(At(id).fogFree, fogFree ? 1 : 0) << id;
    EXPECT_EQ(At(id).turnsToHeading, turns ? 1 : 0) << id;
    EXPECT_EQ(At(id).arcAcceleration, id == 79 ? 0.95f : 0.0125f) << id;
  }
  // A slot without a row stays as constructed.
  EXPECT_EQ(At(9).loaded, 0);
  EXPECT_EQ(At(9).visualController, nullptr);
}

TEST_F(EffectTableTest, TheVisualControllerIsChosenByFlightIdAndAnimation) {
  struct Case {
    int32_t id;
    bool projectile;
    int32_t animation;
    const char* expected;
  };
  // A row that is no projectile gets the default controller, and so does id 54 even with animation
  // 24. For the other projectiles the animation is asked before the id: 78 alone gives cTorpedoVC,
  // but with animation 24 it gives cArrowVC, and 5 alone gives cArrowVC, but with 148 it gives
  // cDefaultShotVC.
  const Case cases[] = {
      {5, false, 0, "cDefaultVC"},      {54, true, 24, "cDefaultVC"},       {5, true, 0, "cArrowVC"},
      {36, true, 0, "cOhnivyDestVC"},   {78, true, 0, "cTorpedoVC"},        {79, true, 0, "cRachejtleVC"},
      {111, true, 0, "cRachejtleVC"},   {81, true, 0, "cDefaultVC"},        {113, true, 0, "cDefaultVC"},
      {9, true, 0, "cDefaultShotVC"},   {7, true, 24, "cArrowVC"},          {78, true, 24, "cArrowVC"},
      {5, true, 148, "cDefaultShotVC"}, {113, true, 148, "cDefaultShotVC"}, {10, false, 24, "cDefaultVC"},
  };
  // Every row goes into its own load, since some ids come twice.
  for (const Case& c : cases) {
    table = fixtures::EffectTable();
    table.AddRow({{"Id", std::to_string(c.id)},
                  {"Strela", c.projectile ? "T" : "F"},
                  {"Id_Anim", std::to_string(c.animation)}});
    efects = std::make_unique<cEfects>();
    Load();
    EXPECT_EQ(ControllerOf(c.id), c.expected) << c.id << " " << c.projectile << " " << c.animation;
  }
}

TEST_F(EffectTableTest, SixSharedControllersHeldOnlyByTheDefinitions) {
  // Ten rows for six classes, with several rows falling on the same class, so that sharing can be
  // told from one object per row.
  const std::map<int32_t, bool> rows = {{1, false}, {2, false}, {5, true},  {36, true}, {78, true},
                                        {79, true}, {81, true}, {90, true}, {91, true}, {111, true}};
  for (const auto& [id, projectile] : rows)
    table.AddRow({{"Id", std::to_string(id)}, {"Strela", projectile ? "T" : "F"}});
  Load();
  // Counts how many definitions point at each controller object. If that number equals the
  // object's reference count, nobody else holds it.
  std::map<cVisualControler*, uint32_t> holders;
  for (const auto& [id, projectile] : rows)
    ++holders[At(id).visualController.Get()];
  // One object per class: the definitions hold every reference there is, the loader none.
  EXPECT_EQ(holders.size(), 6u);
  std::set<std::string> classes;
  for (const auto& [vc, count] : holders) {
    classes.insert(vc->GetTypeName());
    EXPECT_EQ(vc->RefCount(), count) << vc->GetTypeName();
  }
  // As many class names as objects means that no class was created twice.
  EXPECT_EQ(classes.size(), holders.size());
  EXPECT_EQ(holders[At(1).visualController.Get()], 3u); // 1, 2 and 81 share cDefaultVC
}

TEST_F(EffectTableTest, ALaterRowWithTheSameIdOverwritesItsSlot) {
  table.AddRow({{"Id", "7"}, {"Strela", "T"}, {"Id_Anim", "24"}, {"Rychlost", "4"}, {"Alpha", "9"}})
      .AddRow({{"Id", "8"}, {"Strela", "T"}})
      .AddRow({{"Id", "7"}, {"Rychlost", "2"}});
  Load();
  // The second row for id 7 leaves out most columns. They go back to their defaults and do not
  // keep the first row's values, so Alpha is 255 again and not 9.
  EXPECT_EQ(At(7).Rychlost, 2);
  EXPECT_EQ(At(7).Alpha, 255);
  EXPECT_EQ(At(7).Strela, 0);
  EXPECT_EQ(At(7).animation, nullptr);
  EXPECT_EQ(ControllerOf(7), "cDefaultVC");
  // The arrow controller of the first row was let go: the shot controller of 8 and the default
  // controller of 7 are the only ones left, each held once.
  EXPECT_EQ(ControllerOf(8), "cDefaultShotVC");
  EXPECT_EQ(At(7).visualController->RefCount(), 1u);
  EXPECT_EQ(At(8).visualController->RefCount(), 1u);
}

TEST_F(EffectTableTest, AnIdOutsideTheTableEndsTheLoadingOnTheDebuggerOutputOnly) {
  // The two nearest ids outside the table: valid ones run from 0 to 255.
  for (int32_t bad : {256, -1}) {
    table = fixtures::EffectTable();
    efects = std::make_unique<cEfects>();
    gDebugText.clear();
    table.AddRow({{"Id", "3"}, {"Strela", "T"}})
        .AddRow({{"Id", "4"}})
        .AddRow({{"Id", std::to_string(bad)}})
        .AddRow({{"Id", "5"}});
    Load();
    EXPECT_EQ(At(3).loaded, 1);
    EXPECT_EQ(At(4).loaded, 1);
    // Row 5 is valid but comes after the bad one, so its empty slot shows that loading ended there
    // and did not merely skip a row.
    EXPECT_EQ(At(5).loaded, 0) << bad;
    EXPECT_EQ(gDebugText,
              "efects void cEfects::LoadAll Prekrocena hodnota indexu (max256) " + std::to_string(bad));
    // Unlike a bad animation id, a bad effect id leaves no trace in the log file.
    EXPECT_EQ(dir.ReadFile("mok.log"), "");
    // The rows loaded before keep their controllers, held by them alone.
    EXPECT_EQ(At(3).visualController->RefCount(), 1u);
  }
}

TEST_F(EffectTableTest, AnAnimationIdOutsideTheAnimationTableGivesNoAnimation) {
  table.AddRow({{"Id", "3"}, {"Id_Anim", "300"}, {"Strela", "T"}})
      .AddRow({{"Id", "4"}, {"Id_Anim", "-2"}})
      .AddRow({{"Id", "5"}, {"Id_Anim", "12"}});
  Load();
  EXPECT_EQ(At(3).animation, nullptr);
  // With its animation dropped, effect 3 is treated like a projectile without one, and its id has
  // no special controller.
  EXPECT_EQ(ControllerOf(3), "cDefaultShotVC");
  EXPECT_EQ(At(4).animation, nullptr);
  // An id inside the table that no animation row filled points at the empty record.
  EXPECT_EQ(At(5).animation, &gWorld.anims.records[12]);
  EXPECT_EQ(At(5).animation->id, 0);
  const std::string log = dir.ReadFile("mok.log");
  EXPECT_NE(log.find("effect 3 names animation 300"), std::string::npos) << log;
  EXPECT_NE(log.find("effect 4 names animation -2"), std::string::npos) << log;
  // Two lines for three rows: id 12 lies inside the animation table and is not reported, although
  // its record is empty.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// A 16-bit mono PCM file of a few samples.
std::string SmallWav() {
  // RIFF numbers are little-endian. The lambdas copy the machine's own byte order, so the file is
  // well formed on a little-endian platform.
  const auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  std::string samples(200, '\0');
  // PCM format 1, one channel, 22050 samples a second, 22050 * 2 = 44100 bytes a second, 2 bytes a
  // sample, 16 bits: 16 bytes in all, the chunk size written in front of it.
  std::string fmt = u16(1) + u16(1) + u32(22050) + u32(44100) + u16(2) + u16(16);
  std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(200) + samples;
  // The RIFF size counts what follows the tag and the size itself, which is exactly the body.
  return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

TEST_F(EffectTableTest, TheSoundIsPreloadedOnlyWhileSoundIsOn) {
  dir.WriteFile("Sound/boom.wav", SmallWav());
  table.AddRow({{"Id", "3"}, {"Wav_File", "boom.wav"}});
  Load();
  // Asked with count, because the index operator would insert the name and spoil the check in the
  // second half.
  EXPECT_EQ(gSoundNameCache.count("Sound\\boom.wav"), 0u);

  gSoundOn = true;
  efects = std::make_unique<cEfects>();
  Load();
  ASSERT_EQ(gSoundNameCache.count("Sound\\boom.wav"), 1u);
  const int32_t index = gSoundNameCache["Sound\\boom.wav"].soundIndex;
  EXPECT_GT(index, 0);
  // Both caches are global. The index was read first because the second cache is keyed by it, and
  // the entries go so that later tests do not find a sound from this test's folder.
  gSoundNameCache.erase("Sound\\boom.wav");
  gSoundIndexCache.erase(index);
}

} // namespace

}  // namespace efects_tests
