// A unit's auras: conditional deployers whose affector changes soldiers' properties by an
// influence row. The map loader gives units their auras and the interface asks for them.
#include "Kelmarod/game.h"
#include "Kelmarod/upgrade.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitcreation.h"
#include "SGO/units.h"

namespace {

// The influence id of an aura in a deployer list, -1 for any other entry. Kinds are told by
// their class names, compared whole.
int32_t AuraInfluence(const cRefPtr<cRefCounted>& entry) {
  const auto* deployer = dynamic_cast<const cUnitDeployer*>(entry.Get());
  if (deployer == nullptr || deployer->GetTypeName() != "cConditionalDeployer")
    return -1;
  const cUnitAffector* affector = static_cast<const cConditionalDeployer*>(deployer)->affector.Get();
  if (affector == nullptr || affector->GetTypeName() != "cChangeSoldiersProperty")
    return -1;
  const cVlivType* row = static_cast<const cChangeSoldiersProperty*>(affector)->influence;
  return row != nullptr ? row->Id : -1;
}

} // namespace

cRefCounted* cUnit::AttachAura(int32_t influenceRow) {
  // Rows come from map files and building rows: one outside the influence table has no aura.
  if (influenceRow <= 0 || influenceRow > gGame.VlivTypeCount || !gGame.VlivTypes ||
      !gGame.VlivTypes[influenceRow] || gUnitCreationServices.attachAura == nullptr)
    return nullptr;
  return gUnitCreationServices.attachAura(*this, influenceRow);
}

void cUnit::RemovePropertyDeployers(int32_t influenceId) {
  if (influenceId < 0)
    return;
  deployers.remove_if([&](const cRefPtr<cRefCounted>& entry) { return AuraInfluence(entry) == influenceId; });
}

bool cUnit::HasPropertyDeployer(int32_t influenceId) const {
  for (const cRefPtr<cRefCounted>& entry : deployers)
    if (AuraInfluence(entry) == influenceId)
      return true;
  return false;
}
