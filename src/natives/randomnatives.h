// The script native rand, which draws from the program's shared pseudo-random generator.
#pragma once

#include "scripting/bodkable.h"

// rand (range 65536): Integer 0 for range 0 (no draw), the lowest bit of a draw for range 1,
// else the draw modulo range, from 0 to |range| - 1.
int32_t NativeRand(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
