// The navigation file at map load on small world maps: a current file is read, a missing,
// stale or damaged one leads to a generation that writes the file, the question in a window,
// the loading screen's percents, a file inside a data archive, a file that cannot be written,
// and the bytes two generations write.
#include "ai/globalmapastardata.h"

#include "SGO/mapservices.h"
#include "directx/display.h"
#include "fixtures/archivebuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/filetime.h"
#include "fixtures/navfilewriter.h"
#include "fixtures/staggeredmap.h"
#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "platform/runtimerandom.h"
#include "scripting/language.h"
#include "utils/dataarchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace navfile_tests {

namespace {

using fixtures::NavFileWriter;
using fixtures::NavProbes;
using fixtures::StaggeredMap;
using Nav = cGlobalMapAStarData;

std::string gDebug;
std::vector<std::string> gQuestions;
int gAnswer = platform::kIdYes;
std::vector<std::pair<int32_t, std::string>> gShown;

// Two open pockets far apart, joined by a corridor that bends, on a map of rock: the random
// seeding finds one land region in each.
void TwoPockets(StaggeredMap& world) {
  auto& map = world.map;
  map.FillTerrain(9);
  auto open = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        map.Cell(x, y).terrainType = 0;
  };
  open(4, 10, 12, 20);
  open(44, 22, 52, 32);
  open(12, 14, 30, 16); // along from the first pocket
  open(28, 14, 30, 30); // down
  open(28, 28, 44, 30); // along into the second
}

struct NavFileTest : testing::Test {
  fixtures::TempDirectory dir;
  StaggeredMap world{60, 40};
  NavProbes probes{world};
  Nav& nav = world.map->regionData;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  bool previousFullScreen = gDisplay.FullScreen;

  void SetUp() override {
    gDebug.clear();
    gQuestions.clear();
    gShown.clear();
    gAnswer = platform::kIdYes;
    previousDebug = platform::SetDebugOutputSink([](const char* text) { gDebug += text; });
    previousBox = platform::SetMessageBoxSink([](const char* text, const char* caption, uint32_t style) {
      gQuestions.push_back(std::string(caption) + ": " + text + (style == platform::kMbYesNo ? " [yes/no]" : ""));
      return gAnswer;
    });
    gMapServices.showLoadingProgress = [](int32_t percent, const char* text) { gShown.push_back({percent, text}); };
    gDisplay.FullScreen = false;
    dir.WriteFile("m.map", "terrain");
    SetTime("m.map", 2000);
  }
  void TearDown() override {
    NavProbes::ClearNavigation(nav);
    gDisplay.FullScreen = previousFullScreen;
    platform::SetDebugOutputSink(previousDebug);
    platform::SetMessageBoxSink(previousBox);
  }
  void SetTime(const std::string& name, int64_t seconds) {
    ASSERT_TRUE(fixtures::SetFileWriteSeconds(dir.File(name), seconds));
  }
  std::vector<NavPoint> Seeds() const {
    std::vector<NavPoint> seeds;
    for (int32_t i = nav.regions[0].next; i != 0; i = nav.regions[i].next)
      seeds.push_back({nav.regions[i].x, nav.regions[i].y});
    return seeds;
  }
  // A file that no generation of this map makes: one region at (10, 20).
  static std::string OneRegionFile() {
    NavFileWriter w;
    w.Add({1, 2, 1, 10, 20, 0, {}});
    return w.Bytes();
  }
  // What a generation of this map writes.
  std::string GeneratedFile() {
    nav.PrepareForMap("m.map", "g.nav");
    const std::string bytes = dir.ReadFile("g.nav");
    std::remove(dir.File("g.nav").c_str());
    return bytes;
  }
};

TEST_F(NavFileTest, AFreshFileIsReadAndAMissingOneIsGeneratedAndWritten) {
  // Newer than the terrain: read without a question, nothing generated or written.
  const std::string file = OneRegionFile();
  dir.WriteFile("m.nav", file);
  SetTime("m.nav", 3000);
  nav.PrepareForMap("m.map", "m.nav");
  EXPECT_EQ(Seeds(), (std::vector<NavPoint>{{10, 20}}));
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_TRUE(gShown.empty());
  EXPECT_EQ(gDebug, "");
  EXPECT_EQ(dir.ReadFile("m.nav"), file);
  EXPECT_TRUE(gWorld.objekty.units[Nav::kLandProbeSlot].IsAlive());
  EXPECT_EQ(nav.GetRegionAt({20, 25}, 0), 1);

  // No file (write time 0): generated from the map and written, again without a question.
  nav.PrepareForMap("m.map", "other.nav");
  EXPECT_TRUE(gQuestions.empty());
  ASSERT_FALSE(Seeds().empty());
  EXPECT_NE(Seeds(), (std::vector<NavPoint>{{10, 20}}));
  ASSERT_FALSE(gShown.empty());
  EXPECT_EQ(gShown.front(), (std::pair<int32_t, std::string>{0, ""})) << "a missing language key shows no text";
  const std::string written = dir.ReadFile("other.nav");
  EXPECT_GE(written.size(), 4173u);
  const std::vector<NavPoint> generated = Seeds();
  // Read back, it gives the same regions.
  nav.PrepareForMap("m.map", "other.nav");
  EXPECT_EQ(Seeds(), generated);
}

