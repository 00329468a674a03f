// The game reports on a small world with the capture output: the table, the queue with its
// sounds, the repeat gate, the channels hidden while the event is in view, the recent position
// with its priorities, the lines and marks and their lifetimes, the posts the game makes, and
// the four report natives as scripts call them.
#include "natives/install.h"
#include "natives/reports.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/damageinfo.h"
#include "SGO/units.h"
#include "SGO/sgo.h"
#include "SGO/worldservices.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/manualclock.h"
#include "fixtures/nativecalls.h"
#include "fixtures/testmap.h"
#include "platform/audio/audiodevice.h"
#include "registrytest.h"
#include "scripting/language.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace reports_tests {

namespace {

using fixtures::TestMap;

// The report table: id, levels, text, sound, markPos, priority, repeat, sound repeat,
// noIfVisible, mark colour, mark time, mark size.
void WriteReportTable() {
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 5)
      .AddField("LEVELS", 'N', 5)
      .AddField("TEXT", 'C', 40)
      .AddField("SOUND", 'N', 5)
      .AddField("MARKPOS", 'L', 1)
      .AddField("PRIORITY", 'N', 3)
      .AddField("REPEATTI", 'N', 6)
      .AddField("REPEATSO", 'N', 6)
      .AddField("NOIFVIS", 'N', 3)
      .AddField("LITTLCOL", 'N', 10)
      .AddField("LITTLTIM", 'N', 6)
      .AddField("LITTLSIZ", 'N', 4);
  // Six rows give four definitions: the row of id 0 is dropped and the second row of id 7 replaces
  // the first. Report 20 has no sound and a repeat time of 0, which makes it the plain case for
  // the timing tests.
  table.AddRecord({"7", "15", "old", "0", "F", "0", "0", "0", "0", "0", "0", "0"})
      .AddRecord({"1", "15", "lHit", "1", "T", "2", "2000", "0", "9", "255", "600", "10"})
      .AddRecord({"7", "15", "made", "2", "T", "1", "0", "0", "0", "65280", "600", "10"})
      .AddRecord({"0", "15", "never", "0", "F", "0", "0", "0", "0", "0", "0", "0"})
      .AddRecord({"15", "8", "", "0", "F", "0", "0", "0", "0", "16777215", "600", "10"})
      .AddRecord({"20", "15", "quiet", "0", "T", "0", "0", "0", "0", "0", "600", "10"});
  table.Write("DATA/reports.dbf");
}

