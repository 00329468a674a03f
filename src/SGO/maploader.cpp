// Loading a map from its object and terrain files: the players, towns and relations, two
// passes over the cell records (terrain, then things, deposits, walls and the records of
// buildings and soldiers), the mines, the post-passes over the terrain, the remembered copies,
// sight, the computer player's data and the grids, with the loading screen kept up to date.
#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/house.h"
#include "Kelmarod/notes.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/research.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/tablerow.h"
#include "Kelmarod/tabletext.h"
#include "Kelmarod/town.h"
#include "SGO/aimapdata.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/maprecords.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "utils/dbgsync.h"
#include "ai/aiclusters.h"
#include "ai/astar.h"
#include "ai/tacinfo.h"
#include "directx/display.h"
#include "platform/debugoutput.h"
#include "platform/runtimerandom.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using mapfile::MapObjectFile;
using mapfile::MapTerrainFile;
using mapfile::TerrainCellRecord;

template <typename... Args> void Debug(const char* format, Args... args) {
  char text[300];
  std::snprintf(text, sizeof text, format, args...);
  platform::DebugOutput(text);
}

template <typename... Args> void Fatal(const char* format, Args... args) {
  char text[300];
  std::snprintf(text, sizeof text, format, args...);
  FatalError(text);
}

class Progress {
public:
  Progress() : mText(TranslateName("lLoading", "lLoading", 0, "", "")) {}
  void operator()(int32_t percent) const {
    if (gMapServices.showLoadingProgress != nullptr)
      gMapServices.showLoadingProgress(percent, mText.c_str());
    gDisplay.UpdateCursor();
  }

private:
  std::string mText;
};

using mapfile::kMoneyDeposit;
using mapfile::kRawDeposit;
constexpr int32_t kLoaderSpecialObject = 231;
constexpr int32_t kLoaderMaxThing = 9999;

bool IsEffectThing(int32_t t) { return t >= 1270 && t <= 1272; }

// The terrain code of a record; code 15 has no terrain type and reads as code 0, reported once
// per load.
int TerrainTypeOf(const TerrainCellRecord& record, bool& reported) {
  int code = record.TerrainCode();
  if (code >= mapfile::kTerrainCodes) {
    if (!reported)
      platform::DebugOutput("LoadMap: kod terenu 15 nema typ, ctu jako 0\n");
    reported = true;
    code = 0;
  }
  return mapfile::TerrainTypeOfCode(code);
}

void SetTerrainFields(MapCell& cell, const TerrainCellRecord& record, int type) {
  cell.terrainType = static_cast<uint8_t>(type);
  cell.variant = static_cast<uint8_t>(record.Variant());
  cell.terrain.height = static_cast<uint16_t>(record.Height());
  cell.rememberedTerrain.height = static_cast<uint16_t>(record.Height());
}

cRefPtr<cPlayer> NewPlayer(int32_t index) {
  cRefPtr<cPlayer> player = AdoptRef(new cPlayer);
  player->ID = index;
  return player;
}

// Every spell whose target effect adds a building type (buildings) or a person type takes
// that type's state.
void SpellsFollowSources(cPlayer& p, bool buildings) {
  for (int32_t id = 1; id < gGame.SpellTypeCount; ++id) {
    const cSpellType* spell = RowAt(gGame.SpellTypes, gGame.SpellTypeCount, id);
    if (spell == nullptr || spell->TargetEffect == nullptr)
      continue;
    const int32_t source = buildings ? spell->TargetEffect->add_Build : spell->TargetEffect->add_Person;
    if (source != 0)
      p.SpellStates.Set(id, buildings ? p.BuildStates.Get(source) : p.PersonStates.Get(source));
  }
}

// Available (3) stays available; any other stored state forbids the row.
void ReadAvailability(ResearchStateArray& states, const uint8_t* stored, int32_t storedCount, int32_t rows) {
  for (int32_t k = 0; k < rows && k < storedCount; ++k)
    states.Set(k, stored[k] == kStateAvailable ? kStateAvailable : kStateForbidden);
}

