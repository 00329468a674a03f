// Replays the checked-in inputs of one fuzz target through its entry point, one test per file:
// the seeds of corpus/<target>/ and the reproducers of regressions/<target>/, so that a fault
// once fixed stays fixed. One program holds every target, without libFuzzer; a process replays
// the one that MOK_FUZZ_TARGET names (the name of its <name>_fuzz.cpp), as a process of the fuzzer
// runs one target.
#include "replaytargets.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The target MOK_FUZZ_TARGET names, or null. Read while the tests are registered, before main:
// the table is constant data, ready before any initialiser runs.
const ReplayTarget* SelectedTarget() {
  const char* name = std::getenv("MOK_FUZZ_TARGET");
  if (name == nullptr)
    return nullptr;
  for (size_t i = 0; i < kReplayTargetCount; ++i)
    if (std::strcmp(kReplayTargets[i].name, name) == 0)
      return &kReplayTargets[i];
  return nullptr;
}

struct ReplayInput {
  std::string path;
  std::string testName;
};

std::vector<ReplayInput> Inputs(const char* directory, const char* kind) {
  std::vector<ReplayInput> inputs;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(directory, error)) {
    if (!item.is_regular_file() || item.path().filename().string().front() == '.')
      continue;
    std::string name = std::string(kind) + "_" + item.path().filename().string();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)))
        c = '_';
    inputs.push_back({item.path().string(), name});
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const auto& a, const auto& b) { return a.testName < b.testName; });
  return inputs;
}

std::vector<ReplayInput> AllInputs() {
  const ReplayTarget* target = SelectedTarget();
  if (target == nullptr)
    return {};
  std::vector<ReplayInput> all = Inputs(target->corpusFolder, "seed");
  std::vector<ReplayInput> regressions = Inputs(target->regressionsFolder, "regression");
  all.insert(all.end(), regressions.begin(), regressions.end());
  return all;
}

void PrintTo(const ReplayInput& input, std::ostream* out) { *out << input.path; }

class FuzzReplay : public testing::TestWithParam<ReplayInput> {};

TEST_P(FuzzReplay, RunsCleanly) {
  std::ifstream in(GetParam().path, std::ios::binary);
  ASSERT_TRUE(in) << GetParam().path;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A sanitizer report or a broken invariant of the target ends the process; the entry point
  // itself answers 0 for every input it accepts or rejects.
  EXPECT_EQ(SelectedTarget()->testOneInput(bytes.data(), bytes.size()), 0) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(AllInputs()),
                         [](const testing::TestParamInfo<ReplayInput>& info) { return info.param.testName; });

// The replay is only worth something with seeds to replay.
TEST(FuzzCorpus, HoldsSeeds) {
  const char* folder = SelectedTarget()->corpusFolder;
  EXPECT_FALSE(Inputs(folder, "seed").empty()) << folder;
}

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const ReplayTarget* target = SelectedTarget();
  if (target == nullptr) {
    const char* name = std::getenv("MOK_FUZZ_TARGET");
    if (name == nullptr)
      std::fprintf(stderr, "fuzz_replay: MOK_FUZZ_TARGET names the target to replay, one of:");
    else
      std::fprintf(stderr, "fuzz_replay: MOK_FUZZ_TARGET=%s is none of the targets:", name);
    for (size_t i = 0; i < kReplayTargetCount; ++i)
      std::fprintf(stderr, " %s", kReplayTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (target->initialize)
    target->initialize(&argc, &argv);
  return RUN_ALL_TESTS();
}
