/*
 * Turns the text description of a map into a checked Description, and that into the bytes of the
 * two files the map loader reads. Reader takes terrain rows as raw characters and other lines as
 * words for Apply; the first fault ends the reading with its line and reason in the caller's
 * Error. Statements build on earlier ones: the size precedes whatever stands on a cell, players
 * precede what they own, towns precede their buildings. ObjectFile and TerrainFile work from the
 * Description alone and must agree on the one-based positions in its lists, by which a cell refers
 * to its building or soldier.
 */
#include "mapdesc.h"

#include "SGO/mapbytes.h"
#include "SGO/mapfile.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

namespace mapdesc {
namespace {

// The largest unit ordinal a cell's reference word and the unit slots take.
constexpr size_t kMaxUnits = 999;
constexpr size_t kMaxTowns = 255;
constexpr int32_t kMaxThing = 9999;
// An amount is written as one 16-bit word, and this is the largest value it holds.
constexpr int32_t kMaxAmount = 65535;
constexpr int32_t kMaxWallTexture = 16;

// The player colours, by player number.
constexpr uint32_t kColours[16] = {0x000000, 0x2040e0, 0xe02020, 0x20c040, 0xe0c020, 0xa040c0, 0x20c0c0,
                                   0xe08020, 0x808080, 0xffffff, 0x602010, 0x106060, 0xe060a0, 0x4080ff,
                                   0x80ff40, 0x404040};

// The words of one line, the keyword first. Read drops lines without words, so words[0] exists in
// every statement that is applied.
struct Statement {
  int32_t line = 0;
  std::vector<std::string> words;
};

// Collects one description, so each text needs a fresh Reader. It keeps a reference to the
// caller's Error, which has to outlive it.
class Reader {
public:
  explicit Reader(Error& error) : mError(error) {}

  std::optional<Description> Read(const std::string& text) {
    // The terrain characters known without a legend statement; a legend can add to them or replace
    // one.
    mLegend = {{'.', 6}, {',', 7}, {'F', 8}, {'#', 2}, {'_', 1}, {'~', 13}, {'=', 14}, {'b', 9}, {'s', 10}};
    std::istringstream in(text);
    std::string raw;
    int32_t line = 0;
    int32_t rowsLeft = -1; // terrain rows still to come after "terrain"
    int32_t row = 0;
    while (std::getline(in, raw)) {
      ++line;
      // Without this a file with CRLF line ends would have terrain rows one character too long.
      if (!raw.empty() && raw.back() == '\r')
        raw.pop_back();
      // Terrain rows are taken before the line is split into words, since "#" is ground there and
      // not a comment, and a blank line is a faulty row and not one to skip.
      if (rowsLeft > 0) {
        if (!TerrainRow(line, raw, row))
          return std::nullopt;
        ++row;
        --rowsLeft;
        continue;
      }
      Statement s{line, Words(raw)};
      if (s.words.empty())
        continue;
      // Handled here and not in Apply because it changes how the following lines are read: as many
      // rows as the map is high.
      if (s.words[0] == "terrain") {
        if (!Need(s, 1) || !HaveSize(s))
          return std::nullopt;
        if (mTerrainLine != 0)
          return Fail(line, "a second terrain (the first is on line " + std::to_string(mTerrainLine) + ")");
        mTerrainLine = line;
        rowsLeft = mDescription.height;
        continue;
      }
      if (!Apply(s))
        return std::nullopt;
    }
    if (rowsLeft > 0)
      return Fail(line + 1, "the terrain ends after " + std::to_string(row) + " of " +
                                std::to_string(mDescription.height) + " rows");
    if (mDescription.width == 0)
      return Fail(line, "no size");
    if (mTerrainLine == 0)
      return Fail(line, "no terrain");
    if (mDescription.players.empty())
      return Fail(line, "no player");
    return mDescription;
  }

private:
  // The words of a line up to its comment: a word that begins with "#", but for the character
  // of a legend, which may be "#" itself.
  static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
      // In "legend # 2" the "#" is kept because only "legend" stands before it; in "legend a 2 #
      // rock" the fourth word starts the comment.
      if (word[0] == '#' && !(words.size() == 1 && words[0] == "legend"))
        break;
      words.push_back(word);
    }
    return words;
  }

