// The report of lexical and syntax errors and the small operations on the records one
// compilation shares.
#include "scripting/parsecontext.h"

#include "scripting/scripterror.h"

#include <string>

void ReleaseParserValue(ParserValue& value) {
  value.node = nullptr;
  value.pos = -1;
}

void SetParseStop(ParseContext& context) { context.stop = 1; }

void PrintSyntaxError(const ParseContext& context, const ParserValue& value, const char* message) {
  // The error may lie in text the lexer has not reached yet (the rest of the token's line), so
  // the line is counted and quoted in the whole current text.
  std::string text = context.source.text;
  if (!context.preprocessor.pending.empty())
    text += context.preprocessor.Unscanned();
  int32_t line = LineOfPosition(text.c_str(), value.pos);
  std::string heading;
  if (message)
    heading = "Error (" + std::string(message) + ") at line:" + std::to_string(line) + "\n";
  else
    heading = "Error at line:" + std::to_string(line) + "\n";
  ReportScriptError(QuoteSourceLine(text.c_str(), value.pos, heading.c_str()), context.fileName);
}
