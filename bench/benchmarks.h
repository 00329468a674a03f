// What the bench program's entry needs of the benchmark files: the benchmarks registered only
// when their peer is there, the memory measurement of churn, and the clean-up of fixtures.
#pragma once

#include <string>

namespace bench {

// The churn benchmarks against mimalloc; called only once the library has loaded.
void RegisterMimallocBenchmarks();

// Runs mixed-size churn on one backend ("pooled", "glibc" or "mimalloc") in this process and
// prints one JSON line with the resident memory at its peak and after everything was released.
// Answers the process exit code.
int RunChurnMemory(const std::string& backend);

// The 15 clients of the network step benchmark ("ours:PORT" the program's clients, "relay:PORT"
// bare transport clients) answering a host's 2,000 ticks. Answers the process exit code.
int RunNetStepClients(const std::string& modeAndPort);

// The directory the benchmarks write their files in (the start directory of the process).
const std::string& WorkDirectory();

// Frees the names and the baseline map of the archive look-up benchmarks.
void ReleaseArchiveFixture();

} // namespace bench
