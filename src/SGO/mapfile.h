// The two files of a map: the object file ".sav" (players, towns, buildings, soldiers) and the
// terrain file ".map" (size, three words per cell, view centre, optional terrain names and
// flags). Both are little-endian and packed. Records of the object file come in sections of a
// size the file gives; a reader takes the fields that fit in that size and gives every other
// field its default, so old short records and full-length ones read alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mapfile {

inline constexpr double kObjectVersion = 1.01;
inline constexpr double kTerrainVersion = 1.02;
// The record sizes the map saver writes.
inline constexpr uint32_t kSavedPlayerSize = 49;
inline constexpr uint32_t kSavedTownSize = 56;
inline constexpr uint32_t kSavedBuildingSize = 22;
inline constexpr uint32_t kSavedSoldierSize = 68;
// The largest map the world's cell array takes, and the most players a map may hold (player 0
// is never stored; the relation tables are 16 x 16).
inline constexpr int32_t kMaxWidth = 512;
inline constexpr int32_t kMaxHeight = 515;
inline constexpr uint32_t kMaxPlayers = 15;
// A limit stored as 0 means no limit.
inline constexpr uint32_t kUnlimited = 16777215;
inline constexpr int kNameBytes = 30;
// The things of the two deposits: money and raw material. Their amount is the reference word of
// the cell before the thing's anchor.
inline constexpr int32_t kMoneyDeposit = 232;
inline constexpr int32_t kRawDeposit = 233;
inline constexpr int kTerrainCodes = 15;

struct MapPlayerRecord {
  uint8_t inUse = 0;
  std::string name;
  std::optional<uint32_t> race;
  uint8_t computer = 0;
  uint32_t Povaha = 0;
  uint32_t Penize = 0;
  uint32_t colour = 0;
  uint32_t Surovina = 0;
  uint32_t tag = 0;
  // Each block is absent when the record ends before it: the player keeps its defaults.
  std::optional<std::array<uint8_t, 101>> relations;
  std::optional<std::array<uint8_t, 1001>> upgradeStates;
  std::optional<std::array<uint8_t, 1001>> buildingStates;
  // MaxWorkersCount, MaxHousesCount, MaxUnitsCount and the fourth and fifth limits, with 0
  // already turned into kUnlimited.
  std::optional<std::array<uint32_t, 5>> limits;
  std::optional<std::array<uint8_t, 501>> personStates;
};

struct MapTownRecord {
  uint8_t inUse = 0;
  std::string name;
  std::optional<uint32_t> race;
  std::optional<uint32_t> owner;
  uint32_t hall = 0; // 1-based ordinal in the building section, 0 for none
  uint32_t PocetLidi = 0;
  uint32_t DuveraLidu = 0;
  uint32_t ixUsedlost = 0;
  uint32_t tag = 0;
};

struct MapBuildingRecord {
  bool valid = false; // a record that ends before its first byte is ignored
  uint32_t type = 0;
  uint32_t definition = 0;
  uint32_t town = 0;
  int32_t x = 0, y = 0;
  std::optional<uint8_t> progress; // absent: the value building creation gives
  uint32_t amount = 0;
  uint8_t health = 100;
  std::optional<uint8_t> aura; // absent: 1 when the type's influence is 4
  uint8_t unitByte2 = 0;
};

struct MapSoldierRecord {
  bool valid = false;
  uint32_t type = 0;
  uint32_t owner = 0;
  uint32_t firstAnimation = 0;
  int32_t x = 0, y = 0;
  std::string name;
  int32_t attack = 0;  // -1 keeps the person type's value
  int32_t defence = 0; // -1 keeps the person type's value
  // The base hit points: -1 or absent keeps the person type's value. A record that ends before
  // offset 80 has no base of its own; its offset 60 is the current value.
  std::optional<int32_t> baseHitPoints;
  uint32_t value = 0;
  uint32_t behaviour = 0;
  int32_t hitPointMode = 0; // -1: currentHitPoints is a percentage of the base
  uint32_t direction = 255; // 255: a random direction
  int32_t currentHitPoints = 0;
  int32_t destinationX = 0, destinationY = 0;
  uint8_t unitByte1 = 1;
  std::optional<uint8_t> invisible; // absent: the person type's NoVisible
  std::optional<uint8_t> aura;      // absent: 1 when the type's influence is 4
  uint8_t unitByte2 = 0;
};

