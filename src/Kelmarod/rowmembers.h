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
