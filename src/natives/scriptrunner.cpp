// The load-and-call loop of the script runner.
#include "natives/scriptrunner.h"

#include "natives/boundvariables.h"
#include "platform/runtimerandom.h"
#include "scripting/calls.h"
#include "scripting/nativevariable.h"
#include "scripting/operators.h"
#include "scripting/scripterror.h"
#include "scripting/scriptloader.h"

#include <algorithm>

namespace {

// Every colon separates, so neither a file name nor an argument can contain one. "a:Run:3:x" gives
// file a, function Run and arguments 3 and x; "a::5" leaves function at its default and passes 5.
ScriptRunCall ParseCall(const std::string& text) {
  ScriptRunCall call;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  call.file = parts[0];
  call.shown = parts[0];
  if (parts.size() > 1 && !parts[1].empty())
    call.function = parts[1];
  // The min keeps the start within the vector when the text has only a file part; the arguments
  // are then empty.
  call.arguments.assign(parts.begin() + std::min<size_t>(parts.size(), 2), parts.end());
  return call;
}

// An empty text or a lone sign is not an integer, as at least one digit has to follow.
bool IsIntegerText(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size())
    return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

// Sets ScriptPath through the bound variable that scripts read and assign.
void SetScriptPath(const std::string& prefix) {
  ScriptConstant value;
  value.SetString(prefix);
  ScriptBoundVariable("ScriptPath")->SetValue(nullptr, &value);
}

} // namespace

bool ParseScriptRunArguments(const std::vector<std::string>& words, ScriptRunRequest& request) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "-p" || words[i] == "-s") {
      // The word after an option is taken as its value whatever it looks like. On false, request
      // may already hold what the earlier words gave.
      if (i + 1 >= words.size())
        return false;
      const std::string& value = words[++i];
      if (words[i - 1] == "-p") {
        request.prefix = value;
        continue;
      }
      // A seed is the generator's 32-bit state: digits, at most that range.
      if (value.empty() || value.size() > 10 || !std::all_of(value.begin(), value.end(), [](char c) {
            return c >= '0' && c <= '9';
          }) || std::stoull(value) > 0xFFFFFFFFull)
        return false;
      request.seeded = true;
      request.seed = static_cast<uint32_t>(std::stoull(value));
    } else if (words[i].empty()) {
      return false;
    } else {
      request.calls.push_back(ParseCall(words[i]));
    }
  }
  return !request.calls.empty();
}

// "-5" becomes an Integer and "1.5" a Float. In a text that is not an integer the dot alone
// decides for Float; the rest become Strings.
ScriptConstant ScriptRunArgumentValue(const std::string& text) {
  ScriptConstant value;
  if (IsIntegerText(text))
    value.SetInt(ScriptAtoi(text));
  else if (text.find('.') != std::string::npos)
    value.SetFloat(static_cast<float>(ScriptTextToDouble(text)));
  else
    value.SetString(text);
  return value;
}

int RunScriptCalls(ScriptRunRequest& request, const std::function<void(const std::string&)>& printLine,
                   const std::function<void(const std::string&)>& printError) {
  // The path and the seed are set before any script is opened, so they are in force for the
  // loading as well as the calls.
  SetScriptPath(request.prefix);
  if (request.seeded)
    RuntimeSrand(request.seed);

  std::vector<cRefPtr<ScriptScript>> scripts;
  // All scripts are opened before the first call runs, so one that fails ends the run with 2 and
  // no requested function has been called. scripts[i] belongs to calls[i].
  for (const ScriptRunCall& call : request.calls) {
    scripts.push_back(OpenScriptFile(call.file));
    if (!scripts.back()) {
      printError(call.shown + ": the script could not be compiled or loaded");
      return 2;
    }
  }

  int exitCode = 0;
  for (size_t i = 0; i < request.calls.size(); ++i) {
    const ScriptRunCall& call = request.calls[i];
    // The values end with an unspecified one.
    std::vector<ScriptConstant> values;
    for (const std::string& argument : call.arguments)
      values.push_back(ScriptRunArgumentValue(argument));
    values.emplace_back();
    ScriptConstant result;
    ScriptScript* script = scripts[i].Get();
    const ScriptControlCode code =
        CallScriptFunction(script->functions.Get(), call.function, &result, values.data(), &script->scope, script);
    printLine(std::to_string(static_cast<int>(code)) + " " + PrintScriptValue(result));
    // A call that does not end normally makes the exit code 1, but the calls after it still run
    // and print their results.
    if (code != kScriptNormal)
      exitCode = 1;
  }
  return exitCode;
}
