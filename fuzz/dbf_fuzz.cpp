// A dBASE table with its FPT memo file, read as the data-file checksum of network games reads
// every table: every field that GetFieldInfo reports bound in a field map and every record read,
// then each field through the getters the game's loaders use. The input is the table, then the
// separator line and the memo file; without a separator there is no memo file.
#include "fuzzsupport.h"

#include "utils/allocator.h"
#include "utils/dbf.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace dbf_fuzz {

namespace {

constexpr const char* kTable = "DATA/fuzz.dbf";
constexpr const char* kMemo = "DATA/fuzz.FPT";
// Every getter looks its field up linearly, so a table of many fields and records costs fields
// squared per record: the target reads this many records, then the last one and the end.
constexpr int32_t kRecordsRead = 64;

// One destination member per field, of every kind a binding can store.
struct FieldSlot {
  std::string text;
  int32_t number = 0;
  float hundreds = 0.0f;
  uint8_t flag = 0;
};

void ReadFields(DbfTable& table, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    char small[32];
    std::memset(small, 'x', sizeof small);
    table.GetString(name.c_str(), small);
    MOK_FUZZ_CHECK(std::memchr(small, 0, sizeof small) != nullptr || small[0] == 'x');
    char* text = nullptr;
    table.GetText(name.c_str(), &text);
    CountedFree(text);
    (void)table.GetInt(name.c_str());
    (void)table.GetBool(name.c_str());
  }
}

void ReadTable() {
  DbfTable table;
  table.Open(kTable);

  std::vector<std::string> names;
  std::vector<FieldSlot> slots(static_cast<size_t>(table.FieldCount()));
  DbfFieldMap map;
  map.table = &table;
  std::string name;
  for (int32_t i = 0; i < table.FieldCount(); ++i) {
    int32_t kind = kDbfHundreds;
    MOK_FUZZ_CHECK(table.GetFieldInfo(i, name, kind));
    FieldSlot& slot = slots[static_cast<size_t>(i)];
    const void* member = kind == kDbfInt      ? static_cast<const void*>(&slot.number)
                         : kind == kDbfString ? static_cast<const void*>(&slot.text)
                         : kind == kDbfBool   ? static_cast<const void*>(&slot.flag)
                                              : static_cast<const void*>(&slot.hundreds);
    map.Bind(name, kind, slots.data(), member);
    names.push_back(name);
  }
  int32_t unused = 0;
  MOK_FUZZ_CHECK(!table.GetFieldInfo(table.FieldCount(), name, unused));

  int32_t read = 0;
  for (bool more = map.ReadRecord(1, slots.data()); more && read < kRecordsRead;
       more = map.ReadRecord(-1, slots.data())) {
    ++read;
    ReadFields(table, names);
  }
  MOK_FUZZ_CHECK(read == std::min<int64_t>(table.RecordCount(), kRecordsRead));

  const int32_t last = static_cast<int32_t>(std::min<uint32_t>(table.RecordCount(), INT32_MAX - 1));
  if (last > 0) {
    table.GoTo(last);
    MOK_FUZZ_CHECK(table.CurrentRecord() == last && !table.Eof());
    ReadFields(table, names);
    table.Next();
  }
  MOK_FUZZ_CHECK(table.Eof());
  MOK_FUZZ_CHECK(!map.ReadRecord(0, slots.data()));
  table.Close();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::MakeDirectory("DATA");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const fuzz::InputPair files = fuzz::SplitInput(data, size);
  fuzz::WriteFile(kTable, files.first);
  if (files.hasSecond)
    fuzz::WriteFile(kMemo, files.second);
  else
    std::remove((fuzz::Directory() + "/" + kMemo).c_str());
  fuzz::RunGuarded(ReadTable);
  return 0;
}

}  // namespace dbf_fuzz