// The research blocks of a player's record over the states its table set-up gave: upgrades,
// buildings, the five limits and persons; a block the record lacks leaves the set-up's states.
void ApplyPlayerResearch(cPlayer& p, const mapfile::MapPlayerRecord& r) {
  if (r.upgradeStates)
    for (int32_t k = 0; k < gGame.UpgradeTypeCount && k < static_cast<int32_t>(r.upgradeStates->size());
         ++k) {
      const uint8_t state = (*r.upgradeStates)[static_cast<size_t>(k)];
      if (state == kStateAvailable)
        ApplyUpgrade(RowAt(gGame.UpgradeTypes, gGame.UpgradeTypeCount, k), &p, nullptr, nullptr);
      else
        p.UpgradeStates.Set(k, static_cast<int8_t>(state));
    }
  if (r.buildingStates) {
    ReadAvailability(p.BuildStates, r.buildingStates->data(), static_cast<int32_t>(r.buildingStates->size()),
                     gGame.BuildingTypeCount);
    SpellsFollowSources(p, true);
  }
  if (r.limits) {
    const std::array<uint32_t, 5>& l = *r.limits;
    p.MaxWorkersCount = static_cast<int32_t>(l[0]);
    p.MaxHousesCount = static_cast<int32_t>(l[1]);
    p.MaxUnitsCount = static_cast<int32_t>(l[2]);
    p.LimitA = static_cast<int32_t>(l[3]);
    p.LimitB = static_cast<int32_t>(l[4]);
  }
  if (r.personStates) {
    ReadAvailability(p.PersonStates, r.personStates->data(), static_cast<int32_t>(r.personStates->size()),
                     gGame.PersonTypeCount);
    SpellsFollowSources(p, false);
  }
}

void ReadPlayers(const MapObjectFile& file, int32_t localPlayer) {
  const auto& records = file.Players();
  const int32_t count = static_cast<int32_t>(records.size());
  gGame.Players.reset();
  gGame.PlayerCount = count;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(static_cast<size_t>(count));
  gGame.Players[0] = NewPlayer(0);
  cPlayer* player0 = gGame.Players[0].Get();
  gGame.ConsolePlayer = player0;
  gGame.PovoleneEfektyVSudu = 4095;
  bool anyRelations = false;
  for (int32_t i = 1; i < count; ++i) {
    const mapfile::MapPlayerRecord& r = records[static_cast<size_t>(i)];
    gGame.Players[i] = NewPlayer(i);
    cPlayer& p = *gGame.Players[i];
    p.InUse = r.inUse;
    p.Name = r.name;
    p.Race = r.race ? RaceAt(gGame, static_cast<int32_t>(*r.race), "LoadMapFiles") : nullptr;
    p.SetupTables();
    p.Control.flag = r.computer;
    bool human = r.computer == 0;
    if (i == localPlayer) {
      gGame.ConsolePlayer = &p;
      human = true;
    }
    if (!(i == 1 && human))
      for (int32_t k = 0; k < cGame::kPlayerSlots; ++k) {
        gGame.SharedVision[i][k] = gGame.SharedVision[k][i] = false;
        gGame.MinimapSharing[i][k] = gGame.MinimapSharing[k][i] = false;
      }
    gGame.SharedVision[i][i] = gGame.MinimapSharing[i][i] = true;
    if (localPlayer == -1 && gGame.ConsolePlayer == player0 && p.InUse && human)
      gGame.ConsolePlayer = &p;
    p.Povaha = static_cast<int32_t>(r.Povaha);
    p.Penize = static_cast<int32_t>(r.Penize);
    for (int k = 0; k < 4; ++k)
      p.Colour[k] = static_cast<uint8_t>(r.colour >> (8 * k));
    p.Surovina = static_cast<int32_t>(r.Surovina);
    p.tag = r.tag;
    anyRelations = anyRelations || r.relations.has_value();
    ApplyPlayerResearch(p, r);
    p.RegisterMembers();
  }
  if (anyRelations)
    for (int32_t i = 1; i < count; ++i)
      for (int32_t j = 1; j < count; ++j) {
        const mapfile::MapPlayerRecord& r = records[static_cast<size_t>(i)];
        if (!r.relations || !gGame.Players[i]->InUse || !gGame.Players[j]->InUse)
          continue;
        const uint8_t code = (*r.relations)[static_cast<size_t>(j)];
        if (code >= 1 && code <= 3)
          gGame.Relations[i][j] = code - 1;
      }
  if (gGame.ConsolePlayer != player0)
    gWorld.TakeConsoleRaceSense(gGame.ConsolePlayer->Race);
}

