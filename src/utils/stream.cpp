// The stream classes: the shared operations of the interface, the pool of open file handles,
// and the bounded memory and range streams.
#include "utils/stream.h"

#include "platform/files.h"
#include "utils/allocator.h"
#include "utils/log.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Moves bytes between callers and disk files, memory blocks, archive entries or ranges of another
// stream, behind one interface with signed 32-bit positions. The shared line reader and copies are
// built on the virtual Read, Write and Seek. A pooled FileStream passes through EnsureOpen before
// it reads or seeks, and reopening its file there can close the reader that has been idle longest.
// FileStreamPool and OpenPooledFileCount describe the same set of open handles, so they must
// change together. SubStream and ArchiveEntryStream keep a position of their own and hand their
// shared parent or handle an absolute offset for each read.
constinit FileStreamPoolLink FileStreamPool{&FileStreamPool, &FileStreamPool};
constinit int32_t OpenPooledFileCount = 0;

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

// Cuts a count so that it ends at the size; positions never exceed the size.
int32_t ClampToSize(int32_t position, int32_t size, int32_t count) {
  // The sum is taken in 64 bits because position + count can pass the 32-bit range. At position 90
  // of 100, a count of 20 becomes 10. A negative count comes back unchanged, so callers test the
  // sign afterwards.
  if (static_cast<int64_t>(position) + count > size)
    return size - position;
  return count;
}

// Copies up to count bytes of a block from the position on and advances it; -1 without a
// block.
int32_t ReadFromBlock(const uint8_t* block, int32_t& position, int32_t size, void* buffer, int32_t count) {
  if (block == nullptr)
    return -1;
  count = ClampToSize(position, size, count);
  // Catches the end of the block as well as a negative count, which would turn into a huge size_t
  // in memcpy.
  if (count <= 0)
    return 0;
  std::memcpy(buffer, block + position, static_cast<size_t>(count));
  position += count;
  return count;
}

// The target of a bounded seek, or false when it lies outside 0 .. size. Origin 2 counts the
// offset back from the end.
bool BoundedSeek(int32_t offset, int32_t origin, int32_t& position, int32_t size) {
  int64_t target;
  switch (origin) {
  case 0:
    target = offset;
    break;
  case 1:
    target = static_cast<int64_t>(position) + offset;
    break;
  case 2:
    // With a size of 100, offset 10 from the end gives 90. FileStream hands its offset to fseek,
    // which adds it to the end instead; the two agree only for offset 0.
    target = static_cast<int64_t>(size) - offset;
    break;
  default:
    return false;
  }
  // The size itself is a valid target: it is the end position, where Eof answers yes. On a refusal
  // the position stays where it was.
  if (target < 0 || target > size)
    return false;
  position = static_cast<int32_t>(target);
  return true;
}

// Sum of two 32-bit values as the original's 32-bit arithmetic gives it, without overflow.
int32_t WrappingAdd(int32_t a, int32_t b) {
  // Unsigned addition wraps where signed addition would be undefined: 2147483647 + 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

// ---- Stream: the shared operations ----

int32_t Stream::ReadAt(void* buffer, int32_t offset, int32_t count) {
  if (!Seek(offset, 0))
    return -1;
  return Read(buffer, count);
}

int32_t Stream::WriteAt(const void* buffer, int32_t offset, int32_t count) {
  if (!Seek(offset, 0))
    return -1;
  return Write(buffer, count);
}

int32_t Stream::ReadLine(char* buffer, int32_t count) {
  if (count < 0 || Eof())
    return 0;
  // Writes the byte at index count, which is why the buffer needs count + 1 bytes. With a count of
  // 0 this is already the whole result, since room starts at -1 and nothing is stored.
  buffer[count] = 0;
  int32_t room = count - 1;
  char* out = buffer;
  for (;;) {
    if (Eof())
      break;
    char c;
    // A disk file reports its end only after a read has run into it, so a failed read has to end
    // the line as well.
    if (Read(&c, 1) != 1)
      break;
    if (c == '\n')
      break;
    if (c == '\t') {
      // The widening stops when the room runs out. With count 10 the room is 9, so "ab", a tab and
      // "c" give "ab" and seven spaces, and the "c" is dropped.
      for (int i = 0; i < 8 && room > 0; ++i, --room)
        *out++ = ' ';
    } else if (c != '\r' && room > 0) {
      // Carriage returns vanish, and so does whatever does not fit.
      *out++ = c;
      --room;
    }
  }
  *out = 0;
  return 1;
}

int32_t Stream::CopyFrom(Stream* source, int32_t fromStart) {
  if (source == nullptr || !source->IsValid())
    return 0;
  int32_t count;
  if (fromStart) {
    count = source->Size();
    if (!source->Seek(0, 0))
      return 0;
  } else {
    // Copies what lies between the source's position and its end. The lower bound of 0 covers a
    // source whose Size answers -1.
    count = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(source->Size()) - source->Tell(), 0));
  }
  char chunk[kCopyChunk];
  while (count > 0) {
    int32_t n = std::min(count, kCopyChunk);
    // A short read counts as failure, because the count came from the source's own size. Chunks
    // written before it stay in this stream. A 5000-byte source moves as 2000, 2000 and 1000.
    if (source->Read(chunk, n) != n)
      return 0;
    if (Write(chunk, n) != n)
      return 0;
    count -= n;
  }
  return 1;
}

