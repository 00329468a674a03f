// The trigger natives: scripts create map triggers of the fourteen kinds and switch and delete
// them by id, or all at once.
#pragma once

#include "scripting/bodkable.h"

// CreateTrigger (id, kind, flags, count, script file, function, value, kind arguments...), at
// most 20 arguments: the trigger of the kind, added to the manager; Integer: a number that is
// never 0 and differs for every trigger that exists at the same time. A count of 0 is unlimited,
// an empty file the calling script's. A kind outside 1 to 14 creates nothing and gives 0.
int32_t NativeCreateTrigger(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// EnableTrigger (id, enabled), DeleteTrigger (id), EnableTriggers (enabled), DeleteTriggers ():
// no result. Another argument count than the native's makes an emergency save, and the native
// still acts on the values it has.
int32_t NativeEnableTrigger(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeDeleteTrigger(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeEnableTriggers(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeDeleteTriggers(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
