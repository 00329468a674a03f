// Reading the chunk tree of a RIFF file.
#include "sound/riff.h"

#include <algorithm>

namespace {

using vfw::ReadU32Le;

constexpr uint32_t kList = MakeFourCC("LIST");
constexpr uint32_t kMovi = MakeFourCC("movi");

// Moves to the position, or to the end when the position lies beyond it (a chunk cut short
// by the end of its range or of the file).
void SeekOrEnd(Stream* from, int64_t position) {
  const int32_t size = from->Size();
  if (position >= size)
    from->Seek(size, 0);
  else
    from->Seek(static_cast<int32_t>(position), 0);
}

} // namespace

RiffChunk* FindChunk(const RiffChunkMap& map, uint32_t fourCC) {
  auto it = map.find(fourCC);
  return it == map.end() ? nullptr : it->second.Get();
}

RiffFile::~RiffFile() { ReleaseChunks(); }

// The old tree is dropped before the header is checked, so a failed open leaves no chunks behind.
// The flags are stored first because ReadChunk consults them while parsing.
bool RiffFile::Open(Stream* file, uint32_t openFlags) {
  flags = openFlags;
  ReleaseChunks();
  if (!file)
    return false;
  uint8_t header[12];
  if (file->ReadAt(header, 0, 12) != 12 || ReadU32Le(header) != MakeFourCC("RIFF"))
    return false;
  formType = ReadU32Le(header + 8);
  // The size field counts from byte 8: a value of 1000 ends the form at 1008, or at the end of the
  // file if that comes sooner. The sum is 64-bit so that a huge size cannot wrap.
  const int64_t end = std::min<int64_t>(8 + static_cast<int64_t>(ReadU32Le(header + 4)), file->Size());
  if (end > 12) {
    // The base stream is the file, so positions of the sub-ranges come out as file positions.
    stream = file;
    cRefPtr<Stream> body =
        AdoptRef<Stream>(new SubStream(file, 12, static_cast<int32_t>(end - 12), false, true));
    mDepth = 0;
    ParseChildren(body.Get(), children, childList);
  }
  stream = file;
  return true;
}

// Both containers refer to the same chunk object. Parsing ends at the first header that cannot be
// read, which still counts as success.
bool RiffFile::ParseChildren(Stream* from, RiffChunkMap& map, RiffChunkList& list) {
  while (!from->Eof()) {
    cRefPtr<RiffChunk> chunk = AdoptRef(new RiffChunk);
    if (!ReadChunk(from, *chunk))
      break;
    map.emplace(chunk->fourCC, chunk);
    list.push_back(chunk);
  }
  return true;
}

bool RiffFile::ReadChunk(Stream* from, RiffChunk& chunk) {
  uint8_t header[8];
  if (from->Read(header, 8) != 8)
    return false;
  const uint32_t id = ReadU32Le(header);
  chunk.size = ReadU32Le(header + 4);
  // Positions relative to the opened file, whatever storage lies underneath it.
  const int32_t fileBase = stream ? stream->GetBaseOffset(0) : 0;
  // Taken before the list type is read, so for a list it points at the type. The first chunk after
  // the 12-byte RIFF header gets 20.
  chunk.dataOffset = static_cast<uint32_t>(from->GetBaseOffset(from->Tell()) - fileBase);
  // Chunk data is padded to an even length, which the size field leaves out: 5 bytes occupy 6.
  const int64_t padded = static_cast<int64_t>(chunk.size) + (chunk.size & 1);
  if (id != kList) {
    chunk.isList = 0;
    chunk.fourCC = id;
    SeekOrEnd(from, from->Tell() + padded);
    return true;
  }
  uint8_t type[4];
  if (from->Read(type, 4) != 4)
    return false;
  chunk.isList = 1;
  chunk.fourCC = ReadU32Le(type);
  const int32_t contentStart = from->Tell();
  // The list type is already consumed, so a size of 104 leaves 100 bytes of children. Sizes below
  // 4 give 0, and the parent's range caps the rest.
  const int64_t contentSize =
      std::min<int64_t>(std::max<int64_t>(chunk.size, 4) - 4, from->Size() - contentStart);
  const bool skipped = (flags & kSkipMovi) && chunk.fourCC == kMovi;
  if (!skipped && mDepth < kMaxDepth && contentSize > 0) {
    cRefPtr<Stream> content =
        AdoptRef<Stream>(new SubStream(from, contentStart, static_cast<int32_t>(contentSize), false, true));
    ++mDepth;
    ParseChildren(content.Get(), chunk.children, chunk.childList);
    --mDepth;
  }
  // The position is set from the header, not from where the children stopped, so the next sibling
  // is found even after a skipped or damaged list.
  SeekOrEnd(from, contentStart + std::max<int64_t>(padded - 4, 0));
  return true;
}

void RiffFile::ReleaseChunks() {
  stream = nullptr;
  formType = 0;
  children.clear();
  childList.clear();
}

Stream* RiffFile::OpenChunkStream(const RiffChunk& chunk) {
  if (!stream || chunk.dataOffset > static_cast<uint32_t>(stream->Size()))
    return nullptr;
  // A chunk cut short by the end of the file yields a shorter stream, and one starting exactly at
  // the end yields an empty one.
  const int64_t size = std::min<int64_t>(chunk.size, stream->Size() - static_cast<int64_t>(chunk.dataOffset));
  return new SubStream(stream.Get(), static_cast<int32_t>(chunk.dataOffset), static_cast<int32_t>(size),
                       false, false);
}

int32_t RiffFile::ReadChunkData(const RiffChunk& chunk, void* buffer, int32_t count) {
  // AdoptRef takes over the single reference from OpenChunkStream, so the stream is released on
  // every return.
  cRefPtr<Stream> data = AdoptRef(OpenChunkStream(chunk));
  if (!data || count <= 0)
    return 0;
  const int32_t got = data->Read(buffer, std::min(count, data->Size()));
  return std::max(got, 0);
}
