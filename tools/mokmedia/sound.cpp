// mokmedia sound: decodes a WAV or Ogg Vorbis file through the game's sound streams into a
// 16-bit PCM WAV file.
#include "commands.h"

#include "platform/audio/wavwrite.h"
#include "sound/soundstream.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A WAV file's size fields are 32-bit; decoding stops well before they overflow.
constexpr size_t kMaxOutputBytes = 0x7FFFFF00u;

// "mokmedia: NAME: what went wrong" and the exit code of a failure.
int Fail(const std::string& name, const char* what) {
  std::fprintf(stderr, "mokmedia: %s: %s\n", name.c_str(), what);
  return 1;
}

int DecodeSound(const std::string& in, const std::string& out) {
  cRefPtr<Stream> file = AdoptRef(CreateFileStream(UserPath(in), 0, 0));
  if (!file)
    return Fail(in, "cannot open");
  char magic[4] = {};
  if (file->Read(magic, 4) != 4)
    return Fail(in, "not a WAV or Ogg Vorbis file");

  cRefPtr<SoundStream> stream;
  if (std::memcmp(magic, "OggS", 4) == 0) {
    cRefPtr<SoundStreamOgg> ogg = AdoptRef(new SoundStreamOgg);
    if (!ogg->Open(file.Get()))
      return Fail(in, "not an Ogg Vorbis file of 44100 or 22050 Hz, mono or stereo");
    stream = ogg.Get();
  } else if (std::memcmp(magic, "RIFF", 4) == 0) {
    cRefPtr<SoundStreamCompressed> wav = AdoptRef(new SoundStreamCompressed(0, 1));
    if (!wav->Open(file.Get()))
      return Fail(in, "damaged, or neither 16-bit PCM at 44100 or 22050 Hz nor a format the converter reads");
    stream = wav.Get();
  } else {
    return Fail(in, "not a WAV or Ogg Vorbis file");
  }

  const uint16_t channels = stream->IsStereo() ? 2 : 1;
  const uint32_t rate = static_cast<uint32_t>(stream->GetSampleRate());
  std::vector<int16_t> samples;
  std::vector<uint8_t> piece(65536);
  uint32_t position = 0;
  for (;;) {
    const uint32_t n = stream->Read(static_cast<uint32_t>(piece.size()), piece.data(), position, false);
    if (n == 0)
      break;
    const size_t base = samples.size();
    samples.resize(base + n / 2);
    std::memcpy(samples.data() + base, piece.data(), n / 2 * 2);
    if (samples.size() * 2 > kMaxOutputBytes)
      return Fail(in, "the decoded sound is too large for a WAV file");
  }

  const std::string bytes = platform::EncodePcmWav(channels, rate, samples);
  FILE* target = std::fopen(UserPath(out).c_str(), "wb");
  if (!target)
    return Fail(out, "cannot write");
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), target) == bytes.size();
  if (std::fclose(target) != 0 || !written)
    return Fail(out, "cannot write");
  return 0;
}

} // namespace

int RunSound(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2)
    return ShowUsage(kMokmediaUsage, false);
  // The engine's messages (a damaged sound's line among them) go to the private log.
  PrivateLog log;
  return DecodeSound(arguments[0], arguments[1]);
}