// Builds on the registered globals, because the tests of the natives run scripts, and adds a sound
// device, a report table and a view. The sound system, the world and the reports are global, so
// TearDown has to put back what SetUp and the tests change.
class ReportsTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    // Set before the sound system starts, so that the device takes its time from the manual clock
    // and a sound advances only when a test moves that clock.
    previousClock = platform::SetClockSource(&clock);
    platform::AudioSettings settings;
    settings.output = platform::AudioOutput::Capture;
    platform::SetAudioSettings(settings);
    gSoundOn = true;
    ASSERT_TRUE(InitSoundSystem(nullptr, true));
    // Sound 1 lasts five seconds, sound 2 a tenth.
    dir.WriteFile("Sound/five.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(5 * 44100, 2)));
    dir.WriteFile("Sound/short.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
    gWorld.soundTable.entries.insert({1, SoundTableEntry{1, "five.wav", -1}});
    gWorld.soundTable.entries.insert({2, SoundTableEntry{2, "short.wav", -1}});
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write("DATA/names.dbf");
    dir.WriteFile("DATA/!lang.txt", "lHit=Under attack\r\n");
    gLang.Load("DATA/!lang.txt", false);
    WriteReportTable();
    InstallNatives();
    // Starts from default values, so that nothing an earlier test left, such as a recent position,
    // reaches this one.
    gGameReports = cReports();
    gGameReports.Load("DATA/reports.dbf");
    // A view of 20 x 16 cells from (10, 10).
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 10;
    // The view covers columns 10 to 29 and rows 10 to 25. Less the edge of four cells, (20, 20) is
    // in view, while (13, 20) and (40, 40) are not.
    gWorld.visibleCells[0] = 20;
    gWorld.visibleCells[1] = 16;
    At(0);
  }
  void TearDown() override {
    // The reports hold sound streams, so they are released while the sound system still runs.
    gGameReports.Release();
    gGameReports = cReports();
    gWorld.soundTable.entries.clear();
    gLang.Free();
    gScreenNotice.clear();
    gStateBusy = 0;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
    gGame.Timers.GameSecondClock = 0;
    StopAllSounds(true);
    ShutdownSoundSystem();
    platform::SetAudioSettings(platform::AudioSettings{platform::AudioOutput::Null, {}, {}});
    // The clock is a member of the fixture, so the platform must not keep its address after the
    // test. It is taken back once the sound system that follows it is shut down.
    platform::SetClockSource(previousClock);
    RegistryTest::TearDown();
  }

  // The game-second clock, and the millisecond clock the sound device follows, moved on in
  // frames of 50 ms so that the streaming buffers are refilled as they play.
  static void At(int32_t gameSeconds) { gGame.Timers.GameSecondClock = gameSeconds; }
  // The argument is a point in time, not a length: Ms(5200) after Ms(4900) moves the clock by 300
  // ms in six frames, and a time already passed does nothing.
  void Ms(uint32_t ms) {
    while (clock.precise < ms) {
      clock.Set(std::min(ms, clock.precise + 50));
      UpdateSound();
    }
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (const sReportLine& line : gGameReports.lines)
      out.push_back(line.text);
    return out;
  }
  static std::vector<int32_t> Queue() {
    std::vector<int32_t> out;
    for (const sQueuedReport& report : gGameReports.queue)
      out.push_back(report.id);
    return out;
  }
  // An empty result means that no recent position is on record or that it has expired, so a test
  // can tell this from a cell.
  static std::vector<int32_t> Recent() {
    int32_t x = -1, y = -1;
    if (!gGameReports.GetRecentMessage(&x, &y))
      return {};
    return {x, y};
  }
  static void Post(int32_t id, int32_t x, int32_t y) { gGameReports.Post(id, true, x, y, 0, 0, 0); }

  TestMap map{64, 64, fixtures::OnWorldMap{}};
  fixtures::ManualClock clock;
  platform::ClockSource* previousClock = nullptr;
};

TEST_F(ReportsTest, TheTableKeepsTheLastRowOfAnIdAndAMissingTableGivesNone) {
  ASSERT_EQ(gGameReports.definitions.size(), 4u) << "rows of id 0 are skipped";
  const sReportDef& made = gGameReports.definitions.at(7);
  EXPECT_EQ(made.text, "made") << "a later row replaces an earlier one";
  EXPECT_TRUE(made.markPos);
  EXPECT_EQ(made.markColour, 65280u);
  const sReportDef& hit = gGameReports.definitions.at(1);
  EXPECT_EQ((std::vector<uint32_t>{hit.levels, hit.repeatTime, hit.noIfVisible, hit.markTime}),
            (std::vector<uint32_t>{15, 2000, 9, 600}));
  EXPECT_EQ(hit.lastShown, kReportNever);

  gGameReports.Load("DATA/missing.dbf");
  EXPECT_TRUE(gGameReports.definitions.empty());
  Post(1, 40, 40);
  gGameReports.Update();
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(gGameReports.marks.empty());
  EXPECT_TRUE(Recent().empty());
}