int32_t Stream::CopyTo(Stream* destination, int32_t toStart) {
  if (destination == nullptr || !destination->IsValid())
    return 0;
  int32_t count = Size();
  if (toStart && !destination->Seek(0, 0))
    return 0;
  char chunk[kCopyChunk];
  while (count > 0) {
    int32_t n = std::min(count, kCopyChunk);
    if (Read(chunk, n) != n)
      return 0;
    if (destination->Write(chunk, n) != n)
      return 0;
    count -= n;
  }
  return 1;
}

// ---- FileStream and the handle pool ----

FILE* FileStream::OpenAttempt(const char* name, const char* mode) {
  // Each pass returns a file, gives up, or closes one pooled reader and tries again, so the loop
  // ends at the latest when the pool has no stream left to close.
  for (;;) {
    int error;
    // At 51 pooled handles the open is not even tried; the system's own error 24 is imitated so
    // that both cases free a handle in the same way. Writers and text readers are not counted, yet
    // opening one also evicts a reader when the pool is full.
    if (OpenPooledFileCount > kMaxPooledFiles - 1) {
      error = kTooManyOpenFiles;
    } else {
      if (FILE* file = OpenFileLogged(name, mode))
        return file;
      error = platform::LastErrorCode();
    }
    if (error != kTooManyOpenFiles)
      return nullptr;
    // Take a handle from the least recently used stream that can give one back.
    bool freed = false;
    for (FileStreamPoolLink* link = FileStreamPool.next; link != &FileStreamPool;) {
      // The successor is fetched first because a successful Close unlinks the stream and clears
      // its links.
      FileStreamPoolLink* following = link->next;
      if (static_cast<FileStream*>(link)->Close()) {
        freed = true;
        break;
      }
      link = following;
    }
    if (!freed)
      return nullptr;
  }
}

FileStream::FileStream(const char* name, bool write, int text) {
  // Only the low byte decides: 0x100 opens in binary mode, 0x101 in text mode.
  bool textMode = (text & 0xFF) != 0;
  const char* mode = write ? (textMode ? "wt" : "wb") : (textMode ? "rt" : "rb");
  if (name == nullptr)
    name = "";
  mFile = OpenAttempt(name, mode);
  mName = name;
  // Writers and text readers get -1, which makes Close refuse them and so keeps their handle out
  // of the pool's reach.
  mSavedPosition = (write || textMode) ? -1 : 0;
  mPooled = (!write && !textMode && mFile != nullptr) ? 1 : 0;
  if (mPooled) {
    LinkAsNewest();
    ++OpenPooledFileCount;
  }
}

FileStream::~FileStream() {
  // A pooled reader whose handle was taken is already unlinked and uncounted, so the list and
  // count are touched only while a file is open.
  if (mFile) {
    if (mPooled) {
      Unlink();
      --OpenPooledFileCount;
    }
    std::fclose(mFile);
    mFile = nullptr;
  }
}

