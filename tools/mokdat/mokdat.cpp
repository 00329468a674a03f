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

int Usage() {
  std::fprintf(stderr, "usage: mokdat list ARCHIVE\n"
                       "       mokdat extract ARCHIVE DIR\n"
                       "       mokdat pack ARCHIVE [-C DIR] FILE...\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "mokdat: %s\n", message.c_str());
  return 1;
}

int List(const std::string& archive) {
  std::vector<ArchiveRecord> records;
  if (!ReadArchiveDirectory(archive, records))
    return Fail(archive + ": cannot be read or is not a valid archive");
  for (const ArchiveRecord& record : records) {
    if (record.size == DataArchive::kDeletedSize)
      std::printf("%s\tdeleted\n", record.name.c_str());
    else
      std::printf("%s\t%u\n", record.name.c_str(), record.size);
  }
  return 0;
}

int Extract(const std::string& archive, const std::string& dir) {
  std::vector<ArchiveRecord> records;
  if (!ReadArchiveDirectory(archive, records))
    return Fail(archive + ": cannot be read or is not a valid archive");
  FILE* in = platform::OpenFile("/", archive, "rb");
  if (in == nullptr)
    return Fail(archive + ": cannot be opened");
  if (!platform::MakeDirectories("/", dir)) {
    std::fclose(in);
    return Fail(dir + ": cannot make the directory");
  }
  int result = 0;
  std::vector<char> data;
  for (const ArchiveRecord& record : records) {
    if (record.size == DataArchive::kDeletedSize)
      continue;
    // Entry names stay inside the target directory, whatever they hold.
    std::string name = platform::NormalizeRelativePath(record.name);
    if (name.empty()) {
      result = Fail(record.name + ": entry name is empty");
      continue;
    }
    size_t slash = name.rfind('/');
    if (slash != std::string::npos && !platform::MakeDirectories(dir, name.substr(0, slash))) {
      result = Fail(name + ": cannot make its directory");
      continue;
    }
    data.resize(record.size);
    if (!data.empty() && (fseeko(in, static_cast<off_t>(record.offset), SEEK_SET) != 0 ||
                          std::fread(data.data(), 1, data.size(), in) != data.size())) {
      result = Fail(record.name + ": cannot read its data");
      continue;
    }
    FILE* out = platform::OpenFile(dir, name, "wb");
    if (out == nullptr || (!data.empty() && std::fwrite(data.data(), 1, data.size(), out) != data.size())) {
      if (out != nullptr) {
        platform::AbandonFile(out);
        std::fclose(out);
      }
      result = Fail(name + ": cannot be written");
      continue;
    }
    if (std::fclose(out) != 0)
      result = Fail(name + ": cannot be written");
  }
  std::fclose(in);
  return result;
}

// Adds a file, or every file under a directory in name order, as entries named by their path
// relative to the base directory.
bool Collect(const std::string& base, const std::string& relative, std::vector<std::string>& files) {
  std::string normalized = platform::NormalizeRelativePath(relative);
  if (platform::IsDirectory(base, normalized)) {
    std::vector<std::string> names;
    if (!platform::ListDirectory(base, normalized, names))
      return false;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      if (!Collect(base, normalized.empty() ? name : normalized + "/" + name, files))
        return false;
    return true;
  }
  if (!platform::FileExistsOnDisk(base, normalized)) {
    Fail(relative + ": no such file under " + base);
    return false;
  }
  files.push_back(normalized);
  return true;
}

int Pack(const std::string& archive, const std::string& base, const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs)
    if (!Collect(base, input, files))
      return 1;
  DataArchive writer;
  if (!writer.CreateWritable(archive))
    return Fail(archive + ": cannot be created");
  std::string data;
  for (const std::string& file : files) {
    if (!ReadWholeDiskFile(base + "/" + file, data)) {
      writer.Close();
      return Fail(file + ": cannot be read");
    }
    if (data.size() > 0x7FFFFFFFu) {
      writer.Close();
      return Fail(file + ": too large for an archive entry");
    }
    writer.AddEntry(CanonicalizePath(file), static_cast<uint32_t>(data.size()));
    if (writer.WriteData(data.data(), static_cast<int32_t>(data.size())) !=
        static_cast<int32_t>(data.size())) {
      writer.Close();
      return Fail(archive + ": write failed");
    }
  }
  writer.Close();
  std::vector<ArchiveRecord> check;
  if (!ReadArchiveDirectory(archive, check) || check.size() != files.size())
    return Fail(archive + ": the written archive does not read back");
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Paths are made absolute and resolved from the root; nothing of the tool writes mok.log.
  StartDirectory.assign(1, '/');
  QuietFileOpen = 1;
  if (argc < 3)
    return Usage();
  std::string command = argv[1];
  std::string archive = AbsoluteToolPath(argv[2]);
  if (command == "list" && argc == 3)
    return List(archive);
  if (command == "extract" && argc == 4)
    return Extract(archive, AbsoluteToolPath(argv[3]));
  if (command == "pack") {
    std::string base = platform::CurrentDirectory();
    int i = 3;
    if (i + 1 < argc && std::strcmp(argv[i], "-C") == 0) {
      base = AbsoluteToolPath(argv[i + 1]);
      i += 2;
    }
    if (i >= argc)
      return Usage();
    std::vector<std::string> inputs(argv + i, argv + argc);
    return Pack(archive, base, inputs);
  }
  return Usage();
}
