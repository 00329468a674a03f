// The dBASE table reader and its field map. Every size the files state is checked against the
// files before it is used, so a damaged table or memo ends in the same fatal error as a missing one.
#include "utils/dbf.h"

#include "utils/allocator.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/utils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kCannotOpen = "Nemohu otevrit soubor ";
constexpr const char* kNoSuchField = "Nemohu nalezt v DBF field ";

constexpr int32_t kDescriptorSize = 32;
// Bytes of a descriptor's name that count.
constexpr size_t kNameLength = 10;
// The bytes of a memo field in text form that hold the block number.
constexpr size_t kMemoDigits = 10;

void Fatal(const char* prefix, const std::string& name) { FatalError((prefix + name).c_str()); }

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Reads count bytes at the stream's position; what does not come stays zero.
void ReadZeroFilled(Stream* stream, void* buffer, int32_t count) {
  if (count <= 0)
    return;
  std::memset(buffer, 0, static_cast<size_t>(count));
  int32_t got = stream->Read(buffer, count);
  if (got < count)
    std::memset(static_cast<uint8_t*>(buffer) + std::max(got, 0), 0,
                static_cast<size_t>(count - std::max(got, 0)));
}

// Leading white space, an optional sign, then digits up to the first non-digit or the end of
// the bytes; no digits give 0. Values past the int32 range are clamped to it.
int32_t ParseDecimal(const uint8_t* text, size_t length) {
  size_t i = 0;
  while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int64_t value = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), limit);
  return static_cast<int32_t>(negative ? -value : value);
}

// The name of a descriptor: its first 10 bytes, up to a zero byte.
size_t DescriptorNameLength(const uint8_t* descriptor) {
  return static_cast<size_t>(std::find(descriptor, descriptor + kNameLength, 0) - descriptor);
}

std::string MemoFileName(const char* tableName) { return DbfMemoFileName(tableName ? tableName : ""); }

} // namespace

std::string DbfMemoFileName(const std::string& tableName) {
  return tableName.substr(0, tableName.size() >= 3 ? tableName.size() - 3 : 0) + "FPT";
}

void DbfTable::Fail(const char* prefix, const std::string& name, const std::string& reason) {
  if (!mReportErrors) {
    Fatal(prefix, name);
    return;
  }
  if (mError.empty())
    mError = reason;
}

DbfTable::~DbfTable() { Close(); }

void DbfTable::FreeBuffers() {
  CountedFree(mFileName);
  CountedFree(mRecordBuffer);
  CountedFree(mHeaderBuffer);
  mFileName = nullptr;
  mRecordBuffer = nullptr;
  mHeaderBuffer = nullptr;
}

void DbfTable::Close() {
  mTableStream = nullptr;
  mMemoStream = nullptr;
  FreeBuffers();
  mRecordCount = 0;
  mCurrentRecord = -1;
  mFieldCount = 0;
  mHeaderLength = 0;
  mRecordLength = 0;
  mMemoBlockSize = 0;
  mMemoSize = 0;
}

