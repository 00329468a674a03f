// Opening files by name in a mounted archive of 50,000 entries, against a std::unordered_map
// whose hash and equality fold letter case and slash direction.
#include "benchmarks.h"

#include "utils/dataarchive.h"
#include "utils/stream.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {
namespace {

constexpr size_t kArchiveEntries = 50000;

char FoldNameChar(char c) {
  if (c >= 'A' && c <= 'Z')
    return static_cast<char>(c - 'A' + 'a');
  return c == '\\' ? '/' : c;
}

struct FoldingHash {
  size_t operator()(const std::string& name) const {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : name) {
      hash ^= static_cast<uint8_t>(FoldNameChar(c));
      hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
  }
};

struct FoldingEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    if (a.size() != b.size())
      return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (FoldNameChar(a[i]) != FoldNameChar(b[i]))
        return false;
    }
    return true;
  }
};

struct Located {
  const void* data;
  uint32_t size;
};

// The archive (written into the work directory and mounted), the baseline map over the same
// entries, and the names to look up: each entry once, shuffled, with letters in other cases and
// '/' for '\' as callers write them, and the same names in canonical form for the bare look-up.
struct ArchiveFixture {
  std::vector<std::string> queries;
  std::vector<std::string> canonicalQueries;
  std::unordered_map<std::string, Located, FoldingHash, FoldingEqual> baseline;
  bool ready = false;
};

ArchiveFixture* gFixture = nullptr;

std::string EntryName(size_t i) {
  static const char* const kFolders[] = {"Units", "Buildings", "Sounds", "Scripts", "Maps", "Interface"};
  char name[96];
  std::snprintf(name, sizeof name, "Data\\%s\\Group%03zu\\Item%05zu.%s", kFolders[i % 6], (i / 6) % 400, i,
                i % 3 == 0 ? "bmp" : (i % 3 == 1 ? "wav" : "scr"));
  return name;
}

std::string CallerSpelling(const std::string& name, std::mt19937& random) {
  std::string out = name;
  for (char& c : out) {
    if (c == '\\')
      c = '/';
    else if (c >= 'a' && c <= 'z' && random() % 3 == 0)
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z' && random() % 3 == 0)
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

ArchiveFixture* Fixture(benchmark::State& state) {
  if (gFixture != nullptr) {
    if (!gFixture->ready)
      SkipRun(state, "the archive of the look-up benchmarks could not be built");
    return gFixture;
  }
  gFixture = new ArchiveFixture;
  ArchiveFixture& fixture = *gFixture;

  // Entry data of 16 to 79 bytes: the look-up cost, not the copying, is measured.
  DataArchive writer;
  if (!writer.CreateWritable("lookup.dat")) {
    SkipRun(state, "cannot create the archive");
    return gFixture;
  }
  std::string data(80, 'x');
  for (size_t i = 0; i < kArchiveEntries; ++i) {
    uint32_t size = static_cast<uint32_t>(16 + i % 64);
    writer.AddEntry(EntryName(i), size);
    writer.WriteData(data.data(), static_cast<int32_t>(size));
  }
  writer.Close();
  if (!gDataArchive.Mount("lookup.dat", 0) || gDataArchive.View().size() != kArchiveEntries) {
    gDataArchive.Close();
    SkipRun(state, "the archive of 50,000 entries did not mount whole");
    return gFixture;
  }

  fixture.baseline.reserve(kArchiveEntries);
  for (const auto& [name, entry] : gDataArchive.View())
    fixture.baseline.emplace(name, Located{reinterpret_cast<const void*>(entry.location), entry.size});
  gDataArchive.Close();
  std::mt19937 random(99u);
  for (size_t i = 0; i < kArchiveEntries; ++i)
    fixture.queries.push_back(CallerSpelling(EntryName(i), random));
  std::shuffle(fixture.queries.begin(), fixture.queries.end(), random);
  for (const std::string& query : fixture.queries)
    fixture.canonicalQueries.push_back(CanonicalizePath(query));
  fixture.ready = true;
  return gFixture;
}

// The archive mounted for one run of a benchmark and closed after it: no other benchmark finds
// it mounted.
struct MountedArchive {
  explicit MountedArchive(benchmark::State& state) {
    ok = gDataArchive.Mount("lookup.dat", 0) && gDataArchive.View().size() == kArchiveEntries;
    if (!ok)
      SkipRun(state, "the archive of 50,000 entries did not mount whole");
  }
  MountedArchive(const MountedArchive&) = delete;
  MountedArchive& operator=(const MountedArchive&) = delete;
  ~MountedArchive() { gDataArchive.Close(); }
  bool ok = false;
};

// The call every loader makes: canonical form, look-up, a stream over the entry's bytes.
void BM_ArchiveOpenFileStream(benchmark::State& state) {
  GlobalStateScope scope(state);
  ArchiveFixture* fixture = Fixture(state);
  if (!fixture->ready)
    return;
  MountedArchive mounted(state);
  if (!mounted.ok)
    return;
  size_t next = 0;
  for (auto _ : state) {
    Stream* stream = OpenFileStream(fixture->queries[next], 0);
    if (stream == nullptr) {
      SkipRun(state, "an entry of the archive was not found");
      break;
    }
    benchmark::DoNotOptimize(stream);
    stream->Release();
    next = next + 1 == fixture->queries.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The view's look-up alone, on names already in canonical form.
void BM_ArchiveFind(benchmark::State& state) {
  GlobalStateScope scope(state);
  ArchiveFixture* fixture = Fixture(state);
  if (!fixture->ready)
    return;
  MountedArchive mounted(state);
  if (!mounted.ok)
    return;
  size_t next = 0;
  ArchiveEntry entry;
  for (auto _ : state) {
    if (!gDataArchive.Find(fixture->canonicalQueries[next], entry)) {
      SkipRun(state, "an entry of the archive was not found");
      break;
    }
    benchmark::DoNotOptimize(entry.location);
    next = next + 1 == fixture->canonicalQueries.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The baseline: the same names as callers write them, straight into the folding hash map.
void BM_FoldingHashFind(benchmark::State& state) {
  ArchiveFixture* fixture = Fixture(state);
  if (!fixture->ready)
    return;
  size_t next = 0;
  for (auto _ : state) {
    auto found = fixture->baseline.find(fixture->queries[next]);
    if (found == fixture->baseline.end()) {
      SkipRun(state, "an entry of the baseline map was not found");
      break;
    }
    benchmark::DoNotOptimize(found->second.data);
    next = next + 1 == fixture->queries.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_ArchiveOpenFileStream);
BENCHMARK(BM_ArchiveFind);
BENCHMARK(BM_FoldingHashFind);

} // namespace

void ReleaseArchiveFixture() {
  if (gFixture == nullptr)
    return;
  delete gFixture;
  gFixture = nullptr;
}

} // namespace bench
