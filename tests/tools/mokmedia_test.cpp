// The media tool: sounds of every kind decoded to PCM WAV files that hold what the libraries'
// own decoders give, and damaged input refused with a message.
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

namespace {

using fixtures::ToolRun;

ToolRun Mokmedia(const fixtures::TempDirectory& dir, const std::string& arguments) {
  return fixtures::RunInDirectory(dir, "'" MOKMEDIA_PATH "' " + arguments + " 2>&1");
}

// The samples of a PCM WAV file as mokmedia writes it (44-byte header), with its format.
struct Decoded {
  uint32_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};
Decoded ReadOutput(const std::string& bytes) {
  Decoded d;
  if (bytes.size() < 44)
    return d;
  d.channels = static_cast<uint8_t>(bytes[22]);
  d.rate = static_cast<uint8_t>(bytes[24]) | (static_cast<uint8_t>(bytes[25]) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[26])) << 16);
  d.samples = fixtures::SamplesOf(bytes.substr(44));
  return d;
}

TEST(Mokmedia, DecodesWavAdpcmWavxAndOgg) {
  fixtures::TempDirectory dir;
  const std::vector<int16_t> tone = fixtures::TestTone(30000, 2);
  const std::string adpcm = fixtures::EncodeWav("adpcm_ms", 2, 22050, tone);
  const std::vector<int16_t> adpcmPcm = fixtures::DecodeWavWithLibavcodec(adpcm);
  dir.WriteFile("pcm.wav", fixtures::PcmWav(2, 44100, tone));
  dir.WriteFile("adpcm.wav", adpcm);
  dir.WriteFile("converted.wav", fixtures::ToWavx(adpcm, static_cast<uint32_t>(adpcmPcm.size() / 2)));
  const std::vector<int16_t> mono = fixtures::TestTone(22050, 1);
  dir.WriteFile("voice.ogg", fixtures::EncodeOgg(1, 22050, mono));
  const std::vector<int16_t> oggPcm = fixtures::DecodeOggWithVorbisfile(dir.File("voice.ogg"));

  struct Case {
    const char* in;
    uint32_t channels;
    uint32_t rate;
    const std::vector<int16_t>* expected;
  };
  for (const Case& c : {Case{"pcm.wav", 2, 44100, &tone}, Case{"adpcm.wav", 2, 22050, &adpcmPcm},
                        Case{"converted.wav", 2, 22050, &adpcmPcm}, Case{"voice.ogg", 1, 22050, &oggPcm}}) {
    SCOPED_TRACE(c.in);
    ToolRun run = Mokmedia(dir, std::string("sound ") + c.in + " out.wav");
    ASSERT_EQ(run.code, 0) << run.output;
    const Decoded out = ReadOutput(dir.ReadFile("out.wav"));
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.rate, c.rate);
    EXPECT_EQ(out.samples, *c.expected);
  }
}

TEST(Mokmedia, DamagedInputFailsWithAMessage) {
  fixtures::TempDirectory dir;
  dir.WriteFile("text.wav", "hello there");
  dir.WriteFile("cut.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(100, 2)).substr(0, 30));
  dir.WriteFile("48k.wav", fixtures::PcmWav(2, 48000, fixtures::TestTone(100, 2)));
  dir.WriteFile("cut.ogg", fixtures::EncodeOgg(2, 44100, fixtures::TestTone(4000, 2)).substr(0, 40));
  for (const char* in : {"text.wav", "cut.wav", "48k.wav", "cut.ogg", "missing.wav"}) {
    SCOPED_TRACE(in);
    ToolRun run = Mokmedia(dir, std::string("sound ") + in + " out.wav");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.output.rfind("mokmedia: ", 0), 0u) << run.output;
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
  EXPECT_EQ(Mokmedia(dir, "sound only-one").code, 2);
}

} // namespace
