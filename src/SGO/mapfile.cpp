/*
 * Turns the two binary files of a map into records in memory, and packs the cell words and sums
 * the checksum that go with them. Read loads a whole file into a byte vector and hands it to
 * ReadBytes, which checks the version and then the sizes before it decodes records. Bytes is the
 * cursor over a file, Record the cursor inside one record of the object file. Players and towns
 * are decoded during the load, while Building and Soldier decode on demand from the bytes the
 * object keeps, so they need a ReadBytes that succeeded. Failures go through Fatal and come back
 * as false.
 */
#include "SGO/mapfile.h"

#include "Kelmarod/gamestream.h"

#include "scripting/language.h"
#include "platform/debugoutput.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/refcounted.h"
#include "utils/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mapfile {

namespace {

// The first two codes are swapped against the types: code 0 is type 2 and code 1 is type 1. From
// code 2 on the type is the code plus one. No type appears twice, so TerrainCodeOfType can search
// the table the other way.
constexpr int kTypeOfCode[kTerrainCodes] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Indexed by type minus one, not by terrain code.
constexpr const char* kDefaultTypeNames[15] = {"Poust", "Skala",  "HlinaK",    "KameniB",     "KameniT",
                                               "Trava", "TravaS", "Les",       "Bazina",      "Snih",
                                               "cp",    "ck",     "vodaMelka", "vodaHluboka", "Lava"};

// FatalError may return, so callers pass this false on as their own result. A message longer than
// 599 characters is cut.
template <typename... Args> bool Fatal(const char* format, Args... args) {
  char text[600];
  std::snprintf(text, sizeof text, format, args...);
  FatalError(text);
  return false;
}

// An empty file counts as read and leaves the vector empty; the version check then reports it as
// damaged.
bool ReadWholeStream(const std::string& fileName, std::vector<uint8_t>& bytes) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(fileName, 0));
  if (!stream)
    return false;
  const int32_t size = stream->Size();
  if (size < 0)
    return false;
  bytes.resize(static_cast<size_t>(size));
  return size == 0 || stream->Read(bytes.data(), size) == size;
}

// Little-endian reads from a byte range with its end checked.
class Bytes {
public:
  // Borrows the data: the vector behind it must outlive the reader and keep its size.
  Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  size_t Position() const { return mPosition; }
  // Cannot wrap below zero, because Skip and Get test their count before they move mPosition.
  size_t Remaining() const { return mSize - mPosition; }
  bool Skip(size_t count) {
    if (count > Remaining())
      return false;
    mPosition += count;
    return true;
  }
  // On failure neither the value nor the position changes, so the caller's default stays in place.
  template <typename T> bool Get(T& value) {
    if (sizeof(T) > Remaining())
      return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      v |= static_cast<uint64_t>(mData[mPosition + i]) << (8 * i);
    mPosition += sizeof(T);
    // The version is a double, so its bit pattern has to be copied; a cast would turn the integer
    // into a number of that size.
    if constexpr (sizeof(T) == 8)
      std::memcpy(&value, &v, 8);
    else
      value = static_cast<T>(v);
    return true;
  }
  const uint8_t* Here() const { return mData + mPosition; }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
};

// One record of S bytes: a field is read only when it lies wholly inside the record, so an
// odd record size never reads into the next record.
class Record {
public:
  Record(const uint8_t* data, uint32_t size) : mData(data), mSize(size) {}
  // Compares with what is left instead of adding to mUsed, so a large count cannot overflow the
  // test.
  bool Fits(size_t count) const { return mUsed < mSize && count <= mSize - mUsed; }
  template <typename T> bool Field(T& value) {
    if (!Fits(sizeof(T)))
      return false;
    Bytes bytes(mData + mUsed, sizeof(T));
    bytes.Get(value);
    mUsed += sizeof(T);
    return true;
  }
  // Reads into a local first, so a missing field stays absent and can be told from a stored 0.
  template <typename T> bool Field(std::optional<T>& value) {
    T v{};
    if (!Field(v))
      return false;
    value = v;
    return true;
  }
  template <size_t N> bool Block(std::optional<std::array<uint8_t, N>>& value) {
    if (!Fits(N))
      return false;
    value.emplace();
    std::memcpy(value->data(), mData + mUsed, N);
    mUsed += N;
    return true;
  }
  // Length byte and 30 name bytes; a length above 30 counts as 30.
  bool Name(std::string& name) {
    if (!Fits(1 + kNameBytes))
      return false;
    const size_t length = std::min<size_t>(mData[mUsed], kNameBytes);
    name = ReadTranslatedName(std::string(reinterpret_cast<const char*>(mData + mUsed + 1), length));
    // Moves 31 bytes whatever the length byte says, which keeps the next field at a fixed offset.
    mUsed += 1 + kNameBytes;
    return true;
  }

private:
  const uint8_t* mData;
  uint32_t mSize;
  size_t mUsed = 0;
};

