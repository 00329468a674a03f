// Bases of the program objects that scripts can see: objects with elements or named members,
// objects with a member map, and the native-function wrappers through which scripts call the
// program.
#pragma once

#include "scripting/functions.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <map>
#include <string>

class SerialArchive;
class ScriptExpressionList;

// Everything that has elements or named members: script arrays and the ScriptBodkable family.
// Neither operation answers anything a caller uses; both write into result.
class ScriptMemberObject : public ScriptObject {
public:
  ScriptMemberObject();

  // The element at index (index access; only for objects with kScriptFlagIndexable).
  virtual void GetIndexedElement(ScriptCallContext* context, ScriptConstant* result,
                                 ScriptConstant* index) = 0;
  // The member named by key (member access; only for objects with kScriptFlagMembers). key may
  // be rewritten while it is resolved.
  virtual void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) = 0;
};

// An object whose members are reached by name.
class ScriptBodkable : public ScriptMemberObject {
public:
  // Sets kScriptFlagMembers and kind code 23.
  ScriptBodkable();

  // "Bodkable" + text.
  std::string Describe() override;
  // Does nothing: these objects have no elements, and the interpreter refuses index access on
  // them before it gets here.
  void GetIndexedElement(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* index) override;

  std::string GetTypeName() override;
  // One version byte and nothing else, not even the ScriptObject part.
  void Serialize(SerialArchive& archive) override;
};

// Member key to member value, both held by value (so they hold counted references to what they
// name), ordered by ScriptConstant::operator<.
using ScriptMemberMap = std::map<ScriptConstant, ScriptConstant>;

// A ScriptBodkable that answers member access from a member map, filled by the registrations of
// the class when an object is set up. Every script-visible game class derives from it.
class ScriptAutomaticBodkable : public ScriptBodkable {
public:
  ScriptAutomaticBodkable();
  ~ScriptAutomaticBodkable() override;

  // The member lookup: key resolved in place (ResolveConstantReference), then found in the map:
  // result becomes a copy of the member value, mark included. An unknown key is reported
  // ("Neznamy subobjekt \"" key "\" objektu \"" description "\"\n" and the line information of
  // this object's position), result becomes Integer 0 without the mark and the emergency save
  // follows. The map is not touched.
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;
  // Erases every entry, releasing what keys and values held.
  virtual void ClearMembers();

  // Copies both values into a new entry. An equal key already present keeps its entry and the
  // new one is dropped; answers whether the entry was made.
  bool RegisterScriptMember(const ScriptConstant& key, const ScriptConstant& member);
  // The registration of a member object under an identifier (or any other key object): both
  // become Object values without the mark. The map entry holds its own reference, so a creator
  // that made the member with new releases its reference after the call (a per-object member
  // then dies with the entry).
  bool RegisterScriptMember(const cRefPtr<ScriptObject>& key, const cRefPtr<ScriptObject>& member);

  std::string GetTypeName() override;
  // One version byte; the members are not saved.
  void Serialize(SerialArchive& archive) override;
  // An empty map, count 0.
  cSerializable* CreateInstance() override;

  ScriptMemberMap members;
};

// The signature of native functions: the caller's context, the result value, the call's
// argument expressions (null: none; the native evaluates what it needs itself) and the user
// word of the wrapper. The answer is not used.
using ScriptNativeCallback = int32_t (*)(ScriptCallContext* context, ScriptConstant* result,
                                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// A native bound to an object: a member function of the object's class with the same
// parameters.
template <typename T>
using ScriptNativeMethod = int32_t (T::*)(ScriptCallContext* context, ScriptConstant* result,
                                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// The base of the native-function wrappers (kind code 17). Call has the form and place of
// ScriptFunction::Call, so a call node calls script functions and natives alike.
class ScriptNativeFunction : public ScriptFunction {
public:
  ScriptNativeFunction();

  std::string GetTypeName() override;
  // One version byte and nothing else.
  void Serialize(SerialArchive& archive) override;
};

// The wrapper of a global native: a plain function, or an object held by a counted reference
// with a member function of its class, and a user word.
class ScriptNativeFunctionCount : public ScriptNativeFunction {
public:
  // Nothing to call (the prototype, CreateInstance, a wrapper read back from saved data).
  ScriptNativeFunctionCount();
  ScriptNativeFunctionCount(ScriptNativeCallback function, uint32_t word);
  template <typename T>
  ScriptNativeFunctionCount(T* object, ScriptNativeMethod<T> method, uint32_t word)
      : boundObject(object), method(static_cast<ScriptNativeMethod<ScriptObject>>(method)), userWord(word) {}
  ~ScriptNativeFunctionCount() override;

  // "Native function counted" + text.
  std::string Describe() override;
  // The plain function when set, else the bound object's member function, with (context,
  // result, arguments, user word); nothing when neither is set. Answers 0.
  ScriptControlCode Call(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments) override;

  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;

  ScriptNativeCallback function = nullptr;
  cRefPtr<ScriptObject> boundObject;
  ScriptNativeMethod<ScriptObject> method = nullptr;
  uint32_t userWord = 0;
};

// The wrapper of a member function of a game object, made by the member registrations of the
// game classes. The object is held by a plain pointer, not counted: the object owns the member
// map that holds the wrapper.
class ScriptNativeFunctionNoCount : public ScriptNativeFunction {
public:
  ScriptNativeFunctionNoCount();
  ScriptNativeFunctionNoCount(ScriptNativeCallback function, uint32_t word);
  template <typename T>
  ScriptNativeFunctionNoCount(T* object, ScriptNativeMethod<T> method, uint32_t word)
      : boundObject(object), method(static_cast<ScriptNativeMethod<ScriptObject>>(method)), userWord(word) {}
  ~ScriptNativeFunctionNoCount() override;

  // "Native function no counted" + text.
  std::string Describe() override;
  // As ScriptNativeFunctionCount::Call.
  ScriptControlCode Call(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments) override;

  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;

  ScriptNativeCallback function = nullptr;
  ScriptObject* boundObject = nullptr;
  ScriptNativeMethod<ScriptObject> method = nullptr;
  uint32_t userWord = 0;
};