  // Returns nullopt so that Read can report and return in one statement; Failed does the same for
  // the functions that return bool.
  std::nullopt_t Fail(int32_t line, const std::string& reason) {
    mError.line = line;
    mError.reason = reason;
    return std::nullopt;
  }
  bool Failed(int32_t line, const std::string& reason) {
    Fail(line, reason);
    return false;
  }

  // Both limits count the keyword: Need(s, 4, 5) accepts three or four values, and leaving out the
  // second limit asks for an exact count. It has to run before any word is indexed.
  bool Need(const Statement& s, size_t count, size_t most = 0) {
    if (most == 0)
      most = count;
    if (s.words.size() >= count && s.words.size() <= most)
      return true;
    return Failed(s.line, "\"" + s.words[0] + "\" takes " +
                              (count == most ? std::to_string(count - 1)
                                             : std::to_string(count - 1) + " or " + std::to_string(most - 1)) +
                              (count == 2 && most == 2 ? " value" : " values"));
  }

  // A whole decimal number within [low, high].
  bool Number(const Statement& s, size_t index, int32_t low, int32_t high, const char* what, int32_t& out) {
    const std::string& word = s.words[index];
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // must be wiped first.
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    // The end pointer must reach the end of the word, which refuses "12x". The range is tested in
    // long long, before the value is narrowed.
    if (word.empty() || *end != '\0' || errno != 0 || value < low || value > high)
      return Failed(s.line, std::string(what) + " \"" + word + "\" is not a number from " + std::to_string(low) +
                                " to " + std::to_string(high));
    // Written only on success, so an optional value that is not given keeps its default.
    out = static_cast<int32_t>(value);
    return true;
  }

  bool Name(const Statement& s, size_t index, std::string& out) {
    const std::string& word = s.words[index];
    // The length is counted in bytes, so a letter encoded in several bytes counts as several
    // characters.
    if (word.size() > static_cast<size_t>(mapfile::kNameBytes))
      return Failed(s.line, "the name \"" + word + "\" is longer than 30 characters");
    out = word;
    return true;
  }

  // A width of 0 stands for no size yet, since a valid width is at least 16.
  bool HaveSize(const Statement& s) {
    if (mDescription.width != 0)
      return true;
    return Failed(s.line, "\"" + s.words[0] + "\" before \"size\"");
  }

  // The size is checked first because it sets the upper bounds: a map 64 wide takes x from 0 to
  // 63.
  bool Cell(const Statement& s, size_t index, int32_t& x, int32_t& y) {
    return HaveSize(s) && Number(s, index, 0, mDescription.width - 1, "x", x) &&
           Number(s, index + 1, 0, mDescription.height - 1, "y", y);
  }

  // One anchor a cell: a second one on the same cell is a fault of the description.
  bool Claim(const Statement& s, int32_t x, int32_t y) {
    // emplace leaves an existing entry alone, so on a clash the iterator gives the line that
    // claimed the cell first.
    const auto [at, fresh] = mAnchors.emplace(std::pair{x, y}, s.line);
    if (fresh)
      return true;
    return Failed(s.line, "cell " + std::to_string(x) + ", " + std::to_string(y) + " already holds line " +
                              std::to_string(at->second) + "'s anchor");
  }

  bool Legend(const Statement& s) {
    if (!Need(s, 3))
      return false;
    if (s.words[1].size() != 1)
      return Failed(s.line, "a legend names one character, not \"" + s.words[1] + "\"");
    int32_t type = 0;
    if (!Number(s, 2, 1, mapfile::kTerrainCodes, "the terrain type", type))
      return false;
    // The rows are translated as they are read, so a later legend could no longer affect them.
    if (mTerrainLine != 0)
      return Failed(s.line, "a legend after the terrain");
    mLegend[s.words[1][0]] = static_cast<uint8_t>(type);
    return true;
  }

