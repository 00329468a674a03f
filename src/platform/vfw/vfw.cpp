// The decompressor registry, the handle table and the message dispatch of the layer.
#include "platform/vfw/vfw.h"

#include "platform/vfw/avdecompressor.h"

#include <utility>
#include <vector>

namespace vfw {
namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Registered {
  uint32_t id;
  DecompressorFactory factory;
};

// The two tables below are never destroyed: a video reader that is a static object of its own
// (the book's faces movie) may still close its decompressor among the exit's destructors, after
// tables made at the first decode would have ended.

// Newest first; the libavcodec decompressors come after all of them.
std::vector<Registered>& Registry() {
  static auto* registry = new std::vector<Registered>;
  return *registry;
}
uint32_t gNextFactoryId = 1;

// Open decompressors; a handle is its slot's index + 1. Freed slots are reused.
std::vector<std::unique_ptr<Decompressor>>& Slots() {
  static auto* slots = new std::vector<std::unique_ptr<Decompressor>>;
  return *slots;
}

Decompressor* Find(HIC hic) {
  auto& slots = Slots();
  if (hic == 0 || hic > slots.size())
    return nullptr;
  return slots[hic - 1].get();
}

HIC Store(std::unique_ptr<Decompressor> decompressor) {
  auto& slots = Slots();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) {
      slots[i] = std::move(decompressor);
      return static_cast<HIC>(i + 1);
    }
  }
  slots.push_back(std::move(decompressor));
  return static_cast<HIC>(slots.size());
}

int32_t gFileLibraryUsers = 0;

} // namespace

bool ReadBitmapInfo(const uint8_t* block, size_t size, BitmapInfo& out) {
  out = BitmapInfo{};
  if (block == nullptr || size < 40)
    return false;
  BitmapInfoHeader& h = out.header;
  h.biSize = ReadU32Le(block);
  if (h.biSize < 40 || h.biSize > size)
    return false;
  h.biWidth = static_cast<int32_t>(ReadU32Le(block + 4));
  h.biHeight = static_cast<int32_t>(ReadU32Le(block + 8));
  h.biPlanes = ReadU16(block + 12);
  h.biBitCount = ReadU16(block + 14);
  h.biCompression = ReadU32Le(block + 16);
  h.biSizeImage = ReadU32Le(block + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(ReadU32Le(block + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(ReadU32Le(block + 28));
  h.biClrUsed = ReadU32Le(block + 32);
  h.biClrImportant = ReadU32Le(block + 36);
  out.extra = block + h.biSize;
  out.extraSize = static_cast<uint32_t>(size - h.biSize);
  if (h.biCompression == BI_BITFIELDS && out.extraSize >= 12) {
    for (int i = 0; i < 3; ++i)
      out.masks[i] = ReadU32Le(out.extra + 4 * i);
  }
  return true;
}

uint32_t DibStride(int32_t width, uint32_t bitCount) {
  const uint64_t bits = static_cast<uint64_t>(width < 0 ? 0 : width) * bitCount;
  return static_cast<uint32_t>((bits + 31) / 32 * 4);
}

int32_t Decompressor::DecompressExBegin(const ICDECOMPRESSEX& ex) {
  if (!ex.lpbiSrc || !ex.lpbiDst)
    return ICERR_BADFORMAT;
  return DecompressBegin(*ex.lpbiSrc, *ex.lpbiDst);
}

int32_t Decompressor::DecompressEx(const ICDECOMPRESSEX& ex) {
  if (!ex.lpbiSrc || !ex.lpbiDst)
    return ICERR_BADFORMAT;
  return Decompress(ex.dwFlags, *ex.lpbiSrc, ex.lpSrc, *ex.lpbiDst, ex.lpDst);
}

int32_t Decompressor::DecompressExEnd() { return DecompressEnd(); }

ScopedDecompressorFactory::ScopedDecompressorFactory(DecompressorFactory factory) : mId(gNextFactoryId++) {
  auto& registry = Registry();
  registry.insert(registry.begin(), Registered{mId, std::move(factory)});
}

ScopedDecompressorFactory::~ScopedDecompressorFactory() {
  auto& registry = Registry();
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (it->id == mId) {
      registry.erase(it);
      return;
    }
  }
}

HIC ICLocate(uint32_t type, uint32_t handler, const BitmapInfo* in, const BitmapInfo* out, uint32_t mode) {
  if (type != ICTYPE_VIDEO || mode != ICMODE_DECOMPRESS || in == nullptr || out == nullptr)
    return 0;
  // A factory may register or drop others while it runs: walk a copy.
  const std::vector<Registered> registry = Registry();
  for (const Registered& entry : registry) {
    if (std::unique_ptr<Decompressor> d = entry.factory(handler, *in, *out))
      return Store(std::move(d));
  }
  if (std::unique_ptr<Decompressor> d = MakeLibavDecompressor(handler, *in, *out))
    return Store(std::move(d));
  return 0;
}

intptr_t ICSendMessage(HIC hic, uint32_t message, uintptr_t param1, uintptr_t param2) {
  Decompressor* d = Find(hic);
  if (!d)
    return ICERR_BADHANDLE;
  const auto* in = reinterpret_cast<const BitmapInfo*>(param1);
  const auto* out = reinterpret_cast<const BitmapInfo*>(param2);
  const auto* ex = reinterpret_cast<const ICDECOMPRESSEX*>(param1);
  switch (message) {
  case ICM_DECOMPRESS_BEGIN:
    if (!in || !out)
      return ICERR_BADFORMAT;
    return d->DecompressBegin(*in, *out);
  case ICM_DECOMPRESS_END:
    return d->DecompressEnd();
  case ICM_DECOMPRESSEX_BEGIN:
    if (!ex)
      return ICERR_BADFORMAT;
    return d->DecompressExBegin(*ex);
  case ICM_DECOMPRESSEX:
    if (!ex)
      return ICERR_BADFORMAT;
    return d->DecompressEx(*ex);
  case ICM_DECOMPRESSEX_END:
    return d->DecompressExEnd();
  default:
    return ICERR_UNSUPPORTED;
  }
}

int32_t ICDecompress(HIC hic, uint32_t flags, const BitmapInfo* in, const void* data, const BitmapInfo* out,
                     void* destination) {
  Decompressor* d = Find(hic);
  if (!d)
    return ICERR_BADHANDLE;
  if (!in || !out || !destination)
    return ICERR_BADFORMAT;
  return d->Decompress(flags, *in, data, *out, destination);
}

int32_t ICClose(HIC hic) {
  if (!Find(hic))
    return ICERR_BADHANDLE;
  Slots()[hic - 1].reset();
  return ICERR_OK;
}

int32_t OpenDecompressorCount() {
  int32_t count = 0;
  for (const auto& slot : Slots())
    count += slot ? 1 : 0;
  return count;
}

void AVIFileInit() {
  // A user made during static initialisation may close decompressors at exit: the tables must
  // outlive it, so they are made first.
  Registry();
  Slots();
  ++gFileLibraryUsers;
}
void AVIFileExit() {
  if (gFileLibraryUsers > 0)
    --gFileLibraryUsers;
}
int32_t AVIFileUsers() { return gFileLibraryUsers; }

} // namespace vfw
