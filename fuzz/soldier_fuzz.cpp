// The soldier part as a saved game carries it, loaded against rule tables, players and towns of
// a fixed size. A load either fails with one of the reading codes (damage -1, a wrong class
// name -2, an array index outside its table -5, a bad version -10) or gives a soldier whose
// arrays have the tables' sizes and whose references lie in the tables; such a soldier saved
// again loads and saves to the same bytes.
#include "fuzzsupport.h"
#include "soldiertables.h"

#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <string>
#include <vector>

namespace soldier_fuzz {

namespace {

constexpr const char* kInput = "soldier.bin";
constexpr const char* kResaved = "resaved.bin";

using fuzz::MemorySaveBuffer;

// Loads the file into the soldier; true when it loaded whole, with nothing left over.
bool Load(const char* name, cSoldier& soldier) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(name, 1));
  bool complete = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    try {
      soldier.Serialize(archive);
      complete = buffer->Remaining() == 0;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -5 || code == -10);
    }
  }
  buffer->Close();
  return complete;
}

std::string Save(cSoldier& soldier) {
  cRefPtr<MemorySaveBuffer> buffer = new MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  soldier.Serialize(archive);
  return buffer->bytes;
}

void CheckLoaded(const cSoldier& soldier) {
  MOK_FUZZ_CHECK(!soldier.MembersRegistered);
  // A loaded soldier's arrays have one entry per table row and one more, as a new soldier's.
  MOK_FUZZ_CHECK(soldier.PerkCount == SoldierPerkEntries() && soldier.Perks);
  MOK_FUZZ_CHECK(soldier.SpellCount == SoldierSpellEntries() && soldier.SpellActive && soldier.SpellAvailable &&
                 soldier.SpellSaved);
  MOK_FUZZ_CHECK(soldier.HomeTownRef.Get() == static_cast<const cRefCounted*>(soldier.HomeTown));
  MOK_FUZZ_CHECK(soldier.UnitPtr == nullptr ||
                 (soldier.UnitPtr >= &gWorld.objekty.units[0] && soldier.UnitPtr < &gWorld.objekty.units[kUnitTableSlots]));
  MOK_FUZZ_CHECK(!soldier.TalkText || soldier.TalkText->size() < 65536);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::SetUpSoldierTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::SetUpSoldierTables();
  fuzz::WriteFile(kInput, data, size);
  cSoldier first;
  if (!Load(kInput, first))
    return 0;
  CheckLoaded(first);

  const std::string saved = Save(first);
  fuzz::WriteFile(kResaved, saved);
  cSoldier second;
  MOK_FUZZ_CHECK(Load(kResaved, second));
  CheckLoaded(second);
  MOK_FUZZ_CHECK(Save(second) == saved);
  return 0;
}

}  // namespace soldier_fuzz