void FileStream::LinkAsNewest() {
  // In an empty list this is the sentinel itself, so the same four assignments serve for the first
  // stream too.
  FileStreamPoolLink* newest = FileStreamPool.prev;
  next = &FileStreamPool;
  prev = newest;
  newest->next = this;
  FileStreamPool.prev = this;
}

void FileStream::Unlink() {
  prev->next = next;
  next->prev = prev;
  next = nullptr;
  prev = nullptr;
}

int32_t FileStream::EnsureOpen() {
  // Answers yes even when the open failed in the constructor, since such a stream is not pooled.
  // Callers therefore test mFile as well.
  if (!mPooled)
    return 1;
  if (mFile) {
    // Moving the stream to the newest end on each use is what keeps the list in order of use, and
    // so makes the front the right one to evict.
    if (FileStreamPool.prev != this) {
      Unlink();
      LinkAsNewest();
    }
    return 1;
  }
  if (mSavedPosition == -1)
    return 0;
  // This stream is not in the list while its handle is gone, so the eviction inside OpenAttempt
  // cannot pick it.
  mFile = OpenAttempt(mName.c_str(), "rb");
  if (mFile == nullptr)
    return 0;
  // Linking and counting come before Seek, because Seek calls EnsureOpen again and must find the
  // stream open and newest.
  LinkAsNewest();
  ++OpenPooledFileCount;
  return Seek(mSavedPosition, 0);
}

int32_t FileStream::Close() {
  if (!mPooled || mSavedPosition == -1 || mFile == nullptr)
    return 0;
  // The position must be taken while the file is open, since Tell would otherwise reopen it. If it
  // does not fit 32 bits, Tell gives -1 and EnsureOpen will refuse to reopen the stream.
  mSavedPosition = Tell();
  std::fclose(mFile);
  mFile = nullptr;
  --OpenPooledFileCount;
  Unlink();
  return 1;
}

int32_t FileStream::Read(void* buffer, int32_t count) {
  if (!EnsureOpen() || mFile == nullptr || count <= 0)
    return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), mFile));
}

int32_t FileStream::Write(const void* buffer, int32_t count) {
  if (mFile == nullptr || count <= 0)
    return 0;
  return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), mFile));
}

int32_t FileStream::IsValid() { return EnsureOpen() && mFile != nullptr; }

int32_t FileStream::Eof() {
  if (!EnsureOpen() || mFile == nullptr)
    return 1;
  return std::feof(mFile) != 0;
}

int32_t FileStream::Tell() {
  if (!EnsureOpen() || mFile == nullptr)
    return 0;
  long position = std::ftell(mFile);
  // A position past the 32-bit range cannot be told.
  if (position < 0 || position > kMaxPosition)
    return -1;
  return static_cast<int32_t>(position);
}

int32_t FileStream::Size() {
  if (!EnsureOpen() || mFile == nullptr)
    return -1;
  // Measures by seeking to the end and back, so the position is restored. A file whose end does
  // not fit 32 bits gives -1 through Tell.
  int32_t here = Tell();
  if (!Seek(0, 2))
    return -1;
  int32_t size = Tell();
  if (!Seek(here, 0))
    return -1;
  return size;
}

int32_t FileStream::Seek(int32_t offset, int32_t origin) {
  if (!EnsureOpen() || mFile == nullptr || origin < 0 || origin > 2)
    return 0;
  static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
  // The origin goes to fseek unchanged, which the assertion above makes valid.
  return std::fseek(mFile, offset, origin) == 0;
}

void FileStream::Abandon() {
  // mFile is kept, so the destructor or Finish still closes it.
  if (mFile)
    platform::AbandonFile(mFile);
}

bool FileStream::Finish() {
  if (mFile == nullptr)
    return false;
  if (mPooled) {
    // Leaves the pool before closing. With mPooled cleared and the saved position at -1, later
    // calls find no file and do not reopen it.
    Unlink();
    --OpenPooledFileCount;
    mPooled = 0;
  }
  mSavedPosition = -1;
  // fclose writes out what is still buffered, so a failure of the last bytes shows only in its
  // result.
  const bool ok = std::fclose(mFile) == 0;
  mFile = nullptr;
  return ok;
}

