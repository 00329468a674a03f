// The AVI reader: its checks and messages, the output attempts, decoding order, conversions and
// copies, against raw frames with known pixels, recording fake decompressors and libavcodec's
// own decoding of the same files.
#include "sound/avireader.h"

#include "fixtures/archivebuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/tempdir.h"
#include "fixtures/video/avifixture.h"
#include "utils/dataarchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::AviFrameData;
using fixtures::AviLayout;

// Surface formats by their pixel format codes.
constexpr int32_t k565 = kPixelFormatR5G6B5;
constexpr int32_t k555 = kPixelFormatX1R5G5B5;
constexpr int32_t k8888 = kPixelFormatX8R8G8B8;

uint32_t BitsOf(int32_t code) { return code == k8888 ? 32 : 16; }

// A destination surface of a pixel format, pre-filled with a canary byte, its pitch's slack
// included.
struct Picture {
  static constexpr uint8_t kCanary = 0xA5;
  cSurface surface;
  int32_t pitch = 0;
  uint32_t bytesPerPixel = 0;

  Picture(int32_t width, int32_t height, int32_t code) {
    EXPECT_EQ(surface.CreateWithFormat(width, height, code, true), platform::DD_OK);
    bytesPerPixel = BitsOf(code) / 8;
    platform::SurfaceLock lock;
    if (surface.Lock(&lock, nullptr) == platform::DD_OK) {
      pitch = lock.desc.pitch;
      std::memset(lock.bits, kCanary, static_cast<size_t>(pitch) * height);
      surface.Unlock();
    }
  }
  ~Picture() { surface.Release(); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  cSurface* Get() { return &surface; }
  // Every byte of the surface, rows pitch apart.
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out;
    platform::SurfaceLock lock;
    if (surface.Lock(&lock, nullptr) != platform::DD_OK)
      return out;
    out.assign(lock.bits, lock.bits + static_cast<size_t>(pitch) * surface.height);
    surface.Unlock();
    return out;
  }
  uint32_t At(int32_t x, int32_t y) {
    const std::vector<uint8_t> bytes = Bytes();
    const uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + x * bytesPerPixel];
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytesPerPixel; ++i)
      v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
  // Dense top-down rows, as the libav decoding of the fixtures gives them.
  std::vector<uint8_t> Rows() {
    const std::vector<uint8_t> bytes = Bytes();
    const size_t row = static_cast<size_t>(surface.width) * bytesPerPixel;
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < surface.height; ++y)
      out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(y) * pitch,
                 bytes.begin() + static_cast<ptrdiff_t>(y) * pitch + static_cast<ptrdiff_t>(row));
    return out;
  }
};

uint32_t To565(uint32_t rgb) {
  return (rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F);
}
uint32_t To555(uint32_t rgb) {
  return (rgb >> 19 & 0x1F) << 10 | (rgb >> 11 & 0x1F) << 5 | (rgb >> 3 & 0x1F);
}

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// ---- a decompressor of the tests ----

// What the fake was asked to do: the first data byte of every frame it got, and the flags.
struct FakeCalls {
  std::vector<int> frames;
  std::vector<uint32_t> flags;
  int plainBegins = 0;
  int extendedBegins = 0;
  int extendedFrames = 0;
};

// Takes sources of compression "FAKE" into outputs of one compression and depth only. A frame's
// data is copied into the output as it is: the test's data is the output picture itself.
struct FakeOptions {
  uint32_t compression = vfw::BI_RGB;
  uint16_t bits = 16;
  bool refusePlainBegin = false;
  int failFrame = -1;
  FakeCalls* calls = nullptr;
};