void ReadTowns(const MapObjectFile& file) {
  const auto& records = file.Towns();
  const int32_t count = static_cast<int32_t>(records.size());
  gGame.Towns.reset();
  gGame.TownCount = count;
  gGame.Towns = std::make_unique<cRefPtr<cTown>[]>(static_cast<size_t>(count));
  gGame.Towns[0] = AdoptRef(new cTown);
  for (int32_t i = 1; i < count; ++i) {
    const mapfile::MapTownRecord& r = records[static_cast<size_t>(i)];
    gGame.Towns[i] = AdoptRef(new cTown);
    cTown& town = *gGame.Towns[i];
    town.ID = i;
    town.Present = r.inUse;
    town.Name = r.name;
    town.RaceRow = r.race ? RaceAt(gGame, static_cast<int32_t>(*r.race), "LoadMapFiles") : nullptr;
    // An owner outside the player table leaves the town without one.
    town.OwnerPlayer = r.owner && *r.owner < static_cast<uint32_t>(gGame.PlayerCount)
                     ? gGame.Players[static_cast<int32_t>(*r.owner)].Get()
                     : nullptr;
    town.Dane = static_cast<int32_t>(r.hall);
    town.PocetLidi = static_cast<int32_t>(r.PocetLidi);
    town.DuveraLidu = static_cast<int32_t>(r.DuveraLidu);
    town.ixUsedlost = static_cast<int32_t>(r.ixUsedlost);
    town.tag = r.tag;
    town.RegisterMembers();
  }
}

bool IsMineType(const cBuildingType* type) {
  return type != nullptr && ((type->tag & 0x20) != 0 || type->Id == 89);
}

} // namespace

int32_t cMapa::AddDeposit(uint32_t state, int32_t x, int32_t y, int32_t money, int32_t rawMaterial) {
  // Entry 0 is never used, so the table holds kDeposits - 1 deposits.
  if (depositCount + 1 >= kDeposits) {
    Debug("Prilis mnoho lozisek, lozisko na pozici [%d,%d] vynechano\n", x, y);
    return 0;
  }
  const int32_t number = ++depositCount;
  deposits[number] = sDeposit{state, x, y, money, rawMaterial};
  return number;
}

