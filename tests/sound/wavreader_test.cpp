// The WAV chunk walk over hand-built files, the data window's bounds, and the Ogg callbacks'
// answers as vorbisfile reads them.
#include "sound/wavreader.h"

#include "fixtures/audio/audiofixtures.h"
#include "soundfixture.h"

#include <cerrno>
#include <cstdio>

namespace {

using fixtures::FmtPayload;
using fixtures::RiffFile;
using soundtest::StreamOf;

// 400 bytes are 100 whole frames of the stereo 16-bit format used below, at 4 bytes a frame, so
// rounding down to frames leaves the size unchanged.
const std::string kData(400, '\x11');

TEST(WavReaderTest, ChunkLayoutsOpenOrFailAsTheyShould) {
  const std::string fmt16 = FmtPayload(1, 2, 44100, 16);
  const std::string fmt20 = FmtPayload(0x11, 1, 22050, 4, true, "ab");
  struct Case {
    const char* name;
    std::string file;
    bool opens;
    // Where the data payload starts: 12 bytes of RIFF header, 8 + 16 of fmt and 8 of data header
    // give 44. Two extra bytes with their 2-byte count move it to 48, and a 3-byte LIST chunk adds
    // 8 + 3 + 1 pad byte for 56.
    uint32_t dataOffset;
    uint32_t extraSize;
  };
  const Case cases[] = {
      {"16-byte fmt", RiffFile("WAVE", {{"fmt ", fmt16}, {"data", kData}}), true, 44, 0},
      {"fmt with 2 extra bytes", RiffFile("WAVE", {{"fmt ", fmt20}, {"data", kData}}), true, 48, 2},
      {"odd chunk and its pad byte skipped",
       RiffFile("WAVE", {{"fmt ", fmt16}, {"LIST", "abc"}, {"data", kData}}), true, 56, 0},
      {"data before fmt", RiffFile("WAVE", {{"data", kData}, {"fmt ", fmt16}}), true, 20, 0},
      {"no fmt", RiffFile("WAVE", {{"data", kData}}), false, 0, 0},
      {"no data", RiffFile("WAVE", {{"fmt ", fmt16}}), false, 0, 0},
      {"not RIFF", "RIFX" + RiffFile("WAVE", {{"fmt ", fmt16}, {"data", kData}}).substr(4), false, 0, 0},
      {"other form", RiffFile("AVI ", {{"fmt ", fmt16}, {"data", kData}}), false, 0, 0},
      {"chunk header cut short", RiffFile("WAVE", {{"fmt ", fmt16}}) + "dat", false, 0, 0},
      {"fmt payload cut short", RiffFile("WAVE", {{"fmt ", fmt16}}).substr(0, 30), false, 0, 0},
      {"other chunk larger than the file",
       RiffFile("WAVE", {{"fmt ", fmt16}, {"junk", kData}}).substr(0, 100), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavReader reader;
    cRefPtr<Stream> stream = StreamOf(c.file);
    EXPECT_EQ(reader.Open(stream.Get()), c.opens);
    if (!c.opens)
      continue;
    EXPECT_EQ(reader.dataOffset, c.dataOffset);
    EXPECT_EQ(reader.dataSize, kData.size());
    EXPECT_EQ(reader.extraSize, c.extraSize);
    EXPECT_EQ(reader.extra.size(), c.extraSize);
    EXPECT_EQ(reader.frames, 0u);
    EXPECT_EQ(reader.stream.Get(), stream.Get());
    // Open leaves the stream at the first data byte, also when fmt comes after the data: there the
    // walk has to go past the 400 bytes to find fmt and then return to 20.
    EXPECT_EQ(stream->Tell(), static_cast<int32_t>(c.dataOffset));
  }
}

TEST(WavReaderTest, SizesInTheFileAreCheckedAgainstIt) {
  const std::string fmt = FmtPayload(1, 2, 44100, 16);
  // A data chunk that claims more than the file holds is taken as far as the file goes, and to
  // whole frames: 401 bytes of stereo 16-bit give 100 frames.
  std::string cut = RiffFile("WAVE", {{"fmt ", fmt}, {"data", std::string(1000, 'x')}});
  // Cuts only the payload: the 44 bytes of headers stay, and the chunk header still claims 1000
  // bytes.
  cut.resize(44 + 401);
  WavReader reader;
  cRefPtr<Stream> stream = StreamOf(cut);
  ASSERT_TRUE(reader.Open(stream.Get()));
  EXPECT_EQ(reader.dataSize, 400u);
  // A RIFF size that stops short of the chunks ends the walk there.
  WavReader shortRiff;
  // The RIFF size counts from byte 8: 4 bytes of form type and the 24-byte fmt chunk end the walk
  // at byte 36, just where the data header starts.
  cRefPtr<Stream> shortStream = StreamOf(RiffFile("WAVE", {{"fmt ", fmt}, {"data", kData}}, 4 + 24));
  EXPECT_FALSE(shortRiff.Open(shortStream.Get())) << "the walk ends before the data chunk";
  // WAVX holds a frame count where WAVE holds the size: the walk goes to the end of the file.
  const std::string wavx =
      fixtures::ToWavx(RiffFile("WAVE", {{"fmt ", fmt}, {"LIST", "x"}, {"data", kData}}), 3);
  WavReader converted;
  cRefPtr<Stream> wavxStream = StreamOf(wavx);
  ASSERT_TRUE(converted.Open(wavxStream.Get()));
  EXPECT_EQ(converted.frames, 3u);
  EXPECT_EQ(converted.dataSize, kData.size());
}

TEST(WavReaderTest, ReadsStayInsideTheDataWindow) {
  std::string data(400, '\0');
  // Each byte holds its own offset modulo 256, so a byte read shows where it came from: offset 390
  // reads 134 and 399 reads 143.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i);
  const std::string file =
      RiffFile("WAVE", {{"fmt ", FmtPayload(1, 2, 44100, 16)}, {"data", data}, {"tail", "ZZZZ"}});
  WavReader reader;
  cRefPtr<Stream> stream = StreamOf(file);
  ASSERT_TRUE(reader.Open(stream.Get()));
  uint8_t out[100] = {};
  // Only 400 - 390 = 10 bytes are left in the window, so the request for 100 is cut short, though
  // the tail chunk follows in the stream.
  EXPECT_EQ(reader.Read(390, out, 100), 10u);
  EXPECT_EQ(out[0], static_cast<uint8_t>(390 & 0xff));
  EXPECT_EQ(out[9], static_cast<uint8_t>(399 & 0xff));
  EXPECT_EQ(out[10], 0) << "nothing of the next chunk";
  EXPECT_EQ(reader.Read(400, out, 100), 0u);
  EXPECT_EQ(reader.Read(5000, out, 100), 0u);

  // A failed Open keeps the stream held before; Open with none lets go of it.
  cRefPtr<Stream> junk = StreamOf("not a wav file");
  EXPECT_FALSE(reader.Open(junk.Get()));
  EXPECT_EQ(reader.stream.Get(), stream.Get());
  const uint32_t before = stream->RefCount();
  EXPECT_TRUE(reader.Open(nullptr));
  EXPECT_EQ(reader.stream.Get(), nullptr);
  EXPECT_EQ(stream->RefCount(), before - 1);
}

TEST(OggCallbacksTest, AnswerAsVorbisfileExpects) {
  cRefPtr<Stream> stream = StreamOf("0123456789");
  char out[8] = {};
  // vorbisfile takes a read of 0 items with errno set as a read error rather than the end of the
  // file, so the callback has to clear a value left by earlier code.
  errno = 5;
  EXPECT_EQ(OggReadCallback(out, 2, 3, stream.Get()), 3u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(std::string(out, 6), "012345");
  EXPECT_EQ(OggReadCallback(out, 3, 2, stream.Get()), 1u) << "4 bytes left: one whole item";
  EXPECT_EQ(OggReadCallback(out, 0, 2, stream.Get()), 0u);
  EXPECT_EQ(OggSeekCallback(stream.Get(), -3, SEEK_END), 0);
  EXPECT_EQ(OggTellCallback(stream.Get()), 7);
  EXPECT_EQ(OggSeekCallback(stream.Get(), 0, SEEK_END), 0);
  EXPECT_EQ(OggTellCallback(stream.Get()), 10);
  EXPECT_EQ(OggSeekCallback(stream.Get(), 2, SEEK_SET), 0);
  EXPECT_EQ(OggSeekCallback(stream.Get(), 3, SEEK_CUR), 0);
  EXPECT_EQ(OggTellCallback(stream.Get()), 5);
  EXPECT_EQ(OggSeekCallback(stream.Get(), 11, SEEK_SET), -1) << "a failed seek is reported as one";
  // 2^40 has none of its low 32 bits set: cut to a 32-bit offset it would become 0, and the seek
  // would seem to work.
  EXPECT_EQ(OggSeekCallback(stream.Get(), int64_t{1} << 40, SEEK_SET), -1);
  EXPECT_EQ(OggCloseCallback(stream.Get()), 0);
}

} // namespace