class FakeDecompressor : public vfw::Decompressor {
public:
  explicit FakeDecompressor(const FakeOptions& options) : mOptions(options) {}
  int32_t DecompressBegin(const vfw::BitmapInfo&, const vfw::BitmapInfo&) override {
    ++mOptions.calls->plainBegins;
    return mOptions.refusePlainBegin ? vfw::ICERR_BADFORMAT : vfw::ICERR_OK;
  }
  int32_t DecompressExBegin(const vfw::ICDECOMPRESSEX& ex) override {
    ++mOptions.calls->extendedBegins;
    (void)ex;
    return vfw::ICERR_OK;
  }
  int32_t DecompressEx(const vfw::ICDECOMPRESSEX& ex) override {
    ++mOptions.calls->extendedFrames;
    return Decompress(ex.dwFlags, *ex.lpbiSrc, ex.lpSrc, *ex.lpbiDst, ex.lpDst);
  }
  int32_t Decompress(uint32_t flags, const vfw::BitmapInfo& in, const void* data, const vfw::BitmapInfo& out,
                     void* destination) override {
    const uint32_t size = in.header.biSizeImage;
    const int first = size ? static_cast<const uint8_t*>(data)[0] : -1;
    mOptions.calls->frames.push_back(first);
    mOptions.calls->flags.push_back(flags);
    if (first == mOptions.failFrame)
      return vfw::ICERR_ERROR;
    // The data is bottom-up rows; a top-down output takes them in reverse order.
    const uint32_t stride = vfw::DibStride(out.header.biWidth, out.header.biBitCount);
    const int32_t rows = std::abs(out.header.biHeight);
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(data);
    for (int32_t r = 0; r < rows && static_cast<uint32_t>(r) * stride < size; ++r) {
      const int32_t target = out.header.biHeight > 0 ? r : rows - 1 - r;
      std::memcpy(to + static_cast<size_t>(target) * stride, from + static_cast<size_t>(r) * stride,
                  std::min(stride, size - static_cast<uint32_t>(r) * stride));
    }
    return vfw::ICERR_OK;
  }
  int32_t DecompressEnd() override { return vfw::ICERR_OK; }

private:
  FakeOptions mOptions;
};

struct ScopedFake {
  FakeCalls calls;
  vfw::ScopedDecompressorFactory factory;
  explicit ScopedFake(FakeOptions options)
      : factory([this, options](uint32_t, const vfw::BitmapInfo& in, const vfw::BitmapInfo& out) mutable {
          options.calls = &calls;
          if (in.header.biCompression != vfw::MakeFourCC("FAKE") ||
              out.header.biCompression != options.compression || out.header.biBitCount != options.bits)
            return std::unique_ptr<vfw::Decompressor>();
          return std::unique_ptr<vfw::Decompressor>(new FakeDecompressor(options));
        }) {}
};

// A "FAKE" video of the given frames, width × height.
AviLayout FakeVideo(int32_t width, int32_t height, std::vector<AviFrameData> frames) {
  AviLayout layout;
  layout.width = width;
  layout.height = height;
  fixtures::AviStreamLayout stream;
  stream.format = fixtures::BitmapInfoBytes(width, height, 16, vfw::MakeFourCC("FAKE"));
  stream.suggestedBufferSize = 1 << 16;
  layout.streams = {stream};
  layout.frames = std::move(frames);
  return layout;
}

// Ten frames whose data is their number, with key frames at 0 and 5.
AviLayout NumberedVideo() {
  std::vector<AviFrameData> frames;
  for (int i = 0; i < 10; ++i)
    frames.push_back({std::string(1, static_cast<char>(i)) + "...", i == 0 || i == 5});
  return FakeVideo(4, 2, frames);
}

class AviReaderTest : public DisplayTest {
protected:
  AviReader reader;

  bool OpenBytes(const std::string& bytes, const std::string& name = "video.avi") {
    dir.WriteFile(name, bytes);
    return reader.Open(name);
  }
  std::string Log() const { return dir.ReadFile("mok.log"); }
};

// ---- opening ----

