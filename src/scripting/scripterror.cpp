// Script error reports, value descriptions, line lookup and quoting, and the run-time error
// sequence.
#include "scripting/scripterror.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/logfolder.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// An error message is built in stages: a position becomes a line number, a quoted line and a
// caret, and that text is joined to the message. Both ScriptRuntimeError overloads end in one
// sequence that reports the message, resets the result and saves. The overload taking a context
// first asks the registered lookup for the source and script name. That lookup is the one piece of
// state kept between calls.
const char kNoPosition[] = "Pozice neni ve zdrojaku";

ScriptSourceLookup gSourceLookup = nullptr;

// Clamps a non-negative position to the length of the text.
size_t ClampPosition(const char* source, int32_t position, size_t* length) {
  *length = source ? std::strlen(source) : 0;
  size_t p = static_cast<size_t>(position);
  // The clamped position may equal the length, so callers treat it as an end and test it before
  // reading a character there.
  return p > *length ? *length : p;
}

} // namespace

void ReportScriptError(std::string text, std::string scriptName) {
  platform::DebugOutput(text.c_str());
  platform::ShowMessageBox(text.c_str(), "Chyba skriptu", 0);
  FILE* file = OpenLogFile("scripterr.log", "a+t");
  if (!file)
    return;
  // The clock is read after the modal box returns, so the record carries the time the box was
  // dismissed, not the time of the error.
  platform::LocalTime now = platform::Now();
  std::fprintf(file, "%d.%d.%d (%d:%d:%d):Script \"%s\" \n%s\n", now.day, now.month, now.year, now.hour,
               now.minute, now.second, scriptName.c_str(), text.c_str());
  std::fclose(file);
}

std::string PrintScriptValue(const ScriptConstant& value) {
  // Pieces are appended as C strings: a text stops at its first zero byte, as "%s" would.
  switch (value.type) {
  case kValueUnspecified:
    return "Neuvedeny typ";
  case kValueString: {
    std::string out = "String: \"";
    out += value.stringValue.c_str();
    out += '"';
    return out;
  }
  case kValueInteger:
    return "Integer: " + std::to_string(value.intValue);
  case kValueFloat: {
    double widened = value.floatValue;
    // The first call only measures, and its count leaves out the terminator. For 1.5 it gives 15
    // ("Float: 1.500000"), so the second call is offered 16 bytes and its zero lands on the
    // string's own terminator.
    int size = std::snprintf(nullptr, 0, "Float: %f", widened);
    std::string out(static_cast<size_t>(size), '\0');
    std::snprintf(out.data(), out.size() + 1, "Float: %f", widened);
    return out;
  }
  case kValueObject: {
    ScriptObject* object = value.objectValue.Get();
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIXPTR, reinterpret_cast<uintptr_t>(object));
    std::string out = "Objekt: ";
    out += address;
    out += " Typ:";
    if (object)
      out += object->Describe().c_str();
    return out;
  }
  default:
    return "Nespravny typ";
  }
}

int32_t LineOfPosition(const char* source, int32_t position) {
  if (position < 0)
    return -1;
  size_t length = 0;
  size_t end = ClampPosition(source, position, &length);
  int32_t line = 1;
  for (size_t i = 0; i < end; ++i)
    if (source[i] == '\n')
      ++line;
  return line;
}

std::string GetSourceLine(const char* source, int32_t position, int32_t* column) {
  *column = 0;
  if (position < 0)
    return kNoPosition;
  size_t length = 0;
  size_t p = ClampPosition(source, position, &length);
  // Also keeps a null source, whose length is 0, away from the pointer arithmetic below.
  if (length == 0)
    return std::string();
  // The line starts after the nearest line feed before the position; a line feed at the
  // position itself ends the line that holds it.
  size_t start = p;
  while (start > 0 && source[start - 1] != '\n')
    --start;
  size_t end = p;
  while (end < length && source[end] != '\n')
    ++end;
  *column = static_cast<int32_t>(p - start);
  return std::string(source + start, end - start);
}

std::string QuoteSourceLine(const char* source, int32_t position, const char* prefix) {
  std::string out = prefix ? prefix : "";
  if (position < 0) {
    out += kNoPosition;
    return out;
  }
  int32_t column = 0;
  std::string line = GetSourceLine(source, position, &column);
  std::string expanded;
  expanded.reserve(line.size());
  size_t caret = static_cast<size_t>(column);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\t') {
      expanded += "    ";
      // Only tabs before the position shift the caret, by the three blanks each gains. A position
      // on a tab marks the first of its four blanks.
      if (i < static_cast<size_t>(column))
        caret += 3;
    } else {
      expanded += line[i];
    }
  }
  out += '"';
  out += expanded;
  out += "\"\n";
  // The extra blank stands for the opening quote. For a tab followed by "ab" and position 2, the
  // column is 2 and the caret 5, so six blanks put "^" under the "b".
  out.append(caret + 1, ' ');
  out += "^\n";
  return out;
}

std::string AppendLineInfo(const char* source, int32_t position) {
  std::string prefix = "Na radku:" + std::to_string(LineOfPosition(source, position)) + "\n";
  return QuoteSourceLine(source, position, prefix.c_str());
}

ScriptSourceLookup SetScriptSourceLookup(ScriptSourceLookup lookup) {
  ScriptSourceLookup previous = gSourceLookup;
  gSourceLookup = lookup;
  return previous;
}

ScriptControlCode ScriptRuntimeError(const char* source, const std::string& scriptName, int32_t position,
                                     std::string message, ScriptConstant* result) {
  // The source is read only here, before the report is shown.
  if (source)
    message += AppendLineInfo(source, position);
  ReportScriptError(std::move(message), scriptName);
  if (result)
    result->SetInt(0);
  CrashSave();
  return kScriptError;
}

ScriptControlCode ScriptRuntimeError(ScriptCallContext* context, int32_t position, std::string message,
                                     ScriptConstant* result) {
  const char* source = nullptr;
  std::string name;
  // A lookup that answers false may already have written to its outputs, so both are reset and the
  // report goes out without line information.
  if (context && context->script && gSourceLookup && !gSourceLookup(context->script, &source, &name)) {
    source = nullptr;
    name.clear();
  }
  return ScriptRuntimeError(source, name, position, std::move(message), result);
}

ScriptControlCode ScriptStackExhausted(ScriptCallContext* context, int32_t position, ScriptConstant* result) {
  // The message ends in a line feed so that the appended line information starts on a line of its
  // own.
  return ScriptRuntimeError(context, position, "Prilis hluboke vnoreni vyrazu nebo volani funkci\n", result);
}
