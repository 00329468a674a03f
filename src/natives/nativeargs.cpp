// The reading rules of native arguments and the text form of values.
#include "natives/nativeargs.h"

#include "scripting/operators.h"

// Each reader switches on the type the script value carries: text, integer and float values are
// converted to what the native wants, and a value of another type leaves the caller's fallback in
// force. ToText keeps to this by not touching its output for other types, so ReadTextArg can put
// the fallback there first. ReadObjectArg has no fallback and answers null instead.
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

int32_t ReadIntegerArg(const ScriptConstant& value, int32_t fallback) {
  switch (value.type) {
  case kValueString:
    return ScriptAtoi(value.stringValue);
  case kValueInteger:
    return value.intValue;
  case kValueFloat:
    return ScriptFloatToInt(value.floatValue);
  default:
    return fallback;
  }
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
  // The fallback travels as 1 or 0 so that it comes out of the comparison unchanged. Any nonzero
  // number counts as true: Integer -1 does.
  return ReadIntegerArg(value, fallback ? 1 : 0) != 0;
}

cRefPtr<ScriptObject> ReadObjectArg(const ScriptConstant& value) {
  return value.type == kValueObject ? value.objectValue : nullptr;
}

void SetIntegerResult(ScriptConstant* result, int32_t value) { result->SetInt(value); }

void SetTextResult(ScriptConstant* result, std::string text) { result->SetString(std::move(text)); }