TEST_F(ReportsTest, TheQueueWaitsForEachReportsSound) {
  At(100);
  Post(1, 40, 40); // five seconds of sound
  Post(7, 41, 41);
  Post(20, 42, 42); // no sound
  EXPECT_EQ(Queue(), (std::vector<int32_t>{1, 7, 20}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Under attack"})) << "the first plays at once, its key translated";
  ASSERT_TRUE(gGameReports.currentSound);
  EXPECT_TRUE(gGameReports.currentSound->IsPlaying());
  // The sound began at 0 ms and lasts 5000, so report 1 is still at the front at 4900; the update
  // at 5200 removes it and starts report 7.
  Ms(4900);
  gGameReports.Update();
  EXPECT_EQ(Queue(), (std::vector<int32_t>{1, 7, 20})) << "the sound still plays";
  Ms(5200);
  gGameReports.Update();
  EXPECT_EQ(Queue(), (std::vector<int32_t>{7, 20}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"made", "Under attack"}));
  // A streamed sound is seen to end once its buffer has played the silence after it.
  Ms(7600);
  gGameReports.Update();
  EXPECT_EQ(Queue(), std::vector<int32_t>{20});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"quiet", "made", "Under attack"}));
  gGameReports.Update();
  EXPECT_TRUE(Queue().empty()) << "a report without a sound leaves in the next frame";

  // An unknown id waits one frame and plays as nothing.
  Post(99, 1, 1);
  EXPECT_EQ(Queue(), std::vector<int32_t>{99});
  gGameReports.Update();
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Lines().size(), 3u);

  // While the game state is busy posts vanish.
  gStateBusy = 1;
  Post(20, 42, 42);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(ReportsTest, TheRepeatGateAndTheChannelsOfAnEventInView) {
  At(1000);
  Post(1, 40, 40); // outside the view: every channel
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(gGameReports.marks.size(), 1u);
  EXPECT_EQ(Recent(), (std::vector<int32_t>{40, 40}));
  // Emptied by hand so that the next post is at the front and is handled at once instead of
  // waiting for five seconds of sound.
  gGameReports.queue.clear();
  // The repeat time of report 1 is 2000. The post at 2000 comes 1000 after the first and shows
  // nothing, and it does not restart the wait: the one at 3000, 2000 after the first, is played.
  At(2000);
  Post(1, 50, 50);
  EXPECT_EQ(Queue(), std::vector<int32_t>{1}) << "it waits in the queue like any report";
  EXPECT_EQ(Lines().size(), 1u) << "1000 of 2000: nothing at all";
  EXPECT_EQ(gGameReports.marks.size(), 1u);
  EXPECT_EQ(Recent(), (std::vector<int32_t>{40, 40}));
  EXPECT_EQ(gGameReports.currentSound.Get(), gGameReports.definitions.at(1).stream.Get())
      << "the sound of the last play is kept";
  gGameReports.queue.clear();

  // In view (noIfVisible 9): the sound and the position, no line and no mark.
  At(3000);
  // The sound kept from the first play could satisfy the checks below, so it is dropped to show
  // that this post starts one itself.
  gGameReports.currentSound = nullptr;
  Post(1, 20, 20);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_EQ(gGameReports.marks.size(), 1u);
  EXPECT_EQ(Recent(), (std::vector<int32_t>{20, 20}));
  ASSERT_TRUE(gGameReports.currentSound);
  EXPECT_TRUE(gGameReports.currentSound->IsPlaying());
  gGameReports.queue.clear();
  // The view's edge of four cells does not count as in view.
  At(5001);
  // At 5001, 2001 seconds have passed since the play at 3000, so the gate is open. Column 13 is
  // only three cells in from the view's left edge at 10, so the line and the mark appear.
  Post(1, 13, 20);
  EXPECT_EQ(gGameReports.marks.size(), 2u);
  gGameReports.queue.clear();
  // A report without a cell counts as in view.
  At(7002);
  gGameReports.Post(1, false, 0, 0, 0, 0, 0);
  EXPECT_EQ(Lines().size(), 2u) << "only the line of (13, 20)";
}

