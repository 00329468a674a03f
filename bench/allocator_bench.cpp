// The pooled allocator against glibc malloc and mimalloc: small-block churn of fixed and mixed
// sizes, a map of 100,000 strings, and a script tree of 100,000 nodes built with operator new.
#include "backends.h"
#include "benchmarks.h"

#include "scripting/identifiers.h"
#include "scripting/operators.h"
#include "scripting/statements.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr size_t kChurnLiveBlocks = 8192; // blocks alive at any time during churn
constexpr size_t kChurnBatch = 4096;      // release-allocate pairs per benchmark iteration

// The order in which churn replaces its live blocks and the sizes it asks for, fixed by seed so
// every allocator sees the same sequence.
struct ChurnPlan {
  std::vector<uint32_t> slots;
  std::vector<uint32_t> sizes;
};

ChurnPlan MakeChurnPlan(size_t fixedSize, size_t length, size_t liveBlocks) {
  std::mt19937 random(20240611u);
  std::uniform_int_distribution<uint32_t> slot(0, static_cast<uint32_t>(liveBlocks - 1));
  std::uniform_int_distribution<uint32_t> size(3, 255);
  ChurnPlan plan;
  plan.slots.resize(length);
  plan.sizes.resize(length);
  for (size_t i = 0; i < length; ++i) {
    plan.slots[i] = slot(random);
    plan.sizes[i] = fixedSize != 0 ? static_cast<uint32_t>(fixedSize) : size(random);
  }
  return plan;
}

// Replaces a random live block by a new one, kChurnBatch times per iteration; the new block's
// first and last bytes are written, as a caller would. fixedSize 0 means sizes 3 to 255.
template <typename Backend> void RunChurn(benchmark::State& state, size_t fixedSize) {
  ChurnPlan plan = MakeChurnPlan(fixedSize, kChurnBatch * 16, kChurnLiveBlocks);
  std::vector<void*> live(kChurnLiveBlocks);
  std::vector<uint32_t> liveSize(kChurnLiveBlocks);
  for (size_t i = 0; i < kChurnLiveBlocks; ++i) {
    liveSize[i] = plan.sizes[i];
    live[i] = Backend::Allocate(liveSize[i]);
  }
  size_t step = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kChurnBatch; ++i) {
      uint32_t slot = plan.slots[step];
      uint32_t size = plan.sizes[step];
      step = step + 1 == plan.slots.size() ? 0 : step + 1;
      Backend::Release(live[slot]);
      auto* block = static_cast<char*>(Backend::Allocate(size));
      block[0] = 1;
      block[size - 1] = 2;
      live[slot] = block;
    }
    benchmark::ClobberMemory();
  }
  for (void* block : live)
    Backend::Release(block);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kChurnBatch));
}

template <typename Backend> void BM_ChurnFixed(benchmark::State& state) {
  RunChurn<Backend>(state, static_cast<size_t>(state.range(0)));
}

template <typename Backend> void BM_ChurnMixed(benchmark::State& state) { RunChurn<Backend>(state, 0); }

// The same churn on four threads at once, each with its own live blocks; the time is wall time,
// so it shows what one thread gets done while the others churn beside it.
template <typename Backend> void BM_ParallelChurnFixed(benchmark::State& state) {
  RunChurn<Backend>(state, static_cast<size_t>(state.range(0)));
}

template <typename Backend> void BM_ParallelChurnMixed(benchmark::State& state) {
  RunChurn<Backend>(state, 0);
}

constexpr int kParallelThreads = 4;

constexpr size_t kMapStrings = 100000;

// Archive-like names long enough to live outside the string object, in a shuffled order.
const std::vector<std::string>& MapKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    out.reserve(kMapStrings);
    char name[64];
    for (size_t i = 0; i < kMapStrings; ++i) {
      std::snprintf(name, sizeof name, "data\\units\\type%03zu\\frame%06zu.bmp", i % 613, i);
      out.emplace_back(name);
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(7u));
    return out;
  }();
  return keys;
}

// Builds a std::map of 100,000 strings, keys and nodes both from the backend, and frees it.
template <typename Backend> void BM_StringMap(benchmark::State& state) {
  using Text = std::basic_string<char, std::char_traits<char>, BackendAllocator<char, Backend>>;
  using Map = std::map<Text, int32_t, std::less<>, BackendAllocator<std::pair<const Text, int32_t>, Backend>>;
  const std::vector<std::string>& keys = MapKeys();
  for (auto _ : state) {
    Map map;
    int32_t value = 0;
    for (const std::string& key : keys)
      map.emplace(Text(key.data(), key.size()), value++);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kMapStrings));
}

constexpr size_t kTreeNodes = 100000;
constexpr size_t kNodesPerStatement = 5;

template <typename T, typename... Args> cRefPtr<T> Owned(Args&&... args) {
  cRefPtr<T> node(new T(std::forward<Args>(args)...));
  node->Release(); // a new object starts with one reference, which the pointer now holds
  return node;
}

// A statement block of 20,000 statements "xNNN := xNNN + 7", five nodes each, built from the real
// node classes and released, all through the global operator new of the process.
void BM_ScriptTree(benchmark::State& state) {
  std::vector<std::string> names;
  for (size_t i = 0; i < 64; ++i)
    names.push_back("counter" + std::to_string(i));
  size_t statements = kTreeNodes / kNodesPerStatement;
  for (auto _ : state) {
    cRefPtr<ScriptExpressionList> block = Owned<ScriptExpressionList>();
    for (size_t i = 0; i < statements; ++i) {
      const std::string& name = names[i % names.size()];
      cRefPtr<ScriptExpression> sum =
          Owned<ScriptOpAdd>(Owned<ScriptId>(name), Owned<ScriptConstant>(7, true));
      block->Append(Owned<ScriptOpSet>(Owned<ScriptId>(name), sum));
    }
    benchmark::DoNotOptimize(block->Count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kTreeNodes));
  state.SetLabel(GlobalNewBackendName());
}