// The object file. Players and towns are read at once; building and soldier records on demand
// by their 1-based ordinal.
class MapObjectFile {
public:
  // Reads the file through the stream layer. Every failure is fatal ("Nemohu nahrat save %s ",
  // the version text, or the text of a damaged or oversized file); false when the fatal error
  // returned.
  bool Read(const std::string& fileName);
  // The same from bytes in memory; the name only goes into the messages.
  bool ReadBytes(const std::string& fileName, std::vector<uint8_t> bytes);

  // Indexes 1..N as in the file; entry 0 is the empty player or town.
  const std::vector<MapPlayerRecord>& Players() const { return mPlayers; }
  const std::vector<MapTownRecord>& Towns() const { return mTowns; }
  uint32_t BuildingCount() const { return mBuildings.count; }
  uint32_t SoldierCount() const { return mSoldiers.count; }
  // The record of an ordinal 1..count; an invalid record for any other ordinal.
  MapBuildingRecord Building(uint32_t ordinal) const;
  MapSoldierRecord Soldier(uint32_t ordinal) const;

private:
  struct Section {
    uint32_t count = 0, size = 0;
    size_t first = 0;
  };
  std::vector<uint8_t> mBytes;
  std::vector<MapPlayerRecord> mPlayers;
  std::vector<MapTownRecord> mTowns;
  Section mBuildings, mSoldiers;
};

// Kind of a cell's content word (bits 0-1).
enum ContentKind : uint8_t { kPlain = 0, kPart = 1, kAnchor = 2, kWall = 3 };
// Anchor class of a kind-2 content word (bits 13-14).
enum AnchorClass : uint8_t { kThing = 0, kBuilding = 1, kSoldier = 2 };

struct TerrainCellRecord {
  uint16_t ground = 0, content = 0, reference = 0;

  int TerrainCode() const { return ground & 15; }
  int Variant() const { return (ground >> 4) & 3; }
  int Height() const { return (ground >> 6) & 7; }
  ContentKind Kind() const { return static_cast<ContentKind>(content & 3); }
  // The two anchor offsets, stored as o/8 + 8.
  int FirstOffset() const { return (((content >> 5) & 15) - 8) * 8; }
  int SecondOffset() const { return (((content >> 9) & 15) - 8) * 8; }
  AnchorClass Class() const { return static_cast<AnchorClass>((content >> 13) & 3); }
};

// The words a writer stores.
uint16_t MakeGroundWord(int code, int variant, int height, int random);
uint16_t MakeContentWord(ContentKind kind, int firstOffset, int secondOffset, AnchorClass cls);

// The terrain type of a terrain code 0..14. Code 15 has no type: it reads as code 0, with one
// line on the debugger output.
int TerrainTypeOfCode(int code);
// The code a writer stores for a terrain type; 0 for a type without one.
int TerrainCodeOfType(int type);

struct TerrainName {
  std::string name;
  bool flag = false;
};

class MapTerrainFile {
public:
  // Reads the file through the stream layer; failures are fatal as for the object file.
  bool Read(const std::string& fileName);
  bool ReadBytes(const std::string& fileName, const std::vector<uint8_t>& bytes);

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  const TerrainCellRecord& Cell(int32_t x, int32_t y) const {
    return mCells[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)];
  }
  int32_t ViewX() const { return mViewX; }
  int32_t ViewY() const { return mViewY; }
  // Name and flag of terrain types 1..15 (index = type): from the file's optional tables, else
  // the default names.
  const TerrainName& Type(int type) const { return mTypes[static_cast<size_t>(type)]; }
  bool HasNameTables() const { return mHasNames; }

private:
  int32_t mWidth = 0, mHeight = 0;
  std::vector<TerrainCellRecord> mCells;
  int32_t mViewX = 0, mViewY = 0;
  std::array<TerrainName, 16> mTypes;
  bool mHasNames = false;
};

// The navigation file of an object file: everything from the last "." replaced by ".nav".
std::string NavigationFileName(const std::string& objectFileName);

// The name of a map record: the language text under "l" + name, or the name itself.
std::string ReadTranslatedName(const std::string& name);

// The checksum network games compare: over base + ".sav", then base + ".map". 0 when a file is
// missing or short; a sum of 0 is given as -1.
int32_t ComputeMapFileChecksum(const std::string& baseName);

} // namespace mapfile
