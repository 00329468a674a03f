// The member registrations that the script-visible game classes share: a member native bound to
// its object, and a plain value copied at registration.
#pragma once

#include "scripting/bodkable.h"
#include "scripting/memberids.h"

// A member native of the object, entered into a member table (the object's own, or one it
// embeds). The wrapper holds the object by a plain pointer: the table belongs to the object.
template <typename T>
void RegisterNativeMember(ScriptAutomaticBodkable& table, T* object, MemberName name,
                          ScriptNativeMethod<T> method) {
  table.RegisterScriptMember(cRefPtr<ScriptObject>(MemberId(name)),
                             AdoptRef<ScriptObject>(new ScriptNativeFunctionNoCount(object, method, 0)));
}
template <typename T> void RegisterNativeMember(T* object, MemberName name, ScriptNativeMethod<T> method) {
  RegisterNativeMember(*object, object, name, method);
}

// A value member: a copy of the value as it is now, not a binding.
inline void RegisterValueMember(ScriptAutomaticBodkable& table, MemberName name,
                                const ScriptConstant& value) {
  table.RegisterScriptMember(ScriptConstant(cRefPtr<ScriptObject>(MemberId(name)), false), value);
}
