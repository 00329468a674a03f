// Streams: the file-handle pool and reopening, text lines, bounded memory and range streams,
// archive entries over a shared handle, and the chunked copies.
#include "utils/stream.h"

#include "fixtures/tempdir.h"
#include "utils/log.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Takes over the creator's reference of a new stream.
template <typename T> cRefPtr<T> Adopt(T* object) {
  // The pointer takes its own reference before the creator's is released, so the count doesn't
  // touch zero in between. A null object gives a null pointer, which lets tests wrap calls such as
  // CreateFileStream that may return null.
  cRefPtr<T> held(object);
  if (object)
    object->Release();
  return held;
}

// Reading the directory needs a descriptor of its own, and that one is counted too. It adds the
// same amount to each call, so only the difference between two calls means anything.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Byte i is (7i + 13 * seed) mod 256; with seed 3, byte 2 is 14 + 39 = 53. Files with the seeds 0
// to 59 differ at every position, so bytes from the wrong file show up. The pattern repeats after
// 256 bytes, and 2000 is no multiple of that, so a chunk copied twice or skipped shows up as well.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed) * 13) & 0xFF);
  return bytes;
}

// Makes a single Read call and cuts the string to what came. A result of 0 and an error of -1 both
// give an empty string, so tests that care about the difference call Read directly.
std::string ReadAll(Stream& stream, int32_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  int32_t got = stream.Read(out.data(), count);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return out;
}

// The lines ReadLine gives until it answers no.
std::vector<std::string> ReadLines(Stream& stream, int32_t n) {
  std::vector<std::string> lines;
  // ReadLine may write n + 1 bytes for a given n, so the buffer has one more than n.
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  // The limit of 100 lines ends the loop if a stream never reports its end.
  while (stream.ReadLine(buffer.data(), n) && lines.size() < 100)
    lines.emplace_back(buffer.data());
  return lines;
}

// A borrowed block that records the size of every read and write going through it.
class RecordingStream : public MemoryBlockStream {
public:
  using MemoryBlockStream::MemoryBlockStream;
  // Records the count asked for, not the count delivered, so a short transfer still appears with
  // its full request.
  int32_t Read(void* buffer, int32_t count) override {
    reads.push_back(count);
    return MemoryBlockStream::Read(buffer, count);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    writes.push_back(count);
    return MemoryBlockStream::Write(buffer, count);
  }
  std::vector<int32_t> reads, writes;
};

// The pool and its counter are global, so a stream left over from one test would disturb the next.
// Streams local to a test body are gone before TearDown runs; by then the list head must point to
// itself in both directions, which is the empty circular list.
struct StreamTest : testing::Test {
  fixtures::TempDirectory dir;
  void SetUp() override { ASSERT_EQ(OpenPooledFileCount, 0); }
  void TearDown() override {
    QuietFileOpen = 0;
    EXPECT_EQ(OpenPooledFileCount, 0);
    EXPECT_EQ(FileStreamPool.next, &FileStreamPool);
    EXPECT_EQ(FileStreamPool.prev, &FileStreamPool);
  }
};

// ---- The pool of file handles ----

TEST_F(StreamTest, SixtyReadersShareAtMost51DescriptorsAndReopenWhereTheyStood) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i)
    dir.WriteFile("f" + std::to_string(i) + ".bin", Pattern(100, i));
  // Taken before the first stream opens, so the later differences count only what the streams
  // hold.
  const int before = OpenDescriptors();

  std::vector<cRefPtr<FileStream>> streams;
  for (int i = 0; i < kFiles; ++i) {
    streams.push_back(Adopt(new FileStream(("f" + std::to_string(i) + ".bin").c_str(), false, 0)));
    ASSERT_TRUE(streams.back()->IsValid());
    // Reading 10 bytes moves each stream off position 0. A stream that reopened without restoring
    // its position would then deliver the wrong bytes later.
    EXPECT_EQ(ReadAll(*streams.back(), 10), Pattern(100, i).substr(0, 10));
    EXPECT_LE(OpenDescriptors() - before, FileStream::kMaxPooledFiles) << "after opening " << i;
    EXPECT_LE(OpenPooledFileCount, FileStream::kMaxPooledFiles);
  }
  EXPECT_EQ(OpenPooledFileCount, 51);
  EXPECT_EQ(OpenDescriptors() - before, 51);
  // The nine oldest gave their handles away, oldest first.
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(streams[i]->HasFile(), i >= 9) << i;

  // The first stream reopens and goes on at position 10; the oldest open one pays for it.
  EXPECT_EQ(ReadAll(*streams[0], 5), Pattern(100, 0).substr(10, 5));
  EXPECT_EQ(streams[0]->Tell(), 15);
  EXPECT_TRUE(streams[0]->HasFile());
  EXPECT_FALSE(streams[9]->HasFile());
  EXPECT_EQ(OpenDescriptors() - before, 51);

  // Every stream still delivers its own bytes in order.
  for (int i = 1; i < kFiles; ++i)
    EXPECT_EQ(ReadAll(*streams[i], 90), Pattern(100, i).substr(10)) << i;
  // The loop above keeps forcing handles out: stream 1 takes the handle of stream 10, and when the
  // loop reaches 10 that one must reopen and takes the handle of 19, and so on. The reads
  // therefore test restoring position 10 again and again.
  EXPECT_LE(OpenDescriptors() - before, 51);

  streams.clear();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(StreamTest, UseMakesAStreamTheNewestSoTheLeastRecentlyUsedLosesItsHandle) {
  // One file more than the pool holds: 51 streams fill it and the 52nd forces exactly one handle
  // out.
  for (int i = 0; i < 52; ++i)
    dir.WriteFile("u" + std::to_string(i), "x");
  std::vector<cRefPtr<FileStream>> streams;
  for (int i = 0; i < 51; ++i)
    streams.push_back(Adopt(new FileStream("u" + std::to_string(i), false, 0)));
  // Eof reads no data but still counts as a use. It moves stream 0 to the newest place and leaves
  // stream 1 as the oldest.
  EXPECT_TRUE(streams[0]->Eof() == 0); // a use of the oldest
  auto extra = Adopt(new FileStream("u51", false, 0));
  EXPECT_TRUE(streams[0]->HasFile());
  EXPECT_FALSE(streams[1]->HasFile());
  EXPECT_TRUE(extra->HasFile());
}

