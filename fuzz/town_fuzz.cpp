// The town as a saved game carries it, loaded against rule tables, players and towns of a fixed
// size. A load either fails with one of its codes (damage or an index outside its table -1, a
// bad version -10) or gives a town whose references lie in the tables and whose houses are unit
// slots; such a town saved again loads and saves to the same bytes.
#include "fuzzsupport.h"
#include "soldiertables.h"

#include "Kelmarod/town.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "utils/serialarchive.h"

#include <string>

namespace town_fuzz {

namespace {

constexpr const char* kInput = "town.bin";
constexpr const char* kResaved = "resaved.bin";

// Loads the file into the town; true when it loaded whole, with nothing left over.
bool Load(const char* name, cTown& town) {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(name, 1));
  bool complete = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    try {
      town.Serialize(archive);
      complete = buffer->Remaining() == 0;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -10);
    }
  }
  buffer->Close();
  return complete;
}

std::string Save(cTown& town) {
  cRefPtr<fuzz::MemorySaveBuffer> buffer = new fuzz::MemorySaveBuffer;
  buffer->Release();
  SerialArchive archive(buffer.Get(), 0, 0);
  town.Serialize(archive);
  return buffer->bytes;
}

void CheckLoaded(const cTown& town) {
  MOK_FUZZ_CHECK(town.RaceRow == nullptr ||
                 (town.RaceRow >= &gGame.Races[0] && town.RaceRow <= &gGame.Races[fuzz::kSoldierRaces]));
  MOK_FUZZ_CHECK(town.OwnerPlayer == nullptr || town.OwnerPlayer == gGame.PlayerAt(town.OwnerPlayer->ID));
  for (const cTown::HeroOffer& offer : town.HeroOffers)
    MOK_FUZZ_CHECK(offer.hero == nullptr || offer.hero == gGame.HeroTypes[offer.hero->Id].Get());
  for (int32_t slot : town.Houses)
    MOK_FUZZ_CHECK(slot >= 1 && slot < cObjekty::kFirstProbeSlot);
  MOK_FUZZ_CHECK(town.members.size() == 20);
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
  cRefPtr<cTown> first = AdoptRef(new cTown);
  if (!Load(kInput, *first))
    return 0;
  CheckLoaded(*first);

  const std::string saved = Save(*first);
  fuzz::WriteFile(kResaved, saved);
  cRefPtr<cTown> second = AdoptRef(new cTown);
  MOK_FUZZ_CHECK(Load(kResaved, *second));
  CheckLoaded(*second);
  MOK_FUZZ_CHECK(Save(*second) == saved);
  return 0;
}

}  // namespace town_fuzz
