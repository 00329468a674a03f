// Mounting archives, looking names up, opening by name, and writing archives.
#include "utils/dataarchive.h"

#include "platform/debugoutput.h"
#include "platform/files.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/stream.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

// Merges the directories of the mounted archives into one view of names and opens streams through
// it. Mount reads a directory from a mapped file or through a file handle, and Apply adds or
// replaces each name; OpenFileByName then serves the archive's data or falls back to the disk.
// View entries point into the mounted archives, so both live until Close. Writing runs in a fixed
// order: CreateWritable, then AddEntry followed by WriteData for each file, and Close to write the
// directory. Paths go through CanonicalizePath first, so that different spellings meet at one
// name.
DataArchive gDataArchive;

namespace {

// A directory record must fit, with its name's 0 byte and the two numbers, into this many bytes.
constexpr size_t kMaxRecordBytes = 1000;
constexpr size_t kRecordTail = 9; // the 0 byte and two u32
constexpr uint64_t kReservedRecords = 4096;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Folds ASCII capitals and both kinds of slash, so "Data\A.TXT" and "data/a.txt" are one name to
// the code that compares with it.
char NameKey(char c) {
  if (c >= 'A' && c <= 'Z')
    return static_cast<char>(c - 'A' + 'a');
  return c == '\\' ? '/' : c;
}

// Parses one directory record from the bytes available at its position. False when the record
// does not fit.
bool ParseRecord(const uint8_t* p, size_t available, ArchiveRecord& record, size_t& length) {
  size_t window = available < kMaxRecordBytes ? available : kMaxRecordBytes;
  if (window < kRecordTail)
    return false;
  // The search stops 8 bytes before the end of the window, so both numbers after the 0 byte are
  // inside it. With 12 bytes available the 0 must be among the first 4; at k = 3 the record takes
  // exactly 12.
  const void* zero = std::memchr(p, 0, window - (kRecordTail - 1));
  if (zero == nullptr)
    return false;
  size_t k = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p);
  record.name.assign(reinterpret_cast<const char*>(p), k);
  record.offset = ReadU32(p + k + 1);
  record.size = ReadU32(p + k + 5);
  length = k + kRecordTail;
  return true;
}

// Reads and checks the whole directory of an archive of fileSize bytes; read(offset, buffer,
// count) fetches bytes of the archive. False when the header, a record or an entry's data does
// not lie inside the file.
template <typename ReadFn>
bool ReadDirectory(uint64_t fileSize, ReadFn read, std::vector<ArchiveRecord>& records) {
  uint8_t header[8];
  if (fileSize < 8 || !read(0, header, 8))
    return false;
  uint32_t count = ReadU32(header);
  uint64_t position = ReadU32(header + 4);
  if (position > fileSize)
    return false;
  // Every record takes at least kRecordTail bytes, which bounds a damaged count.
  if (static_cast<uint64_t>(count) * kRecordTail > fileSize - position)
    return false;
  records.clear();
  // A damaged count can still claim most of a large file: room grows with the records that
  // actually parse instead of being taken up front.
  records.reserve(static_cast<size_t>(std::min<uint64_t>(count, kReservedRecords)));
  uint8_t buffer[kMaxRecordBytes];
  for (uint32_t i = 0; i < count; ++i) {
    // Near the end of the file fewer than 1000 bytes remain, and just those are asked for.
    size_t available = static_cast<size_t>(std::min<uint64_t>(fileSize - position, kMaxRecordBytes));
    if (!read(position, buffer, available))
      return false;
    ArchiveRecord record;
    size_t length = 0;
    if (!ParseRecord(buffer, available, record, length))
      return false;
    // The sum is made in 64 bits, because offset and size could wrap in 32 and pass the test. A
    // deleted record has no data, so its range is not checked.
    if (record.size != DataArchive::kDeletedSize &&
        static_cast<uint64_t>(record.offset) + record.size > fileSize)
      return false;
    records.push_back(std::move(record));
    // The length of a parsed record is at most the available bytes, so position never passes
    // fileSize and the subtraction above cannot wrap.
    position += length;
  }
  return true;
}

bool ReadHandleDirectory(ArchiveFileHandle* handle, std::vector<ArchiveRecord>& records) {
  int64_t size = handle->FileSize();
  return size >= 0 && ReadDirectory(
                          static_cast<uint64_t>(size),
                          [handle](uint64_t offset, uint8_t* out, size_t count) {
                            return handle->ReadAt(out, static_cast<int64_t>(offset), static_cast<int32_t>(count)) ==
                                   static_cast<int32_t>(count);
                          },
                          records);
}

} // namespace

