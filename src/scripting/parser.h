// The table-driven LR parse loop of the script compiler and CompileScript, which turns the
// source text of one script into its ScriptScript tree.
#pragma once

#include "scripting/parsecontext.h"
#include "scripting/scriptscript.h"

#include <cstdint>
#include <string>
#include <vector>

// The token source of a parse: fills the value and answers a terminal number (0 after a
// lexical error it has reported).
using ParserTokenSource = int (*)(ParseContext& context, ParserValue& value);

// The reduce action of one rule: reads the right side through ParserValueAt and answers the
// value of the left side. Actions never pop the stack.
using ParserReduceAction = ParserValue (*)(ParseContext& context);

// Compiles text (zero-terminated) as the script fileName whose globals join scope, with the
// script path prefix scriptPath for #include. Answers the linked script, null when any error
// was reported. The names of the files #include read, with the prefix, go to includedFiles when
// given.
cRefPtr<ScriptScript> CompileScript(const char* fileName, const char* text, ScriptMemoryManager* scope,
                                    const std::string& scriptPath,
                                    std::vector<std::string>* includedFiles = nullptr);

// Runs the parse loop with the grammar's own reduce actions. Answers 1 on acceptance (result
// then holds the value of rule 1), 0 on failure; the stacks are empty on return.
int ParseScript(ParserTokenSource tokenSource, ParseContext& context, ParserValue& result);

// The same with a table of actions indexed by rule number (entries 1 to 78), so that tests can
// record reductions.
int ParseScriptWithActions(ParserTokenSource tokenSource, ParseContext& context, ParserValue& result,
                           const ParserReduceAction* actions);

// A copy of the value-stack entry at depth + rel - 1: 0 is the last symbol of the rule being
// reduced, -1 the one before it.
ParserValue ParserValueAt(const ParseContext& context, int rel);

// Releases and pops every value-stack entry.
void ClearParserStack(ParseContext& context);

// The built-in parse table: its number of states and the packed cell (grammar::PackCell) of a
// state and a column.
int ParseTableStateCount();
uint32_t ParseTableCell(int state, int column);

// The grammar's reduce actions, indexed by rule number (entry 0 unused).
const ParserReduceAction* GrammarReduceActions();