TEST_F(StreamTest, AWriterTakesAHandleFromThePoolButNeverGivesItsOwnAway) {
  for (int i = 0; i < 51; ++i)
    dir.WriteFile("r" + std::to_string(i), "data");
  std::vector<cRefPtr<FileStream>> readers;
  for (int i = 0; i < 51; ++i)
    readers.push_back(Adopt(new FileStream("r" + std::to_string(i), false, 0)));
  ASSERT_EQ(OpenPooledFileCount, 51);

  auto writer = Adopt(CreateFileStream("out.bin", 0, 1));
  ASSERT_TRUE(writer);
  EXPECT_FALSE(readers[0]->HasFile());
  // The writer's handle replaces a pooled one but isn't counted as pooled, so 51 becomes 50.
  EXPECT_EQ(OpenPooledFileCount, 50);
  EXPECT_EQ(writer->Close(), 0);

  // Reopening every reader churns the pool; the writer's handle stays.
  for (auto& reader : readers)
    EXPECT_EQ(ReadAll(*reader, 4), "data");
  // Only readers[0] had lost its handle. It fills the free place, so 51 pooled handles now exist
  // beside the writer's own; the limit covers the pooled ones alone.
  EXPECT_EQ(OpenPooledFileCount, 51);
  EXPECT_EQ(writer->Write("abcdef", 6), 6);
  EXPECT_EQ(writer->Tell(), 6);
  // Going back and writing one byte replaces the first byte and doesn't cut the file: the end is
  // still at 6 afterwards.
  EXPECT_TRUE(writer->Seek(0, 0));
  EXPECT_EQ(writer->Write("X", 1), 1);
  EXPECT_TRUE(writer->Seek(0, 2));
  EXPECT_EQ(writer->Tell(), 6);
  // Dropping the last reference ends the writer, so the file is read back only in its finished
  // state.
  writer = nullptr;
  EXPECT_EQ(dir.ReadFile("out.bin"), "Xbcdef");
}

TEST_F(StreamTest, AnAbandonedWriterLeavesThePreviousFileAlone) {
  dir.WriteFile("save.bin", "old");
  auto writer = Adopt(new FileStream("save.bin", true, 0));
  ASSERT_TRUE(writer->IsValid());
  EXPECT_EQ(writer->Write("new content", 11), 11);
  // Must come before the last reference goes. A writer released without it leaves its content
  // under the file's name, as the test above shows with out.bin.
  writer->Abandon();
  writer = nullptr;
  EXPECT_EQ(dir.ReadFile("save.bin"), "old");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"save.bin"}); // no temporary left behind either
}

TEST_F(StreamTest, AFileThatVanishedWhileItsHandleWasAwayLeavesADeadStream) {
  dir.WriteFile("gone.bin", "0123456789");
  auto stream = Adopt(new FileStream("gone.bin", false, 0));
  ASSERT_EQ(ReadAll(*stream, 3), "012");
  // Close answers 1 when it gave a pooled handle back. It has to happen before the file is
  // removed, because on Linux an open handle would keep the removed file readable and nothing
  // would fail.
  EXPECT_EQ(stream->Close(), 1);
  EXPECT_EQ(stream->Close(), 0); // nothing left to give back
  EXPECT_EQ(OpenPooledFileCount, 0);
  std::filesystem::remove(dir.File("gone.bin"));

  char byte;
  // This read tries to reopen the file and fails. From then on the stream answers like one that
  // never opened: Tell gives 0, not the 3 it had reached, and Size gives -1.
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  EXPECT_EQ(stream->Eof(), 1);
  EXPECT_EQ(stream->Tell(), 0);
  EXPECT_EQ(stream->Size(), -1);
  EXPECT_EQ(stream->Seek(0, 0), 0);
  EXPECT_EQ(stream->IsValid(), 0);
  // Error 2 is ENOENT on Linux. The search starts at the file name, so the text logged before it
  // doesn't matter.
  EXPECT_NE(dir.ReadFile("mok.log").find("gone.bin\" failed. Error:2 ("), std::string::npos);
}

