// The shot table as a saved game carries it, loaded against a fixed effect table. A load either
// fails with one of the reading codes (damage -1, a wrong class name -2, a bad version -10) or
// gives a table whose records name their own slots, loaded definitions, timers carrying their
// slots and cell blocks of the map's array, with the used records in the active list from the
// highest slot down; such a table saved again loads and saves to the same bytes.
#include "fuzzsupport.h"
#include "shottables.h"

#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <string>
#include <vector>

namespace shots_fuzz {

namespace {

constexpr const char* kInput = "shots.bin";
constexpr const char* kResaved = "resaved.bin";

using fuzz::MemorySaveBuffer;

// Loads the file into the world's table; true when it loaded whole, with nothing left over.
bool Load(const char* name) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(name, 1));
  bool complete = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    fuzz::RegisterShotLoadPrototypes(archive);
    try {
      gWorld.shots.Serialize(archive);
      complete = buffer->Remaining() == 0;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
    }
  }
  buffer->Close();
  return complete;
}

std::string Save() {
  cRefPtr<MemorySaveBuffer> buffer = new MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  gWorld.shots.Serialize(archive);
  return buffer->bytes;
}

void CheckLoaded() {
  const cShots& table = gWorld.shots;
  const cShot* head = &table.shots[0];
  MOK_FUZZ_CHECK(head->slot == 0);
  int32_t previous = cShots::kCapacity;
  int32_t linked = 0;
  for (const cShot* s = head->next; s != head; s = s->next) {
    MOK_FUZZ_CHECK(s >= table.shots && s < table.shots + cShots::kCapacity);
    MOK_FUZZ_CHECK(s->slot != 0 && s->slot < previous && s == &table.shots[s->slot]);
    MOK_FUZZ_CHECK(s->next->prev == s);
    previous = s->slot;
    ++linked;
  }
  int32_t used = 0;
  for (int32_t i = 0; i < cShots::kCapacity; ++i) {
    const cShot& s = table.shots[i];
    MOK_FUZZ_CHECK(s.slot == 0 || s.slot == i);
    if (s.slot != 0)
      ++used;
    else if (i != 0)
      MOK_FUZZ_CHECK(s.next == &s && s.prev == &s);
    MOK_FUZZ_CHECK(s.definition == nullptr || (s.definition >= gWorld.efects.definitions &&
                                               s.definition < gWorld.efects.definitions + cEfects::kCapacity &&
                                               s.definition->loaded != 0));
    MOK_FUZZ_CHECK(!s.timer || s.timer->tag == i);
    MOK_FUZZ_CHECK(s.cellBlock == nullptr ||
                   (s.cellBlock >= gWorld.mapa.shotBlocks.data() && s.cellBlock < gWorld.mapa.shotBlocks.data() + cMapa::kShotBlocks));
    MOK_FUZZ_CHECK(s.attachList == nullptr);
    MOK_FUZZ_CHECK(s.flight.shot == nullptr ||
                   (s.flight.shot > table.shots && s.flight.shot < table.shots + cShots::kCapacity));
    MOK_FUZZ_CHECK(!s.action || s.action->object == &s);
    MOK_FUZZ_CHECK(s.stepCount == 0 && s.seed == 16383 && s.seedStart == 16383);
  }
  MOK_FUZZ_CHECK(used == linked);
}

// Empties the table and lets the stopped timers leave the game's list.
void Reset() {
  gWorld.shots.RemoveAll();
  gGame.Timers.AdvanceMsClock(0);
  gGame.Timers.AdvanceGameTime(0, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::SetUpShotTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::SetUpShotTables();
  fuzz::WriteFile(kInput, data, size);
  const bool complete = Load(kInput);
  if (complete)
    CheckLoaded();
  if (!complete) {
    Reset();
    return 0;
  }
  const std::string saved = Save();
  fuzz::WriteFile(kResaved, saved);
  Reset();
  MOK_FUZZ_CHECK(Load(kResaved));
  CheckLoaded();
  MOK_FUZZ_CHECK(Save() == saved);
  Reset();
  return 0;
}

}  // namespace shots_fuzz
