// The reading rules of native arguments and the text form of values.
#include "scripting/nativeargs.h"

#include "scripting/operators.h"
#include "scripting/statements.h"

// Turns script values into the plain types that natives work with, and stores plain results back.
// The readers switch on the value's type tag; the integer, flag and text readers place the
// fallback in the output first and rely on the conversion leaving it untouched for other kinds. An
// unreadable text is no such case: it counts as 0, not as the fallback.
void ToText(const ScriptConstant& value, std::string* out) {
  switch (value.type) {
  case kValueString:
    *out = value.stringValue;
    break;
  case kValueInteger:
    *out = ScriptIntToText(value.intValue);
    break;
  case kValueFloat:
    *out = ScriptFloatToText(value.floatValue);
    break;
  default:
    break;
  }
}

bool TryReadIntegerArg(const ScriptConstant& value, int32_t* out) {
  switch (value.type) {
  case kValueString:
    *out = ScriptAtoi(value.stringValue);
    return true;
  case kValueInteger:
    *out = value.intValue;
    return true;
  case kValueFloat:
    *out = ScriptFloatToInt(value.floatValue);
    return true;
  default:
    return false;
  }
}

int32_t ReadIntegerArg(const ScriptConstant& value, int32_t fallback) {
  // The false answer can be ignored, since read then still holds the fallback.
  int32_t read = fallback;
  TryReadIntegerArg(value, &read);
  return read;
}

std::string ReadTextArg(const ScriptConstant& value, const std::string& fallback) {
  std::string text = fallback;
  ToText(value, &text);
  return text;
}

float ReadFloatArg(const ScriptConstant& value, float fallback) {
  switch (value.type) {
  case kValueString:
    return static_cast<float>(ScriptTextToDouble(value.stringValue));
  case kValueInteger:
    return static_cast<float>(value.intValue);
  case kValueFloat:
    return value.floatValue;
  default:
    return fallback;
  }
}

bool ReadFlagArg(const ScriptConstant& value, bool fallback) {
  // The integer rule decides, so Float 0.5 truncates to 0 and reads as false, even with a true
  // fallback.
  return ReadIntegerArg(value, fallback ? 1 : 0) != 0;
}

cRefPtr<ScriptObject> ReadObjectArg(const ScriptConstant& value) {
  return value.type == kValueObject ? value.objectValue : nullptr;
}

void SetIntegerResult(ScriptConstant* result, int32_t value) { result->SetInt(value); }

void SetTextResult(ScriptConstant* result, std::string text) { result->SetString(std::move(text)); }

void SetObjectResult(ScriptConstant* result, ScriptObject* object) { result->SetObject(object); }

size_t NativeArgumentCount(const cRefPtr<ScriptExpressionList>& arguments) {
  // A null list, a call without arguments, counts as 0.
  return arguments ? arguments->Count() : 0;
}
