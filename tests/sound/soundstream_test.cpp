// The streams: PCM WAV read in place with and without looping, compressed WAV through the
// converter against libavcodec's own decoding, Ogg Vorbis against vorbisfile's own file reader,
// WAVX lengths, the clone rules, and playlists.
#include "sound/soundstream.h"

#include "fixtures/audio/audiofixtures.h"
#include "platform/runtimerandom.h"
#include "soundfixture.h"

#include <numeric>

namespace {

using soundtest::StreamOf;

// Builds small sound files from test tones, opens them as streams and compares the 16-bit samples
// they give with the source tone or with a reference decoder's output. OpenWav and the Ogg
// fixture's Open turn bytes into a stream or null, so a refused file shows up as a null pointer.
// ReadAll and ReadLooping then pull samples through Read, where the caller owns the byte position:
// Read moves it on, and a position of 0 starts the stream over. The playlist tests use ToneStream
// tracks of one constant value instead, so the values read back tell which track played.
struct SoundStreamTest : soundtest::SoundTest {};

// Gives null when Open refuses the bytes, which the tests read as "cannot play". The local
// reference to the source ends on return, so later reads rely on the stream keeping its own hold
// on it.
cRefPtr<SoundStreamCompressed> OpenWav(const std::string& bytes, int32_t mode = 1) {
  cRefPtr<SoundStreamCompressed> stream = AdoptRef(new SoundStreamCompressed(0, mode));
  cRefPtr<Stream> source = StreamOf(bytes);
  if (!stream->Open(source.Get()))
    return nullptr;
  return stream;
}

// Everything the stream gives from position 0 without looping, pulled in pieces of the size.
std::vector<int16_t> ReadAll(SoundStream& stream, uint32_t piece) {
  std::vector<uint8_t> buffer(piece);
  std::string bytes;
  // Starting from 0 rewinds the stream, so a test can call ReadAll several times on one stream and
  // expect the same samples.
  uint32_t position = 0;
  // The bound ends the loop if a faulty stream never reports its end with a 0; the comparison in
  // the test then fails instead of the run hanging.
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint32_t n = stream.Read(piece, buffer.data(), position, false);
    if (n == 0)
      break;
    bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return fixtures::SamplesOf(bytes);
}

// Makes a single looping read from the caller's position and leaves the new position there for the
// test to check.
std::vector<int16_t> ReadLooping(SoundStream& stream, uint32_t bytes, uint32_t& position) {
  std::vector<uint8_t> buffer(bytes);
  const uint32_t n = stream.Read(bytes, buffer.data(), position, true);
  // Cut to what was delivered, so that a short read gives too few samples rather than a tail of
  // zeros.
  buffer.resize(n);
  return fixtures::SamplesOf(std::string(buffer.begin(), buffer.end()));
}

TEST_F(SoundStreamTest, PcmWrapsWhenLoopingAndEndsWhenNot) {
  const std::vector<int16_t> tone = fixtures::TestTone(1000, 2);
  cRefPtr<SoundStreamCompressed> stream = OpenWav(fixtures::PcmWav(2, 44100, tone), 0);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetLength(), 1000u);
  EXPECT_TRUE(stream->IsStereo());
  EXPECT_EQ(stream->GetSampleRate(), 44100);

  uint32_t position = 0;
  // The tone is 1000 frames of 4 bytes, 4000 bytes in all, so 6000 bytes are one and a half
  // passes: all 2000 samples, then the first 1000 again.
  std::vector<int16_t> looped = ReadLooping(*stream, 6000, position);
  ASSERT_EQ(looped.size(), 3000u);
  std::vector<int16_t> expected = tone;
  expected.insert(expected.end(), tone.begin(), tone.begin() + 1000);
  EXPECT_EQ(looped, expected);
  // The position wraps with the data: 6000 - 4000 = 2000, a byte offset into the second pass.
  EXPECT_EQ(position, 2000u);

  std::vector<uint8_t> buffer(6000);
  position = 0;
  // Without looping the first read stops at the 4000 bytes there are, and the next, from position
  // 4000, gives 0. ReadAll depends on that 0 to end.
  EXPECT_EQ(stream->Read(6000, buffer.data(), position, false), 4000u);
  EXPECT_EQ(stream->Read(6000, buffer.data(), position, false), 0u);
}

