// The byte-stream interface through which every loader reads, and its five classes: disk files
// with a bounded pool of open handles, sub-ranges, owned and borrowed memory, archive entries.
#pragma once

#include "utils/refcounted.h"

#include <cstdint>
#include <cstdio>
#include <string>

// A reference-counted byte stream. Positions, sizes and counts are signed 32-bit; answers of
// yes/no are nonzero for yes. Seek origins are 0 (start), 1 (current) and 2 (end).
class Stream : public cRefCounted {
public:
  // Bytes of the stack buffer through which the shared CopyFrom and CopyTo move data.
  static constexpr int32_t kCopyChunk = 2000;

  ~Stream() override = default;

  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Seek to the offset from the start, then Read or Write; -1 when the seek fails.
  virtual int32_t ReadAt(void* buffer, int32_t offset, int32_t count);
  virtual int32_t WriteAt(const void* buffer, int32_t offset, int32_t count);
  // The whole content when it lies in memory, else null.
  virtual void* GetBuffer() = 0;
  // Where a position of this stream lies in the storage underneath it.
  virtual int32_t GetBaseOffset(int32_t position) = 0;
  virtual int32_t IsValid() = 0;
  virtual int32_t Eof() = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Size() = 0;
  virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
  // One text line into a buffer of count + 1 bytes: at most count - 1 characters, CR dropped,
  // a tab widened to up to 8 spaces, the rest of a longer line skipped. No when at the end.
  virtual int32_t ReadLine(char* buffer, int32_t count);
  // Only a file stream has storage to fetch and give back; the others answer yes.
  virtual int32_t EnsureOpen() { return 1; }
  virtual int32_t Close() { return 1; }
  // Chunked copies: 1 on success, 0 when a chunk comes or goes short or the other side is
  // unusable.
  virtual int32_t CopyFrom(Stream* source, int32_t fromStart);
  virtual int32_t CopyTo(Stream* destination, int32_t toStart);
  // A new, independent stream over the same data at position 0 (one reference), or null.
  virtual Stream* Clone() = 0;
};

// Links of the list of pooled file streams. The list is circular around a bare sentinel,
// FileStreamPool, and runs from the least recently used stream (next of the sentinel) to the
// most recently used one (prev of the sentinel).
struct FileStreamPoolLink {
  FileStreamPoolLink* next = nullptr;
  FileStreamPoolLink* prev = nullptr;
};

extern FileStreamPoolLink FileStreamPool;
// Pooled file streams that hold an open handle: the length of FileStreamPool.
extern int32_t OpenPooledFileCount;

// A file on the disk. Binary readers are pooled: no more than kMaxPooledFiles of them hold a
// handle at once, and one whose handle was taken reopens its file at the same position on its
// next use. Writers and text readers keep their handle until they are destroyed.
class FileStream : public Stream, private FileStreamPoolLink {
public:
  static constexpr int32_t kMaxPooledFiles = 51;
  // The C run-time's "Too many open files" (EMFILE, the same number on Linux).
  static constexpr int kTooManyOpenFiles = 24;

  // Opens at once in "rb", "wb", "rt" or "wt" relative to the start directory; only the low
  // byte of text counts. A failed open is logged unless QuietFileOpen is set, and leaves a
  // stream whose IsValid answers no.
  FileStream(const char* name, bool write, int text);
  FileStream(const std::string& name, bool write, int text) : FileStream(name.c_str(), write, text) {}
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void* GetBuffer() override { return nullptr; }
  int32_t GetBaseOffset(int32_t position) override { return position; }
  int32_t IsValid() override;
  int32_t Eof() override;
  int32_t Tell() override;
  int32_t Size() override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t EnsureOpen() override;
  int32_t Close() override;
  Stream* Clone() override;

  // Marks a writing stream as failed: destroying it then leaves the previous file as it was.
  void Abandon();
  // Closes the file now and answers whether all that was written reached it; for a writer,
  // whether the file replaced the previous one. No when there is no open file.
  bool Finish();

  const std::string& Name() const { return mName; }
  bool HasFile() const { return mFile != nullptr; }
  bool IsPooled() const { return mPooled != 0; }

private:
  static FILE* OpenAttempt(const char* name, const char* mode);
  void LinkAsNewest();
  void Unlink();

  FILE* mFile = nullptr;
  std::string mName;
  // Where a closed pooled stream reopens; -1 for a stream that may never reopen.
  int32_t mSavedPosition = 0;
  uint8_t mPooled = 0;
};

