// The dBASE table and FPT memo writer.
#include "utils/dbfwriter.h"

#include "platform/files.h"
#include "utils/dbf.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kWriterDescriptorSize = 32;
// The reader compares the first 10 bytes of a descriptor's name, so a longer name could not be
// told from its first 10 characters.
constexpr size_t kMaxNameLength = 10;

// Least significant byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The
// table's header and its binary memo pointers use this order.
std::string Le32(uint32_t value) {
  std::string out(4, '\0');
  for (size_t i = 0; i < 4; ++i)
    out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string Le16(uint16_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

// Most significant byte first, as the memo file stores its numbers; the reader's ReadBe32 is the
// counterpart.
std::string Be32(uint32_t value) {
  std::string out(4, '\0');
  for (size_t i = 0; i < 4; ++i)
    out[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  return out;
}

bool WriterIsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, then digits with at most one decimal point and at least one digit: "-12.5" and
// ".5" pass, "1.2.3" fails at its second point and "+." for want of a digit. Blanks and exponents
// are refused.
bool ValidNumber(const std::string& text) {
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  size_t digits = 0;
  size_t points = 0;
  for (; i < text.size(); ++i) {
    if (WriterIsDigit(text[i]))
      ++digits;
    else if (text[i] == '.' && ++points == 1)
      continue;
    else
      return false;
  }
  return digits > 0;
}

// Why the value cannot stand in the field, or null when it can. Memo texts have no length limit.
const char* ValueProblem(const DbfFieldSpec& field, const std::string& value) {
  // Tested before the early return below, so that memo texts are covered too.
  if (value.find('\0') != std::string::npos)
    return "holds a zero byte, where the reader's text ends";
  // An empty value suits every type: Encode writes it as blanks, or as a blank memo pointer.
  if (value.empty() || field.type == 'M')
    return nullptr;
  if (value.size() > field.length)
    return "is longer than the field";
  switch (field.type) {
  case 'N':
  case 'F':
    return ValidNumber(value) ? nullptr : "is not a number";
  case 'L':
    return value.size() == 1 && std::string("TtFfYyNn?").find(value[0]) != std::string::npos
               ? nullptr
               : "is not a logical value (one of T, F, Y, N, ?)";
  case 'D':
    return value.size() == 8 && std::all_of(value.begin(), value.end(), WriterIsDigit)
               ? nullptr
               : "is not a date of eight digits";
  default:
    return nullptr;
  }
}

// Why the field cannot be stored and read back, or null when it can.
const char* FieldProblem(const DbfFieldSpec& field) {
  const std::string& name = field.name;
  // FindField turns the requested name into upper case but compares the descriptor's bytes as they
  // stand, so a lower-case letter stored here would never match.
  if (name.empty() || name.size() > kMaxNameLength)
    return "a field name has 1 to 10 characters";
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || WriterIsDigit(c) || c == '_'))
      return "a field name holds only upper-case letters, digits and '_', the names the reader can find";
  if (WriterIsDigit(name[0]))
    return "a field name does not start with a digit";
  if (field.decimals != 0 && field.type != 'N' && field.type != 'F')
    return "only N and F fields have decimals";
  switch (field.type) {
  case 'C':
    return field.length >= 1 ? nullptr : "a C field has at least 1 byte";
  case 'N':
  case 'F':
    if (field.length < 1)
      return "an N or F field has at least 1 byte";
    return field.decimals < field.length ? nullptr : "a number has fewer decimals than its length";
  case 'L':
    return field.length == 1 ? nullptr : "an L field has 1 byte";
  case 'D':
    return field.length == 8 ? nullptr : "a D field has 8 bytes";
  // These are the two pointer forms DbfMemoPointer produces: 4 binary bytes, or decimal text in 10
  // bytes.
  case 'M':
    return field.length == 4 || field.length == 10 ? nullptr : "an M field has 4 or 10 bytes";
  default:
    return "the field types are C, N, F, L, D and M";
  }
}

// Closes both files, replacing the targets only when every write went through.
bool FinishFiles(FILE* table, FILE* memo, bool written) {
  if (!written) {
    for (FILE* file : {table, memo})
      if (file != nullptr) {
        // Must come before fclose, after which the FILE may no longer be used.
        platform::AbandonFile(file);
        std::fclose(file);
      }
    return false;
  }
  // The memo is closed first, while the table can still be abandoned: a table must not replace its
  // target when the memo its pointers refer to failed to close.
  bool closed = memo == nullptr || std::fclose(memo) == 0;
  if (!closed) {
    platform::AbandonFile(table);
    std::fclose(table);
    return false;
  }
  return std::fclose(table) == 0;
}

// The flush brings out errors of buffered data here, before FinishFiles has to decide whether the
// targets are replaced.
bool WriteAll(FILE* file, const std::string& bytes) {
  return file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
         std::fflush(file) == 0;
}

} // namespace