TEST_F(SoundStreamTest, PlayTimeCountsFromPositionZero) {
  cRefPtr<SoundStreamCompressed> pcm = OpenWav(fixtures::PcmWav(2, 44100, fixtures::TestTone(44100, 2)));
  std::vector<uint8_t> buffer(88200);
  uint32_t position = 0;
  // 88200 bytes at 4 bytes a frame are 22050 frames, half a second at 44100 Hz.
  pcm->Read(88200, buffer.data(), position, false);
  EXPECT_FLOAT_EQ(pcm->GetTime(), 0.5f);
  position = 0;
  // A read of no bytes is enough for the stream to see position 0 and reset its time; changing the
  // caller's variable alone tells the stream nothing.
  pcm->Read(0, buffer.data(), position, false);
  EXPECT_FLOAT_EQ(pcm->GetTime(), 0.0f);
}

TEST_F(SoundStreamTest, OnlyPlayableWavFilesOpen) {
  const std::vector<int16_t> tone = fixtures::TestTone(100, 2);
  EXPECT_FALSE(OpenWav(fixtures::PcmWav(2, 48000, tone))) << "48 kHz";
  EXPECT_FALSE(OpenWav(fixtures::RiffFile(
      "WAVE", {{"fmt ", fixtures::FmtPayload(1, 2, 44100, 8)}, {"data", std::string(200, '\x80')}})))
      << "8-bit PCM";
  EXPECT_FALSE(OpenWav(fixtures::RiffFile(
      "WAVE", {{"fmt ", fixtures::FmtPayload(1, 0, 44100, 16)}, {"data", std::string(200, 0)}})))
      << "no channels";
  // The same bytes are opened in both modes, so only the mode can explain the different results.
  const std::string adpcm = fixtures::EncodeWav("adpcm_ima_wav", 1, 22050, tone);
  EXPECT_FALSE(OpenWav(adpcm, 0)) << "a compressed file needs mode 1";
  EXPECT_TRUE(OpenWav(adpcm, 1));
  EXPECT_FALSE(OpenWav(fixtures::RiffFile(
      "WAVE", {{"fmt ", fixtures::FmtPayload(0x4242, 1, 22050, 4)}, {"data", std::string(200, 0)}})))
      << "no converter for the format";
}

TEST_F(SoundStreamTest, CompressedWavGivesWhatLibavcodecGives) {
  struct Case {
    const char* encoder;
    uint16_t channels;
    uint32_t rate;
  };
  for (const Case& c :
       {Case{"adpcm_ima_wav", 2, 44100}, Case{"adpcm_ms", 1, 22050}, Case{"adpcm_ms", 2, 22050},
        Case{"libmp3lame", 2, 44100}, Case{"pcm_alaw", 1, 22050}, Case{"pcm_mulaw", 2, 44100}}) {
    SCOPED_TRACE(c.encoder);
    const std::string wav =
        fixtures::EncodeWav(c.encoder, c.channels, c.rate, fixtures::TestTone(70000, c.channels));
    const std::vector<int16_t> direct = fixtures::DecodeWavWithLibavcodec(wav);
    cRefPtr<SoundStreamCompressed> stream = OpenWav(wav);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetLength(), 0u) << "a WAVE file cannot tell the length of compressed data";
    EXPECT_EQ(ReadAll(*stream, 88200), direct);
    // 1234 bytes are 617 samples, an odd number, so in stereo the pieces end between the left and
    // right sample of a frame. Whatever the converter has left over must carry into the next read.
    // This pass also starts with the converter at the end of the file.
    EXPECT_EQ(ReadAll(*stream, 1234), direct) << "read again from position 0, in odd pieces";

    // Looping restarts the conversion at the file's first block.
    uint32_t position = 0;
    // Two passes: samples x 2 bytes x 2. One read has to cross the end of the file and go on
    // without a gap or a lost sample.
    const std::vector<int16_t> twice =
        ReadLooping(*stream, static_cast<uint32_t>(direct.size() * 4), position);
    std::vector<int16_t> expected = direct;
    expected.insert(expected.end(), direct.begin(), direct.end());
    EXPECT_EQ(twice, expected);

    // A frame is one sample for each channel, so the interleaved sample count is divided by the
    // channels.
    const uint32_t frames = static_cast<uint32_t>(direct.size() / c.channels);
    cRefPtr<SoundStreamCompressed> converted = OpenWav(fixtures::ToWavx(wav, frames));
    ASSERT_TRUE(converted);
    // The length comes from the frame count given to ToWavx; the same sound as a plain WAVE file
    // reported 0 above.
    EXPECT_EQ(converted->GetLength(), frames);
  }
}