// The record comes by value with its cursor at 0. A 49-byte record holds 1 + 31 + 4 + 1 + 4 + 4 +
// 4 bytes and so ends after colour; Surovina and what follows keep their defaults.
MapPlayerRecord ReadPlayer(Record r) {
  MapPlayerRecord p;
  // Every field is read only when the one before it was.
  (void)(r.Field(p.inUse) && r.Name(p.name) && r.Field(p.race) && r.Field(p.computer) && r.Field(p.Povaha) &&
         r.Field(p.Penize) && r.Field(p.colour) && r.Field(p.Surovina) && r.Field(p.tag) &&
         r.Block(p.relations) && r.Block(p.upgradeStates) && r.Block(p.buildingStates));
  // The five limits of four bytes are taken together or not at all. The person states lie behind
  // them, so they are tried only here.
  if (p.buildingStates && r.Fits(20)) {
    std::array<uint32_t, 5> limits{};
    for (uint32_t& limit : limits) {
      (void)r.Field(limit);
      if (limit == 0)
        limit = kUnlimited;
    }
    p.limits = limits;
    (void)r.Block(p.personStates);
  }
  return p;
}

// A 56-byte record ends after ixUsedlost and leaves tag at 0.
MapTownRecord ReadTown(Record r) {
  MapTownRecord t;
  (void)(r.Field(t.inUse) && r.Name(t.name) && r.Field(t.race) && r.Field(t.owner) && r.Field(t.hall) &&
         r.Field(t.PocetLidi) && r.Field(t.DuveraLidu) && r.Field(t.ixUsedlost) && r.Field(t.tag));
  return t;
}

bool ReadVersion(Bytes& bytes, const std::string& fileName, double expected) {
  double version = 0.0;
  if (!bytes.Get(version))
    return Fatal("Poskozena mapa %s ", fileName.c_str());
  // The comparison is exact: the file must hold the very double the constant compiles to, not one
  // that merely prints the same.
  if (version != expected)
    return Fatal("Neznama verze mapy %s verze %2.3f nelze konvertovat do verze %2.3f ", fileName.c_str(),
                 version, expected);
  return true;
}

} // namespace

bool MapObjectFile::Read(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeStream(fileName, bytes))
    return Fatal("Nemohu nahrat save %s ", fileName.c_str());
  return ReadBytes(fileName, std::move(bytes));
}

bool MapObjectFile::ReadBytes(const std::string& fileName, std::vector<uint8_t> bytes) {
  mBytes = std::move(bytes);
  // Entry 0 is a placeholder, so the file's 1-based numbers index the vectors directly.
  mPlayers.assign(1, MapPlayerRecord{});
  mTowns.assign(1, MapTownRecord{});
  mBuildings = mSoldiers = Section{};
  Bytes in(mBytes.data(), mBytes.size());
  if (!ReadVersion(in, fileName, kObjectVersion))
    return false;
  Section sections[4];
  // This pass only measures the sections, in the order players, towns, buildings, soldiers.
  // Decoding starts once the lengths of all four are known to fit.
  for (int s = 0; s < 4; ++s) {
    Section& section = sections[s];
    if (!in.Get(section.count) || !in.Get(section.size))
      return Fatal("Poskozena mapa %s ", fileName.c_str());
    if (s == 0 && section.count > kMaxPlayers)
      return Fatal("Mapa %s ma prilis mnoho hracu (%u) ", fileName.c_str(), section.count);
    // Every record holds at least its first byte (the in-use or valid flag): records of no size
    // would let any count pass the length check below. The towns become objects each, so their
    // count is capped as a saved game caps it.
    if ((section.count != 0 && section.size == 0) ||
        (s == 1 && section.count > static_cast<uint32_t>(kMaxSavedTowns)))
      return Fatal("Poskozena mapa %s ", fileName.c_str());
    section.first = in.Position();
    // Multiplied in 64 bits: 65536 records of 65536 bytes would come out as 0 in 32 bits and pass
    // the test below.
    const uint64_t total = static_cast<uint64_t>(section.count) * section.size;
    if (total > in.Remaining())
      return Fatal("Poskozena mapa %s ", fileName.c_str());
    in.Skip(static_cast<size_t>(total));
  }
  for (uint32_t i = 0; i < sections[0].count; ++i)
    mPlayers.push_back(ReadPlayer(
        Record(mBytes.data() + sections[0].first + size_t{i} * sections[0].size, sections[0].size)));
  for (uint32_t i = 0; i < sections[1].count; ++i)
    mTowns.push_back(
        ReadTown(Record(mBytes.data() + sections[1].first + size_t{i} * sections[1].size, sections[1].size)));
  // Assigned last, so after a failed load both counts are 0 and Building and Soldier give invalid
  // records.
  mBuildings = sections[2];
  mSoldiers = sections[3];
  return true;
}

