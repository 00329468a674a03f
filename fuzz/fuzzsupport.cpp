// The shared set-up of the fuzz targets: the private start directory and the fatal-error trap.
#include "fuzzsupport.h"

#include "platform/messagebox.h"
#include "platform/process.h"
#include "utils/appservices.h"
#include "utils/excepthandler.h"
#include "utils/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz {
namespace {

std::string gDirectory;

// FatalError shows its text with the stop icon just before it would end the process.
int TrapFatalError(const char* text, const char* caption, uint32_t style) {
  if ((style & 0xF0u) == platform::kMbIconStop && caption != nullptr && std::strcmp(caption, "Error") == 0)
    throw FatalErrorRaised{text ? text : ""};
  return platform::DefaultMessageBoxAnswer(style);
}

// Every execution writes its input: a memory file system keeps that from waiting on a disk
// (replacing a file's content makes ext4 flush it).
std::string BaseDirectory() {
  struct stat info {};
  if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

void RemoveDirectory() {
  CloseAllLogs();
  std::error_code ignored;
  std::filesystem::remove_all(gDirectory, ignored);
}

} // namespace

void LeaveCrashesToTheFuzzer() { gCrashHandler.Unhook(); }

void SetUp() {
  if (!gDirectory.empty())
    return;
  LeaveCrashesToTheFuzzer();
  std::string pattern = BaseDirectory() + "/mok-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr)
    Fail("cannot make the start directory");
  gDirectory = name.data();
  StartDirectory = gDirectory;
  if (::symlink("/dev/null", (gDirectory + "/mok.log").c_str()) != 0)
    Fail("cannot link mok.log to /dev/null");
  std::atexit(RemoveDirectory);
  platform::SetMessageBoxSink(&TrapFatalError);
}

const std::string& Directory() { return gDirectory; }

// The file is written over in place and cut to the input's size: a file of the memory file
// system keeps its pages from one input to the next, where truncating it first would give them
// back and take them again, zeroed, for every input.
void WriteFile(const std::string& relative, const void* data, size_t size) {
  const std::string path = gDirectory + "/" + relative;
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0)
    Fail("cannot create an input file");
  const auto* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(file, bytes + written, size - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += static_cast<size_t>(n);
  }
  const bool ok = written == size && ::ftruncate(file, static_cast<off_t>(size)) == 0;
  if (::close(file) != 0 || !ok)
    Fail("cannot write an input file");
}

void WriteFile(const std::string& relative, std::string_view bytes) {
  WriteFile(relative, bytes.data(), bytes.size());
}

void MakeDirectory(const std::string& relative) {
  std::error_code error;
  std::filesystem::create_directories(gDirectory + "/" + relative, error);
  if (error)
    Fail("cannot make a folder of the start directory");
}

std::string ReadFile(const std::string& relative) {
  std::string bytes;
  FILE* file = std::fopen((gDirectory + "/" + relative).c_str(), "rb");
  if (file == nullptr)
    return bytes;
  char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

void RemoveFile(const std::string& relative) { ::unlink((gDirectory + "/" + relative).c_str()); }

void LinkFile(const std::string& link, const std::string& target) {
  std::string path = gDirectory + "/" + link;
  ::unlink(path.c_str());
  if (::symlink(target.c_str(), path.c_str()) != 0)
    Fail("cannot link a file of the start directory");
}

void ClearFatalState() { platform::ClearQuit(); }

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz target invariant broken: %s\n", what);
  std::abort();
}

InputPair SplitInput(const uint8_t* data, size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  InputPair pair;
  size_t at = all.find(kFileSeparator);
  if (at == std::string_view::npos) {
    pair.first = all;
    return pair;
  }
  pair.first = all.substr(0, at);
  pair.second = all.substr(at + kFileSeparator.size());
  pair.hasSecond = true;
  return pair;
}

} // namespace fuzz
