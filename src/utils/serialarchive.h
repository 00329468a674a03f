// The serialisation archive through which all persistent data is written and read, and the
// file buffer beneath it. One Serialize routine per class serves both directions; failures are
// thrown as plain integers (-1 short data or failed write, -2 unknown or mismatching class,
// 0 no memory while saving).
#pragma once

#include "utils/refcounted.h"
#include "utils/serializable.h"
#include "utils/stream.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>


// Moves the bytes of an archive to and from one file: loading reads the whole file first,
// saving gathers the values in a block of kSaveBlock bytes and writes each full block (and the
// rest when the buffer closes), so a value costs a copy, not a write to the file.
//
// The archive copies a plain value straight to or from the current place while the value fits
// in the open window (the unread rest of the file; the free room of the saving block up to the
// save limit), and calls Reserve and Advance only for a value that does not fit, which refill
// or write out the block and answer every failure. The window covers only the buffer's own
// block: a buffer that is not open (as a subclass keeping its bytes elsewhere through its own
// Reserve and Advance) has an empty one, and every value reaches it through them.
class SerialFileBuffer : public cRefCounted {
public:
  SerialFileBuffer() = default;
  ~SerialFileBuffer() override;
  SerialFileBuffer(const SerialFileBuffer&) = delete;
  SerialFileBuffer& operator=(const SerialFileBuffer&) = delete;

  // Loading opens the name through the archives or the disk; saving creates a disk file that
  // replaces the old one only when the buffer is closed after a complete save.
  bool Open(const std::string& fileName, uint8_t loading);
  // Saving into memory: the bytes stay in one block that grows as they come, room for about
  // expectedBytes made at once, and no file is written.
  void OpenMemorySave(size_t expectedBytes);
  // After a complete save into memory, the same bytes become the data of a load from their
  // start; false when the buffer holds no such save (it is then closed).
  bool LoadSavedBytes();
  // The address where the next n bytes are read or built; throws -1 when loading runs short
  // and 0 when the saving block cannot grow.
  virtual uint8_t* Reserve(int32_t n);
  // Consumes (loading) or keeps for the file (saving) the n bytes; throws -1 past the save
  // limit. A block that is full (or was grown for one large value) is written at once; a short
  // write throws -1 from the Advance or Reserve that writes it, or makes the closing fail for
  // the last block.
  virtual void Advance(int32_t n);
  // Releases the stream and the data. A save that failed, or was marked failed, leaves the
  // previous file in place. Answers whether a save replaced the file (yes for a load and for a
  // buffer that was not open).
  bool Close();
  // Marks a save as failed: closing then keeps the previous file.
  void MarkFailed() {
    mFailed = true;
    UpdateWindow();
  }
  // A save that would write more than this many bytes in all fails (-1) and keeps the previous
  // file. Files are read back whole with 32-bit sizes, so the limit never exceeds INT32_MAX,
  // which is also where it starts.
  void SetSaveLimit(int64_t bytes);
  int64_t Written() const { return mLoading ? 0 : mFlushed + (mCursor - mData); }

  uint8_t IsLoading() const { return mLoading; }
  // Loading: the bytes not yet consumed. Saving: the free room of the block. A subclass that
  // keeps its bytes elsewhere answers for them.
  virtual int32_t Remaining() const { return static_cast<int32_t>(mEnd - mCursor); }
  // Loading: the bytes consumed. Saving: the bytes that wait in the block for the file.
  int32_t Offset() const { return static_cast<int32_t>(mCursor - mData); }

  static constexpr int32_t kSaveBlock = 256 * 1024;

private:
  friend class SerialArchive;

  bool WriteOut();
  // Sets the end of the window from the place, the data's end, the save limit and the state.
  void UpdateWindow();

  // The data (the file, or the saving block) runs from mData to mEnd; mCursor is the current
  // place and mWindowEnd the end of the bytes a value may use without Reserve and Advance.
  uint8_t* mData = nullptr;
  // Loading: the size of the block that holds the file (it may be a larger block kept from an
  // earlier load).
  size_t mCapacity = 0;
  uint8_t* mCursor = nullptr;
  uint8_t* mEnd = nullptr;
  uint8_t* mWindowEnd = nullptr;
  // Saving: the bytes already written to the file.
  int64_t mFlushed = 0;
  int64_t mSaveLimit = INT32_MAX;
  cRefPtr<Stream> mStream;
  uint8_t mLoading = 0;
  bool mFailed = false;
  // Saving into memory (OpenMemorySave).
  bool mInMemory = false;
};