void DbfTable::Open(const char* name) {
  const std::string fileName = name ? name : "";
  mError.clear();
  Stream* stream = OpenFileStream(fileName, 0);
  if (stream == nullptr) {
    Fail(kCannotOpen, fileName, fileName + ": cannot be opened");
    return;
  }
  // A reader opened and not closed is an inconsistency of its user: save, then replace it.
  for (const void* held : {static_cast<const void*>(mFileName), static_cast<const void*>(mHeaderBuffer),
                           static_cast<const void*>(mRecordBuffer)})
    if (held != nullptr)
      CrashSave();
  Close();
  mTableStream = stream;
  stream->Release();

  mFileName = static_cast<char*>(CountedMalloc(fileName.size() + 1));
  std::memcpy(mFileName, fileName.c_str(), fileName.size() + 1);

  uint8_t fixed[8];
  mTableStream->Seek(4, 0);
  ReadZeroFilled(mTableStream.Get(), fixed, sizeof fixed);
  mRecordCount = ReadLe32(fixed);
  mHeaderLength = ReadLe16(fixed + 4);
  mRecordLength = ReadLe16(fixed + 6);
  mCurrentRecord = -1;
  mFieldCount = std::max((static_cast<int32_t>(mHeaderLength) - 33) / kDescriptorSize, 0);

  if (mHeaderLength > 0) {
    mHeaderBuffer = static_cast<uint8_t*>(CountedMalloc(mHeaderLength));
    mTableStream->Seek(0, 0);
    ReadZeroFilled(mTableStream.Get(), mHeaderBuffer, mHeaderLength);
  }

  // The descriptors must lie in the header, the fields in the record, and the records in the
  // file; only the end-of-file marker may be missing.
  const char* damage = nullptr;
  if (mHeaderLength < kDescriptorSize + kDescriptorSize * static_cast<int64_t>(mFieldCount))
    damage = "the header is shorter than its fixed part";
  int64_t fieldBytes = 1;
  for (int32_t i = 1; damage == nullptr && i <= mFieldCount; ++i)
    fieldBytes += mHeaderBuffer[kDescriptorSize * i + 16];
  if (damage == nullptr && fieldBytes > mRecordLength)
    damage = "the fields are longer than the record";
  const int64_t fileSize = mTableStream->Size();
  if (damage == nullptr &&
      (fileSize < 0 ||
       mHeaderLength + static_cast<uint64_t>(mRecordLength) * mRecordCount > static_cast<uint64_t>(fileSize)))
    damage = "the records run past the end of the file";
  if (damage != nullptr) {
    Fail(kCannotOpen, fileName, fileName + ": " + damage);
    Close();
    return;
  }

  mRecordBuffer = static_cast<uint8_t*>(CountedMalloc(mRecordLength));
  std::memset(mRecordBuffer, 0, mRecordLength);
  GoTo(1);
}

void DbfTable::GoTo(int32_t record) {
  if (!mTableStream || record < 1 || record > static_cast<int64_t>(mRecordCount) + 1 ||
      record == mCurrentRecord)
    return;
  mCurrentRecord = record;
  // Within the file, as Open checked; at the end position the read comes up short and the
  // buffer is left zeroed.
  const int64_t position = mHeaderLength + static_cast<int64_t>(record - 1) * mRecordLength;
  mTableStream->Seek(static_cast<int32_t>(position), 0);
  ReadZeroFilled(mTableStream.Get(), mRecordBuffer, mRecordLength);
}

void DbfTable::FindField(const char* name, DbfFieldInfo& out) {
  const char* requested = name ? name : "";
  const size_t length = std::strlen(requested);
  if (length <= kNameLength) {
    char upper[kNameLength];
    for (size_t i = 0; i < length; ++i)
      upper[i] = requested[i] >= 'a' && requested[i] <= 'z' ? static_cast<char>(requested[i] - 'a' + 'A')
                                                            : requested[i];
    int32_t offset = 1;
    for (int32_t i = 1; i <= mFieldCount; ++i) {
      const uint8_t* descriptor = mHeaderBuffer + kDescriptorSize * i;
      if (DescriptorNameLength(descriptor) == length && std::memcmp(descriptor, upper, length) == 0) {
        out.type = static_cast<char>(descriptor[11]);
        out.length = descriptor[16];
        out.decimals = descriptor[17];
        out.offset = offset;
        return;
      }
      offset += descriptor[16];
    }
  }
  out = DbfFieldInfo{};
  Fail(kNoSuchField, requested,
       std::string(mFileName ? mFileName : "") + ": no field can be found by the name " + requested);
}

int32_t DbfTable::GetInt(const char* name) {
  DbfFieldInfo info;
  FindField(name, info);
  if (info.length == 0)
    return 0;
  // The bytes up to a zero byte, as a zero-terminated copy would end them.
  const uint8_t* bytes = FieldBytes(info);
  return ParseDecimal(bytes, static_cast<size_t>(std::find(bytes, bytes + info.length, 0) - bytes));
}

