// Files on POSIX: lexical normalisation, case-insensitive look-up, text-mode emulation through
// cookie streams, and replace-on-close writes.
#include "platform/files.h"

#include "platform/mutex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The fault switch of the tests: the number of the next change, and which changes fail.
std::atomic<int64_t> gChangeNumber{0};
std::atomic<int64_t> gFaultAt{0};
std::atomic<FileFaultMode> gFaultMode{FileFaultMode::kNone};

// Numbers one change to the disk; false (errno EIO) when the fault switch fails it.
bool ChangeAllowed() {
  const int64_t number = gChangeNumber.fetch_add(1);
  const FileFaultMode mode = gFaultMode.load();
  const int64_t at = gFaultAt.load();
  if ((mode == FileFaultMode::kFailOne && number == at) ||
      (mode == FileFaultMode::kFailFromThenOn && number >= at)) {
    errno = EIO;
    return false;
  }
  return true;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i]))
      return false;
  return true;
}

// The components of a name, in order: separators of either kind, "." and a drive prefix
// dropped, ".." taking back the component before it (never above the start). The views point
// into the name.
std::vector<std::string_view> SplitComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && IsSeparator(name[i]))
      ++i;
    size_t start = i;
    while (i < name.size() && !IsSeparator(name[i]))
      ++i;
    if (i == start)
      break;
    std::string_view part = name.substr(start, i - start);
    if (parts.empty() && part.size() == 2 && part[1] == ':' &&
        ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')) && start == 0)
      continue; // a drive prefix: the name is relative to the root
    if (part == ".")
      continue;
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
      continue;
    }
    if (parts.empty())
      parts.reserve(8);
    parts.push_back(part);
  }
  return parts;
}

// The components joined by single slashes.
std::string JoinComponents(const std::vector<std::string_view>& parts) {
  size_t length = 0;
  for (std::string_view part : parts)
    length += part.size() + 1;
  std::string out;
  out.reserve(length);
  for (std::string_view part : parts) {
    if (!out.empty())
      out.push_back('/');
    out.append(part);
  }
  return out;
}

// The root without its trailing slashes (a lone "/" stays).
std::string_view TrimmedRoot(std::string_view root) {
  while (root.size() > 1 && root.back() == '/')
    root.remove_suffix(1);
  return root;
}

// JoinPath of a root and a name already split into its components.
std::string JoinTrimmed(std::string_view root, const std::vector<std::string_view>& parts) {
  std::string relative = JoinComponents(parts);
  if (relative.empty())
    return root.empty() ? std::string(".") : std::string(root);
  if (root.empty())
    return relative;
  std::string out;
  out.reserve(root.size() + 1 + relative.size());
  out.append(root);
  if (out.back() != '/')
    out.push_back('/');
  out += relative;
  return out;
}

