// The standing work order of a worker: where it works and what kind of work it is. Setting it
// from a cell and re-issuing it come with the work-order code; this is the record.
#pragma once

#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>

class cWork : public cSerializable {
public:
  std::string GetTypeName() override { return "cWork"; }
  // u32 version 1, kind, cell, target handle, owner slot + 1, order flag. A version other than 1
  // fails (-10); an owner slot outside the unit table fails as damage (-1).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cWork; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Empties the target and forgets the owner; kind, cell and flag stay.
  void Clear() override {
    target.Reset();
    owner = nullptr;
  }

  // Stores the cell, the kind and the order flag and empties the target.
  void Set(int32_t newX, int32_t newY, int32_t newKind, bool flag) {
    x = newX;
    y = newY;
    kind = newKind;
    orderFlag = flag;
    target.Reset();
  }

  int32_t kind = 0; // 0 none, 1 mine, 2 fell a tree, 3 work at a building, 4 gather a resource
  int32_t x = 0;
  int32_t y = 0;
  UnitHandle target;
  cUnit* owner = nullptr;
  bool orderFlag = false;
};