void cMapa::SettleMine(cUnit& unit) {
  cHouse* house = unit.building;
  if (house == nullptr || !IsMineType(house->buildingType))
    return;
  const int32_t type = house->buildingType->Id;
  const int32_t amount = house->tag;
  // The money mines and the raw-material mines carry their deposit in a marked cell block;
  // type 89 is a deposit of its own, other mines keep money without one.
  int32_t code = 0;
  if (type == 89) {
    house->rawMaterial = amount;
    house->mineRecord = AddDeposit(2, unit.cellX, unit.cellY, house->money, house->rawMaterial);
    return;
  }
  if ((house->buildingType->SpecialFlags & 2u) != 0) {
    house->rawMaterial = amount;
    code = kRawDeposit;
  } else {
    house->money = amount;
    if ((house->buildingType->SpecialFlags & 1u) == 0)
      return;
    code = kMoneyDeposit;
  }
  MapCoord p;
  StepDirection(p, house->position[0], house->position[1], kDirSE, 4);
  StepDirection(p, p.x, p.y, kDirSW, 4);
  house->mineRecord = AddDeposit(1, p.x, p.y, house->money, house->rawMaterial);
  int32_t rowX = p.x, rowY = p.y;
  for (int32_t row = 0; row < 8; ++row) {
    int32_t cx = rowX, cy = rowY;
    for (int32_t i = 0; i < 8; ++i) {
      if (!IsInsideMap(cx, cy) || Cell(cx, cy).contents.thing != 0) {
        Fatal("Chybny dul na pozici %dx%d\n", unit.cellX, unit.cellY);
        return;
      }
      Cell(cx, cy).contents.thing = static_cast<int16_t>(-code);
      MapCoord next;
      StepDirection(next, cx, cy, kDirNE, 1);
      cx = next.x, cy = next.y;
    }
    MapCoord next;
    StepDirection(next, rowX, rowY, kDirNW, 1);
    rowX = next.x, rowY = next.y;
  }
  Cell(p.x, p.y).contents.thing = static_cast<int16_t>(code);
}