#define MOK_ALLOCATOR_BENCHMARKS(Backend)                                                                    \
  BENCHMARK_TEMPLATE(BM_ChurnFixed, Backend)->Arg(16)->Arg(64)->Arg(200);                                    \
  BENCHMARK_TEMPLATE(BM_ChurnMixed, Backend);                                                                \
  BENCHMARK_TEMPLATE(BM_ParallelChurnFixed, Backend)                                                         \
      ->Arg(16)                                                                                              \
      ->Arg(64)                                                                                              \
      ->Arg(200)                                                                                             \
      ->Threads(kParallelThreads)                                                                            \
      ->UseRealTime();                                                                                       \
  BENCHMARK_TEMPLATE(BM_ParallelChurnMixed, Backend)->Threads(kParallelThreads)->UseRealTime();              \
  BENCHMARK_TEMPLATE(BM_StringMap, Backend)->Unit(benchmark::kMillisecond)

MOK_ALLOCATOR_BENCHMARKS(PooledBackend);
MOK_ALLOCATOR_BENCHMARKS(GlibcBackend);

BENCHMARK(BM_ScriptTree)->Unit(benchmark::kMillisecond);

} // namespace

// mimalloc's set is registered at start-up, and only when the library loads.
void RegisterMimallocBenchmarks() {
  for (int64_t size : {16, 64, 200})
    benchmark::RegisterBenchmark("BM_ChurnFixed<MimallocBackend>", BM_ChurnFixed<MimallocBackend>)->Arg(size);
  benchmark::RegisterBenchmark("BM_ChurnMixed<MimallocBackend>", BM_ChurnMixed<MimallocBackend>);
  for (int64_t size : {16, 64, 200})
    benchmark::RegisterBenchmark("BM_ParallelChurnFixed<MimallocBackend>",
                                 BM_ParallelChurnFixed<MimallocBackend>)
        ->Arg(size)
        ->Threads(kParallelThreads)
        ->UseRealTime();
  benchmark::RegisterBenchmark("BM_ParallelChurnMixed<MimallocBackend>",
                               BM_ParallelChurnMixed<MimallocBackend>)
      ->Threads(kParallelThreads)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_StringMap<MimallocBackend>", BM_StringMap<MimallocBackend>)
      ->Unit(benchmark::kMillisecond);
}

namespace {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long ProcStatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return -1;
}

constexpr size_t kMemoryLiveBlocks = 100000;
constexpr size_t kMemoryOperations = 10000000;

template <typename Backend> int MeasureChurnMemory() {
  ChurnPlan plan = MakeChurnPlan(0, 1 << 20, kMemoryLiveBlocks);
  std::vector<void*> live(kMemoryLiveBlocks);
  std::vector<uint32_t> liveSize(kMemoryLiveBlocks);
  // From here on the peak counts only what the churn adds to the resident set.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  long before = ProcStatusKiB("VmRSS");
  for (size_t i = 0; i < kMemoryLiveBlocks; ++i) {
    liveSize[i] = plan.sizes[i];
    live[i] = Backend::Allocate(liveSize[i]);
    std::memset(live[i], 1, liveSize[i]);
  }
  size_t step = 0;
  for (size_t i = 0; i < kMemoryOperations; ++i) {
    uint32_t slot = plan.slots[step];
    uint32_t size = plan.sizes[step];
    step = step + 1 == plan.slots.size() ? 0 : step + 1;
    Backend::Release(live[slot]);
    live[slot] = Backend::Allocate(size);
    std::memset(live[slot], 1, size);
    liveSize[slot] = size;
  }
  uint64_t liveBytes = 0;
  for (uint32_t size : liveSize)
    liveBytes += size;
  long atEnd = ProcStatusKiB("VmRSS");
  for (void* block : live)
    Backend::Release(block);
  long released = ProcStatusKiB("VmRSS");
  // The kernel brings the high-water mark up to date only now and then, so the resident size
  // at the end of the churn, when the most blocks have been handed out, bounds it from below.
  long peak = std::max(ProcStatusKiB("VmHWM"), atEnd);
  std::printf("{\"backend\": \"%s\", \"live_blocks\": %zu, \"live_kib\": %llu, \"operations\": %zu, "
              "\"peak_kib\": %ld, \"end_kib\": %ld, \"held_after_release_kib\": %ld}\n",
              Backend::kName, kMemoryLiveBlocks, static_cast<unsigned long long>(liveBytes / 1024),
              kMemoryOperations, peak - before, atEnd - before, released - before);
  return before < 0 || peak < 0 ? 1 : 0;
}

} // namespace

int RunChurnMemory(const std::string& backend) {
  if (backend == PooledBackend::kName)
    return MeasureChurnMemory<PooledBackend>();
  if (backend == GlibcBackend::kName)
    return MeasureChurnMemory<GlibcBackend>();
  if (backend == MimallocBackend::kName) {
    if (!LoadMimalloc()) {
      std::fprintf(stderr, "mok_bench: libmimalloc.so.2 cannot be loaded\n");
      return 1;
    }
    return MeasureChurnMemory<MimallocBackend>();
  }
  std::fprintf(stderr, "mok_bench: unknown backend \"%s\"\n", backend.c_str());
  return 2;
}

} // namespace bench