TEST_F(StreamTest, AMissingFileGivesAnInvalidStreamAndALogLineUnlessQuiet) {
  // A constructor can't return null, so a failed open leaves an object whose calls must all cope
  // with having no file. CreateFileStream, used further down, returns null instead.
  auto missing = Adopt(new FileStream("nothing.bin", false, 0));
  char byte;
  EXPECT_EQ(missing->IsValid(), 0);
  EXPECT_FALSE(missing->IsPooled());
  EXPECT_EQ(missing->Read(&byte, 1), 0);
  EXPECT_EQ(missing->Write("a", 1), 0);
  EXPECT_EQ(missing->Eof(), 1);
  EXPECT_EQ(missing->Tell(), 0);
  EXPECT_EQ(missing->Size(), -1);
  EXPECT_EQ(missing->Seek(0, 0), 0);
  EXPECT_EQ(missing->EnsureOpen(), 1); // not pooled: nothing to fetch
  EXPECT_NE(dir.ReadFile("mok.log").find("nothing.bin\" failed"), std::string::npos);

  std::filesystem::remove(dir.File("mok.log"));
  // The log has to be closed as well as removed. A log file still held open would take a new line
  // without reappearing in the folder, and the last check would pass for the wrong reason.
  CloseAllLogs();
  QuietFileOpen = 1;
  EXPECT_EQ(CreateFileStream("nothing.bin", 0, 0), nullptr);
  EXPECT_FALSE(dir.Exists("mok.log"));
}

TEST_F(StreamTest, FileStreamSizeTellSeekAndBinaryClone) {
  dir.WriteFile("s.bin", "0123456789");
  auto stream = Adopt(new FileStream("s.bin", false, 0));
  EXPECT_TRUE(stream->Seek(4, 0));
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_EQ(stream->Tell(), 4); // Size returns to where the stream stood
  EXPECT_TRUE(stream->Seek(0, 2));
  EXPECT_EQ(stream->Tell(), 10);
  // The sign is the reverse of the memory and range classes: here -3 from the end of 10 bytes
  // gives 7, while those classes reach 7 with +3.
  EXPECT_TRUE(stream->Seek(-3, 2)); // the C library adds the offset to the end
  EXPECT_EQ(stream->Tell(), 7);
  EXPECT_FALSE(stream->Seek(0, 3));
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  EXPECT_EQ(stream->GetBaseOffset(5), 5);

  // The clone opens a handle of its own and starts at 0, so reading it leaves the original at 7
  // and the pool counts two.
  auto clone = Adopt(stream->Clone());
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Tell(), 0);
  EXPECT_EQ(ReadAll(*clone, 3), "012");
  EXPECT_EQ(stream->Tell(), 7);
  EXPECT_EQ(OpenPooledFileCount, 2);
}

TEST_F(StreamTest, TextModeTranslatesLineEndsAndIsNeverPooled) {
  // Text reading turns CR LF into LF and takes the byte 0x1A as the end of the text, so these 8
  // bytes read as 3. The binary clone below gets all 8.
  dir.WriteFile("t.txt", "a\r\nb\x1Azzz");
  auto text = Adopt(new FileStream("t.txt", false, 1));
  ASSERT_TRUE(text->IsValid());
  EXPECT_FALSE(text->IsPooled());
  EXPECT_EQ(OpenPooledFileCount, 0);
  // Close gives back only pooled handles. It answers 0 here and the stream keeps its file, so the
  // next read still works.
  EXPECT_EQ(text->Close(), 0);
  EXPECT_EQ(ReadAll(*text, 20), "a\nb");

  // Only the low byte of the text flag counts; a clone always reads binary.
  auto binary = Adopt(new FileStream("t.txt", false, 0x100));
  EXPECT_TRUE(binary->IsPooled());
  auto clone = Adopt(text->Clone());
  EXPECT_EQ(ReadAll(*clone, 20), std::string("a\r\nb\x1Azzz"));

  auto writer = Adopt(CreateFileStream("w.txt", 1, 1));
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->Write("x\ny\n", 4), 4);
  writer = nullptr;
  EXPECT_EQ(dir.ReadFile("w.txt"), "x\ny\n");
}

// ---- ReadLine ----

