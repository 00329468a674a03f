// The desktop's image cache against std::unordered_map<std::string, Image*>: 1,000 named
// records looked up by names spelled as callers write them (mixed case), with the locality of
// menus (the 24 pictures of the current screen, a few of them far more often than the rest,
// and a new screen now and then), and one cold pass over every name in the order the records
// were made, which walks the move-to-front list to its end each time. A last figure shows the
// aging walk: a lookup after two idle minutes that sends every record it passes to the end.
#include "papers2/book.h"
#include "papers2/image.h"
#include "utils/timer.h"
#include "globalstate.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {
namespace {

constexpr int kRecords = 1000;
constexpr int kScreen = 24;
constexpr int kLookups = 100000;
// Lookups between two changes of screen.
constexpr int kScreenLength = 5000;

std::vector<std::string> Names() {
  std::vector<std::string> names;
  char text[64];
  for (int i = 0; i < kRecords; ++i) {
    std::snprintf(text, sizeof text, "script/Image/Picture%04d.bmp", i);
    names.push_back(text);
  }
  return names;
}

// A fixed generator, so both sides see the same sequence.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The lookups: a screen of 24 names drawn from the 1,000; within it the name of rank r comes
// with a weight of 1 / (r + 1).
std::vector<int> Sequence() {
  uint32_t state = 12345;
  std::vector<double> cumulative;
  double total = 0;
  for (int r = 0; r < kScreen; ++r)
    cumulative.push_back(total += 1.0 / (r + 1));
  std::vector<int> screen(kScreen);
  std::vector<int> out;
  out.reserve(kLookups);
  for (int i = 0; i < kLookups; ++i) {
    if (i % kScreenLength == 0)
      for (int& s : screen)
        s = static_cast<int>(Next(state) % kRecords);
    const double pick = (Next(state) % 1000000) / 1000000.0 * total;
    int rank = 0;
    while (cumulative[rank] < pick)
      ++rank;
    out.push_back(screen[rank]);
  }
  return out;
}

void Upper(std::string& buffer, const std::string& name) {
  buffer.assign(name);
  for (char& c : buffer)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
}

void FillCache(Book& book, const std::vector<std::string>& names) {
  for (const std::string& name : names)
    book.LoadImage(name.c_str());
}

void BM_ImageCacheHot(benchmark::State& state) {
  GlobalStateScope scope(state);
  const std::vector<std::string> names = Names();
  const std::vector<int> sequence = Sequence();
  gGameClock.now = 1000;
  auto book = std::make_unique<Book>();
  FillCache(*book, names);
  for (auto _ : state)
    for (int index : sequence)
      benchmark::DoNotOptimize(book->LoadImage(names[static_cast<size_t>(index)].c_str()));
  book->ClearImages();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_ImageCacheHot)->Unit(benchmark::kMillisecond);

void BM_ImageMapHot(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  const std::vector<int> sequence = Sequence();
  std::vector<std::unique_ptr<Image>> records;
  std::unordered_map<std::string, Image*> map;
  std::string key;
  for (const std::string& name : names) {
    Upper(key, name);
    records.push_back(std::make_unique<Image>());
    map.emplace(key, records.back().get());
  }
  for (auto _ : state)
    for (int index : sequence) {
      Upper(key, names[static_cast<size_t>(index)]);
      benchmark::DoNotOptimize(map.find(key)->second);
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}
BENCHMARK(BM_ImageMapHot)->Unit(benchmark::kMillisecond);

void BM_ImageCacheCold(benchmark::State& state) {
  GlobalStateScope scope(state);
  const std::vector<std::string> names = Names();
  gGameClock.now = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    auto book = std::make_unique<Book>();
    FillCache(*book, names);
    state.ResumeTiming();
    // The first record made is the last of the list, and each one found goes to the front.
    for (const std::string& name : names)
      benchmark::DoNotOptimize(book->LoadImage(name.c_str()));
    state.PauseTiming();
    book->ClearImages();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_ImageCacheCold)->Unit(benchmark::kMicrosecond);

void BM_ImageMapCold(benchmark::State& state) {
  const std::vector<std::string> names = Names();
  std::string key;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<Image>> records;
    std::unordered_map<std::string, Image*> map;
    for (const std::string& name : names) {
      Upper(key, name);
      records.push_back(std::make_unique<Image>());
      map.emplace(key, records.back().get());
    }
    state.ResumeTiming();
    for (const std::string& name : names) {
      Upper(key, name);
      benchmark::DoNotOptimize(map.find(key)->second);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_ImageMapCold)->Unit(benchmark::kMicrosecond);

void BM_ImageCacheAgedWalk(benchmark::State& state) {
  GlobalStateScope scope(state);
  const std::vector<std::string> names = Names();
  for (auto _ : state) {
    state.PauseTiming();
    gGameClock.now = 1000;
    auto book = std::make_unique<Book>();
    FillCache(*book, names);
    gGameClock.now = 1000 + 121000;
    state.ResumeTiming();
    benchmark::DoNotOptimize(book->LoadImage("script/image/missing.bmp"));
    state.PauseTiming();
    book->ClearImages();
    state.ResumeTiming();
  }
  gGameClock.now = 0;
}
BENCHMARK(BM_ImageCacheAgedWalk)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
