// The spell behaviours' default cast checks and the choice of a spell's behaviour class by its
// Id.
#include "Kelmarod/kouzlo.h"

int32_t cSpellBehaviour::CanCastAtPosition(cUnit*, MapCoord) { return 0; }
int32_t cSpellBehaviour::CanCastOnUnit(cUnit*, cUnit*) { return 0; }

std::unique_ptr<cSpellBehaviour> CreateSpellBehaviour(cSpellType* row, int32_t id) {
  switch (id) {
  case 1:
    return std::make_unique<cSpellType1>(row);
  case 2:
  case 7:
  case 10:
  case 12:
  case 14:
  case 21:
  case 33:
    return std::make_unique<cSpellType2>(row);
  case 3:
    return std::make_unique<cSpellType3>(row);
  case 4:
  case 22:
    return std::make_unique<cSpellType4>(row);
  case 5:
    return std::make_unique<cSpellType5>(row, 6);
  case 15:
    return std::make_unique<cSpellType5>(row, 13);
  case 16:
    return std::make_unique<cSpellType5>(row, 14);
  case 6:
    return std::make_unique<cSpellType6>(row);
  case 8:
    return std::make_unique<cSpellType8>(row);
  case 9:
    return std::make_unique<cSpellType9>(row);
  case 11:
    return std::make_unique<cSpellType11>(row);
  case 13:
    return std::make_unique<cSpellType13>(row);
  case 17:
    return std::make_unique<cSpellType17>(row);
  case 18:
  case 24:
    return std::make_unique<cSpellType18>(row);
  case 19:
    return std::make_unique<cSpellType19>(row);
  case 23:
    return std::make_unique<cSpellType23>(row);
  case 25:
    return std::make_unique<cSpellType25>(row);
  case 26:
    return std::make_unique<cSpellType26>(row);
  case 27:
    return std::make_unique<cSpellType27>(row);
  case 28:
    return std::make_unique<cSpellType28>(row);
  case 29:
    return std::make_unique<cSpellType29>(row);
  case 30:
    return std::make_unique<cSpellType30>(row);
  case 31:
    return std::make_unique<cSpellType31>(row);
  case 32:
    return std::make_unique<cSpellType32>(row);
  case 34:
  case 35:
  case 36:
  case 37:
    return std::make_unique<cSpellType34>(row);
  case 38:
    return std::make_unique<cSpellType38>(row);
  case 39:
    return std::make_unique<cSpellType39>(row);
  case 40:
  case 41:
  case 42:
    return std::make_unique<cSpellType40>(row);
  default:
    return nullptr;
  }
}