TEST_F(AviReaderTest, OpenChecksTheStructureAndSaysWhatFailed) {
  auto base = [] { return fixtures::RawAvi(8, 4, 24, 3); };
  struct Case {
    const char* name;
    std::function<void(AviLayout&)> damage;
    const char* message; // empty: no message
  };
  const Case cases[] = {
      {"wave form", [](AviLayout& s) { s.formType = "WAVE"; }, "AVI:File video.avi is not AVI\n"},
      {"sound track",
       [](AviLayout& s) {
         fixtures::AviStreamLayout sound;
         sound.fccType = "auds";
         sound.format = std::string(16, '\1');
         s.streams.push_back(sound);
       },
       "AVI:File video.avi exactly one stream required\n"},
      {"no streams", [](AviLayout& s) { s.streams.clear(); },
       "AVI:File video.avi exactly one stream required\n"},
      {"zero frame time", [](AviLayout& s) { s.microSecPerFrame = 0; },
       "AVI:File Hdr.dwMicroSecPerFrame is zero\n"},
      {"no frames", [](AviLayout& s) { s.frames.clear(); },
       "AVI:File video.avi read failed in chunk 'idx1'\n"},
      {"short index", [](AviLayout& s) { s.indexEntries = 2; },
       "AVI:File video.avi read failed in chunk 'idx1'\n"},
      {"index size overflow", [](AviLayout& s) { s.totalFrames = int64_t{1} << 28; },
       "AVI:File video.avi read failed in chunk 'idx1'\n"},
      {"zero width", [](AviLayout& s) { s.width = 0; }, "AVI:File video.avi open or parsing failed\n"},
      {"huge height", [](AviLayout& s) { s.height = 100000; }, "AVI:File video.avi open or parsing failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AviLayout layout = base();
    c.damage(layout);
    dir.WriteFile("mok.log", "");
    EXPECT_FALSE(OpenBytes(fixtures::WriteAvi(layout)));
    EXPECT_EQ(Log(), c.message);
    // A failed open leaves the reader closed.
    EXPECT_EQ(reader.frameCount, 0);
    EXPECT_EQ(reader.formType, 0u);
    EXPECT_FALSE(reader.file);
  }
  // Not a RIFF file, and a file that is not there.
  dir.WriteFile("mok.log", "");
  EXPECT_FALSE(OpenBytes("garbage that is not RIFF"));
  EXPECT_EQ(Log(), "AVI:File video.avi open or parsing failed\n");
  EXPECT_FALSE(reader.Open("missing.avi"));

  // A file cut inside "movi" lacks its index: no message of its own.
  const std::string whole = fixtures::WriteAvi(base());
  dir.WriteFile("mok.log", "");
  EXPECT_FALSE(OpenBytes(whole.substr(0, whole.size() - 60)));
  EXPECT_EQ(Log(), "");
}

TEST_F(AviReaderTest, OpenReadsSizesFramesAndRate) {
  fixtures::AviLayout layout = fixtures::RawAvi(8, 4, 24, 3);
  layout.oddJunk = true; // an odd-sized chunk, padded, before "movi"
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
  EXPECT_EQ(reader.width, 8);
  EXPECT_EQ(reader.height, 4);
  EXPECT_EQ(reader.frameCount, 3);
  EXPECT_FLOAT_EQ(reader.framesPerSecond, 25.0f);
  EXPECT_EQ(reader.streams.size(), 1u);
  layout.microSecPerFrame = 33333;
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
  EXPECT_FLOAT_EQ(reader.framesPerSecond, static_cast<float>(1000000.0 / 33333));
  EXPECT_NEAR(reader.framesPerSecond, 30.0003, 1e-4);
  reader.Close();
  EXPECT_FLOAT_EQ(reader.framesPerSecond, 25.0f);
  EXPECT_EQ(reader.width, 0);
}

// ---- pixels ----

TEST_F(AviReaderTest, RawFramesArriveExactlyInEverySurfaceFormat) {
  struct Case {
    uint16_t bits;
    int32_t surface;
    std::function<uint32_t(uint32_t)> expected;
  };
  // A 16-bit source holds 5 bits a channel: widened by repeating the top bits.
  auto via555 = [](uint32_t rgb) {
    const uint32_t p = To555(rgb);
    auto widen = [](uint32_t v) { return v << 3 | v >> 2; };
    return widen(p >> 10 & 0x1F) << 16 | widen(p >> 5 & 0x1F) << 8 | widen(p & 0x1F);
  };
  const Case cases[] = {
      {24, k8888, [](uint32_t rgb) { return rgb; }},
      {32, k8888, [](uint32_t rgb) { return rgb; }},
      {24, k565, To565},
      {24, k555, To555},
      {16, k555, To555},
      {16, k565, [&](uint32_t rgb) { return To565(via555(rgb)); }},
      {16, k8888, via555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits into " << BitsOf(c.surface));
    fixtures::AviLayout layout = fixtures::RawAvi(6, 5, c.bits, 3);
    ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
    ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, c.surface).Get()));
    EXPECT_EQ(reader.conversionMode, 1);
    for (int f = 0; f < 3; ++f) {
      Picture picture(6, 5, c.surface);
      ASSERT_TRUE(reader.ReadFrame(f, picture.Get(), 0, 0));
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
          ASSERT_EQ(picture.At(x, y),
                    c.expected(fixtures::RawPixel(x, y, f)) & (BitsOf(c.surface) == 16 ? 0xFFFF : 0xFFFFFFFF))
              << "frame " << f << " at " << x << "," << y;
    }
  }
}

