// The evaluation contract of script nodes (ScriptExpression, the call context, control codes)
// and the script value ScriptConstant with its constant mark.
#pragma once

#include "scripting/scriptobject.h"
#include "scripting/scripttext.h"

#include <bit>
#include <cstdint>
#include <string>

class ScriptConstant;
class ScriptMemoryManager;
class ScriptScript;
class ScriptScriptFunction;
class ScriptScriptVariable;

// What every Evaluate answers; code 4 travels upwards after an error has been reported.
enum ScriptControlCode : int32_t {
  kScriptNormal = 0,
  kScriptBreak = 1,
  kScriptContinue = 2,
  kScriptReturn = 3,
  kScriptError = 4,
};

// The tag of a script value. Stored as a plain u32: a loaded value may carry any number, and
// numbers outside 0..4 are kept and treated as "no value" by every operation.
enum ScriptValueType : uint32_t {
  kValueUnspecified = 0,
  kValueString = 1,
  kValueInteger = 2,
  kValueFloat = 3,
  kValueObject = 4,
};

// The context every evaluation, call and native receives. None of the pointers is counted. A
// new context is all null; a script-function call replaces function, frame and frameSize for
// its duration.
struct ScriptCallContext {
  ScriptScriptFunction* function = nullptr;
  // The running call's slots, one counted variable reference each.
  cRefPtr<ScriptScriptVariable>* frame = nullptr;
  ScriptMemoryManager* scope = nullptr;
  ScriptScript* script = nullptr;
  // Number of slots in frame, so a slot read from a stream can be checked against it.
  uint32_t frameSize = 0;
};

// Everything that can be evaluated: every node of a compiled script and the value itself.
class ScriptExpression : public ScriptObject {
public:
  ScriptExpression() { classes |= kClassExpression; }

  // Stores the node's value in result and answers a control code.
  virtual ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) = 0;
  virtual bool IsTrue(ScriptCallContext* context) = 0;

  std::string GetTypeName() override;
  // One version byte, then the ScriptObject part.
  void Serialize(SerialArchive& archive) override;
};

// One tagged script value: a string, an integer, a float, an object reference or nothing. Only
// the payload field of the tag is meaningful. A value embedded in another object or on the
// stack keeps its count of 1 and is never held by a cRefPtr.
//
// Every operator evaluation makes temporaries of this class, so construction, copying and
// destruction are inline and copy no text (the text is shared).
class ScriptConstant : public ScriptExpression {
public:
  ScriptConstant() {
    kindCode = kKindConstant;
    classes |= kClassConstant;
  }
  ScriptConstant(int32_t value, bool constantMark) : ScriptConstant() {
    type = kValueInteger;
    intValue = value;
    mark = constantMark ? 1 : 0;
  }
  ScriptConstant(const cRefPtr<ScriptObject>& object, bool constantMark) : ScriptConstant() {
    type = kValueObject;
    objectValue = object;
    mark = constantMark ? 1 : 0;
  }
  // A fresh ScriptObject part (kind code 0, offset -1, no text), then type, mark and payload
  // copied as assignment does.
  ScriptConstant(const ScriptConstant& other) {
    classes |= kClassConstant;
    *this = other;
  }
  ~ScriptConstant() override = default;

  // Copies type and mark, then the payload of the type, clearing the other payload fields; an
  // unknown type copies nothing more. The ScriptObject part of the target is never touched.
  // An Integer, what most copies carry, is copied here; the other types out of line.
  [[gnu::always_inline]] ScriptConstant& operator=(const ScriptConstant& other) {
    if (other.type == kValueInteger && this != &other) [[likely]] {
      AssignInt(other.intValue);
      mark = other.mark;
      return *this;
    }
    return AssignOther(other);
  }

  // The order of member maps: by type number, then by payload (strings bytewise, numbers by
  // value, objects by address); mark and ScriptObject part take no part.
  bool operator<(const ScriptConstant& other) const;

