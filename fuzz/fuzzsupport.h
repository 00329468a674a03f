// What every fuzz target shares: a private start directory for the files a loader opens, the
// trap that turns a fatal error into the rejection of one input, and the splitting of one input
// into the two files of a loader that reads a pair; and a saving buffer that keeps its bytes in
// memory, for the targets that save what they loaded.
#pragma once

#include "utils/serialarchive.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

// A saving buffer that collects the bytes in memory instead of writing a file.
class MemorySaveBuffer : public SerialFileBuffer {
public:
  uint8_t* Reserve(int32_t n) override {
    if (n < 0)
      throw -1;
    mScratch.resize(static_cast<size_t>(n) + 1);
    return mScratch.data();
  }
  void Advance(int32_t n) override {
    bytes.append(reinterpret_cast<const char*>(mScratch.data()), static_cast<size_t>(n));
  }

  std::string bytes;

private:
  std::vector<uint8_t> mScratch;
};

// Makes the process's private start directory (once; in /dev/shm where there is one, else in
// TMPDIR or /tmp) and points StartDirectory at it. Its mok.log leads to /dev/null, so inputs
// rejected with a log line do not fill the disk. Fatal errors are trapped from then on, and the
// crash signals are left to the fuzzer (LeaveCrashesToTheFuzzer).
void SetUp();
// The program's crash handler, hooked when the process starts, would write its crash report and
// end the process on a failed invariant's abort or a fault before the fuzzer could save the
// input: it is unhooked, so that the fuzzer's and the sanitizers' handlers report and keep the
// reproducer. Called from LLVMFuzzerInitialize, before the fuzzer installs its handlers.
void LeaveCrashesToTheFuzzer();
const std::string& Directory();

// Writes the bytes to a file relative to the start directory; its folders must exist. A write
// that fails aborts: the target could not run the loader on the input.
void WriteFile(const std::string& relative, const void* data, size_t size);
void WriteFile(const std::string& relative, std::string_view bytes);
void MakeDirectory(const std::string& relative);
// The whole content of a file of the start directory; empty when it does not exist.
std::string ReadFile(const std::string& relative);
// Removes a file of the start directory if it exists.
void RemoveFile(const std::string& relative);
// Makes a second name of a file of the start directory (a symbolic link).
void LinkFile(const std::string& link, const std::string& target);

// Thrown from the message box of a fatal error in place of ending the process.
struct FatalErrorRaised {
  std::string text;
};

// Forgets the quit request that a trapped fatal error posted.
void ClearFatalState();

// Runs the action as one load of the game. A fatal error is the loader's answer to bad input:
// it ends the action, the state it left is cleared, and the result is true.
template <typename Action> bool RunGuarded(Action&& action) {
  try {
    action();
  } catch (const FatalErrorRaised&) {
    ClearFatalState();
    return true;
  }
  return false;
}

// An invariant of a loader broke on this input: prints the reason and aborts, which the fuzzer
// reports as a crash with the input saved.
[[noreturn]] void Fail(const char* what);
#define MOK_FUZZ_CHECK(condition)                                                                            \
  do {                                                                                                       \
    if (!(condition))                                                                                        \
      ::fuzz::Fail(#condition);                                                                              \
  } while (0)

// The line that separates the two files of an input; a seed holds it once.
inline constexpr std::string_view kFileSeparator = "\n@@NEXT-FILE@@\n";
// The bytes before the first separator and those after it; without one, the whole input as the
// first file and no second file.
struct InputPair {
  std::string_view first;
  std::string_view second;
  bool hasSecond = false;
};
InputPair SplitInput(const uint8_t* data, size_t size);

} // namespace fuzz