TEST_F(AviReaderTest, CompressedFramesEqualLibavcodecsOwnDecoding) {
  struct Case {
    const char* encoder;
    int32_t surface;
    vfw::PixelLayout layout;
  };
  const Case cases[] = {{"cinepak", k565, vfw::PixelLayout::Rgb565},
                        {"cinepak", k8888, vfw::PixelLayout::Bgr32},
                        {"msvideo1", k555, vfw::PixelLayout::Rgb555},
                        {"msvideo1", k565, vfw::PixelLayout::Rgb565}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.encoder << " into " << BitsOf(c.surface) << " bits");
    dir.WriteFile("coded.avi", fixtures::EncodedAvi(c.encoder, 64, 48, 10, 5));
    const auto expected = fixtures::DecodeWithLibav(dir.File("coded.avi"), c.layout);
    ASSERT_EQ(expected.size(), 10u);
    ASSERT_TRUE(reader.Open("coded.avi"));
    ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, c.surface).Get()));
    // Key frames after the first and frames between them, so that the jumps below pre-roll.
    int keys = 0;
    for (const AviIndexEntry& entry : reader.index)
      keys += (entry.flags & AviReader::kKeyFrame) ? 1 : 0;
    EXPECT_GT(keys, 1);
    EXPECT_LT(keys, 6);
    for (int f = 0; f < 10; ++f) {
      Picture picture(64, 48, c.surface);
      ASSERT_TRUE(reader.ReadFrame(f, picture.Get(), 0, 0));
      ASSERT_EQ(picture.Rows(), expected[f]) << "frame " << f;
    }
    // Jumps back and forward decode from the key frame before them.
    for (int f : {2, 8, 6, 0}) {
      Picture picture(64, 48, c.surface);
      ASSERT_TRUE(reader.ReadFrame(f, picture.Get(), 0, 0));
      ASSERT_EQ(picture.Rows(), expected[f]) << "frame " << f << " out of order";
    }
  }
}

TEST_F(AviReaderTest, CopiesAreClippedToTheDestination) {
  fixtures::AviLayout layout = fixtures::RawAvi(6, 5, 24, 1);
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k8888).Get()));
  // Into a 3 x 4 picture at (-2, 1): video pixel (x, y) lands on (x - 2, y + 1).
  Picture picture(3, 4, k8888);
  ASSERT_TRUE(reader.ReadFrame(0, picture.Get(), -2, 1));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 3; ++x) {
      if (y == 0)
        EXPECT_EQ(picture.At(x, y), 0xA5A5A5A5u);
      else
        EXPECT_EQ(picture.At(x, y), fixtures::RawPixel(x + 2, y - 1, 0));
    }
  }
  // Nothing past the rows' ends, in the pitch's slack.
  const std::vector<uint8_t> bytes = picture.Bytes();
  ASSERT_GT(picture.pitch, 12);
  for (int y = 0; y < 4; ++y)
    for (int i = 12; i < picture.pitch; ++i)
      EXPECT_EQ(bytes[static_cast<size_t>(y) * picture.pitch + i], Picture::kCanary);
  // Entirely outside: nothing written, and still a success.
  Picture other(4, 4, k8888);
  EXPECT_TRUE(reader.ReadFrame(0, other.Get(), 10, 10));
  const std::vector<uint8_t> untouched = other.Bytes();
  EXPECT_EQ(untouched, std::vector<uint8_t>(untouched.size(), Picture::kCanary));
  // No destination (a lock that failed) and one of another pixel size.
  EXPECT_FALSE(reader.ReadFrame(0, nullptr, 0, 0));
  Picture small(6, 5, k565);
  EXPECT_FALSE(reader.ReadFrame(0, small.Get(), 0, 0));
}

