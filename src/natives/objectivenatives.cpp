/*
 * Each native evaluates its script arguments into an Arguments object, hands them to the matching
 * Objectives function and returns 0. The two that add an objective also write its id to result;
 * the others leave result alone. Missing arguments never stop a call, because Text and Number
 * supply an empty text and 0 in their place.
 */
#include "natives/objectivenatives.h"

#include "Kelmarod/notes.h"
#include "natives/trigger.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/statements.h"

#include <cstdint>
#include <string>

namespace {

// The arguments of a native that reads at most N: the values given, or none at all when the
// call gave more than N.
template <int32_t N> struct Arguments {
  ScriptConstant values[N];
  int32_t count = 0;

  // Evaluation comes first, so the arguments' side effects happen even when the count is then
  // thrown away. AddTip with three arguments has N = 2 and 3 > 2, so count becomes 0 and the tip
  // gets two empty texts.
  Arguments(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& list) {
    count = EvaluateNativeArguments(context, N, values, list, true);
    if (list && list->Count() > static_cast<size_t>(N))
      count = 0;
  }
  std::string Text(int32_t i) const { return i < count ? ReadTextArg(values[i]) : std::string(); }
  int32_t Number(int32_t i) const { return i < count ? ReadIntegerArg(values[i]) : 0; }
};

// The id 0 is answered without a search, so a script that omits the trigger id links none.
Trigger* LinkedTrigger(int32_t id) { return id != 0 ? gTriggerManager.Find(static_cast<uint32_t>(id)) : nullptr; }

} // namespace

int32_t NativeAddHlavniUkol(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments<2> a(context, arguments);
  // The id is read straight from the returned pointer, so AddMain has to return an objective for
  // an empty text and a null trigger too.
  SetIntegerResult(result, static_cast<int32_t>(Objectives::AddMain(a.Text(0), LinkedTrigger(a.Number(1)))->id));
  return 0;
}

int32_t NativeAddNepovinyUkol(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments<2> a(context, arguments);
  SetIntegerResult(result,
                   static_cast<int32_t>(Objectives::AddOptional(a.Text(0), LinkedTrigger(a.Number(1)))->id));
  return 0;
}

int32_t NativeAddInfo(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                      uint32_t) {
  const Arguments<3> a(context, arguments);
  Objectives::AddInfo(a.Text(0), a.Text(1))->function = a.Text(2);
  return 0;
}

int32_t NativeAddTip(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                     uint32_t) {
  const Arguments<2> a(context, arguments);
  Objectives::AddTip(a.Text(0), a.Text(1));
  return 0;
}

int32_t NativeClearUkoly(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  Objectives::Clear();
  return 0;
}

int32_t NativeCleatInfoTipy(ScriptCallContext*, ScriptConstant*, const cRefPtr<ScriptExpressionList>&, uint32_t) {
  Objectives::ClearInfoTips();
  return 0;
}

int32_t NativeHlavniUkolSplnen(ScriptCallContext* context, ScriptConstant*,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments<1> a(context, arguments);
  // A call without an id passes 0 on, and a negative number wraps to a large unsigned id.
  Objectives::SetMainDone(static_cast<uint32_t>(a.Number(0)));
  return 0;
}

int32_t NativeNepovinyUkolSplnen(ScriptCallContext* context, ScriptConstant*,
                                 const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const Arguments<1> a(context, arguments);
  Objectives::SetOptionalDone(static_cast<uint32_t>(a.Number(0)));
  return 0;
}
