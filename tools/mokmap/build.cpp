// mokmap build: a map made from its text description. The description's records are loaded into
// the world by the game's own map loader, which makes the players, towns, buildings, soldiers and
// things as a game does; the map saver then writes the world into OUT.map and OUT.sav, and the
// map is loaded once more from those files, which writes its navigation file OUT.nav.
#include "commands.h"
#include "mapdesc.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/tablerow.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "platform/files.h"
#include "toolsupport/toolfiles.h"
#include "utils/appservices.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int LineFailure(const std::string& file, int32_t line, const std::string& reason) {
  return ToolFailure("mokmap", file + ":" + std::to_string(line), reason);
}

void RemoveGameFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (platform::FileExistsOnDisk(StartDirectory, name))
      platform::DeleteFile(StartDirectory, name);
}

// The first record the content cannot make: a race, building or person type without its row, or a
// thing without a definition. Empty when the content holds every one.
bool CheckAgainstContent(const mapdesc::Description& d, mapdesc::Error& error) {
  const auto fail = [&](int32_t line, const std::string& reason) {
    error.line = line;
    error.reason = reason;
    return false;
  };
  const auto knownRace = [&](int32_t id) {
    for (int32_t i = 0; i < gGame.RaceCount; ++i)
      if (gGame.Races[static_cast<size_t>(i)].Id == id)
        return true;
    return false;
  };
  for (const mapdesc::Player& p : d.players)
    if (!knownRace(p.race))
      return fail(p.line, "the content has no race " + std::to_string(p.race));
  for (const mapdesc::Town& t : d.towns)
    if (!knownRace(t.race))
      return fail(t.line, "the content has no race " + std::to_string(t.race));
  for (const mapdesc::Building& b : d.buildings) {
    const cBuildingType* row = RowAt(gGame.BuildingTypes, gGame.BuildingTypeCount, b.type);
    if (row == nullptr || row->Id != b.type)
      return fail(b.line, "the content has no building type " + std::to_string(b.type));
  }
  for (const mapdesc::Soldier& u : d.soldiers) {
    const cPersonType* row = RowAt(gGame.PersonTypes, gGame.PersonTypeCount, u.type);
    if (row == nullptr || row->Id != u.type)
      return fail(u.line, "the content has no person type " + std::to_string(u.type));
  }
  for (const mapdesc::Thing& t : d.things)
    if (gWorld.objekty.definitions[t.id].id != t.id)
      return fail(t.line, "the content has no thing " + std::to_string(t.id));
  return true;
}

// Whether the loader made every building and soldier of the description where it stands and kept
// every thing: a unit that does not fit on the map's cells is left out by the loader, and a thing
// that another's footprint covers is gone, which the description must not ask.
bool CheckUnitsMade(const mapdesc::Description& d, mapdesc::Error& error) {
  const auto unitAt = [](int32_t x, int32_t y) -> const cUnit* {
    const int32_t occupant = gWorld.mapa.Cell(x, y).contents.occupant;
    return occupant > 0 ? &gWorld.objekty.units[occupant] : nullptr;
  };
  for (const mapdesc::Building& b : d.buildings) {
    const cUnit* unit = unitAt(b.x, b.y);
    if (unit == nullptr || !unit->IsAlive() || unit->building == nullptr ||
        unit->building->buildingType == nullptr || unit->building->buildingType->Id != b.type) {
      error.line = b.line;
      error.reason = "the building does not fit at " + std::to_string(b.x) + ", " + std::to_string(b.y);
      return false;
    }
  }
  for (const mapdesc::Soldier& u : d.soldiers) {
    const cUnit* unit = unitAt(u.x, u.y);
    if (unit == nullptr || !unit->IsAlive() || unit->soldier == nullptr || unit->soldier->PersonRow == nullptr ||
        unit->soldier->PersonRow->Id != u.type) {
      error.line = u.line;
      error.reason = "the soldier does not fit at " + std::to_string(u.x) + ", " + std::to_string(u.y);
      return false;
    }
  }
  // A thing whose anchor a later thing's footprint or a unit covers is lost from the map.
  for (const mapdesc::Thing& t : d.things)
    if (gWorld.mapa.Cell(t.x, t.y).contents.thing != t.id) {
      error.line = t.line;
      error.reason = "the thing at " + std::to_string(t.x) + ", " + std::to_string(t.y) +
                     " lies under another thing or a unit";
      return false;
    }
  return true;
}

} // namespace

