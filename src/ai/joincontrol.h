// Join rules of a forming group: which units may still join and how many places each unit class
// has open. The nine unit classes are shared with the computer player's production planning.
#pragma once

#include "ai/exactproduct.h"
#include "ai/taccmd.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>

class cPlayer;
class cUnit;

// 0 other, 1 to 3 the person type's attack kind, 4 flyers, 5 ships, 6 spell casters,
// 7 workers, 8 types 418 and 323. A type the table does not hold is class 0.
int32_t GetUnitTypeClass(int32_t personType);

// The base of the two rules; persistent first, counted second.
class cJoinControl : public cSerializable, public cRefCounted {
public:
  void DestroyInstance(cSerializable* p) override { delete p; }
  virtual bool CanJoin(cTacCmd& command, cUnit& unit) = 0;
  // Fills the open places per class; the result carries no meaning.
  virtual int32_t GetOpenQuota(cTacCmd& command, int32_t quota[kUnitClasses]) = 0;
};

// Admits every unit.
class cGroupJoinControl : public cJoinControl {
public:
  std::string GetTypeName() override { return "cGroupJoinControl"; }
  // u8 version 1 (another throws -10).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cGroupJoinControl; }
  void Clear() override {}
  bool CanJoin(cTacCmd&, cUnit&) override { return true; }
  int32_t GetOpenQuota(cTacCmd& command, int32_t quota[kUnitClasses]) override;
};

// Keeps a quota per unit class; places the home town cannot produce go to classes it can.
class cTypedJoinControl : public cJoinControl {
public:
  std::string GetTypeName() override { return "cTypedJoinControl"; }
  // u8 version 1, u32 count (9), count i32 quotas. Loading zeroes the quotas first; more than
  // nine throws -3, another version -10.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTypedJoinControl; }
  void Clear() override;
  // Flyers always; others while their class has an open place.
  bool CanJoin(cTacCmd& command, cUnit& unit) override;
  int32_t GetOpenQuota(cTacCmd& command, int32_t quota[kUnitClasses]) override;

  int32_t quotas[kUnitClasses] = {};
};

// A typed rule for a new attack group of the player, sized by its ArmySizeTarget, which size
// receives.
void CreateTypedJoinControl(cRefPtr<cJoinControl>& rule, const cPlayer& player, int32_t& size);
