// The script native rand. The generator is the run-time one the program shares (unit placement,
// map loading, the computer players): never the synchronised generator of the simulation.
#include "natives/randomnatives.h"

#include "scripting/nativeargs.h"
#include "platform/runtimerandom.h"
#include "scripting/calls.h"

int32_t NativeRand(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  constexpr int32_t kDefaultRange = 65536;
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  const int32_t range = count >= 1 ? ReadIntegerArg(value, kDefaultRange) : kDefaultRange;
  int32_t drawn = 0;
  if (range == 1)
    drawn = RuntimeRand() & 1;
  else if (range != 0)
    drawn = RuntimeRand() % range; // the sign of the draw, which is never negative
  SetIntegerResult(result, drawn);
  return 0;
}
