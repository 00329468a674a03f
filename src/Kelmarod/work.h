// The standing work order of a worker: where it works and what kind of work it is (a mine, a
// tree, a building, a resource lying on the ground). It moves nobody itself: Update turns it
// into a unit order again whenever the computer player asks.
#pragma once

#include "SGO/unithandle.h"
#include "utils/serializable.h"

#include <cstdint>

struct MapCoord;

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

  // Stores the cell and the flag, empties the target and takes the kind from what the cell
  // holds as the owner sees it; a cell that gives no kind keeps the previous one.
  void SetAtCell(int32_t newX, int32_t newY, bool flag);
  // Re-issues the unit order of the kind (nothing while the owner defends): a building gone or
  // outside the working area ends kinds 1 and 3; a used-up tree or resource moves kinds 2 and
  // 4 to the nearest one within the owner's sight.
  void Update();

  int32_t kind = 0; // 0 none, 1 mine, 2 fell a tree, 3 work at a building, 4 gather a resource
  int32_t x = 0;
  int32_t y = 0;
  UnitHandle target;
  cUnit* owner = nullptr;
  bool orderFlag = false;
};

// The map things a worker gathers: a tree (a thing whose definition is of kind 1), and the
// resource things 129 to 134 that lie in a cell.
bool IsTreeThing(int32_t thing);
bool IsResourceThing(int32_t thing);

// The searches of a used-up work cell: the qualifying cell nearest to the centre within the
// square of the radius, each distance weighted by a draw of the run-time generator (the best
// keeps the unweighted distance); true when one was found. seeLive reads the live contents,
// otherwise the fog decides as for the console player. A resource cell lies free, or holds the
// worker itself, or a unit that is only passing.
bool FindNearestTreeCell(const MapCoord& centre, MapCoord& out, int32_t radius, bool seeLive);
bool FindNearestResourceCell(const MapCoord& centre, MapCoord& out, int32_t radius, int32_t workerSlot,
                             bool seeLive);