TEST_F(SoundStreamTest, DamagedImaAdpcmPlaysOnWithOneLogLineAndNothingOnStandardError) {
  std::string wav = fixtures::EncodeWav("adpcm_ima_wav", 1, 22050, fixtures::TestTone(40000, 1));
  // Every block's step index (byte 2 of its header) out of the table: the decoder refuses them.
  const size_t data = wav.find("data") + 8;
  // Little-endian, low byte first. The casts matter because a plain char may be signed, and a byte
  // of 128 or more would otherwise spread ones over the high bits.
  const uint32_t align = static_cast<uint8_t>(wav[32]) | static_cast<uint8_t>(wav[33]) << 8;
  // Guards the loop below: a block align of 0 would never advance, and the write at offset 2 must
  // fall inside a block's 4-byte header.
  ASSERT_GT(align, 4u);
  // Steps over whole blocks only, so a short last block stays as encoded and the write cannot pass
  // the end of the string.
  for (size_t block = data; block + align <= wav.size(); block += align)
    wav[block + 2] = static_cast<char>(104);
  cRefPtr<SoundStreamCompressed> stream = OpenWav(wav);
  ASSERT_TRUE(stream);
  testing::internal::CaptureStderr();
  ReadAll(*stream, 88200);
  // A second pass from position 0 meets the same damaged blocks again, so the single log line is
  // shown to hold for the stream's life and not just for one pass.
  ReadAll(*stream, 4096);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string log = Log();
  const size_t first = log.find("Convert failed: damaged data skipped\n");
  ASSERT_NE(first, std::string::npos) << log;
  // Searches for the shorter prefix past the first match, so a second conversion failure with
  // other wording would be caught too.
  EXPECT_EQ(log.find("Convert failed", first + 1), std::string::npos) << "once per stream: " << log;
}

TEST_F(SoundStreamTest, AnAdpcmBlockThatCannotHoldTheSamplesItsHeaderClaimsIsRefused) {
  // The fields of the encoder's "fmt " payload: block align at 32, samples per block (the first
  // extra bytes) at 38.
  auto patched = [](std::string wav, uint16_t align, uint16_t samplesPerBlock) {
    // The string was passed by value, so each call patches its own copy and the encoded original
    // stays intact for the next case.
    wav[32] = static_cast<char>(align & 255);
    wav[33] = static_cast<char>(align >> 8);
    wav[38] = static_cast<char>(samplesPerBlock & 255);
    wav[39] = static_cast<char>(samplesPerBlock >> 8);
    return wav;
  };
  auto field = [](const std::string& wav, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8);
  };
  for (const char* encoder : {"adpcm_ima_wav", "adpcm_ms"}) {
    for (uint16_t channels : {1, 2}) {
      SCOPED_TRACE(std::string(encoder) + " " + std::to_string(channels));
      const std::string wav = fixtures::EncodeWav(encoder, channels, 22050, fixtures::TestTone(30000, channels));
      const uint16_t align = field(wav, 32), samples = field(wav, 38);
      // Header bytes for one channel: 7 in Microsoft ADPCM, 4 in IMA. A stereo block carries two,
      // so 14 or 8 bytes come before the packed samples.
      const uint16_t header = std::string(encoder) == "adpcm_ms" ? 7 : 4;
      // Makes sure a real block is larger than its headers, so that the header-only cases below
      // really do shrink it.
      ASSERT_GT(align, header * channels);
      EXPECT_TRUE(OpenWav(wav)) << "as encoded";
      EXPECT_TRUE(OpenWav(patched(wav, align, samples - 1))) << "fewer samples than the block holds";
      // Together with the line above this pins the limit exactly: the encoder's own count is the
      // most a block may claim.
      EXPECT_FALSE(OpenWav(patched(wav, align, samples + 1))) << "one sample more than the block holds";
      // A block of no more than its headers: 4 bytes said to hold 2,041 samples, as the fuzzer
      // found, or nothing claimed.
      EXPECT_FALSE(OpenWav(patched(wav, header * channels, 2041)));
      // One byte short of the headers, 3 for mono IMA or 13 for stereo Microsoft ADPCM. Claiming
      // no samples does not make such a block acceptable.
      EXPECT_FALSE(OpenWav(patched(wav, static_cast<uint16_t>(header * channels - 1), 0)));
    }
  }
}

