// The entry of mok_bench: Google Benchmark over every registered benchmark, run in a private
// work directory, or with --churn-memory=BACKEND the memory figures of one allocator's churn.
// --netstep-clients=MODE:PORT runs the clients of the network step benchmark.
// --with-idle-thread starts a second thread that does nothing, so the allocators run as they do
// in a process with threads (their single-thread shortcuts off).
#include "backends.h"
#include "benchmarks.h"
#include "globalstate.h"

#include "utils/appservices.h"
#include "utils/log.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace bench {
namespace {
std::string gWorkDirectory;
} // namespace

const std::string& WorkDirectory() { return gWorkDirectory; }

// A thread that waits until the process ends.
class IdleThread {
public:
  IdleThread() = default;
  IdleThread(const IdleThread&) = delete;
  IdleThread& operator=(const IdleThread&) = delete;
  ~IdleThread() {
    if (!mThread.joinable())
      return;
    mStop.set_value();
    mThread.join();
  }

  void Start() {
    mThread = std::thread([done = mStop.get_future()]() mutable { done.wait(); });
  }
  bool Running() const { return mThread.joinable(); }

private:
  std::promise<void> mStop;
  std::thread mThread;
};

} // namespace bench

using bench::IdleThread;

int main(int argc, char** argv) {
  const char* kChurnMemory = "--churn-memory=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kChurnMemory, std::strlen(kChurnMemory)) == 0)
      return bench::RunChurnMemory(argv[i] + std::strlen(kChurnMemory));
  }

  IdleThread idle;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--with-idle-thread") != 0)
      continue;
    idle.Start();
    for (int j = i; j + 1 < argc; ++j)
      argv[j] = argv[j + 1];
    --argc;
    break;
  }

  // Archives, logs and error reports land in a directory of our own, removed at the end.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mok-bench-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  if (::mkdtemp(path.data()) == nullptr) {
    std::fprintf(stderr, "mok_bench: cannot make a temporary directory\n");
    return 1;
  }
  bench::gWorkDirectory = path.data();
  StartDirectory = bench::gWorkDirectory;

  // The clients' process of the network step benchmark, in a work directory of its own.
  const char* kNetStepClients = "--netstep-clients=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kNetStepClients, std::strlen(kNetStepClients)) == 0) {
      const int code = bench::RunNetStepClients(argv[i] + std::strlen(kNetStepClients));
      CloseAllLogs();
      std::error_code ignored;
      std::filesystem::remove_all(bench::gWorkDirectory, ignored);
      return code;
    }

  if (bench::LoadMimalloc())
    bench::RegisterMimallocBenchmarks();
  else
    std::fprintf(stderr,
                 "mok_bench: libmimalloc.so.2 cannot be loaded; the mimalloc benchmarks are left out\n");

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::AddCustomContext("operator_new", bench::GlobalNewBackendName());
  benchmark::AddCustomContext("threads", idle.Running() ? "2 (one idle)" : "1");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Each benchmark starts from the state of a new program and gives it back; a change left
  // behind would spoil the figures or the life of whatever runs after it.
  int status = 0;
  const std::string left = bench::GlobalStateLeftovers();
  if (!left.empty()) {
    std::fprintf(stderr, "mok_bench: the benchmarks left the process changed: %s\n", left.c_str());
    status = 1;
  }

  bench::ReleaseArchiveFixture();
  CloseAllLogs();
  std::error_code ignored;
  std::filesystem::remove_all(bench::gWorkDirectory, ignored);
  return status;
}
