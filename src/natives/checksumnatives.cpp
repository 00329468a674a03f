// The checksum of the rule tables: per row, the columns in field order are added into a word
// that is rotated left by one bit after each column; the rows' words are added up.
#include "natives/checksumnatives.h"

#include "scripting/nativeargs.h"
#include "utils/dbf.h"

#include <vector>

namespace {

// The rule tables, in the order they are summed.
constexpr const char* kRuleTables[] = {
    "data/anims.dbf",  "data/building.dbf", "data/efects.dbf",  "data/hero.dbf",    "data/items.dbf",
    "data/objects.dbf", "data/perks.dbf",   "data/person.dbf",  "data/races.dbf",   "data/restore.dbf",
    "data/spell.dbf",  "data/upgrade.dbf",  "data/vliv.dbf",
};

// The text with its terminating zero in a zeroed buffer of (length + 8) bytes rounded down to
// whole words, added up as little-endian words.
uint32_t TextWords(const std::string& text) {
  std::vector<uint8_t> buffer(text.begin(), text.end());
  buffer.resize((text.size() + 8) & ~size_t{3}, 0);
  const size_t size = buffer.size();
  uint32_t sum = 0;
  for (size_t i = 0; i < size; i += 4)
    sum += buffer[i] | uint32_t{buffer[i + 1]} << 8 | uint32_t{buffer[i + 2]} << 16 | uint32_t{buffer[i + 3]} << 24;
  return sum;
}

} // namespace

uint32_t DbfChecksum(const std::string& tableName, std::vector<sChecksumField>& fields) {
  DbfFieldMap map;
  for (sChecksumField& field : fields) {
    void* slot = field.kind == kDbfInt ? static_cast<void*>(&field.integer)
                 : field.kind == kDbfString ? static_cast<void*>(&field.text)
                                            : static_cast<void*>(&field.logical);
    map.Bind(field.name, field.kind, fields.data(), slot);
  }
  DbfTable table;
  table.ReportErrors();
  table.Open(tableName.c_str());
  map.table = &table;
  uint32_t total = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!map.ReadRecord(0, fields.data()) || table.Failed())
      return 0;
    uint32_t h = 0;
    for (const sChecksumField& field : fields) {
      if (field.kind == kDbfInt)
        h += static_cast<uint32_t>(field.integer);
      else if (field.kind == kDbfString)
        h += TextWords(field.text);
      else if (field.logical != 0)
        h += 13;
      h = h << 1 | h >> 31;
    }
    total += h;
  }
  if (table.Failed())
    return 0;
  return total == 0 ? 0xFFFFFFFFu : total;
}

uint32_t ChecksumDbfFile(const std::string& tableName) {
  std::vector<sChecksumField> fields;
  int32_t count = 0;
  {
    DbfTable table;
    table.ReportErrors();
    table.Open(tableName.c_str());
    std::string name;
    DbfFieldInfo info;
    for (; table.GetFieldInfo(count, name, info); ++count) {
      sChecksumField field;
      field.name = name;
      if (info.type == 'C' || info.type == 'M')
        field.kind = kDbfString;
      else if (info.type == 'L')
        field.kind = kDbfBool;
      else if (info.type == 'N')
        field.kind = kDbfInt;
      else
        continue; // no kind of its own: dates, floats and the like take no part
      fields.push_back(std::move(field));
    }
  }
  // A table that could not be opened has no fields.
  return count == 0 ? 0 : DbfChecksum(tableName, fields);
}

int32_t NativeCalculateDataFileChecksum(ScriptCallContext*, ScriptConstant* result,
                                        const cRefPtr<ScriptExpressionList>&, uint32_t) {
  SetIntegerResult(result, 0);
  uint32_t sum = 0;
  for (const char* table : kRuleTables) {
    const uint32_t checksum = ChecksumDbfFile(table);
    if (checksum == 0)
      return 0;
    sum += checksum;
  }
  SetIntegerResult(result, static_cast<int32_t>(sum));
  return 0;
}
