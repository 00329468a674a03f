// The script value: construction, assignment, order, truth, conversions and its record.
#include "scripting/scriptvalue.h"

#include "scripting/scriptrecord.h"
#include "utils/serialarchive.h"

#include <cmath>
#include <functional>
#include <utility>

std::string ScriptExpression::GetTypeName() { return "ScriptExpression"; }

void ScriptExpression::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
}

// The object goes last because releasing it may destroy the object this value is embedded in; no
// member may be touched after that.
void ScriptConstant::DropPayload() {
  stringValue.clear();
  objectValue = nullptr;
}

// An Integer from another value never comes here (operator= copies it inline).
ScriptConstant& ScriptConstant::AssignOther(const ScriptConstant& other) {
  // An Integer gets here only when assigned to itself and leaves at once, so the switch below has
  // no case for it.
  if (this == &other)
    return *this;
  type = other.type;
  mark = other.mark;
  // Each case takes the new payload before it drops the old reference: the source may live
  // inside the object that this value holds.
  switch (other.type) {
  case kValueString: {
    // The copy shares the source's buffer and raises its count, so the text lives on even if
    // dropping objectValue destroys the source.
    ScriptText copy = other.stringValue;
    intValue = 0;
    floatValue = 0.0f;
    stringValue = std::move(copy);
    objectValue = nullptr;
    break;
  }
  case kValueFloat:
    floatValue = other.floatValue;
    intValue = 0;
    stringValue.clear();
    objectValue = nullptr;
    break;
  case kValueObject:
    intValue = 0;
    floatValue = 0.0f;
    stringValue.clear();
    objectValue = other.objectValue;
    break;
  default:
    // Unspecified ends here too: the payload fields stay as they were, so an object held before
    // remains referenced although the type no longer names it.
    break;
  }
  return *this;
}

bool ScriptConstant::operator<(const ScriptConstant& other) const {
  // Different types are never compared by value: Integer 5 sorts before Float 1.0 because tag 2 is
  // below tag 3.
  if (type != other.type)
    return type < other.type;
  switch (type) {
  case kValueString:
    return stringValue < other.stringValue; // bytewise on unsigned chars, shorter prefix first
  case kValueInteger:
    return intValue < other.intValue;
  case kValueFloat:
    // NaNs sort after every number and equal to each other, so a map keyed by values keeps a
    // strict weak order.
    if (std::isnan(floatValue) || std::isnan(other.floatValue))
      return !std::isnan(floatValue) && std::isnan(other.floatValue);
    return floatValue < other.floatValue;
  case kValueObject:
    // std::less gives a total order for unrelated pointers, which the built-in < does not promise.
    return std::less<ScriptObject*>()(objectValue.Get(), other.objectValue.Get());
  default:
    return false;
  }
}

std::string ScriptConstant::Describe() { return "Constant" + text; }

ScriptControlCode ScriptConstant::Evaluate(ScriptCallContext*, ScriptConstant* result) {
  *result = *this;
  return kScriptNormal;
}

bool ScriptConstant::IsTrue(ScriptCallContext*) { return Truth(); }

void ScriptConstant::GetInt(int32_t* out) const {
  switch (type) {
  case kValueString:
    *out = ScriptAtoi(stringValue);
    break;
  case kValueInteger:
    *out = intValue;
    break;
  case kValueFloat:
    *out = ScriptFloatToInt(floatValue);
    break;
  default:
    break;
  }
}

std::string ScriptConstant::GetTypeName() { return "ScriptConstant"; }

void ScriptConstant::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptExpression::Serialize(archive);
  bool constantMark = mark != 0;
  archive.SerializeBool(constantMark);
  archive.SerializeDword(type);
  // The switch fills at most one payload field, so an older text or object must go first; type is
  // already the loaded one and picks the case.
  if (archive.IsLoading()) {
    mark = constantMark ? 1 : 0;
    stringValue.clear();
    intValue = 0;
    floatValue = 0.0f;
    objectValue = nullptr;
  }
  switch (type) {
  case kValueString: {
    std::string text = stringValue;
    archive.SerializeString(text);
    if (archive.IsLoading())
      stringValue = std::move(text);
    break;
  }
  case kValueInteger:
    archive.SerializeDword(intValue);
    break;
  case kValueFloat:
    archive.SerializeDword(floatValue);
    break;
  case kValueObject:
    SerializeObjectRef(archive, objectValue);
    break;
  default:
    break;
  }
}

cSerializable* ScriptConstant::CreateInstance() { return CreateScriptInstance<ScriptConstant>(); }

int32_t ScriptAtoi(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  // Unsigned, so overflow wraps without undefined behaviour: "4294967298" ends as 2, and "-12"
  // gathers 12, then becomes 0 - 12, which the cast reads as -12.
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (negative)
    value = 0u - value;
  return static_cast<int32_t>(value);
}

int32_t ScriptFloatToInt(float value) {
  // A double holds both limits exactly. As a float, -2147483649 would round to -2147483648 and the
  // strict test would refuse the smallest i32.
  double v = value;
  if (!(v > -2147483649.0 && v < 2147483648.0)) // also false for NaN
    return 0;
  return static_cast<int32_t>(v);
}

int32_t ScriptFloatToIntLow32(float value) {
  double v = value;
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
    return 0;
  // Going through i64 keeps the low half: 6442450944.0 is 2^32 + 2^31, whose low 32 bits read as
  // -2147483648, where ScriptFloatToInt answers 0.
  uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(v));
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}
