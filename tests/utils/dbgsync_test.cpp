// The check-point recorder: when it records, the records and names of its block stream, the
// numbering across a reset, block boundaries, the padding of the last block and the file rollover.
#include "utils/dbgsync.h"

#include "fixtures/synccapture.h"

#include <bit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using fixtures::ReadSyncStream;
using fixtures::SyncCapture;
using fixtures::SyncEntry;
using fixtures::SyncRecords;

namespace {

SyncEntry Rec(uint32_t sequence, uint16_t kind, const std::string& name, uint16_t line, uint32_t value) {
  SyncEntry e;
  e.sequence = sequence;
  e.tag = static_cast<uint16_t>(kind | SourceNameChecksum(name) << 5);
  e.line = line;
  e.value = value;
  return e;
}

SyncEntry Name(const std::string& name) {
  SyncEntry e;
  e.isName = true;
  e.name = name;
  return e;
}

TEST(SyncPointLogTest, ChecksumSumsTheNameUpToItsFirstDot) {
  EXPECT_EQ(SourceNameChecksum(""), 0);
  EXPECT_EQ(SourceNameChecksum("ab.cpp"), 'a' + 'b');
  EXPECT_EQ(SourceNameChecksum("ab"), 'a' + 'b');
  EXPECT_EQ(SourceNameChecksum(std::string(3, '\xFF') + ".x"), (3 * 255) % 256);
}

TEST(SyncPointLogTest, WithoutAnActiveSessionNothingIsRecordedAndValuesPassThrough) {
  SyncCapture capture;
  SyncPointLog log;
  for (bool active : {false, true}) {
    SyncCapture::SetActive(active);
    uint32_t before = log.SequenceCounter();
    EXPECT_EQ(log.RecordInt("x.cpp", 1, -7), -7);
    EXPECT_EQ(log.RecordBool("x.cpp", 2, 5), 5);
    EXPECT_EQ(log.RecordFloat("x.cpp", 3, 1.25f), 1.25f);
    EXPECT_EQ(log.RecordValue("x.cpp", 4, 0xDEADBEEF), 0xDEADBEEFu);
    log.RecordMark("x.cpp", 5);
    EXPECT_EQ(log.SequenceCounter(), before + (active ? 5 : 0)) << active;
  }
  SyncCapture::SetActive(false);
  // No query installed at all: no session.
  SetSyncActiveQuery(nullptr);
  log.RecordMark("x.cpp", 6);
  EXPECT_EQ(log.SequenceCounter(), 5u);
}

TEST(SyncPointLogTest, RecordsKindsValuesAndNameEntriesInStreamOrder) {
  SyncCapture capture;
  SyncPointLog log;
  // "ba.cpp" has the checksum of "ab.cpp": its records find the name slot taken.
  log.RecordMark("ab.cpp", 10);
  log.RecordBool("ab.cpp", 11, 1);
  log.RecordBool("ab.cpp", 11, 5);
  log.RecordInt("ba.cpp", 12, -2);
  log.RecordFloat("cd.cpp", 13, -0.5f);
  log.RecordValue("cd.cpp", 14, 0x80000001u);
  std::string stream = capture.Finish(log);
  ASSERT_EQ(stream.size(), SyncPointLog::kBlockSize);

  std::vector<SyncEntry> expected = {
      Name("ab.cpp"),
      Rec(0, kSyncMark, "ab.cpp", 10, 0),
      Rec(1, kSyncBool, "ab.cpp", 11, 1),
      Rec(2, kSyncBool, "ab.cpp", 11, 5),
      Rec(3, kSyncInt, "ba.cpp", 12, 0xFFFFFFFEu),
      Name("cd.cpp"),
      Rec(4, kSyncFloat, "cd.cpp", 13, std::bit_cast<uint32_t>(-0.5f)),
      Rec(5, kSyncValue, "cd.cpp", 14, 0x80000001u),
  };
  EXPECT_EQ(ReadSyncStream(stream), expected);
  // The name field is zero-padded to 100 bytes; after the last entry the block is zeros, which
  // read as records of kind 0.
  EXPECT_EQ(stream.substr(0, 8), std::string("\x01"
                                             "ab.cpp\0",
                                             8));
  size_t used = 2 * SyncPointLog::kNameEntrySize + 6 * SyncPointLog::kRecordEntrySize;
  EXPECT_EQ(stream.find_first_not_of('\0', used), std::string::npos);
  EXPECT_EQ(stream[101], 0) << "a record entry begins with 0";
}

TEST(SyncPointLogTest, ResetRestartsNumberingWithoutRepeatingNames) {
  SyncCapture capture;
  SyncPointLog log;
  log.RecordInt("ab.cpp", 1, 1);
  log.RecordInt("ab.cpp", 1, 2);
  log.Reset();
  log.RecordInt("ab.cpp", 1, 3);
  std::vector<SyncEntry> expected = {Name("ab.cpp"), Rec(0, kSyncInt, "ab.cpp", 1, 1),
                                     Rec(1, kSyncInt, "ab.cpp", 1, 2), Rec(0, kSyncInt, "ab.cpp", 1, 3)};
  EXPECT_EQ(ReadSyncStream(capture.Finish(log)), expected);
}

TEST(SyncPointLogTest, LongNamesAreCutToNinetyNineCharactersAndPathsBelowTheSourceRoot) {
  SyncCapture capture;
  SyncPointLog log;
  std::string longName = std::string(120, 'q') + ".cpp";
  log.RecordMark(longName.c_str(), 1);
  std::vector<SyncEntry> entries = ReadSyncStream(capture.Finish(log));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].name, std::string(99, 'q'));

  // The recorder's root is the folder of its own sources' parent; this test lives beside it.
  std::string here = __FILE__;
  std::string root =
      here.substr(0, here.size() - std::string("tests/utils/dbgsync_test.cpp").size()) + "src/";
  std::string inside = root + "Kelmarod/gtimer.cpp";
  EXPECT_EQ(log.PrefixLength(), root.size());
  EXPECT_STREQ(log.RelativeName(inside.c_str()), "Kelmarod/gtimer.cpp");
  EXPECT_STREQ(log.RelativeName("SGO/mapa.cpp"), "SGO/mapa.cpp") << "a relative name stays whole";
}

