// The base of every object the script language handles, the kind codes that identify its
// classes, and the frame that all script classes share (naming, description, creation).
#pragma once

#include "scripting/scripttext.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <string>

class SerialArchive;

// The class identity of a script object for the interpreter and in saved data. The numbers are
// part of every saved node and never change; 10, 19, 29 and 30 are unused.
enum ScriptKindCode : uint32_t {
  kKindObject = 0, // also ScriptExpression, ScriptCachedExpression, ScriptFunction, ScriptVariable
  kKindEncapsulatedExpression = 1,
  kKindStringList = 2,
  kKindTmp1 = 3,
  kKindFunctionsMap = 4,
  kKindVariablesMap = 5,
  kKindSpecif = 6,
  kKindScript = 7,
  kKindArray = 8,
  kKindNonspecId = 9,
  kKindExpressionList = 11,
  kKindConstant = 12,
  kKindScriptVariable = 13,
  kKindNativeVariable = 14,
  kKindId = 15,
  kKindScriptFunction = 16,
  kKindNativeFunction = 17, // every native-function wrapper
  kKindFunctionCall = 18,
  kKindBinaryOperation = 20,
  kKindUnaryOperation = 21,
  kKindOpSet = 22,
  kKindBodkable = 23, // ScriptBodkable, ScriptAutomaticBodkable and the script-visible game classes
  kKindMemberObject = 24,
  kKindNormalArray = 25,
  kKindDeref = 26,
  kKindArrayAccess = 27,
  kKindArrayInit = 28,
  kKindCommandIf = 31,
  kKindCommandWhile = 32,
  kKindCommandFor = 33,
  kKindCommandBreak = 34,
  kKindCommandContinue = 35,
  kKindCommandReturn = 36,
};

// Bits of ScriptObject::flags, set by constructors only and never saved.
enum ScriptObjectFlag : uint32_t {
  kScriptFlagIndexable = 1, // reached by the script's index access (every ScriptArray)
  kScriptFlagMembers = 2,   // members reached by name (every ScriptBodkable)
};

// Bits of ScriptObject::classes: the classes, among those the interpreter converts to on its
// hot paths, that the object is an instance of. Each constructor adds its own class's bit, so
// unlike the kind code they are the object's true classes. Never saved.
enum ScriptClassBit : uint32_t {
  kClassExpression = 1u << 0,
  kClassConstant = 1u << 1,
  kClassVariable = 1u << 2,
  kClassScriptVariable = 1u << 3,
  kClassFunction = 1u << 4,
  kClassScriptFunction = 1u << 5,
  kClassMemberObject = 1u << 6,
  kClassNormalArray = 1u << 7,
  kClassFunctionCall = 1u << 8,
  kClassId = 1u << 9,
  kClassBinaryOperation = 1u << 10,
  kClassExpressionList = 1u << 11,
  kClassArrayAccess = 1u << 12,
  kClassCommandReturn = 1u << 13,
  kClassCommandIf = 1u << 14,
  kClassCommandWhile = 1u << 15,
  kClassCommandFor = 1u << 16,
  kClassOpSet = 1u << 17,
};

// The common part of every script object: flags, source position, kind code and the name text
// used in descriptions. Reference-counted first, persistent second.
//
// The kind code of a loaded object is whatever the stream held, so it is data, not proof of the
// object's class: code that needs the concrete class converts with ScriptCast.
class ScriptObject : public cRefCounted, public cSerializable {
public:
  ScriptObject() = default;
  ~ScriptObject() override = default;
  ScriptObject(const ScriptObject&) = delete;
  ScriptObject& operator=(const ScriptObject&) = delete;

  // The class's description label followed by the text; part of run-time error messages.
  virtual std::string Describe();

  // An empty name empties the text; any other makes it "(" + name + ")".
  void SetName(const std::string& name);

  std::string GetTypeName() override;
  // The common part: u8 version 1 (another value read throws -10), i32 source offset, u32 kind
  // code, string text. The flags are not passed.
  void Serialize(SerialArchive& archive) override;
  // A plain ScriptObject with count 0; every class without its own uses this one.
  cSerializable* CreateInstance() override;
  // Destroys the object behind p whatever its count; null does nothing.
  void DestroyInstance(cSerializable* p) override;
  void Clear() override;

  uint32_t flags = 0;
  uint32_t classes = 0; // ScriptClassBit
  int32_t sourceOffset = -1;
  uint32_t kindCode = kKindObject;
  ScriptText text; // shared, as the values' texts: a copy of a value is made often
};

// The CreateInstance of a script class: a default instance handed out with count 0, so the
// counted reference that receives it holds the only reference.
template <typename T> cSerializable* CreateScriptInstance() {
  T* instance = new T();
  instance->SetRefCount(0);
  return instance;
}

class ScriptExpression;
class ScriptConstant;
class ScriptVariable;
class ScriptScriptVariable;
class ScriptFunction;
class ScriptScriptFunction;
class ScriptMemberObject;
class ScriptNormalArray;
class ScriptFunctionCall;
class ScriptId;

// The class bit of T, 0 for classes without one.
template <typename T> inline constexpr uint32_t kScriptClassBit = 0;
template <> inline constexpr uint32_t kScriptClassBit<ScriptExpression> = kClassExpression;
template <> inline constexpr uint32_t kScriptClassBit<ScriptConstant> = kClassConstant;
template <> inline constexpr uint32_t kScriptClassBit<ScriptVariable> = kClassVariable;
template <> inline constexpr uint32_t kScriptClassBit<ScriptScriptVariable> = kClassScriptVariable;
template <> inline constexpr uint32_t kScriptClassBit<ScriptFunction> = kClassFunction;
template <> inline constexpr uint32_t kScriptClassBit<ScriptScriptFunction> = kClassScriptFunction;
template <> inline constexpr uint32_t kScriptClassBit<ScriptMemberObject> = kClassMemberObject;
template <> inline constexpr uint32_t kScriptClassBit<ScriptNormalArray> = kClassNormalArray;
template <> inline constexpr uint32_t kScriptClassBit<ScriptFunctionCall> = kClassFunctionCall;
template <> inline constexpr uint32_t kScriptClassBit<ScriptId> = kClassId;

// The object as its concrete class, or null when it is none of that class (or null itself).
// The classes with a class bit are tested by it: a dynamic_cast costs more than the rest of
// most evaluations.
template <typename T> T* ScriptCast(ScriptObject* object) {
  if constexpr (kScriptClassBit<T> != 0)
    return object != nullptr && (object->classes & kScriptClassBit<T>) != 0 ? static_cast<T*>(object)
                                                                            : nullptr;
  else
    return dynamic_cast<T*>(object);
}