int RunBuild(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2)
    return ShowUsage(kMokmapUsage, false);
  const std::string& descriptionName = arguments[0];
  std::string text;
  if (!ReadWholeDiskFile(UserPath(descriptionName), text))
    return ToolFailure("mokmap", descriptionName, "cannot be read");
  mapdesc::Error error;
  const std::optional<mapdesc::Description> description = mapdesc::Read(text, error);
  if (!description)
    return LineFailure(descriptionName, error.line, error.reason);

  // The game folder is the current directory: the content is found there as the game finds it,
  // and the map is written into it.
  InitStartDirectory();
  gCurrentMap = arguments[1];
  std::string out;
  if (!InsideFolder(StartDirectory, UserPath(arguments[1]), out))
    return ToolFailure("mokmap", arguments[1], "lies outside the game folder " + StartDirectory +
                                                   " (the current directory, which holds the content)");
  const std::string base = MapBaseName(out);
  const std::string drafts[2] = {base + ".draft.map", base + ".draft.sav"};
  const std::vector<std::string> outputs = {base + ".map", base + ".sav", base + ".nav"};
  PrivateLog log;
  if (!StartWorldOnContent(kScreenWidth, kScreenHeight))
    return ToolFailure("mokmap", arguments[1], "the back buffer cannot be made");
  if (!CheckAgainstContent(*description, error))
    return LineFailure(descriptionName, error.line, error.reason);

  // The description's records into the world, through a draft of the map that the loader reads.
  if (!WriteWholeFile(StartDirectory, drafts[0], mapdesc::TerrainFile(*description)) ||
      !WriteWholeFile(StartDirectory, drafts[1], mapdesc::ObjectFile(*description))) {
    RemoveGameFiles({drafts[0], drafts[1]});
    return ToolFailure("mokmap", arguments[1], "its draft cannot be written beside it");
  }
  gWorld.mapa.LoadMapFiles(drafts[0], drafts[1], "", -1);
  RemoveGameFiles({drafts[0], drafts[1]});
  if (!CheckUnitsMade(*description, error))
    return LineFailure(descriptionName, error.line, error.reason);

  // The world written by the game's saver, then loaded once, which makes the navigation file.
  // The saver stores the centre of the view: the view is placed so that its centre is the
  // description's.
  const int32_t viewWidth = gWorld.viewRects[0][2] - gWorld.viewRects[0][0];
  const int32_t viewHeight = gWorld.viewRects[0][3] - gWorld.viewRects[0][1];
  gWorld.viewOrigin[0] = description->viewX + 5 - viewWidth / 2;
  gWorld.viewOrigin[1] = description->viewY - viewHeight / 2;
  RemoveGameFiles(outputs);
  if (!gWorld.mapa.SaveMapFiles(outputs[0], outputs[1])) {
    RemoveGameFiles(outputs);
    return ToolFailure("mokmap", arguments[1], "cannot be written");
  }
  gWorld.mapa.LoadMapFiles(outputs[0], outputs[1], outputs[2], -1);
  if (!platform::FileExistsOnDisk(StartDirectory, outputs[2])) {
    RemoveGameFiles(outputs);
    return ToolFailure("mokmap", outputs[2], "cannot be written");
  }
  gWorld.terrainTextures.Release();
  gDisplay.ReleaseTextures();
  std::printf("mokmap: %s: %d x %d cells, %zu players, %zu towns, %zu buildings, %zu soldiers, %zu things, %zu "
              "wall cells\n",
              base.c_str(), description->width, description->height, description->players.size(),
              description->towns.size(), description->buildings.size(), description->soldiers.size(),
              description->things.size(), description->walls.size());
  return 0;
}
