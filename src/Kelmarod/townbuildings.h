// The walk over a town's buildings that the town code and its natives share: the live units of
// the world's building list whose building part names the town, in list order.
#pragma once

#include "Kelmarod/house.h"
#include "SGO/sgo.h"
#include "SGO/units.h"

template <typename Visit> void ForEachTownBuilding(const cTown* town, Visit visit) {
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->building != nullptr && unit->building->info[0].town == town)
      visit(*unit);
}
