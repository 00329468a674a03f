// Serialisation archive and file buffer.
#include "utils/serialarchive.h"

#include "utils/allocator.h"
#include "utils/dataarchive.h"
#include "utils/stream.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

// ---- SerialFileBuffer ----

namespace {

// The block of the last loading buffer that closed on this thread, kept for the next load up to
// kLargestSpare bytes: loading large files one after another (saved games, a level's scripts)
// then reuses one block and its pages, where each would take a fresh block of the heap, have its
// pages zeroed, and give it back. Under the address sanitizer the bytes that are not the file's
// are marked unusable, so a read past a file's end is still caught.
constexpr size_t kLargestSpare = 16u << 20;

struct SpareBlock {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  ~SpareBlock() { CountedFree(data); }
};
thread_local SpareBlock tSpare;

// A block of at least size bytes for a file, the spare one where it is large enough.
uint8_t* TakeLoadBlock(size_t size, size_t& capacity) {
  if (tSpare.data != nullptr && tSpare.capacity >= size) {
    uint8_t* block = tSpare.data;
    capacity = tSpare.capacity;
    tSpare.data = nullptr;
    tSpare.capacity = 0;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    return block;
  }
  auto* block = static_cast<uint8_t*>(CountedMalloc(size));
  capacity = block != nullptr ? size : 0;
  return block;
}

void GiveBackLoadBlock(uint8_t* block, size_t capacity) {
  if (block == nullptr)
    return;
  if (capacity > kLargestSpare || (tSpare.data != nullptr && tSpare.capacity >= capacity)) {
    CountedFree(block);
    return;
  }
  CountedFree(tSpare.data);
  ASAN_POISON_MEMORY_REGION(block, capacity);
  tSpare.data = block;
  tSpare.capacity = capacity;
}

} // namespace

SerialFileBuffer::~SerialFileBuffer() { Close(); }

bool SerialFileBuffer::Open(const std::string& fileName, uint8_t loading) {
  Close();
  mLoading = loading;
  mFailed = false;
  Stream* stream = loading ? OpenFileStream(fileName, 0) : CreateFileStream(fileName, 0, 1);
  if (stream == nullptr)
    return false;
  mStream = stream;
  stream->Release();
  if (!loading) {
    UpdateWindow();
    return true;
  }

  int32_t size = mStream->Size();
  if (size < 0) {
    mStream = nullptr;
    return false;
  }
  mData = TakeLoadBlock(static_cast<size_t>(size) + 1, mCapacity);
  if (mData == nullptr || mStream->Read(mData, size) != size) {
    GiveBackLoadBlock(mData, mCapacity);
    mData = nullptr;
    mCapacity = 0;
    mStream = nullptr;
    return false;
  }
  mData[size] = 0;
  mCursor = mData;
  mEnd = mData + size;
  UpdateWindow();
  return true;
}

void SerialFileBuffer::OpenMemorySave(size_t expectedBytes) {
  Close();
  mLoading = 0;
  mFailed = false;
  mInMemory = true;
  const size_t capacity = std::clamp<size_t>(expectedBytes, kSaveBlock, INT32_MAX);
  mData = static_cast<uint8_t*>(CountedMalloc(capacity));
  if (mData == nullptr) {
    mFailed = true;
    UpdateWindow();
    return;
  }
  mCursor = mData;
  mEnd = mData + capacity;
  UpdateWindow();
}

bool SerialFileBuffer::LoadSavedBytes() {
  if (!mInMemory || mLoading || mFailed || mData == nullptr) {
    Close();
    return false;
  }
  // A loaded file is followed by a zero byte; a full block grows by one for it.
  const size_t size = static_cast<size_t>(mCursor - mData);
  size_t capacity = static_cast<size_t>(mEnd - mData);
  if (mCursor == mEnd) {
    void* grown = CountedRealloc(mData, size + 1);
    if (grown == nullptr) {
      Close();
      return false;
    }
    // The block may have moved: its old end says nothing of the new one.
    mData = static_cast<uint8_t*>(grown);
    capacity = size + 1;
  }
  mCapacity = capacity;
  mData[size] = 0;
  mInMemory = false;
  mLoading = 1;
  mCursor = mData;
  mEnd = mData + size;
  UpdateWindow();
  return true;
}

void SerialFileBuffer::UpdateWindow() {
  if (mLoading) {
    mWindowEnd = mEnd;
    return;
  }
  // A failed save takes nothing more; a value never passes the save limit inside the window.
  if ((!mStream && !mInMemory) || mFailed) {
    mWindowEnd = mCursor;
    return;
  }
  int64_t allowed = std::max<int64_t>(mSaveLimit - Written(), 0);
  mWindowEnd = mCursor + std::min<int64_t>(mEnd - mCursor, allowed);
}