  bool TerrainRow(int32_t line, const std::string& text, int32_t row) {
    // TerrainRow indexes the grid with the row's length, so each row must be exactly as wide as
    // the map. In a map 16 wide, row 2 and x 3 give index 35.
    if (static_cast<int32_t>(text.size()) != mDescription.width)
      return Failed(line, "terrain row " + std::to_string(row) + " has " + std::to_string(text.size()) +
                              " characters, not " + std::to_string(mDescription.width));
    for (size_t x = 0; x < text.size(); ++x) {
      const auto type = mLegend.find(text[x]);
      if (type == mLegend.end())
        return Failed(line, std::string("the terrain character \"") + text[x] + "\" has no legend");
      mDescription.terrain[static_cast<size_t>(row) * text.size() + x] = type->second;
    }
    return true;
  }

  // Each branch checks the word count and the values, then the limits and the cell, and appends
  // its record to the description last. A false result ends the whole reading, so nothing has to
  // be undone.
  bool Apply(const Statement& s) {
    const std::string& key = s.words[0];
    Description& d = mDescription;
    if (key == "size") {
      if (!Need(s, 3))
        return false;
      if (d.width != 0)
        return Failed(s.line, "a second size");
      if (!Number(s, 1, 16, mapfile::kMaxWidth, "the width", d.width) ||
          !Number(s, 2, 16, mapfile::kMaxHeight, "the height", d.height)) {
        // A good width followed by a bad height would otherwise leave a width that says the size
        // is known.
        d.width = d.height = 0;
        return false;
      }
      // The grid gets its full size here, so TerrainRow can assign by index. The view starts at
      // the middle, 32 and 20 for a map of 64 by 40, until a view statement moves it.
      d.terrain.assign(static_cast<size_t>(d.width) * static_cast<size_t>(d.height), 6);
      d.viewX = d.width / 2;
      d.viewY = d.height / 2;
      return true;
    }
    if (key == "view")
      return Need(s, 3) && Cell(s, 1, d.viewX, d.viewY);
    if (key == "legend")
      return Legend(s);
    if (key == "player") {
      Player p;
      p.line = s.line;
      if (!Need(s, 5) || !Name(s, 1, p.name) || !Number(s, 2, 1, 1000, "the race", p.race))
        return false;
      if (s.words[3] != "human" && s.words[3] != "computer")
        return Failed(s.line, "control \"" + s.words[3] + "\" is neither \"human\" nor \"computer\"");
      p.computer = s.words[3] == "computer";
      if (!Number(s, 4, 0, 1000000000, "the money", p.money))
        return false;
      if (d.players.size() >= mapfile::kMaxPlayers)
        return Failed(s.line, "more than " + std::to_string(mapfile::kMaxPlayers) + " players");
      d.players.push_back(p);
      return true;
    }
    if (key == "town") {
      Town t;
      t.line = s.line;
      // The owner is a one-based player number, limited to the players read so far. Before the
      // first player the range is 1 to 0, which refuses every number.
      if (!Need(s, 4, 5) || !Name(s, 1, t.name) || !Number(s, 2, 1, 1000, "the race", t.race) ||
          !Number(s, 3, 1, static_cast<int32_t>(d.players.size()), "the owner", t.owner) ||
          (s.words.size() == 5 && !Number(s, 4, 1, 3, "the level", t.level)))
        return false;
      if (d.towns.size() >= kMaxTowns)
        return Failed(s.line, "more than " + std::to_string(kMaxTowns) + " towns");
      d.towns.push_back(t);
      return true;
    }
    if (key == "building") {
      Building b;
      b.line = s.line;
      if (!Need(s, 5, 6) || !Number(s, 1, 1, 1000, "the building type", b.type) ||
          !Number(s, 2, 1, static_cast<int32_t>(d.towns.size()), "the town", b.town) || !Cell(s, 3, b.x, b.y))
        return false;
      if (s.words.size() == 6 && s.words[5] != "hall")
        return Failed(s.line, "\"" + s.words[5] + "\" is not \"hall\"");
      // Buildings and soldiers share one limit, so both lists are added up here and in the soldier
      // branch.
      if (d.buildings.size() + d.soldiers.size() >= kMaxUnits)
        return Failed(s.line, "more than " + std::to_string(kMaxUnits) + " buildings and soldiers");
      if (!Claim(s, b.x, b.y))
        return false;
      d.buildings.push_back(b);
      if (s.words.size() == 6) {
        // Town numbers are one-based while the list starts at 0, and the range check on b.town
        // above keeps this index valid.
        Town& town = d.towns[static_cast<size_t>(b.town - 1)];
        if (town.hall != 0)
          return Failed(s.line, "town " + std::to_string(b.town) + " has its hall on line " +
                                    std::to_string(d.buildings[static_cast<size_t>(town.hall - 1)].line));
        // The hall is the one-based position of the building just appended, which is the list's
        // size: the third building gives 3 and is found again at index 2. 0 means no hall.
        town.hall = static_cast<int32_t>(d.buildings.size());
      }
      return true;
    }
    if (key == "soldier") {
      Soldier u;
      u.line = s.line;
      if (!Need(s, 5) || !Number(s, 1, 1, 500, "the person type", u.type) ||
          !Number(s, 2, 1, static_cast<int32_t>(d.players.size()), "the owner", u.owner) || !Cell(s, 3, u.x, u.y))
        return false;
      if (d.buildings.size() + d.soldiers.size() >= kMaxUnits)
        return Failed(s.line, "more than " + std::to_string(kMaxUnits) + " buildings and soldiers");
      if (!Claim(s, u.x, u.y))
        return false;
      d.soldiers.push_back(u);
      return true;
    }
    if (key == "thing") {
      Thing t;
      t.line = s.line;
      if (!Need(s, 4, 5) || !Number(s, 1, 1, kMaxThing, "the thing", t.id) || !Cell(s, 2, t.x, t.y))
        return false;
      const bool deposit = t.id == mapfile::kMoneyDeposit || t.id == mapfile::kRawDeposit;
      if (s.words.size() == 5) {
        if (!deposit)
          return Failed(s.line, "only a deposit (232 or 233) takes an amount");
        if (!Number(s, 4, 0, kMaxAmount, "the amount", t.amount))
          return false;
        // TerrainFile stores the amount in the cell to the left of the deposit, so that cell must
        // exist and is claimed too, even for an amount of 0.
        if (t.x == 0)
          return Failed(s.line, "a deposit with an amount needs the cell before it: x is 0");
        if (!Claim(s, t.x - 1, t.y))
          return false;
      }
      if (!Claim(s, t.x, t.y))
        return false;
      d.things.push_back(t);
      return true;
    }
    if (key == "wall") {
      Wall w;
      w.line = s.line;
      if (!Need(s, 4) || !Number(s, 1, 1, kMaxWallTexture, "the wall texture", w.texture) || !Cell(s, 2, w.x, w.y) ||
          !Claim(s, w.x, w.y))
        return false;
      d.walls.push_back(w);
      return true;
    }
    return Failed(s.line, "unknown statement \"" + key + "\"");
  }