// ---- the output attempts and conversion modes ----

TEST_F(AviReaderTest, EveryAttemptGivesItsConversion) {
  // The fake takes one output only; its frame data is the output picture, one pixel wide rows
  // of a 2 x 1 video. The expected surface pixels are worked out independently per mode.
  const uint32_t a = 0x00C08040, b = 0x0010F0FF; // two 8-8-8 colours
  auto bytes24 = [](uint32_t c) { return std::string{char(c), char(c >> 8), char(c >> 16)}; };
  auto bytes16 = [](uint32_t p) { return std::string{char(p), char(p >> 8)}; };
  struct Case {
    const char* name;
    int32_t surface;
    uint32_t compression;
    uint16_t bits;
    int mode;
    std::string picture;
    uint32_t first, second;
  };
  const Case cases[] = {
      {"8888 surface, 32-bit output", k8888, vfw::BI_RGB, 32, 1, U32(a) + U32(b), a, b},
      {"8888 surface, 24-bit output", k8888, vfw::BI_RGB, 24, 3, bytes24(a) + bytes24(b) + "\0\0", a, b},
      {"565 surface, bit fields", k565, vfw::BI_BITFIELDS, 16, 1, bytes16(To565(a)) + bytes16(To565(b)),
       To565(a), To565(b)},
      {"565 surface, 5-5-5 only", k565, vfw::BI_RGB, 16, 2, bytes16(To555(a)) + bytes16(To555(b)),
       (To555(a) & 0xFFE0) << 1 | (To555(a) & 0x1F), (To555(b) & 0xFFE0) << 1 | (To555(b) & 0x1F)},
      {"8888 surface, 5-5-5 only", k8888, vfw::BI_RGB, 16, 0, bytes16(To555(a)) + bytes16(To555(b)), 0, 0},
      {"565 surface, 32-bit output", k565, vfw::BI_RGB, 32, 4, U32(a) + U32(b), To565(a), To565(b)},
      {"565 surface, 24-bit output", k565, vfw::BI_RGB, 24, 5, bytes24(a) + bytes24(b) + "\0\0", To565(a),
       To565(b)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOptions options;
    options.compression = c.compression;
    options.bits = c.bits;
    ScopedFake fake(options);
    ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(FakeVideo(2, 1, {{c.picture, true}}))));
    // The 8888 case of 5-5-5 only goes through attempt 0 first: the fake refuses 32 bits.
    ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, c.surface).Get()));
    EXPECT_EQ(reader.conversionMode, c.mode);
    Picture picture(2, 1, c.surface);
    ASSERT_TRUE(reader.ReadFrame(0, picture.Get(), 0, 0));
    uint32_t first = c.first, second = c.second;
    if (c.mode == 0) { // 5-5-5 channels moved to the top of each 8-bit channel
      auto spread = [](uint32_t p) {
        return (p >> 10 & 0x1F) << 19 | (p >> 5 & 0x1F) << 11 | (p & 0x1F) << 3;
      };
      first = spread(To555(a));
      second = spread(To555(b));
    }
    EXPECT_EQ(picture.At(0, 0), first);
    EXPECT_EQ(picture.At(1, 0), second);
  }
  // No attempt taken: the message, and no decompressor open.
  FakeOptions none;
  none.bits = 8;
  ScopedFake fake(none);
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(FakeVideo(2, 1, {{"xxxx", true}}))));
  dir.WriteFile("mok.log", "");
  EXPECT_FALSE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
  EXPECT_EQ(Log(), "AVI:Decompressor not found to decompress file\n");
  EXPECT_EQ(vfw::OpenDecompressorCount(), 0);
  Picture picture(2, 1, k565);
  EXPECT_FALSE(reader.ReadFrame(0, picture.Get(), 0, 0));
}