// Opens the file again as a binary reader, whatever the mode of this stream. The result is not
// null when that open fails; its IsValid then answers no.
Stream* FileStream::Clone() { return new FileStream(mName.c_str(), false, 0); }

Stream* CreateFileStream(const std::string& name, int text, int write) {
  auto* stream = new FileStream(name.c_str(), write != 0, text);
  if (stream->IsValid())
    return stream;
  // Drops the only reference, which destroys the unopened stream.
  stream->Release();
  return nullptr;
}

// ---- SubStream ----

SubStream::SubStream(Stream* parent, int32_t offset, int32_t size, bool growable, bool passBaseOffset)
    : mParent(parent), mOffset(std::max(offset, 0)), mSize(std::max(size, 0)), mFixedSize(!growable),
      mPassBaseOffset(passBaseOffset) {}

int32_t SubStream::Read(void* buffer, int32_t count) {
  if (!mParent)
    return -1;
  count = ClampToSize(mPosition, mSize, count);
  if (count < 0)
    return 0;
  // ReadAt seeks the parent every time, so several ranges can share one parent without relying on
  // where it was left.
  int64_t at = static_cast<int64_t>(mOffset) + mPosition;
  if (at > kMaxPosition)
    return 0;
  int32_t got = mParent->ReadAt(buffer, static_cast<int32_t>(at), count);
  if (got < 1)
    return got;
  mPosition += std::min(got, count);
  return got;
}

int32_t SubStream::Write(const void* buffer, int32_t count) {
  if (!mParent)
    return -1;
  // For a range of 50 at position 40, a write of 30 is cut to 10 when the size is fixed. When
  // growable it goes through whole and the size becomes 70.
  if (mFixedSize)
    count = ClampToSize(mPosition, mSize, count);
  if (count < 0)
    return 0;
  int64_t at = static_cast<int64_t>(mOffset) + mPosition;
  if (at > kMaxPosition)
    return 0;
  // A growing range ends where 32-bit positions end.
  count = static_cast<int32_t>(std::min<int64_t>(count, kMaxPosition - at));
  int32_t put = mParent->WriteAt(buffer, static_cast<int32_t>(at), count);
  if (put > 0) {
    mPosition += std::min(put, count);
    if (mPosition > mSize)
      mSize = mPosition;
  }
  return put;
}

int32_t SubStream::GetBaseOffset(int32_t position) {
  if (!mPassBaseOffset)
    return position;
  if (!mParent)
    return -1;
  // Nested ranges add up: offset 200 in a parent that itself starts at 1000 of a file puts
  // position 5 at 1205, provided both pass the base offset on.
  return WrappingAdd(mParent->GetBaseOffset(mOffset), position);
}

int32_t SubStream::IsValid() { return mParent && mParent->IsValid(); }

int32_t SubStream::Seek(int32_t offset, int32_t origin) {
  return BoundedSeek(offset, origin, mPosition, mSize);
}

Stream* SubStream::Clone() {
  // The copy shares the parent but has its own size and position, so later growth of one range is
  // not seen by the other.
  return new SubStream(mParent.Get(), mOffset, mSize, !mFixedSize, mPassBaseOffset);
}

// ---- MemoryStream ----

MemoryStream::MemoryStream(int32_t size, bool growable) : mFixedSize(!growable) {
  if (size > 0) {
    mData = static_cast<uint8_t*>(CountedMalloc(static_cast<size_t>(size)));
    if (mData) {
      std::memset(mData, 0, static_cast<size_t>(size));
      // The zeroed bytes count as content at once: Size answers the full size before anything is
      // written. If the allocation fails, the stream stays empty and IsValid answers no.
      mSize = mCapacity = size;
    }
  }
}

MemoryStream::~MemoryStream() { CountedFree(mData); }