bool PathExists(const std::string& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectoryPath(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The system opens a directory for reading like a file, and only its reads fail; a directory is
// never a file to the program, so an open of one fails at once. The check is made on what was
// opened, so a directory put in the file's place meanwhile is caught too.
FILE* RefuseDirectory(FILE* file) {
  struct stat info{};
  if (file != nullptr && ::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  return file;
}

// The entries of dir whose names equal part without regard to ASCII case, other than part as
// written (tried first by its caller), in name order so that every look-up takes them alike.
// The directory is read in blocks of entries on the stack: a look-up that finds nothing (every
// probe for a file that is not there) costs the open and the reads, with nothing allocated.
void FindFolded(const std::string& dir, std::string_view part, std::vector<std::string>& found) {
  found.clear();
  const int handle = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0)
    return;
  alignas(dirent64) char block[4096];
  for (;;) {
    const ssize_t got = ::getdents64(handle, block, sizeof block);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      if (EqualFolded(entry->d_name, part) && part != entry->d_name)
        found.emplace_back(entry->d_name);
      at += entry->d_reclen;
    }
  }
  ::close(handle);
  std::sort(found.begin(), found.end());
}

// Appends a component to a path being built.
void AppendComponent(std::string& current, std::string_view part) {
  if (!current.empty() && current != "/")
    current.push_back('/');
  current.append(part);
}

// Folders whose names differ only in letter case are one folder to a look-up, as names that
// differ only in case are one file: each component is tried as written, then as each entry of
// the folder found so far that equals it without regard to case, and the first way through the
// whole path wins. Every way through is visited when `all` is given (the folders a listing
// merges); otherwise the walk stops at the first. With forCreate a last component found in none
// of the folders is kept as written in the first folder reached.
bool ResolveFrom(std::string& current, const std::vector<std::string_view>& parts, size_t i, bool forCreate,
                 std::vector<std::string>* all) {
  if (i == parts.size()) {
    if (all != nullptr)
      all->push_back(current.empty() ? std::string(".") : current);
    return all == nullptr;
  }
  const size_t directory = current.size();
  AppendComponent(current, parts[i]);
  if (PathExists(current) && ResolveFrom(current, parts, i + 1, forCreate, all))
    return true;
  current.resize(directory);
  std::vector<std::string> others;
  FindFolded(current, parts[i], others);
  for (const std::string& other : others) {
    AppendComponent(current, other);
    if (ResolveFrom(current, parts, i + 1, forCreate, all))
      return true;
    current.resize(directory);
  }
  if (forCreate && i + 1 == parts.size()) {
    AppendComponent(current, parts[i]);
    return true;
  }
  return false;
}

// State behind a cookie stream: a text file read whole and filtered, or a file being written
// under a temporary name.
struct CookieFile {
  // Reading text.
  std::string text;
  size_t position = 0;
  // Writing.
  int fd = -1;
  std::string tempPath;
  std::string targetPath;
  bool failed = false;
};

Mutex gCookieLock;
std::map<FILE*, CookieFile*>& CookieRegistry() {
  static std::map<FILE*, CookieFile*> registry;
  return registry;
}

void Register(FILE* file, CookieFile* cookie) {
  ScopedLock<Mutex> lock(gCookieLock);
  CookieRegistry()[file] = cookie;
}

void Unregister(CookieFile* cookie) {
  ScopedLock<Mutex> lock(gCookieLock);
  auto& registry = CookieRegistry();
  for (auto it = registry.begin(); it != registry.end(); ++it)
    if (it->second == cookie) {
      registry.erase(it);
      return;
    }
}

int SeekTo(off64_t* offset, int64_t size, int whence, int64_t current) {
  int64_t target;
  switch (whence) {
  case SEEK_SET: target = *offset; break;
  case SEEK_CUR: target = current + *offset; break;
  case SEEK_END: target = size + *offset; break;
  default: errno = EINVAL; return -1;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  *offset = target;
  return 0;
}

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  auto* file = static_cast<CookieFile*>(cookie);
  size_t left = file->position < file->text.size() ? file->text.size() - file->position : 0;
  size_t n = size < left ? size : left;
  std::memcpy(buffer, file->text.data() + file->position, n);
  file->position += n;
  return static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<CookieFile*>(cookie);
  if (SeekTo(offset, static_cast<int64_t>(file->text.size()), whence,
             static_cast<int64_t>(file->position)) != 0)
    return -1;
  file->position = static_cast<size_t>(*offset);
  return 0;
}

int TextClose(void* cookie) {
  auto* file = static_cast<CookieFile*>(cookie);
  Unregister(file);
  delete file;
  return 0;
}

ssize_t WriteRead(void* cookie, char* buffer, size_t size) {
  auto* file = static_cast<CookieFile*>(cookie);
  ssize_t n = ::read(file->fd, buffer, size);
  return n < 0 ? -1 : n;
}

ssize_t WriteWrite(void* cookie, const char* buffer, size_t size) {
  auto* file = static_cast<CookieFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ChangeAllowed() ? ::write(file->fd, buffer + done, size - done) : -1;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      file->failed = true;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int WriteSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<CookieFile*>(cookie);
  off64_t result = ::lseek64(file->fd, *offset, whence);
  if (result < 0)
    return -1;
  *offset = result;
  return 0;
}

int WriteClose(void* cookie) {
  auto* file = static_cast<CookieFile*>(cookie);
  Unregister(file);
  bool ok = !file->failed;
  if (ok && (!ChangeAllowed() || (::fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS)))
    ok = false;
  if (::close(file->fd) != 0)
    ok = false;
  if (ok && (!ChangeAllowed() || ::rename(file->tempPath.c_str(), file->targetPath.c_str()) != 0))
    ok = false;
  if (!ok && ChangeAllowed())
    ::unlink(file->tempPath.c_str());
  delete file;
  return ok ? 0 : -1;
}

struct ParsedMode {
  char base = 0; // 'r', 'w' or 'a'
  bool update = false;
  bool text = false;
};

bool ParseMode(const char* mode, ParsedMode& parsed) {
  if (mode == nullptr || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
    return false;
  parsed.base = mode[0];
  for (const char* c = mode + 1; *c; ++c) {
    if (*c == '+')
      parsed.update = true;
    else if (*c == 't')
      parsed.text = true;
  }
  return true;
}

FILE* OpenTextReader(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return nullptr;
  }
  std::string raw;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      return nullptr;
    }
    if (n == 0)
      break;
    raw.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);

  auto* file = new CookieFile;
  file->text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == 0x1A)
      break;
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
      continue;
    file->text.push_back(c);
  }
  cookie_io_functions_t io{TextRead, nullptr, TextSeek, TextClose};
  FILE* stream = ::fopencookie(file, "r", io);
  if (stream == nullptr) {
    delete file;
    return nullptr;
  }
  Register(stream, file);
  return stream;
}