TEST_F(AviReaderTest, ExtendedMessagesWhenThePlainBeginIsRefused) {
  FakeOptions options;
  options.compression = vfw::BI_BITFIELDS;
  options.refusePlainBegin = true;
  options.failFrame = 7;
  ScopedFake fake(options);
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(NumberedVideo())));
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
  EXPECT_TRUE(reader.extendedApi);
  EXPECT_EQ(fake.calls.extendedBegins, 1);
  Picture picture(4, 2, k565);
  ASSERT_TRUE(reader.ReadFrame(6, picture.Get(), 0, 0));
  EXPECT_EQ(fake.calls.extendedFrames, 2); // 5 and 6
  // A failing frame fails the read and keeps the last frame that was decoded.
  EXPECT_FALSE(reader.ReadFrame(9, picture.Get(), 0, 0));
  EXPECT_EQ(reader.lastDecodedFrame, 6);
  reader.Close();
  EXPECT_EQ(vfw::OpenDecompressorCount(), 0);
}

// ---- decoding order ----

TEST_F(AviReaderTest, DecodesFromTheKeyFrameOrOnFromTheLastFrame) {
  FakeOptions options;
  options.compression = vfw::BI_BITFIELDS;
  ScopedFake fake(options);
  AviLayout layout = NumberedVideo();
  layout.frames[8].data.clear(); // a zero-size chunk
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
  Picture picture(4, 2, k565);
  struct Step {
    int frame;
    std::vector<int> decoded;
  };
  const Step steps[] = {
      {2, {0, 1, 2}}, {4, {3, 4}}, {4, {}}, {3, {0, 1, 2, 3}},      {7, {5, 6, 7}},
      {2, {0, 1, 2}}, {-5, {0}},   {0, {}}, {25, {5, 6, 7, -1, 9}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "frame " << step.frame);
    fake.calls.frames.clear();
    fake.calls.flags.clear();
    ASSERT_TRUE(reader.ReadFrame(step.frame, picture.Get(), 0, 0));
    EXPECT_EQ(fake.calls.frames, step.decoded);
  }
  // The last run's flags: 5 key and pre-rolled, 6 and 7 pre-rolled, 8 a null frame, 9 wanted.
  using namespace vfw;
  EXPECT_EQ(fake.calls.flags, (std::vector<uint32_t>{
                                  ICDECOMPRESS_PREROLL,
                                  ICDECOMPRESS_PREROLL | ICDECOMPRESS_NOTKEYFRAME,
                                  ICDECOMPRESS_PREROLL | ICDECOMPRESS_NOTKEYFRAME,
                                  ICDECOMPRESS_PREROLL | ICDECOMPRESS_NOTKEYFRAME | ICDECOMPRESS_NULLFRAME,
                                  ICDECOMPRESS_NOTKEYFRAME,
                              }));
  EXPECT_EQ(reader.lastDecodedFrame, 9);
}

TEST_F(AviReaderTest, WholeFramesGoStraightIntoASurfaceThatTakesTheirRows) {
  FakeOptions options;
  options.compression = vfw::BI_BITFIELDS;
  ScopedFake fake(options);
  // 8 x 2 pixels of 5-6-5, rows of 16 bytes as far apart as the surface's: the bottom row starts
  // with the frame's number.
  std::vector<AviFrameData> frames;
  for (int i = 0; i < 4; ++i)
    frames.push_back(
        {std::string(1, static_cast<char>(i)) + std::string(15, '\x11') + std::string(16, '\x22'), i == 0});
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(FakeVideo(8, 2, frames))));
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
  Picture direct(8, 2, k565);
  ASSERT_EQ(direct.pitch, 16);
  ASSERT_TRUE(reader.ReadFrame(2, direct.Get(), 0, 0));
  EXPECT_EQ(fake.calls.frames, (std::vector<int>{0, 1, 2}));
  std::vector<uint8_t> want(16, 0x22);
  want.push_back(2);
  want.insert(want.end(), 15, 0x11);
  EXPECT_EQ(direct.Rows(), want);
  // The frame is in that surface only: a copy of it elsewhere decodes it again.
  fake.calls.frames.clear();
  Picture wider(9, 2, k565);
  ASSERT_TRUE(reader.ReadFrame(2, wider.Get(), 1, 0));
  EXPECT_EQ(fake.calls.frames, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(wider.At(1, 1), 0x1102u);
  EXPECT_EQ(wider.At(0, 1), 0xA5A5u);
  // Now the buffer holds it: a copy costs no decoding, and the next frame goes on from it.
  fake.calls.frames.clear();
  ASSERT_TRUE(reader.ReadFrame(2, wider.Get(), 0, 0));
  ASSERT_TRUE(reader.ReadFrame(3, direct.Get(), 0, 0));
  EXPECT_EQ(fake.calls.frames, (std::vector<int>{3}));
  EXPECT_EQ(direct.At(0, 1), 0x1103u);
}