  Error& mError;
  Description mDescription;
  std::map<char, uint8_t> mLegend;
  // Shared by buildings, soldiers, things, walls and the amount cells of deposits, so no two of
  // them write the same cell in TerrainFile.
  std::map<std::pair<int32_t, int32_t>, int32_t> mAnchors; // cell -> the line that claimed it
  int32_t mTerrainLine = 0;
};

} // namespace

std::optional<Description> Read(const std::string& text, Error& error) {
  // Clears what an earlier call left, so after a success the error holds its defaults.
  error = Error();
  return Reader(error).Read(text);
}

// Writes players, towns, buildings and soldiers in that order, each list as its count, its record
// size and its records. The chain of calls is the byte layout, so a field added or moved must
// match the record size written before it.
std::string ObjectFile(const Description& d) {
  mapfile::ByteWriter out;
  out.F64(mapfile::kObjectVersion);
  out.U32(static_cast<uint32_t>(d.players.size())).U32(mapfile::kSavedPlayerSize);
  for (size_t i = 0; i < d.players.size(); ++i) {
    const Player& p = d.players[i];
    out.U8(1).Name(p.name).U32(static_cast<uint32_t>(p.race)).U8(p.computer ? 1 : 0).U32(0);
    // Colours go by one-based player number: the first player takes index 1, and a sixteenth would
    // wrap round to index 0.
    out.U32(static_cast<uint32_t>(p.money)).U32(kColours[(i + 1) % 16]);
  }
  out.U32(static_cast<uint32_t>(d.towns.size())).U32(mapfile::kSavedTownSize);
  for (const Town& t : d.towns) {
    out.U8(1).Name(t.name).U32(static_cast<uint32_t>(t.race)).U32(static_cast<uint32_t>(t.owner));
    // No people yet, their trust at its middle, the town's level.
    out.U32(static_cast<uint32_t>(t.hall)).U32(0).U32(50).U32(static_cast<uint32_t>(t.level));
  }
  out.U32(static_cast<uint32_t>(d.buildings.size())).U32(mapfile::kSavedBuildingSize);
  for (const Building& b : d.buildings)
    out.U8(1).U32(static_cast<uint32_t>(b.type)).U32(0).U32(static_cast<uint32_t>(b.town)).I32(b.x).I32(b.y).U8(100);
  out.U32(static_cast<uint32_t>(d.soldiers.size())).U32(mapfile::kSavedSoldierSize);
  // The base attack, defence and hit points of -1 keep the person type's values.
  for (const Soldier& u : d.soldiers)
    out.U8(1)
        .U32(static_cast<uint32_t>(u.type))
        .U32(static_cast<uint32_t>(u.owner))
        .U32(0)
        .I32(u.x)
        .I32(u.y)
        .Name("")
        .I32(-1)
        .I32(-1)
        .I32(-1)
        .U32(0);
  return out.Bytes();
}