TEST_F(StreamTest, ReadLineGivesAFileStreamOneEmptyLineMoreThanTheRangeStreams) {
  // The nine bytes end in a line feed. After "two" a file stream hasn't yet tried to read past the
  // end, so its end indicator is still clear and ReadLine is allowed one more, empty line. The
  // range classes compare position and size and stop at once.
  const std::string bytes = "one\r\ntwo\n";
  dir.WriteFile("lines.txt", bytes);
  dir.WriteFile("arc.dat", "HDR" + bytes);
  auto archive = Adopt(ArchiveFileHandle::Open("arc.dat"));
  ASSERT_TRUE(archive);
  std::string block = bytes;
  auto memory = Adopt(new MemoryStream(0, true));
  memory->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end, so without this seek ReadLine would find nothing.
  memory->Seek(0, 0);

  const std::vector<std::string> file = {"one", "two", ""};
  const std::vector<std::string> range = {"one", "two"};
  // The adopted temporary lives until the end of the full expression, so the reference passed to
  // ReadLines stays valid during the call.
  EXPECT_EQ(ReadLines(*Adopt(new FileStream("lines.txt", false, 0)), 80), file);
  EXPECT_EQ(ReadLines(*Adopt(new FileStream("lines.txt", false, 1)), 80), file);
  EXPECT_EQ(ReadLines(*Adopt(new MemoryBlockStream(block.data(), 9)), 80), range);
  EXPECT_EQ(ReadLines(*Adopt(new ArchiveEntryStream(archive.Get(), 3, 9)), 80), range);
  EXPECT_EQ(ReadLines(*memory, 80), range);

  // Without a final line feed the failed read that ends the last line sets the indicator.
  dir.WriteFile("nolf.txt", "one\ntwo");
  EXPECT_EQ(ReadLines(*Adopt(new FileStream("nolf.txt", false, 0)), 80), range);
}

