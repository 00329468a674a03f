// The deployers and affectors that a unit's lists hold, as far as the unit code reads them: an
// aura is a conditional deployer whose affector changes soldiers' properties by a row of the
// influence table. Their behaviour and saved forms come with the affector code.
#pragma once

#include "utils/refcounted.h"

#include <string>

class cVlivType;

// Something a unit's affector list holds; its class name tells its kind.
class cUnitAffector : public cRefCounted {
public:
  virtual std::string GetTypeName() const = 0;
};

// Changes the properties of the soldiers it reaches by an influence row.
class cChangeSoldiersProperty : public cUnitAffector {
public:
  std::string GetTypeName() const override { return "cChangeSoldiersProperty"; }
  cVlivType* influence = nullptr;
};

// Something a unit's deployer list holds.
class cUnitDeployer : public cRefCounted {
public:
  virtual std::string GetTypeName() const = 0;
};

// Deploys its affector while its condition holds.
class cConditionalDeployer : public cUnitDeployer {
public:
  std::string GetTypeName() const override { return "cConditionalDeployer"; }
  cRefPtr<cUnitAffector> affector;
};