void MemoryStream::Resize(int32_t capacity) {
  capacity = std::max(capacity, 0);
  uint8_t* block = nullptr;
  if (capacity > 0) {
    // The new block is allocated before the old one is freed, so a failure loses nothing. Success
    // makes pointers from GetBuffer stale; Write and CopyFrom check mLockCount before they get
    // here.
    block = static_cast<uint8_t*>(CountedMalloc(static_cast<size_t>(capacity)));
    if (block == nullptr)
      return; // no memory: the old block stays as it was
  }
  if (mData) {
    if (block)
      std::memcpy(block, mData, static_cast<size_t>(std::min(capacity, mCapacity)));
    CountedFree(mData);
  }
  mData = block;
  mCapacity = capacity;
  // The valid bytes never reach past the block.
  mSize = std::min(mSize, mCapacity);
  mPosition = std::min(mPosition, mSize);
}

int32_t MemoryStream::Read(void* buffer, int32_t count) {
  return ReadFromBlock(mData, mPosition, mSize, buffer, count);
}

int32_t MemoryStream::Write(const void* buffer, int32_t count) {
  if (mLockCount != 0)
    return -1;
  if (count < 0)
    return 0;
  if (mFixedSize) {
    if (mData == nullptr)
      return 0;
    count = ClampToSize(mPosition, mSize, count);
  } else {
    count = static_cast<int32_t>(std::min<int64_t>(count, kMaxPosition - mPosition));
    // Grows to the largest of 1000, the capacity plus twice the count, and 1.2 times the capacity.
    // A capacity of 10000 with a write of 100 gives 12000, while 1000 with a write of 400 gives
    // 1800.
    if (static_cast<int64_t>(mPosition) + count > mCapacity) {
      int64_t grown =
          std::max<int64_t>({1000, static_cast<int64_t>(mCapacity) + 2 * static_cast<int64_t>(count),
                             static_cast<int64_t>(mCapacity * 1.2)});
      Resize(static_cast<int32_t>(std::min(grown, kMaxPosition)));
      // Resize returns nothing, so the capacity is compared again to notice a failed allocation.
      if (static_cast<int64_t>(mPosition) + count > mCapacity)
        return 0; // no memory for the block
    }
  }
  if (count == 0)
    return 0;
  std::memcpy(mData + mPosition, buffer, static_cast<size_t>(count));
  mPosition += count;
  if (mPosition > mSize)
    mSize = mPosition;
  return count;
}

int32_t MemoryStream::Seek(int32_t offset, int32_t origin) {
  return BoundedSeek(offset, origin, mPosition, mSize);
}

int32_t MemoryStream::CopyFrom(Stream* source, int32_t fromStart) {
  if (mLockCount != 0 || source == nullptr || !source->IsValid())
    return -1;
  // The old content is dropped before the source is measured, so it is gone even when the copy
  // then fails.
  Resize(0);
  mPosition = 0;
  int64_t size = fromStart ? static_cast<int64_t>(source->Size())
                           : static_cast<int64_t>(source->Size()) - source->Tell();
  // A source that cannot tell its size answers -1, which becomes an empty copy here.
  size = std::clamp<int64_t>(size, 0, kMaxPosition);
  Resize(static_cast<int32_t>(size));
  if (mCapacity < size)
    return -1;
  mSize = static_cast<int32_t>(size);
  int32_t got = fromStart ? source->ReadAt(mData, 0, mSize) : source->Read(mData, mSize);
  // Only the bytes that came are content.
  mSize = std::clamp(got, 0, mSize);
  return got;
}

int32_t MemoryStream::CopyTo(Stream* destination, int32_t toStart) {
  if (destination == nullptr || !destination->IsValid())
    return -1;
  // Hands over the whole content in one write, whatever the current position, which does not move.
  return toStart ? destination->WriteAt(mData, 0, mSize) : destination->Write(mData, mSize);
}

void* MemoryStream::LockBuffer() {
  // A counter, so locks may nest. Until each one is undone, Write and CopyFrom answer -1, even for
  // a write that would fit the block.
  ++mLockCount;
  return mData;
}

void MemoryStream::UnlockBuffer() { --mLockCount; }

// ---- MemoryBlockStream ----

MemoryBlockStream::MemoryBlockStream(void* block, int32_t size)
    : mSize(std::max(size, 0)), mBlock(static_cast<const uint8_t*>(block)), mReadOnly(false) {}

MemoryBlockStream::MemoryBlockStream(const void* block, int32_t size)
    : mSize(std::max(size, 0)), mBlock(static_cast<const uint8_t*>(block)), mReadOnly(true) {}