void cMapa::LoadMapFiles(const std::string& terrainFile, const std::string& objectFile,
                         const std::string& navigationFile, int32_t localPlayer) {
  // 1. Start.
  const Progress progress;
  progress(0);
  // The unload below sets back what a game owns beside the map (the tactical records' serials
  // and the map's generator among it). The effect table keeps no counter: its slot search starts
  // at its first slot every time.
  loading = 1;
  gGame.MapReady = false;
  ViewUnchangedFlag = 0;
  gWorld.overlayCacheFlag = 0;
  UnloadMap();
  // A map loaded for a network game begins the check-point files anew: every computer's files
  // then hold the same map and game, whatever each did before (menus, an earlier game).
  if (gWorld.IsNetworkGame())
    RestartSyncFiles();
  gGame.UnusedText.clear();
  CallHook(gMapLoadHooks.resetInterface);
  gNotes.Reset();
  loading = 1;
  gGame.Timers.MsClock = 0;
  gGame.Timers.GameSecondClock = 0;
  gWorld.freeSlotCursor = 0;
  Debug("LoadMap(%s)\n", terrainFile.c_str());

  // 2-6. The object file: players, relations, towns; the building and soldier sections stay
  // in the file for the object pass.
  MapObjectFile objects;
  if (!objects.Read(objectFile))
    return;
  ReadPlayers(objects, localPlayer);
  for (sDeposit& deposit : deposits)
    deposit = sDeposit();
  depositCount = 0;
  ReadTowns(objects);

  // 7. The terrain file.
  MapTerrainFile terrain;
  if (!terrain.Read(terrainFile))
    return;
  W = terrain.Width();
  H = terrain.Height();
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H + 2; ++y)
      Cell(x, y) = MapCell();
  gWorld.mapHasWalls = 0;
  for (int32_t x = 0; x < W; ++x)
    for (int32_t y = 0; y < H; ++y)
      Cell(x, y).fogged = 1;

  // 8. Terrain pass.
  bool codeReported = false;
  for (int32_t y = 0; y < H; ++y) {
    if (y % 50 == 0)
      progress(10 * y / H);
    for (int32_t x = 0; x < W; ++x) {
      const TerrainCellRecord& record = terrain.Cell(x, y);
      MapCell& cell = Cell(x, y);
      SetTerrainFields(cell, record, TerrainTypeOf(record, codeReported));
      cell.wallTexture = 0;
      cell.wallShape = 0;
    }
  }

  // 9. Object pass.
  MapRecordLoader records(objects);
  bool used[32] = {};
  gWorld.terrainTextures.animateWater = false;
  for (int32_t y = 0; y < H; ++y) {
    if (y % 10 == 0)
      progress(10 + 20 * y / H);
    bool previousCounts = false; // the cell before holds a value that a deposit may take
    for (int32_t x = 0; x < W; ++x) {
      const TerrainCellRecord& record = terrain.Cell(x, y);
      MapCell& cell = Cell(x, y);
      const int type = TerrainTypeOf(record, codeReported);
      SetTerrainFields(cell, record, type);
      used[type] = true;
      if (type < cTerrainTextures::kKinds && gWorld.terrainTextures.largeSets[type].animated)
        gWorld.terrainTextures.animateWater = true;
      const bool thisCounts = previousCounts;
      previousCounts = true;
      switch (record.Kind()) {
      case mapfile::kPlain:
        if (record.reference != 0) {
          cell.wallLight[0] = static_cast<uint8_t>(record.reference & 0xFF);
          cell.wallLight[1] = static_cast<uint8_t>(record.reference >> 8);
        }
        break;
      case mapfile::kWall:
        cell.wallTexture = static_cast<uint8_t>(record.reference & 0xFF);
        if (cell.wallTexture != 0)
          gWorld.mapHasWalls = 1;
        break;
      case mapfile::kPart:
        break;
      case mapfile::kAnchor: {
        const int32_t reference = static_cast<int16_t>(record.reference);
        if (reference < 1) {
          // The saver writes a cell that a thing covers as the thing's negated number: such a
          // cell is kept as it was saved, also where the thing's own anchor was covered by a
          // later thing (which the anchor's walk below would not bring back).
          if (reference < 0 && record.Class() == mapfile::kThing && -reference <= kLoaderMaxThing &&
              gWorld.objekty.definitions[-reference].id == -reference) {
            cell.contents.thing = static_cast<int16_t>(reference);
            cell.contents.thingRow = static_cast<int8_t>(record.FirstOffset());
            cell.contents.thingColumn = static_cast<int8_t>(record.SecondOffset());
          }
          break;
        }
        if (record.Class() == mapfile::kBuilding) {
          // A mine takes its stored amount at once: its deposit entry is numbered in the
          // order of the pass and its block must be free of the things met so far.
          cUnit* building = records.CreateBuilding(record.reference, x, y);
          if (building != nullptr)
            SettleMine(*building);
          break;
        }
        if (record.Class() == mapfile::kSoldier) {
          records.CreateSoldier(record.reference, x, y);
          break;
        }
        if (record.Class() != mapfile::kThing)
          break;
        const int32_t t = reference;
        if (IsEffectThing(t)) {
          // A glowing effect that stands on the cell, tinted.
          if (cShot* shot = gWorld.shots.AddShot(x, y, 122 + (t - 1270), x, y, 0, 0, 0, 0, 1, -1, 1)) {
            shot->drawMode = 1;
            shot->tintR = 255.0f;
            shot->tintG = 50.0f;
            shot->tintB = 100.0f;
            shot->tintA = 70.0f;
          }
          previousCounts = false;
          break;
        }
        if (t == kLoaderSpecialObject) {
          CallHook(gMapLoadHooks.addSpecialObjectTrigger, x, y, gGame.ConsolePlayer->ID);
          previousCounts = false;
          break;
        }
        if (t > kLoaderMaxThing) {
          Fatal("Invalid object at position %dx%d\n", x, y);
          return;
        }
        if (t == kMoneyDeposit || t == kRawDeposit) {
          const int32_t amount = x > 0 && thisCounts ? terrain.Cell(x - 1, y).reference : 0;
          if (amount == 0)
            Debug("PenizeNeboSurovina v objektu na pozici [%d,%d] = %d\n", x, y, amount);
          AddDeposit(1, x, y, t == kMoneyDeposit ? amount : 0, t == kRawDeposit ? amount : 0);
        }
        const sObjectDefinition& definition = gWorld.objekty.definitions[t];
        VisitThingCells(x, y, definition.Size_LT, definition.Size_RT, true,
                        [&](int32_t cx, int32_t cy, int32_t, int32_t) {
                          Cell(cx, cy).contents.thing = static_cast<int16_t>(-t);
                        });
        cell.contents.thing = static_cast<int16_t>(t);
        cell.contents.thingRow = static_cast<int8_t>(record.FirstOffset());
        cell.contents.thingColumn = static_cast<int8_t>(record.SecondOffset());
        if (definition.kind == 4)
          cell.contents.thingHitPoints = cell.remembered.thingHitPoints = 40;
        else if (definition.kind == 5)
          cell.contents.thingHitPoints = cell.remembered.thingHitPoints = 120;
        break;
      }
      }
    }
  }

  // 10. The yields of the mines the object pass created.
  for (cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
    cHouse* house = unit->building;
    if (house == nullptr || !IsMineType(house->buildingType))
      continue;
    const sObjectDefinition* shown = unit->CurrentAnimation();
    const sObjectDefinition* first = house->buildingType->ObjectDefs[0];
    int32_t divisor = 14 - ((shown ? shown->id : 0) - (first ? first->id : 0));
    if (divisor <= 0)
      divisor = 1;
    house->stockStep = house->tag / divisor;
    house->tag = 0;
  }

  // 11. The rest of the terrain file: the view centre stays unused; the terrain names.
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
  for (int type = 1; type <= mapfile::kTerrainCodes; ++type)
    terrainChoices[type] = TerrainChoice{terrain.Type(type).name, terrain.Type(type).flag};
  ReloadTerrainExTextures();

  // 12. The phase table, from fixed seeds: the same for every map, so it is drawn once.
  static const std::vector<uint8_t> phases = [] {
    std::vector<uint8_t> table(kPhaseSide * kPhaseSide);
    RuntimeSrand(12345);
    for (int32_t n = 0; n < kPhaseSide * kPhaseSide; ++n)
      table[(n % kPhaseSide) * kPhaseSide + n / kPhaseSide] = static_cast<uint8_t>(RuntimeRand());
    return table;
  }();
  static_assert(sizeof(PhaseTable) == kPhaseSide * kPhaseSide);
  std::memcpy(PhaseTable, phases.data(), sizeof(PhaseTable));
  RuntimeSrand(12387);
  gWorld.objekty.ClearLoadedMarks();

  // 13. Player characters.
  for (int32_t i = 1; i < gGame.PlayerCount; ++i) {
    const int32_t character = gGame.Players[i]->Povaha;
    if (character != 2 && character != 3)
      continue;
    for (int32_t j = 1; j < gGame.PlayerCount; ++j)
      gGame.Relations[i][j] = gGame.Relations[j][i] = kRelationNeutral;
    const int32_t console = gGame.ConsolePlayer->ID;
    if (character == 3)
      gGame.Relations[i][console] = gGame.Relations[console][i] = kRelationAllied;
  }

  // 14. Terrain post-passes.
  RecomputeTerrainShading(nullptr);
  AssignTerrainTransitions();
  AssignWallPieces();

  // 15. Every thing must name a definition with a footprint.
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const int32_t v = std::abs(Cell(x, y).contents.thing);
      if (v == 0)
        continue;
      const sObjectDefinition& definition = gWorld.objekty.definitions[v];
      if (definition.id != v || definition.Size_LT == 0 || definition.Size_RT == 0) {
        Fatal("Invalid object at position %dx%d\n", x, y);
        return;
      }
    }

  // 16. Part coordinates inside each footprint.
  for (int32_t y = 0; y < H; ++y) {
    if (y % 50 == 0)
      progress(30 + 5 * y / H);
    for (int32_t x = 0; x < W; ++x) {
      const int32_t v = Cell(x, y).contents.thing;
      if (v <= 0)
        continue;
      const sObjectDefinition& definition = gWorld.objekty.definitions[v];
      VisitThingCells(x, y, definition.Size_LT, definition.Size_RT, false,
                      [&](int32_t cx, int32_t cy, int32_t row, int32_t column) {
                        if ((cx == x && cy == y) || !IsInsideMap(cx, cy))
                          return;
                        Cell(cx, cy).contents.thingRow = static_cast<int8_t>(row);
                        Cell(cx, cy).contents.thingColumn = static_cast<int8_t>(column);
                      });
    }
  }

  // 17. What the console player remembers: everything as loaded.
  for (int32_t x = 0; x < W; ++x) {
    if (x % 50 == 0)
      progress(35 + 5 * x / W);
    for (int32_t y = 0; y < H; ++y) {
      MapCell& cell = Cell(x, y);
      cell.rememberedTerrain = cell.terrain;
      cell.remembered.thing = cell.contents.thing;
      cell.remembered.thingRow = cell.contents.thingRow;
      cell.remembered.thingColumn = cell.contents.thingColumn;
      cell.remembered.thingHitPoints = cell.contents.thingHitPoints;
    }
  }

  // 18-19. Sight of the units the console player is not hostile to; every unit refreshed. The
  // minimap's scales are 0 meanwhile: what the fog hooks draw lands on its pixel (0, 0).
  gWorld.littleMap.ZeroScalesUntilRemade();
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    if (slot % 50 == 0)
      progress(40 + 5 * slot / 1000);
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.IsAlive() && unit.RelationToConsole())
      unit.UpdateSight(true, -1, -1, -1, -1);
  }
  for (int32_t slot = 1; slot < cObjekty::kFirstProbeSlot; ++slot) {
    if (slot % 50 == 0)
      progress(45 + 5 * slot / 1000);
    cUnit& unit = gWorld.objekty.units[slot];
    if (unit.IsAlive())
      unit.TakeDamage(nullptr);
  }

  // 20-22. The computer player's data, transitions again, the building clusters.
  PrepareComputerPlayerData(terrainFile, navigationFile, progress);
  AssignTerrainTransitions();
  // The new map fades in from black over four seconds.
  gDarkening = 0.0f;
  gDarkeningChange = 0.25f;
  gAiBaseClusters.Rebuild();
  for (int32_t i = 0; i < gGame.PersonTypeCount; ++i) {
    // The computer player's damage tallies of each person type start again at 0.
    if (gGame.PersonTypes && gGame.PersonTypes[i] && gGame.PersonTypes[i]->Id != 0)
      gGame.PersonTypes[i]->DamageDealtByType = gGame.PersonTypes[i]->DamageTakenByType = 0;
    if (i % 5 == 0)
      progress(85 + 5 * i / gGame.PersonTypeCount);
  }
  for (int32_t i = 1; i < gGame.PlayerCount; ++i)
    if (gGame.Players[i]->InUse)
      gGame.Players[i]->RankAvailablePersonTypes();

  // 23. Finish.
  gGame.MapReady = true;
  RebuildBuildingAreaGrid();
  FloodFillWaterBodies();
  CallHook(gMapLoadHooks.setCommandMode, 0);
  for (int32_t kind = 0; kind < 32; ++kind)
    if (used[kind]) {
      progress(90 + 10 * kind / 32);
      gWorld.terrainTextures.ReloadType(kind);
    }
  if (gWorld.mapHasWalls)
    gWorld.walls.Reload();
  // The world's own view textures; the interface has no optional textures to make resident.
  gWorld.ReloadViewTextures();
  ClearPathSearchGrids();
  gGame.PrepareLevel();
  gGame.Unpause();
  for (auto& unitBytes : gWorld.slotAcknowledged)
    for (uint8_t& b : unitBytes)
      b = 0;
  loading = 0;
  gWorld.zoom.CenterOn(10, 10);
  gGame.GameRunning = true;
  gWorld.gameRunning = 1;
  CallHook(gMapLoadHooks.endLoadingPaper);
}
