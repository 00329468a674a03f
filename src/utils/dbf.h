// The dBASE table reader: one table with its FPT memo file, read record by record through the
// stream interface, and the field map that fills a loader's record from a table row.
#pragma once

#include "utils/refcounted.h"
#include "utils/stream.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Where a field lies in a record and what it holds, as FindField reports it.
struct DbfFieldInfo {
  char type = 0;
  uint8_t length = 0;
  uint8_t decimals = 0;
  // Byte offset within the record; the first field starts at 1, after the deletion flag.
  int32_t offset = 0;
};

// Reads one dBASE table front to back. Missing files, damaged files and missing fields are
// fatal errors; nothing is reported to the caller. Records marked deleted are read like others.
// A tool that must refuse a damaged table without ending can ask for errors to be reported
// instead (ReportErrors): the first one is kept, and the operation that met it gives no data.
class DbfTable {
public:
  DbfTable() = default;
  ~DbfTable();
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Opens the table (archive or disk) and goes to record 1. Expects a new or closed reader.
  // When reporting errors, a table that cannot be opened leaves the reader closed.
  void Open(const char* name);
  void Close();

  void First() { GoTo(1); }
  void Next() { GoTo(mCurrentRecord + 1); }
  // Any position from 1 to record count + 1 (the end); other numbers change nothing.
  void GoTo(int32_t record);
  bool Eof() const { return mCurrentRecord == static_cast<int64_t>(mRecordCount) + 1; }

  // Looks the field up by its name in upper case; a missing field is fatal.
  void FindField(const char* name, DbfFieldInfo& out);

  // The field's text as a decimal integer, whatever its type; clamped to the int32 range.
  int32_t GetInt(const char* name);
  // True only for a field starting with 'T'.
  bool GetBool(const char* name);
  // A C field without its trailing blanks, or the text of an M field, cut to capacity - 1 bytes
  // and zero-terminated. Other types leave the buffer as it is.
  void GetString(const char* name, char* out, size_t capacity);
  template <size_t N> void GetString(const char* name, char (&out)[N]) { GetString(name, out, N); }
  // The same text in a new zero-terminated block from CountedMalloc, for the caller to free
  // with CountedFree. A field without text (length 0 or another type) leaves *out as it was.
  void GetText(const char* name, char** out);

  // Name (at most 10 characters) and kind of the field at the index: 0 for N, 1 for C and M,
  // 2 for L; another type leaves kind as it was. False past the last field.
  bool GetFieldInfo(int32_t index, std::string& name, int32_t& kind);
  // The same field's name and its whole description, offset included.
  bool GetFieldInfo(int32_t index, std::string& name, DbfFieldInfo& info);

  // The field's bytes in the current record as they are stored, whatever its type.
  void GetRaw(const char* name, std::string& out);
  // Whether the current record carries the deletion mark '*'.
  bool Deleted() const;

  // Opens the memo file (the table name with FPT for its last three characters) once.
  void OpenMemo();

  // Errors are kept from now on instead of ending the program; Open clears the one kept.
  void ReportErrors() { mReportErrors = true; }
  bool Failed() const { return !mError.empty(); }
  // The first error met, in English: the file and what is wrong with it.
  const std::string& Error() const { return mError; }

  uint32_t RecordCount() const { return mRecordCount; }
  int32_t CurrentRecord() const { return mCurrentRecord; }
  int32_t FieldCount() const { return mFieldCount; }

private:
  // The fatal error of the prefix and the name, or, when reporting, keeps the name and reason.
  void Fail(const char* prefix, const std::string& name, const std::string& reason);
  void FreeBuffers();
  const uint8_t* FieldBytes(const DbfFieldInfo& info) const { return mRecordBuffer + info.offset; }
  // The memo block number that an M field of the current record holds.
  uint32_t MemoBlock(const DbfFieldInfo& info) const;
  // Opens the memo file and checks that the memo block lies within it: its text length, or
  // fatal for damage. The stream is then placed at the text.
  uint32_t LocateMemo(uint32_t block);

  uint32_t mRecordCount = 0;
  int32_t mCurrentRecord = -1;
  int32_t mFieldCount = 0;
  cRefPtr<Stream> mTableStream;
  uint32_t mMemoBlockSize = 0;
  char* mFileName = nullptr;
  uint8_t* mRecordBuffer = nullptr;
  uint8_t* mHeaderBuffer = nullptr;
  uint16_t mHeaderLength = 0;
  uint16_t mRecordLength = 0;
  cRefPtr<Stream> mMemoStream;
  // Bytes in the memo file, measured when it is opened.
  int64_t mMemoSize = 0;
  bool mReportErrors = false;
  std::string mError;
};

// The memo file of a table: its name with FPT for its last three characters.
std::string DbfMemoFileName(const std::string& tableName);

// What a binding stores: the same codes that GetFieldInfo reports, and hundredths as a float.
enum DbfBindingKind : int32_t {
  kDbfInt = 0,      // int32_t, GetInt
  kDbfString = 1,   // std::string, the field's text
  kDbfBool = 2,     // one byte, 1 for a field starting with 'T'
  kDbfHundreds = 3, // float, GetInt / 100
};

struct DbfBinding {
  int32_t kind = 0;
  // Bytes from the start of the caller's record.
  int32_t offset = 0;
};

// Binds field names to members of a loader's record type, then fills one record per row.
class DbfFieldMap {
public:
  // Field name (case-sensitive, byte order) to binding.
  std::map<std::string, DbfBinding> bindings;
  // The table to read from; set by the user after opening it, not owned.
  DbfTable* table = nullptr;

  // A name already bound keeps its first binding.
  void Bind(const std::string& name, int32_t kind, const void* record, const void* member);
  void Bind(const std::string& name, int32_t kind, int32_t offset);

  // Goes to the record (> 0), to the next one (< 0) or stays (0), then stores every bound field
  // into the destination. False at the end of the table, storing nothing.
  bool ReadRecord(int32_t record, void* destination);
};