TEST_F(ReportsTest, PriorityAgingOfTheRecentPosition) {
  struct Case {
    int32_t priority;
    uint32_t at;
    bool replaces;
  };
  // The recorded position has priority 2 and time 1000. An equal priority must wait until its age
  // is over 200, and each step lower adds 200: priority 1 needs over 400, priority 0 over 600. A
  // higher one replaces it at age 1. In the last case the clock is behind the recorded time, and
  // the position is replaced in spite of the lower priority.
  for (const Case& c : std::vector<Case>{{3, 1001, true}, {2, 1200, false}, {2, 1201, true}, {1, 1400, false},
                                         {1, 1401, true}, {0, 1600, false}, {0, 1601, true}, {1, 999, true}}) {
    SCOPED_TRACE(testing::Message() << c.priority << " at " << c.at);
    gGameReports.recentPriority = 2;
    gGameReports.recentTime = 1000;
    gGameReports.recentPos[0] = gGameReports.recentPos[1] = 1;
    sReportDef& quiet = gGameReports.definitions.at(20);
    quiet.priority = c.priority;
    // The cases do not run in order of time (1601 is followed by 999), so each one clears the time
    // of the last showing to keep the repeat gate out of the result.
    quiet.lastShown = kReportNever;
    At(static_cast<int32_t>(c.at));
    Post(20, 45, 46);
    gGameReports.queue.clear();
    EXPECT_EQ(gGameReports.recentPos[0] == 45, c.replaces);
  }
  // The position is recalled for 2400 game seconds.
  At(5000);
  gGameReports.definitions.at(20).lastShown = kReportNever;
  gGameReports.recentPriority = -1;
  Post(20, 44, 45);
  At(7400);
  EXPECT_EQ(Recent(), (std::vector<int32_t>{44, 45}));
  At(7401);
  EXPECT_TRUE(Recent().empty());
}

TEST_F(ReportsTest, LinesAndMarksLiveTheirTimeAndAClearKeepsThePosition) {
  for (int32_t i = 1; i <= 6; ++i)
    gGameReports.AddString("line " + std::to_string(i));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"line 6", "line 5", "line 4", "line 3", "line 2"}));
  At(2400);
  gGameReports.Update();
  EXPECT_EQ(Lines().size(), 5u) << "kept up to 2400";
  At(2401);
  gGameReports.Update();
  EXPECT_TRUE(Lines().empty()) << "removed in the first frame after";

  // A mark of size 10 over 600 game seconds: drawn while its radius is 3 or more, removed at 600.
  At(100);
  Post(20, 45, 45);
  gGameReports.queue.clear();
  ASSERT_EQ(gGameReports.marks.size(), 1u);
  EXPECT_EQ(gGameReports.marks.front().colour, 0u) << "the definition's colour";
  // At age 599 the radius is 10 * 1 / 600, far below 3; at age 600 the time is over. The drawing
  // removes the mark itself, with no Update called in between.
  At(699);
  gGameReports.DrawMinimapMarks(0, 0, 64, 64);
  EXPECT_EQ(gGameReports.marks.size(), 1u) << "too small to draw, and kept";
  At(700);
  gGameReports.DrawMinimapMarks(0, 0, 64, 64);
  EXPECT_TRUE(gGameReports.marks.empty());

  // A poster's colour, never black.
  gGameReports.definitions.at(20).lastShown = kReportNever;
  gGameReports.Post(20, true, 45, 45, 1, 2, 3);
  EXPECT_EQ(gGameReports.marks.front().colour, 0x030201u);
  gGameReports.queue.clear();

  // The unload drops the running game's part and keeps the recent position.
  At(800);
  gGameReports.definitions.at(1).lastShown = kReportNever;
  // Priority 2 outranks the 0 of the report posted at 700, so (40, 40) becomes the recent
  // position, which has to outlive the unload below.
  Post(1, 40, 40);
  ASSERT_TRUE(gGameReports.definitions.at(1).stream);
  // Unloading the map also lets go of the report's stream and forgets when it was last shown, so a
  // repeat time begun in one game does not hold the report back in the next.
  gWorld.mapa.UnloadMap();
  EXPECT_TRUE(gGameReports.lines.empty() && gGameReports.marks.empty() && gGameReports.queue.empty());
  EXPECT_FALSE(gGameReports.definitions.at(1).stream);
  EXPECT_EQ(gGameReports.definitions.at(1).lastShown, kReportNever);
  EXPECT_EQ(Recent(), (std::vector<int32_t>{40, 40}));
}

