// The -A tool: the decoding is the compressed sound stream's, read in pieces of 200000 bytes
// until a piece comes short; the header is written in place through the logging file opener.
#include "main/wavtool.h"

#include "sound/soundstream.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kPieceBytes = 200000;

// The decoded bytes of the whole sound and its channel count; false when it cannot be decoded.
bool DecodedLength(const std::string& fileName, uint64_t* bytes, uint32_t* channels) {
  cRefPtr<FileStream> file = AdoptRef(new FileStream(fileName, false, 0));
  if (!file->IsValid())
    return false;
  cRefPtr<SoundStreamCompressed> sound = AdoptRef(new SoundStreamCompressed(0, 1));
  if (!sound->OpenForDecoding(file.Get()))
    return false;
  std::vector<uint8_t> piece(kPieceBytes);
  uint32_t position = 0;
  uint64_t total = 0;
  for (;;) {
    const uint32_t got = sound->Read(kPieceBytes, piece.data(), position, false);
    total += got;
    if (got < kPieceBytes)
      break;
  }
  *bytes = total;
  *channels = sound->reader.format.channels;
  return true;
}

} // namespace

void ConvertWavToWavx(const std::string& fileName) {
  uint64_t bytes = 0;
  uint32_t channels = 0;
  if (!DecodedLength(fileName, &bytes, &channels))
    return;
  const uint32_t frames = static_cast<uint32_t>(bytes / (channels == 2 ? 4 : 2));
  FILE* file = OpenFileLogged(fileName.c_str(), "r+b");
  if (!file)
    return;
  const uint8_t header[8] = {static_cast<uint8_t>(frames),       static_cast<uint8_t>(frames >> 8),
                             static_cast<uint8_t>(frames >> 16), static_cast<uint8_t>(frames >> 24),
                             'W', 'A', 'V', 'X'};
  if (std::fseek(file, 4, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file) != sizeof header)
    LogPrintf("mok.log", "Writing the header of \"%s\" failed\n", fileName.c_str());
  std::fclose(file);
}
