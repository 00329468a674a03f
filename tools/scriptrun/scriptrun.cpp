// scriptrun: loads scripts through the compiled-script cache and calls their functions, one line
// of output per call.
//   scriptrun [-p PREFIX] FILE[:FUNC[:ARG...]]...
// Every FILE is loaded first, in order; then each argument calls FUNC (default main) with its
// ARGs: digits with an optional sign give an Integer, a text with a '.' a Float, anything else a
// String. Each call prints its control code and the description of its result ("0 Integer:
// 6765"). FILE names are the user's (relative to the current directory, or absolute). The game
// folder, from which scripts name their own files and where compiled copies are written, is the
// current directory when every FILE lies in it, else the folder of the first FILE that does not;
// every FILE must lie in the game folder. With -p the names are taken after PREFIX in the current
// directory, as the scripts' own names are. Script errors go to scripterr.log in the current
// directory and their box text to stderr.
// Exit code: 0 when every call answered 0, 1 when any answered otherwise, 2 when a script could
// not be compiled or loaded (nothing is called then) or the command line is wrong.
#include "natives/boundvariables.h"
#include "natives/registry.h"
#include "scripting/calls.h"
#include "scripting/nativevariable.h"
#include "scripting/operators.h"
#include "scripting/scripterror.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptvalue.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/excepthandler.h"
#include "platform/files.h"
#include "utils/log.h"
#include "utils/logfolder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Call {
  std::string file;
  std::string shown; // the name as the user gave it
  std::string function = "main";
  std::vector<std::string> arguments;
  cRefPtr<ScriptScript> script;
};

constexpr const char* kUsage =
    "usage: scriptrun [-p PREFIX] FILE[:FUNC[:ARG...]]...\n"
    "  loads every FILE, then calls each FUNC (default main) with its ARGs (digits: Integer,\n"
    "  with a '.': Float, else String) and prints its control code and result\n"
    "  -p PREFIX  the script variable ScriptPath, put before every file name\n"
    "examples:\n"
    "  scriptrun ../examples/hello.scr\n"
    "  scriptrun \"/tmp/my scripts/fib.scr:fib:20\"\n";

int Usage() { return ShowUsage(kUsage, false); }

// The path from the folder to a path inside it; false when it lies outside.
bool InsideFolder(const std::string& folder, const std::string& path, std::string& relative) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
    return false;
  relative = path.substr(prefix.size());
  return true;
}

// Chooses the game folder for the scripts named and gives each its name inside it: the current
// directory when every script lies in it, else the folder of the first one that does not.
bool ChooseGameFolder(std::vector<Call>& calls) {
  const std::string current = platform::CurrentDirectory();
  std::string folder = current;
  for (const Call& call : calls) {
    std::string relative;
    const std::string path = UserPath(call.file);
    if (!InsideFolder(current, path, relative)) {
      folder = path.substr(0, path.rfind('/'));
      if (folder.empty())
        folder = "/";
      break;
    }
  }
  for (Call& call : calls) {
    std::string relative;
    if (!InsideFolder(folder, UserPath(call.file), relative)) {
      std::fprintf(stderr, "scriptrun: %s: lies outside the game folder %s (the folder of the scripts)\n",
                   call.file.c_str(), folder.c_str());
      return false;
    }
    call.file = relative;
  }
  StartDirectory = folder;
  return true;
}

Call ParseCall(const std::string& text) {
  Call call;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  call.file = parts[0];
  if (parts.size() > 1 && !parts[1].empty())
    call.function = parts[1];
  call.arguments.assign(parts.begin() + std::min<size_t>(parts.size(), 2), parts.end());
  return call;
}

bool IsIntegerText(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size())
    return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

// The script value of one command-line argument.
ScriptConstant ArgumentValue(const std::string& text) {
  ScriptConstant value;
  if (IsIntegerText(text))
    value.SetInt(ScriptAtoi(text)); // wraps modulo 2^32 like the language's own numbers
  else if (text.find('.') != std::string::npos)
    value.SetFloat(static_cast<float>(ScriptTextToDouble(text)));
  else
    value.SetString(text);
  return value;
}

// Sets ScriptPath through the bound variable that scripts read and assign.
void SetScriptPath(const std::string& prefix) {
  ScriptConstant value;
  value.SetString(prefix);
  ScriptBoundVariable("ScriptPath")->SetValue(nullptr, &value);
}

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  std::string prefix;
  std::vector<Call> calls;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-p") == 0) {
      if (i + 1 >= argc)
        return Usage();
      prefix = argv[++i];
    } else if (argv[i][0] == '\0') {
      return Usage();
    } else {
      calls.push_back(ParseCall(argv[i]));
    }
  }
  if (calls.empty())
    return Usage();
  // With a prefix the names are the prefix's, inside the current directory, as scripts see them.
  for (Call& call : calls)
    call.shown = call.file;
  if (prefix.empty() && !ChooseGameFolder(calls))
    return Usage();

  RegisterScriptGlobals();
  SetScriptPath(prefix);

  for (Call& call : calls) {
    call.script = OpenScriptFile(call.file);
    if (!call.script) {
      std::fprintf(stderr, "scriptrun: %s: the script could not be compiled or loaded\n", call.shown.c_str());
      return 2;
    }
  }

  int exitCode = 0;
  for (Call& call : calls) {
    // The values end with an unspecified one.
    std::vector<ScriptConstant> values;
    for (const std::string& argument : call.arguments)
      values.push_back(ArgumentValue(argument));
    values.emplace_back();
    ScriptConstant result;
    ScriptControlCode code = CallScriptFunction(call.script->functions.Get(), call.function, &result,
                                                values.data(), &call.script->scope, call.script.Get());
    std::printf("%d %s\n", static_cast<int>(code), PrintScriptValue(result).c_str());
    std::fflush(stdout);
    if (code != kScriptNormal)
      exitCode = 1;
  }
  return exitCode;
}

} // namespace

int main(int argc, char** argv) {
  // Names the crash handler, so the static library's handler object is linked in.
  gCrashHandler.SetSaveTimeLimit(10);
  InitStartDirectory();
  // The logs stay in the current directory, whichever folder the scripts are in.
  LogFolder = StartDirectory;
  // A missing compiled file is the normal first run: no failure line in mok.log for it.
  QuietFileOpen = 1;
  gSYSWidth = 1024;
  gSYSHeight = 768;

  int exitCode = Run(argc, argv);
  ReleaseScriptGlobals();
  return exitCode;
}
