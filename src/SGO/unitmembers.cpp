// The unit's script members and its own natives: the member map built at the first look-up from
// the move, the members of its soldier or building part and the members every unit has; the
// natives of the move, the named property map, the unit's game timer, its importance to the
// computer player, its sight circle mode, death or removal, a plain hit and attacking without
// moving.
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/house.h"
#include "Kelmarod/memberglue.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/rowmembers.h"
#include "Kelmarod/soldier.h"
#include "SGO/damageinfo.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "scripting/calls.h"
#include "scripting/memberids.h"
#include "scripting/nativeargs.h"
#include "utils/dbgsync.h"

#include <algorithm>

namespace {

// The first argument as an integer, and whether it was given.
bool OneInteger(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments, int32_t* out) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) != 1)
    return false;
  *out = ReadIntegerArg(value);
  return true;
}

// The amount of the hit that Smrt kills with.
constexpr int32_t kKillingHit = 10000;

// The part's members that the unit's table holds too, entered into it: the same bound values,
// so a unit and its part read and write the same fields. The building's race id stays the
// building's own member.
void TakePartMembers(cUnit& unit, const ScriptAutomaticBodkable& part, bool building) {
  const std::span<ScriptNonspecId* const> keys = MemberKeys(MemberTable::cUnit);
  for (const auto& [key, value] : part.members) {
    auto* id = static_cast<ScriptNonspecId*>(key.objectValue.Get());
    if (building && id == MemberId("IdRace"))
      continue;
    if (std::find(keys.begin(), keys.end(), id) != keys.end())
      unit.RegisterScriptMember(key, value);
  }
}

} // namespace

void cUnit::GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) {
  if (membersBuilt == 0)
    BuildScriptMembers();
  ScriptAutomaticBodkable::GetSubobject(context, result, key);
}

void cUnit::BuildScriptMembers() {
  ClearMembers();
  membersBuilt = 1;
  RegisterNativeMember(this, "MoveTo", &cUnit::NativeMoveTo);
  if (soldier != nullptr) {
    soldier->RegisterMembers(); // refreshes the soldier's counted town reference
    TakePartMembers(*this, *soldier, false);
    SetName("CUnit,Soldier");
  }
  if (building != nullptr) {
    building->RegisterMembers(); // refreshes the building's counted town reference
    TakePartMembers(*this, *building, true);
    SetName("CUnit,House");
  }
  RegisterNativeMember(this, "GetTimer", &cUnit::NativeGetTimer);
  BindRowMember(this, "PoziceX", &cellX);
  BindRowMember(this, "PoziceY", &cellY);
  BindRowMember(this, "Id", &slotIndex);
  BindRowMember(this, "Imortal", &invulnerable);
  BindRowMember(this, "AIEnabled", &AiDriven);
  const struct {
    MemberName name;
    ScriptNativeMethod<cUnit> method;
  } natives[] = {
      {"SetProperty", &cUnit::NativeSetProperty},
      {"GetProperty", &cUnit::NativeGetProperty},
      {"SetImportance", &cUnit::NativeSetImportance},
      {"SetVisCicleMode", &cUnit::NativeSetVisCicleMode},
      {"Smrt", &cUnit::NativeSmrt},
      {"Damage", &cUnit::NativeDamage},
      {"SetAttackNoMove", &cUnit::NativeSetAttackNoMove},
  };
  for (const auto& [name, method] : natives)
    RegisterNativeMember(this, name, method);
}

int32_t cUnit::NativeMoveTo(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  const int32_t x = count >= 1 ? ReadIntegerArg(values[0]) : 0;
  const int32_t y = count >= 2 ? ReadIntegerArg(values[1]) : 0;
  MoveToCell(x, y, 0, true);
  SetIntegerResult(result, 1);
  return 0;
}

int32_t cUnit::NativeSmrt(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                          uint32_t) {
  ScriptConstant value;
  if (EvaluateNativeArguments(context, 1, &value, arguments, true) >= 1) {
    // Any argument, even 0: taken away at once, without dying.
    const int32_t slot = static_cast<int32_t>(slotIndex);
    Remove();
    ViewUnchangedFlag = 0;
    gWorld.overlayCacheFlag = 0;
    Delete();
    gGame.Overlay.RemoveUnit(slot);
    return 0;
  }
  gSyncLog.RecordMark(__FILE__, __LINE__);
  cDamageInfo hit;
  hit.amount = kKillingHit;
  TakeDamage(&hit);
  return 0;
}

int32_t cUnit::NativeSetAttackNoMove(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t value = 0;
  OneInteger(context, arguments, &value);
  behaviour.attackNoMove = value != 0 ? 1 : 0;
  SetIntegerResult(result, behaviour.attackNoMove);
  return 0;
}

int32_t cUnit::NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetPropertyNative(properties, context, result, arguments);
}

int32_t cUnit::NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  SetPropertyNative(properties, context, result, arguments);
  return 0;
}

int32_t cUnit::NativeGetTimer(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                              uint32_t) {
  if (timer != nullptr)
    SetObjectResult(result, timer);
  else
    SetIntegerResult(result, 0);
  return 0;
}

int32_t cUnit::NativeSetImportance(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t value = 0;
  if (OneInteger(context, arguments, &value) && value >= 0 && value <= 2)
    importance = static_cast<uint32_t>(value);
  SetIntegerResult(result, static_cast<int32_t>(importance));
  return 0;
}

int32_t cUnit::NativeSetVisCicleMode(ScriptCallContext* context, ScriptConstant* result,
                                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  int32_t value = 0;
  if (OneInteger(context, arguments, &value) && value >= 0 && value <= 2)
    visCircleMode = static_cast<uint32_t>(value);
  UpdateSight(RelationToConsole(), -1, -1, -1, -1);
  SetIntegerResult(result, static_cast<int32_t>(visCircleMode));
  return 0;
}

int32_t cUnit::NativeDamage(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                            uint32_t) {
  int32_t amount = 0;
  OneInteger(context, arguments, &amount);
  gSyncLog.RecordInt(__FILE__, __LINE__, amount);
  cDamageInfo hit;
  hit.amount = amount;
  TakeDamage(&hit);
  return 0;
}