// One direction of persistence over a file buffer, with the registry of prototypes through
// which a loading archive recreates objects by class name.
class SerialArchive {
public:
  // Objects nested deeper than this while loading are taken for damage (-1), so a crafted file
  // cannot overflow the stack; a save that nests deeper fails (-1) for the same reason, which
  // also ends the save of objects that reach themselves through their children.
  static constexpr int32_t kMaxObjectNesting = 4000;

  SerialArchive(SerialFileBuffer* buffer, uint8_t loading, uint32_t option);
  ~SerialArchive();
  SerialArchive(const SerialArchive&) = delete;
  SerialArchive& operator=(const SerialArchive&) = delete;

  uint8_t IsLoading() const { return mLoading; }
  uint32_t Option() const { return mOption; }
  // The bytes a loading archive has still to read, against which a reader checks a count it
  // read before it makes room for that many entries; 0 while saving.
  int32_t Remaining() const { return mLoading ? mBuffer->Remaining() : 0; }
  // While loading, a count read from the archive of entries that take at least minBytes each:
  // a negative one, or one that the bytes left cannot hold, is damage (-10 unless a reader gives
  // the error of its short read, as the entries would have run past the end).
  void RequireCount(int64_t count, int32_t minBytes, int error = -10) const {
    if (mLoading && (count < 0 || count > Remaining() / minBytes))
      throw error;
  }

  // The first prototype registered under a class name stays.
  void RegisterPrototype(cSerializable* prototype);
  cSerializable* FindPrototype(std::string_view className) const;

  SerialArchive& SerializeByte(uint8_t& value) { return Fixed<1>(&value); }
  SerialArchive& SerializeByte(int8_t& value) { return Fixed<1>(&value); }
  SerialArchive& SerializeChar(char& value) { return Fixed<1>(&value); }
  SerialArchive& SerializeWord(uint16_t& value) { return Fixed<2>(&value); }
  SerialArchive& SerializeWord(int16_t& value) { return Fixed<2>(&value); }
  SerialArchive& SerializeWord2(uint16_t& value) { return SerializeWord(value); }
  SerialArchive& SerializeWord2(int16_t& value) { return SerializeWord(value); }
  SerialArchive& SerializeDword(uint32_t& value) { return Fixed<4>(&value); }
  SerialArchive& SerializeDword(int32_t& value) { return Fixed<4>(&value); }
  SerialArchive& SerializeDword(float& value) { return Fixed<4>(&value); }
  // The numbered variants are the same encodings under the names their callers use.
  template <typename T> SerialArchive& SerializeDword2(T& value) { return SerializeDword(value); }
  template <typename T> SerialArchive& SerializeDword3(T& value) { return SerializeDword(value); }
  template <typename T> SerialArchive& SerializeDword4(T& value) { return SerializeDword(value); }
  template <typename T> SerialArchive& SerializeDword5(T& value) { return SerializeDword(value); }
  // Written when saving; loading consumes the four bytes and leaves the value alone.
  SerialArchive& SerializeDwordOut(const uint32_t& value) {
    uint32_t copy = value;
    return Fixed<4>(&copy);
  }
  SerialArchive& SerializeDwordOut(const int32_t& value) {
    int32_t copy = value;
    return Fixed<4>(&copy);
  }
  SerialArchive& SerializeBool(bool& value) {
    uint32_t word = value ? 1 : 0;
    Fixed<4>(&word);
    if (mLoading)
      value = word != 0;
    return *this;
  }
  // Several dwords in a row, each as SerializeDword reads or writes it, with one test of the
  // window for all of them: the shots' and the flights' records, 2,048 of each in a saved game,
  // are mostly such runs.
  template <typename... T> SerialArchive& SerializeDwords(T&... values) {
    static_assert(((std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, float>) && ...),
                  "dwords only");
    constexpr int32_t kWidth = 4 * static_cast<int32_t>(sizeof...(T));
    SerialFileBuffer& buffer = *mBuffer;
    if (buffer.mWindowEnd - buffer.mCursor >= kWidth) [[likely]] {
      uint8_t* at = buffer.mCursor;
      if (mLoading)
        ((std::memcpy(&values, at, 4), at += 4), ...);
      else
        ((std::memcpy(at, &values, 4), at += 4), ...);
      buffer.mCursor = at;
    } else {
      (Fixed<4>(&values), ...);
    }
    return *this;
  }
  SerialArchive& SerializePair(int32_t& first, int32_t& second) { return SerializeDwords(first, second); }
  SerialArchive& SerializePair(uint32_t& first, uint32_t& second) { return SerializeDwords(first, second); }
  SerialArchive& SerializePair(float& first, float& second) { return SerializeDwords(first, second); }
  template <typename T> SerialArchive& SerializePair2(T& first, T& second) { return SerializePair(first, second); }
  SerialArchive& SerializeQuad(int32_t (&values)[4]);
  SerialArchive& SerializeQuad(uint32_t (&values)[4]);
  SerialArchive& SerializeQuad(float (&values)[4]);
  SerialArchive& SerializeBytes(void* buffer, int32_t n);
  // Rows of dwords, each row one value of every column in turn (row k: columns[0][k],
  // columns[1][k], ...): the form of tables saved side by side, and of one table (one column).
  SerialArchive& SerializeDwordRows(std::span<int32_t* const> columns, size_t rows);
  SerialArchive& SerializeString(std::string& value);
  // Written when saving; loading consumes the record and leaves the value alone.
  SerialArchive& SerializeStringOut(const std::string& value);
  // An embedded object: its class name, then its record. Loading into an object of another
  // class throws -2 before the object is touched.
  SerialArchive& SerializeObject(cSerializable& object);
  // An owned pointer: the class name (empty for null), then the record. Loading creates the
  // object from the registered prototype; a failed record leaves the pointer null.
  SerialArchive& SerializeObjectPtr(cSerializable*& pointer);