TEST_F(SoundStreamTest, OnlyPcmWavStreamsAreCloned) {
  const std::vector<int16_t> tone = fixtures::TestTone(500, 2);
  cRefPtr<SoundStreamCompressed> pcm = OpenWav(fixtures::PcmWav(2, 44100, tone));
  pcm->channelFlags = 2;
  // Clone returns a bare pointer, and AdoptRef takes over its reference so that the copy is
  // released at the end of the test.
  cRefPtr<SoundStream> copy = AdoptRef(pcm->Clone());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->mode, 1);
  EXPECT_EQ(copy->channelFlags, 2u);
  // Reads of 700 bytes do not divide the tone's 2000 evenly, so the last one is short: 600 bytes.
  EXPECT_EQ(ReadAll(*copy, 700), tone);
  EXPECT_EQ(soundtest::gEmergencySaves, 0);

  cRefPtr<SoundStreamCompressed> adpcm = OpenWav(fixtures::EncodeWav("adpcm_ima_wav", 2, 44100, tone));
  // A refused clone gives null and also trips the internal-error check, which the fixture counts
  // as an emergency save.
  EXPECT_EQ(adpcm->Clone(), nullptr);
  EXPECT_EQ(soundtest::gEmergencySaves, 1) << "the internal-error check";

  SoundStreamPlaylist list({pcm});
  EXPECT_EQ(list.Clone(), nullptr);
  // The count runs on through the test, so 2 means one more failure from the playlist on top of
  // the ADPCM stream's.
  EXPECT_EQ(soundtest::gEmergencySaves, 2);
}

struct OggStreamTest : SoundStreamTest {
  // Follows the rule of OpenWav: null means the stream refused the bytes. The source is a memory
  // stream, so tests that clone must open a disk file themselves.
  cRefPtr<SoundStreamOgg> Open(const std::string& bytes) {
    cRefPtr<SoundStreamOgg> stream = AdoptRef(new SoundStreamOgg);
    cRefPtr<Stream> source = StreamOf(bytes);
    if (!stream->Open(source.Get()))
      return nullptr;
    return stream;
  }
};