TEST_F(ReportsTest, ASoundThatWillNotOpenNamesItselfAndIsTriedAgain) {
  gWorld.soundTable.entries.clear();
  // Sound 1 now names a file that does not exist. The report definitions were loaded before this
  // change, so the file name is looked up after the load, when the report is played.
  gWorld.soundTable.entries.insert({1, SoundTableEntry{1, "gone.wav", -1}});
  Post(1, 40, 40);
  EXPECT_EQ(gScreenNotice, "Sound file open failed <EGA(14)>Sound\\gone.wav</RGB>");
  EXPECT_EQ(Lines().size(), 1u) << "the other channels work";
  EXPECT_FALSE(gGameReports.currentSound);
  gScreenNotice.clear();
  gGameReports.queue.clear();
  // The first post was at 0 and the repeat time is 2000, so at 3000 the gate lets the report
  // through again. The notice was emptied above, so its text must come from this second try.
  At(3000);
  Post(1, 40, 40);
  EXPECT_FALSE(gScreenNotice.empty()) << "tried again";
}

TEST_F(ReportsTest, TheGamesPostsReachTheReports) {
  // A produced unit with a creation sound of its own: the report without its sound.
  At(10);
  ASSERT_NE(gWorldServices.postReport, nullptr);
  // The last argument leaves out the sound for this post alone: afterwards the sound mask has all
  // its bits again, and the second post plays.
  gWorldServices.postReport(7, 40, 40, false);
  EXPECT_FALSE(gGameReports.currentSound) << "the caller plays its own";
  EXPECT_EQ(gGameReports.soundMask, 0xFFFFFFFFu);
  EXPECT_EQ(Lines(), std::vector<std::string>{"made"});
  gGameReports.queue.clear();
  gGameReports.definitions.at(7).lastShown = kReportNever;
  // A cell of -1, -1 becomes a report without a position. It counts as in view, but report 7 has
  // noIfVisible 0, so that hides nothing; the single mark is still the one of (40, 40).
  gWorldServices.postReport(7, -1, -1, true);
  EXPECT_TRUE(gGameReports.currentSound);
  EXPECT_EQ(gGameReports.marks.size(), 1u) << "no mark without a cell";
}

TEST_F(ReportsTest, AConsolePlayersSoldierHitByAnAttackPostsReportOneAtItsCell) {
  cRaceType race;
  race.Id = 1;
  cPersonType& row = map.DefinePersonType(3);
  row.Race = &race;
  row.base.properties[2] = 30; // hit points
  row.Typ_human = 1;
  map.AddPlayer(1);
  map.AddPlayer(2);
  gGame.ConsolePlayer = gGame.Players[1].Get();
  // Places a soldier of person type 3 and ties it to its owner and back to its unit. Its 100 hit
  // points outlast the damage of 10.
  const auto soldier = [&](int32_t slot, int32_t owner, int32_t x, int32_t y) -> cUnit& {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier, 3);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.soldier->UnitPtr = &unit;
    unit.soldier->CurrentProps.properties[2] = unit.soldier->BaseProps.properties[2] = 100;
    return unit;
  };
  cUnit& victim = soldier(5, 1, 44, 50);
  cUnit& attacker = soldier(6, 2, 45, 50);
  At(500);
  cDamageInfo damage;
  damage.attacker = &attacker;
  damage.amount = 10;
  victim.TakeDamage(&damage);
  // Cleared before the checks, because a failed ASSERT leaves the test at once and would leave the
  // global pointing at a player of this test.
  gGame.ConsolePlayer = nullptr;
  EXPECT_EQ(Queue(), std::vector<int32_t>{1});
  EXPECT_EQ(Lines(), std::vector<std::string>{"Under attack"});
  EXPECT_EQ(Recent(), (std::vector<int32_t>{44, 50}));
  ASSERT_EQ(gGameReports.marks.size(), 1u);
  EXPECT_EQ((std::vector<int32_t>{gGameReports.marks.front().x, gGameReports.marks.front().y}),
            (std::vector<int32_t>{44, 50}));
  EXPECT_TRUE(gGameReports.currentSound);
}

