// The dBASE table writer: the byte layout of a table and of its FPT memo file as the reader of
// dbf.h reads them, and DbfWriter, which checks a whole table before it writes both files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One field of a table as its descriptor states it.
struct DbfFieldSpec {
  std::string name;
  char type = 'C';
  uint8_t length = 0;
  uint8_t decimals = 0;
};

// The byte after the last record.
constexpr char kDbfEndMarker = 0x1A;

// 32 bytes of fixed header, 32 per field and the terminator byte.
size_t DbfHeaderLength(size_t fieldCount);
// The deletion flag plus the field lengths.
size_t DbfRecordLength(const std::vector<DbfFieldSpec>& fields);

// The fixed header, the descriptors and the terminator. The version byte says whether the
// table has a memo file; the date of last update is fixed, so one source gives one file.
// Names are stored as given, up to 11 bytes.
std::string DbfHeaderBytes(const std::vector<DbfFieldSpec>& fields, uint32_t recordCount,
                           uint16_t headerLength, uint16_t recordLength);

// A value as the field stores it: padded with blanks on the left for N, F and M fields (dBASE
// keeps numbers and memo block numbers right-aligned), on the right for the others. The value
// must not be longer than the field.
std::string DbfFieldBytes(const DbfFieldSpec& field, const std::string& value);

// What a memo field holds for a block: for a 4-byte field the block number as a little-endian
// u32, for any other length its decimal digits (the caller pads them to the field).
std::string DbfMemoPointer(uint32_t block, uint8_t fieldLength);

// The first eight bytes of a memo file: the next free block and the block size, big-endian.
std::string FptHeaderBytes(uint32_t nextFreeBlock, uint32_t blockSize);
// A memo block's content before its padding: type 1 (text), the stated length, the text.
std::string FptMemoBytes(uint32_t statedLength, const std::string& text);

// Collects a table's fields and records, refusing fields the reader could not find and values
// that do not fit their field (blanks at the end of a C value are the field's padding, which
// the reader cuts), and writes the table (and its FPT memo file when a field is a memo) through
// the replace-on-close file layer, so a failed write leaves the files that were there.
class DbfWriter {
public:
  // The block size and memo file header size that FoxPro writes.
  static constexpr uint32_t kMemoBlockSize = 64;
  static constexpr uint32_t kMemoHeaderSize = 512;

  // Names of up to 10 upper-case letters, digits and '_' (not a digit first), each once; the
  // types C, N and F (of at least 1 byte; a number with fewer decimals than its length), L (1),
  // D (8) and M (4 or 10). False, with the reason, for anything else.
  bool AddField(const DbfFieldSpec& field, std::string& error);
  // Values in field order, a memo field holding its text. Numbers are an optional sign and
  // digits with at most one '.'; logical values one of "TtFfYyNn?"; dates eight digits; every
  // one may be empty. No value may hold a zero byte.
  bool AddRecord(const std::vector<std::string>& values, bool deleted, std::string& error);

  bool HasMemo() const;
  const std::vector<DbfFieldSpec>& Fields() const { return mFields; }

  // The two files' bytes; the memo file is empty when no field is a memo.
  void Encode(std::string& table, std::string& memo) const;
  // Writes the table under the root, the memo file beside it as the reader names it (in lower
  // case when the table name ends in lower case).
  // False, with the reason, when a file cannot be written; neither file is then replaced.
  bool Write(const std::string& root, const std::string& tableName, std::string& error) const;

private:
  struct Record {
    std::vector<std::string> values;
    bool deleted = false;
  };
  std::vector<DbfFieldSpec> mFields;
  std::vector<Record> mRecords;
};