MapBuildingRecord MapObjectFile::Building(uint32_t ordinal) const {
  MapBuildingRecord b;
  if (ordinal == 0 || ordinal > mBuildings.count)
    return b;
  // Ordinals start at 1: with 22-byte records, ordinal 3 begins 44 bytes after the section's first
  // byte.
  Record r(mBytes.data() + mBuildings.first + size_t{ordinal - 1} * mBuildings.size, mBuildings.size);
  uint8_t valid = 0;
  if (!r.Field(valid))
    return b;
  b.valid = valid != 0;
  (void)(r.Field(b.type) && r.Field(b.definition) && r.Field(b.town) && r.Field(b.x) && r.Field(b.y) &&
         r.Field(b.progress) && r.Field(b.amount) && r.Field(b.health) && r.Field(b.aura) &&
         r.Field(b.unitByte2));
  return b;
}

MapSoldierRecord MapObjectFile::Soldier(uint32_t ordinal) const {
  MapSoldierRecord s;
  if (ordinal == 0 || ordinal > mSoldiers.count)
    return s;
  Record r(mBytes.data() + mSoldiers.first + size_t{ordinal - 1} * mSoldiers.size, mSoldiers.size);
  uint8_t valid = 0;
  if (!r.Field(valid))
    return s;
  s.valid = valid != 0;
  // The field at offset 60 (1 + 5 * 4 + 31 + 2 * 4) is the base or the current hit points,
  // depending on how far the record reaches, so it waits here until that is known.
  int32_t atSixty = 0;
  const bool reachedSixty = r.Field(s.type) && r.Field(s.owner) && r.Field(s.firstAnimation) &&
                            r.Field(s.x) && r.Field(s.y) && r.Name(s.name) && r.Field(s.attack) &&
                            r.Field(s.defence) && r.Field(atSixty);
  bool reachedEighty = false;
  if (reachedSixty)
    reachedEighty = r.Field(s.value) && r.Field(s.behaviour) && r.Field(s.hitPointMode) &&
                    r.Field(s.direction) && r.Field(s.currentHitPoints);
  // This takes at least 84 bytes. A 68-byte record ends after value, so its field at 60 becomes
  // the current hit points and the base stays absent.
  if (reachedEighty) {
    s.baseHitPoints = atSixty;
    (void)(r.Field(s.destinationX) && r.Field(s.destinationY) && r.Field(s.unitByte1) &&
           r.Field(s.invisible) && r.Field(s.aura) && r.Field(s.unitByte2));
  } else {
    s.currentHitPoints = atSixty;
  }
  return s;
}

// Code 3, variant 2, height 5 and random 1 give 3 + 32 + 320 + 512 = 867. Values too large for
// their bits are cut, not clamped.
uint16_t MakeGroundWord(int code, int variant, int height, int random) {
  return static_cast<uint16_t>((code & 15) | (variant & 3) << 4 | (height & 7) << 6 | (random & 7) << 9);
}

// Offsets are multiples of 8 from -64 to 56: -16 is stored as -2 + 8 = 6, and FirstOffset turns 6
// back into -16.
uint16_t MakeContentWord(ContentKind kind, int firstOffset, int secondOffset, AnchorClass cls) {
  const int first = (firstOffset / 8 + 8) & 15;
  const int second = (secondOffset / 8 + 8) & 15;
  return static_cast<uint16_t>((kind & 3) | first << 5 | second << 9 | (cls & 3) << 13);
}

int TerrainTypeOfCode(int code) {
  if (code < 0 || code >= kTerrainCodes) {
    platform::DebugOutput("Neznamy kod terenu, ctu jako 0\n");
    code = 0;
  }
  return kTypeOfCode[code];
}

int TerrainCodeOfType(int type) {
  for (int c = 0; c < kTerrainCodes; ++c)
    if (kTypeOfCode[c] == type)
      return c;
  return 0;
}

bool MapTerrainFile::Read(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeStream(fileName, bytes))
    return Fatal("Nemohu nahrat mapu %s ", fileName.c_str());
  return ReadBytes(fileName, bytes);
}