// The fixed part, one descriptor per field and the closing 0x0D byte. Three fields give 32 + 96 +
// 1 = 129, from which the reader gets back (129 - 33) / 32 = 3.
size_t DbfHeaderLength(size_t fieldCount) { return kWriterDescriptorSize + kWriterDescriptorSize * fieldCount + 1; }

size_t DbfRecordLength(const std::vector<DbfFieldSpec>& fields) {
  // Starts at 1 for the deletion flag in front of the fields.
  size_t length = 1;
  for (const DbfFieldSpec& field : fields)
    length += field.length;
  return length;
}

// The count and lengths are written as given, not checked against the fields. The fixed part adds
// up to 4 + 4 + 2 + 2 + 20 = 32 bytes and each descriptor to 11 + 1 + 4 + 1 + 1 + 14 = 32, which
// puts type, length and decimals at bytes 11, 16 and 17, where the reader looks for them.
std::string DbfHeaderBytes(const std::vector<DbfFieldSpec>& fields, uint32_t recordCount,
                           uint16_t headerLength, uint16_t recordLength) {
  const bool hasMemo =
      std::any_of(fields.begin(), fields.end(), [](const DbfFieldSpec& f) { return f.type == 'M'; });
  // FoxPro 2 with an FPT memo file, or dBASE III without one; last updated 2025-01-01.
  std::string out{static_cast<char>(hasMemo ? 0xF5 : 0x03), 125, 1, 1};
  out += Le32(recordCount);
  out += Le16(headerLength);
  out += Le16(recordLength);
  out += std::string(20, '\0');
  uint32_t offset = 1;
  for (const DbfFieldSpec& field : fields) {
    const std::string name = field.name.substr(0, 11);
    std::string descriptor = name + std::string(11 - name.size(), '\0');
    descriptor += field.type;
    // The field's offset in the record, which FoxPro readers take from here.
    descriptor += Le32(offset);
    descriptor += static_cast<char>(field.length);
    descriptor += static_cast<char>(field.decimals);
    descriptor += std::string(14, '\0');
    out += descriptor;
    offset += field.length;
  }
  out += '\x0D';
  return out;
}

// The result is exactly field.length bytes: a longer value is cut, a shorter one padded with
// blanks. "42" in an N field of 5 bytes becomes three blanks and "42".
std::string DbfFieldBytes(const DbfFieldSpec& field, const std::string& value) {
  const std::string text = value.substr(0, field.length);
  const std::string padding(field.length - text.size(), ' ');
  const bool rightAligned = field.type == 'N' || field.type == 'F' || field.type == 'M';
  return rightAligned ? padding + text : text + padding;
}

std::string DbfMemoPointer(uint32_t block, uint8_t fieldLength) {
  return fieldLength == 4 ? Le32(block) : std::to_string(block);
}

std::string FptHeaderBytes(uint32_t nextFreeBlock, uint32_t blockSize) {
  return Be32(nextFreeBlock) + Be32(blockSize);
}

// The stated length counts the text alone, not the 8 bytes before it; LocateMemo adds those itself
// when it checks the block's end.
std::string FptMemoBytes(uint32_t statedLength, const std::string& text) {
  return Be32(1) + Be32(statedLength) + text;
}

// All fields must be added before the first record, because Encode indexes every record's values
// by the final field list.
bool DbfWriter::AddField(const DbfFieldSpec& field, std::string& error) {
  if (const char* problem = FieldProblem(field)) {
    error = "field " + field.name + ": " + problem;
    return false;
  }
  for (const DbfFieldSpec& other : mFields)
    if (other.name == field.name) {
      error = "field " + field.name + ": a second field of that name, which the reader would never find";
      return false;
    }
  // Both lengths are 16-bit numbers in the header, and Encode narrows them on the strength of this
  // check. The header alone allows 2046 fields: 33 + 32 * 2046 = 65505.
  if (DbfHeaderLength(mFields.size() + 1) > 0xFFFF || DbfRecordLength(mFields) + field.length > 0xFFFF) {
    error = "field " + field.name + ": the table has too many fields for its header or record";
    return false;
  }
  mFields.push_back(field);
  return true;
}

