// The canonical LR(1) collection of the script grammar and the dense parse table built from it:
// one state per distinct set of LR(1) items, with no merging of states that share a core.
#pragma once

#include <cstdint>
#include <vector>

namespace lrgen {

// A cell that holds both a shift and a reduction; the parser tests the shift first.
struct ShiftReduceConflict {
  int state;
  int column; // the lookahead terminal
  int rule;   // the rule that would be reduced
};

// A cell in which two rules could be reduced; the cell keeps the lower-numbered one.
struct ReduceReduceConflict {
  int state;
  int column;
  int keptRule;
  int droppedRule;
};

struct ParseTable {
  int stateCount = 0;
  // stateCount rows of grammar::kColumnCount cells each, packed with grammar::PackCell.
  std::vector<uint32_t> cells;
  std::vector<ShiftReduceConflict> shiftReduce;
  std::vector<ReduceReduceConflict> reduceReduce;
  // Transitions whose target is state 0. A packed cell cannot express one (next state 0 means
  // none), so the table is only sound when there are none.
  int transitionsToStart = 0;

  uint32_t Cell(int state, int column) const;
};

// Builds the table from grammar::kRules. Rule 1 (start: program eof) is the augmented start
// rule: state 0 is the closure of [start -> . program eof, eof], and the accepting configuration
// is the reduction of rule 1 on eof, so there is no separate accept state. States are numbered
// in the order they are first reached, taking the states in number order and the symbols of each
// in column order, so the numbering is the same on every run.
ParseTable BuildParseTable();

} // namespace lrgen