bool ReadArchiveDirectory(const std::string& archiveName, std::vector<ArchiveRecord>& records) {
  records.clear();
  FILE* file = platform::OpenFile(StartDirectory, archiveName, "rb");
  if (file == nullptr)
    return false;
  cRefPtr<ArchiveFileHandle> handle = new ArchiveFileHandle(file, archiveName);
  // Gives back the reference that came with new; the counted pointer holds its own and lets the
  // handle go on every return.
  handle->Release();
  if (!ReadHandleDirectory(handle.Get(), records)) {
    // ReadDirectory can fail after some records have parsed, and the caller must not get a partial
    // list.
    records.clear();
    return false;
  }
  return true;
}

// Orders by length first, then by the last differing character: "a.dat" comes before "b.txt"
// because, from the end, the first difference is 'a' against 'x'. Equal names give false both
// ways, as an ordered map requires.
bool ArchiveNameLess::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size())
    return a.size() < b.size();
  for (size_t i = a.size(); i-- > 0;) {
    // Signed bytes, as the directory order of names with bytes >= 0x80 depends on it.
    auto ca = static_cast<int8_t>(NameKey(a[i]));
    auto cb = static_cast<int8_t>(NameKey(b[i]));
    if (ca != cb)
      return ca < cb;
  }
  return false;
}

DataArchive::~DataArchive() { Close(); }

void DataArchive::Apply(const std::string& name, ArchiveFile* archive, uintptr_t location, uint32_t size,
                        const std::string& archiveName, uint8_t replace) {
  auto found = mView.find(name);
  // Without replace a name already in the view wins, since emplace below leaves an existing key
  // alone. With replace the old entry is erased first, so a deleted record then removes the name
  // from the view altogether.
  if (found != mView.end() && replace) {
    platform::DebugOutput("Replacing ");
    platform::DebugOutput(name.c_str());
    platform::DebugOutput(" by file from ");
    platform::DebugOutput(archiveName.c_str());
    platform::DebugOutput("\n");
    mView.erase(found);
  }
  if (size == kDeletedSize)
    return;
  mView.emplace(name, ArchiveEntry{archive, location, size});
}

bool DataArchive::Mount(const std::string& archiveName, uint8_t replace) {
  // An archive is mounted once; the entries of the first mount point into it.
  if (mArchives.count(archiveName))
    return true;

  ArchiveFile file;
  std::vector<ArchiveRecord> records;
  bool ok = false;
  if (platform::MapFileReadOnly(StartDirectory, archiveName, mMappingLimit, file.view)) {
    const platform::MappedView& view = file.view;
    ok = ReadDirectory(
        view.size,
        [&view](uint64_t offset, uint8_t* out, size_t count) {
          // No range check is needed here: ReadDirectory asks just for bytes it has already found
          // to lie within view.size.
          std::memcpy(out, view.base + offset, count);
          return true;
        },
        records);
  } else {
    ArchiveFileHandle* handle = ArchiveFileHandle::Open(archiveName);
    if (handle == nullptr)
      return false;
    file.handle = handle;
    // The archive's counted pointer has taken its own reference, so the raw pointer stays usable
    // in the next call.
    handle->Release();
    ok = ReadHandleDirectory(handle, records);
  }
  if (!ok) {
    LogWrite("mok.log", "Archive " + archiveName + " is damaged and is not used\n");
    platform::UnmapFile(file.view);
    return false;
  }

  // The view's entries keep the address of this stored archive, so it must be moved into the map
  // before they are made, not after.
  ArchiveFile& mounted = mArchives.emplace(archiveName, std::move(file)).first->second;
  for (const ArchiveRecord& record : records) {
    // With a handle the location is an offset in the archive file; with a mapping it is the
    // address of the data in memory. OpenFileByName makes the same distinction when it reads it.
    uintptr_t location = mounted.handle ? record.offset : reinterpret_cast<uintptr_t>(mounted.view.base + record.offset);
    Apply(record.name, &mounted, location, record.size, archiveName, replace);
  }
  return true;
}

bool DataArchive::Find(const std::string& name, ArchiveEntry& entry) const {
  auto found = mView.find(name);
  if (found == mView.end())
    return false;
  entry = found->second;
  return true;
}

void DataArchive::RemoveEntry(const std::string& name) { mView.erase(name); }

