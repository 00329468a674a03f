// moksync: reads check-point files and names where two runs part.
//   moksync diff A B     the first record in which A and B differ
//   moksync dump A       every record with its tick and unit slot
// A and B are check-point files, or folders whose "syncpoints" or "syncpointssrv" files are read
// in their numbers' order as one stream.
#include "net/syncplace.h"
#include "toolsupport/toolfiles.h"
#include "utils/dbgsync.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: moksync diff A B   the first record in which two runs differ: its sequence, source\n"
    "                          position, kind and both values, the tick it falls in and, inside\n"
    "                          the checksum or a unit's own step, the unit slot and the term\n"
    "       moksync dump A     every record with its tick and unit slot\n"
    "A and B: a check-point file, or a folder of them (syncpoints000, syncpoints001, ...).\n"
    "A run whose last record is cut short (a computer killed before its next block) is compared\n"
    "as far as it goes, and named as ending early.\n"
    "exit codes: 0 equal (dump: done), 1 the runs differ or one ends early, 2 a wrong command line\n"
    "or a damaged file (dump: a run cut short, after its records)\n"
    "examples:\n"
    "  moksync diff run1/syncpoints000 run2/syncpoints000\n"
    "  moksync diff host-run client-run\n"
    "  moksync dump run1 | grep 'tick 120'\n";

struct Record {
  uint32_t sequence = 0;
  uint16_t kind = 0;
  uint16_t line = 0;
  uint32_t value = 0;
  std::string source;
  // Where it falls: the tick the lock step was making (-1 before the first), and inside the
  // checksum the unit slot (-1 outside).
  int64_t tick = -1;
  int32_t slot = -1;
};

struct Stream {
  std::vector<Record> records;
  std::string error; // "FILE: reason" for a damaged input
  // "FILE: reason" for a run whose last entry is cut short (a computer killed or hung before
  // it wrote its next block): the records before it are read.
  std::string cutShort;
};

uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t U32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// The number of a check-point file's name of the role ("syncpoints" or "syncpointssrv" and three
// digits), or -1.
int FileNumber(const std::string& name, const std::string& role) {
  if (name.size() != role.size() + 3 || name.compare(0, role.size(), role) != 0)
    return -1;
  int number = 0;
  for (size_t i = role.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9')
      return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The files of a run: the one named, or a folder's check-point files in number order. A folder
// holding a server's files and a client's is two runs: one of its files must be named.
std::vector<std::string> RunFiles(const std::string& path, std::string* error) {
  std::error_code code;
  if (!std::filesystem::is_directory(path, code))
    return {path};
  std::vector<std::pair<int, std::string>> roles[2]; // a client's, a server's
  for (const auto& entry : std::filesystem::directory_iterator(path, code)) {
    if (!entry.is_regular_file())
      continue;
    const std::string name = entry.path().filename().string();
    for (int role = 0; role < 2; ++role)
      if (const int number = FileNumber(name, role == 0 ? "syncpoints" : "syncpointssrv"); number >= 0)
        roles[role].emplace_back(number, entry.path().string());
  }
  if (!roles[0].empty() && !roles[1].empty()) {
    *error = path + ": holds a server's files and a client's; name one file";
    return {};
  }
  std::vector<std::pair<int, std::string>>& found = roles[0].empty() ? roles[1] : roles[0];
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (auto& [number, file] : found)
    files.push_back(std::move(file));
  if (files.empty())
    *error = path + ": no check-point files";
  return files;
}

// Reads the entries of a whole run. Each file holds whole 262,144-byte blocks; entries may cross
// blocks and files; the stream ends at zero padding.
Stream ReadRun(const std::string& path) {
  Stream stream;
  const std::vector<std::string> files = RunFiles(path, &stream.error);
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, std::string>> starts; // where each file begins in the stream
  for (const std::string& file : files) {
    std::string data;
    if (!ReadWholeDiskFile(UserPath(file), data)) {
      stream.error = file + ": cannot be read";
      return stream;
    }
    if (data.empty() || data.size() % SyncPointLog::kBlockSize != 0) {
      stream.error = file + ": not a whole number of 262144-byte blocks";
      return stream;
    }
    starts.emplace_back(bytes.size(), file);
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  if (!stream.error.empty())
    return stream;
  // The file and the offset in it of a stream position.
  const auto fileAt = [&starts](size_t at) {
    std::pair<size_t, std::string> found;
    for (const auto& start : starts)
      if (start.first <= at)
        found = start;
    return found;
  };
  const auto damage = [&fileAt](size_t at, const std::string& reason) {
    const auto [start, file] = fileAt(at);
    return file + ": " + reason + " at byte " + std::to_string(at - start);
  };

  std::string names[256];
  net::SyncPlace place;
  size_t at = 0;
  while (at < bytes.size()) {
    const uint8_t type = bytes[at];
    if (type == 1) {
      if (bytes.size() - at < SyncPointLog::kNameEntrySize) {
        stream.cutShort = damage(at, "a source name cut short");
        return stream;
      }
      const char* name = reinterpret_cast<const char*>(&bytes[at + 1]);
      const std::string text(name, strnlen(name, 100));
      names[SourceNameChecksum(text)] = text;
      at += SyncPointLog::kNameEntrySize;
      continue;
    }
    if (type != 0) {
      stream.error = damage(at, "an entry of type " + std::to_string(type));
      return stream;
    }
    if (bytes.size() - at < SyncPointLog::kRecordEntrySize) {
      // The padding after the last record.
      if (std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), [](uint8_t b) { return b == 0; }))
        break;
      stream.cutShort = damage(at, "a record cut short");
      return stream;
    }
    Record record;
    record.sequence = U32(&bytes[at + 1]);
    const uint16_t tag = U16(&bytes[at + 5]);
    record.kind = tag & 31;
    record.line = U16(&bytes[at + 7]);
    record.value = U32(&bytes[at + 9]);
    if (record.kind == 0) {
      // Zero padding ends the stream; anything after it is damage.
      if (!std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), [](uint8_t b) { return b == 0; })) {
        stream.error = damage(at, "a record of no kind");
        return stream;
      }
      break;
    }
    if (record.kind > kSyncValue) {
      stream.error = damage(at, "a record of kind " + std::to_string(record.kind));
      return stream;
    }
    record.source = names[(tag >> 5) & 0xFF];
    place.Pass(record.source, record.kind, record.line, record.value);
    record.tick = place.tick;
    record.slot = place.slot;
    stream.records.push_back(record);
    at += SyncPointLog::kRecordEntrySize;
  }
  return stream;
}

