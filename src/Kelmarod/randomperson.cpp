// The random person type of a race.
#include "Kelmarod/randomperson.h"

#include "Kelmarod/game.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "platform/runtimerandom.h"
#include "utils/appservices.h"

#include <vector>

int32_t PickRandomPersonType(int32_t race) {
  // Every qualifying row is a candidate, however many there are.
  std::vector<int32_t> ids;
  for (int32_t id = 1; id < gGame.PersonTypeCount; ++id) {
    const cPersonType* row = gGame.PersonTypes[id].Get();
    if (row == nullptr || row->Id == 0 || row->Race == nullptr || row->Race->Id != race || row->Air_unit != 0)
      continue;
    if (row->Id == 101 || row->Id == 3 || row->Id == 4)
      continue;
    ids.push_back(row->Id);
  }
  if (ids.empty()) {
    // A race without a person type to make is damage in the tables; the caller gets none.
    CrashSave();
    return 0;
  }
  return ids[static_cast<size_t>(RuntimeRand()) % ids.size()];
}
