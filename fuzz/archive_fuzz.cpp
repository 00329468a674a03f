// The data archive as the start-up mounts it: the input as mok.dat, mapped, then the same bytes as
// a patch archive read through a file handle; after each mount every entry is looked up and read
// through the streams that opening by name gives.
#include "fuzzsupport.h"

#include "utils/dataarchive.h"
#include "utils/stream.h"

#include <cstring>
#include <string>
#include <vector>

namespace archive_fuzz {

namespace {

constexpr const char* kMainArchive = "mok.dat";
// A second name of the same file, so that it can be mounted again (once per name).
constexpr const char* kPatchArchive = "patch.dat";

std::string Variant(const std::string& name, bool upper) {
  std::string out = name;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c == '/')
      c = '\\';
    else if (c == '\\')
      c = '/';
  }
  return out;
}

// Where the entry's bytes lie in the input: its offset, found from its location.
uint64_t EntryOffset(const ArchiveEntry& entry) {
  if (entry.archive->handle)
    return entry.location;
  return entry.location - reinterpret_cast<uintptr_t>(entry.archive->view.base);
}

// Reads the stream to its end in uneven chunks and checks it against the expected bytes when
// they are known.
void ReadStream(Stream* stream, const std::string_view* expected) {
  int32_t size = stream->Size();
  MOK_FUZZ_CHECK(size >= 0 || expected == nullptr);
  std::string content;
  char chunk[1500];
  int32_t step = 7;
  // A disk file reached by a canonical name outside the view is read no further than this.
  while (content.size() < (1u << 20)) {
    int32_t got = stream->Read(chunk, step);
    if (got <= 0)
      break;
    MOK_FUZZ_CHECK(got <= step);
    content.append(chunk, static_cast<size_t>(got));
    step = step * 3 % 1499 + 1;
  }
  if (expected == nullptr)
    return;
  MOK_FUZZ_CHECK(content.size() == expected->size());
  MOK_FUZZ_CHECK(content == *expected);
  MOK_FUZZ_CHECK(stream->Eof());
  MOK_FUZZ_CHECK(stream->Tell() == size);
  if (const void* memory = stream->GetBuffer())
    MOK_FUZZ_CHECK(std::memcmp(memory, expected->data(), expected->size()) == 0);
  // Loaders seek to the end to measure and back to read a part again.
  MOK_FUZZ_CHECK(stream->Seek(0, 2) && stream->Tell() == size);
  MOK_FUZZ_CHECK(!stream->Seek(size + 1, 0) && !stream->Seek(-1, 0));
  if (size > 0) {
    char last[4] = {};
    MOK_FUZZ_CHECK(stream->ReadAt(last, size - 1, 4) == 1 && last[0] == expected->back());
  }
  if (Stream* clone = stream->Clone()) {
    char first = 0;
    MOK_FUZZ_CHECK(clone->Read(&first, 1) == (size > 0 ? 1 : 0));
    MOK_FUZZ_CHECK(size == 0 || first == expected->front());
    clone->Release();
  }
}

// Every name of the view: the look-ups a loader makes and the bytes it reads.
void ReadEveryEntry(std::string_view input) {
  std::vector<std::pair<std::string, ArchiveEntry>> entries(gDataArchive.View().begin(),
                                                            gDataArchive.View().end());
  for (const auto& [name, entry] : entries) {
    const uint64_t offset = EntryOffset(entry);
    MOK_FUZZ_CHECK(entry.size != DataArchive::kDeletedSize);
    MOK_FUZZ_CHECK(offset + entry.size <= input.size());
    const std::string_view expected = input.substr(static_cast<size_t>(offset), entry.size);

    // Letter case and the slash direction do not matter to a look-up.
    for (bool upper : {false, true}) {
      ArchiveEntry found;
      MOK_FUZZ_CHECK(gDataArchive.Find(Variant(name, upper), found));
      MOK_FUZZ_CHECK(found.archive == entry.archive && found.location == entry.location &&
                     found.size == entry.size);
    }

    // Opening by name canonicalises first; a name that changes then may name another entry or a
    // disk file, whose bytes are read but not known.
    ArchiveEntry canonical;
    const bool same = gDataArchive.Find(CanonicalizePath(name), canonical) &&
                      canonical.archive == entry.archive && canonical.location == entry.location &&
                      canonical.size == entry.size;
    Stream* stream = OpenFileStream(name, 0);
    MOK_FUZZ_CHECK(stream != nullptr || !same);
    if (stream == nullptr)
      continue;
    ReadStream(stream, same ? &expected : nullptr);
    stream->Release();
    MOK_FUZZ_CHECK(FileExists(name));
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::WriteFile(kMainArchive, "");
  fuzz::LinkFile(kPatchArchive, kMainArchive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(kMainArchive, data, size);

  gDataArchive.SetMappingLimit(DataArchive::kMaxMappedBytes);
  const bool mapped = gDataArchive.Mount(kMainArchive, 0);
  if (mapped) {
    for (const auto& [name, entry] : gDataArchive.View())
      MOK_FUZZ_CHECK(entry.archive->view.base != nullptr && !entry.archive->handle);
    ReadEveryEntry(input);
  }
  // The handle path checks the same bytes and so must come to the same verdict.
  gDataArchive.SetMappingLimit(0);
  const bool handled = gDataArchive.Mount(kPatchArchive, 1);
  MOK_FUZZ_CHECK(handled == mapped);
  if (handled)
    ReadEveryEntry(input);

  gDataArchive.Close();
  gDataArchive.SetMappingLimit(DataArchive::kMaxMappedBytes);
  return 0;
}

}  // namespace archive_fuzz
