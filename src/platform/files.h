// Files on the disk. Every path is relative to a root directory (the program's start
// directory); '\' and '/' both separate, "." is dropped, ".." never climbs above the root, and
// an absolute or drive-prefixed name is taken as relative to the root. Look-up ignores ASCII
// letter case, as the original platform did: an exact match first, else a directory scan.
//
// Modes are those of the C run-time: "r", "w", "a", with "+", "b" or "t", and "c" (commit).
// Text mode reading drops a CR before LF and ends at 0x1A; writing writes LF. A file opened
// with "w" is written to a temporary name and renamed over the target only when it is closed
// without error, so a failed save never destroys the previous file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The name as a clean relative path with '/' separators and no leading separator.
std::string NormalizeRelativePath(std::string_view name);

// Whether a name is absolute: a leading '/' or '\', or a drive letter and ':'.
bool IsAbsoluteName(std::string_view name);

// Whether a name stays inside the root as written: not absolute, and no ".." (either separator)
// climbs above the root. Names that come from data use it to decide which files they may read,
// write or delete; the others would be clamped onto unrelated files of the root.
bool StaysInsideRoot(std::string_view name);

// Joins root and the normalised name with single '/' separators (no look-up on the disk).
std::string JoinPath(std::string_view root, std::string_view name);

// Finds the file on the disk, ignoring letter case where the exact name does not exist: folders
// whose names differ only in case are merged, each component tried as written first, then its
// other spellings in name order. With forCreate a last component found in none of them is kept
// as given in the first folder reached (directories must exist). False, with errno set, when
// the path cannot be found.
bool ResolvePath(std::string_view root, std::string_view name, bool forCreate, std::string& out);
// Every folder a name stands for under the rule of ResolvePath (its own first), for the file
// searches that merge them; empty when there is none.
std::vector<std::string> ResolveAllFolders(std::string_view root, std::string_view name);

// Opens a file in a C run-time mode; null with errno set on failure. A directory is no file:
// it opens in no mode (EISDIR).
FILE* OpenFile(std::string_view root, std::string_view name, const char* mode);

// Marks a file opened for writing as failed: closing it then leaves the previous file alone.
void AbandonFile(FILE* file);

bool DeleteFile(std::string_view root, std::string_view name);
// Gives the content of an existing file a second name, which must not exist yet: a hard link
// where the file system has them, else a copy written through a replacing writer. Either way
// the original file is never touched, so a crash at any point leaves it whole.
bool DuplicateFile(std::string_view root, std::string_view from, std::string_view to);
// Makes one directory whose parent exists; false when it exists already or cannot be made.
bool MakeDirectory(std::string_view root, std::string_view dir);
// Makes a directory of the root and its missing parents; true when it exists afterwards.
bool MakeDirectories(std::string_view root, std::string_view dir);
// Removes an empty directory.
bool RemoveDirectory(std::string_view root, std::string_view dir);
// Whether the name is a directory of the root.
bool IsDirectory(std::string_view root, std::string_view name);
bool FileExistsOnDisk(std::string_view root, std::string_view name);

// Names in a directory of the root (not recursive), in the order the system lists them.
bool ListDirectory(std::string_view root, std::string_view dir, std::vector<std::string>& names);

// A whole file mapped into memory read-only.
struct MappedView {
  const uint8_t* base = nullptr;
  uint64_t size = 0;
};

// Maps a file read-only. False when it cannot be opened or mapped, is empty, or is larger than
// maxBytes.
bool MapFileReadOnly(std::string_view root, std::string_view name, uint64_t maxBytes, MappedView& view);
void UnmapFile(MappedView& view);

// The last change of a disk file in 100-nanosecond intervals since 1 January 1601 (UTC), the
// unit the program's file times use; 0 when the file cannot be found or is a directory.
uint64_t FileWriteTime(std::string_view root, std::string_view name);

// Faults for tests of the savers. From the call on, the layer numbers every change it makes to
// the disk (from 0): creating a replacing writer's temporary file, each write of it to the
// system, its sync, its rename over the target and the removal of a failed temporary file, and
// every deletion, duplication, directory creation and removal. kFailOne makes the numbered
// change fail as an I/O error would; kFailFromThenOn makes it and every later one fail, which
// leaves the disk as a crash at that point would. Failed changes report EIO.
enum class FileFaultMode : uint8_t { kNone, kFailOne, kFailFromThenOn };
void InjectFileFault(FileFaultMode mode, int64_t change);
// Changes numbered since the last InjectFileFault.
int64_t FileChangesCounted();

// The current working directory of the process.
std::string CurrentDirectory();

// The last error code of a failed call (errno) and its text.
int LastErrorCode();
std::string ErrorText(int code);

} // namespace platform