TEST_F(OggStreamTest, GivesWhatVorbisfilesOwnReaderGives) {
  for (uint16_t channels : {uint16_t{1}, uint16_t{2}}) {
    for (uint32_t rate : {44100u, 22050u}) {
      SCOPED_TRACE(channels * 100000 + rate);
      // As many frames as the rate, so each case is one second long.
      const std::string ogg = fixtures::EncodeOgg(channels, rate, fixtures::TestTone(rate, channels));
      dir.WriteFile("tone.ogg", ogg);
      const std::vector<int16_t> reference = fixtures::DecodeOggWithVorbisfile(dir.File("tone.ogg"));
      // From a disk file, whose stream can be cloned (a memory stream cannot).
      cRefPtr<SoundStreamOgg> stream = AdoptRef(new SoundStreamOgg);
      cRefPtr<Stream> file = AdoptRef(CreateFileStream("tone.ogg", 0, 0));
      ASSERT_TRUE(stream->Open(file.Get()));
      EXPECT_EQ(stream->GetSampleRate(), static_cast<int32_t>(rate));
      EXPECT_EQ(stream->IsStereo(), channels == 2);
      EXPECT_EQ(stream->GetLength(), reference.size() / channels);
      EXPECT_EQ(ReadAll(*stream, 8820), reference);

      // Position 0 goes back to the start from the middle of the file.
      std::vector<uint8_t> some(4000);
      uint32_t position = 0;
      // ReadAll left the decoder at the end of the file, so this read rewinds from there and the
      // next one rewinds from 4000 bytes in.
      stream->Read(4000, some.data(), position, false);
      position = 0;
      ASSERT_EQ(stream->Read(4000, some.data(), position, false), 4000u);
      EXPECT_EQ(fixtures::SamplesOf(std::string(some.begin(), some.end())),
                std::vector<int16_t>(reference.begin(), reference.begin() + 2000));

      // A clone decodes the same, and is no internal error.
      cRefPtr<SoundStream> copy = AdoptRef(stream->Clone());
      ASSERT_TRUE(copy);
      // The original stands 4000 bytes into the sound here, yet the copy must give everything from
      // the start: the two do not share a read position.
      EXPECT_EQ(ReadAll(*copy, 5000), reference);
      EXPECT_EQ(soundtest::gEmergencySaves, 0);
    }
  }
}

TEST_F(OggStreamTest, LoopsAndRejectsWhatCannotPlay) {
  const std::string ogg = fixtures::EncodeOgg(2, 44100, fixtures::TestTone(5000, 2));
  dir.WriteFile("short.ogg", ogg);
  const std::vector<int16_t> reference = fixtures::DecodeOggWithVorbisfile(dir.File("short.ogg"));
  cRefPtr<SoundStreamOgg> stream = Open(ogg);
  uint32_t position = 0;
  // One whole pass, at 2 bytes a sample, and 400 bytes of the next: 200 samples, or 100 stereo
  // frames.
  const std::vector<int16_t> looped =
      ReadLooping(*stream, static_cast<uint32_t>(reference.size() * 2 + 400), position);
  std::vector<int16_t> expected = reference;
  expected.insert(expected.end(), reference.begin(), reference.begin() + 200);
  EXPECT_EQ(looped, expected);
  // The time counts within the current pass, so after the wrap it is 100 frames and not the total
  // played.
  EXPECT_FLOAT_EQ(stream->GetTime(), 100.0f / 44100.0f);

  EXPECT_FALSE(Open(fixtures::EncodeOgg(2, 48000, fixtures::TestTone(4800, 2))));
  EXPECT_EQ(soundtest::gEmergencySaves, 1) << "48 kHz is an internal-error check";
  EXPECT_FALSE(Open(ogg.substr(0, 60))) << "headers cut short";
  EXPECT_FALSE(Open(fixtures::PcmWav(2, 44100, fixtures::TestTone(100, 2))));
  // Damage after the headers ends the sound early, without a crash or a hang.
  std::string damaged = ogg;
  // Starting halfway leaves the headers readable, and the exclusive or with a nonzero value
  // changes each byte it touches.
  for (size_t i = damaged.size() / 2; i < damaged.size(); i += 7)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  // Refusing the damaged file is also accepted; only a stream that opens has to get through the
  // read.
  if (cRefPtr<SoundStreamOgg> broken = Open(damaged)) {
    position = 0;
    std::vector<uint8_t> out(1 << 20);
    // The megabyte asked for is far more than the sound holds, so the looping read may wrap over
    // the damage many times. It must still return, and never report more bytes than the buffer
    // has.
    EXPECT_LE(broken->Read(static_cast<uint32_t>(out.size()), out.data(), position, true), out.size());
  }
}