bool DataArchive::CreateWritable(const std::string& archiveName) {
  mView.clear();
  mWritten.clear();
  auto* writer = new FileStream(archiveName, true, 0);
  mWriter = writer;
  writer->Release();
  static const uint8_t kPlaceholder[8] = {};
  // Eight bytes hold the place of the record count and the directory offset, which are known only
  // when FinishWriter runs.
  return mWriter->Write(kPlaceholder, 8) == 8;
}

void DataArchive::AddEntry(const std::string& name, uint32_t size) {
  if (!mWriter)
    return;
  // The entry's offset is the writer's present position, so AddEntry must come before the
  // WriteData calls for that entry. A second entry of the same name is not recorded; the first
  // stays.
  mWritten.emplace(name, WrittenEntry{static_cast<uint32_t>(mWriter->Tell()), size});
}

int32_t DataArchive::WriteData(const void* buffer, int32_t count) {
  return mWriter ? mWriter->Write(buffer, count) : 0;
}

void DataArchive::FinishWriter() {
  if (!mWriter)
    return;
  // The directory starts where the data ends. The position is kept before the header is written
  // over the placeholder, and the writer then returns to it.
  int32_t directory = mWriter->Tell();
  uint8_t header[8];
  PutU32(header, static_cast<uint32_t>(mWritten.size()));
  PutU32(header + 4, static_cast<uint32_t>(directory));
  bool ok = mWriter->Seek(0, 0) && mWriter->Write(header, 8) == 8 && mWriter->Seek(directory, 0);
  for (auto it = mWritten.begin(); ok && it != mWritten.end(); ++it) {
    // A name of 5 characters gives a 14-byte record: the name, its 0 byte at 5, the offset at 6
    // and the size at 10. ParseRecord reads the same layout.
    std::vector<uint8_t> record(it->first.size() + kRecordTail);
    std::memcpy(record.data(), it->first.data(), it->first.size());
    record[it->first.size()] = 0;
    PutU32(record.data() + it->first.size() + 1, it->second.location);
    PutU32(record.data() + it->first.size() + 5, it->second.size);
    ok = mWriter->Write(record.data(), static_cast<int32_t>(record.size())) == static_cast<int32_t>(record.size());
  }
  // One failed seek or short write gives up the whole archive. This must happen before the
  // writer's reference is dropped below.
  if (!ok)
    if (auto* file = dynamic_cast<FileStream*>(mWriter.Get()))
      file->Abandon();
  mWriter = nullptr;
  mWritten.clear();
  mView.clear();
}

void DataArchive::Close() {
  FinishWriter();
  // The view goes first, because its entries point into the archives and the mapped memory
  // released below.
  mView.clear();
  for (auto& [name, archive] : mArchives) {
    if (archive.handle)
      archive.handle->CloseFile();
    platform::UnmapFile(archive.view);
  }
  mArchives.clear();
}

Stream* OpenFileByName(const std::string& name, int text) {
  // With the flag set, a disk file wins over an archive entry of the same name. If it does not
  // open, the search goes on in the archives and then, for a name they do not hold, on the disk
  // again.
  if (PreferDiskFiles) {
    QuietFileOpen = 1;
    auto* disk = new FileStream(name, false, text);
    QuietFileOpen = 0;
    if (disk->IsValid())
      return disk;
    disk->Release();
  }
  Stream* stream;
  ArchiveEntry entry;
  if (gDataArchive.Find(name, entry)) {
    if (entry.archive->handle)
      stream = new ArchiveEntryStream(entry.archive->handle.Get(), static_cast<uint32_t>(entry.location), entry.size);
    else
      stream = new MemoryBlockStream(reinterpret_cast<const void*>(entry.location), static_cast<int32_t>(entry.size));
  } else {
    stream = new FileStream(name, false, text);
  }
  // The caller receives the stream with its one reference and must release it; a stream that is
  // not valid is released here and becomes null.
  if (stream->IsValid())
    return stream;
  stream->Release();
  return nullptr;
}

Stream* OpenFileStream(const std::string& name, int text) { return OpenFileByName(CanonicalizePath(name), text); }

