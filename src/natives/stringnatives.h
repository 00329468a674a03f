// The string natives: cutting, measuring, padding, trimming and splitting texts, and filling the
// numbered placeholders of a text. Texts are byte strings; the blank is the space alone.
#pragma once

#include "scripting/bodkable.h"

// Copy (text, start, count): at most count characters from character number start (from 1).
int32_t NativeCopy(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// Length (text): the number of characters, 0 without an argument.
int32_t NativeLength(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// PadR, PadL, PadC (text, length, fill " "): the whole fill added at the right, the left or
// both sides while the text is shorter than length; nothing is cut.
int32_t NativePadR(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativePadL(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativePadC(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// AllTrim (text): without its leading and trailing blanks.
int32_t NativeAllTrim(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// StrTrim (text, what " ", by " "): the first character of what replaced everywhere by the
// first character of by, or deleted when by is empty.
int32_t NativeStrTrim(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// StrDivideBy (text, separator " ", part 0): the text before its first separator character, or
// after it when part is not 0.
int32_t NativeStrDivideBy(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// StrParamReplace (template, parameters...): %0%, %1%, ... replaced by the parameters in index
// order.
int32_t NativeStrParamReplace(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
