// The LR parse loop over the built-in canonical LR(1) table, and CompileScript.
#include "scripting/parser.h"

#include "scripting/grammar.h"
#include "scripting/lexer.h"

namespace {

// Reports a syntax error at the lookahead and ends the parse without a result.
int FailParse(ParseContext& context, ParserValue& lookahead, bool report) {
  if (report)
    PrintSyntaxError(context, lookahead, nullptr);
  ClearParserStack(context);
  ReleaseParserValue(lookahead);
  return 0;
}

// Pushes a value and the state above it; false when the stacks are full.
bool Push(ParserStacks& stacks, ParserValue&& value, int32_t state) {
  if (stacks.depth >= stacks.cap)
    return false;
  stacks.values.push_back(std::move(value));
  stacks.states.push_back(state);
  ++stacks.depth;
  return true;
}

} // namespace

ParserValue ParserValueAt(const ParseContext& context, int rel) {
  const ParserStacks& stacks = context.stacks;
  int64_t index = static_cast<int64_t>(stacks.depth) + rel - 1;
  if (index < 0 || index >= stacks.depth)
    return ParserValue{};
  return stacks.values[static_cast<size_t>(index)];
}

void ClearParserStack(ParseContext& context) {
  ParserStacks& stacks = context.stacks;
  // Released from the top, so a tree is freed in the reverse order of its building.
  while (!stacks.values.empty()) {
    ReleaseParserValue(stacks.values.back());
    stacks.values.pop_back();
  }
  stacks.states.assign(1, 0);
  stacks.depth = 0;
}

int ParseScriptWithActions(ParserTokenSource tokenSource, ParseContext& context, ParserValue& result,
                           const ParserReduceAction* actions) {
  ParserStacks& stacks = context.stacks;
  context.stop = 0;
  ParserValue lookahead;
  int token = tokenSource(context, lookahead);
  stacks.values.clear();
  stacks.states.assign(1, 0);
  stacks.depth = 0;

  for (;;) {
    if (context.stop)
      return FailParse(context, lookahead, false);
    uint32_t cell = 0;
    if (token > 0 && token < grammar::kFirstNonterminal)
      cell = ParseTableCell(stacks.states.back(), token);

    if (uint16_t next = grammar::CellNext(cell)) {
      // The stack takes a reference of its own; the lookahead keeps its position, which the
      // end of the text reports at.
      if (!Push(stacks, ParserValue(lookahead), next))
        return FailParse(context, lookahead, true);
      token = tokenSource(context, lookahead);
      continue;
    }

    uint8_t ruleNumber = grammar::CellRule(cell);
    if (ruleNumber == 0)
      return FailParse(context, lookahead, true);

    const grammar::Rule& rule = grammar::kRules[ruleNumber];
    ParserValue reduced = actions[ruleNumber](context);
    if (context.stop) {
      ReleaseParserValue(reduced);
      return FailParse(context, lookahead, false);
    }
    if (rule.lhs == grammar::kNtStart) {
      result = std::move(reduced);
      ReleaseParserValue(lookahead);
      ClearParserStack(context);
      return 1;
    }
    for (int i = 0; i < rule.length; ++i) {
      ReleaseParserValue(stacks.values.back());
      stacks.values.pop_back();
      stacks.states.pop_back();
      --stacks.depth;
    }
    uint16_t target = grammar::CellNext(ParseTableCell(stacks.states.back(), rule.lhs));
    if (target == 0 || !Push(stacks, std::move(reduced), target)) {
      ReleaseParserValue(reduced);
      return FailParse(context, lookahead, true);
    }
  }
}

int ParseScript(ParserTokenSource tokenSource, ParseContext& context, ParserValue& result) {
  return ParseScriptWithActions(tokenSource, context, result, GrammarReduceActions());
}

cRefPtr<ScriptScript> CompileScript(const char* fileName, const char* text, ScriptMemoryManager* scope,
                                    const std::string& scriptPath, std::vector<std::string>* includedFiles) {
  ParseContext context;
  context.cursor = 0;
  context.fileName = fileName ? fileName : "";
  context.source.text = text ? text : "";
  context.source.scriptPath = scriptPath;
  context.scope = scope;

  ParserValue result;
  if (!ParseScript(NextToken, context, result))
    return nullptr;
  cRefPtr<ScriptScript> script(static_cast<ScriptScript*>(result.node.Get()));
  ReleaseParserValue(result);
  script->sourceText = context.source.text;
  script->sourcePath = context.source.scriptPath;
  if (includedFiles != nullptr)
    *includedFiles = std::move(context.source.includedFiles);
  return script;
}
