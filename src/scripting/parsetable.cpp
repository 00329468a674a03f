// The built-in parse table: the canonical LR(1) table that lrgen generates from the grammar at
// build time, held as one dense array of packed cells.
#include "scripting/grammar.h"
#include "scripting/parser.h"

#include <cstdint>

#include "scripting/parsetable.inc"

static_assert(kParseColumns == grammar::kColumnCount, "the table was generated for another grammar");
static_assert(sizeof(kParseCells) / sizeof(kParseCells[0]) ==
                  static_cast<size_t>(kParseStates) * kParseColumns,
              "the table holds one row per state");

int ParseTableStateCount() { return kParseStates; }

uint32_t ParseTableCell(int state, int column) {
  if (state < 0 || state >= kParseStates || column < 0 || column >= kParseColumns) {
    return 0; // outside the table: no shift, no reduction, a syntax error
  }
  return kParseCells[state * kParseColumns + column];
}
