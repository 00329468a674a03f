// The script native SetFontRace, which loads a people's two text fonts and its mouse cursors.
#pragma once

#include "scripting/bodkable.h"

// SetFontRace (people: Integer [0]): the fonts of people 1 to 4 (another value one of the four
// at random), then the cursors (a people above 0 becomes the cursors' race; 0 or below loads the
// current race's again). No result.
int32_t NativeSetFontRace(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
