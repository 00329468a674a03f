// The file natives. Names that scripts give are taken after ScriptPath, except DeleteFile's.
#include "natives/filenatives.h"

#include "platform/files.h"
#include "platform/filesearch.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"

#include <string>

namespace {

// The one directory search that FindFirst opens and FindNext walks.
platform::FileSearch gFindHandle;

// The text of the first argument, or the empty text.
std::string NameArgument(ScriptCallContext* context, const cRefPtr<ScriptExpressionList>& arguments) {
  ScriptConstant value;
  return EvaluateNativeArguments(context, 1, &value, arguments, true) >= 1 ? ReadTextArg(value) : std::string();
}

} // namespace

int32_t NativeExistFile(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const std::string name = gScriptFileGlobals.ScriptPath + NameArgument(context, arguments);
  SetIntegerResult(result, FileExists(name) ? 1 : 0);
  return 0;
}

int32_t NativeFindFirst(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const std::string pattern = gScriptFileGlobals.ScriptPath + NameArgument(context, arguments);
  std::string first;
  // A search left open is closed here, and a pattern that climbs out of the game folder
  // matches nothing (the file layer would take it as a folder of the game folder).
  gFindHandle.Close();
  if (platform::StaysInsideRoot(pattern) && gFindHandle.Open(StartDirectory, pattern))
    gFindHandle.Next(first);
  SetTextResult(result, std::move(first));
  return 0;
}

int32_t NativeFindNext(ScriptCallContext*, ScriptConstant* result, const cRefPtr<ScriptExpressionList>&,
                       uint32_t) {
  std::string name;
  if (!gFindHandle.Next(name))
    gFindHandle.Close();
  SetTextResult(result, std::move(name));
  return 0;
}

int32_t NativeDeleteFile(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  const std::string name = NameArgument(context, arguments);
  // The file layer would clamp a climbing name onto another file of the game folder.
  const bool deleted = !name.empty() && platform::StaysInsideRoot(name) && platform::DeleteFile(StartDirectory, name);
  SetIntegerResult(result, deleted ? 1 : 0);
  return 0;
}

bool FileSearchOpen() { return gFindHandle.IsOpen(); }
