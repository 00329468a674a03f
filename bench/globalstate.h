// The process-wide state that the benchmarks share and change: the world (map, unit table and
// lists, object and effect definitions, shots, navigation data), the game object (rule tables,
// players, towns, timers, the computer player's state), the display, the clock source and the
// start directory. Each benchmark runs inside a GlobalStateScope, so that every one starts from
// the state of a new program whatever ran before it in the same process.
//
//   void BM_Something(benchmark::State& state) {
//     GlobalStateScope scope(state); // first, so that it ends after the benchmark's own scene
//     SomethingScene scene;
//     ...
//   }
#pragma once

#include <string>

namespace benchmark {
class State;
} // namespace benchmark

namespace bench {

// What an earlier user left of the shared state ("" when nothing): one clause per part, such as
// "the soldier list is linked" or "unit slots are taken".
std::string GlobalStateLeftovers();

// Gives the world, the game object, the timers, the display, the clock source and the start
// directory (the work directory) back as a new program has them.
void ResetGlobalState();

class GlobalStateScope {
public:
  // A benchmark that finds the state left by an earlier one reports so (the run fails and names
  // what was left) and starts from a reset state all the same. Once a run of a benchmark has
  // failed, its later runs fail too (the benchmark is known by the place that opens the
  // scope), so that its repetitions end as passed ones followed by failed ones.
  [[gnu::noinline]] explicit GlobalStateScope(benchmark::State& state);
  // A run that failed before its timed loop is counted as its repetitions are (skip.h).
  ~GlobalStateScope();
  GlobalStateScope(const GlobalStateScope&) = delete;
  GlobalStateScope& operator=(const GlobalStateScope&) = delete;

private:
  benchmark::State& mState;
  const void* mBenchmark;
};

} // namespace bench
