// mokdat: lists, extracts and packs data archives with the engine's own reader and writer.
//   mokdat list ARCHIVE
//   mokdat extract ARCHIVE DIR
//   mokdat pack ARCHIVE [-C DIR] FILE...
#include "platform/files.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: mokdat list ARCHIVE                 the entries and their sizes\n"
    "       mokdat extract ARCHIVE DIR          every entry into DIR\n"
    "       mokdat pack ARCHIVE [-C DIR] FILE... files and folders (names taken from DIR)\n"
    "examples:\n"
    "  mokdat list ../game/mok.dat\n"
    "  mokdat extract /games/mok/mok.dat \"unpacked data\"\n"
    "  mokdat pack patch.dat -C content DATA SCRIPT/index.scr\n";

int Usage() { return ShowUsage(kUsage, false); }

// Hands back ToolFailure's value, so a caller can return it at once or keep it as its result and
// carry on.
int Fail(const std::string& file, const std::string& reason) { return ToolFailure("mokdat", file, reason); }

// The archive is opened by its resolved path, while messages use the name as the user typed it. A
// deleted entry stays in the directory with a marker in place of its size, so the marker is tested
// before the size is printed.
int List(const std::string& archive, const std::string& shown) {
  std::vector<ArchiveRecord> records;
  if (!ReadArchiveDirectory(archive, records))
    return Fail(shown, "cannot be read or is not a valid archive");
  for (const ArchiveRecord& record : records) {
    if (record.size == DataArchive::kDeletedSize)
      std::printf("%s\tdeleted\n", record.name.c_str());
    else
      std::printf("%s\t%u\n", record.name.c_str(), record.size);
  }
  return 0;
}

// One bad entry does not stop the rest: the loop reports it, keeps the failure in result and goes
// on to the next. Only a fault of the archive itself or of the target directory ends the command
// early.
int Extract(const std::string& archive, const std::string& shown, const std::string& dir,
            const std::string& shownDir) {
  std::vector<ArchiveRecord> records;
  if (!ReadArchiveDirectory(archive, records))
    return Fail(shown, "cannot be read or is not a valid archive");
  // The directory records hold only offsets and sizes, so the data is read through a stream of its
  // own, which each return after this point must close.
  FILE* in = platform::OpenFile("/", archive, "rb");
  if (in == nullptr)
    return Fail(shown, "cannot be opened");
  if (!platform::MakeDirectories("/", dir)) {
    std::fclose(in);
    return Fail(shownDir, "cannot make the directory");
  }
  int result = 0;
  std::vector<char> data;
  for (const ArchiveRecord& record : records) {
    if (record.size == DataArchive::kDeletedSize)
      continue;
    // Entry names stay inside the target directory, whatever they hold.
    std::string name = platform::NormalizeRelativePath(record.name);
    if (name.empty()) {
      result = Fail(record.name, "entry name is empty");
      continue;
    }
    // For "SCRIPT/index.scr" this makes SCRIPT under the target directory first; a name without a
    // slash needs no directory.
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && !platform::MakeDirectories(dir, name.substr(0, slash))) {
      result = Fail(name, "cannot make its directory");
      continue;
    }
    // The buffer is reused and takes the exact size of the entry, so data.size() is the byte count
    // for both the read and the write. An empty entry skips both but still gets its file.
    data.resize(record.size);
    // Each entry seeks to its own offset, so a short read or a skipped entry before it does not
    // shift its data.
    if (!data.empty() && (fseeko(in, static_cast<off_t>(record.offset), SEEK_SET) != 0 ||
                          std::fread(data.data(), 1, data.size(), in) != data.size())) {
      result = Fail(record.name, "cannot read its data");
      continue;
    }
    FILE* out = platform::OpenFile(dir, name, "wb");
    if (out == nullptr || (!data.empty() && std::fwrite(data.data(), 1, data.size(), out) != data.size())) {
      if (out != nullptr) {
        // The handle must still be open here, so this precedes fclose.
        platform::AbandonFile(out);
        std::fclose(out);
      }
      result = Fail(name, "cannot be written");
      continue;
    }
    // Buffered bytes may reach the disk only at the close, so a full disk can show itself here
    // after every fwrite succeeded.
    if (std::fclose(out) != 0)
      result = Fail(name, "cannot be written");
  }
  std::fclose(in);
  return result;
}

// A file to pack: where it is on the disk and the entry name it gets.
struct PackFile {
  // Looked up from the root "/", so it has to be a full path.
  std::string path;
  std::string entry;
};

