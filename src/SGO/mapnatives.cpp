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

int32_t NativeLoadMap(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                      uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const std::string map = count >= 1 ? ReadTextArg(values[0]) : std::string();
  const std::string object = count >= 2 ? ReadTextArg(values[1]) : std::string();
  const int32_t mode = count >= 3 ? ReadIntegerArg(values[2]) : 0;
  // The navigation file is named after the object file, before the folder goes in front.
  const std::string& path = gScriptFileGlobals.ScriptPath;
  gWorld.mapa.LoadMapFiles(path + map, path + object, path + mapfile::NavigationFileName(object), -1);
  gGame.LoadMapValue = mode;
  return 0;
}

int32_t NativeSaveMap(ScriptCallContext* context, ScriptConstant*, const cRefPtr<ScriptExpressionList>& arguments,
                      uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  // A missing name is empty; the saver reports the file it cannot create.
  std::string map, object;
  if (count >= 1)
    map = ReadTextArg(values[0]);
  if (count >= 2)
    ToText(values[1], &object);
  const std::string& path = gScriptFileGlobals.ScriptPath;
  gWorld.mapa.SaveMapFiles(path + map, path + object);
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
