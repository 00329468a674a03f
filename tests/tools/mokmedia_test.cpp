// The media tool: sounds of every kind decoded to PCM WAV files that hold what the libraries'
// own decoders give, frames and sound of AVI files written by another program and by our writer,
// and damaged input refused with a message.
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/buildpaths.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"
#include "fixtures/video/avifixture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

namespace mokmedia_tests {
namespace {

using fixtures::ToolRun;

ToolRun Mokmedia(const fixtures::TempDirectory& dir, const std::string& arguments) {
  return fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kMokmedia + "' " + arguments + " 2>&1");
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

// The pixels of a PNG file as B, G, R, 0 bytes, top row first; empty when it cannot be read.
std::vector<uint8_t> ReadPng(const std::string& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    return {};
  for (size_t i = 3; i < pixels.size(); i += 4)
    pixels[i] = 0;
  width = image.width;
  height = image.height;
  return pixels;
}

// libavformat's own AVI with Cinepak video and a PCM sound track: the frames are those that
// libavcodec decodes, and sound.wav carries the track's samples.
TEST(Mokmedia, FramesAndSoundOfAFileFromAnotherProgram) {
  fixtures::TempDirectory dir;
  ASSERT_TRUE(fixtures::WriteAviWithLibavformat(dir.File("other.avi"), "cinepak", 32, 24, 8, 4, true));
  const auto expected = fixtures::DecodeWithLibav(dir.File("other.avi"), vfw::PixelLayout::Bgr32);
  ASSERT_EQ(expected.size(), 8u);

  ToolRun run = Mokmedia(dir, "frames other.avi out");
  ASSERT_EQ(run.code, 0) << run.output;
  // The reader's account of the file, then the summary of the work (the bytes of the pictures
  // written and the time).
  const std::string account = "other.avi: 8 frames of 32x24 at 25.000 frames a second, sound track of 14112 bytes\n";
  EXPECT_EQ(run.output.substr(0, account.size()), account);
  EXPECT_EQ(run.output.substr(account.size()).rfind("mokmedia: wrote 8 frames, ", 0), 0u) << run.output;
  for (size_t f = 0; f < expected.size(); ++f) {
    char name[48];
    std::snprintf(name, sizeof name, "out/frame-%04zu.png", f);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels = ReadPng(dir.File(name), width, height);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 24u);
    // BGR0 from the decoder: the unused byte is not the picture's.
    std::vector<uint8_t> want = expected[f];
    for (size_t i = 3; i < want.size(); i += 4)
      want[i] = 0;
    EXPECT_EQ(pixels, want) << name;
  }
  EXPECT_FALSE(dir.Exists("out/frame-0008.png"));
  const std::string wav = dir.ReadFile("out/sound.wav");
  const std::string samples = fixtures::LibavformatSoundBytes(8 * 882);
  ASSERT_GE(wav.size(), samples.size());
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav.substr(wav.size() - samples.size()), samples);
}

TEST(Mokmedia, DamagedInputIsReportedWithExitCodeOne) {
  fixtures::TempDirectory dir;
  const std::string good = fixtures::EncodedAvi("msvideo1", 16, 8, 3, 2);
  dir.WriteFile("cut.avi", good.substr(0, good.size() - 20));
  dir.WriteFile("text.avi", "not a video at all");
  fixtures::AviLayout layout;
  layout.formType = "WAVE";
  dir.WriteFile("wave.avi", fixtures::WriteAvi(layout));
  struct Case {
    const char* arguments;
    const char* output;
  };
  const Case cases[] = {
      {"frames cut.avi out", "mokmedia: cut.avi: read failed in chunk 'idx1'\n"},
      {"frames text.avi out", "mokmedia: text.avi: open or parsing failed\n"},
      {"frames wave.avi out", "mokmedia: wave.avi: is not AVI\n"},
      {"frames missing.avi out", "mokmedia: missing.avi: cannot be read\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Mokmedia(dir, c.arguments);
    EXPECT_EQ(run.code, 1) << c.arguments;
    EXPECT_EQ(run.output, c.output);
  }
  EXPECT_FALSE(dir.Exists("out"));
  EXPECT_FALSE(dir.Exists("mok.log"));
}

} // namespace

}  // namespace mokmedia_tests
