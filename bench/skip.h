// A run of a benchmark that cannot measure (its scene cannot be made, its result is wrong).
//
// Google Benchmark stops the whole program when the repetitions of one benchmark report
// different numbers of iterations, and a run that skips before its timed loop began reports
// none: one failing repetition among passing ones would lose the figures of every benchmark of
// the process. A skipped run therefore still enters its (then empty) timed loop, so that it
// reports the iterations of its repetitions; its error stays in the results.
#pragma once

#include <benchmark/benchmark.h>


namespace bench {

// A run that skipped before its timed loop began enters the loop now, which ends at once.
inline void CountSkippedRun(benchmark::State& state) {
  // Before the loop began iterations() is 0; once it began, a skip makes it the run's count.
  if (!state.error_occurred() || state.iterations() != 0)
    return;
  for (auto _ : state) {
  }
}

// Marks the run failed with why, keeping its iteration count that of the other repetitions.
// Inside the timed loop the caller leaves the loop after it.
inline void SkipRun(benchmark::State& state, const char* why) {
  state.SkipWithError(why);
  CountSkippedRun(state);
}

} // namespace bench
