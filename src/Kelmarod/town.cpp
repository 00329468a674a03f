// The town record's food count.
#include "Kelmarod/town.h"

#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "utils/utils.h"

int32_t cTown::GetFedPeople() const {
  int32_t fed = 0;
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    const cHouse* house = unit->building;
    if (house == nullptr || house->buildingType == nullptr || house->info[0].town != this)
      continue;
    if (house->info[0].buildCounter == house->buildingType->Doba)
      fed = WrapAdd(fed, house->buildingType->Jidlo);
  }
  for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
    const cSoldier* soldier = unit->soldier;
    if (soldier != nullptr && soldier->HomeTown == this && soldier->PersonRow != nullptr)
      fed = WrapAdd(fed, soldier->PersonRow->base.properties[8]);
  }
  return fed;
}