bool DbfTable::GetBool(const char* name) {
  DbfFieldInfo info;
  FindField(name, info);
  return info.length != 0 && FieldBytes(info)[0] == 'T';
}

uint32_t DbfTable::MemoBlock(const DbfFieldInfo& info) const {
  const uint8_t* bytes = FieldBytes(info);
  if (info.length == 4)
    return ReadLe32(bytes);
  const size_t digits = std::min<size_t>(info.length, kMemoDigits);
  // A negative number wraps to a block far past any memo file, which the memo check rejects.
  return static_cast<uint32_t>(
      ParseDecimal(bytes, static_cast<size_t>(std::find(bytes, bytes + digits, 0) - bytes)));
}

void DbfTable::OpenMemo() {
  if (mMemoStream)
    return;
  const std::string memoName = MemoFileName(mFileName);
  Stream* stream = OpenFileStream(memoName, 0);
  if (stream == nullptr) {
    Fail(kCannotOpen, memoName, memoName + ": cannot be opened");
    return;
  }
  mMemoStream = stream;
  stream->Release();
  mMemoSize = std::max<int64_t>(mMemoStream->Size(), 0);
  uint8_t blockSize[4];
  mMemoStream->Seek(4, 0);
  ReadZeroFilled(mMemoStream.Get(), blockSize, sizeof blockSize);
  mMemoBlockSize = ReadBe32(blockSize);
}

uint32_t DbfTable::LocateMemo(uint32_t block) {
  // Block 0 is the memo file's header: a blank memo pointer, which has no text.
  if (block == 0 || !mMemoStream)
    return 0;
  // u32 x u32 + 8 + u32 stays below 2^64.
  const uint64_t start = static_cast<uint64_t>(block) * mMemoBlockSize;
  const uint64_t size = static_cast<uint64_t>(mMemoSize);
  uint32_t length = 0;
  bool sound = mMemoBlockSize != 0 && start + 8 <= size;
  if (sound) {
    uint8_t bytes[4];
    mMemoStream->Seek(static_cast<int32_t>(start + 4), 0);
    ReadZeroFilled(mMemoStream.Get(), bytes, sizeof bytes);
    length = ReadBe32(bytes);
    sound = start + 8 + length <= size;
  }
  if (!sound) {
    const std::string memoName = MemoFileName(mFileName);
    Fail(kCannotOpen, memoName,
         memoName + (mMemoBlockSize == 0
                         ? ": the block size is 0"
                         : ": memo block " + std::to_string(block) + " runs past the end of the file"));
    return 0;
  }
  return length;
}

void DbfTable::GetString(const char* name, char* out, size_t capacity) {
  DbfFieldInfo info;
  FindField(name, info);
  if (out == nullptr || capacity == 0)
    return;
  if (info.length == 0) {
    out[0] = '\0';
    return;
  }
  if (info.type == 'C') {
    const size_t count = std::min<size_t>(info.length, capacity - 1);
    std::memcpy(out, FieldBytes(info), count);
    out[count] = '\0';
    TrimTrailingBlanks(out);
  } else if (info.type == 'M') {
    const uint32_t block = MemoBlock(info);
    OpenMemo();
    const size_t count = std::min<size_t>(LocateMemo(block), capacity - 1);
    ReadZeroFilled(mMemoStream.Get(), out, static_cast<int32_t>(count));
    out[count] = '\0';
  }
}

void DbfTable::GetText(const char* name, char** out) {
  DbfFieldInfo info;
  FindField(name, info);
  if (info.length == 0)
    return;
  if (info.type == 'C') {
    char* text = static_cast<char*>(CountedMalloc(info.length + 1u));
    std::memcpy(text, FieldBytes(info), info.length);
    text[info.length] = '\0';
    *out = TrimTrailingBlanks(text);
  } else if (info.type == 'M') {
    const uint32_t block = MemoBlock(info);
    OpenMemo();
    // The length lies within the memo file, so the block cannot wrap or be absurdly large.
    const uint32_t length = LocateMemo(block);
    char* text = static_cast<char*>(CountedMalloc(static_cast<size_t>(length) + 1));
    ReadZeroFilled(mMemoStream.Get(), text, static_cast<int32_t>(length));
    text[length] = '\0';
    *out = text;
  }
}

