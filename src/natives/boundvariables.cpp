// The bound script variables: the profile variable that holds only player profiles, the eleven
// static variable objects and their entry into a scope.
#include "natives/boundvariables.h"

#include "Kelmarod/game.h"
#include "Kelmarod/userprofile.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"

#include <cstring>

// --- ProfileVar --------------------------------------------------------------------------------

ProfileVar::ProfileVar(cRefPtr<ScriptObject>* address) : ScriptNativeVariable(address) {}

ProfileVar::~ProfileVar() = default;

void ProfileVar::SetValue(ScriptCallContext* context, const ScriptConstant* value) {
  if (value->type == kValueObject) {
    ScriptObject* object = value->objectValue.Get();
    if (object != nullptr && dynamic_cast<cUserProfile*>(object) == nullptr) {
      ScriptRuntimeError(context, sourceOffset, "Chybny typ :4 native variable\n", nullptr);
      return;
    }
  }
  ScriptNativeVariable::SetValue(context, value);
}

// --- The bound variables -----------------------------------------------------------------------

namespace {

constexpr size_t kBoundCount = 11;

// Built on first use, which the definition below brings into static initialisation, and never
// destroyed, for the reason the native objects are not: the global scope may still release its
// entries while the exit handlers run.
const ScriptBoundGlobal* Bound() {
  static const ScriptBoundGlobal* globals = [] {
    ScriptFileGlobals& files = gScriptFileGlobals;
    static const ScriptBoundGlobal built[kBoundCount] = {
        {"ScriptPath", new ScriptNativeVariable(&files.ScriptPath)},
        {"ScriptMap", new ScriptNativeVariable(&files.ScriptMap)},
        {"ScriptFile", new ScriptNativeVariable(&files.ScriptFile)},
        {"Profil", new ProfileVar(&files.Profil)},
        {"DefaultRGB", new ScriptNativeVariable(&files.style.defaultRGB)},
        {"DefaultFont", new DefaultFontVar(&files.style)},
        {"SYSWidth", new ScriptNativeVariable(&gSYSWidth)},
        {"SYSHeight", new ScriptNativeVariable(&gSYSHeight)},
        {"PovoleneEfektyVSudu", new ScriptNativeVariable(&gGame.PovoleneEfektyVSudu)},
        {"Darkening", new ScriptNativeVariable(&gDarkening)},
        {"DarkeningChange", new ScriptNativeVariable(&gDarkeningChange)},
    };
    return built;
  }();
  return globals;
}

[[maybe_unused]] const ScriptBoundGlobal* gBuiltAtStartUp = Bound();

} // namespace

std::span<const ScriptBoundGlobal> ScriptBoundGlobals() { return {Bound(), kBoundCount}; }

ScriptNativeVariable* ScriptBoundVariable(const char* name) {
  for (const ScriptBoundGlobal& global : ScriptBoundGlobals())
    if (std::strcmp(global.name, name) == 0)
      return global.variable;
  return nullptr;
}

uint32_t RegisterScriptBoundGlobals(ScriptMemoryManager* scope) {
  uint32_t entered = 0;
  for (const ScriptBoundGlobal& global : ScriptBoundGlobals())
    if (scope->AddName(global.name, cRefPtr<ScriptObject>(global.variable)))
      ++entered;
  return entered;
}
