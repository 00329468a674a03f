// A WAV file opened and decoded as the sound loader and the media tool do: the chunk walk, the
// PCM data window or the converter on libavcodec, read once through and then looping. The data
// window must lie inside the file, and a read must never give more than it was asked for.
#include "fuzzsupport.h"

#include "sound/soundstream.h"
#include "utils/stream.h"

#include <algorithm>
#include <vector>

namespace wav_fuzz {

namespace {

// Enough output to run through a small file and wrap, little enough to keep inputs fast.
constexpr uint32_t kMaxOutput = 1u << 20;
constexpr uint32_t kPiece = 8192;

void Decode(const uint8_t* data, size_t size) {
  cRefPtr<Stream> file =
      AdoptRef<Stream>(new MemoryBlockStream(static_cast<const void*>(data), static_cast<int32_t>(size)));
  cRefPtr<SoundStreamCompressed> stream = AdoptRef(new SoundStreamCompressed(0, 1));
  if (!stream->Open(file.Get()))
    return;
  const WavReader& reader = stream->reader;
  MOK_FUZZ_CHECK(reader.dataOffset >= 12 && uint64_t{reader.dataOffset} + reader.dataSize <= size);
  (void)stream->GetLength();
  std::vector<uint8_t> out(kPiece + 1, 0xA5);
  for (bool loop : {false, true}) {
    uint32_t position = 0;
    uint32_t total = 0;
    while (total < kMaxOutput) {
      const uint32_t n = stream->Read(kPiece, out.data(), position, loop);
      MOK_FUZZ_CHECK(n <= kPiece);
      MOK_FUZZ_CHECK(out[kPiece] == 0xA5);
      if (n == 0)
        break;
      total += n;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  if (size > (1u << 24))
    return 0;
  fuzz::RunGuarded([&] { Decode(data, size); });
  return 0;
}

}  // namespace wav_fuzz
