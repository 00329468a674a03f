// The string natives. Each reads its arguments by the native reading rules and gives a String
// (Length an Integer); missing arguments take their defaults, and none reports an error.
#include "natives/stringnatives.h"

#include "scripting/nativeargs.h"
#include "scripting/calls.h"
#include "scripting/statements.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Implements the text functions that scripts call. Each native evaluates its arguments into local
// constants, uses the returned count to tell given arguments from missing ones, works on a
// std::string copy and stores the answer in result; the returned 0 is not the answer. The three
// padding natives differ only in the PadSide they pass to the shared Pad. Nothing is kept between
// calls.
enum class PadSide { kRight, kLeft, kBoth };

// Adds the whole fill once per round until the length is reached, so the result can be longer than
// asked: "ab" to length 5 with "xy" at the right becomes "abxy", then "abxyxy". With kBoth, "ab"
// to length 3 with "*" becomes "*ab*".
int32_t Pad(ScriptCallContext* context, ScriptConstant* result,
            const cRefPtr<ScriptExpressionList>& arguments, PadSide side) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  std::string text;
  if (count >= 1) {
    text = ReadTextArg(values[0]);
    // Kept signed and compared with a signed size: a negative length then adds nothing, whereas in
    // an unsigned comparison it would count as huge and the loop would hardly end.
    const int64_t length = count >= 2 ? ReadIntegerArg(values[1]) : 0;
    const std::string fill = count >= 3 ? ReadTextArg(values[2], " ") : " ";
    // An empty fill would never lengthen the text: the text stays as it is.
    while (!fill.empty() && static_cast<int64_t>(text.size()) < length) {
      // Each test excludes one side only, so kBoth passes both and gets a fill at either end in
      // the same round.
      if (side != PadSide::kRight)
        text.insert(0, fill);
      if (side != PadSide::kLeft)
        text += fill;
    }
  }
  SetTextResult(result, std::move(text));
  return 0;
}

} // namespace

int32_t NativeCopy(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const std::string text = count >= 1 ? ReadTextArg(values[0]) : std::string();
  std::string part;
  if (!text.empty()) {
    // A start outside 1 to length + 1 is taken as the nearer end of that range.
    int64_t start = count >= 2 ? ReadIntegerArg(values[1]) : 0;
    start = std::clamp<int64_t>(start, 1, static_cast<int64_t>(text.size()) + 1);
    // A missing count is 0, so a call with only a text and a start gives an empty text, not the
    // rest of it.
    const int32_t length = count >= 3 ? ReadIntegerArg(values[2]) : 0;
    // Copy of "script" from 3 with count 2 is substr(2, 2), "ri". A negative count must not get
    // through, since as size_t it would take the whole rest. The highest start, length + 1, is
    // still valid for substr and gives an empty part; anything beyond would throw.
    if (length > 0)
      part = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
  }
  SetTextResult(result, std::move(part));
  return 0;
}

int32_t NativeLength(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant text;
  const int32_t count = EvaluateNativeArguments(context, 1, &text, arguments, true);
  // Counts bytes, so a character stored in several bytes counts as several.
  SetIntegerResult(result, count >= 1 ? static_cast<int32_t>(ReadTextArg(text).size()) : 0);
  return 0;
}

int32_t NativePadR(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Pad(context, result, arguments, PadSide::kRight);
}

int32_t NativePadL(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Pad(context, result, arguments, PadSide::kLeft);
}

int32_t NativePadC(ScriptCallContext* context, ScriptConstant* result,
                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return Pad(context, result, arguments, PadSide::kBoth);
}

int32_t NativeAllTrim(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant value;
  const int32_t count = EvaluateNativeArguments(context, 1, &value, arguments, true);
  std::string text = count >= 1 ? ReadTextArg(value) : std::string();
  // For "  ab " the first non-blank is at 2 and the last at 3, which keeps 2 characters. No such
  // character means the text is empty or all blanks, and the result is empty. Tabs and line ends
  // are not trimmed.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    text.clear();
  else
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  SetTextResult(result, std::move(text));
  return 0;
}

int32_t NativeStrTrim(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  std::string text = count >= 1 ? ReadTextArg(values[0]) : std::string();
  const std::string what = count >= 2 ? ReadTextArg(values[1], " ") : " ";
  const std::string by = count >= 3 ? ReadTextArg(values[2], " ") : " ";
  // An empty what has no first character to look for, so the text stays unchanged.
  if (!what.empty()) {
    std::string changed;
    for (char c : text) {
      // Only first characters count: "a-b-c" with what "-x" and by "+*" gives "a+b+c", and with an
      // empty by "abc". The result is built apart, so a replacement is never itself replaced.
      if (c != what[0])
        changed += c;
      else if (!by.empty())
        changed += by[0];
    }
    text = std::move(changed);
  }
  SetTextResult(result, std::move(text));
  return 0;
}

int32_t NativeStrDivideBy(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  std::string part;
  if (count >= 1) {
    const std::string text = ReadTextArg(values[0]);
    const std::string separator = count >= 2 ? ReadTextArg(values[1], " ") : " ";
    // An empty separator falls back to the space here, while an empty what in NativeStrTrim
    // changes nothing.
    const char mark = separator.empty() ? ' ' : separator[0];
    const bool after = count >= 3 && ReadFlagArg(values[2]);
    // Only the first mark divides: "key=a=b" at "=" gives "key" before and "a=b" after. Without a
    // mark the whole text counts as the part before and the part after is empty.
    const size_t at = text.find(mark);
    if (at == std::string::npos)
      part = after ? std::string() : text;
    else
      part = after ? text.substr(at + 1) : text.substr(0, at);
  }
  SetTextResult(result, std::move(part));
  return 0;
}

int32_t NativeStrParamReplace(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // The number of parameters is open, so the buffer is sized by the call's own argument count.
  const size_t given = NativeArgumentCount(arguments);
  std::vector<ScriptConstant> values(given);
  const int32_t count =
      EvaluateNativeArguments(context, static_cast<int32_t>(given), values.data(), arguments, true);
  std::string text = count >= 1 ? ReadTextArg(values[0]) : std::string();
  // Argument 1 fills %0%, argument 2 fills %1%. The passes run one after another, so a parameter
  // holding a later placeholder has it filled: "%0%" with the parameters "%1%" and "x" ends as
  // "x". An earlier placeholder in a later parameter stays as text.
  for (int32_t i = 1; i < count; ++i) {
    // The closing percent sign keeps %1% from matching inside %10%.
    const std::string placeholder = "%" + std::to_string(i - 1) + "%";
    const std::string parameter = ReadTextArg(values[static_cast<size_t>(i)]);
    // The search goes on after the inserted text, so a parameter holding its own placeholder
    // is put in once.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), parameter);
      at += parameter.size();
    }
  }
  SetTextResult(result, std::move(text));
  return 0;
}