// Fills a grid with two content words for each cell, then writes it out together with the ground.
// The coordinates are used unchecked and rely on the ranges that Reader enforced.
std::string TerrainFile(const Description& d) {
  const size_t w = static_cast<size_t>(d.width);
  // Two zero words stand for a cell with nothing on it.
  std::vector<std::array<uint16_t, 2>> content(w * static_cast<size_t>(d.height), {0, 0});
  const auto at = [&](int32_t x, int32_t y) -> std::array<uint16_t, 2>& {
    return content[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
  };
  const uint16_t thing = mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing);
  // The second word is the building's one-based position in the list that ObjectFile writes, so
  // both functions must keep the list's order.
  for (size_t i = 0; i < d.buildings.size(); ++i)
    at(d.buildings[i].x, d.buildings[i].y) = {mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding),
                                              static_cast<uint16_t>(i + 1)};
  // Soldiers are numbered from 1 on their own. The first building and the first soldier both carry
  // 1, and the kind in the first word tells them apart.
  for (size_t i = 0; i < d.soldiers.size(); ++i)
    at(d.soldiers[i].x, d.soldiers[i].y) = {mapfile::MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kSoldier),
                                            static_cast<uint16_t>(i + 1)};
  for (const Thing& t : d.things) {
    at(t.x, t.y) = {thing, static_cast<uint16_t>(t.id)};
    // The amount lies one cell to the left under a first word of 0, so it is not marked as an
    // anchor.
    if (t.amount != 0)
      at(t.x - 1, t.y) = {0, static_cast<uint16_t>(t.amount)};
  }
  const uint16_t wall = mapfile::MakeContentWord(mapfile::kWall, 0, 0, mapfile::kThing);
  for (const Wall& w : d.walls)
    at(w.x, w.y) = {wall, static_cast<uint16_t>(w.texture)};
  mapfile::ByteWriter out;
  out.F64(mapfile::kTerrainVersion).I32(d.width).I32(d.height);
  // Cells go out row by row, x running fastest, as three 16-bit words each: the ground, then the
  // two content words.
  for (int32_t y = 0; y < d.height; ++y)
    for (int32_t x = 0; x < d.width; ++x) {
      // The variant of the ground picture varies from cell to cell, the same in every build.
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      const int type = d.terrain[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
      // The shift binds before the mask, so two bits of the hash pick a variant from 0 to 3: cell
      // 0, 0 gets 0 and cell 2, 0 gets 1. The unsigned products may wrap, which is well defined.
      out.U16(mapfile::MakeGroundWord(mapfile::TerrainCodeOfType(type), static_cast<int>(hash >> 7 & 3), 0, 0));
      out.U16(at(x, y)[0]).U16(at(x, y)[1]);
    }
  out.I32(d.viewX).I32(d.viewY);
  return out.Bytes();
}

} // namespace mapdesc
