// scriptrun: loads scripts through the compiled-script cache and calls their functions, one line
// of output per call.
//   scriptrun [-p PREFIX] [-s SEED] FILE[:FUNC[:ARG...]]...
// Every FILE is loaded first, in order; then each argument calls FUNC (default main) with its
// ARGs: digits with an optional sign give an Integer, a text with a '.' a Float, anything else a
// String. Each call prints its control code and the description of its result ("0 Integer:
// 6765"). FILE names are the user's (relative to the current directory, or absolute). The game
// folder, from which scripts name their own files and where compiled copies are written, is the
// current directory when every FILE lies in it, else the folder of the first FILE that does not;
// every FILE must lie in the game folder. With -p the names are taken after PREFIX in the current
// directory, as the scripts' own names are. -s seeds the program's shared generator (rand and
// the other draws) before the first call. Script errors go to scripterr.log in the current
// directory and their box text to stderr.
// Exit code: 0 when every call answered 0, 1 when any answered otherwise, 2 when a script could
// not be compiled or loaded (nothing is called then) or the command line is wrong.
#include "natives/boundvariables.h"
#include "natives/registry.h"
#include "natives/scriptrunner.h"
#include "scripting/scriptloader.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/excepthandler.h"
#include "platform/files.h"
#include "utils/log.h"
#include "utils/logfolder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: scriptrun [-p PREFIX] [-s SEED] FILE[:FUNC[:ARG...]]...\n"
    "  loads every FILE, then calls each FUNC (default main) with its ARGs (digits: Integer,\n"
    "  with a '.': Float, else String) and prints its control code and result\n"
    "  -p PREFIX  the script variable ScriptPath, put before every file name\n"
    "  -s SEED    seeds the shared random generator (rand) before the first call\n"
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
bool ChooseGameFolder(std::vector<ScriptRunCall>& calls) {
  const std::string current = platform::CurrentDirectory();
  std::string folder = current;
  for (const ScriptRunCall& call : calls) {
    std::string relative;
    const std::string path = UserPath(call.file);
    if (!InsideFolder(current, path, relative)) {
      const size_t slash = path.rfind('/');
      folder = slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string(1, '/');
      break;
    }
  }
  for (ScriptRunCall& call : calls) {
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

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  ScriptRunRequest request;
  if (!ParseScriptRunArguments(std::vector<std::string>(argv + 1, argv + argc), request))
    return Usage();
  // With a prefix the names are the prefix's, inside the current directory, as scripts see them.
  if (request.prefix.empty() && !ChooseGameFolder(request.calls))
    return Usage();

  RegisterScriptGlobals();
  return RunScriptCalls(
      request,
      [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      },
      [](const std::string& message) { std::fprintf(stderr, "scriptrun: %s\n", message.c_str()); });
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
