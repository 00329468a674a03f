// Compile throughput of the script compiler on a generated script of 10,000 lines: macros,
// globals, and functions with locals, loops, conditions, arrays, strings and calls.
#include "benchmarks.h"

#include "scripting/parser.h"
#include "scripting/scriptscope.h"

#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace bench {
namespace {

// Builds one script text in memory, the same on every run, and times CompileScript on it.
// AppendFunction writes the repeated body and GeneratedScript adds the header, padding and main
// around it, keeping count so that the total comes to exactly this many lines. The text is built
// on first use and then shared.
constexpr int kScriptLines = 10000;

// One function of 22 lines; each calls the one before it.
void AppendFunction(std::string& out, int index) {
  std::string f = "f" + std::to_string(index);
  std::string previous = index > 0 ? "f" + std::to_string(index - 1) : "LIMIT";
  out += "// " + f + ": a loop with a condition, a countdown, an array and a call\n";
  out += "function " + f + "(a, b, c) {\n";
  out += "  variable i;\n";
  out += "  variable s;\n";
  out += "  variable t := \"start\";\n";
  out += "  s := 0;\n";
  out += "  for (i := 0; i < a; i := i + 1) {\n";
  out += "    s := (s + i * 7 % 13 + (i >> 3 & 15)) % 100003;\n";
  out += "    if (s > b) { s := s - b; } else { t := t + i + \",\"; };\n";
  out += "  };\n";
  out += "  while (s > 0 && c != 0) {\n";
  out += "    s := s / 2;\n";
  out += "    c := c - 1;\n";
  out += "    if (c == LIMIT) { break; };\n";
  out += "  };\n";
  out += "  t := {1, 2, 3, a, b, \"text\", 1.5};\n";
  out += "  t[-1] := s;\n";
  out += "  gCount := gCount + 1;\n";
  out += "  /* the result mixes numbers and texts */\n";
  // f0 has no function before it, so it ends the chain with LIMIT instead of a call.
  if (index > 0)
    out += "  return " + previous + "(s, t[1], t[-2]) + \"|\" + t[0];\n";
  else
    out += "  return s + \"|\" + t[0] + LIMIT;\n";
  out += "}\n";
  out += "\n";
}

// The static local is filled once, so the returned reference stays valid and building the text
// falls outside the timed loop.
const std::string& GeneratedScript() {
  static const std::string text = [] {
    std::string out;
    out += "// A generated script for the compiler benchmark.\n";
    out += "#define LIMIT 100\n";
    out += "variable gCount := 0;\n";
    out += "variable gName := \"bench\";\n";
    int lines = 4;
    int index = 0;
    while (lines + 22 <= kScriptLines - 1) {
      AppendFunction(out, index++);
      // Must equal the number of newlines AppendFunction writes, or the script misses its intended
      // length.
      lines += 22;
    }
    for (; lines < kScriptLines - 1; ++lines)
      out += "// padding\n";
    out += "function main() { return f" + std::to_string(index - 1) + "(10, 20, 3); }\n";
    return out;
  }();
  return text;
}

// Compiles the script again and again; freeing each tree is left out of the timing.
void BM_CompileScript(benchmark::State& state) {
  GlobalStateScope globalState(state);
  const std::string& text = GeneratedScript();
  ScriptMemoryManager scope;
  for (auto _ : state) {
    cRefPtr<ScriptScript> script = CompileScript("bench.scr", text.c_str(), &scope, "");
    if (!script) {
      SkipRun(state, "the generated script did not compile (see scripterr.log)");
      break;
    }
    state.PauseTiming();
    // Dropping the reference here, with the clock stopped, matters because the end of the loop
    // body would otherwise release it in timed code.
    script = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // Counted from the text itself, so a wrong tally in GeneratedScript would show up in this
  // counter.
  state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