const char* KindName(uint16_t kind) {
  switch (kind) {
  case kSyncMark:
    return "mark";
  case kSyncBool:
    return "bool";
  case kSyncInt:
    return "int";
  case kSyncFloat:
    return "float";
  default:
    return "value";
  }
}

std::string Value(const Record& record) {
  char text[48];
  switch (record.kind) {
  case kSyncMark:
    return "-";
  case kSyncInt:
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(record.value));
    break;
  case kSyncFloat:
    std::snprintf(text, sizeof text, "%g", static_cast<double>(std::bit_cast<float>(record.value)));
    break;
  case kSyncValue:
    std::snprintf(text, sizeof text, "0x%08X", record.value);
    break;
  default:
    std::snprintf(text, sizeof text, "%u", record.value);
  }
  return text;
}

std::string Position(const Record& record) {
  return (record.source.empty() ? std::string("?") : record.source) + ":" + std::to_string(record.line);
}

// "tick T", with ", slot S, term" inside the checksum and in a unit's own step.
std::string Where(const Record& record) {
  return net::SyncPlace::Describe(record.tick, record.slot, record.source, record.line);
}

// "moksync: FILE: reason"; exit code 2 (1 says that two runs differ).
int Damaged(const std::string& error) {
  std::fprintf(stderr, "moksync: %s\n", error.c_str());
  return 2;
}

int Dump(const std::string& path) {
  const Stream stream = ReadRun(path);
  if (!stream.error.empty())
    return Damaged(stream.error);
  for (const Record& record : stream.records)
    std::printf("%u %s %s %s (%s)\n", record.sequence, Position(record).c_str(), KindName(record.kind),
                Value(record).c_str(), Where(record).c_str());
  std::fflush(stdout);
  if (!stream.cutShort.empty())
    return Damaged(stream.cutShort);
  return 0;
}

// The line that names a run cut short, after the comparison of what both hold.
void SayEndsEarly(const char* name, const Stream& stream) {
  if (!stream.cutShort.empty())
    std::printf("%s ends early: %s\n", name, stream.cutShort.c_str());
}

int Diff(const std::string& a, const std::string& b) {
  const Stream first = ReadRun(a);
  if (!first.error.empty())
    return Damaged(first.error);
  const Stream second = ReadRun(b);
  if (!second.error.empty())
    return Damaged(second.error);
  const size_t common = std::min(first.records.size(), second.records.size());
  for (size_t i = 0; i < common; ++i) {
    const Record& x = first.records[i];
    const Record& y = second.records[i];
    if (x.sequence == y.sequence && x.kind == y.kind && x.line == y.line && x.value == y.value && x.source == y.source)
      continue;
    std::printf("record %zu differs: sequence %u / %u\n", i, x.sequence, y.sequence);
    std::printf("  A: %s %s %s\n", Position(x).c_str(), KindName(x.kind), Value(x).c_str());
    std::printf("  B: %s %s %s\n", Position(y).c_str(), KindName(y.kind), Value(y).c_str());
    std::printf("  at %s\n", Where(x).c_str());
    SayEndsEarly("A", first);
    SayEndsEarly("B", second);
    return 1;
  }
  if (first.records.size() != second.records.size()) {
    const bool aLonger = first.records.size() > second.records.size();
    const Record& next = aLonger ? first.records[common] : second.records[common];
    std::printf("%s ends after %zu records; the other goes on with %s %s %s at %s\n", aLonger ? "B" : "A", common,
                Position(next).c_str(), KindName(next.kind), Value(next).c_str(), Where(next).c_str());
    SayEndsEarly("A", first);
    SayEndsEarly("B", second);
    return 1;
  }
  if (!first.cutShort.empty() || !second.cutShort.empty()) {
    std::printf("equal for %zu records\n", common);
    SayEndsEarly("A", first);
    SayEndsEarly("B", second);
    return 1;
  }
  std::printf("equal: %zu records\n", common);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "diff")
    return Diff(args[1], args[2]);
  if (args.size() == 2 && args[0] == "dump")
    return Dump(args[1]);
  return ShowUsage(kUsage, false);
}
