// Canonical LR(1) construction over grammar::kRules: FIRST sets with empty rules, closure over
// item cores with lookahead sets, the goto graph and the dense table of packed cells.
#include "lrgen/lrcollection.h"

#include "scripting/grammar.h"

#include <algorithm>
#include <map>
#include <utility>

namespace lrgen {

namespace {

using grammar::kColumnCount;
using grammar::kFirstNonterminal;
using grammar::kRuleCount;
using grammar::kRules;

// Terminals are the columns 1 to 43, so a set of them fits one 64-bit word.
using TerminalSet = uint64_t;
static_assert(kFirstNonterminal <= 64, "terminal sets are 64-bit masks");

bool IsTerminal(int symbol) { return symbol < kFirstNonterminal; }

// An LR(1) state is a set of items; items that share a core (rule, dot) are held as one entry
// with the set of their lookaheads. Entries are sorted by core, so equal sets compare equal.
struct Entry {
  int core;
  TerminalSet lookahead;
  bool operator<(const Entry& other) const {
    return core != other.core ? core < other.core : lookahead < other.lookahead;
  }
  bool operator==(const Entry& other) const = default;
};
using ItemSet = std::vector<Entry>;

class Builder {
public:
  Builder() {
    for (int rule = 1; rule <= kRuleCount; ++rule) {
      coreBase_[rule] = coreCount_;
      for (int dot = 0; dot <= kRules[rule].length; ++dot) {
        coreRule_.push_back(rule);
        coreDot_.push_back(dot);
      }
      coreCount_ += kRules[rule].length + 1;
      rulesOf_[kRules[rule].lhs].push_back(rule);
    }
    ComputeFirstSets();
    ComputeCoreFollowers();
  }

  ParseTable Build() {
    ParseTable table;
    ItemSet start{{coreBase_[1], Bit(grammar::kTokEof)}};
    Intern(start);
    std::vector<int> targets(kColumnCount);
    for (size_t state = 0; state < states_.size(); ++state) {
      // Copy: Intern may grow states_ while this state is being expanded.
      const ItemSet items = states_[state];
      std::vector<ItemSet> kernels(kColumnCount);
      for (const Entry& entry : items) {
        int symbol = NextSymbol(entry.core);
        if (symbol >= 0) {
          kernels[symbol].push_back({entry.core + 1, entry.lookahead});
        }
      }
      for (int symbol = 0; symbol < kColumnCount; ++symbol) {
        targets[symbol] = kernels[symbol].empty() ? 0 : Intern(kernels[symbol]);
        if (!kernels[symbol].empty() && targets[symbol] == 0) {
          ++table.transitionsToStart;
        }
      }
      AddRow(table, static_cast<int>(state), items, targets);
    }
    table.stateCount = static_cast<int>(states_.size());
    return table;
  }

private:
  static TerminalSet Bit(int terminal) { return TerminalSet{1} << terminal; }

  // The symbol after the dot, or -1 when the dot is at the end.
  int NextSymbol(int core) const {
    const grammar::Rule& rule = kRules[coreRule_[core]];
    int dot = coreDot_[core];
    return dot < rule.length ? rule.rhs[dot] : -1;
  }

  void ComputeFirstSets() {
    bool changed = true;
    while (changed) {
      changed = false;
      for (int rule = 1; rule <= kRuleCount; ++rule) {
        const grammar::Rule& r = kRules[rule];
        TerminalSet first = 0;
        bool nullable = true;
        for (int i = 0; i < r.length && nullable; ++i) {
          int symbol = r.rhs[i];
          if (IsTerminal(symbol)) {
            first |= Bit(symbol);
            nullable = false;
          } else {
            first |= first_[symbol];
            nullable = nullable_[symbol];
          }
        }
        if ((first_[r.lhs] | first) != first_[r.lhs] || (nullable && !nullable_[r.lhs])) {
          first_[r.lhs] |= first;
          nullable_[r.lhs] = nullable_[r.lhs] || nullable;
          changed = true;
        }
      }
    }
  }

  // For every core whose next symbol is a nonterminal: FIRST of what follows that symbol, and
  // whether it can derive the empty string (then the item's own lookahead follows too).
  void ComputeCoreFollowers() {
    followFirst_.assign(coreCount_, 0);
    followNullable_.assign(coreCount_, false);
    for (int core = 0; core < coreCount_; ++core) {
      const grammar::Rule& r = kRules[coreRule_[core]];
      TerminalSet first = 0;
      bool nullable = true;
      for (int i = coreDot_[core] + 1; i < r.length && nullable; ++i) {
        int symbol = r.rhs[i];
        if (IsTerminal(symbol)) {
          first |= Bit(symbol);
          nullable = false;
        } else {
          first |= first_[symbol];
          nullable = nullable_[symbol];
        }
      }
      followFirst_[core] = first;
      followNullable_[core] = nullable;
    }
  }

