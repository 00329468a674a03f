// The LZW decoder of "DDSL" tiles. The container is read by texturepacked.cpp.
#include "directx/texturepacked.h"

#include <algorithm>
#include <cstring>

// Turns the packed codes of LZW tiles back into rows of bytes, with one growing dictionary for a
// whole load. Init builds the single-byte roots once; for each tile SetInput points at new bytes
// and DecodeRows pulls chunks from Next, which reads codes and adds entries. SetInput keeps both
// the dictionary and the current code width, so tiles have to be decoded in the order the reader
// meets them. With 8 root bits the codes start 9 bits wide and the first made code is 258.
void cLzwDecoder::Init(int32_t rootBits) {
  Free();
  const uint32_t roots = 1u << rootBits;
  mWidth = rootBits + 1;
  mMask = (1u << mWidth) - 1;
  mEntries.reserve(size_t{1} << (rootBits + 1));
  mEntries.resize(roots + 2);
  for (uint32_t i = 0; i < roots; ++i)
    mEntries[i] = Entry{0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  mLast = kWidenCode;
  mPrevious = -1;
}

void cLzwDecoder::SetInput(const uint8_t* data, uint32_t size) {
  mInput = data;
  mInputSize = size;
  mBit = 0;
  mPrevious = -1;
  mFailed = false;
}

uint32_t cLzwDecoder::ReadCode() {
  // The 32-bit little-endian word at the code's first byte; bytes past the input count as 0.
  const uint64_t at = mBit / 8;
  uint32_t word = 0;
  for (uint32_t i = 0; i < 4; ++i)
    if (at + i < mInputSize)
      word |= static_cast<uint32_t>(mInput[at + i]) << (8 * i);
  // A code of at most 24 bits that starts at most 7 bits into its first byte spans 31 bits, so one
  // 32-bit word is enough.
  const uint32_t code = (word >> (mBit % 8)) & mMask;
  mBit += static_cast<uint64_t>(mWidth);
  return code;
}

uint32_t cLzwDecoder::AddEntry(uint32_t prefix, uint8_t last) {
  const Entry& p = mEntries[prefix];
  ++mLast;
  // The new entry is complete before push_back can move the vector, so p is still valid when it is
  // read.
  mEntries.push_back(
      Entry{prefix, static_cast<uint16_t>(std::min<uint32_t>(p.length + 1u, 0xFFFF)), p.first, last});
  return mLast;
}

void cLzwDecoder::WriteString(uint32_t code, uint8_t* dest) const {
  // Entries hold only their last byte and a prefix, so the string is filled from its end; dest
  // must have room for the full length.
  for (uint32_t i = mEntries[code].length; i > 0; --i) {
    dest[i - 1] = mEntries[code].last;
    code = mEntries[code].prefix;
  }
}

cLzwDecoder::Status cLzwDecoder::Next(Chunk& chunk) {
  chunk = Chunk{};
  // The input is over once a whole code no longer starts inside it.
  if (mBit + static_cast<uint64_t>(mWidth) > uint64_t{mInputSize} * 8)
    return kEnded;
  uint32_t c = ReadCode();
  while (c == kWidenCode) {
    if (mWidth >= kMaxWidth)
      return kTooWide;
    ++mWidth;
    mMask = (1u << mWidth) - 1;
    if (mBit + static_cast<uint64_t>(mWidth) > uint64_t{mInputSize} * 8)
      return kEnded;
    c = ReadCode();
  }
  if (c == kEndCode)
    return kEnded;
  // Right after Init the next unmade code is 258, so code 300 stands for 300 - 258 = 42 zero
  // bytes.
  if (c > mLast + 1) {
    mPrevious = -1;
    chunk.zeros = true;
    chunk.length = c - (mLast + 1);
    return kDecoded;
  }
  if (mEntries.size() >= kMaxEntries)
    return kTooLarge;
  if (c <= mLast) {
    if (mEntries[c].length == 0) // END and WIDEN have no string
      return kUnmadeCode;
    if (mPrevious >= 0)
      AddEntry(static_cast<uint32_t>(mPrevious), mEntries[c].first);
    chunk.code = c;
  } else {
    if (mPrevious < 0)
      return kUnmadeCode;
    // The code about to be made is the previous string plus that string's own first byte, so it
    // can be added before it is looked up.
    chunk.code = AddEntry(static_cast<uint32_t>(mPrevious), mEntries[static_cast<uint32_t>(mPrevious)].first);
  }
  chunk.length = mEntries[chunk.code].length;
  mPrevious = c;
  return kDecoded;
}

uint32_t cLzwDecoder::DecodeRows(uint8_t* dest, uint32_t rowLength, uint32_t bytesPerPixel, Status& status,
                                 int32_t& inconsistencies) {
  status = kDecoded;
  if (rowLength == 0 || bytesPerPixel == 0)
    return 0;
  const uint64_t limit = uint64_t{rowLength / bytesPerPixel} * rowLength;
  uint64_t position = 0;
  std::vector<uint8_t> scratch;
  for (;;) {
    Chunk chunk;
    status = Next(chunk);
    if (status != kDecoded)
      break;
    const uint64_t n = chunk.length;
    if (n == 0)
      continue;
    if (position / rowLength != (position + n - 1) / rowLength)
      ++inconsistencies;
    if (position < limit) {
      const auto room = static_cast<uint32_t>(std::min<uint64_t>(n, limit - position));
      if (chunk.zeros) {
        std::memset(dest + position, 0, room);
      } else if (room == n) {
        WriteString(chunk.code, dest + position);
      } else {
        scratch.resize(n);
        WriteString(chunk.code, scratch.data());
        std::memcpy(dest + position, scratch.data(), room);
      }
    }
    position += n;
    // A finished row drops the previous code, so no entry joins the end of one row to the start of
    // the next.
    if (position % rowLength == 0)
      mPrevious = -1;
    if (position > limit) {
      // The rest of such a stream has nowhere to go: the tile ends here.
      ++inconsistencies;
      break;
    }
  }
  if (status == kEnded)
    status = kDecoded;
  return static_cast<uint32_t>(std::min<uint64_t>(position, limit));
}

void cLzwDecoder::Free() {
  mEntries.clear();
  mEntries.shrink_to_fit();
  mLast = 0;
  mPrevious = -1;
}
