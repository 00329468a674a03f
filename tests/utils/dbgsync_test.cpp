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
