// The bound script variables: eleven global script names whose values are the program's own
// variables, read and written by scripts through ScriptNativeVariable objects.
#pragma once

#include "scripting/nativevariable.h"

#include <cstdint>
#include <span>

class ScriptMemoryManager;

// "Profil", the current player profile. The emergency save writes into whatever it holds, so
// it takes only a player profile: an Object holding a cUserProfile is stored, Integer 0 or an
// Object without an object clears it, any other object is refused with the run-time error
// "Chybny typ :4 native variable\n" and leaves it unchanged; other values change nothing.
class ProfileVar : public ScriptNativeVariable {
public:
  explicit ProfileVar(cRefPtr<ScriptObject>* address);
  ~ProfileVar() override;

  void SetValue(ScriptCallContext* context, const ScriptConstant* value) override;
};

// One bound variable: its script name and its static variable object.
struct ScriptBoundGlobal {
  const char* name;
  ScriptNativeVariable* variable;
};
// ScriptPath, ScriptMap, ScriptFile, Profil, DefaultRGB, DefaultFont, SYSWidth, SYSHeight,
// PovoleneEfektyVSudu, Darkening, DarkeningChange, in this order. PovoleneEfektyVSudu is the
// game object's own mask of the barrel effects. The objects are built before the program entry
// and keep the count of their construction for good.
std::span<const ScriptBoundGlobal> ScriptBoundGlobals();
// The variable object of a bound name; null for a name that is not bound.
ScriptNativeVariable* ScriptBoundVariable(const char* name);
// Enters every bound variable into the scope under its script name (a name already there keeps
// its entry); answers how many were entered.
uint32_t RegisterScriptBoundGlobals(ScriptMemoryManager* scope);
