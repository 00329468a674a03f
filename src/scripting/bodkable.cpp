// Script-visible object bases: member objects, member maps and their lookup, and the
// native-function wrappers.
#include "scripting/bodkable.h"

#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptrecord.h"
#include "scripting/statements.h"
#include "utils/serialarchive.h"

// --- ScriptMemberObject, ScriptBodkable --------------------------------------------------------

ScriptMemberObject::ScriptMemberObject() {
  // Base constructors run first, so a derived class replaces this kind code with its own, while
  // the class bit is or-ed in and stays set for every descendant.
  kindCode = kKindMemberObject;
  classes |= kClassMemberObject;
}

ScriptBodkable::ScriptBodkable() {
  flags |= kScriptFlagMembers;
  kindCode = kKindBodkable;
}

std::string ScriptBodkable::Describe() { return "Bodkable" + text; }

void ScriptBodkable::GetIndexedElement(ScriptCallContext*, ScriptConstant*, ScriptConstant*) {}

std::string ScriptBodkable::GetTypeName() { return "ScriptBodkable"; }

void ScriptBodkable::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

// --- ScriptAutomaticBodkable -------------------------------------------------------------------

ScriptAutomaticBodkable::ScriptAutomaticBodkable() = default;

// The entries go while the map and the base parts of this object still exist, since members and
// bases are destroyed only after this body.
ScriptAutomaticBodkable::~ScriptAutomaticBodkable() { members.clear(); }

void ScriptAutomaticBodkable::GetSubobject(ScriptCallContext* context, ScriptConstant* result,
                                           ScriptConstant* key) {
  // The lookup compares values, so a key that still refers to something must be resolved before
  // find. The caller's key is rewritten by this, and the error text below prints the resolved
  // form.
  ResolveConstantReference(context, key);
  auto found = members.find(*key);
  if (found != members.end()) {
    *result = found->second;
    return;
  }
  // Describe is virtual, so the text names the derived class's description where it overrides this
  // one.
  std::string message =
      "Neznamy subobjekt \"" + PrintScriptValue(*key) + "\" objektu \"" + Describe() + "\"\n";
  // The position reported is this object's own, not that of the access expression. Passing result
  // lets the error call set it, so the miss path needs no assignment here.
  ScriptRuntimeError(context, sourceOffset, std::move(message), result);
}

void ScriptAutomaticBodkable::ClearMembers() { members.clear(); }

bool ScriptAutomaticBodkable::RegisterScriptMember(const ScriptConstant& key, const ScriptConstant& member) {
  // The first registration of a key wins: registering one key with A and then with B answers true,
  // then false, and lookups keep giving A. Replacing a member means removing its entry first.
  return members.emplace(key, member).second;
}

bool ScriptAutomaticBodkable::RegisterScriptMember(const cRefPtr<ScriptObject>& key,
                                                   const cRefPtr<ScriptObject>& member) {
  // The two temporaries hold references only until this statement ends; the copies in the map keep
  // the objects after that.
  return RegisterScriptMember(ScriptConstant(key, false), ScriptConstant(member, false));
}

std::string ScriptAutomaticBodkable::GetTypeName() { return "ScriptAutomaticBodkable"; }

void ScriptAutomaticBodkable::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

cSerializable* ScriptAutomaticBodkable::CreateInstance() {
  return CreateScriptInstance<ScriptAutomaticBodkable>();
}

// --- Native-function wrappers ------------------------------------------------------------------

ScriptNativeFunction::ScriptNativeFunction() { kindCode = kKindNativeFunction; }

std::string ScriptNativeFunction::GetTypeName() { return "ScriptNativeFunction"; }

void ScriptNativeFunction::Serialize(SerialArchive& archive) { SerializeScriptVersion(archive); }

ScriptNativeFunctionCount::ScriptNativeFunctionCount() = default;

ScriptNativeFunctionCount::ScriptNativeFunctionCount(ScriptNativeCallback native, uint32_t word)
    : function(native), userWord(word) {}

ScriptNativeFunctionCount::~ScriptNativeFunctionCount() { boundObject = nullptr; }

std::string ScriptNativeFunctionCount::Describe() { return "Native function counted" + text; }

// The answer is kScriptNormal whatever the native returns, and result keeps its earlier value when
// there is nothing to call or the native leaves it alone.
ScriptControlCode ScriptNativeFunctionCount::Call(ScriptCallContext* context, ScriptConstant* result,
                                                  const cRefPtr<ScriptExpressionList>& arguments) {
  if (function) {
    // The user word goes by value and no field is read once the native returns.
    function(context, result, arguments, userWord);
  } else if (method && boundObject) {
    // The wrapper may lose its last other reference while the member runs.
    cRefPtr<ScriptObject> object = boundObject;
    (object.Get()->*method)(context, result, arguments, userWord);
  }
  return kScriptNormal;
}

std::string ScriptNativeFunctionCount::GetTypeName() { return "ScriptNativeFunctionCount"; }

cSerializable* ScriptNativeFunctionCount::CreateInstance() {
  return CreateScriptInstance<ScriptNativeFunctionCount>();
}

ScriptNativeFunctionNoCount::ScriptNativeFunctionNoCount() = default;

ScriptNativeFunctionNoCount::ScriptNativeFunctionNoCount(ScriptNativeCallback native, uint32_t word)
    : function(native), userWord(word) {}

// The bound object is a plain pointer, so nothing is released here. A counted one would close a
// cycle from object to member map to wrapper and back, and keep the object alive.
ScriptNativeFunctionNoCount::~ScriptNativeFunctionNoCount() = default;

std::string ScriptNativeFunctionNoCount::Describe() { return "Native function no counted" + text; }

// Unlike the counted wrapper, this takes no reference for the duration of the call, so the caller
// must keep the bound object alive until the method returns.
ScriptControlCode ScriptNativeFunctionNoCount::Call(ScriptCallContext* context, ScriptConstant* result,
                                                    const cRefPtr<ScriptExpressionList>& arguments) {
  if (function)
    function(context, result, arguments, userWord);
  else if (method && boundObject)
    (boundObject->*method)(context, result, arguments, userWord);
  return kScriptNormal;
}

std::string ScriptNativeFunctionNoCount::GetTypeName() { return "ScriptNativeFunctionNoCount"; }

cSerializable* ScriptNativeFunctionNoCount::CreateInstance() {
  return CreateScriptInstance<ScriptNativeFunctionNoCount>();
}
