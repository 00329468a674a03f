// Bound variables: conversions between program storage and script values, the default-font
// variable, the mark-up globals and the program globals behind bound names.
#include "scripting/nativevariable.h"

#include "scripting/operators.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "utils/appservices.h"

#include <cstdio>

namespace {

// Lets scripts use program storage as variables. ScriptNativeVariable keeps a kind and an untyped
// address, and its Evaluate, IsTrue and SetValue each switch on the kind to cast the address back,
// so the two must agree. DefaultFontVar has no address and overrides all three to translate
// between font pointers and numbers. The globals at the end are the storage and the font table
// these variables work on.
std::string WrongKindText(uint32_t kind) {
  char text[64];
  std::snprintf(text, sizeof text, "Chybny typ :%d native variable\n", static_cast<int>(kind));
  return text;
}

} // namespace

// --- ScriptNativeVariable ----------------------------------------------------------------------

ScriptNativeVariable::ScriptNativeVariable(uint32_t kind, void* address)
    : nativeKind(kind), nativeAddress(address) {
  ScriptVariable::flags = 6;
  kindCode = kKindNativeVariable;
}

ScriptNativeVariable::~ScriptNativeVariable() = default;

std::string ScriptNativeVariable::Describe() { return "Native variable" + text; }

ScriptControlCode ScriptNativeVariable::Evaluate(ScriptCallContext* context, ScriptConstant* result) {
  // A fresh value starts without the mark, and the assignment at the end replaces whatever result
  // held, mark included.
  ScriptConstant value;
  switch (nativeKind) {
  case kNativeInteger:
    value.SetInt(*static_cast<int32_t*>(nativeAddress));
    break;
  case kNativeFloat:
    value.SetFloat(*static_cast<float*>(nativeAddress));
    break;
  case kNativeString:
    value.SetString(*static_cast<std::string*>(nativeAddress));
    break;
  case kNativeReference:
    value.SetObject(*static_cast<cRefPtr<ScriptObject>*>(nativeAddress));
    break;
  default:
    // The error call receives result too and supplies the control code, so the assignment below is
    // skipped.
    return ScriptRuntimeError(context, sourceOffset, WrongKindText(nativeKind), result);
  }
  *result = value;
  return kScriptNormal;
}

bool ScriptNativeVariable::IsTrue(ScriptCallContext*) {
  switch (nativeKind) {
  case kNativeInteger:
    return *static_cast<int32_t*>(nativeAddress) != 0;
  case kNativeFloat:
    return *static_cast<float*>(nativeAddress) != 0.0f;
  case kNativeString:
    return !static_cast<std::string*>(nativeAddress)->empty();
  case kNativeReference:
    return static_cast<cRefPtr<ScriptObject>*>(nativeAddress)->Get() != nullptr;
  default:
    // A truth test returns a bare bool and has no control code to carry a run-time error, hence
    // the direct print.
    std::fputs(WrongKindText(nativeKind).c_str(), stdout);
    CrashSave();
    return false;
  }
}

void ScriptNativeVariable::SetValue(ScriptCallContext* context, const ScriptConstant* value) {
  switch (nativeKind) {
  case kNativeInteger: {
    auto* target = static_cast<int32_t*>(nativeAddress);
    // The chain has no final else on purpose of the conversion rule: an Object or unspecified
    // value falls through and the integer keeps its number. A Float beyond the int32_t range
    // wraps, so 4294967808.0 stores 512.
    if (value->type == kValueString)
      *target = ScriptAtoi(value->stringValue);
    else if (value->type == kValueInteger)
      *target = value->intValue;
    else if (value->type == kValueFloat)
      *target = ScriptFloatToIntLow32(value->floatValue);
    return;
  }
  case kNativeFloat: {
    auto* target = static_cast<float*>(nativeAddress);
    if (value->type == kValueString)
      *target = static_cast<float>(ScriptTextToDouble(value->stringValue));
    else if (value->type == kValueInteger)
      *target = static_cast<float>(value->intValue);
    else if (value->type == kValueFloat)
      *target = value->floatValue;
    return;
  }
  case kNativeString: {
    auto* target = static_cast<std::string*>(nativeAddress);
    if (value->type == kValueString)
      *target = value->stringValue;
    else if (value->type == kValueInteger)
      *target = ScriptIntToText(value->intValue);
    else if (value->type == kValueFloat)
      *target = ScriptFloatToText(value->floatValue);
    return;
  }
  case kNativeReference: {
    auto* target = static_cast<cRefPtr<ScriptObject>*>(nativeAddress);
    // Integer 0 serves as the script's null. Another integer, a text or a float matches neither
    // branch and keeps the object held.
    if (value->type == kValueInteger && value->intValue == 0)
      *target = nullptr;
    else if (value->type == kValueObject)
      *target = value->objectValue;
    return;
  }
  default:
    // A write yields no value, so there is no result to pass, and the returned code is dropped.
    ScriptRuntimeError(context, sourceOffset, WrongKindText(nativeKind), nullptr);
    return;
  }
}