bool MapTerrainFile::ReadBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  // Cleared before the first check, so a failed load leaves a map of 0 x 0 and no cells from an
  // earlier file.
  mWidth = mHeight = 0;
  mCells.clear();
  mViewX = mViewY = 0;
  mHasNames = false;
  // Defaults go in first and the optional tables overwrite them later. Only type 10 starts with
  // its flag off.
  for (int type = 1; type <= 15; ++type)
    mTypes[static_cast<size_t>(type)] = TerrainName{kDefaultTypeNames[type - 1], type != 10};
  Bytes in(bytes.data(), bytes.size());
  if (!ReadVersion(in, fileName, kTerrainVersion))
    return false;
  int32_t width = 0, height = 0;
  if (!in.Get(width) || !in.Get(height))
    return Fatal("Poskozena mapa %s ", fileName.c_str());
  if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight)
    return Fatal("Mapa %s ma nepripustnou velikost %dx%d ", fileName.c_str(), width, height);
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  // Six bytes per cell plus eight for the view centre: a 2 x 2 map needs 32 bytes here. The reads
  // below rely on this test and do not check their results.
  if (cells * 6 + 8 > in.Remaining())
    return Fatal("Poskozena mapa %s ", fileName.c_str());
  mWidth = width;
  mHeight = height;
  mCells.resize(cells);
  for (TerrainCellRecord& cell : mCells)
    in.Get(cell.ground), in.Get(cell.content), in.Get(cell.reference);
  in.Get(mViewX);
  in.Get(mViewY);
  // The optional tables count only when both are there whole.
  if (in.Remaining() >= kTerrainCodes * (1 + kNameBytes) + kTerrainCodes) {
    const uint8_t* names = in.Here();
    // 15 entries of 31 bytes put the flags 465 bytes after the names; both tables together take
    // 480.
    const uint8_t* flags = names + kTerrainCodes * (1 + kNameBytes);
    for (int k = 0; k < kTerrainCodes; ++k) {
      const uint8_t* entry = names + k * (1 + kNameBytes);
      const size_t length = std::min<size_t>(entry[0], kNameBytes);
      // The tables are in code order but mTypes is indexed by type, so the first entry lands in
      // type 2.
      TerrainName& type = mTypes[static_cast<size_t>(kTypeOfCode[k])];
      type.name.assign(reinterpret_cast<const char*>(entry + 1), length);
      type.flag = flags[k] != 0;
    }
    mHasNames = true;
  }
  return true;
}

std::string NavigationFileName(const std::string& objectFileName) {
  const size_t dot = objectFileName.rfind('.');
  return (dot == std::string::npos ? objectFileName : objectFileName.substr(0, dot)) + ".nav";
}

// An empty name (a unit the map leaves unnamed) has no key to look up. A name that is no key (a
// soldier's own name, saved as the game shows it) is no missing text: the look-up reports none.
std::string ReadTranslatedName(const std::string& name) {
  if (name.empty())
    return name;
  // "Les" is looked up as "lLes".
  const char* text = gLang.Find(("l" + name).c_str());
  return text != nullptr ? text : name;
}

namespace {

// Adds the file's chunks to the sum; false when it cannot be opened or a read falls short.
bool AddFileToChecksum(const std::string& name, uint32_t& sum) {
  cRefPtr<Stream> stream = AdoptRef(OpenFileStream(name, 0));
  if (!stream)
    return false;
  int32_t remaining = stream->Size();
  if (remaining < 0)
    return false;
  constexpr int32_t kWords = 2500;
  uint8_t chunk[kWords * 4];
  while (remaining > 0) {
    const int32_t count = std::min(remaining, kWords * 4);
    // Clears what the previous chunk left, so a short last chunk is summed as if padded with
    // zeros.
    std::memset(chunk, 0, sizeof chunk);
    if (stream->Read(chunk, count) != count)
      return false;
    for (int32_t k = 0; k < kWords; ++k) {
      const uint8_t* w = chunk + 4 * k;
      const uint32_t word = w[0] | uint32_t{w[1]} << 8 | uint32_t{w[2]} << 16 | uint32_t{w[3]} << 24;
      // The index restarts at 0 in each chunk and runs to 2499 even in a short one. The unsigned
      // sum simply wraps. Changing the chunk size would change the checksum.
      sum += word + static_cast<uint32_t>(k);
    }
    remaining -= count;
  }
  return true;
}

} // namespace

int32_t ComputeMapFileChecksum(const std::string& baseName) {
  uint32_t sum = 0;
  if (!AddFileToChecksum(baseName + ".sav", sum) || !AddFileToChecksum(baseName + ".map", sum))
    return 0;
  // 0 is kept for failure, so a real sum of 0 needs another value.
  return sum == 0 ? -1 : static_cast<int32_t>(sum);
}

} // namespace mapfile
