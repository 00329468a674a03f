// The tools' names, private log, usage, fatal errors and progress.
#include "toolsupport/toolfiles.h"

#include "platform/files.h"
#include "platform/messagebox.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/logfolder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

std::string UserPath(const std::string& name) {
  const std::string whole = !name.empty() && name[0] == '/' ? name : platform::CurrentDirectory() + "/" + name;
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes the size itself: after a trailing slash start equals it, the last part is
  // empty and is dropped, and the next start ends the loop. "/a/b/../c/" leaves the parts a and c,
  // so the result is "/a/c".
  while (start <= whole.size()) {
    size_t slash = whole.find('/', start);
    if (slash == std::string::npos)
      slash = whole.size();
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored, so the result stays absolute.
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts)
    out += "/" + part;
  return out.empty() ? "/" : out;
}

void UseUserPaths() {
  StartDirectory.assign(1, '/'); // (a plain assignment of "/" trips a false -Wrestrict of GCC 12)
}

bool ReadWholeDiskFile(const std::string& path, std::string& out) {
  FILE* file = platform::OpenFile("/", path, "rb");
  if (file == nullptr)
    return false;
  out.clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    out.append(buffer, n);
  // fread returns 0 both at the end and on an error, and only ferror tells them apart. After a
  // failed read, out keeps the part that was read; after a failed open it is untouched.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool WriteWholeFile(const std::string& root, const std::string& name, const std::string& bytes) {
  FILE* file = platform::OpenFile(root, name, "wb");
  if (file == nullptr)
    return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    // This has to come before fclose, which ends the handle: a short write must not replace the
    // old file.
    platform::AbandonFile(file);
    std::fclose(file);
    return false;
  }
  // Buffered bytes may fail to go out as late as the close, so its result decides success.
  return std::fclose(file) == 0;
}

// ---- the private log ----

namespace {

// The folder of the live private log: a fatal error ends the tool without destructors, and
// removes it on its way out.
std::string gPrivateLogFolder;

void RemovePrivateLogFolder() {
  if (gPrivateLogFolder.empty())
    return;
  CloseAllLogs();
  LogFolder.clear();
  // The error code overload reports a failed removal here instead of throwing, so the exit goes
  // on.
  std::error_code ignored;
  std::filesystem::remove_all(gPrivateLogFolder, ignored);
  gPrivateLogFolder.clear();
}

} // namespace

PrivateLog::PrivateLog() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mok-tool-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy. On
  // failure mPath stays empty, which LastLine and the destructor check.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()))
    mPath = name.data();
  LogFolder = mPath.empty() ? std::string("/nonexistent") : mPath;
  gPrivateLogFolder = mPath;
}

PrivateLog::~PrivateLog() {
  CloseAllLogs();
  LogFolder.clear();
  std::error_code ignored;
  if (!mPath.empty())
    std::filesystem::remove_all(mPath, ignored);
  // A PrivateLog made later has put its own folder here, and that one must stay registered for a
  // fatal exit.
  if (gPrivateLogFolder == mPath)
    gPrivateLogFolder.clear();
}

std::string PrivateLog::LastLine(const std::string& fileName) {
  if (mPath.empty())
    return "";
  // The logs are closed before their file is read back from disk.
  CloseAllLogs();
  std::string text;
  if (!ReadWholeDiskFile(mPath + "/" + fileName, text))
    return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  // Line ends are already trimmed, so this finds the break before the last line: "a\n\tb\r\n"
  // gives "b" once the leading tabs are gone. A line of tabs alone gives an empty string.
  const size_t end = text.rfind('\n');
  std::string line = end == std::string::npos ? text : text.substr(end + 1);
  const size_t first = line.find_first_not_of('\t');
  return first == std::string::npos ? "" : line.substr(first);
}

// ---- usage and failures ----

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return true;
  return false;
}

int ShowUsage(const char* usage, bool help) {
  std::fputs(usage, help ? stdout : stderr);
  return help ? 0 : 2;
}

int ToolFailure(const char* tool, const std::string& file, const std::string& reason) {
  if (file.empty())
    std::fprintf(stderr, "%s: %s\n", tool, reason.c_str());
  else
    std::fprintf(stderr, "%s: %s: %s\n", tool, file.c_str(), reason.c_str());
  return 1;
}

namespace {

const char* gFatalTool = "";
// Points at the tool's own string, so the name is read when the error happens and follows later
// changes. The string must outlive every message box call.
const std::string* gFatalFile = nullptr;

int FatalAsFailure(const char* text, const char* caption, uint32_t style) {
  // Only the stop icon counts as fatal; any other box gets its default answer and the tool runs
  // on.
  if ((style & 0xF0u) == platform::kMbIconStop) {
    std::fflush(stdout);
    ToolFailure(gFatalTool, gFatalFile ? *gFatalFile : std::string(), text ? text : caption ? caption : "");
    std::fflush(stderr);
    RemovePrivateLogFolder();
    // _Exit flushes no streams and runs no destructors, so both flushes and the folder removal
    // must precede it.
    std::_Exit(1);
  }
  return platform::DefaultMessageBoxAnswer(style);
}

} // namespace

void EndFatalErrorsAsFailures(const char* tool, const std::string* currentFile) {
  gFatalTool = tool;
  gFatalFile = currentFile;
  platform::SetMessageBoxSink(&FatalAsFailure);
}

// ---- progress ----

namespace {

// The steady clock never runs backwards, so the unsigned differences taken from it cannot wrap.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

} // namespace

Progress::Progress(const char* tool, const char* unit, uint64_t total)
    : mTool(tool), mUnit(unit), mTotal(total), mStart(NowMs()),
      mTerminal(::isatty(STDERR_FILENO) == 1) {}

void Progress::Step(uint64_t bytes) {
  ++mDone;
  mBytes += bytes;
  const uint64_t now = NowMs();
  // The last item is drawn even inside the 100 ms pause, so the line ends on the full count. After
  // a draw at 1000, a step at 1050 is skipped and one at 1100 is drawn.
  if (mTerminal && (now - mShown >= 100 || mDone == mTotal)) {
    mShown = now;
    Show();
  }
}

void Progress::Show() {
  // The carriage return without a line feed overwrites the previous text. The counts never shrink,
  // so a new line covers the old one completely.
  std::fprintf(stderr, "\r%s: %llu of %llu %s, %llu bytes", mTool, static_cast<unsigned long long>(mDone),
               static_cast<unsigned long long>(mTotal), mUnit, static_cast<unsigned long long>(mBytes));
  std::fflush(stderr);
}

void Progress::Finish(const char* verb) {
  // mShown is still 0 when no progress line was drawn, and then there is nothing to erase.
  if (mTerminal && mShown != 0)
    std::fputs("\r\033[K", stderr);
  const double seconds = static_cast<double>(NowMs() - mStart) / 1000.0;
  std::printf("%s: %s %llu %s, %llu bytes in %.2f s\n", mTool, verb, static_cast<unsigned long long>(mDone),
              mUnit, static_cast<unsigned long long>(mBytes), seconds);
  std::fflush(stdout);
}