uint8_t* SerialFileBuffer::Reserve(int32_t n) {
  if (n < 0)
    throw -1;
  if (mLoading) {
    if (mEnd - mCursor < n)
      throw -1;
    return mCursor;
  }
  // In memory the block grows to hold every byte of the save.
  if (mInMemory && n > mEnd - mCursor) {
    const int64_t used = mCursor - mData;
    const int64_t capacity = std::min<int64_t>(std::max<int64_t>(2 * (mEnd - mData), used + n), INT32_MAX);
    void* grown = capacity >= used + n ? CountedRealloc(mData, static_cast<size_t>(capacity)) : nullptr;
    if (grown == nullptr) {
      mFailed = true;
      UpdateWindow();
      throw 0;
    }
    mData = static_cast<uint8_t*>(grown);
    mCursor = mData + used;
    mEnd = mData + capacity;
  }
  // The bytes from mData to mCursor wait in the block for the file; mEnd - mCursor more fit
  // behind them.
  if (n > mEnd - mCursor) {
    if (!WriteOut()) {
      mFailed = true;
      UpdateWindow();
      throw -1;
    }
    mFlushed += mCursor - mData;
    mCursor = mData;
  }
  if (n > mEnd - mCursor) {
    int64_t capacity = std::max<int64_t>(2 * static_cast<int64_t>(n), kSaveBlock);
    if (capacity > INT32_MAX)
      capacity = INT32_MAX;
    void* grown = CountedRealloc(mData, static_cast<size_t>(capacity));
    if (grown == nullptr) {
      mFailed = true;
      UpdateWindow();
      throw 0;
    }
    mData = static_cast<uint8_t*>(grown);
    mCursor = mData;
    mEnd = mData + capacity;
  }
  UpdateWindow();
  return mCursor;
}

void SerialFileBuffer::Advance(int32_t n) {
  if (mLoading) {
    mCursor += n;
    return;
  }
  if ((!mStream && !mInMemory) || n > mSaveLimit - Written()) {
    mFailed = true;
    UpdateWindow();
    throw -1;
  }
  mCursor += n;
  // A full block, or one grown for a value larger than a block, goes to the file at once, so a
  // write that comes short throws from the call that made the bytes.
  if (!mInMemory && Offset() >= kSaveBlock) {
    if (!WriteOut()) {
      mFailed = true;
      UpdateWindow();
      throw -1;
    }
    mFlushed += mCursor - mData;
    mCursor = mData;
  }
  UpdateWindow();
}

// The waiting bytes of a save go to the file in one write; false when the file takes fewer.
bool SerialFileBuffer::WriteOut() {
  const int32_t waiting = Offset();
  if (waiting == 0)
    return true;
  if (!mStream || mStream->Write(mData, waiting) < waiting)
    return false;
  return true;
}

void SerialFileBuffer::SetSaveLimit(int64_t bytes) {
  mSaveLimit = std::clamp<int64_t>(bytes, 0, INT32_MAX);
  UpdateWindow();
}

bool SerialFileBuffer::Close() {
  bool saved = true;
  if (mStream && !mLoading) {
    // The bytes still in the block are written before the file is finished.
    if (!mFailed && !WriteOut())
      mFailed = true;
    saved = !mFailed;
    if (auto* file = dynamic_cast<FileStream*>(mStream.Get())) {
      if (mFailed)
        file->Abandon();
      // The file replaces the previous one as it closes: only then is the save known to be whole.
      saved = file->Finish() && saved;
    }
  }
  mStream = nullptr;
  if (mLoading)
    GiveBackLoadBlock(mData, mCapacity);
  else
    CountedFree(mData);
  mData = nullptr;
  mCapacity = 0;
  mCursor = nullptr;
  mEnd = nullptr;
  mWindowEnd = nullptr;
  if (mInMemory)
    saved = !mFailed;
  mInMemory = false;
  mFlushed = 0;
  return saved;
}

// ---- SerialArchive ----

SerialArchive::SerialArchive(SerialFileBuffer* buffer, uint8_t loading, uint32_t option)
    : mLoading(loading), mBuffer(buffer), mOption(option) {}

SerialArchive::~SerialArchive() = default;

namespace {

// FNV-1a over the name's bytes.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (char c : name)
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

} // namespace