// Adds a file, or every file under a directory in name order. A name is the user's (taken from
// the base directory when relative); its entry name is the name as written, without a leading
// "/" or climbing "..", as archivers name their members.
bool Collect(const std::string& path, const std::string& entry, const std::string& shown,
             std::vector<PackFile>& files) {
  if (platform::IsDirectory("/", path)) {
    std::vector<std::string> names;
    if (!platform::ListDirectory("/", path, names)) {
      Fail(shown, "cannot list the folder");
      return false;
    }
    // The order of a directory listing depends on the file system; sorting gives the same entry
    // order on every machine.
    std::sort(names.begin(), names.end());
    // Path, entry and shown name grow together: under entry "DATA" the file a.txt becomes
    // "DATA/a.txt". An empty entry adds no prefix, so the folder's contents land at the top of the
    // archive.
    for (const std::string& name : names)
      if (!Collect(path + "/" + name, entry.empty() ? name : entry + "/" + name, shown + "/" + name, files))
        return false;
    return true;
  }
  if (!platform::FileExistsOnDisk("/", path)) {
    Fail(shown, "no such file");
    return false;
  }
  // An empty entry name is allowed for a folder, whose files bring their own names, but a single
  // file would have none.
  if (entry.empty()) {
    Fail(shown, "names no archive entry");
    return false;
  }
  files.push_back({path, entry});
  return true;
}

// All inputs are collected before the archive is created, so a missing file ends the command
// before anything is written.
int Pack(const std::string& archive, const std::string& shownArchive, const std::string& base,
         const std::vector<std::string>& inputs) {
  std::vector<PackFile> files;
  for (const std::string& input : inputs) {
    // The base only locates the file and does not enter its name: with -C content, DATA is read
    // from content/DATA and stored as DATA. An absolute input ignores the base.
    const std::string path = UserPath(!input.empty() && input[0] == '/' ? input : base + "/" + input);
    if (!Collect(path, platform::NormalizeRelativePath(input), input, files))
      return 1;
  }
  DataArchive writer;
  if (!writer.CreateWritable(archive))
    return Fail(shownArchive, "cannot be created");
  Progress progress("mokdat", "files", files.size());
  std::string data;
  for (const PackFile& file : files) {
    if (!ReadWholeDiskFile(file.path, data)) {
      writer.Close();
      return Fail(file.entry, "cannot be read");
    }
    // WriteData counts in int32_t, so a larger size would not survive the cast or the comparison
    // with its result.
    if (data.size() > 0x7FFFFFFFu) {
      writer.Close();
      return Fail(file.entry, "too large for an archive entry");
    }
    // The entry is announced with its name and size first, and its bytes follow.
    writer.AddEntry(CanonicalizePath(file.entry), static_cast<uint32_t>(data.size()));
    if (writer.WriteData(data.data(), static_cast<int32_t>(data.size())) !=
        static_cast<int32_t>(data.size())) {
      writer.Close();
      return Fail(shownArchive, "write failed");
    }
    progress.Step(data.size());
  }
  writer.Close();
  std::vector<ArchiveRecord> check;
  // The closed archive is opened again by its path and its entries are counted; their contents are
  // not compared.
  if (!ReadArchiveDirectory(archive, check) || check.size() != files.size())
    return Fail(shownArchive, "the written archive does not read back");
  progress.Finish("packed");
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Names are the user's (any folder); nothing of the tool writes mok.log.
  UseUserPaths();
  QuietFileOpen = 1;
  EndFatalErrorsAsFailures("mokdat", nullptr);
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  if (argc < 3)
    return Usage();
  const std::string command = argv[1];
  const std::string shown = argv[2];
  const std::string archive = UserPath(shown);
  if (command == "list" && argc == 3)
    return List(archive, shown);
  if (command == "extract" && argc == 4)
    return Extract(archive, shown, UserPath(argv[3]), argv[3]);
  if (command == "pack") {
    std::string base = platform::CurrentDirectory();
    int i = 3;
    // The option is recognised only directly after the archive name. With it the files start at
    // argument 5 instead of 3.
    if (i + 1 < argc && std::strcmp(argv[i], "-C") == 0) {
      base = UserPath(argv[i + 1]);
      i += 2;
    }
    if (i >= argc)
      return Usage();
    std::vector<std::string> inputs(argv + i, argv + argc);
    return Pack(archive, shown, base, inputs);
  }
  return Usage();
}
