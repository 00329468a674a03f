// The records one compilation shares between the lexer, the parse loop and the reduce actions
// (the value of a grammar symbol, the compilation context, the source record, the macro table),
// and the one report of every lexical and syntax error.
#pragma once

#include "scripting/scriptobject.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ScriptMemoryManager;

// The value of one grammar symbol: filled by the lexer for a token, returned by a reduce action
// for a rule's left side, and held by the entries of the parser's value stack.
struct ParserValue {
  int32_t pos = -1;   // byte offset of the token's first character in the current text; -1: none
  uint32_t word1 = 0; // two words every value the lexer or an action makes leaves 0; passed on
  uint32_t word2 = 0; // unchanged by actions that copy a value
  cRefPtr<ScriptObject> node;
  uint32_t treeDepth = 0; // height of the tree under node (0 for a leaf), bounded by the compiler
};

// Releases the value's node and sets its position to -1.
void ReleaseParserValue(ParserValue& value);

// The source record the compiled script keeps: the whole text (growing as macros and included
// files are applied) and the prefix under which #include files are opened. The compilation also
// notes the names (with the prefix) of the files it included, for the compiled file's record of
// what it was made from; they are not part of the script.
struct ScriptSourceText {
  std::string text;
  std::string scriptPath;
  std::vector<std::string> includedFiles;
};

// Macro name to replacement text, byte-wise ordered, one entry per name; the first definition
// of a name stays.
using DefineTable = std::map<std::string, std::string>;

// The lexer's view of the unscanned text and what the preprocessor counts so that a macro that
// names itself or a file that includes itself cannot grow the text without end.
//
// A rewrite only ever changes text at or after the cursor, so the lexer keeps the scanned part
// in source.text and the rest here, reversed: splicing a macro value or a file in front of the
// rest then costs the length of what is spliced, not of the rest of the text. The text the
// offsets refer to is always source.text followed by Unscanned(); once the lexer has answered
// eof, source.text is the whole expanded text.
struct PreprocessorState {
  static constexpr uint32_t kMaxRewritesAtOffset = 256;  // rewrites in a row at one offset
  static constexpr uint32_t kMaxMacroNesting = 256;      // macro values inside macro values
  static constexpr uint32_t kMaxIncludes = 1024;         // #include directives in one compilation
  static constexpr uint32_t kMaxIncludeNesting = 32;     // included files inside included files
  static constexpr std::size_t kMaxTextSize = 16u << 20; // bytes of the expanded text

  // A macro value or included file spliced into the text, while the lexer is still inside it.
  struct Region {
    std::size_t pendingMark = 0; // the region is left once no more than this many characters remain
    bool include = false;        // an included file, else a macro value
  };

  std::size_t rewriteOffset = static_cast<std::size_t>(-1); // where the last rewrite happened
  uint32_t rewritesAtOffset = 0;                            // rewrites in a row at that offset
  uint32_t includeCount = 0;                                // #include directives applied
  uint32_t macroDepth = 0;                                  // macro regions in regions
  uint32_t includeDepth = 0;                                // include regions in regions
  std::string pending;                                      // the unscanned text, last character first
  std::vector<Region> regions;                              // innermost last

  // The unscanned text in reading order.
  std::string Unscanned() const { return std::string(pending.rbegin(), pending.rend()); }
};

// The parser's stacks. They belong to one compilation, so a compilation started from inside
// another (a global initialiser that compiles a script) cannot disturb the outer one; they grow
// on demand up to a cap the parser reports as a syntax error.
// The value stack holds at most this many entries; a parse that needs more is a syntax error at
// the current token.
inline constexpr int32_t kParserStackCap = 1000000;

struct ParserStacks {
  std::vector<int32_t> states;     // states[i] is the state below value i; states[0] is 0
  std::vector<ParserValue> values; // values[i] lies between states[i] and states[i + 1]
  int32_t depth = 0;               // values on the value stack
  int32_t cap = kParserStackCap;   // most values the stack may hold
};

// One compilation. The text lives in source.text (with its unscanned rest in
// preprocessor.pending while the lexer runs); the lexer keeps its place as an offset into it
// (cursor), so rewriting the text never leaves a dangling position.
struct ParseContext {
  std::size_t cursor = 0; // offset of the next character the lexer scans
  std::string fileName;   // the script name: names the script in reports, becomes its name
  ScriptSourceText source;
  ScriptMemoryManager* scope = nullptr; // the scope the script's globals join; not owned
  DefineTable defines;
  PreprocessorState preprocessor;
  ParserStacks stacks;
  int32_t stop = 0; // set by SetParseStop; the parse loop ends at its next test

  // The text scanned so far (the whole text once the lexer has answered eof), zero-terminated.
  const char* base() const { return source.text.c_str(); }
};

// Reports a lexical error (with its message) or a syntax error (message null) at the token whose
// value is given: "Error at line:%d\n" or "Error (%s) at line:%d\n", then the quoted source line
// with a caret, through ReportScriptError under the context's file name.
void PrintSyntaxError(const ParseContext& context, const ParserValue& value, const char* message);

// Sets the stop flag of the compilation; the lexer calls it after a lexical error.
void SetParseStop(ParseContext& context);