size_t SerialArchive::SlotOf(std::string_view name, uint32_t hash) const {
  const size_t mask = mRegistry.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Prototype& slot = mRegistry[i];
    if (slot.object == nullptr || (slot.hash == hash && NameOf(slot) == name))
      return i;
  }
}

void SerialArchive::RegisterPrototype(cSerializable* prototype) {
  if (prototype == nullptr)
    return;
  // The table stays under three quarters full, so that every search meets a free slot.
  if (4 * (mRegistered + 1) > 3 * mRegistry.size()) {
    std::vector<Prototype> old(std::max<size_t>(256, 2 * mRegistry.size()));
    old.swap(mRegistry);
    for (const Prototype& entry : old)
      if (entry.object != nullptr)
        mRegistry[SlotOf(NameOf(entry), entry.hash)] = entry;
  }
  const std::string name = prototype->GetTypeName();
  const uint32_t hash = NameHash(name);
  Prototype& slot = mRegistry[SlotOf(name, hash)];
  if (slot.object != nullptr)
    return;
  slot = Prototype{hash, static_cast<uint32_t>(mNames.size()), static_cast<uint32_t>(name.size()), prototype};
  mNames += name;
  ++mRegistered;
}

cSerializable* SerialArchive::FindPrototype(std::string_view className) const {
  if (mRegistry.empty())
    return nullptr;
  return mRegistry[SlotOf(className, NameHash(className))].object;
}

void SerialArchive::Plain(void* value, int32_t w) {
  SerialFileBuffer& buffer = *mBuffer;
  if (w > 0 && buffer.mWindowEnd - buffer.mCursor >= w) {
    if (mLoading)
      std::memcpy(value, buffer.mCursor, static_cast<size_t>(w));
    else
      std::memcpy(buffer.mCursor, value, static_cast<size_t>(w));
    buffer.mCursor += w;
    return;
  }
  uint8_t* p = buffer.Reserve(w);
  if (w > 0) {
    if (mLoading)
      std::memcpy(value, p, static_cast<size_t>(w));
    else
      std::memcpy(p, value, static_cast<size_t>(w));
  }
  buffer.Advance(w);
}

// Values pass as their bytes in memory, which is little-endian on every machine this runs on.
static_assert(std::endian::native == std::endian::little);

SerialArchive& SerialArchive::SerializeQuad(int32_t (&values)[4]) {
  for (int32_t& v : values)
    Fixed<4>(&v);
  return *this;
}

SerialArchive& SerialArchive::SerializeQuad(uint32_t (&values)[4]) {
  for (uint32_t& v : values)
    Fixed<4>(&v);
  return *this;
}

SerialArchive& SerialArchive::SerializeQuad(float (&values)[4]) {
  for (float& v : values)
    Fixed<4>(&v);
  return *this;
}

SerialArchive& SerialArchive::SerializeBytes(void* buffer, int32_t n) {
  Plain(buffer, n);
  return *this;
}

SerialArchive& SerialArchive::SerializeDwordRows(std::span<int32_t* const> columns, size_t rows) {
  SerialFileBuffer& buffer = *mBuffer;
  const size_t room = static_cast<size_t>(buffer.mWindowEnd - buffer.mCursor);
  // The whole table inside the window: copied in one pass. Otherwise value by value, so that a
  // short file or a failed write stops at the same value as it would one dword at a time.
  if (!columns.empty() && rows <= room / 4 / columns.size()) {
    uint8_t* at = buffer.mCursor;
    for (size_t k = 0; k < rows; ++k)
      for (int32_t* column : columns) {
        if (mLoading)
          std::memcpy(&column[k], at, 4);
        else
          std::memcpy(at, &column[k], 4);
        at += 4;
      }
    buffer.mCursor = at;
    return *this;
  }
  for (size_t k = 0; k < rows; ++k)
    for (int32_t* column : columns)
      Fixed<4>(&column[k]);
  return *this;
}

// A record that lies inside the window is read where it stands, as a fixed value is; any other
// goes through the buffer's Reserve and Advance. The length comes from the file: it is checked
// against what remains before anything is read.
template <typename Use> void SerialArchive::ReadStringText(Use&& use) {
  uint32_t length = 0;
  Plain(&length, 4);
  SerialFileBuffer& buffer = *mBuffer;
  const uint64_t record = static_cast<uint64_t>(length) + 1;
  const auto text = [length](const uint8_t* p) {
    const void* end = std::memchr(p, 0, length);
    const size_t textLength = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - p) : length;
    return std::string_view(reinterpret_cast<const char*>(p), textLength);
  };
  if (record <= static_cast<uint64_t>(buffer.mWindowEnd - buffer.mCursor)) {
    use(text(buffer.mCursor));
    buffer.mCursor += record;
    return;
  }
  if (record > static_cast<uint64_t>(buffer.Remaining()))
    throw -1;
  use(text(buffer.Reserve(static_cast<int32_t>(record))));
  buffer.Advance(static_cast<int32_t>(record));
}

