// A map's text description, as mokmap build reads it: the size, the view centre, the terrain as
// rows of characters, the players, towns, buildings, soldiers and things. One statement a line,
// its words separated by blanks; a word that begins with "#" starts a comment (but for a
// legend's character).
//
//   size W H                      the map's width and height in cells (16 to 512, 16 to 515)
//   view X Y                      the view centre stored in the terrain file
//   legend C TYPE                 the terrain character C stands for terrain type TYPE (1 to 15)
//   player NAME RACE human|computer MONEY
//                                 the next player (1, 2, ...); NAME may be a language key
//   town NAME RACE OWNER [LEVEL]  the next town (1, 2, ...) of player OWNER: a settlement (level
//                                 1, the default), a village (2) or a town (3)
//   building TYPE TOWN X Y [hall] a building of type TYPE of town TOWN anchored at cell X, Y;
//                                 "hall" makes it the town's hall
//   soldier TYPE OWNER X Y        a soldier of person type TYPE of player OWNER
//   thing ID X Y [AMOUNT]         the thing of definition ID anchored at X, Y; a deposit (232
//                                 money, 233 raw material) takes its AMOUNT, stored in the
//                                 cell before it, which must be free
//   wall TEXTURE X Y              a wall of texture TEXTURE (1 to 16; 9 to 16 the second set of
//                                 pieces) on the cell X, Y
//   terrain                       followed by H rows of W terrain characters
//
// The characters known without a legend: "." grass, "," short grass, "F" forest, "#" rock,
// "_" desert, "~" shallow water, "=" deep water, "b" swamp, "s" snow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mapdesc {

struct Player {
  int32_t line = 0;
  std::string name;
  int32_t race = 0;
  bool computer = false;
  int32_t money = 0;
};

struct Town {
  int32_t line = 0;
  std::string name;
  int32_t race = 0;
  int32_t owner = 0;
  int32_t level = 1; // 1 settlement, 2 village, 3 town: the buildings it may have
  int32_t hall = 0;  // the 1-based ordinal of its hall among the buildings, 0 for none
};

struct Building {
  int32_t line = 0;
  int32_t type = 0, town = 0, x = 0, y = 0;
};

struct Soldier {
  int32_t line = 0;
  int32_t type = 0, owner = 0, x = 0, y = 0;
};

struct Thing {
  int32_t line = 0;
  int32_t id = 0, x = 0, y = 0, amount = 0;
};

struct Wall {
  int32_t line = 0;
  int32_t texture = 0, x = 0, y = 0;
};

struct Description {
  int32_t width = 0, height = 0;
  int32_t viewX = 0, viewY = 0;
  std::vector<uint8_t> terrain; // the terrain type of each cell, row by row
  std::vector<Player> players;
  std::vector<Town> towns;
  std::vector<Building> buildings;
  std::vector<Soldier> soldiers;
  std::vector<Thing> things;
  std::vector<Wall> walls;
};

struct Error {
  int32_t line = 0;
  std::string reason;
};

// The description in the text, or nothing with the first fault found and its line.
std::optional<Description> Read(const std::string& text, Error& error);

// The object file (".sav") and the terrain file (".map") of the description, in the records the
// map saver writes; a deposit's amount in the cell before it.
std::string ObjectFile(const Description& description);
std::string TerrainFile(const Description& description);

} // namespace mapdesc
