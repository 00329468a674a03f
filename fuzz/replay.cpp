// Replays the checked-in inputs of one fuzz target through its entry point, one test per file:
// the seeds of corpus/<target>/ and the reproducers of regressions/<target>/, so that a fault
// once fixed stays fixed. Built once and linked with each target's source, without libFuzzer.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// The folders of this suite's seeds and reproducers, given by the suite's own source.
extern const char* const kFuzzCorpusFolder;
extern const char* const kFuzzRegressionsFolder;

namespace {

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
  std::vector<ReplayInput> all = Inputs(kFuzzCorpusFolder, "seed");
  std::vector<ReplayInput> regressions = Inputs(kFuzzRegressionsFolder, "regression");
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
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(AllInputs()),
                         [](const testing::TestParamInfo<ReplayInput>& info) { return info.param.testName; });

// The replay is only worth something with seeds to replay.
TEST(FuzzCorpus, HoldsSeeds) { EXPECT_FALSE(Inputs(kFuzzCorpusFolder, "seed").empty()) << kFuzzCorpusFolder; }

} // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  return RUN_ALL_TESTS();
}