// Values come in field order, one per field. The record is stored only after all of them pass, so
// a refused one leaves the writer unchanged.
bool DbfWriter::AddRecord(const std::vector<std::string>& values, bool deleted, std::string& error) {
  if (values.size() != mFields.size()) {
    error = std::to_string(values.size()) + (values.size() == 1 ? " value for " : " values for ") +
            std::to_string(mFields.size()) + " fields";
    return false;
  }
  if (mRecords.size() == 0xFFFFFFFFu) {
    error = "too many records";
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (const char* problem = ValueProblem(mFields[i], values[i])) {
      error = "field " + mFields[i].name + ": the value \"" + values[i] + "\" " + problem;
      return false;
    }
  mRecords.push_back({values, deleted});
  return true;
}

bool DbfWriter::HasMemo() const {
  return std::any_of(mFields.begin(), mFields.end(), [](const DbfFieldSpec& f) { return f.type == 'M'; });
}

void DbfWriter::Encode(std::string& table, std::string& memo) const {
  memo.clear();
  // The header's space is reserved first, so block numbers count from the start of the file; its
  // contents follow at the end.
  if (HasMemo())
    memo.assign(kMemoHeaderSize, '\0');
  table = DbfHeaderBytes(mFields, static_cast<uint32_t>(mRecords.size()),
                         static_cast<uint16_t>(DbfHeaderLength(mFields.size())),
                         static_cast<uint16_t>(DbfRecordLength(mFields)));
  for (const Record& record : mRecords) {
    table += record.deleted ? '*' : ' ';
    for (size_t i = 0; i < mFields.size(); ++i) {
      const DbfFieldSpec& field = mFields[i];
      const std::string& value = record.values[i];
      if (field.type != 'M') {
        table += DbfFieldBytes(field, value);
        continue;
      }
      // An empty memo takes no block: its pointer stays blank (0 in the binary form).
      if (value.empty()) {
        table += field.length == 4 ? DbfMemoPointer(0, 4) : DbfFieldBytes(field, "");
        continue;
      }
      // The memo's size is kept a multiple of the block size, so this division gives the block
      // where the new text starts.
      const uint32_t block = static_cast<uint32_t>(memo.size() / kMemoBlockSize);
      memo += FptMemoBytes(static_cast<uint32_t>(value.size()), value);
      // Rounds up to whole blocks. With blocks of 64 bytes, a text of 100 takes 108 bytes with its
      // prefix and is filled to 128.
      memo.resize((memo.size() + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize, '\0');
      table += DbfFieldBytes(field, DbfMemoPointer(block, field.length));
    }
  }
  table += kDbfEndMarker;
  // Written last, since the next free block is known only once every text is placed.
  if (!memo.empty())
    memo.replace(0, 8, FptHeaderBytes(static_cast<uint32_t>(memo.size() / kMemoBlockSize), kMemoBlockSize));
}

bool DbfWriter::Write(const std::string& root, const std::string& tableName, std::string& error) const {
  std::string table;
  std::string memo;
  Encode(table, memo);
  // The reader finds the memo file in any letter case; other programs on case-sensitive systems
  // look for the case of the table's extension.
  std::string memoName = DbfMemoFileName(tableName);
  // The last letter of the name decides: "items.dbf" gets "items.fpt", "ITEMS.DBF" keeps
  // "ITEMS.FPT". The name always ends in the three letters DbfMemoFileName appended, so the
  // position is valid.
  if (!tableName.empty() && tableName.back() >= 'a' && tableName.back() <= 'z')
    memoName.replace(memoName.size() - 3, 3, "fpt");
  FILE* tableFile = platform::OpenFile(root, tableName, "wb");
  if (tableFile == nullptr) {
    error = tableName + ": cannot be written: " + platform::ErrorText(platform::LastErrorCode());
    return false;
  }
  FILE* memoFile = nullptr;
  if (HasMemo()) {
    memoFile = platform::OpenFile(root, memoName, "wb");
    if (memoFile == nullptr) {
      error = memoName + ": cannot be written: " + platform::ErrorText(platform::LastErrorCode());
      // The table file is already open, so it is abandoned here rather than left to replace its
      // target without a memo file.
      FinishFiles(tableFile, nullptr, false);
      return false;
    }
  }
  const bool written = WriteAll(tableFile, table) && (memoFile == nullptr || WriteAll(memoFile, memo));
  if (!FinishFiles(tableFile, memoFile, written)) {
    error = tableName + ": the table could not be written completely";
    return false;
  }
  return true;
}
