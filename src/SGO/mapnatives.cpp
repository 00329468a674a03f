// The script natives of the map files: LoadMap, SaveMap and CalculateMapFileChecksum. File
// names are taken relative to the folder in the script variable ScriptPath.
#include "SGO/mapnatives.h"

#include "Kelmarod/game.h"
#include "Kelmarod/propertymap.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/sgo.h"
#include "scripting/bodkable.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"

namespace {

std::string ScriptRelative(const ScriptConstant& name) {
  return gScriptFileGlobals.ScriptPath + ReadTextArg(name);
}

} // namespace

int32_t NativeLoadMap(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  if (count < 2)
    return 0;
  const std::string object = ScriptRelative(values[1]);
  gWorld.mapa.LoadMapFiles(ScriptRelative(values[0]), object, mapfile::NavigationFileName(object), -1);
  gGame.LoadMapValue = count >= 3 ? ReadIntegerArg(values[2]) : 0;
  return 0;
}

int32_t NativeSaveMap(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant values[2];
  if (EvaluateNativeArguments(context, 2, values, arguments, true) == 2)
    gWorld.mapa.SaveMapFiles(ScriptRelative(values[0]), ScriptRelative(values[1]));
  return 0;
}

int32_t NativeCalculateMapFileChecksum(ScriptCallContext* context, ScriptConstant* result,
                                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant name;
  if (EvaluateNativeArguments(context, 1, &name, arguments, true) == 1)
    result->AssignInt(mapfile::ComputeMapFileChecksum(ReadTextArg(name)));
  return 0;
}
