// mokmap: facts and pictures of the game's maps, read with the game's own map readers.
//   mokmap info MAP                        the sizes, view centre, players, counts of what the
//                                          map holds and its checksum, one fact a line
//   mokmap build DESC OUT                  the map of a text description, written by the game's
//                                          map saver, with its navigation file
//   mokmap render MAP OUT.png [--zoom N]   the map loaded into the world as the game loads it,
//                                          uncovered, and drawn view after view into one picture
// MAP is the terrain file NAME.map or the NAME the two files share (NAME.map and NAME.sav).
#include "commands.h"

#include "SGO/mapfile.h"
#include "toolsupport/toolfiles.h"
#include "utils/log.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

std::string gCurrentMap;

std::string MapBaseName(const std::string& name) {
  const size_t n = name.size();
  if (n > 4 && name[n - 4] == '.' && (name.compare(n - 3, 3, "map") == 0 || name.compare(n - 3, 3, "MAP") == 0))
    return name.substr(0, n - 4);
  return name;
}

namespace {

using mapfile::kMoneyDeposit;
using mapfile::kRawDeposit;

int RunInfo(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1)
    return ShowUsage(kMokmapUsage, false);
  UseUserPaths();
  gCurrentMap = arguments[0];
  const std::string base = MapBaseName(UserPath(arguments[0]));
  // Both readers end the tool with "mokmap: MAP: reason" on a damaged file.
  mapfile::MapTerrainFile terrain;
  mapfile::MapObjectFile objects;
  if (!terrain.Read(base + ".map") || !objects.Read(base + ".sav"))
    return 1;

  std::printf("size: %d x %d\n", terrain.Width(), terrain.Height());
  std::printf("view centre: %d, %d\n", terrain.ViewX(), terrain.ViewY());
  const auto& players = objects.Players();
  for (size_t i = 1; i < players.size(); ++i)
    if (players[i].inUse)
      std::printf("player %zu: %s, race %u, computer %u\n", i, players[i].name.c_str(), players[i].race.value_or(0),
                  players[i].computer);
  int32_t towns = 0, buildings = 0, soldiers = 0;
  for (size_t i = 1; i < objects.Towns().size(); ++i)
    towns += objects.Towns()[i].inUse != 0;
  for (uint32_t i = 1; i <= objects.BuildingCount(); ++i)
    buildings += objects.Building(i).valid;
  for (uint32_t i = 1; i <= objects.SoldierCount(); ++i)
    soldiers += objects.Soldier(i).valid;
  int32_t things = 0, walls = 0, deposits = 0;
  for (int32_t y = 0; y < terrain.Height(); ++y)
    for (int32_t x = 0; x < terrain.Width(); ++x) {
      const mapfile::TerrainCellRecord& cell = terrain.Cell(x, y);
      if (cell.Kind() == mapfile::kWall && (cell.reference & 0xFF) != 0)
        ++walls;
      if (cell.Kind() != mapfile::kAnchor || cell.Class() != mapfile::kThing || static_cast<int16_t>(cell.reference) < 1)
        continue;
      ++things;
      deposits += cell.reference == kMoneyDeposit || cell.reference == kRawDeposit;
    }
  std::printf("towns: %d\nbuildings: %d\nsoldiers: %d\n", towns, buildings, soldiers);
  std::printf("things: %d\nwall cells: %d\ndeposits: %d\n", things, walls, deposits);
  std::printf("checksum: %d\n", mapfile::ComputeMapFileChecksum(base));
  return 0;
}

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& arguments);
};

constexpr Command kCommands[] = {
    {"info", RunInfo},
    {"render", RunRender},
    {"build", RunBuild},
};

} // namespace

const char* const kMokmapUsage =
    "usage: mokmap info MAP                        sizes, view centre, players, the counts of towns,\n"
    "                                              buildings, soldiers, things, wall cells and\n"
    "                                              deposits, and the checksum, one a line\n"
    "       mokmap render MAP OUT.png [--zoom N]   the map as the game loads it, uncovered, drawn\n"
    "                                              view after view at tile height N (10 to 24,\n"
    "                                              even; 16 unless given)\n"
    "       mokmap build DESC OUT                  the map of the text description DESC written\n"
    "                                              as OUT.map and OUT.sav by the game's map saver,\n"
    "                                              with its navigation file OUT.nav\n"
    "  MAP is NAME.map or NAME (with NAME.sav beside it). render finds the game's content\n"
    "  (DATA/teren.dat, PICTURES/terains/, DATA/objects.dbf, DATA/anims.dbf, DATA/efects.dbf\n"
    "  and the game rules from DATA/races.dbf on, which make the map's buildings and soldiers)\n"
    "  in the current directory, the game folder, in which MAP must lie; so does build, which\n"
    "  makes the description's units from the game rules there and writes OUT into that folder.\n"
    "  A description holds one statement a line (docs/tools.md): size W H, view X Y,\n"
    "  legend C TYPE, player NAME RACE human|computer MONEY, town NAME RACE OWNER [LEVEL],\n"
    "  building TYPE TOWN X Y [hall], soldier TYPE OWNER X Y, thing ID X Y [AMOUNT],\n"
    "  wall TEXTURE X Y, and terrain followed by H rows of W characters\n"
    "examples:\n"
    "  mokmap info MAPS/island.map\n"
    "  mokmap render MAPS/island out.png --zoom 12\n"
    "  mokmap build ../maps/island.txt MAPS/island\n";

int main(int argc, char** argv) {
  QuietFileOpen = 1;
  EndFatalErrorsAsFailures("mokmap", &gCurrentMap);
  if (AsksForHelp(argc, argv))
    return ShowUsage(kMokmapUsage, true);
  if (argc < 2)
    return ShowUsage(kMokmapUsage, false);
  for (const Command& command : kCommands)
    if (std::strcmp(argv[1], command.name) == 0)
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
  return ShowUsage(kMokmapUsage, false);
}
