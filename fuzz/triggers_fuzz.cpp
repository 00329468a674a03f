// The map triggers' manager as a saved game carries it, read with the prototype of every trigger
// kind registered. A load either fails with one of its codes (damage -1, a class that is no
// trigger or none registered -2, a bad version -10) or gives a table of triggers; such a table
// saved again loads and saves to the same bytes.
#include "fuzzsupport.h"

#include "Kelmarod/savedgame.h"
#include "natives/trigger.h"
#include "natives/triggerkinds.h"
#include "utils/serialarchive.h"

#include <memory>
#include <string>
#include <vector>

namespace triggers_fuzz {

namespace {

constexpr const char* kInput = "triggers.bin";
constexpr const char* kResaved = "resaved.bin";

std::vector<std::unique_ptr<cSerializable>>& Prototypes() {
  static std::vector<std::unique_ptr<cSerializable>> prototypes;
  if (prototypes.empty())
    for (const SavedGamePrototypeRow& row : TriggerPrototypeRows())
      prototypes.push_back(row.make());
  return prototypes;
}

// Loads the file into the manager; true when it loaded whole, with nothing left over.
bool Load(const char* name, TriggerManager& manager) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(name, 1));
  bool complete = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    for (const auto& prototype : Prototypes())
      archive.RegisterPrototype(prototype.get());
    try {
      archive.SerializeObject(manager);
      complete = buffer->Remaining() == 0;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
    }
  }
  buffer->Close();
  return complete;
}

std::string Save(TriggerManager& manager) {
  cRefPtr<fuzz::MemorySaveBuffer> buffer = new fuzz::MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  archive.SerializeObject(manager);
  return buffer->bytes;
}

void CheckLoaded(const TriggerManager& manager) {
  uint32_t lastId = 0;
  for (const TriggerEntry& entry : manager.table) {
    MOK_FUZZ_CHECK(entry.trigger && entry.trigger->GetTypeName() != "Trigger");
    MOK_FUZZ_CHECK(entry.id >= lastId);
    lastId = entry.id;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::WriteFile(kInput, data, size);
  TriggerManager first;
  if (!Load(kInput, first))
    return 0;
  CheckLoaded(first);

  const std::string saved = Save(first);
  fuzz::WriteFile(kResaved, saved);
  TriggerManager second;
  MOK_FUZZ_CHECK(Load(kResaved, second));
  CheckLoaded(second);
  MOK_FUZZ_CHECK(Save(second) == saved);
  return 0;
}

}  // namespace triggers_fuzz
