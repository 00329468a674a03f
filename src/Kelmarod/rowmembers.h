// Binding a row's fields to script member names: each member is a native variable over the
// field, keyed by the member identifier of the name (checked when compiled).
#pragma once

#include "scripting/bodkable.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"

#include <cstdint>
#include <string>

template <typename Field> void BindRowMember(ScriptAutomaticBodkable* row, MemberName name, Field* field) {
  row->RegisterScriptMember(cRefPtr<ScriptObject>(MemberId(name)),
                            AdoptRef<ScriptObject>(new ScriptNativeVariable(field)));
}
// Unsigned words (bit masks such as tag) read and write as their 32 bits.
inline void BindRowMember(ScriptAutomaticBodkable* row, MemberName name, uint32_t* field) {
  BindRowMember(row, name, reinterpret_cast<int32_t*>(field));
}

// A byte flag seen as an Integer member: it reads 0 or 1, and writing stores whether the value
// (a number, or a text by its leading integer) is not 0; a value of another kind changes nothing.
// A flag whose changes others follow names the call that tells them (made after a write that
// changed the byte).
class ScriptFlagVariable : public ScriptNativeVariable {
public:
  explicit ScriptFlagVariable(uint8_t* flag, void (*changed)() = nullptr)
      : ScriptNativeVariable(kNativeInteger, flag), flag(flag), changed(changed) {}

  ScriptControlCode Evaluate(ScriptCallContext* context, ScriptConstant* result) override;
  bool IsTrue(ScriptCallContext*) override { return *flag != 0; }
  void SetValue(ScriptCallContext* context, const ScriptConstant* value) override;

  uint8_t* flag;
  void (*changed)();
};

inline void BindFlagMember(ScriptAutomaticBodkable* row, MemberName name, uint8_t* flag,
                           void (*changed)() = nullptr) {
  row->RegisterScriptMember(cRefPtr<ScriptObject>(MemberId(name)),
                            AdoptRef<ScriptObject>(new ScriptFlagVariable(flag, changed)));
}