TEST(SyncPointLogTest, EntriesRunAcrossBlockBoundaries) {
  SyncCapture capture;
  SyncPointLog log;
  // 20165 records of 13 bytes after one name entry pass the first block's end in the middle of
  // a record.
  const uint32_t n = 20165;
  for (uint32_t i = 0; i < n; ++i)
    log.RecordValue("ab.cpp", 7, i * 3);
  std::string stream = capture.Finish(log);
  ASSERT_EQ(stream.size(), 2 * SyncPointLog::kBlockSize);
  EXPECT_NE((SyncPointLog::kNameEntrySize + n * SyncPointLog::kRecordEntrySize) % SyncPointLog::kBlockSize,
            0u);
  std::vector<SyncEntry> records = SyncRecords(ReadSyncStream(stream));
  ASSERT_EQ(records.size(), n);
  for (uint32_t i = 0; i < n; ++i)
    ASSERT_EQ(records[i], Rec(i, kSyncValue, "ab.cpp", 7, i * 3)) << i;
}

// A run of bools writes the stream that as many RecordBool calls write: its first record names a
// new source, the later ones follow a record of another source, and the run ends past a block's
// end in the middle of an entry.
TEST(SyncPointLogTest, ARunOfBoolsIsTheStreamOfAsManySingleRecords) {
  std::vector<uint8_t> values(1000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = static_cast<uint8_t>(i % 3 == 0 ? 1 : i % 7 == 0 ? 255 : 0);
  const auto write = [&](bool asRun) {
    SyncCapture capture;
    SyncPointLog log;
    for (uint32_t i = 0; i < 19700; ++i)
      log.RecordValue("ab.cpp", 7, i);
    const auto run = [&](const char* source, uint16_t line, size_t count) {
      if (asRun)
        log.RecordBools(source, line, values.data(), count);
      else
        for (size_t i = 0; i < count; ++i)
          log.RecordBool(source, line, values[i]);
    };
    run("net/run", 6, values.size());
    log.RecordMark("ab.cpp", 8);
    run("net/run", 6, 1);
    run("net/run", 6, 0);
    run("ab.cpp", 9, values.size());
    return capture.Finish(log);
  };
  const std::string singles = write(false);
  ASSERT_EQ(singles.size(), 2 * SyncPointLog::kBlockSize);
  const std::vector<SyncEntry> records = SyncRecords(ReadSyncStream(singles));
  ASSERT_EQ(records.size(), 19700u + 1000 + 1 + 1 + 1000);
  EXPECT_EQ(records[19700 + 999], Rec(19700 + 999, kSyncBool, "net/run", 6, values[999]));
  EXPECT_EQ(records.back(), Rec(19700 + 2001, kSyncBool, "ab.cpp", 9, values[999]));
  EXPECT_TRUE(write(true) == singles);
}

TEST(SyncPointLogTest, AFileIsLeftAfterItsTwelveHundredAndFirstBlock) {
  SyncCapture capture;
  SyncCapture::KeepNamesOnly(true);
  SyncPointLog log;
  std::vector<uint8_t> block(SyncPointLog::kBlockSize, 0x5A);
  log.RecordMark("ab.cpp", 1); // starts the writer
  for (int i = 0; i < 1202; ++i)
    log.AppendToBlock(block.data(), block.size());
  capture.Finish(log);
  const std::vector<std::string>& names = capture.FileNames();
  ASSERT_EQ(names.size(), 1203u);
  EXPECT_EQ(names[0], "syncpoints000");
  EXPECT_EQ(names[1199], "syncpoints000");
  EXPECT_EQ(names[1200], "syncpoints000") << "the 1,201st block still goes to the first file";
  EXPECT_EQ(names[1201], "syncpoints001");
  EXPECT_EQ(names[1202], "syncpoints001");
}

TEST(SyncPointLogTest, TheServerNamesItsFilesApart) {
  EXPECT_EQ(SyncPointLog::FileName(7), "syncpoints007");
  SetSyncServerQuery([] { return true; });
  EXPECT_EQ(SyncPointLog::FileName(7), "syncpointssrv007");
  SetSyncServerQuery(nullptr);
}

TEST(SyncPointLogTest, AFileIsNamedByTheRoleWhenItsFirstBlockIsFull) {
  // A host records from its map's loading on and hosts before the first block is full.
  SyncCapture capture;
  SyncCapture::KeepNamesOnly(true);
  SyncPointLog log;
  log.RecordMark("ab.cpp", 1);
  SetSyncServerQuery([] { return true; });
  std::vector<uint8_t> block(SyncPointLog::kBlockSize, 0x5A);
  log.AppendToBlock(block.data(), block.size());
  log.AppendToBlock(block.data(), block.size());
  SetSyncServerQuery(nullptr);
  capture.Finish(log);
  const std::vector<std::string> names = capture.FileNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "syncpointssrv000");
  EXPECT_EQ(names[2], "syncpointssrv000") << "the file keeps its name to its end";
}

