// RIFF files as a tree of chunks: every list chunk holds its children by FourCC and in file
// order. The AVI reader builds on it.
#pragma once

#include "platform/vfw/vfw.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <cstdint>
#include <map>
#include <vector>

// FourCC codes: four characters, the first in the lowest byte, compared as unsigned numbers.
using vfw::MakeFourCC;

class RiffChunk;
using RiffChunkMap = std::multimap<uint32_t, cRefPtr<RiffChunk>>;
using RiffChunkList = std::vector<cRefPtr<RiffChunk>>;

// One chunk of the tree: a plain chunk, or a list with its children.
class RiffChunk : public cRefCounted {
public:
  // The size in the chunk header; for a list it includes the 4-byte list type.
  uint32_t size = 0;
  // Position in the file of the first data byte, or of the list type of a list.
  uint32_t dataOffset = 0;
  uint32_t isList = 0;
  // The chunk id, or the list type of a list.
  uint32_t fourCC = 0;
  // Among equal FourCCs the first in the file comes first.
  RiffChunkMap children;
  RiffChunkList childList;
};

// The first chunk of a map with this FourCC, or null.
RiffChunk* FindChunk(const RiffChunkMap& map, uint32_t fourCC);

class RiffFile {
public:
  // Flag bit: a list of type "movi" is recorded but not descended into.
  static constexpr uint32_t kSkipMovi = 1;
  // Lists nested deeper than this are recorded but not descended into.
  static constexpr int32_t kMaxDepth = 32;

  RiffFile() = default;
  virtual ~RiffFile();
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;

  // Reads the tree of a stream that starts with "RIFF", its size and the form type. A damaged
  // or cut file keeps every chunk read before the damage.
  bool Open(Stream* file, uint32_t openFlags);
  bool ReadChunk(Stream* from, RiffChunk& chunk);
  bool ParseChildren(Stream* from, RiffChunkMap& map, RiffChunkList& list);
  void ReleaseChunks();
  // A new stream over the chunk's data (one reference, the caller's), or null.
  Stream* OpenChunkStream(const RiffChunk& chunk);
  // Reads at most count bytes of the chunk's data; the number read.
  int32_t ReadChunkData(const RiffChunk& chunk, void* buffer, int32_t count);

  cRefPtr<Stream> stream;
  uint32_t formType = 0;
  RiffChunkMap children;
  RiffChunkList childList;
  uint32_t flags = 0;

private:
  int32_t mDepth = 0;
};