TEST_F(NavFileTest, AStaleFileIsRegeneratedInFullScreenAndAskedAboutInAWindow) {
  const std::string file = OneRegionFile();
  struct Case {
    const char* what;
    bool fullScreen;
    int answer;
    bool asked;
    bool read;
  } cases[] = {{"full screen", true, platform::kIdYes, false, false},
               {"window, yes", false, platform::kIdYes, true, false},
               {"window, no", false, platform::kIdNo, true, true}};
  for (const Case& c : cases) {
    dir.WriteFile("m.nav", file);
    SetTime("m.nav", 1000); // older than the terrain
    gDisplay.FullScreen = c.fullScreen;
    gAnswer = c.answer;
    gQuestions.clear();
    nav.PrepareForMap("m.map", "m.nav");
    EXPECT_EQ(gQuestions, c.asked ? std::vector<std::string>{"MOK: Regenerate navigation? [yes/no]"}
                                  : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(Seeds() == (std::vector<NavPoint>{{10, 20}}), c.read) << c.what;
    EXPECT_EQ(dir.ReadFile("m.nav") == file, c.read) << c.what << ": a generation rewrites the file";
  }
}

TEST_F(NavFileTest, DamagedFilesAreReportedAndRegenerated) {
  const std::string generated = GeneratedFile();
  std::vector<std::pair<const char*, std::string>> files;
  auto damaged = [&](const char* what, auto change) {
    NavFileWriter w;
    w.Add({1, 2, 1, 10, 20, 0, {{2, {{15, 22}}}}}).Add({2, 2, 2, 30, 24, 0, {}});
    change(w);
    files.push_back({what, w.Bytes()});
  };
  damaged("stream version", [](NavFileWriter& w) { w.streamVersion = 2; });
  damaged("count 231", [](NavFileWriter& w) { w.count = 231; });
  damaged("entry version", [](NavFileWriter& w) { w.regions[0].version = 3; });
  damaged("route version", [](NavFileWriter& w) { w.regions[0].routes[0].version = 2; });
  damaged("id not its index", [](NavFileWriter& w) { w.regions[1].id = 7; });
  damaged("id 255", [](NavFileWriter& w) { w.regions[1].id = 255; });
  damaged("seed off the map", [](NavFileWriter& w) { w.regions[1].x = 700; });
  damaged("destination 250", [](NavFileWriter& w) { w.regions[0].routes[0].destination = 250; });
  damaged("destination below", [](NavFileWriter& w) { w.regions[1].routes.push_back({1, {}}); });
  damaged("kind 7", [](NavFileWriter& w) { w.regions[1].kind = 7; });
  damaged("waypoint off the map", [](NavFileWriter& w) { w.regions[0].routes[0].waypoints[0] = {15, 600}; });
  std::string truncated = NavFileWriter().Bytes();
  truncated.resize(truncated.size() - 3);
  files.push_back({"truncated", truncated});
  std::string huge = NavFileWriter().Add({1, 2, 1, 10, 20, 0, {{2, {{15, 22}}}}}).Bytes();
  // The first route's waypoint count, 24 + 9 + 18 (entry 0) + 14 + 6 into the file.
  const size_t countAt = 24 + 9 + 18 + 14 + 6;
  for (size_t i = 0; i < 4; ++i)
    huge[countAt + i] = static_cast<char>(0xFF);
  files.push_back({"waypoint count 0xFFFFFFFF", huge});

  for (const auto& [what, bytes] : files) {
    dir.WriteFile("m.nav", bytes);
    SetTime("m.nav", 3000);
    gDebug.clear();
    nav.PrepareForMap("m.map", "m.nav");
    EXPECT_EQ(gDebug, "Load of precomputed AI nav paths failed\n") << what;
    EXPECT_EQ(dir.ReadFile("m.nav"), generated) << what << ": regenerated and written";
  }
}

TEST_F(NavFileTest, AFileInAMountedArchiveIsRead) {
  fixtures::WriteArchive("x.dat", {{"m2.nav", OneRegionFile()}});
  gDataArchive.Close();
  ASSERT_TRUE(gDataArchive.Mount("x.dat", 0));
  nav.PrepareForMap("m.map", "m2.nav");
  gDataArchive.Close();
  EXPECT_EQ(Seeds(), (std::vector<NavPoint>{{10, 20}}));
  EXPECT_TRUE(gQuestions.empty());
  EXPECT_EQ(gDebug, "");
}

TEST_F(NavFileTest, AFileThatCannotBeWrittenIsReportedAndTheDataKept) {
  dir.WriteFile("blocked", "a file where a folder would have to be");
  nav.PrepareForMap("m.map", "blocked/m.nav");
  EXPECT_EQ(gDebug, "Save of precomputed AI nav paths failed\n");
  EXPECT_FALSE(Seeds().empty());
  EXPECT_NE(nav.landGrid, nullptr);
}

TEST_F(NavFileTest, TwoGenerationsWriteTheSameBytesWhateverTheGeneratorHeld) {
  RuntimeSrand(1);
  const std::string first = GeneratedFile();
  RuntimeSrand(999);
  RuntimeRand();
  EXPECT_EQ(GeneratedFile(), first);
}

// Two pockets, two regions, one route with waypoints along the bending corridor: the bytes of
// the file pinned.
TEST_F(NavFileTest, ATwoRegionMapWritesItsGoldenBytes) {
  TwoPockets(world);
  nav.PrepareForMap("m.map", "m.nav");
  ASSERT_EQ(Seeds().size(), 2u);
  const sRegionRoute& route = nav.regions[1].routes.at(2);
  ASSERT_EQ(route.valid, 1);
  NavFileWriter golden;
  NavFileWriter::Route expected{2, {}};
  for (NavPoint p : route.waypoints)
    expected.waypoints.push_back({p.x, p.y});
  golden.Add({1, 2, 1, nav.regions[1].x, nav.regions[1].y, 0, {expected}});
  golden.Add({2, 2, 2, nav.regions[2].x, nav.regions[2].y, 0, {}});
  EXPECT_EQ(dir.ReadFile("m.nav"), golden.Bytes());
  // The values themselves: seeds in the pockets, waypoints along the corridor.
  EXPECT_EQ(Seeds(), (std::vector<NavPoint>{{49, 22}, {7, 13}}));
  EXPECT_EQ(std::vector<NavPoint>(route.waypoints.begin(), route.waypoints.end()),
            (std::vector<NavPoint>{{45, 27}, {30, 27}, {28, 22}}));
}

TEST_F(NavFileTest, PercentsAreShownWhenTheyChangeAndKeptFromOneLoadToTheNext) {
  // One region of each kind: no pairs, no percent beyond the first screen.
  world.map.FillTerrain(9);
  for (int32_t y = 10; y <= 14; ++y)
    for (int32_t x = 5; x <= 9; ++x)
      world.map.Cell(x, y).terrainType = 0, world.map.Cell(x + 30, y + 10).terrainType = 13;
  nav.PrepareForMap("m.map", "");
  ASSERT_EQ(Seeds().size(), 2u);
  EXPECT_EQ(nav.regions[1].routes.size() + nav.regions[2].routes.size(), 0u);
  EXPECT_EQ(gShown, (std::vector<std::pair<int32_t, std::string>>{{0, ""}}));

  // Two pockets: one pair, shown as 100 %; the next load's single pair shows nothing new.
  TwoPockets(world);
  gShown.clear();
  nav.PrepareForMap("m.map", "");
  ASSERT_EQ(Seeds().size(), 2u);
  const std::vector<std::pair<int32_t, std::string>> once = {{0, ""}, {100, ""}};
  const std::vector<std::pair<int32_t, std::string>> again = {{0, ""}};
  EXPECT_TRUE(gShown == once || gShown == again) << "depends on the percent an earlier test left";
  gShown.clear();
  nav.PrepareForMap("m.map", "");
  EXPECT_EQ(gShown, again);

  // With the language text the first screen names it.
  dir.MakeDirectory("DATA");
  dir.WriteFile("DATA/navtest.txt", "lRegenerateNavigation=Computing paths\n");
  fixtures::DbfBuilder names;
  names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
  names.Write("DATA/names.dbf");
  gLang.Free();
  gLang.Load("DATA/navtest.txt", false);
  gShown.clear();
  nav.PrepareForMap("m.map", "");
  gLang.Free();
  EXPECT_EQ(gShown, (std::vector<std::pair<int32_t, std::string>>{{0, "Computing paths"}}));
}

} // namespace

}  // namespace navfile_tests
