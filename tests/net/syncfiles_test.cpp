// Check-point files and the tool that compares them: the files of a recorder told a folder, and
// two runs of one game made by the lock step on a server of its own, one of them changed.
#include "natives/registrytest.h"

#include "SGO/worldupdate.h"
#include "fixtures/buildpaths.h"
#include "fixtures/toolrun.h"
#include "fixtures/workworld.h"
#include "net/directplayserver.h"
#include "net/lockstep.h"
#include "net/netsession.h"
#include "net/sessionlayer.h"
#include "utils/dbgsync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace syncfiles_tests {

using namespace net;
using platform::net::S_OK;

namespace {

constexpr size_t kBlock = SyncPointLog::kBlockSize;

fixtures::ToolRun Moksync(const fixtures::TempDirectory& dir, const std::string& arguments) {
  return fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kMoksync + "' " + arguments + " 2>&1");
}

class SyncFilesTest : public nativestest::RegistryTest {
protected:
  void SetUp() override {
    RegistryTest::SetUp();
    InstallSessionLayer();
  }
  void TearDown() override {
    StartSyncFiles("");
    gSyncLog.mFileRollover = SyncPointLog::kFileRollover;
    NetStopImpl();
    gGame.LockStepRunning = false;
    gNetTickDue = 0;
    gWorld.ReleaseMessageBuffers();
    RegistryTest::TearDown();
  }
  std::string Folder(const std::string& name) {
    std::filesystem::create_directories(dir.File(name));
    return dir.File(name);
  }
  // A game of two workers on a server of its own, made for ten ticks with its check points in the
  // folder; with a tick given, one worker has a hit point more from that tick on.
  void Run(const std::string& folder, int32_t changedTick = -1) {
    // Each run starts as a new program would: slots unused before, the clocks at 0.
    for (cUnit& unit : gWorld.objekty.units)
      unit.serial = 1;
    auto world = std::make_unique<fixtures::WorkWorld>(48, 48);
    cUnit* first = world->Worker(10, 10);
    cUnit* second = world->Worker(20, 14);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    changedSlot = static_cast<int32_t>(second->slotIndex);
    ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
    auto* server = dynamic_cast<DirectPlayServer*>(gNetSession.Get());
    const auto joined = [&] {
      std::lock_guard<std::recursive_mutex> hold(server->Lock());
      return server->ConnectedComputers.size() == 1;
    };
    for (int i = 0; i < 3000 && !joined(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(joined());
    {
      std::lock_guard<std::recursive_mutex> hold(server->Lock());
      server->GameComputers = server->ConnectedComputers;
    }
    // The level start every game goes through: the step count and the level's clocks from 0.
    gGame.PrepareLevel();
    gGame.Timers.Calendar = gGame.Timers.MsClock = gGame.Timers.GameSecondClock = 0;
    gGame.LockStepRunning = true;
    gTickChecksums.clear();
    StartSyncFiles(folder);
    for (int32_t tick = 0; tick < 10; ++tick) {
      if (tick == changedTick)
        second->soldier->CurrentProps.properties[2] += 1;
      gNetTickDue = 1;
      NetGameStep();
      ASSERT_EQ(gWorld.gameStep, static_cast<uint32_t>(tick + 1));
    }
    StartSyncFiles("");
    NetStopImpl();
    gGame.LockStepRunning = false;
    gWorld.ReleaseMessageBuffers();
  }

  int32_t changedSlot = 0;
};

TEST_F(SyncFilesTest, FilesAreNamedByRoleAndHoldWholeBlocks) {
  // Two full blocks a file here, so the third block starts the next file.
  gSyncLog.mFileRollover = 2 * kBlock;
  const std::string folder = Folder("host");
  ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
  StartSyncFiles(folder);
  // Five and a half blocks of records.
  const size_t records = (5 * kBlock + kBlock / 2) / SyncPointLog::kRecordEntrySize;
  for (size_t i = 0; i < records; ++i)
    gSyncLog.RecordInt("net/filler", 7, static_cast<int32_t>(i));
  StartSyncFiles("");
  EXPECT_EQ(std::filesystem::file_size(folder + "/syncpointssrv000"), 3 * kBlock);
  EXPECT_EQ(std::filesystem::file_size(folder + "/syncpointssrv001"), 3 * kBlock);
  EXPECT_FALSE(std::filesystem::exists(folder + "/syncpointssrv002"));
  // The last block is padded with zeros after the last record.
  const std::string last = dir.ReadFile("host/syncpointssrv001");
  const size_t used = SyncPointLog::kNameEntrySize + records * SyncPointLog::kRecordEntrySize - 3 * kBlock;
  EXPECT_EQ(last.find_first_not_of('\0', used), std::string::npos);
  EXPECT_NE(last.substr(used - 4, 4), std::string(4, '\0')) << "the last record's value";

  // The tool reads the stream across blocks and files.
  const fixtures::ToolRun dump = Moksync(dir, "dump host");
  ASSERT_EQ(dump.code, 0) << dump.output.substr(0, 400);
  const std::string lastLine = std::to_string(records - 1) + " net/filler:7 int " + std::to_string(records - 1) +
                               " (before the first tick)\n";
  EXPECT_EQ(dump.output.substr(dump.output.size() - lastLine.size()), lastLine);

  // A client's files, in a local game as well.
  NetStopImpl();
  const std::string local = Folder("local");
  StartSyncFiles(local);
  gSyncLog.RecordMark("net/filler", 9);
  StartSyncFiles("");
  EXPECT_EQ(std::filesystem::file_size(local + "/syncpoints000"), kBlock);
}

TEST_F(SyncFilesTest, TwoRunsOfOneGameAreEqualUntilOneChanges) {
  Run(Folder("a"));
  Run(Folder("b"));
  Run(Folder("c"), 6);
  EXPECT_TRUE(std::filesystem::exists(dir.File("a/syncpointssrv000")));
  EXPECT_TRUE(dir.ReadFile("a/syncpointssrv000") == dir.ReadFile("b/syncpointssrv000"));
  const fixtures::ToolRun same = Moksync(dir, "diff a b/syncpointssrv000");
  EXPECT_EQ(same.code, 0) << same.output;
  EXPECT_EQ(same.output.rfind("equal: ", 0), 0u) << same.output;

  const fixtures::ToolRun parted = Moksync(dir, "diff a c");
  EXPECT_EQ(parted.code, 1) << parted.output;
  EXPECT_NE(parted.output.find("at tick 6, slot " + std::to_string(changedSlot) + ", hit points\n"), std::string::npos)
      << parted.output;
  EXPECT_NE(parted.output.find("net/lockstep:12 int"), std::string::npos) << parted.output;

  // The ticks and slots of a dump.
  const fixtures::ToolRun dump = Moksync(dir, "dump a");
  ASSERT_EQ(dump.code, 0);
  EXPECT_NE(dump.output.find("net/lockstep:1 int 9 (tick 9)"), std::string::npos);
}

// A computer killed before it wrote its next block leaves a file whose last record is cut short:
// the tool compares what both runs hold, names where they part, and says which one ends early.
TEST_F(SyncFilesTest, ARunCutShortIsComparedAsFarAsItGoes) {
  // Two runs of a block and a half of records, the second with one value changed in its first
  // block; the killed runs hold only their first block, whose last record runs on into the
  // block never written.
  const size_t records = (kBlock + kBlock / 2) / SyncPointLog::kRecordEntrySize;
  ASSERT_NE((kBlock - SyncPointLog::kNameEntrySize) % SyncPointLog::kRecordEntrySize, 0u);
  const size_t changedRecord = 5000;
  for (const char* name : {"a", "c"}) {
    ASSERT_EQ(NetStartServerImpl("Host", "Game", 4, "", 0), S_OK);
    StartSyncFiles(Folder(name));
    for (size_t i = 0; i < records; ++i)
      gSyncLog.RecordInt("net/filler", 7, static_cast<int32_t>(i == changedRecord && name[0] == 'c' ? 1 : i));
    StartSyncFiles("");
    NetStopImpl();
  }
  const std::string whole = dir.ReadFile("a/syncpointssrv000");
  ASSERT_EQ(whole.size(), 2 * kBlock);
  dir.WriteFile("killed/syncpointssrv000", whole.substr(0, kBlock));
  const std::string early = "ends early: killed/syncpointssrv000: a record cut short at byte ";

  const fixtures::ToolRun longer = Moksync(dir, "diff a killed");
  EXPECT_EQ(longer.code, 1) << longer.output;
  EXPECT_EQ(longer.output.rfind("B ends after ", 0), 0u) << longer.output;
  EXPECT_NE(longer.output.find("\nB " + early), std::string::npos) << longer.output;

  // Where the runs part comes first, when it lies in what both hold.
  const fixtures::ToolRun parted = Moksync(dir, "diff killed c");
  EXPECT_EQ(parted.code, 1) << parted.output;
  EXPECT_EQ(parted.output.rfind("record " + std::to_string(changedRecord) + " differs", 0), 0u) << parted.output;
  EXPECT_NE(parted.output.find("\nA " + early), std::string::npos) << parted.output;

  const fixtures::ToolRun both = Moksync(dir, "diff killed killed");
  EXPECT_EQ(both.code, 1) << both.output;
  EXPECT_EQ(both.output.rfind("equal for ", 0), 0u) << both.output;

  // A dump lists the records, then the cut.
  const fixtures::ToolRun dump = Moksync(dir, "dump killed");
  EXPECT_EQ(dump.code, 2);
  const size_t first = (kBlock - SyncPointLog::kNameEntrySize) / SyncPointLog::kRecordEntrySize;
  const std::string last = std::to_string(first - 1) + " net/filler:7 int " + std::to_string(first - 1) + " ";
  EXPECT_NE(dump.output.find(last), std::string::npos);
  EXPECT_NE(dump.output.find("moksync: killed/syncpointssrv000: a record cut short at byte "), std::string::npos);
}

TEST_F(SyncFilesTest, DamagedFilesAndWrongCommandLines) {
  dir.WriteFile("cut", std::string(kBlock - 5, '\0'));
  dir.WriteFile("garbage", std::string(kBlock, '\x7f'));
  std::string oneRecord(kBlock, '\0');
  oneRecord[5] = 9; // a record of kind 9
  dir.WriteFile("kind", oneRecord);
  // A folder of a server's files and a client's holds two runs.
  dir.WriteFile("both/syncpoints000", std::string(kBlock, '\0'));
  dir.WriteFile("both/syncpointssrv000", std::string(kBlock, '\0'));
  const std::pair<const char*, const char*> damaged[] = {
      {"dump cut", "moksync: cut: not a whole number of 262144-byte blocks\n"},
      {"dump garbage", "moksync: garbage: an entry of type 127 at byte 0\n"},
      {"diff kind garbage", "moksync: kind: a record of kind 9 at byte 0\n"},
      {"dump nothing", "moksync: nothing: cannot be read\n"},
      {"diff both both/syncpoints000", "moksync: both: holds a server's files and a client's; name one file\n"},
  };
  for (const auto& [arguments, message] : damaged) {
    SCOPED_TRACE(arguments);
    const fixtures::ToolRun run = Moksync(dir, arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.output, message);
  }
  for (const char* wrong : {"", "diff a", "dump", "merge a b"}) {
    const fixtures::ToolRun run = Moksync(dir, wrong);
    EXPECT_EQ(run.code, 2) << wrong;
    EXPECT_EQ(run.output.rfind("usage: moksync", 0), 0u) << wrong;
  }
}

} // namespace

} // namespace syncfiles_tests