TEST_F(StreamTest, ReadLineCutsLongLinesAndWidensTabsIntoTheRoomLeft) {
  struct Case {
    std::string bytes;
    int32_t n;
    std::vector<std::string> lines;
  };
  // The limit n includes the terminator. With 5, "abcd" is kept and "efgh" is skipped up to the
  // line feed, so the next line is "xy". With 12 there is room for 11: the first tab takes 8 and
  // the second the remaining 3.
  const std::vector<Case> cases = {
      {"abcdefgh\nxy\n", 5, {"abcd", "xy"}},
      {"ab\tc\nd", 6, {"ab   ", "d"}},        // 3 units of room left: 3 spaces, 'c' dropped
      {"\tx\n", 10, {"        x"}},           // a whole tab
      {"\t\t\n", 12, {std::string(11, ' ')}}, // the second tab gets what is left
      {"a\r\r\nb\rc", 10, {"a", "bc"}},       // every CR vanishes
      {"\n\n", 4, {"", ""}},
      {"abc", 1, {""}}, // no room at all
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    auto stream = Adopt(new MemoryBlockStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(ReadLines(*stream, c.n), c.lines) << c.bytes;
  }

  // The buffer holds n + 1 bytes; nothing is written past it, and nothing at all at the end.
  std::string bytes = "abcdefgh";
  MemoryBlockStream stream(bytes.data(), 8);
  std::vector<char> buffer(8, '#');
  ASSERT_TRUE(stream.ReadLine(buffer.data(), 4));
  // With n = 4 the text takes three bytes, and zeros follow at index 3 and at index 4, the last of
  // the n + 1 bytes. The rest of the long line was consumed too, so the next call finds the end
  // and leaves the buffer as it was.
  EXPECT_EQ(std::string(buffer.data(), 8), std::string("abc\0\0###", 8));
  std::fill(buffer.begin(), buffer.end(), '#');
  EXPECT_FALSE(stream.ReadLine(buffer.data(), 4));
  EXPECT_EQ(std::string(buffer.data(), 8), "########");
}

TEST_F(StreamTest, ReadLineWithTheConfigurationBufferSkipsTheRestOfAHugeLine) {
  dir.WriteFile("long.txt", std::string(20000, 'a') + "\nnext\n");
  auto stream = Adopt(new FileStream("long.txt", false, 1));
  // Of the 20000 characters 9999 are kept and the other 10001 are dropped with the line feed. The
  // last empty line is the extra one that file streams give.
  std::vector<std::string> lines = ReadLines(*stream, 10000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(9999, 'a'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], "");
}

// ---- Seeking in the memory and range classes ----

TEST_F(StreamTest, BoundedSeekIsTheSameInEveryMemoryAndRangeClass) {
  std::string bytes = "0123456789";
  dir.WriteFile("arc.dat", bytes);
  auto archive = Adopt(ArchiveFileHandle::Open("arc.dat"));
  auto parent = Adopt(new MemoryBlockStream(bytes.data(), 10));
  auto memory = Adopt(new MemoryStream(10, false));
  std::vector<cRefPtr<Stream>> streams = {
      Adopt<Stream>(new MemoryBlockStream(bytes.data(), 10)),
      Adopt<Stream>(new ArchiveEntryStream(archive.Get(), 0, 10)),
      Adopt<Stream>(new SubStream(parent.Get(), 0, 10, false, false)),
      memory,
  };
  for (size_t i = 0; i < streams.size(); ++i) {
    Stream& s = *streams[i];
    SCOPED_TRACE(i);
    EXPECT_TRUE(s.Seek(0, 2));
    EXPECT_EQ(s.Tell(), 10);
    EXPECT_TRUE(s.Eof());
    EXPECT_TRUE(s.Seek(3, 2)); // counts back from the end
    EXPECT_EQ(s.Tell(), 7);
    EXPECT_TRUE(s.Seek(-2, 1));
    EXPECT_EQ(s.Tell(), 5);
    // Position 10, the end itself, is allowed, but 11 is not. From position 5 a step of 6 also
    // lands on 11, and -1 from the end does so too, because that offset is subtracted.
    EXPECT_FALSE(s.Seek(11, 0));
    EXPECT_FALSE(s.Seek(-1, 0));
    EXPECT_FALSE(s.Seek(6, 1));
    EXPECT_FALSE(s.Seek(-1, 2));
    EXPECT_FALSE(s.Seek(0, 3));
    // 5 + INT32_MAX and 10 - INT32_MIN don't fit in 32 bits. They must be refused, not wrapped
    // into a position that looks valid, and the position must stay at 5.
    EXPECT_FALSE(s.Seek(INT32_MAX, 1));
    EXPECT_FALSE(s.Seek(INT32_MIN, 2));
    EXPECT_EQ(s.Tell(), 5);
    EXPECT_FALSE(s.Eof());
    // A read at the end moves nothing; a negative count neither.
    char out[4];
    EXPECT_EQ(s.Read(out, -1), 0);
    EXPECT_TRUE(s.Seek(8, 0));
    // Two bytes remain after position 8, so a request for four gives two. The next read gives 0,
    // while ReadAt at a position outside the range gives -1.
    EXPECT_EQ(s.Read(out, 4), 2);
    EXPECT_EQ(s.Read(out, 4), 0);
    EXPECT_EQ(s.ReadAt(out, 11, 1), -1);
  }
}

// ---- MemoryStream ----

TEST_F(StreamTest, MemoryStreamGrowsByTheLargestOfItsThreeSteps) {
  struct Case {
    int32_t initial, position, write, capacity;
  };
  // A write that doesn't fit grows the block to the largest of 1000, 1.2 times the capacity, and
  // the capacity plus twice the write. In the last case 995 + 10 passes 1000, and of 1000, 1200
  // and 1020 the result is 1200.
  const std::vector<Case> cases = {
      {0, 0, 10, 1000},        // at least 1000
      {5000, 5000, 10, 6000},  // 1.2 times the capacity
      {1000, 1000, 500, 2000}, // capacity plus twice the write
      {1000, 990, 10, 1000},   // fits: no growth
      {1000, 995, 10, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial * 100000 + c.write);
    auto stream = Adopt(new MemoryStream(c.initial, true));
    ASSERT_TRUE(stream->Seek(c.position, 0));
    std::string data = Pattern(static_cast<size_t>(c.write), 3);
    // Growing may move the block, so this pointer is used only before the write and later just
    // tested for null. The content is fetched again afterwards.
    void* before = stream->GetBuffer();
    if (before)
      static_cast<char*>(before)[0] = 'K';
    EXPECT_EQ(stream->Write(data.data(), c.write), c.write);
    EXPECT_EQ(stream->Capacity(), c.capacity);
    EXPECT_EQ(stream->Size(), std::max(c.initial, c.position + c.write));
    EXPECT_EQ(stream->Tell(), c.position + c.write);
    const char* content = static_cast<const char*>(stream->GetBuffer());
    EXPECT_EQ(std::string(content + c.position, static_cast<size_t>(c.write)), data);
    if (before) {
      EXPECT_EQ(content[0], 'K'); // the old bytes moved with the block
    }
  }
}

TEST_F(StreamTest, MemoryStreamOfSizeZeroHasNoBlockUntilItsFirstWrite) {
  auto stream = Adopt(new MemoryStream(0, true));
  char out[4];
  EXPECT_EQ(stream->IsValid(), 0);
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  // Having no block is an error, -1, and not the 0 that a read at the end gives.
  EXPECT_EQ(stream->Read(out, 4), -1);
  EXPECT_EQ(stream->Write("abc", 3), 3);
  EXPECT_TRUE(stream->IsValid());
  EXPECT_EQ(stream->ReadAt(out, 0, 4), 3);
  EXPECT_EQ(std::string(out, 3), "abc");
  EXPECT_EQ(stream->Clone(), nullptr);

  // A new block of a given size reads as zeros.
  auto sized = Adopt(new MemoryStream(5, true));
  EXPECT_EQ(ReadAll(*sized, 10), std::string(5, '\0'));
}

TEST_F(StreamTest, AFixedMemoryStreamNeverGrows) {
  auto stream = Adopt(new MemoryStream(4, false));
  EXPECT_TRUE(stream->Seek(1, 0));
  // From position 1 three of the four bytes are left, so the write is cut to "abc". Once full, a
  // fixed stream answers 0, not an error.
  EXPECT_EQ(stream->Write("abcdef", 6), 3);
  EXPECT_EQ(stream->Capacity(), 4);
  EXPECT_EQ(stream->Size(), 4);
  EXPECT_EQ(stream->Write("x", 1), 0);
  EXPECT_EQ(stream->Write("x", -1), 0);
  EXPECT_EQ(std::string(static_cast<char*>(stream->GetBuffer()), 4), std::string("\0abc", 4));

  auto empty = Adopt(new MemoryStream(0, false));
  EXPECT_EQ(empty->Write("x", 1), 0);
  EXPECT_EQ(empty->Capacity(), 0);
}

TEST_F(StreamTest, ALockedMemoryStreamRefusesWritesAndStillReads) {
  auto stream = Adopt(new MemoryStream(0, true));
  stream->Write("hello", 5);
  // The caller holds a raw pointer to the block while it is locked. A write could move the block
  // by growing it and CopyFrom replaces the content, so both are refused with -1 until the last
  // unlock.
  void* block = stream->LockBuffer();
  EXPECT_EQ(block, stream->GetBuffer());
  EXPECT_EQ(stream->WriteAt("x", 0, 1), -1);
  std::string source = "other";
  auto from = Adopt(new MemoryBlockStream(source.data(), 5));
  EXPECT_EQ(stream->CopyFrom(from.Get(), 1), -1);
  EXPECT_EQ(stream->GetBuffer(), block);
  char out[5];
  EXPECT_EQ(stream->ReadAt(out, 0, 5), 5);
  EXPECT_EQ(std::string(out, 5), "hello");

  // Locks are counted: this is the second one, so it takes two unlocks before writing works again.
  stream->LockBuffer();
  stream->UnlockBuffer();
  EXPECT_EQ(stream->Write("x", 1), -1); // one lock still held
  stream->UnlockBuffer();
  EXPECT_EQ(stream->Write("!", 1), 1);
  EXPECT_EQ(stream->Size(), 6);
}

TEST_F(StreamTest, ResizeKeepsTheFrontOfTheBlockAndTheSizeWithinIt) {
  auto stream = Adopt(new MemoryStream(0, true));
  stream->Write("abcdefgh", 8);
  stream->Resize(3);
  EXPECT_EQ(stream->Capacity(), 3);
  EXPECT_EQ(stream->Size(), 3);
  // The position was 8 and is pulled back to the new end, so it never stands beyond the block.
  EXPECT_EQ(stream->Tell(), 3);
  EXPECT_EQ(std::string(static_cast<char*>(stream->GetBuffer()), 3), "abc");
  stream->Resize(0);
  EXPECT_EQ(stream->GetBuffer(), nullptr);
  EXPECT_EQ(stream->Size(), 0);
}

TEST_F(StreamTest, MemoryStreamCopiesWholeAndKeepsOnlyTheBytesThatCame) {
  std::string bytes = "0123456789";
  auto source = Adopt(new MemoryBlockStream(bytes.data(), 10));
  auto stream = Adopt(new MemoryStream(0, true));
  source->Seek(6, 0);
  // MemoryStream returns the number of bytes copied, unlike the chunked copy in the base class,
  // which returns 1 or 0. A flag of 0 copies from where the source stands, here 10 - 6 = 4 bytes;
  // 1 copies from its start. The old content is replaced and the position returns to 0.
  EXPECT_EQ(stream->CopyFrom(source.Get(), 0), 4);
  EXPECT_EQ(ReadAll(*stream, 10), "6789");
  EXPECT_EQ(stream->CopyFrom(source.Get(), 1), 10);
  EXPECT_EQ(stream->Size(), 10);
  EXPECT_EQ(stream->Tell(), 0);
  EXPECT_EQ(stream->CopyFrom(nullptr, 1), -1);

  // The range claims 20 bytes of a parent that holds 5 beyond its offset.
  auto shortRange = Adopt(new SubStream(source.Get(), 5, 20, false, false));
  EXPECT_EQ(stream->CopyFrom(shortRange.Get(), 1), 5);
  EXPECT_EQ(stream->Size(), 5);
  EXPECT_EQ(ReadAll(*stream, 20), "56789");

  // CopyTo writes the whole content, at the destination's start or where it stands.
  std::string target = "..........";
  auto destination = Adopt(new MemoryBlockStream(target.data(), 10));
  destination->Seek(3, 0);
  EXPECT_EQ(stream->CopyTo(destination.Get(), 0), 5);
  EXPECT_EQ(target, "...56789..");
  // The flag now puts the destination back to its start. "56789" covers the first five places, and
  // the "789" at places 5 to 7 is left from the copy before.
  EXPECT_EQ(stream->CopyTo(destination.Get(), 1), 5);
  EXPECT_EQ(target, "56789789..");
  auto invalid = Adopt(new MemoryStream(0, true));
  EXPECT_EQ(stream->CopyTo(invalid.Get(), 1), -1);
  EXPECT_EQ(stream->CopyFrom(invalid.Get(), 1), -1);
}

// ---- SubStream ----

TEST_F(StreamTest, AFixedRangeCutsWritesAtItsEndAndAGrowableOneExtends) {
  auto parent = Adopt(new MemoryStream(0, true));
  parent->Write("0123456789", 10);

  auto fixed = Adopt(new SubStream(parent.Get(), 2, 4, false, false));
  // The range covers parent positions 2 to 5, so only "abcd" fits and the parent's "6789" stays
  // untouched.
  EXPECT_EQ(fixed->Write("abcdef", 6), 4);
  EXPECT_EQ(fixed->Size(), 4);
  EXPECT_EQ(std::string(static_cast<char*>(parent->GetBuffer()), 10), "01abcd6789");
  EXPECT_TRUE(fixed->Seek(1, 0));
  EXPECT_EQ(ReadAll(*fixed, 10), "bcd");

  // The range starts at 8 with one byte. Writing four extends it to 4 and pushes the parent from
  // 10 to 12, which works because the parent can grow as well.
  auto growable = Adopt(new SubStream(parent.Get(), 8, 1, true, false));
  EXPECT_EQ(growable->Write("WXYZ", 4), 4);
  EXPECT_EQ(growable->Size(), 4);
  EXPECT_EQ(growable->Tell(), 4);
  EXPECT_EQ(parent->Size(), 12);
  EXPECT_EQ(std::string(static_cast<char*>(parent->GetBuffer()), 12), "01abcd67WXYZ");

  auto clone = Adopt(growable->Clone());
  EXPECT_EQ(clone->Tell(), 0);
  EXPECT_EQ(ReadAll(*clone, 10), "WXYZ");
  // Each range keeps its own size. The clone stands at 4 after its read, so this byte extends the
  // clone to 5 and the parent to 13, while the original range still says 4.
  EXPECT_EQ(clone->Write("!", 1), 1); // growable like the original
  EXPECT_EQ(clone->Size(), 5);
  EXPECT_EQ(growable->Size(), 4);
  EXPECT_EQ(parent->Size(), 13);
}

TEST_F(StreamTest, RangeBaseOffsetsPassThroughTheChainOnlyWhenAsked) {
  auto root = Adopt(new MemoryStream(200, false));
  auto outer = Adopt(new SubStream(root.Get(), 10, 100, false, true));
  auto inner = Adopt(new SubStream(outer.Get(), 5, 20, false, true));
  auto local = Adopt(new SubStream(outer.Get(), 5, 20, false, false));
  // Each range that passes offsets on adds its own start: 3 + 5 + 10 = 18. With the last argument
  // false the range returns the offset it was given.
  EXPECT_EQ(inner->GetBaseOffset(3), 18);
  EXPECT_EQ(local->GetBaseOffset(3), 3);

  auto orphan = Adopt(new SubStream(nullptr, 0, 10, false, true));
  char out[2];
  EXPECT_EQ(orphan->IsValid(), 0);
  EXPECT_EQ(orphan->Read(out, 2), -1);
  EXPECT_EQ(orphan->Write(out, 2), -1);
  EXPECT_EQ(orphan->GetBaseOffset(3), -1);

  // The range keeps its parent alive.
  std::string bytes = "abc";
  auto held = Adopt(new SubStream(Adopt(new MemoryBlockStream(bytes.data(), 3)).Get(), 1, 2, false, false));
  EXPECT_TRUE(held->IsValid());
  EXPECT_EQ(ReadAll(*held, 5), "bc");
}

// ---- MemoryBlockStream and ArchiveEntryStream ----

TEST_F(StreamTest, ABorrowedBlockIsWrittenInPlaceUnlessGivenAsConst) {
  std::string bytes = "abcdef";
  auto writable = Adopt(new MemoryBlockStream(bytes.data(), 6));
  writable->Seek(4, 0);
  EXPECT_EQ(writable->Write("XYZ", 3), 2);
  EXPECT_EQ(bytes, "abcdXY");
  EXPECT_EQ(writable->GetBuffer(), bytes.data());

  const std::string constant = "mapped";
  // The cast selects the constructor for constant memory, which makes the stream read-only. Its
  // clone must keep that, or it could write into memory the caller gave as const.
  auto readOnly = Adopt(new MemoryBlockStream(static_cast<const void*>(constant.data()), 6));
  EXPECT_EQ(readOnly->Write("x", 1), 0);
  auto clone = Adopt(readOnly->Clone());
  EXPECT_EQ(clone->Write("x", 1), 0);
  EXPECT_EQ(ReadAll(*clone, 10), "mapped");

  auto none = Adopt(new MemoryBlockStream(static_cast<void*>(nullptr), 6));
  char out[1];
  EXPECT_EQ(none->IsValid(), 0);
  EXPECT_EQ(none->Read(out, 1), -1);
  EXPECT_EQ(none->Write("x", 1), 0);
}

TEST_F(StreamTest, EntriesOfOneArchiveReadAlternatelyDeliverTheirOwnBytes) {
  dir.WriteFile("arc.dat", "HEADERabcdefghij0123456789");
  cRefPtr<ArchiveFileHandle> archive = Adopt(ArchiveFileHandle::Open("arc.dat"));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->FileSize(), 26);
  EXPECT_EQ(archive->Name(), "arc.dat");
  auto first = Adopt(new ArchiveEntryStream(archive.Get(), 6, 10));
  auto second = Adopt(new ArchiveEntryStream(archive.Get(), 16, 10));

  std::string a, b;
  // Both entries read through one file handle, so each has to return to its own position before
  // reading. Steps of 3 over 10 bytes take four rounds, the last bringing a single byte.
  while (!first->Eof() || !second->Eof()) {
    a += ReadAll(*first, 3);
    b += ReadAll(*second, 3);
  }
  EXPECT_EQ(a, "abcdefghij");
  EXPECT_EQ(b, "0123456789");
  EXPECT_EQ(first->GetBaseOffset(2), 8);
  EXPECT_EQ(first->Write("x", 1), 0);
  EXPECT_EQ(first->GetBuffer(), nullptr);

  // A clone starts over; the entries keep the shared handle alive on their own.
  auto clone = Adopt(second->Clone());
  archive = nullptr;
  EXPECT_EQ(ReadAll(*clone, 4), "0123");

  // An entry reaching past the end of the file reads short.
  cRefPtr<ArchiveFileHandle> again = Adopt(ArchiveFileHandle::Open("arc.dat"));
  // The entry claims 50 bytes from position 20 of a 26-byte file, so 6 arrive, and the position
  // moves by those 6 only.
  auto beyond = Adopt(new ArchiveEntryStream(again.Get(), 20, 50));
  EXPECT_EQ(ReadAll(*beyond, 50), "456789");
  EXPECT_EQ(beyond->Tell(), 6);
  EXPECT_EQ(beyond->Read(nullptr, 0), 0);

  // Closing the shared handle makes the entries that use it invalid, even though they still hold
  // their references.
  again->CloseFile();
  char out[1];
  EXPECT_EQ(beyond->IsValid(), 0);
  EXPECT_EQ(beyond->Read(out, 1), -1);

  EXPECT_EQ(ArchiveFileHandle::Open("absent.dat"), nullptr);
  auto detached = Adopt(new ArchiveEntryStream(nullptr, 0, 4));
  EXPECT_EQ(detached->Read(out, 1), -1);
}

