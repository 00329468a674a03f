// The script runner's load-and-call loop, which the tool scriptrun and the in-process tests of
// the natives share: every script is loaded through the compiled-script cache, then each call
// runs its function with the values of its argument texts and prints one line, its control
// code and the description of its result ("0 Integer: 6765").
#pragma once

#include "scripting/scriptvalue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One call: FILE[:FUNC[:ARG...]].
struct ScriptRunCall {
  std::string file;  // the name the script is loaded by
  std::string shown; // the name as the user gave it, for messages
  std::string function = "main";
  std::vector<std::string> arguments;
};

// A run: the script path prefix, the seed of the shared generator when one is given, the calls.
struct ScriptRunRequest {
  std::string prefix;
  bool seeded = false;
  uint32_t seed = 0;
  std::vector<ScriptRunCall> calls;
};

// Parses [-p PREFIX] [-s SEED] FILE[:FUNC[:ARG...]]...; false for a wrong command line (an
// option without its value, a seed that is not a number, an empty word, no call).
bool ParseScriptRunArguments(const std::vector<std::string>& words, ScriptRunRequest& request);

// The script value of an argument text: digits with an optional sign give an Integer (wrapping
// modulo 2^32), a text with a '.' a Float, any other text a String.
ScriptConstant ScriptRunArgumentValue(const std::string& text);

// Sets ScriptPath to the prefix, seeds the shared generator when asked, loads every script
// (names relative to the start directory after the prefix), then makes the calls in order,
// handing each printed line (without its line feed) to printLine and the message of a script
// that could not be loaded to printError. Answers the exit code: 0 when every call answered 0,
// 1 when one did not, 2 when a script could not be compiled or loaded (nothing is called then).
// The script globals must be registered before.
int RunScriptCalls(ScriptRunRequest& request, const std::function<void(const std::string&)>& printLine,
                   const std::function<void(const std::string&)>& printError);