// A byte range of a parent stream, which it keeps alive. A growable range extends when a write
// runs past its end.
class SubStream : public Stream {
public:
  SubStream(Stream* parent, int32_t offset, int32_t size, bool growable, bool passBaseOffset);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void* GetBuffer() override { return nullptr; }
  int32_t GetBaseOffset(int32_t position) override;
  int32_t IsValid() override;
  int32_t Eof() override { return mPosition == mSize; }
  int32_t Tell() override { return mPosition; }
  int32_t Size() override { return mSize; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  Stream* Clone() override;

private:
  cRefPtr<Stream> mParent;
  int32_t mOffset;
  int32_t mSize;
  int32_t mPosition = 0;
  uint8_t mFixedSize;
  uint8_t mPassBaseOffset;
};

// A block of memory owned by the stream, from the counted C heap. A growable stream enlarges
// its block on writes; LockBuffer and UnlockBuffer bracket a time in which it may not move.
class MemoryStream : public Stream {
public:
  // Content of the first size bytes starts zeroed.
  MemoryStream(int32_t size, bool growable);
  ~MemoryStream() override;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void* GetBuffer() override { return mData; }
  int32_t GetBaseOffset(int32_t position) override { return position; }
  int32_t IsValid() override { return mData != nullptr; }
  int32_t Eof() override { return mPosition == mSize; }
  int32_t Tell() override { return mPosition; }
  int32_t Size() override { return mSize; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  // Both return a count of bytes moved, or -1 (locked, other side unusable, no memory).
  int32_t CopyFrom(Stream* source, int32_t fromStart) override;
  int32_t CopyTo(Stream* destination, int32_t toStart) override;
  Stream* Clone() override { return nullptr; }
  // A new block of the given capacity holding the old block's first bytes.
  virtual void Resize(int32_t capacity);

  void* LockBuffer();
  void UnlockBuffer();
  int32_t Capacity() const { return mCapacity; }

private:
  int32_t mSize = 0;
  int32_t mPosition = 0;
  uint8_t* mData = nullptr;
  int32_t mCapacity = 0;
  uint8_t mFixedSize;
  int32_t mLockCount = 0;
};

// Memory that belongs to somebody else, such as an entry inside a mapped archive. A block given
// as const is never written.
class MemoryBlockStream : public Stream {
public:
  MemoryBlockStream(void* block, int32_t size);
  MemoryBlockStream(const void* block, int32_t size);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  void* GetBuffer() override { return const_cast<uint8_t*>(mBlock); }
  int32_t GetBaseOffset(int32_t position) override { return position; }
  int32_t IsValid() override { return mBlock != nullptr; }
  int32_t Eof() override { return mPosition == mSize; }
  int32_t Tell() override { return mPosition; }
  int32_t Size() override { return mSize; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  Stream* Clone() override;

private:
  int32_t mSize;
  int32_t mPosition = 0;
  const uint8_t* mBlock;
  bool mReadOnly;
};

// The open file of an archive that is read through a handle rather than mapped. The archive and
// every entry stream of it share this one object; reading seeks first, so entries can be read in
// any interleaving. The handle closes when the last holder lets go, or earlier with CloseFile.
class ArchiveFileHandle : public cRefCounted {
public:
  // Takes over a file opened "rb" and measures it.
  ArchiveFileHandle(FILE* file, std::string name);
  ~ArchiveFileHandle() override;
  ArchiveFileHandle(const ArchiveFileHandle&) = delete;
  ArchiveFileHandle& operator=(const ArchiveFileHandle&) = delete;

  // Opens the archive through OpenFileLogged (a failure is logged); null when it cannot. The
  // caller holds the only reference.
  static ArchiveFileHandle* Open(const std::string& name);

  FILE* File() const { return mFile; }
  const std::string& Name() const { return mName; }
  // Bytes in the archive file, or -1 when it could not be measured.
  int64_t FileSize() const { return mFileSize; }
  // Seeks to the offset in the archive file and reads; the count read, 0 when nothing came.
  int32_t ReadAt(void* buffer, int64_t offset, int32_t count);
  // Closes the file now; entry streams of the archive then have no file.
  void CloseFile();

private:
  FILE* mFile;
  std::string mName;
  int64_t mFileSize = -1;
};

// One entry of an archive read through a shared file handle: a read-only byte range of it.
class ArchiveEntryStream : public Stream {
public:
  // The offset is the entry's location in the archive file (unsigned, as in the directory).
  ArchiveEntryStream(ArchiveFileHandle* archive, uint32_t offset, uint32_t size);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void*, int32_t) override { return 0; }
  void* GetBuffer() override { return nullptr; }
  int32_t GetBaseOffset(int32_t position) override;
  int32_t IsValid() override { return mArchive && mArchive->File() != nullptr; }
  int32_t Eof() override { return mPosition == mSize; }
  int32_t Tell() override { return mPosition; }
  int32_t Size() override { return mSize; }
  int32_t Seek(int32_t offset, int32_t origin) override;
  Stream* Clone() override;

private:
  cRefPtr<ArchiveFileHandle> mArchive;
  uint32_t mOffset;
  int32_t mSize;
  int32_t mPosition = 0;
};

// A disk file only, never an archive entry: the stream (one reference) when it opened, else null
// after the failure was logged.
Stream* CreateFileStream(const std::string& name, int text, int write);
