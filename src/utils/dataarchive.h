// The data archive: mok.dat and its patch archives mounted into one view from file name to
// entry, opening files by name (archive first, then the disk), and the writer of new archives.
#pragma once

#include "platform/files.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The order of the view and of a written directory: shorter names first, then character by
// character from the last one, ignoring ASCII letter case and the slash direction.
struct ArchiveNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// One mounted archive: mapped into memory, or read through a file handle shared by its entries.
struct ArchiveFile {
  cRefPtr<ArchiveFileHandle> handle;
  platform::MappedView view;
};

// A file of the view. The location is the data's address inside a mapped archive, or its
// offset in the archive file when the archive is read through a handle. Every entry of the view
// belongs to a mounted archive.
struct ArchiveEntry {
  ArchiveFile* archive = nullptr;
  uintptr_t location = 0;
  uint32_t size = 0;
};

// One record of an archive's directory as it stands in the file.
struct ArchiveRecord {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0; // DataArchive::kDeletedSize marks a deleted file
};

// Reads the directory of an archive file (relative to the start directory) without mounting it,
// in the order of the file. False, with nothing logged, when the file cannot be opened or its
// header, directory or entry ranges do not lie inside it.
bool ReadArchiveDirectory(const std::string& archiveName, std::vector<ArchiveRecord>& records);

// A set of mounted archives with one view of their files.
class DataArchive {
public:
  // Archives larger than this are read through a file handle instead of being mapped.
  static constexpr uint64_t kMaxMappedBytes = 1468006400ull;
  // The size that marks a deleted file in a patch archive.
  static constexpr uint32_t kDeletedSize = 0xFFFFFFFFu;

  DataArchive() = default;
  ~DataArchive();
  DataArchive(const DataArchive&) = delete;
  DataArchive& operator=(const DataArchive&) = delete;

  // Adds one archive to the view; with replace, its records replace or delete earlier entries.
  // False when the archive cannot be opened or does not hold together (it is then not used).
  bool Mount(const std::string& archiveName, uint8_t replace);
  // Archives of more bytes than this are mounted through a file handle: kMaxMappedBytes unless
  // a test lowers it to reach that path with small files.
  void SetMappingLimit(uint64_t bytes) { mMappingLimit = bytes; }
  bool Find(const std::string& name, ArchiveEntry& entry) const;
  void RemoveEntry(const std::string& name);

  // Building a new archive: the entries are announced one by one, each followed by its data.
  // An announced entry belongs to no archive yet: it serves only the directory that Close
  // writes, and no look-up by name sees it.
  bool CreateWritable(const std::string& archiveName);
  void AddEntry(const std::string& name, uint32_t size);
  int32_t WriteData(const void* buffer, int32_t count);
  // Finishes an archive being written, then unmounts everything and empties the view.
  void Close();

  const std::map<std::string, ArchiveEntry, ArchiveNameLess>& View() const { return mView; }

private:
  void Apply(const std::string& name, ArchiveFile* archive, uintptr_t location, uint32_t size,
             const std::string& archiveName, uint8_t replace);
  void FinishWriter();

  // An entry of the archive being written: where its data starts in that file, and its size.
  struct WrittenEntry {
    uint32_t location = 0;
    uint32_t size = 0;
  };

  std::map<std::string, ArchiveEntry, ArchiveNameLess> mView;
  std::map<std::string, ArchiveFile> mArchives;
  cRefPtr<Stream> mWriter;
  // The directory of the archive being written, in the order it is written.
  std::map<std::string, WrittenEntry, ArchiveNameLess> mWritten;
  uint64_t mMappingLimit = kMaxMappedBytes;
};

// The program's one archive set.
extern DataArchive gDataArchive;

// Opens a name exactly as given: the disk first with PreferDiskFiles, else the view, else the
// disk. The caller holds the only reference; null when nothing opened.
Stream* OpenFileByName(const std::string& name, int text);
// OpenFileByName of the canonical form of the name: the call every loader uses.
Stream* OpenFileStream(const std::string& name, int text);
// '/' turned into '\', "." and ".." resolved (never above the start), one leading '\' dropped.
std::string CanonicalizePath(const std::string& path);
// Whether OpenFileStream finds the name, without a failure line in mok.log.
bool FileExists(const std::string& name);
// Whether a file may stand inside the folder: the archive view holds a name inside it, or the
// folder stands on the disk. Where it answers false, FileExists answers false for every name in
// the folder, so a caller that looks for many of them can stop at once.
bool FolderExists(const std::string& name);
// Hides the name from the view when an archive holds it, else deletes the disk file.
void DeleteFileByName(const std::string& name);
// The last-write time of the disk file (100 ns since 1601); 0 when there is none.
uint64_t GetFileWriteTime(const std::string& name);

// The start-up's mounting: unless the upper-cased command line holds -I, mok.dat (a failure is
// fatal) and then every patch archive mok???????????.dat in name order. Then sets
// PreferDiskFiles from -P.
void MountStartupArchives(const std::string& upperCommandLine);