bool DbfTable::GetFieldInfo(int32_t index, std::string& name, DbfFieldInfo& info) {
  if (index < 0 || index >= mFieldCount)
    return false;
  int32_t offset = 1;
  for (int32_t i = 1; i <= index; ++i)
    offset += mHeaderBuffer[kDescriptorSize * i + 16];
  const uint8_t* descriptor = mHeaderBuffer + kDescriptorSize * (index + 1);
  name.assign(reinterpret_cast<const char*>(descriptor), DescriptorNameLength(descriptor));
  info.type = static_cast<char>(descriptor[11]);
  info.length = descriptor[16];
  info.decimals = descriptor[17];
  info.offset = offset;
  return true;
}

void DbfTable::GetRaw(const char* name, std::string& out) {
  DbfFieldInfo info;
  FindField(name, info);
  out.clear();
  if (info.length != 0 && mRecordBuffer != nullptr)
    out.assign(reinterpret_cast<const char*>(FieldBytes(info)), info.length);
}

bool DbfTable::Deleted() const {
  return mRecordBuffer != nullptr && mRecordLength > 0 && mCurrentRecord >= 1 && !Eof() &&
         mRecordBuffer[0] == '*';
}

bool DbfTable::GetFieldInfo(int32_t index, std::string& name, int32_t& kind) {
  if (index < 0 || index >= mFieldCount)
    return false;
  const uint8_t* descriptor = mHeaderBuffer + kDescriptorSize * (index + 1);
  name.assign(reinterpret_cast<const char*>(descriptor), DescriptorNameLength(descriptor));
  switch (descriptor[11]) {
  case 'N':
    kind = kDbfInt;
    break;
  case 'C':
  case 'M':
    kind = kDbfString;
    break;
  case 'L':
    kind = kDbfBool;
    break;
  default:
    break;
  }
  return true;
}

void DbfFieldMap::Bind(const std::string& name, int32_t kind, const void* record, const void* member) {
  Bind(name, kind, static_cast<int32_t>(static_cast<const char*>(member) - static_cast<const char*>(record)));
}

void DbfFieldMap::Bind(const std::string& name, int32_t kind, int32_t offset) {
  bindings.emplace(name, DbfBinding{kind, offset});
}

bool DbfFieldMap::ReadRecord(int32_t record, void* destination) {
  if (table == nullptr)
    return false;
  if (record > 0)
    table->GoTo(record);
  else if (record < 0)
    table->Next();
  if (table->Eof())
    return false;
  for (const auto& [name, binding] : bindings) {
    char* member = static_cast<char*>(destination) + binding.offset;
    switch (binding.kind) {
    case kDbfInt: {
      const int32_t value = table->GetInt(name.c_str());
      std::memcpy(member, &value, sizeof value);
      break;
    }
    case kDbfString: {
      // A field without text (another type, or length 0) leaves the string empty.
      char* text = nullptr;
      table->GetText(name.c_str(), &text);
      *reinterpret_cast<std::string*>(member) = text ? text : "";
      CountedFree(text);
      break;
    }
    case kDbfBool: {
      const uint8_t value = table->GetBool(name.c_str()) ? 1 : 0;
      std::memcpy(member, &value, sizeof value);
      break;
    }
    case kDbfHundreds: {
      // The integer as a float, divided by the double 100.0, stored as a float.
      const float value =
          static_cast<float>(static_cast<double>(static_cast<float>(table->GetInt(name.c_str()))) / 100.0);
      std::memcpy(member, &value, sizeof value);
      break;
    }
    default:
      break;
    }
  }
  return true;
}