FILE* OpenReplacingWriter(const std::string& path, bool update) {
  std::string pattern = path + ".tmpXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ChangeAllowed() ? ::mkostemp(name.data(), O_CLOEXEC) : -1;
  if (fd < 0)
    return nullptr;
  ::fchmod(fd, 0644);
  auto* file = new CookieFile;
  file->fd = fd;
  file->tempPath = name.data();
  file->targetPath = path;
  cookie_io_functions_t io{WriteRead, WriteWrite, WriteSeek, WriteClose};
  FILE* stream = ::fopencookie(file, update ? "w+" : "w", io);
  if (stream == nullptr) {
    int saved = errno;
    ::close(fd);
    ::unlink(file->tempPath.c_str());
    delete file;
    errno = saved;
    return nullptr;
  }
  Register(stream, file);
  return stream;
}

} // namespace

// Every folder of the disk that a name stands for under the case rule of ResolvePath, the one
// ResolvePath finds first; none when the name stands for nothing.
std::vector<std::string> ResolveAllFolders(std::string_view root, std::string_view name) {
  const std::vector<std::string_view> parts = SplitComponents(name);
  std::string current(TrimmedRoot(root));
  std::vector<std::string> all;
  ResolveFrom(current, parts, 0, false, &all);
  return all;
}

bool IsAbsoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
    return true;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return name.size() >= 2 && name[1] == ':' && isLetter(name[0]);
}

bool StaysInsideRoot(std::string_view name) {
  if (IsAbsoluteName(name))
    return false;
  int64_t depth = 0;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0)
        return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

std::string NormalizeRelativePath(std::string_view name) { return JoinComponents(SplitComponents(name)); }

std::string JoinPath(std::string_view root, std::string_view name) {
  return JoinTrimmed(TrimmedRoot(root), SplitComponents(name));
}

bool ResolvePath(std::string_view root, std::string_view name, bool forCreate, std::string& out) {
  const std::vector<std::string_view> parts = SplitComponents(name);
  const std::string_view trimmed = TrimmedRoot(root);
  // The path is built in one string: each component is appended to the folder found so far.
  std::string current;
  current.reserve(trimmed.size() + name.size() + 2);
  current.append(trimmed);
  // A file that exists in any of the merged folders is found before a new one is placed.
  bool found = ResolveFrom(current, parts, 0, false, nullptr);
  if (!found && forCreate) {
    current.assign(trimmed);
    found = ResolveFrom(current, parts, 0, true, nullptr);
  }
  if (!found) {
    errno = ENOENT;
    out = JoinTrimmed(trimmed, parts);
    return false;
  }
  out = current.empty() ? std::string(".") : std::move(current);
  return true;
}