  std::string Describe() override;
  // Assigns this value (mark included) to result; answers 0. Final: the interpreter reads
  // literal nodes in place instead of evaluating them.
  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) final;
  bool IsTrue(ScriptCallContext* context) override;
  // The truth of the value, as IsTrue answers it, without a virtual call.
  bool Truth() const {
    switch (type) {
    case kValueString:
      return !stringValue.empty();
    case kValueInteger:
      return intValue != 0;
    case kValueFloat:
      return floatValue != 0.0f; // a NaN is true
    case kValueObject:
      return objectValue.Get() != nullptr;
    default:
      return false;
    }
  }
  // Unspecified, no payload, mark clear. Inline, so that a value whose class is known (a frame
  // variable's) is reset without a call.
  [[gnu::always_inline]] virtual void Reset() {
    type = kValueUnspecified;
    intValue = 0;
    floatValue = 0.0f;
    mark = 0;
    if (HoldsPayload()) [[unlikely]]
      DropPayload();
  }

  // These change only the type, their own field and the mark (cleared); the other fields,
  // a held reference included, stay until the next assignment, Reset or destruction.
  void SetInt(int32_t value) {
    type = kValueInteger;
    intValue = value;
    mark = 0;
  }
  void SetString(std::string value) { SetText(ScriptText(std::move(value))); }
  void SetText(ScriptText value) {
    type = kValueString;
    stringValue = std::move(value);
    mark = 0;
  }
  // What assigning an Integer value without the mark does: the other payload fields cleared.
  // Inline down to four stores and one test: a held text or object (rare for an Integer's
  // target) is dropped out of line, last, since the value may live inside what it held.
  [[gnu::always_inline]] void AssignInt(int32_t value) {
    type = kValueInteger;
    mark = 0;
    intValue = value;
    floatValue = 0.0f;
    if (HoldsPayload()) [[unlikely]]
      DropPayload();
  }
  // Whether the value is what AssignInt leaves: an Integer without the mark, the float 0 and no
  // text or object held. Another AssignInt then changes the Integer alone.
  [[gnu::always_inline]] bool IsPlainInteger() const {
    return type == kValueInteger && mark == 0 && std::bit_cast<uint32_t>(floatValue) == 0 && !HoldsPayload();
  }
  void SetFloat(float value) {
    type = kValueFloat;
    floatValue = value;
    mark = 0;
  }
  // Type Object holding the object (one reference more, the old one released), mark clear;
  // text, integer and float keep what they held.
  void SetObject(const cRefPtr<ScriptObject>& object) { SetObject(object.Get()); }
  void SetObject(ScriptObject* object) {
    type = kValueObject;
    objectValue = object;
    mark = 0;
  }

  // Writes the value as an integer: String by atoi, Integer as it is, Float truncated toward
  // zero; writes nothing for Unspecified, Object and unknown types.
  void GetInt(int32_t* out) const;

  std::string GetTypeName() override;
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;

  uint8_t mark = 0; // constant mark: the value is fixed for the life of the compiled script
  uint32_t type = kValueUnspecified;
  ScriptText stringValue;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  cRefPtr<ScriptObject> objectValue;

private:
  // operator= for every type but an Integer, and for a value assigned to itself.
  ScriptConstant& AssignOther(const ScriptConstant& other);
  // Whether a text or an object is held, whatever the type says. One test of both pointers, not
  // two: the compiler would otherwise place the second test with the unlikely drop, out of
  // line, and every store of an Integer would jump there and back.
  [[gnu::always_inline]] bool HoldsPayload() const {
    return (stringValue.buffer_bits() | reinterpret_cast<uintptr_t>(objectValue.Get())) != 0;
  }
  // Drops the held text, then the held object.
  [[gnu::noinline]] void DropPayload();
};

// The C library's atoi on a script text: leading white space, an optional sign, decimal digits
// up to the first other character; no digits give 0. Overflow wraps modulo 2^32.
int32_t ScriptAtoi(const std::string& text);

// Truncation toward zero into an i32; NaN, infinities and values outside the i32 range give 0.
int32_t ScriptFloatToInt(float value);

// The low 32 bits of the truncation toward zero into an i64; NaN, infinities and values whose
// truncation does not fit an i64 give 0.
int32_t ScriptFloatToIntLow32(float value);