TEST_F(AviReaderTest, ANullFrameShowsTheFrameBeforeIt) {
  // 4 pixels of 32 bits: rows as far apart as the surface's, so frames go straight into it.
  fixtures::AviLayout layout = fixtures::RawAvi(4, 3, 32, 3);
  layout.frames[1].data.clear();
  ASSERT_TRUE(OpenBytes(fixtures::WriteAvi(layout)));
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k8888).Get()));
  for (const int32_t left : {0, 1}) {
    SCOPED_TRACE(left == 0 ? "straight into the surface" : "through the buffer");
    Picture picture(4 + left, 3, k8888);
    ASSERT_TRUE(reader.ReadFrame(0, picture.Get(), left, 0));
    Picture next(4 + left, 3, k8888);
    ASSERT_TRUE(reader.ReadFrame(1, next.Get(), left, 0));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(next.At(x + left, y), fixtures::RawPixel(x, y, 0)) << x << "," << y;
    reader.lastDecodedFrame = -1;
  }
}

TEST_F(AviReaderTest, DamagedFramesStopTheReadWithTheirMessage) {
  FakeOptions options;
  options.compression = vfw::BI_BITFIELDS;
  ScopedFake fake(options);
  Picture picture(4, 2, k565);
  struct Case {
    const char* name;
    std::function<std::string()> file;
    int frame;
    const char* message;
  };
  const Case cases[] = {
      {"rec entry",
       [] {
         AviLayout s = NumberedVideo();
         s.listEntries = {3};
         return fixtures::WriteAvi(s);
       },
       3, "AVI:'rec ' chunk is not supported\n"},
      {"chunk above the suggested size",
       [] {
         AviLayout s = NumberedVideo();
         s.streams[0].suggestedBufferSize = 8;
         s.frames[2].data = std::string(9, '\2');
         return fixtures::WriteAvi(s);
       },
       2, "AVI:Too big chunk in AVI file\n"},
      {"index past the end of the file",
       [] {
         AviLayout s = NumberedVideo();
         std::string bytes = fixtures::WriteAvi(s);
         // Entry 4's offset, moved far beyond the file.
         const size_t entry4 = bytes.size() - 16 * 6 + 8;
         bytes.replace(entry4, 4, U32(0x7FFFFF00));
         return bytes;
       },
       4, "AVI:File read failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenBytes(c.file()));
    ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
    dir.WriteFile("mok.log", "");
    EXPECT_FALSE(reader.ReadFrame(c.frame, picture.Get(), 0, 0));
    EXPECT_EQ(Log(), c.message);
    EXPECT_EQ(reader.lastDecodedFrame, c.frame == 2 ? 1 : c.frame - 1);
  }
}

TEST_F(AviReaderTest, AVideoInAMappedArchiveDecodesFromItsMemory) {
  dir.WriteFile("coded.avi", fixtures::EncodedAvi("msvideo1", 64, 48, 6, 3));
  const auto expected = fixtures::DecodeWithLibav(dir.File("coded.avi"), vfw::PixelLayout::Rgb565);
  ASSERT_EQ(expected.size(), 6u);
  fixtures::WriteArchive("mok.dat", {{"intro/packed.avi", dir.ReadFile("coded.avi")}});
  ASSERT_TRUE(gDataArchive.Mount("mok.dat", 0));
  ASSERT_TRUE(reader.Open("INTRO\\Packed.avi"));
  EXPECT_NE(reader.file->GetBuffer(), nullptr);
  ASSERT_TRUE(reader.OpenDecompressor(Picture(1, 1, k565).Get()));
  for (int f : {0, 1, 5, 2}) {
    Picture picture(64, 48, k565);
    ASSERT_TRUE(reader.ReadFrame(f, picture.Get(), 0, 0));
    EXPECT_EQ(picture.Rows(), expected[f]) << "frame " << f;
  }
  reader.Close();
  gDataArchive.Close();
}

} // namespace