  // No encoding exists for types whose width differs between platforms.
  SerialArchive& SerializeDword(long&) = delete;
  SerialArchive& SerializeDword(unsigned long&) = delete;
  SerialArchive& SerializeDword(long long&) = delete;
  SerialArchive& SerializeDword(unsigned long long&) = delete;

private:
  // Copies w bytes between the value and the archive: in the buffer's window when they fit,
  // else through its Reserve and Advance.
  void Plain(void* value, int32_t w);
  // A value of W bytes, copied inline while it fits in the window.
  template <int32_t W> SerialArchive& Fixed(void* value) {
    SerialFileBuffer& buffer = *mBuffer;
    if (buffer.mWindowEnd - buffer.mCursor >= W) [[likely]] {
      if (mLoading)
        std::memcpy(value, buffer.mCursor, W);
      else
        std::memcpy(buffer.mCursor, value, W);
      buffer.mCursor += W;
    } else {
      Plain(value, W);
    }
    return *this;
  }
  void SkipString();
  // Loading: the text of a string record (up to its first NUL), handed to use while it stands
  // in the buffer; then the record is consumed.
  template <typename Use> void ReadStringText(Use&& use);

  // The prototypes by class name, in a table open by the name's hash: the names stand one after
  // another in mNames (a load registers about 140 and looks a name up for every object it reads;
  // the two blocks cost a handful of allocations, not one per entry, and a look-up compares
  // names only where the hashes agree).
  struct Prototype {
    uint32_t hash = 0;
    uint32_t nameAt = 0;
    uint32_t nameLength = 0;
    cSerializable* object = nullptr; // null: a free slot
  };
  std::string_view NameOf(const Prototype& entry) const {
    return std::string_view(mNames).substr(entry.nameAt, entry.nameLength);
  }
  // The index of the slot that holds the name, or of the free slot where it would go.
  size_t SlotOf(std::string_view name, uint32_t hash) const;
  std::string mNames;
  std::vector<Prototype> mRegistry;
  size_t mRegistered = 0;
  uint8_t mLoading;
  cRefPtr<SerialFileBuffer> mBuffer;
  uint32_t mOption;
  int32_t mNesting = 0;
};

// A one-byte flag in the archive's bool form (four bytes, 0 or 1); any non-zero word reads as 1.
SerialArchive& SerializeFlag(SerialArchive& archive, uint8_t& flag);
// A version byte that has one valid value: written as it; loading another throws -10.
void SerializeExactVersion(SerialArchive& archive, uint8_t version);
