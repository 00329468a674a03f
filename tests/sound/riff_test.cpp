// The RIFF chunk tree: positions, padding, lists, the skipped "movi" list and damaged files.
#include "sound/riff.h"

#include <gtest/gtest.h>

#include <string>

namespace riff_tests {

namespace {

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}
std::string Chunk(const std::string& id, const std::string& data) {
  return id + U32(static_cast<uint32_t>(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}
std::string List(const std::string& type, const std::string& content) {
  return Chunk("LIST", type + content);
}
std::string Riff(const std::string& form, const std::string& body) { return Chunk("RIFF", form + body); }

// A stream over the bytes, which must outlive it.
cRefPtr<Stream> Memory(const std::string& bytes) {
  return AdoptRef<Stream>(
      new MemoryBlockStream(static_cast<const void*>(bytes.data()), static_cast<int32_t>(bytes.size())));
}

TEST(RiffFile, ReadsTheTreeWithPositionsPaddingAndOrder) {
  // "abc" is odd: a padding byte follows it, and the chunk after it is read past the pad.
  const std::string bytes =
      Riff("TEST", Chunk("odd1", "abc") +
                       List("type", Chunk("aaaa", "12") + Chunk("bbbb", "3") + Chunk("aaaa", "45")) +
                       Chunk("last", "zz"));
  cRefPtr<Stream> stream = Memory(bytes);
  RiffFile riff;
  ASSERT_TRUE(riff.Open(stream.Get(), 0));
  EXPECT_EQ(riff.formType, MakeFourCC("TEST"));
  ASSERT_EQ(riff.childList.size(), 3u);
  const RiffChunk& odd = *riff.childList[0];
  EXPECT_EQ(odd.size, 3u);
  EXPECT_EQ(odd.dataOffset, 20u);
  const RiffChunk& list = *riff.childList[1];
  EXPECT_EQ(list.isList, 1u);
  EXPECT_EQ(list.fourCC, MakeFourCC("type"));
  EXPECT_EQ(list.dataOffset, 32u); // the list type
  ASSERT_EQ(list.childList.size(), 3u);
  EXPECT_EQ(list.childList[0]->dataOffset, 44u);
  EXPECT_EQ(list.childList[1]->dataOffset, 54u);
  // Equal FourCCs: the first in the file is found first.
  EXPECT_EQ(FindChunk(list.children, MakeFourCC("aaaa")), list.childList[0].Get());
  EXPECT_EQ(list.children.count(MakeFourCC("aaaa")), 2u);
  EXPECT_EQ(riff.childList[2]->fourCC, MakeFourCC("last"));
  char data[8] = {};
  EXPECT_EQ(riff.ReadChunkData(*list.childList[2], data, 8), 2);
  EXPECT_EQ(std::string(data, 2), "45");
  EXPECT_EQ(riff.ReadChunkData(*riff.childList[2], data, 1), 1);
}

TEST(RiffFile, MoviIsRecordedButNotDescendedWithTheFlag) {
  const std::string bytes = Riff("AVI ", List("movi", Chunk("00dc", "frame")) + Chunk("idx1", "x"));
  cRefPtr<Stream> stream = Memory(bytes);
  RiffFile riff;
  ASSERT_TRUE(riff.Open(stream.Get(), RiffFile::kSkipMovi));
  RiffChunk* movi = FindChunk(riff.children, MakeFourCC("movi"));
  ASSERT_NE(movi, nullptr);
  EXPECT_TRUE(movi->childList.empty());
  EXPECT_NE(FindChunk(riff.children, MakeFourCC("idx1")), nullptr);
  ASSERT_TRUE(riff.Open(stream.Get(), 0));
  EXPECT_EQ(FindChunk(riff.children, MakeFourCC("movi"))->childList.size(), 1u);
}

TEST(RiffFile, DamagedFilesKeepWhatCameBeforeTheDamage) {
  const std::string whole =
      Riff("TEST", Chunk("one ", "1111") + List("list", Chunk("two ", "22")) + Chunk("thre", "333333"));
  // Cut inside the last chunk's data: it is recorded with its stored size, and reads come short.
  const std::string cutBytes = whole.substr(0, whole.size() - 3);
  cRefPtr<Stream> cut = Memory(cutBytes);
  RiffFile riff;
  ASSERT_TRUE(riff.Open(cut.Get(), 0));
  ASSERT_EQ(riff.childList.size(), 3u);
  char data[8];
  EXPECT_EQ(riff.ReadChunkData(*riff.childList[2], data, 8), 3);
  // Cut inside a chunk header: the chunks before it stay.
  const std::string headerBytes = whole.substr(0, 12 + 12 + 5);
  cRefPtr<Stream> header = Memory(headerBytes);
  ASSERT_TRUE(riff.Open(header.Get(), 0));
  EXPECT_EQ(riff.childList.size(), 1u);
  // A size far beyond the file ends the walk instead of running past it.
  std::string huge = Riff("TEST", Chunk("one ", "1111"));
  huge += "bad " + U32(0xFFFFFFFF);
  cRefPtr<Stream> big = Memory(huge);
  ASSERT_TRUE(riff.Open(big.Get(), 0));
  EXPECT_EQ(riff.childList.size(), 1u);
  // Not a RIFF file at all.
  const std::string otherBytes = "RIFX" + U32(4) + "TEST";
  cRefPtr<Stream> other = Memory(otherBytes);
  EXPECT_FALSE(riff.Open(other.Get(), 0));
  EXPECT_EQ(riff.formType, 0u);
  EXPECT_TRUE(riff.childList.empty());
}

TEST(RiffFile, DeepNestingStopsDescending) {
  std::string content = Chunk("leaf", "x");
  for (int i = 0; i < 200; ++i)
    content = List("nest", content);
  const std::string bytes = Riff("TEST", content);
  cRefPtr<Stream> stream = Memory(bytes);
  RiffFile riff;
  ASSERT_TRUE(riff.Open(stream.Get(), 0));
  int depth = 0;
  for (const RiffChunk* c = riff.childList[0].Get(); c && !c->childList.empty(); c = c->childList[0].Get())
    ++depth;
  EXPECT_EQ(depth, RiffFile::kMaxDepth);
}

} // namespace

}  // namespace riff_tests
