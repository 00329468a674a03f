// The native function objects of the script language: one static wrapper for every native
// function, the script names under which the registration enters them, and the body slots
// through which the libraries above this one (interface, framework, network) supply the bodies
// that live with them.
#pragma once

#include "scripting/bodkable.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class ScriptMemoryManager;

// Where the body of a native function lives.
enum class NativeHome : uint8_t {
  Linked,    // in this library or one below it: the wrapper calls it directly
  Interface, // papers2: its start-up fills the body slot
  Framework, // main: its start-up fills the body slot
  Network,   // net: its start-up fills the body slot
};

// One registration of a native: its place among the inserts of RegisterScriptGlobals, the
// script name, the native function it calls, where that function's body lives and the body
// itself (null while it is not built or while its slot waits for a higher library).
struct NativeRow {
  uint16_t insert;
  std::string_view scriptName;
  std::string_view function;
  NativeHome home;
  ScriptNativeCallback body = nullptr;
};

// The registrations, in the order the registration makes them: 174 rows for 172 script names
// and 171 native functions ("SgoRect" and "SgoFace" call one function; "GetSelectedUnits" and
// "SetRelations" are entered twice).
std::span<const NativeRow> NativeRows();
// How many native function objects there are (one per distinct native function).
size_t NativeObjectCount();
// The wrapper object of a native function, by the function's name; null for no such native.
// Each is built before the program entry with the count 1 that it keeps for good, so a scope
// releasing its entries never destroys it.
ScriptNativeFunctionCount* NativeObject(std::string_view function);

// Fills the body slot of a native whose body lives in a library above this one. Answers false,
// and changes nothing, for a name that has no such slot (a native linked here, one whose body
// is built here, an unknown name). A call while the slot is empty (before it is filled, or
// after a null body emptied it again) reports the native as missing.
bool InstallNativeBody(std::string_view function, ScriptNativeCallback body);
// Whether a call of the native runs a body (one built here or one a start-up installed); false
// for an unknown name.
bool NativeHasBody(std::string_view function);

// Enters every registration into the scope (a name already there keeps its entry); answers
// how many names were entered.
uint32_t RegisterNativeFunctions(ScriptMemoryManager* scope);

// The body of every native that has none yet: the script run-time error
// "Nativni funkce \"NAME\" neni v tomto programu k dispozici\n" naming the native function,
// result Integer 0. Its call still answers the control code 0, as every native call does.
int32_t ReportMissingNative(ScriptCallContext* context, ScriptConstant* result, std::string_view function);