// A track of known samples read from a buffer, which counts its reads.
class ToneStream : public SoundStream {
public:
  ToneStream(int16_t value, uint32_t frames) : mValue(value), mFrames(frames) {}
  // Ignores the loop flag and always stops at its own end, so any restart or change of track seen
  // in a test is the playlist's work.
  uint32_t Read(uint32_t count, uint8_t* destination, uint32_t& position, bool) override {
    const uint32_t total = mFrames * 4;
    // The end is tested first because the subtraction is unsigned: a position past the total would
    // wrap to a huge count.
    const uint32_t n = position >= total ? 0 : std::min(count, total - position);
    for (uint32_t i = 0; i + 1 < n; i += 2) {
      destination[i] = static_cast<uint8_t>(mValue & 0xff);
      destination[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(mValue) >> 8);
    }
    position += n;
    // Counts reads that give nothing as well, which the test of silent tracks needs.
    ++reads;
    return n;
  }
  uint32_t GetLength() override { return mFrames; }
  SoundStream* Clone() override { return nullptr; }
  bool IsStereo() override { return true; }
  int32_t GetSampleRate() override { return 44100; }
  int reads = 0;

private:
  int16_t mValue;
  uint32_t mFrames;
};

// The track values in the order a looping read delivers them, one value per frame.
std::vector<int16_t> TrackOrder(SoundStreamPlaylist& list, uint32_t frames) {
  uint32_t position = 0;
  std::vector<int16_t> samples = ReadLooping(list, frames * 4, position);
  std::vector<int16_t> order;
  // Takes the left sample of each frame and merges runs of equal values, so a track played twice
  // in a row appears as one entry.
  for (size_t i = 0; i < samples.size(); i += 2)
    if (order.empty() || order.back() != samples[i])
      order.push_back(samples[i]);
  return order;
}

TEST_F(SoundStreamTest, PlaylistsPlayTracksBackToBackWithoutRepeats) {
  cRefPtr<ToneStream> a = AdoptRef(new ToneStream(1, 100));
  cRefPtr<ToneStream> b = AdoptRef(new ToneStream(2, 100));
  cRefPtr<ToneStream> c = AdoptRef(new ToneStream(3, 100));
  SoundStreamPlaylist one({a});
  EXPECT_EQ(one.mode, 1);
  EXPECT_EQ(TrackOrder(one, 250).size(), 1u) << "one track restarts itself";
  // 250 frames from a track of 100 take reads of 100, 100 and 50, so three reads also mean that
  // none was spent on finding the end.
  EXPECT_EQ(a->reads, 3);

  SoundStreamPlaylist two({a, b});
  const std::vector<int16_t> alternating = TrackOrder(two, 1000);
  // 1000 frames are ten plays of 100. A repeated track would merge with itself and leave fewer
  // than ten entries.
  EXPECT_EQ(alternating.size(), 10u);

  // Seeds the run-time generator, so that an order drawn from it is the same on each run.
  RuntimeSrand(7);
  SoundStreamPlaylist three({a, b, c});
  std::vector<int16_t> order = TrackOrder(three, 3000);
  // Tracks of 100 frames each: 30 plays, never the same twice in a row (the dedup above would
  // merge such a pair into one, so 30 entries means none repeated), every track among them.
  EXPECT_EQ(order.size(), 30u);
  // Thirty entries alone could come from two tracks taking turns, so each value is looked for
  // separately.
  for (int16_t t : {1, 2, 3})
    EXPECT_NE(std::find(order.begin(), order.end(), t), order.end());
}

TEST_F(SoundStreamTest, APlaylistOfSilentTracksStopsAfterOnePass) {
  cRefPtr<ToneStream> a = AdoptRef(new ToneStream(1, 0));
  cRefPtr<ToneStream> b = AdoptRef(new ToneStream(2, 0));
  SoundStreamPlaylist list({a, b});
  std::vector<uint8_t> out(4000);
  uint32_t position = 0;
  // Each track gives 0 bytes, so a looping read that went on until the buffer was full would never
  // return.
  EXPECT_EQ(list.Read(4000, out.data(), position, true), 0u);
  // Leaves the exact number of tries open and only rules out repeated rounds over the two tracks.
  EXPECT_LT(a->reads + b->reads, 10);
  SoundStreamPlaylist empty({});
  EXPECT_EQ(empty.Read(4000, out.data(), position, true), 0u);
  // With no track to ask, the list still has to name a format: stereo at 44100 Hz.
  EXPECT_TRUE(empty.IsStereo());
  EXPECT_EQ(empty.GetSampleRate(), 44100);
}

} // namespace
