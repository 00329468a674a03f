// The parse-table generator: the canonical LR(1) figures of the script grammar, its conflicts,
// the built-in table against a fresh generation, and token sequences run on the built-in table.
#include "lrgen/lrcollection.h"

#include "scripting/grammar.h"
#include "scripting/parser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lrgen_tests {
namespace {

using namespace grammar;

const lrgen::ParseTable& Generated() {
  static const lrgen::ParseTable table = lrgen::BuildParseTable();
  return table;
}

TEST(LrgenTest, CanonicalCollectionHas718StatesAndNoReduceReduceConflict) {
  const lrgen::ParseTable& table = Generated();
  // The state count is fixed by the grammar. A canonical collection keeps item sets apart even
  // when only their lookaheads differ, so changing a rule can move this figure, and the built-in
  // table then has to be generated anew.
  EXPECT_EQ(table.stateCount, 718);
  EXPECT_EQ(table.cells.size(), static_cast<size_t>(table.stateCount) * kColumnCount);
  EXPECT_TRUE(table.reduceReduce.empty());
  EXPECT_EQ(table.transitionsToStart, 0);
}

TEST(LrgenTest, ShiftReduceCellsAreTheFourKnownClasses) {
  const lrgen::ParseTable& table = Generated();
  // The 27 cells split by column into 5 + 2 + 10 + 10 and by rule into 10 + 10 + 5 + 2. A new
  // conflict from a grammar change shows up here, by its count or by a pair outside the allowed
  // ones.
  ASSERT_EQ(table.shiftReduce.size(), 27u);
  // After return and its expression on :=, ||, &&; after a function's { on }.
  const std::set<std::pair<int, int>> allowed = {{kTokOrOr, 24},   {kTokOrOr, 23},   {kTokAndAnd, 24},
                                                 {kTokAndAnd, 23}, {kTokAssign, 33}, {kTokRBrace, 78}};
  std::map<int, int> byColumn;
  std::map<int, int> byRule;
  std::set<std::pair<int, int>> cells;
  for (const lrgen::ShiftReduceConflict& c : table.shiftReduce) {
    EXPECT_TRUE(allowed.count({c.column, c.rule}))
        << "state " << c.state << " column " << c.column << " rule " << c.rule;
    // The set is keyed by state and column, so a second entry for the same cell fails to insert. A
    // cell has room for one rule only.
    EXPECT_TRUE(cells.insert({c.state, c.column}).second) << "cell listed twice";
    ++byColumn[c.column];
    ++byRule[c.rule];
    // The cell keeps both; the parser's shift-first test resolves it.
    uint32_t cell = table.Cell(c.state, c.column);
    // Next state 0 means that nothing is shifted, so a conflict cell must hold a nonzero state
    // beside the rule it would reduce by.
    EXPECT_NE(CellNext(cell), 0);
    EXPECT_EQ(CellRule(cell), c.rule);
  }
  EXPECT_EQ(byColumn,
            (std::map<int, int>{{kTokAssign, 5}, {kTokRBrace, 2}, {kTokOrOr, 10}, {kTokAndAnd, 10}}));
  EXPECT_EQ(byRule, (std::map<int, int>{{23, 10}, {24, 10}, {33, 5}, {78, 2}}));
}

TEST(LrgenTest, CellsHoldOnlyKnownStatesAndRulesInTheirKindOfColumn) {
  const lrgen::ParseTable& table = Generated();
  int reductionsOfStart = 0;
  for (int state = 0; state < table.stateCount; ++state) {
    for (int column = 0; column < kColumnCount; ++column) {
      uint32_t cell = table.Cell(state, column);
      // A cell packs the next state and the rule into its low 24 bits; either part is 0 when
      // absent.
      ASSERT_EQ(cell >> 24, 0u);
      EXPECT_LT(CellNext(cell), table.stateCount);
      if (column == 0 || column == 49 || column == 51 || column == 55 || column == kNtStart) {
        EXPECT_EQ(cell, 0u) << "state " << state << " column " << column; // no symbol, or never a goto
      }
      if (column >= kFirstNonterminal) {
        EXPECT_EQ(CellRule(cell), 0) << "reduction in a goto column"; // lookaheads are terminals
      }
      EXPECT_LE(CellRule(cell), kRuleCount);
      // Rule 1 is the reduction that ends the parse. It belongs to one cell of the whole table, on
      // the end of input and with no shift beside it.
      if (CellRule(cell) == 1) {
        EXPECT_EQ(column, kTokEof);
        EXPECT_EQ(CellNext(cell), 0);
        ++reductionsOfStart;
      }
    }
  }
  EXPECT_EQ(reductionsOfStart, 1); // the one accepting configuration
}

TEST(LrgenTest, GenerationIsDeterministicAndMatchesTheBuiltInTable) {
  const lrgen::ParseTable& table = Generated();
  lrgen::ParseTable again = lrgen::BuildParseTable();
  EXPECT_EQ(again.cells, table.cells);
  // An ASSERT, because a built-in table of another size makes the cell by cell comparison
  // meaningless: a state past its end reads as 0.
  ASSERT_EQ(ParseTableStateCount(), table.stateCount);
  int differing = 0;
  for (int state = 0; state < table.stateCount; ++state) {
    for (int column = 0; column < kColumnCount; ++column) {
      // The order of the two tests matters: differing grows only at a real difference, and only
      // the first five are printed, while the rest are still counted for the check after the
      // loops.
      if (ParseTableCell(state, column) != table.Cell(state, column) && ++differing <= 5) {
        ADD_FAILURE() << "state " << state << " column " << column << ": built-in "
                      << ParseTableCell(state, column) << ", generated " << table.Cell(state, column);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(ParseTableCell(-1, kTokEof), 0u);
  EXPECT_EQ(ParseTableCell(table.stateCount, kTokEof), 0u);
  EXPECT_EQ(ParseTableCell(0, kColumnCount), 0u);
}

// A recognizer over the built-in table (states only, no values): the rules it reduces, in
// order, and where it stopped.
struct Recognition {
  // Stays false as well when a goto is missing; errorAt is then still -1, which tells a broken
  // table from a syntax error.
  bool accepted = false;
  int errorAt = -1;                 // index of the token at which no cell applied
  std::vector<int> reductions;      // rule numbers in the order reduced
  // Set back to 0 by each shift, so it holds how much was reduced on the strength of the lookahead
  // at which the run ended.
  int reductionsAfterLastShift = 0; // before the error or acceptance
};

// A word stands for one terminal; id and c are an identifier and a constant. An unknown word gives
// -1, which Recognize reports as a mistake in the test text.
int TerminalOf(const std::string& text) {
  static const std::map<std::string, int> terminals = {{";", kTokSemicolon},
                                                       {"variable", kTokVariable},
                                                       {"specifier", kTokSpecifier},
                                                       {"id", kTokId},
                                                       {":=", kTokAssign},
                                                       {"(", kTokLParen},
                                                       {")", kTokRParen},
                                                       {"{", kTokLBrace},
                                                       {"}", kTokRBrace},
                                                       {"function", kTokFunction},
                                                       {"if", kTokIf},
                                                       {"else", kTokElse},
                                                       {"while", kTokWhile},
                                                       {"for", kTokFor},
                                                       {"return", kTokReturn},
                                                       {"||", kTokOrOr},
                                                       {"&&", kTokAndAnd},
                                                       {"|", kTokOr},
                                                       {"&", kTokAnd},
                                                       {"^", kTokXor},
                                                       {"==", kTokEQ},
                                                       {"<", kTokLT},
                                                       {"<<", kTokShl},
                                                       {"+", kTokPlus},
                                                       {"-", kTokMinus},
                                                       {"*", kTokStar},
                                                       {"!", kTokNot},
                                                       {"~", kTokTilde},
                                                       {".", kTokDot},
                                                       {"[", kTokLBracket},
                                                       {"]", kTokRBracket},
                                                       {"c", kTokConstant},
                                                       {",", kTokComma},
                                                       {"break", kTokBreak},
                                                       {"continue", kTokContinue}};
  auto it = terminals.find(text);
  return it == terminals.end() ? -1 : it->second;
}

// Runs the usual LR loop on a stack of state numbers alone. The words of the text need white space
// between them, since it is split there: id; without a space would be one unknown word.
Recognition Recognize(const std::string& text) {
  std::vector<int> tokens;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    tokens.push_back(TerminalOf(word));
    EXPECT_NE(tokens.back(), -1) << word;
  }
  tokens.push_back(kTokEof);
  Recognition result;
  std::vector<int> states{0};
  size_t next = 0;
  while (true) {
    int lookahead = tokens[std::min(next, tokens.size() - 1)];
    uint32_t cell = ParseTableCell(states.back(), lookahead);
    // Shift is tested before reduce: in a conflict cell that holds both, this is what makes the
    // longer reading win.
    if (CellNext(cell) != 0) {
      states.push_back(CellNext(cell));
      ++next;
      result.reductionsAfterLastShift = 0;
    } else if (CellRule(cell) != 0) {
      const Rule& rule = kRules[CellRule(cell)];
      result.reductions.push_back(CellRule(cell));
      ++result.reductionsAfterLastShift;
      // Acceptance has to be caught before the goto lookup, because the column of the start symbol
      // is empty and would look like a missing goto.
      if (CellRule(cell) == 1) {
        result.accepted = true;
        return result;
      }
      // One state goes for each symbol of the right-hand side. An empty rule such as 78 has length
      // 0, so nothing is popped and the goto starts from the current state.
      states.resize(states.size() - rule.length);
      uint16_t target = CellNext(ParseTableCell(states.back(), rule.lhs));
      EXPECT_NE(target, 0) << "no goto on " << int(rule.lhs) << " in state " << states.back();
      if (target == 0) {
        return result;
      }
      states.push_back(target);
    } else {
      result.errorAt = static_cast<int>(std::min(next, tokens.size() - 1));
      return result;
    }
  }
}

// Index of the first occurrence of rule in the reductions, -1 if absent.
int IndexOf(const std::vector<int>& reductions, int rule) {
  for (size_t i = 0; i < reductions.size(); ++i) {
    if (reductions[i] == rule) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(LrgenTest, BuiltInTableAcceptsTheLanguage) {
  // Statement forms count as operands in some places: an if can be assigned, passed as an argument
  // or stand left of ||, and break can be a subscript. The last statement of an inner block may go
  // without its ; while that of a function body may not.
  const char* accepted[] = {
      "variable id ; function id ( ) { }",
      "variable id ;",
      "specifier specifier variable id := c ; variable id := ( id := c ) ;",
      "function id ( id , id ) { variable id ; for ( id := c ; id < id ; id := id + c ) { id := id + id ; } "
      "; "
      "return id ; }",
      "function id ( ) { if ( id ) { } else { if ( id ) { } ; } ; while ( id ) { break ; } ; for ( ; ; ) { } "
      "; }",
      "function id ( ) { id := if ( id ) { id ; } ; id ( if ( id ) { id ; } ) ; id [ break ] ; { continue } "
      "; }",
      "function id ( ) { if ( id ) { id ; } || id ; return break ; - ! id . id ( ) ; - ( - id ) ; }",
      "function id ( ) { c . id ; id . c ; c [ c ] ; c ( ) ; id . id [ c ] . id ( c , c ) ( ) ; { } ; { { c "
      "} } ; }",
      "function id ( ) { id [ ( id , id ) ] ; id & id == id ^ id | id << id - id * id ; ~ id ; }",
  };
  for (const char* text : accepted) {
    Recognition r = Recognize(text);
    EXPECT_TRUE(r.accepted) << text << ": error at token " << r.errorAt;
  }
}

TEST(LrgenTest, BuiltInTableRejectsSyntaxErrorsAtTheRightToken) {
  struct Case {
    const char* text;
    // Counted from 0, with the end of input after the last word: in the third case the outer } is
    // token 13, and the empty text fails at 0, the end itself.
    int errorAt;
  };
  const Case cases[] = {
      {"", 0},                                        // a program needs a declaration or function
      {"function id ( ) { } ;", 6},                   // no ; after a function
      {"function id ( ) { if ( id ) { id ; } }", 13}, // the if needs its ;
      {"function id ( ) { id }", 6},                  // the last statement needs its ;
      {"function id ( ) { ; }", 5},                   // no empty statement
      {"function id ( ) { return ; }", 6},
      {"function id ( ) { id || if ( id ) { id ; } ; }", 7}, // a statement is no right operand
      {"variable id := id := c ;", 4},                       // an initialiser is a logical
      {"function id ( ) { - - id ; }", 6},
      {"function id ( ) { ! ! id ; }", 6},
      {"function id ( ) { id ( id ) [ id ] ; }", 9},
      {"function id ( ) { ( id ) . id ; }", 8},
      {"function id ( ) { id . ( id ) ; }", 7},
      {"function id ( ) { id [ id , id ] ; }", 8},
      {"function id ( ) { ( ) ; }", 6},
      {"function id ( ) { { c , } ; }", 8},
      {"function id ( ) { id ; variable id ; }", 7}, // locals come first
      {"function id ( ) { if ( id ) { } else if ( id ) { } ; }", 12},
  };
  for (const Case& c : cases) {
    Recognition r = Recognize(c.text);
    EXPECT_FALSE(r.accepted) << c.text;
    EXPECT_EQ(r.errorAt, c.errorAt) << c.text;
  }
}

TEST(LrgenTest, ConflictsResolveAsShift) {
  // return takes the longest expression after it.
  Recognition assignment = Recognize("function id ( ) { return id := id ; }");
  ASSERT_TRUE(assignment.accepted);
  // Rule 33 closes the return and 23 the assignment. Reducing first at the := would put 33 ahead,
  // with the return as the left side of the assignment.
  EXPECT_LT(IndexOf(assignment.reductions, 23), IndexOf(assignment.reductions, 33));
  Recognition disjunction = Recognize("function id ( ) { return id || id && id ; }");
  ASSERT_TRUE(disjunction.accepted);
  EXPECT_LT(IndexOf(disjunction.reductions, 26), IndexOf(disjunction.reductions, 33));
  EXPECT_LT(IndexOf(disjunction.reductions, 25), IndexOf(disjunction.reductions, 26));
  // An empty function body uses the rules without a body.
  for (auto [text, rule] : {std::pair{"function id ( ) { }", 16}, std::pair{"function id ( id ) { }", 15}}) {
    Recognition r = Recognize(text);
    ASSERT_TRUE(r.accepted) << text;
    EXPECT_NE(IndexOf(r.reductions, rule), -1) << text;
    // On the } right after the {, the cell offers both a shift and rule 78. The shift wins, so no
    // empty list is reduced and the function goes by rule 16, or by 15 with a parameter.
    EXPECT_EQ(IndexOf(r.reductions, 78), -1) << text;
    EXPECT_EQ(IndexOf(r.reductions, 20), -1) << text;
  }
  // A body of one local declaration still reduces an empty statement list.
  Recognition locals = Recognize("function id ( ) { variable id ; }");
  ASSERT_TRUE(locals.accepted);
  EXPECT_LT(IndexOf(locals.reductions, 78), IndexOf(locals.reductions, 19));
  EXPECT_LT(IndexOf(locals.reductions, 19), IndexOf(locals.reductions, 14));
}

TEST(LrgenTest, CanonicalTableNeverReducesOnALookaheadThatCannotFollow) {
  // A merged (LALR) table would reduce atom -> c and further rules before failing at the ].
  Recognition r = Recognize("function id ( ) { id := c ] ; }");
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.errorAt, 8);
  // The token index alone does not tell the two kinds of table apart, since a merged one does not
  // shift a wrong token either. The c was shifted as token 7, and with ] as lookahead nothing may
  // be reduced on it.
  EXPECT_EQ(r.reductionsAfterLastShift, 0);
  // Inside a subscript the ] is valid, so the same constant is reduced there.
  Recognition inSubscript = Recognize("function id ( ) { id [ c ] ; }");
  EXPECT_TRUE(inSubscript.accepted);
}

TEST(LrgenTest, NodeMakingRulesOfTheExampleReduceInOrder) {
  // variable n := 3; function f(a) { variable i; for (i := 0; i < a; i := i + 1) { n := n + i; }; return n; }
  Recognition r = Recognize("variable id := c ; function id ( id ) { variable id ; for ( id := c ; id < id ; "
                            "id := id + c ) { id := id + id ; } ; return id ; }");
  ASSERT_TRUE(r.accepted);
  const std::set<int> traced = {10, 7, 6, 18, 8, 23, 31, 33, 19, 13, 12, 2, 1};
  std::vector<int> nodeRules;
  for (int rule : r.reductions) {
    if (traced.count(rule)) {
      nodeRules.push_back(rule);
    }
  }
  // The declaration with an initialiser gives 10, 7, 6 and the local one without gives 10, 8, 6.
  // Rule 23 comes three times, for the assignments in the loop's start, step and body, before 31
  // for the loop and 33 for the return.
  EXPECT_EQ(nodeRules, (std::vector<int>{10, 7, 6, 18, 10, 8, 6, 23, 23, 23, 31, 33, 19, 13, 12, 2, 1}));
}

} // namespace

}  // namespace lrgen_tests