std::string ScriptNativeVariable::GetTypeName() { return "ScriptNativeVariable"; }

// Neither kind nor address is written, because an address means nothing in another run of the
// program.
void ScriptNativeVariable::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

cSerializable* ScriptNativeVariable::CreateInstance() { return nullptr; }

void ScriptNativeVariable::DestroyInstance(cSerializable*) {}

void ScriptNativeVariable::Clear() {}

// --- DefaultFontVar ----------------------------------------------------------------------------

cFont* gFont10x18 = nullptr;
cFont* gFontRace12x22 = nullptr;
cFont* gFont38x38 = nullptr;
ScriptFontSelectors gScriptFontSelectors;

DefaultFontVar::DefaultFontVar(ScriptTextStyle* textStyle)
    : ScriptNativeVariable(kNativeNone, nullptr), style(textStyle) {}

DefaultFontVar::~DefaultFontVar() = default;

std::string DefaultFontVar::Describe() { return "Default font var" + text; }

ScriptControlCode DefaultFontVar::Evaluate(ScriptCallContext*, ScriptConstant* result) {
  cFont* font = style->defaultFont;
  int32_t number = 0;
  // The global fonts are null until loaded. Without this test a null default font would equal a
  // null gFont10x18 and be reported as 1 rather than 0.
  if (font != nullptr) {
    if (font == gFont10x18)
      number = 1;
    else if (font == gFontRace12x22)
      number = 2;
    else if (font == gFont38x38)
      number = 3;
  }
  *result = ScriptConstant(number, false);
  return kScriptNormal;
}

bool DefaultFontVar::IsTrue(ScriptCallContext*) { return true; }

void DefaultFontVar::SetValue(ScriptCallContext*, const ScriptConstant* value) {
  // Starting at 1 covers the cases that assign nothing below: the small selector, an unknown or
  // null object, and an unspecified value.
  int32_t number = 1;
  switch (value->type) {
  case kValueObject: {
    const ScriptObject* object = value->objectValue.Get();
    // The selectors are null until they are set, so a null object must be ruled out before
    // comparing, or it would match medium and choose 2.
    if (object != nullptr && object == gScriptFontSelectors.medium)
      number = 2;
    else if (object != nullptr && object == gScriptFontSelectors.big)
      number = 3;
    break;
  }
  case kValueString:
    // Text "2" selects the second font, while text without a leading number gives 0 and leaves the
    // style alone.
    number = ScriptAtoi(value->stringValue);
    break;
  case kValueInteger:
    number = value->intValue;
    break;
  case kValueFloat:
    number = ScriptFloatToInt(value->floatValue);
    break;
  default:
    break;
  }
  // Evaluate answers 0 for a font outside the three, so writing a value read earlier back does not
  // disturb such a font. Choosing a font before it is loaded stores null.
  if (number == 1)
    style->defaultFont = gFont10x18;
  else if (number == 2)
    style->defaultFont = gFontRace12x22;
  else if (number == 3)
    style->defaultFont = gFont38x38;
}

// --- Program globals ---------------------------------------------------------------------------

// Constant-initialised, so that the empty text buffer stays untouched zero pages until it is
// used. Clang 14 cannot constant-initialise this library's empty strings, so its builds (the
// sanitizer build) make the globals at start-up.
#if defined(__clang__)
ScriptFileGlobals gScriptFileGlobals;
#else
// With constinit the build fails if a member gains an initialiser that needs start-up code.
constinit ScriptFileGlobals gScriptFileGlobals;
#endif

// A binding made from the address of one of these takes its kind from the declared type: int32_t,
// float or std::string. Changing a type here changes the conversions scripts get.
int32_t gSYSWidth = 0;
int32_t gSYSHeight = 0;
float gDarkening = 0.0f;
float gDarkeningChange = 0.0f;
std::string gFadeCallback;
std::string gFadeCallbackScript;
std::string gStopCallback;
