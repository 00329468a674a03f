// The registration of the script globals, in one place: Paper2, the natives, the bound
// variables, the profile list and the member identifiers.
#include "natives/registry.h"

#include "Kelmarod/game.h"
#include "Kelmarod/profiles.h"
#include "directx/font.h"
#include "natives/boundvariables.h"
#include "natives/nativetable.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptscope.h"

ScriptConstant& ScriptPaper2() {
  // Never destroyed: the global scope may still hold it while the exit handlers run.
  static ScriptConstant& paper2 = *new ScriptConstant;
  return paper2;
}

namespace {

[[maybe_unused]] const ScriptConstant& gPaper2BuiltAtStartUp = ScriptPaper2();

} // namespace

void RegisterScriptGlobals() {
  ScriptPaper2().AssignInt(1);
  gScriptGlobals.ClearNames();
  gScriptGlobals.ClearStringNames();

  gScriptGlobals.AddName("Paper2", cRefPtr<ScriptObject>(&ScriptPaper2()));
  RegisterNativeFunctions(&gScriptGlobals);
  RegisterScriptBoundGlobals(&gScriptGlobals);
  if (ProfileListOf(gGame) == nullptr)
    InstallProfileList(gGame);
  gScriptGlobals.AddName("Profiles", cRefPtr<ScriptObject>(ProfileListOf(gGame)));
  RegisterScriptMemberIds(&gScriptGlobals);

  PublishScriptFonts();
  gScriptFileGlobals.currentFont = FontOfPage("f08x14s.bmp");
}
