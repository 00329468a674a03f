// Reference values: turning a value that stands for another (a variable or a literal node held
// as an object) into the plain value it stands for.
#pragma once

#include "scripting/scriptvalue.h"

// Resolves one level of reference in place, in this order: an Object value without an object
// becomes Integer 0 without the mark; an Object value holding a script or bound variable
// (kind code 13 or 14) becomes that variable's current value, read by its own Evaluate, without
// the mark; then an Object value holding a literal node (kind code 12) becomes a copy of the
// literal, its mark included. Every other value is left as it is. A variable whose value is
// itself a reference yields that inner reference. Reports nothing; the variable's control
// code is not passed on.
//
// Inline for the common case of a value that is no reference at all.
void ResolveObjectReference(ScriptCallContext* context, ScriptConstant* value);
inline void ResolveConstantReference(ScriptCallContext* context, ScriptConstant* value) {
  if (value->type == kValueObject)
    ResolveObjectReference(context, value);
}