// ---- The shared chunked copies ----

TEST_F(StreamTest, CopyFromAndCopyToMoveChunksOf2000Bytes) {
  std::string data = Pattern(4500, 9);
  auto source = Adopt(new MemoryBlockStream(data.data(), 4500));
  std::string target(4500, '\0');
  auto destination = Adopt(new RecordingStream(target.data(), 4500));
  source->Seek(100, 0);
  // With flag 1 both sides start at the beginning, so the source's position of 100 has no effect.
  // The 4500 bytes go as 2000 + 2000 + 500.
  EXPECT_EQ(destination->CopyFrom(source.Get(), 1), 1);
  EXPECT_EQ(destination->writes, (std::vector<int32_t>{2000, 2000, 500}));
  EXPECT_EQ(target, data);

  // From where the source stands, onto where this stream stands.
  destination->writes.clear();
  destination->Seek(0, 0);
  source->Seek(1000, 0);
  EXPECT_EQ(destination->CopyFrom(source.Get(), 0), 1);
  // From position 1000 there are 3500 bytes left, hence one full chunk and one of 1500.
  EXPECT_EQ(destination->writes, (std::vector<int32_t>{2000, 1500}));

  auto reader = Adopt(new RecordingStream(data.data(), 4500));
  auto sink = Adopt(new MemoryStream(0, true));
  sink->Write("zz", 2);
  // The flag sends the sink back to its start, so the two bytes already there are overwritten and
  // the size is 4500, not 4502.
  EXPECT_EQ(reader->CopyTo(sink.Get(), 1), 1);
  EXPECT_EQ(reader->reads, (std::vector<int32_t>{2000, 2000, 500}));
  EXPECT_EQ(sink->Size(), 4500);
  EXPECT_EQ(std::string(static_cast<char*>(sink->GetBuffer()), 4500), data);
}

