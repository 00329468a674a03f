// Named log files kept open for the whole run, and the opening of C run-time files relative to
// the start directory with a logged failure line.
#include "utils/log.h"
#include "utils/logfolder.h"

#include "platform/files.h"
#include "platform/mutex.h"
#include "utils/appservices.h"
#include "utils/refcounted.h"

#include <cerrno>
#include <cstdarg>
#include <map>

int32_t LogNestingLevel = 0;
uint8_t QuietFileOpen = 0;
std::string LogFolder;

namespace {

// One open log file; closing happens when its last reference goes.
class LogFile : public cRefCounted {
public:
  FILE* mFile = nullptr;
  ~LogFile() override {
    if (mFile)
      std::fclose(mFile);
  }
};

constinit bool gLogsDestroyed = false;

struct LogMap {
  std::map<std::string, cRefPtr<LogFile>> entries;
  ~LogMap() {
    entries.clear();
    gLogsDestroyed = true;
  }
};

LogMap& Logs() {
  static LogMap logs;
  return logs;
}

// Log writes may come from worker threads whose file opens fail; one lock keeps the map and
// the handles consistent. It is recursive because a failed open logs through LogWrite.
constinit platform::RecursiveMutex gLogLock;

} // namespace

void LogWrite(std::string fileName, std::string text) {
  platform::ScopedLock<platform::RecursiveMutex> lock(gLogLock);
  if (gLogsDestroyed)
    return;
  auto& entries = Logs().entries;
  auto found = entries.find(fileName);
  if (found == entries.end()) {
    // The entry stands before the open, so a failing open of mok.log cannot log into itself.
    cRefPtr<LogFile> log = new LogFile;
    log->Release();
    found = entries.emplace(fileName, log).first;
    log->mFile = OpenLogFile(fileName.c_str(), "a+tc");
  }
  if (LogNestingLevel > 0)
    text.insert(0, static_cast<size_t>(LogNestingLevel), '\t');
  if (FILE* file = found->second->mFile) {
    std::fputs(text.c_str(), file);
    std::fflush(file);
  }
}

void LogPrintf(std::string fileName, const char* format, ...) {
  char text[2000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogWrite(std::move(fileName), text);
}

std::string LoggedFilePath(const char* name) { return platform::JoinPath(StartDirectory, name); }

FILE* OpenFileLogged(const char* name, const char* mode) {
  if (FILE* file = platform::OpenFile(StartDirectory, name, mode))
    return file;
  int error = platform::LastErrorCode();
  if (QuietFileOpen)
    return nullptr;

  char head[64];
  std::snprintf(head, sizeof head, "\" failed. Error:%x (", static_cast<unsigned>(error));
  // Linux has no system message table beside strerror, so the last brackets stay empty.
  std::string line = "Open of file:\"" + LoggedFilePath(name) + head + platform::ErrorText(error) + ")()";
  for (char& c : line)
    if (c == '\r' || c == '\n')
      c = ' ';
  line += "\n";
  LogWrite("mok.log", line);
  return nullptr;
}

FILE* OpenLogFile(const char* name, const char* mode) {
  if (LogFolder.empty())
    return OpenFileLogged(name, mode);
  if (FILE* file = platform::OpenFile(LogFolder, name, mode))
    return file;
  const int error = platform::LastErrorCode();
  if (!QuietFileOpen) {
    char head[64];
    std::snprintf(head, sizeof head, "\" failed. Error:%x (", static_cast<unsigned>(error));
    LogWrite("mok.log", "Open of file:\"" + platform::JoinPath(LogFolder, name) + head +
                            platform::ErrorText(error) + ")()\n");
  }
  return nullptr;
}

void CloseAllLogs() {
  platform::ScopedLock<platform::RecursiveMutex> lock(gLogLock);
  if (!gLogsDestroyed)
    Logs().entries.clear();
}