FILE* OpenFile(std::string_view root, std::string_view name, const char* mode) {
  ParsedMode parsed;
  if (!ParseMode(mode, parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string path;
  if (!ResolvePath(root, name, parsed.base != 'r', path))
    return nullptr;
  if (parsed.base == 'r') {
    if (parsed.text && !parsed.update)
      return OpenTextReader(path);
    return RefuseDirectory(::fopen(path.c_str(), parsed.update ? "r+" : "r"));
  }
  if (parsed.base == 'w') {
    // The temporary file would be written beside the directory and never renamed over it.
    if (IsDirectoryPath(path)) {
      errno = EISDIR;
      return nullptr;
    }
    return OpenReplacingWriter(path, parsed.update);
  }
  return RefuseDirectory(::fopen(path.c_str(), parsed.update ? "a+" : "a"));
}

void AbandonFile(FILE* file) {
  ScopedLock<Mutex> lock(gCookieLock);
  auto& registry = CookieRegistry();
  auto it = registry.find(file);
  if (it != registry.end())
    it->second->failed = true;
}

bool DeleteFile(std::string_view root, std::string_view name) {
  std::string path;
  if (!ResolvePath(root, name, false, path))
    return false;
  return ChangeAllowed() && ::unlink(path.c_str()) == 0;
}

bool DuplicateFile(std::string_view root, std::string_view from, std::string_view to) {
  std::string source, target;
  if (!ResolvePath(root, from, false, source) || !ResolvePath(root, to, true, target))
    return false;
  if (IsDirectoryPath(source) || PathExists(target)) {
    errno = IsDirectoryPath(source) ? EISDIR : EEXIST;
    return false;
  }
  if (!ChangeAllowed())
    return false;
  if (::link(source.c_str(), target.c_str()) == 0)
    return true;
  if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP)
    return false;
  // No hard links here: copy. The copy appears under its name only once it is whole.
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  FILE* out = OpenReplacingWriter(target, false);
  bool ok = out != nullptr;
  char chunk[8192];
  while (ok) {
    ssize_t n = ::read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = std::fwrite(chunk, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
  }
  ::close(in);
  if (out != nullptr) {
    if (!ok)
      AbandonFile(out);
    ok = std::fclose(out) == 0 && ok;
  }
  return ok;
}

bool MakeDirectory(std::string_view root, std::string_view dir) {
  std::string path;
  if (ResolvePath(root, dir, false, path)) {
    errno = EEXIST;
    return false;
  }
  return ResolvePath(root, dir, true, path) && ChangeAllowed() && ::mkdir(path.c_str(), 0755) == 0;
}

bool RemoveDirectory(std::string_view root, std::string_view dir) {
  std::string path;
  if (!ResolvePath(root, dir, false, path) || NormalizeRelativePath(dir).empty())
    return false;
  return ChangeAllowed() && ::rmdir(path.c_str()) == 0;
}

void InjectFileFault(FileFaultMode mode, int64_t change) {
  gFaultMode.store(FileFaultMode::kNone);
  gChangeNumber.store(0);
  gFaultAt.store(change);
  gFaultMode.store(mode);
}

int64_t FileChangesCounted() { return gChangeNumber.load(); }

bool MakeDirectories(std::string_view root, std::string_view dir) {
  std::string relative;
  for (std::string_view part : SplitComponents(dir)) {
    if (!relative.empty())
      relative.push_back('/');
    relative.append(part);
    std::string path;
    if (ResolvePath(root, relative, false, path)) {
      relative = path.substr(std::min(path.size(), root.size()));
      if (!IsDirectory(root, relative))
        return false;
      continue;
    }
    if (!ResolvePath(root, relative, true, path) || !ChangeAllowed() ||
        (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST))
      return false;
  }
  return true;
}

bool IsDirectory(std::string_view root, std::string_view name) {
  std::string path;
  return ResolvePath(root, name, false, path) && IsDirectoryPath(path);
}

bool FileExistsOnDisk(std::string_view root, std::string_view name) {
  std::string path;
  if (!ResolvePath(root, name, false, path))
    return false;
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder's own entries, of the folder a look-up of dir finds first: a listing shows the names
// as they are on the disk (a tool packs a tree by them), where a look-up merges folders.
bool ListDirectory(std::string_view root, std::string_view dir, std::vector<std::string>& names) {
  names.clear();
  std::string path;
  if (!ResolvePath(root, dir, false, path))
    return false;
  DIR* handle = ::opendir(path.c_str());
  if (handle == nullptr)
    return false;
  while (dirent* entry = ::readdir(handle)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(handle);
  return true;
}

bool MapFileReadOnly(std::string_view root, std::string_view name, uint64_t maxBytes, MappedView& view) {
  view = MappedView{};
  std::string path;
  if (!ResolvePath(root, name, false, path))
    return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  void* base = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd); // the mapping stays valid without the descriptor
  if (base == MAP_FAILED)
    return false;
  view.base = static_cast<const uint8_t*>(base);
  view.size = static_cast<uint64_t>(info.st_size);
  return true;
}

void UnmapFile(MappedView& view) {
  if (view.base != nullptr)
    ::munmap(const_cast<uint8_t*>(view.base), static_cast<size_t>(view.size));
  view = MappedView{};
}

uint64_t FileWriteTime(std::string_view root, std::string_view name) {
  std::string path;
  if (!ResolvePath(root, name, false, path))
    return 0;
  struct stat info{};
  // A directory is no file, so it has no time of its own.
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
    return 0;
  constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
  return (static_cast<uint64_t>(info.st_mtim.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100u;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

int LastErrorCode() { return errno; }

std::string ErrorText(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return text ? text : "";
}

} // namespace platform
