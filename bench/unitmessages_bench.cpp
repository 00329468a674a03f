// The unit micro-operation messages of one lock-step tick of a 16-computer game: 999 units, each
// simulated by one of the computers, one to four requests per unit. One round writes this
// computer's records into the outgoing buffer and reads every computer's list of records into
// the units' request slots (ApplyRemoteMicroOpList), against a memcpy of the same bytes.
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/units.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kComputers = 16;
constexpr int32_t kUnits = 999;

// The units of the world with their requests, and each computer's list of records as it sends
// them; everything is given back at the end.
struct MessageWorld {
  MessageWorld() {
    std::minstd_rand random(20261216);
    lists.resize(kComputers);
    for (int32_t slot = 1; slot <= kUnits; ++slot) {
      cUnit& unit = gWorld.objekty.units[slot];
      unit.slotIndex = static_cast<uint32_t>(slot);
      unit.netWord = static_cast<uint32_t>(slot) | static_cast<uint32_t>(slot % kComputers) << 28;
      const int32_t requests = 1 + static_cast<int32_t>(random() % 4);
      for (int32_t i = 0; i < requests; ++i) {
        const uint32_t a = random() % 3 == 0 ? 0 : random();
        unit.PostMicroOp(static_cast<int32_t>(1 + random() % 15), a, random() % 2 ? random() : 0, random());
      }
      uint8_t out[kUnitMessageMaxBytes];
      const int32_t n = WriteUnitMicroOpMessage(unit, out);
      std::vector<uint8_t>& list = lists[static_cast<size_t>(slot % kComputers)];
      list.insert(list.end(), out, out + n);
      if (slot % kComputers == 0)
        own.push_back(&unit);
    }
    for (std::vector<uint8_t>& list : lists) {
      list.push_back(0);
      list.push_back(0);
      bytes += list.size();
    }
  }
  ~MessageWorld() {
    for (int32_t slot = 1; slot <= kUnits; ++slot) {
      cUnit& unit = gWorld.objekty.units[slot];
      unit.requests.Clear();
      // A slot's index and network word are its own number until a unit is made in it.
      unit.netWord = static_cast<uint32_t>(slot);
      unit.slotIndex = static_cast<uint32_t>(slot);
    }
    gWorld.ReleaseMessageBuffers();
  }
  std::vector<std::vector<uint8_t>> lists;
  std::vector<cUnit*> own;
  size_t bytes = 0;
};

void BM_UnitMessagesApply(benchmark::State& state) {
  GlobalStateScope scope(state);
  MessageWorld world;
  for (auto _ : state) {
    gWorld.ResetOutgoing();
    for (cUnit* unit : world.own) {
      uint8_t* out = gWorld.ReserveMessage(kUnitMessageMaxBytes);
      gWorld.CommitMessage(WriteUnitMicroOpMessage(*unit, out));
    }
    int32_t read = 0;
    for (int32_t c = 0; c < kComputers; ++c) {
      const std::vector<uint8_t>& list = world.lists[static_cast<size_t>(c)];
      read +=
          ApplyRemoteMicroOpList(list.data(), static_cast<int32_t>(list.size()), static_cast<uint32_t>(c));
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(world.bytes));
}
BENCHMARK(BM_UnitMessagesApply)->Unit(benchmark::kMicrosecond);

// The same bytes copied: the own records into an outgoing buffer and every list into a buffer.
void BM_UnitMessagesMemcpy(benchmark::State& state) {
  GlobalStateScope scope(state);
  MessageWorld world;
  std::vector<uint8_t> target(world.bytes + world.own.size() * kUnitMessageMaxBytes);
  const std::vector<uint8_t>& own = world.lists[0];
  for (auto _ : state) {
    std::memcpy(target.data(), own.data(), own.size());
    size_t at = own.size();
    for (const std::vector<uint8_t>& list : world.lists) {
      std::memcpy(target.data() + at, list.data(), list.size());
      at += list.size();
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(world.bytes));
}
BENCHMARK(BM_UnitMessagesMemcpy)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