SerialArchive& SerialArchive::SerializeString(std::string& value) {
  if (!mLoading) {
    SerializeStringOut(value);
    return *this;
  }
  ReadStringText([&](std::string_view text) { value.assign(text); });
  return *this;
}

void SerialArchive::SkipString() {
  ReadStringText([](std::string_view) {});
}

SerialArchive& SerialArchive::SerializeStringOut(const std::string& value) {
  if (mLoading) {
    SkipString();
    return *this;
  }
  if (value.size() > static_cast<size_t>(INT32_MAX - 5)) {
    mBuffer->MarkFailed();
    throw -1;
  }
  uint32_t length = static_cast<uint32_t>(value.size());
  int32_t record = static_cast<int32_t>(length) + 5;
  SerialFileBuffer& buffer = *mBuffer;
  // Inside the window the record is built in place, as a fixed value is.
  const bool inWindow = record <= buffer.mWindowEnd - buffer.mCursor;
  uint8_t* p = inWindow ? buffer.mCursor : buffer.Reserve(record);
  std::memcpy(p, &length, 4);
  std::memcpy(p + 4, value.data(), length);
  p[4 + length] = 0;
  if (inWindow)
    buffer.mCursor += record;
  else
    buffer.Advance(record);
  return *this;
}

namespace {
// Counts the depth of nested object records for the duration of one record.
class NestingGuard {
public:
  explicit NestingGuard(int32_t& depth) : mDepth(depth) {
    if (++mDepth > SerialArchive::kMaxObjectNesting) {
      --mDepth;
      throw -1;
    }
  }
  ~NestingGuard() { --mDepth; }

private:
  int32_t& mDepth;
};
} // namespace

SerialArchive& SerialArchive::SerializeObject(cSerializable& object) {
  if (!mLoading) {
    SerializeStringOut(object.GetTypeName());
    // A save as deep as no load accepts (an object that holds itself through its children
    // would recurse for ever) fails instead.
    NestingGuard guard(mNesting);
    object.Serialize(*this);
    return *this;
  }
  // The class name is compared where it stands in the buffer: the object's own name is the
  // only one that loads.
  bool named = false;
  ReadStringText([&](std::string_view text) { named = text == object.GetTypeName(); });
  if (!named)
    throw -2;
  NestingGuard guard(mNesting);
  try {
    object.Serialize(*this);
  } catch (int) {
    object.Clear();
    throw;
  }
  return *this;
}

SerialArchive& SerialArchive::SerializeObjectPtr(cSerializable*& pointer) {
  if (!mLoading) {
    if (pointer == nullptr) {
      SerializeStringOut(std::string());
      return *this;
    }
    SerializeStringOut(pointer->GetTypeName());
    NestingGuard guard(mNesting);
    pointer->Serialize(*this);
    return *this;
  }
  bool named = false;
  cSerializable* prototype = nullptr;
  ReadStringText([&](std::string_view name) {
    named = !name.empty();
    if (named)
      prototype = FindPrototype(name);
  });
  if (!named) {
    pointer = nullptr;
    return *this;
  }
  if (prototype == nullptr)
    throw -2;
  NestingGuard guard(mNesting);
  // A base class that makes no instance of itself cannot be made from saved data.
  pointer = prototype->CreateInstance();
  if (pointer == nullptr)
    throw -2;
  // Whatever ends the record's read (the archive's error codes, or a fatal error raised as an
  // exception where the program keeps running after one), the half-read object goes.
  try {
    pointer->Serialize(*this);
  } catch (...) {
    pointer->Clear();
    prototype->DestroyInstance(pointer);
    pointer = nullptr;
    throw;
  }
  return *this;
}

SerialArchive& SerializeFlag(SerialArchive& archive, uint8_t& flag) {
  bool value = flag != 0;
  archive.SerializeBool(value);
  flag = value ? 1 : 0;
  return archive;
}

void SerializeExactVersion(SerialArchive& archive, uint8_t version) {
  uint8_t value = version;
  archive.SerializeByte(value);
  if (archive.IsLoading() && value != version)
    throw -10;
}
