// A unit's auras: conditional deployers whose affector changes soldiers' properties by an
// influence row. The map loader gives units their auras and the interface asks for them.
#include "Kelmarod/game.h"
#include "Kelmarod/upgrade.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"

cRefCounted* cUnit::AttachAura(int32_t influenceRow) {
  // Rows come from map files and building rows: one outside the influence table has no aura.
  if (influenceRow <= 0)
    return nullptr;
  cVlivType* row = VlivRowById(influenceRow);
  if (row == nullptr)
    return nullptr;
  return AttachAuraDeployer(*row, *this);
}

void cUnit::RemovePropertyDeployers(int32_t influenceId) {
  if (influenceId < 0)
    return;
  deployers.remove_if([&](const cRefPtr<cRefCounted>& entry) {
    return PropertyDeployerInfluence(entry.Get()) == influenceId;
  });
}

bool cUnit::HasPropertyDeployer(int32_t influenceId) const {
  for (const cRefPtr<cRefCounted>& entry : deployers)
    if (PropertyDeployerInfluence(entry.Get()) == influenceId)
      return true;
  return false;
}