// ---- the natives --------------------------------------------------------------------------------

class ReportNativesTest : public ReportsTest {
protected:
  ScriptConstant Result(const std::string& body) { return Run("function main() { " + body + " }").result; }
};

TEST_F(ReportNativesTest, TriggerAddStringAndAddReport) {
  ExpectInteger(Result("return TriggerReport(7);"), 0);
  ASSERT_EQ(gGameReports.queue.size(), 1u);
  EXPECT_FALSE(gGameReports.queue.front().hasPosition);
  gGameReports.queue.clear();
  gGameReports.definitions.at(7).lastShown = kReportNever;
  // With a single coordinate the report has a position, and the missing y counts as 0.
  Result("return TriggerReport(7, 12);");
  ASSERT_EQ(gGameReports.queue.size(), 1u);
  EXPECT_TRUE(gGameReports.queue.front().hasPosition);
  EXPECT_EQ((std::vector<int32_t>{gGameReports.queue.front().x, gGameReports.queue.front().y}),
            (std::vector<int32_t>{12, 0}));
  gGameReports.queue.clear();
  gGameReports.lines.clear();
  Result("TriggerReport(); return 0;");
  EXPECT_EQ(gGameReports.queue.front().id, 0);
  EXPECT_TRUE(Lines().empty()) << "report 0 shows nothing";
  gGameReports.queue.clear();

  ExpectInteger(Result("return AddReportString(5);"), 0);
  Result("AddReportString(2.5); return 0;");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2.500000", "5"}));
  gScreenNotice = "notice";
  EXPECT_EQ(Result("AddReport(\"<B>news</B>\", 3); return 1;").intValue, 1);
  EXPECT_EQ(gScreenNotice, "");
  EXPECT_EQ(Lines().front(), "<B>news</B>") << "without the GUI, as given";
  Result("AddReport(); return 0;");
  EXPECT_EQ(Lines().front(), "");
  EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(ReportNativesTest, WarningOnLittleMapColours) {
  struct Case {
    const char* call;
    uint32_t colour;
  };
  // One number after the cell picks a colour by index, where 4 gives 168 and 14 gives 0x54FFFF.
  // Two or three numbers are red, green and blue, with a missing blue as 0. No colour at all, or
  // one of the indexes 0, 16 and -1, falls back to 16777215, the white of report 15.
  for (const Case& c : std::vector<Case>{{"WarningOnLittleMap(10, 20, 4)", 168},
                                         {"WarningOnLittleMap(10, 20, 14)", 255 | 255 << 8 | 84 << 16},
                                         {"WarningOnLittleMap(10, 20, 0, 255)", 255 << 8},
                                         {"WarningOnLittleMap(10, 20, 1, 2, 3)", 0x030201},
                                         {"WarningOnLittleMap(10, 20)", 16777215},
                                         {"WarningOnLittleMap(10, 20, 0)", 16777215},
                                         {"WarningOnLittleMap(10, 20, 16)", 16777215},
                                         {"WarningOnLittleMap(10, 20, -1)", 16777215}}) {
    SCOPED_TRACE(c.call);
    gGameReports.marks.clear();
    gGameReports.queue.clear();
    gGameReports.definitions.at(15).lastShown = kReportNever;
    Result(std::string(c.call) + "; return 0;");
    ASSERT_EQ(gGameReports.marks.size(), 1u);
    const sReportMark& mark = gGameReports.marks.front();
    EXPECT_EQ((std::vector<int32_t>{mark.x, mark.y}), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(mark.colour, c.colour);
  }
}

} // namespace

} // namespace reports_tests
