// How natives read their arguments: the one set of reading rules every native uses (those of
// the natives library and the member natives of the game library alike), the text form of a
// value, and the storing of results.
#pragma once

#include "scripting/scriptvalue.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ScriptExpressionList;

// The text form of a value into out: a String's text, an Integer in decimal, a Float by "%f";
// an unspecified or Object value leaves out as it was.
void ToText(const ScriptConstant& value, std::string* out);

// An Integer argument: an Integer as it is, a Float truncated toward zero, a String by its
// leading decimal number (leading blanks, an optional sign, digits; 0 for none); another kind
// gives the fallback.
int32_t ReadIntegerArg(const ScriptConstant& value, int32_t fallback = 0);
// The same rule for a caller that tells a value of another kind apart: false, and out left as
// it was, for such a value.
bool TryReadIntegerArg(const ScriptConstant& value, int32_t* out);
// A Text argument: the text form of the value; another kind gives the fallback.
std::string ReadTextArg(const ScriptConstant& value, const std::string& fallback = std::string());
// A Float argument: a Float as it is, an Integer converted, a String by its leading decimal
// floating-point number (0.0 for none); another kind gives the fallback.
float ReadFloatArg(const ScriptConstant& value, float fallback = 0.0f);
// A Flag argument: an Integer argument that is not 0.
bool ReadFlagArg(const ScriptConstant& value, bool fallback = false);
// An Object argument: the object an Object value holds (a counted reference for the call);
// null for any other value.
cRefPtr<ScriptObject> ReadObjectArg(const ScriptConstant& value);

// The number of argument expressions of a native's call, without evaluating them (0 for none).
size_t NativeArgumentCount(const cRefPtr<ScriptExpressionList>& arguments);

// Results: the kind and its field set, the cached mark cleared.
void SetIntegerResult(ScriptConstant* result, int32_t value);
void SetTextResult(ScriptConstant* result, std::string text);
// An Object result holds one counted reference to the object; the one it held before is let go.
void SetObjectResult(ScriptConstant* result, ScriptObject* object);
