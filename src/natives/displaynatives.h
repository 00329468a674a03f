// The display and lighting natives: the gamma ramp, reflector lights on the map and the fade of
// the screen's brightness with its callback.
#pragma once

#include "scripting/bodkable.h"

// SetGamma: two values give every channel (low, high); six give red, green and blue low and
// high; one script array gives them from its first six elements; any other count, and a value
// that is not an array, the ramp 0 to 255. Integer 1. GetGamma: a new array of the six values.
int32_t NativeSetGamma(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGetGamma(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// CreateReflector (x, y, value, delay 0, duration 1000): a circular light at the cell whose
// value falls from the value to 0 from delay to delay + duration game seconds from now. Integer 1.
int32_t NativeCreateReflector(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// SetLight (level 0.0, function "", set now 0): the light fade's callback becomes the function
// of the current script file; set now puts the brightness at the level; the rate becomes -0.25
// for level 0, 0.25 for level 1 and the level itself otherwise. No result.
int32_t NativeSetLight(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