  // Closes a kernel: for [A -> x . B y, L] adds [B -> . z, FIRST(y L)] for every rule of B,
  // until no lookahead set grows.
  ItemSet Closure(const ItemSet& kernel) {
    lookahead_.assign(coreCount_, 0);
    present_.assign(coreCount_, false);
    std::vector<int> work;
    for (const Entry& entry : kernel) {
      lookahead_[entry.core] |= entry.lookahead;
      if (!present_[entry.core]) {
        present_[entry.core] = true;
        work.push_back(entry.core);
      }
    }
    std::vector<int> members = work;
    while (!work.empty()) {
      int core = work.back();
      work.pop_back();
      int symbol = NextSymbol(core);
      if (symbol < 0 || IsTerminal(symbol)) {
        continue;
      }
      TerminalSet added = followFirst_[core] | (followNullable_[core] ? lookahead_[core] : 0);
      for (int rule : rulesOf_[symbol]) {
        int target = coreBase_[rule];
        if (!present_[target]) {
          present_[target] = true;
          members.push_back(target);
        } else if ((lookahead_[target] | added) == lookahead_[target]) {
          continue;
        }
        lookahead_[target] |= added;
        work.push_back(target);
      }
    }
    ItemSet items;
    items.reserve(members.size());
    for (int core : members) {
      items.push_back({core, lookahead_[core]});
    }
    std::sort(items.begin(), items.end());
    return items;
  }

  // The state number of the state with this kernel, creating it when it is new. A state's
  // closure adds only items with the dot at the start, so the kernel identifies the state.
  int Intern(ItemSet kernel) {
    std::sort(kernel.begin(), kernel.end());
    auto [it, inserted] = stateOfKernel_.try_emplace(kernel, static_cast<int>(states_.size()));
    if (inserted) {
      states_.push_back(Closure(kernel));
    }
    return it->second;
  }

  void AddRow(ParseTable& table, int state, const ItemSet& items, const std::vector<int>& targets) {
    size_t row = table.cells.size();
    table.cells.resize(row + kColumnCount, 0);
    std::vector<int> reduceRule(kColumnCount, 0);
    for (const Entry& entry : items) {
      if (NextSymbol(entry.core) >= 0) {
        continue;
      }
      int rule = coreRule_[entry.core];
      for (int terminal = 1; terminal < kFirstNonterminal; ++terminal) {
        if ((entry.lookahead & Bit(terminal)) == 0) {
          continue;
        }
        int& kept = reduceRule[terminal];
        if (kept == 0) {
          kept = rule;
        } else if (kept != rule) {
          int low = std::min(kept, rule);
          table.reduceReduce.push_back({state, terminal, low, std::max(kept, rule)});
          kept = low;
        }
      }
    }
    for (int column = 0; column < kColumnCount; ++column) {
      if (targets[column] != 0 && reduceRule[column] != 0) {
        table.shiftReduce.push_back({state, column, reduceRule[column]});
      }
      table.cells[row + column] = grammar::PackCell(static_cast<uint32_t>(targets[column]),
                                                    static_cast<uint32_t>(reduceRule[column]));
    }
  }

  int coreCount_ = 0;
  int coreBase_[kRuleCount + 1] = {};
  std::vector<int> coreRule_;
  std::vector<int> coreDot_;
  std::vector<int> rulesOf_[kColumnCount];
  TerminalSet first_[kColumnCount] = {};
  bool nullable_[kColumnCount] = {};
  std::vector<TerminalSet> followFirst_;
  std::vector<bool> followNullable_;
  std::vector<TerminalSet> lookahead_;
  std::vector<bool> present_;
  std::vector<ItemSet> states_;
  std::map<ItemSet, int> stateOfKernel_;
};

} // namespace

uint32_t ParseTable::Cell(int state, int column) const {
  if (state < 0 || state >= stateCount || column < 0 || column >= grammar::kColumnCount) {
    return 0;
  }
  return cells[static_cast<size_t>(state) * grammar::kColumnCount + column];
}

ParseTable BuildParseTable() { return Builder().Build(); }

} // namespace lrgen