// "Data/./Units\..\Maps/" becomes "Data\Maps\": the "." is dropped, ".." takes "Units" back out,
// and the closing slash is kept. A leading slash is lost, and a ".." with nothing before it is
// ignored, so "..\a.txt" gives "a.txt".
std::string CanonicalizePath(const std::string& path) {
  // The components as views into the path, either slash a separator.
  std::vector<std::string_view> parts;
  const std::string_view all(path);
  bool trailing = false;
  size_t start = 0;
  // The loop runs one step past the last character so that the final component, which no slash
  // ends, is handled too.
  for (size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != '/' && all[i] != '\\') {
      trailing = false;
      continue;
    }
    const std::string_view part = all.substr(start, i - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      if (parts.empty())
        parts.reserve(8);
      parts.push_back(part);
    }
    start = i + 1;
    if (i < all.size())
      trailing = true;
  }
  std::string out;
  out.reserve(path.size() + 1);
  for (std::string_view part : parts) {
    if (!out.empty())
      out.push_back('\\');
    out.append(part);
  }
  if (trailing && !out.empty())
    out.push_back('\\');
  return out;
}

bool FileExists(const std::string& name) {
  // A caller that keeps the opens quiet itself stays quiet afterwards.
  const auto quiet = QuietFileOpen;
  QuietFileOpen = 1;
  Stream* stream = OpenFileStream(name, 0);
  QuietFileOpen = quiet;
  if (stream == nullptr)
    return false;
  stream->Release();
  return true;
}

bool FolderExists(const std::string& name) {
  std::string folder = CanonicalizePath(name);
  while (!folder.empty() && folder.back() == '\\')
    folder.pop_back();
  // Nothing left means the start directory itself, which counts as existing.
  if (folder.empty())
    return true;
  // The view is ordered by length first, so the names inside the folder are looked for one by
  // one; the first found answers.
  const auto inside = [&folder](const std::string& entry) {
    // The entry must have a separator right after the folder name and something behind it: for
    // "Maps", "Maps\a.txt" matches, while "Maps2\a.txt" and a bare "Maps\" do not.
    if (entry.size() <= folder.size() + 1 || NameKey(entry[folder.size()]) != '/')
      return false;
    for (size_t i = 0; i < folder.size(); ++i)
      if (NameKey(entry[i]) != NameKey(folder[i]))
        return false;
    return true;
  };
  for (const auto& [entry, where] : gDataArchive.View())
    if (inside(entry))
      return true;
  return platform::IsDirectory(StartDirectory, folder);
}

void DeleteFileByName(const std::string& name) {
  std::string canonical = CanonicalizePath(name);
  ArchiveEntry entry;
  // For an archived name only the entry in the view is removed. The archive file is not changed,
  // so the name is back when the archive is next mounted, and a disk file of that name is left
  // alone.
  if (gDataArchive.Find(canonical, entry))
    gDataArchive.RemoveEntry(canonical);
  else
    platform::DeleteFile(StartDirectory, canonical);
}

uint64_t GetFileWriteTime(const std::string& name) {
  // The time comes from the disk alone; the archives are not asked.
  return platform::FileWriteTime(StartDirectory, CanonicalizePath(name));
}

namespace {
// The patch-archive pattern mok???????????.dat: "mok", up to eleven characters other than '.',
// and ".dat", without regard to letter case.
bool IsPatchArchiveName(const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s)
      c = NameKey(c) == '/' ? c : NameKey(c);
    return s;
  };
  std::string folded = lower(name);
  // Seven characters are the least that hold both "mok" and ".dat" without overlap. "MOK01.DAT"
  // passes with the middle part "01".
  if (folded.size() < 7 || folded.compare(0, 3, "mok") != 0 || folded.compare(folded.size() - 4, 4, ".dat") != 0)
    return false;
  std::string middle = folded.substr(3, folded.size() - 7);
  return middle.size() <= 11 && middle.find('.') == std::string::npos;
}
} // namespace

void MountStartupArchives(const std::string& upperCommandLine) {
  // With "-I" no archive is mounted, so the files come from the disk. The switches are searched
  // for in capitals, so the command line has to be in upper case already.
  if (upperCommandLine.find("-I") == std::string::npos) {
    if (!gDataArchive.Mount("mok.dat", 0))
      FatalError("mok.dat load failed");
    std::vector<std::string> names;
    platform::ListDirectory(StartDirectory, "", names);
    // The set sorts the names, and each patch replaces entries of those before it: "mok02.dat"
    // overrides "mok01.dat". The order is by character, so "mok10.dat" is mounted before
    // "mok2.dat".
    std::set<std::string> patches;
    for (const std::string& name : names)
      if (name != "mok.dat" && IsPatchArchiveName(name))
        patches.insert(name);
    for (const std::string& name : patches) {
      LogWrite("mok.log", "Mounting archive " + name + "\n");
      gDataArchive.Mount(name, 1);
    }
  }
  PreferDiskFiles = 0;
  if (upperCommandLine.find("-P") != std::string::npos)
    PreferDiskFiles = 1;
}