int32_t MemoryBlockStream::Read(void* buffer, int32_t count) {
  return ReadFromBlock(mBlock, mPosition, mSize, buffer, count);
}

int32_t MemoryBlockStream::Write(const void* buffer, int32_t count) {
  if (mBlock == nullptr || mReadOnly)
    return 0;
  count = ClampToSize(mPosition, mSize, count);
  if (count <= 0)
    return 0;
  // Casting const away is valid because mReadOnly is false only when the block was given as a
  // non-const pointer.
  std::memcpy(const_cast<uint8_t*>(mBlock) + mPosition, buffer, static_cast<size_t>(count));
  mPosition += count;
  return count;
}

int32_t MemoryBlockStream::Seek(int32_t offset, int32_t origin) {
  return BoundedSeek(offset, origin, mPosition, mSize);
}

Stream* MemoryBlockStream::Clone() {
  // The pointer's constness selects the constructor, and with it whether the copy may write.
  if (mReadOnly)
    return new MemoryBlockStream(static_cast<const void*>(mBlock), mSize);
  return new MemoryBlockStream(const_cast<uint8_t*>(mBlock), mSize);
}

// ---- ArchiveFileHandle and ArchiveEntryStream ----

// Offsets into archive files need 64 bits where the C library's long carries them.
static_assert(sizeof(long) >= sizeof(int64_t));

ArchiveFileHandle::ArchiveFileHandle(FILE* file, std::string name) : mFile(file), mName(std::move(name)) {
  if (mFile && std::fseek(mFile, 0, SEEK_END) == 0) {
    // The end position is the file's size. If seeking or telling fails, mFileSize keeps its -1.
    long end = std::ftell(mFile);
    if (end >= 0)
      mFileSize = end;
    std::fseek(mFile, 0, SEEK_SET);
  }
}

ArchiveFileHandle::~ArchiveFileHandle() { CloseFile(); }

ArchiveFileHandle* ArchiveFileHandle::Open(const std::string& name) {
  FILE* file = OpenFileLogged(name.c_str(), "rb");
  if (file == nullptr)
    return nullptr;
  return new ArchiveFileHandle(file, name);
}

int32_t ArchiveFileHandle::ReadAt(void* buffer, int64_t offset, int32_t count) {
  if (mFile == nullptr || count <= 0 || offset < 0)
    return 0;
  if (std::fseek(mFile, static_cast<long>(offset), SEEK_SET) != 0)
    return 0;
  return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), mFile));
}

void ArchiveFileHandle::CloseFile() {
  if (mFile)
    std::fclose(mFile);
  // Clearing the pointer makes a second call, such as the destructor's, harmless and lets entry
  // streams see that the file is gone.
  mFile = nullptr;
}

ArchiveEntryStream::ArchiveEntryStream(ArchiveFileHandle* archive, uint32_t offset, uint32_t size)
    : mArchive(archive), mOffset(offset), mSize(static_cast<int32_t>(std::min<int64_t>(size, kMaxPosition))) {
}

int32_t ArchiveEntryStream::Read(void* buffer, int32_t count) {
  if (!IsValid())
    return -1;
  count = ClampToSize(mPosition, mSize, count);
  if (count < 0)
    return 0;
  // Widening the unsigned offset before adding reaches entries beyond 2 GB: 3000000000 plus
  // position 10 is 3000000010.
  int32_t got = mArchive->ReadAt(buffer, static_cast<int64_t>(mOffset) + mPosition, count);
  if (got < 1)
    return got;
  mPosition += got;
  return got;
}

int32_t ArchiveEntryStream::GetBaseOffset(int32_t position) {
  // An offset above 2147483647 comes out negative, 3000000000 as -1294967296; read as unsigned,
  // the result is the true location again.
  return WrappingAdd(static_cast<int32_t>(mOffset), position);
}

int32_t ArchiveEntryStream::Seek(int32_t offset, int32_t origin) {
  return BoundedSeek(offset, origin, mPosition, mSize);
}

Stream* ArchiveEntryStream::Clone() {
  return new ArchiveEntryStream(mArchive.Get(), mOffset, static_cast<uint32_t>(mSize));
}