TEST(SyncPointLogTest, AWriterEndedByShutdownIsStartedAgainByTheNextRecord) {
  SyncCapture capture;
  SyncPointLog log;
  log.RecordInt("ab.cpp", 1, 1);
  log.Shutdown();
  log.RecordInt("ab.cpp", 1, 2);
  std::string stream = capture.Finish(log);
  ASSERT_EQ(stream.size(), 2 * SyncPointLog::kBlockSize);
  EXPECT_EQ(SyncRecords(ReadSyncStream(stream.substr(SyncPointLog::kBlockSize))),
            std::vector<SyncEntry>{Rec(1, kSyncInt, "ab.cpp", 1, 2)});
}

} // namespace

// ---- The network mode: the outgoing message, the received tables and the comparison ----

#include "platform/messagebox.h"

#include <bit>

namespace {

// Sets the switches of the network mode for one test and puts the program's values back.
struct NetworkMode {
  NetworkMode(bool compare, bool deferred) {
    gSyncOverNetwork = true;
    gSyncCompare = compare;
    gSyncDeferred = deferred;
    EmptySyncNetBuffer();
    gSyncLog.Reset();
    SetSyncNetSend(&Capture);
    platform::SetMessageBoxSink(&Box);
    Sent().clear();
    Boxes().clear();
  }
  ~NetworkMode() {
    gSyncOverNetwork = false;
    gSyncCompare = false;
    gSyncDeferred = false;
    SetSyncNetSend(nullptr);
    platform::SetMessageBoxSink(nullptr);
    EmptySyncNetBuffer();
    gSyncLog.Reset();
  }
  struct Message {
    std::vector<uint8_t> bytes;
    uint32_t flags;
  };
  static std::vector<Message>& Sent() {
    static std::vector<Message> sent;
    return sent;
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  static void Capture(const uint8_t* data, size_t size, uint32_t flags) {
    Sent().push_back({std::vector<uint8_t>(data, data + size), flags});
  }
  static int Box(const char* text, const char* caption, uint32_t) {
    Boxes().push_back(std::string(caption) + "|" + text);
    return platform::kIdOk;
  }
};

std::vector<uint8_t> RecordEntry(uint32_t sequence, uint16_t tag, uint16_t line, uint32_t value) {
  std::vector<uint8_t> e = {0};
  for (int i = 0; i < 4; ++i)
    e.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
  e.push_back(static_cast<uint8_t>(tag));
  e.push_back(static_cast<uint8_t>(tag >> 8));
  e.push_back(static_cast<uint8_t>(line));
  e.push_back(static_cast<uint8_t>(line >> 8));
  for (int i = 0; i < 4; ++i)
    e.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return e;
}

std::vector<uint8_t> NameEntry(const std::string& name) {
  std::vector<uint8_t> e(101, 0);
  e[0] = 1;
  std::copy(name.begin(), name.end(), e.begin() + 1);
  return e;
}

std::vector<uint8_t> Message(const std::vector<std::vector<uint8_t>>& entries, bool terminated = true) {
  std::vector<uint8_t> m = {7};
  for (const auto& e : entries) {
    m.push_back(static_cast<uint8_t>(e.size()));
    m.insert(m.end(), e.begin(), e.end());
  }
  if (terminated)
    m.push_back(255);
  return m;
}

void Fill(size_t bytes) {
  // Entries of 254 bytes and one shorter one take exactly this much room.
  const std::vector<uint8_t> big(254, 9);
  while (bytes >= 255 + 2) {
    AppendSyncRecordToNet(big.data(), big.size());
    bytes -= 255;
  }
  const std::vector<uint8_t> rest(bytes - 1, 8);
  AppendSyncRecordToNet(rest.data(), rest.size());
}

} // namespace

TEST(SyncPointExchange, AnEmptySendIsTwoBytes) {
  NetworkMode mode(false, false);
  AppendSyncRecordToNet(nullptr, 0);
  ASSERT_EQ(NetworkMode::Sent().size(), 1u);
  EXPECT_EQ(NetworkMode::Sent()[0].bytes, (std::vector<uint8_t>{7, 255}));
  EXPECT_EQ(NetworkMode::Sent()[0].flags, 0x68u);
}

TEST(SyncPointExchange, ARecordTakesFourteenBytesOfRoom) {
  NetworkMode mode(false, false);
  const auto record = RecordEntry(1, 1, 2, 3);
  Fill(kSyncNetRoom - 14);
  AppendSyncRecordToNet(record.data(), record.size());
  EXPECT_TRUE(NetworkMode::Sent().empty());
  AppendSyncRecordToNet(nullptr, 0);
  ASSERT_EQ(NetworkMode::Sent().size(), 1u);
  EXPECT_EQ(NetworkMode::Sent()[0].bytes.size(), 1 + kSyncNetRoom + 1);

  Fill(kSyncNetRoom - 13);
  AppendSyncRecordToNet(record.data(), record.size());
  ASSERT_EQ(NetworkMode::Sent().size(), 2u); // sent first; the record opens the next message
  EXPECT_EQ(NetworkMode::Sent()[1].bytes.size(), 1 + kSyncNetRoom - 13 + 1);
  AppendSyncRecordToNet(nullptr, 0);
  EXPECT_EQ(NetworkMode::Sent()[2].bytes, Message({record}));
}

TEST(SyncPointExchange, ReceivedEntriesByLength) {
  NetworkMode mode(true, false);
  ReceiveSyncRecords(Message({}).data(), 2);
  EXPECT_EQ(gSyncLog.ExpectedRecordCount(), 0u);

  // A 101-byte entry is a name whatever its first byte; 13 bytes a record; others nothing.
  auto name = NameEntry("game/unit.cpp");
  name[0] = 0;
  const auto packet = Message({name, RecordEntry(5, kSyncInt | (0 << 5), 40, 7), std::vector<uint8_t>(12, 1),
                               RecordEntry(6, kSyncMark | (3 << 5), 41, 0), RecordEntry(5, kSyncInt, 99, 99)});
  ReceiveSyncRecords(packet.data(), packet.size());
  EXPECT_EQ(gSyncLog.RemoteNameCount(), 1u);
  EXPECT_EQ(gSyncLog.ExpectedRecordCount(), 2u);
  SyncPointRecord record;
  std::string source;
  ASSERT_TRUE(gSyncLog.ExpectedRecord(5, &record, &source));
  EXPECT_EQ(source, "game/unit.cpp");
  EXPECT_EQ(record.line, 40); // the first of two with one sequence number stays
  EXPECT_EQ(record.value, 7u);
  ASSERT_TRUE(gSyncLog.ExpectedRecord(6, &record, &source));
  EXPECT_EQ(source, ""); // name index 3 was never received

  // The walk stays inside the packet: an entry cut short, and no end byte.
  auto cut = Message({RecordEntry(8, kSyncMark, 1, 0)}, false);
  ReceiveSyncRecords(cut.data(), cut.size() - 1);
  EXPECT_FALSE(gSyncLog.ExpectedRecord(8, &record, &source));
  ReceiveSyncRecords(cut.data(), cut.size());
  EXPECT_TRUE(gSyncLog.ExpectedRecord(8, &record, &source));
}

TEST(SyncPointExchange, WithoutComparisonReceivedEntriesAreDropped) {
  NetworkMode mode(false, false);
  const auto packet = Message({NameEntry("a.cpp"), RecordEntry(1, kSyncMark, 1, 0)});
  ReceiveSyncRecords(packet.data(), packet.size());
  EXPECT_EQ(gSyncLog.ExpectedRecordCount(), 0u);
  EXPECT_EQ(gSyncLog.RemoteNameCount(), 0u);
}

TEST(SyncPointExchange, FormatRecordPerKind) {
  struct Case {
    uint16_t kind;
    uint32_t value;
    std::string text;
  };
  const Case cases[] = {
      {kSyncMark, 0, "3:SC a.cpp:12"},
      {kSyncBool, 2, "3:SB true a.cpp:12"},
      {kSyncBool, 0x100, "3:SB false a.cpp:12"},
      {kSyncInt, static_cast<uint32_t>(-5), "3:SI -5 a.cpp:12"},
      {kSyncFloat, std::bit_cast<uint32_t>(1.5f), "3:SI 1.500000 a.cpp:12"},
      {kSyncValue, 9, "3:SP a.cpp:12"},
      {7, 9, "3:a.cpp:12"},
  };
  for (const Case& c : cases) {
    SyncPointRecord record{3, c.kind, 12, c.value, "a.cpp"};
    EXPECT_EQ(SyncPointLog::FormatRecord(record), c.text);
  }
}

TEST(SyncPointExchange, CompareReportsTheFirstDifference) {
  NetworkMode mode(true, false);
  const SyncPointRecord base{4, kSyncBool, 10, 1, "x.cpp"};
  struct Case {
    SyncPointRecord current;
    std::string text;
  };
  const Case cases[] = {
      {{5, kSyncMark, 11, 0, "x.cpp"}, "SP error|Different indexes Current:\"5:SC x.cpp:11\"  Expected:\"4:SB true x.cpp:10\" "},
      {{4, kSyncMark, 11, 0, "x.cpp"}, "SP error|Incompatible syncpoints Current:\"4:SC x.cpp:11\"  Expected:\"4:SB true x.cpp:10\" "},
      {{4, kSyncBool, 11, 0, "x.cpp"}, "SP error|Different lines Current:\"4:SB false x.cpp:11\"  Expected:\"4:SB true x.cpp:10\" "},
      // Two non-zero bytes print alike and still differ.
      {{4, kSyncBool, 10, 2, "x.cpp"}, "SP error|Different values Current:\"4:SB true x.cpp:10\"  Expected:\"4:SB true x.cpp:10\" "},
  };
  for (const Case& c : cases) {
    NetworkMode::Boxes().clear();
    EXPECT_FALSE(gSyncLog.Compare(base, c.current));
    ASSERT_EQ(NetworkMode::Boxes().size(), 1u);
    EXPECT_EQ(NetworkMode::Boxes()[0], c.text);
  }
  NetworkMode::Boxes().clear();
  // The source name and the file key are not compared.
  EXPECT_TRUE(gSyncLog.Compare(base, {4, static_cast<uint16_t>(kSyncBool | (7 << 5)), 10, 1, "other.cpp"}));
  EXPECT_TRUE(NetworkMode::Boxes().empty());
}

TEST(SyncPointExchange, ARunOfBoolsSendsTheEntriesOfAsManySingleRecords) {
  const std::vector<uint8_t> values = {1, 0, 0, 1, 1};
  std::vector<NetworkMode::Message> sent[2];
  for (const bool asRun : {false, true}) {
    SyncCapture capture;
    NetworkMode mode(false, false);
    if (asRun)
      gSyncLog.RecordBools("s.cpp", 20, values.data(), values.size());
    else
      for (const uint8_t value : values)
        gSyncLog.RecordBool("s.cpp", 20, value);
    AppendSyncRecordToNet(nullptr, 0);
    sent[asRun] = NetworkMode::Sent();
  }
  // The name entry and the five records, each with its length byte, in as many messages.
  size_t bytes = 0;
  for (const auto& message : sent[0])
    bytes += message.bytes.size() - 2;
  EXPECT_EQ(bytes, 102 + 5 * 14u);
  ASSERT_EQ(sent[1].size(), sent[0].size());
  for (size_t i = 0; i < sent[0].size(); ++i) {
    EXPECT_EQ(sent[1][i].bytes, sent[0][i].bytes) << i;
    EXPECT_EQ(sent[1][i].flags, sent[0][i].flags) << i;
  }
}

TEST(SyncPointExchange, ImmediateComparisonSendsAndWaitsForThePeer) {
  NetworkMode mode(true, false);
  SyncPointLog& log = gSyncLog;
  const auto peer = Message({NameEntry("s.cpp"), RecordEntry(0, kSyncInt, 20, 5)});
  ReceiveSyncRecords(peer.data(), peer.size());
  EXPECT_TRUE(log.HandleRecord({0, kSyncInt, 20, 5, "s.cpp"}));
  ASSERT_EQ(NetworkMode::Sent().size(), 1u);
  EXPECT_EQ(NetworkMode::Sent()[0].bytes, Message({NameEntry("s.cpp"), RecordEntry(0, kSyncInt, 20, 5)}));
  EXPECT_EQ(log.ExpectedRecordCount(), 0u);

  // The name goes out once; the record carries its name index.
  const auto other = Message({RecordEntry(1, kSyncInt, 21, 6)});
  ReceiveSyncRecords(other.data(), other.size());
  EXPECT_FALSE(log.HandleRecord({1, kSyncInt, 21, 7, "s.cpp"}));
  EXPECT_EQ(NetworkMode::Sent()[1].bytes, Message({RecordEntry(1, kSyncInt, 21, 7)}));
  ASSERT_EQ(NetworkMode::Boxes().size(), 1u);

  // A record the peer never sends: the wait ends with a report and false.
  log.mMissingRecordWaitMs = 50;
  EXPECT_FALSE(log.HandleRecord({2, kSyncMark, 22, 0, "s.cpp"}));
  log.mMissingRecordWaitMs = 10000;
  ASSERT_EQ(NetworkMode::Boxes().size(), 2u);
  EXPECT_EQ(NetworkMode::Boxes()[1].substr(0, 9), "SP error|");
}

TEST(SyncPointExchange, DeferredComparisonTakesAtMostThreePairs) {
  NetworkMode mode(true, true);
  SyncPointLog& log = gSyncLog;
  // Own records pile up while nothing has arrived.
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_TRUE(log.HandleRecord({i, kSyncMark, 1, 0, "d.cpp"}));
  EXPECT_TRUE(NetworkMode::Sent().empty()); // entries collect until the message is full
  std::vector<std::vector<uint8_t>> entries;
  for (uint32_t i = 0; i < 6; ++i)
    entries.push_back(RecordEntry(i, kSyncMark, 1, 0));
  const auto peer = Message(entries);
  ReceiveSyncRecords(peer.data(), peer.size());
  EXPECT_TRUE(log.HandleRecord({5, kSyncMark, 1, 0, "d.cpp"}));
  EXPECT_EQ(log.ExpectedRecordCount(), 3u);
  EXPECT_TRUE(NetworkMode::Boxes().empty());
  // CompareNext takes one pair and answers false whatever it found.
  EXPECT_FALSE(log.CompareNext());
  EXPECT_EQ(log.ExpectedRecordCount(), 2u);
  EXPECT_TRUE(NetworkMode::Boxes().empty());
  // A difference among the pairs ends the comparison with false.
  const auto wrong = Message({RecordEntry(6, kSyncMark, 2, 0)});
  ReceiveSyncRecords(wrong.data(), wrong.size());
  EXPECT_FALSE(log.HandleRecord({6, kSyncMark, 1, 0, "d.cpp"}) && log.HandleRecord({7, kSyncMark, 1, 0, "d.cpp"}));
  EXPECT_EQ(NetworkMode::Boxes().size(), 1u);
}

// ---- The comparison with a reference stream ----

#include "fixtures/tempdir.h"

namespace {

// A run of check points: the lock step's tick 7, unit slot 3 and its hit points, then two more
// records; value changes the hit points, extra adds records at the end.
void RecordRun(SyncPointLog& log, int32_t hitPoints = 40, int32_t extra = 0) {
  log.RecordInt("net/lockstep", 1, 7);
  log.RecordInt("net/lockstep", 10, 3);
  log.RecordInt("net/lockstep", 12, hitPoints);
  log.RecordMark("ab.cpp", 20);
  log.RecordInt("ab.cpp", 21, hitPoints);
  for (int32_t i = 0; i < extra; ++i)
    log.RecordBool("ab.cpp", 22, 1);
}

std::string RecordedRun() {
  SyncCapture capture;
  SyncPointLog log;
  RecordRun(log);
  return capture.Finish(log);
}

// Compare mode with the message boxes caught, for one test; the program's values after it.
struct ReferenceMode {
  ReferenceMode() {
    gSyncCompare = true;
    platform::SetMessageBoxSink(&Box);
    Boxes().clear();
  }
  ~ReferenceMode() {
    gSyncCompare = false;
    platform::SetMessageBoxSink(nullptr);
  }
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  static int Box(const char* text, const char* caption, uint32_t) {
    Boxes().push_back(std::string(caption) + "|" + text);
    return platform::kIdOk;
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

} // namespace

TEST(SyncPointReference, ARunIsComparedUntilItsFirstDifferenceWhichIsNamedByTickSlotAndTerm) {
  const std::string reference = RecordedRun();
  ReferenceMode mode;
  struct Case {
    int32_t hitPoints, extra;
    std::string logged; // the line after "Check points part from syncpoints.dat at "; empty: none
  };
  const Case cases[] = {
      {40, 0, ""},
      {41, 0, "tick 7, slot 3, hit points: Different values Current:\"2:SI 41 net/lockstep:12\"  "
              "Expected:\"2:SI 40 net/lockstep:12\" \n"},
      {40, 2, "tick 7, slot 3: Missing syncpoint Current:\"5:SB true ab.cpp:22\" \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hitPoints + 100 * c.extra);
    fixtures::TempDirectory dir;
    dir.WriteFile(kSyncReferenceFile, reference);
    ReferenceMode::Boxes().clear();
    SyncCapture capture;
    SyncPointLog log;
    RecordRun(log, c.hitPoints, c.extra);
    capture.Finish(log);
    const std::string logged = dir.ReadFile("mok.log");
    EXPECT_EQ(Count(logged, "Check points: compared with syncpoints.dat\n"), 1u) << logged;
    const std::string head = "Check points part from syncpoints.dat at ";
    if (c.logged.empty()) {
      EXPECT_EQ(logged.find(head), std::string::npos) << logged;
      EXPECT_TRUE(ReferenceMode::Boxes().empty());
      continue;
    }
    // The first difference alone: the later records (the changed value again at line 21, the
    // second extra record) are not compared.
    EXPECT_EQ(Count(logged, head), 1u) << logged;
    EXPECT_NE(logged.find(head + c.logged), std::string::npos) << logged;
    ASSERT_EQ(ReferenceMode::Boxes().size(), 1u);
    EXPECT_EQ(ReferenceMode::Boxes()[0].rfind("SP error|", 0), 0u);
  }
}

TEST(SyncPointReference, AMissingReferenceIsLoggedOnceAndADamagedOneEndsTheComparison) {
  const std::string reference = RecordedRun();
  ReferenceMode mode;
  {
    fixtures::TempDirectory dir;
    SyncCapture capture;
    SyncPointLog log;
    RecordRun(log);
    EXPECT_EQ(Count(dir.ReadFile("mok.log"), "syncpoints.dat\" failed"), 1u) << dir.ReadFile("mok.log");
    // Looked for again at the next check point, and compared from its beginning: a game that
    // starts now (numbered from 0 again) meets the reference's first record.
    dir.WriteFile(kSyncReferenceFile, reference);
    log.Reset();
    RecordRun(log, 41);
    capture.Finish(log);
    const std::string logged = dir.ReadFile("mok.log");
    EXPECT_EQ(Count(logged, "Check points: compared with syncpoints.dat\n"), 1u) << logged;
    EXPECT_NE(logged.find("Check points part from syncpoints.dat at tick 7, slot 3, hit points: Different values "
                          "Current:\"2:SI 41 net/lockstep:12\"  Expected:\"2:SI 40 net/lockstep:12\" \n"),
              std::string::npos)
        << logged;
  }
  const std::pair<std::string, const char*> damaged[] = {
      {std::string(1, '\x07'), "is damaged at byte 0"},
      {std::string(1, '\x01') + "ab.cpp", "is damaged at byte 0"},
      {std::string("\x01" "ab.cpp", 7) + std::string(94, '\0') + std::string("\x00\x01\x00\x00\x00\x09", 6) +
           std::string(7, '\0'),
       "is damaged at byte 101"},
  };
  for (const auto& [bytes, text] : damaged) {
    SCOPED_TRACE(text);
    fixtures::TempDirectory dir;
    dir.WriteFile(kSyncReferenceFile, bytes);
    ReferenceMode::Boxes().clear();
    SyncCapture capture;
    SyncPointLog log;
    RecordRun(log);
    capture.Finish(log);
    const std::string logged = dir.ReadFile("mok.log");
    EXPECT_EQ(Count(logged, std::string("Check points: syncpoints.dat ") + text + "; the comparison ends\n"), 1u)
        << logged;
    EXPECT_EQ(logged.find("Check points part"), std::string::npos);
    EXPECT_TRUE(ReferenceMode::Boxes().empty());
  }
}
