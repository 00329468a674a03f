// The language text file as the start-up loads it: a translation, then the master file in
// fill-in mode, with the name list rebuilt from DATA/names.dbf after each. The input is the
// translation, then the separator line and the master file; without a separator only the
// translation is loaded. The names table is a fixed, sound one: its damage is the DBF target's.
#include "fuzzsupport.h"

#include "scripting/language.h"
#include "scripting/scriptscope.h"

#include <cstring>
#include <iterator>
#include <string>

namespace language_fuzz {

namespace {

constexpr const char* kTranslation = "DATA/!english.txt";
constexpr const char* kMaster = "DATA/!cesky.txt";

// DATA/names.dbf with the fields Name (C 31) and Typ_Race (N 2): names that are keys of the seeds
// and names that are none.
std::string NamesTable() {
  const char* const names[][2] = {{"lJmeno1", "1"}, {"Petr", "3"}, {"lJmeno2", "15"}, {"lOk", "8"}};
  const uint16_t headerLength = 32 + 2 * 32 + 1;
  const uint16_t recordLength = 1 + 31 + 2;
  std::string table(32, '\0');
  table[0] = 0x03;
  table[4] = static_cast<char>(std::size(names));
  table[8] = static_cast<char>(headerLength & 0xFF);
  table[9] = static_cast<char>(headerLength >> 8);
  table[10] = static_cast<char>(recordLength);
  auto field = [&table](const char* name, char type, uint8_t length) {
    std::string descriptor(32, '\0');
    std::memcpy(descriptor.data(), name, std::strlen(name));
    descriptor[11] = type;
    descriptor[16] = static_cast<char>(length);
    table += descriptor;
  };
  field("NAME", 'C', 31);
  field("TYP_RACE", 'N', 2);
  table += '\r';
  for (const auto& row : names) {
    std::string name = row[0];
    std::string race = row[1];
    table += ' ' + name + std::string(31 - name.size(), ' ') + std::string(2 - race.size(), ' ') + race;
  }
  table += '\x1A';
  return table;
}

void Load(bool withMaster) {
  gLang.Load(kTranslation, false);
  if (withMaster)
    gLang.Load(kMaster, true);
}

// What the table must hold after any load: filled slots without gaps, every key found again and
// bound in the global script scope, names cut to their field.
void CheckTable() {
  const int32_t count = gLang.Count();
  MOK_FUZZ_CHECK(count >= 0 && count <= cLang::kSlotCount);
  for (int32_t i = 0; i < count; ++i) {
    const cLang::Pair& pair = gLang.Slot(i);
    MOK_FUZZ_CHECK(pair.key != nullptr && pair.text != nullptr);
    MOK_FUZZ_CHECK(std::strlen(pair.key) <= static_cast<size_t>(cLang::kMaxKeyBytes));
    MOK_FUZZ_CHECK(gLang.GetText(pair.key) != nullptr);
    cRefPtr<ScriptObject> bound;
    MOK_FUZZ_CHECK(gScriptGlobals.FindName(bound, pair.key));
  }
  MOK_FUZZ_CHECK(gLang.GetTextOrKey("") != nullptr);
  for (int32_t i = 0; i < gLang.NameCount(); ++i)
    MOK_FUZZ_CHECK(std::memchr(gLang.Names()[i].name, 0, sizeof gLang.Names()[i].name) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::MakeDirectory("DATA");
  fuzz::WriteFile("DATA/names.dbf", NamesTable());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const fuzz::InputPair files = fuzz::SplitInput(data, size);
  fuzz::WriteFile(kTranslation, files.first);
  if (files.hasSecond)
    fuzz::WriteFile(kMaster, files.second);
  const bool fatal = fuzz::RunGuarded([&] { Load(files.hasSecond); });
  // Only a table that is full ends a load with the fixed names table.
  MOK_FUZZ_CHECK(!fatal || gLang.Count() == cLang::kSlotCount);
  CheckTable();
  gLang.Free();
  gScriptGlobals.ClearNames();
  return 0;
}

}  // namespace language_fuzz