TEST_F(StreamTest, ChunkedCopiesFailOnAShortChunkOrAnUnusableOtherSide) {
  std::string data = Pattern(4500, 2);
  auto source = Adopt(new MemoryBlockStream(data.data(), 4500));
  std::string small(3000, '\0');
  auto tooSmall = Adopt(new MemoryBlockStream(small.data(), 3000));
  // After the first chunk 1000 of the 3000 bytes are left, so a write of 2000 is cut short and the
  // copy reports 0.
  EXPECT_EQ(tooSmall->CopyFrom(source.Get(), 1), 0); // the second write comes up short

  // CopyTo counts the whole size, so a stream not at its start comes up short.
  std::string target(4500, '\0');
  auto destination = Adopt(new MemoryBlockStream(target.data(), 4500));
  source->Seek(10, 0);
  // The flag rewinds only the destination. The source still stands at 10 and has 4490 bytes left,
  // so the last chunk of 500 gets 490.
  EXPECT_EQ(source->CopyTo(destination.Get(), 1), 0);

  auto invalid = Adopt(new MemoryStream(0, false));
  EXPECT_EQ(destination->CopyFrom(nullptr, 1), 0);
  EXPECT_EQ(destination->CopyFrom(invalid.Get(), 1), 0);
  EXPECT_EQ(source->CopyTo(nullptr, 1), 0);
  EXPECT_EQ(source->CopyTo(invalid.Get(), 1), 0);
}

TEST_F(StreamTest, AFileCopiesIntoADiskFileThroughTheChunks) {
  std::string data = Pattern(4500, 5);
  dir.WriteFile("in.bin", data);
  auto in = Adopt(new FileStream("in.bin", false, 0));
  auto out = Adopt(CreateFileStream("copy.bin", 0, 1));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->CopyFrom(in.Get(), 1), 1);
  // The writer must be gone before the copy is read back and compared.
  out = nullptr;
  EXPECT_EQ(dir.ReadFile("copy.bin"), data);
}

} // namespace
