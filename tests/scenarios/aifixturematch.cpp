// A whole game between two computer players, headless: rule tables for two races and a 128 x 128
// map with one town in each of two opposite corners (a hall, a storehouse, a barracks, a few
// workers and soldiers, wood and a mine deposit near), loaded through the game's loaders, then
// STEPS game steps as the main loop runs them (the game step, then the local creation
// requests). Usage:
//
//   ai_fixture_match SEED STEPS OUTDIR [--first SEED:STEPS[:other]] [--split S] [--save-at S] [--load FILE]
//
// (the options of scenarios/matchsave.h, with one save point).
//
// writes OUTDIR/checkpoints (the check points of the run, as the recorder's blocks) and
// OUTDIR/match.sav (the game at the end, through the game's writer), and prints a digest of both
// and three counts: buildings created on the players' requests, units produced, and attack
// orders given against the other player's units.
//
// --first plays another game before it in the same process: the same map, or with "other" a
// smaller map with the towns elsewhere, from its own seed for its own number of steps; its check
// points are not kept. --split S ends the check points of the first S steps in
// OUTDIR/checkpoints.head and records the rest in OUTDIR/checkpoints. --save-at S does the same
// and saves the game at that step in OUTDIR/at-S.sav; both print the save point's line.
// --load FILE starts from the saved game in place of the map (the seed is then not used); the
// rules and maps are those the program writes.
#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/mapa.h"
#include "SGO/mapfile.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "SGO/worldupdate.h"
#include "ai/astar.h"
#include "fixtures/manualclock.h"
#include "fixtures/mapfilewriter.h"
#include "fixtures/ruletables.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "main/gamesteptimer.h"
#include "platform/runtimerandom.h"
#include "scenarios/matchsave.h"
#include "utils/appservices.h"
#include "utils/timer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using fixtures::MapFileWriter;
using fixtures::RecordBytes;
using mapfile::MakeContentWord;
using mapfile::MakeGroundWord;

constexpr int32_t kSize = 128;

// The path search slices its work by the high-resolution clock: a frequency of 0 leaves only its
// node and step budgets, the same in every run.
class SteadyClock : public fixtures::ManualClock {
public:
  uint64_t HighResFrequency() override { return 0; }
};

// The object definitions the rows name: eight facings of each animation of the people, the
// buildings' pictures, a tree with its felled stages and the deposits.
constexpr int32_t kStandPictures = 1000, kWalkPictures = 1008, kAttackPictures = 1016, kDeathPictures = 1024,
                  kWorkPictures = 1032, kDefencePictures = 1040;
constexpr int32_t kHallPicture = 1100, kSmallPicture = 1101;
constexpr int32_t kTree = 970, kMoneyDeposit = 232;
// The effect of the shots: a projectile stepping every 40 ms.
constexpr int32_t kArrowEffect = 1;

// The rows of one race: person and building ids.
// Race 1 fells trees for its raw material; race 2 gathers only money. The mines' type ids are the
// ones the game takes for money mines.
struct RaceRows {
  int32_t race, worker, loaded, melee, ranged;
  int32_t hall, dwelling, barracks, mine, store;
};
constexpr RaceRows kRaces[2] = {{1, 11, 12, 13, 14, 21, 22, 23, 43, 24}, {2, 31, 32, 33, 34, 25, 26, 27, 53, 28}};

void DefinePictures(fixtures::TestMap& map) {
  for (int32_t first : {kStandPictures, kWalkPictures, kAttackPictures, kDeathPictures, kWorkPictures,
                        kDefencePictures})
    for (int32_t i = 0; i < 8; ++i) {
      sObjectDefinition& d = map.Define(first + i, 3, false, 1, 1);
      if (first == kAttackPictures || first == kWorkPictures || first == kDeathPictures) {
        d.Anim_Count = 8;
        if (first == kAttackPictures) {
          // The shooters' arrow.
          d.Id_Efect = kArrowEffect;
          d.Faze = 2;
          d.Anim_X = 2;
          d.Anim_Y = 6;
        }
      }
    }
  map.Define(kHallPicture, 2, false, 3, 3);
  map.Define(kSmallPicture, 2, false, 2, 2);
  map.Define(kTree, 1, false);
  for (int32_t id = 122; id <= 134; ++id)
    map.Define(id, 0, true);
  map.Define(kMoneyDeposit, 0, true, 8, 8);
  map.Define(233, 0, true);
}

void WriteRuleTables() {
  fixtures::RuleTableSet set;
  for (const RaceRows& r : kRaces) {
    const std::string race = std::to_string(r.race);
    set.races.AddRow({{"Id", race},
                      {"Name", "race" + race},
                      {"Id_Work", std::to_string(r.worker)},
                      {"Id_WorkBag", std::to_string(r.loaded)}});
    const auto person = [&](int32_t id, const char* type, const char* attack, const char* range,
                            const char* price, bool barracks) {
      std::map<std::string, std::string> row{{"Id", std::to_string(id)},
                                             {"Id_Race", race},
                                             {"Type", type},
                                             {"Name", "p" + std::to_string(id)},
                                             {"UtoC", attack},
                                             {"ObrC", "1"},
                                             {"Zivotu", "40"},
                                             {"Cas", "25"},
                                             {"Doba", "1"},
                                             {"Cena", price},
                                             {"Cena_Surov", "5"},
                                             {"Dohled", "8"},
                                             {"Penize", "10"},
                                             {"Surovina", "10"},
                                             {"Max_dostr", range},
                                             {"Id_obj_pos", std::to_string(kStandPictures)},
                                             {"Id_obj_chu", std::to_string(kWalkPictures)},
                                             {"Id_obj_uto", std::to_string(kAttackPictures)},
                                             {"Id_obj_smr", std::to_string(kDeathPictures)},
                                             {"Id_obj_spe", std::to_string(kWorkPictures)},
                                             {"Id_obj_obr", std::to_string(kDefencePictures)},
                                             {"ata_Ground", "T"},
                                             {"ata_Build", "T"},
                                             {"Typ_human", "T"}};
      if (barracks)
        row["vKasarnach"] = "T";
      if (std::string(range) != "1")
        row["Strili"] = "1";
      set.persons.AddRow(row);
    };
    person(r.worker, "1", "2", "1", "20", false);
    person(r.loaded, "1", "2", "1", "20", false);
    person(r.melee, "2", "6", "1", "40", true);
    person(r.ranged, "2", "4", "6", "50", true);
    const auto building = [&](int32_t id, int32_t picture, uint32_t tag, const char* price, const char* time) {
      set.buildings.AddRow({{"Id", std::to_string(id)},
                            {"Id_Race", race},
                            {"Name", "b" + std::to_string(id)},
                            {"ID_OBJECT", std::to_string(picture)},
                            {"Doba", time},
                            {"Zivotu", "400"},
                            {"Cena", price},
                            {"Cena_Surov", "20"},
                            {"Dohled", "8"},
                            {"tag", std::to_string(tag)},
                            {"use_osada", "T"},
                            {"Opravovat", "T"}});
    };
    building(r.hall, kHallPicture, 0x4, "200", "2");
    building(r.store, kSmallPicture, 0x200, "80", "1");
    building(r.dwelling, kSmallPicture, 0x1, "60", "1");
    building(r.barracks, kSmallPicture, 0x10, "100", "1");
    building(r.mine, kSmallPicture, 0, "80", "1");
  }
  // Every effect the game starts on its own (blood, corpses, fire, pick-ups) has a row, as in the
  // program's tables: a saved game names its shots' rows, and a load refuses one not loaded.
  for (int32_t id = 1; id < cEfects::kCapacity; ++id)
    set.effects.AddRow({{"Id", std::to_string(id)},
                        {"Rychlost", "1"},
                        {"Cas", "40"},
                        {"Vrstva", "2"},
                        {"Alpha", "255"},
                        {"Strela", id == kArrowEffect ? "T" : "F"}});
  set.Write();
}

// A player record up to its limits: in use, name, race, computer control, money, colour, raw
// material, all relations hostile but to itself, every upgrade and building allowed.
RecordBytes PlayerRecord(const std::string& name, int32_t race, int32_t self) {
  RecordBytes r;
  r.U8(1).Name(name).U32(static_cast<uint32_t>(race)).U8(1).U32(0).U32(3000).U32(0x4080c0).U32(1000).U32(0);
  std::string relations(101, '\0');
  relations[static_cast<size_t>(self)] = 2;
  r.Raw(relations);
  r.Raw(std::string(1001, '\0'));
  r.Raw(std::string(1001, '\3'));
  for (uint32_t limit : {12u, 30u, 40u, 0u, 0u})
    r.U32(limit);
  r.Raw(std::string(501, '\3'));
  return r;
}

// The match's map, or the other map of a game played before it: 112 x 112, the towns further in.
void WriteMap(bool other) {
  const int32_t kSize = other ? 112 : ::kSize;
  const int32_t inset = other ? 6 : 0;
  MapFileWriter w;
  w.SetRecordSize(MapFileWriter::kPlayers, 158 + 1001 + 1001 + 20 + 501);
  w.AddRecord(MapFileWriter::kPlayers, PlayerRecord("Sever", 1, 1));
  w.AddRecord(MapFileWriter::kPlayers, PlayerRecord("Jih", 2, 2));
  w.SetSize(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      w.SetCell(x, y, MakeGroundWord(1, x % 4, 0, (x * 7 + y * 3) % 8));
  w.SetRecordSize(MapFileWriter::kSoldiers, 96);
  // A building or soldier stands where the terrain's cell names its record by ordinal.
  uint16_t buildings = 0, soldiers = 0;
  for (int32_t side = 0; side < 2; ++side) {
    const RaceRows& r = kRaces[side];
    // The first base lies toward the top left, the second toward the bottom right.
    const int32_t bx = side == 0 ? 24 + inset : kSize - 28 - inset, by = side == 0 ? 30 + inset : kSize - 34 - inset;
    const int32_t dir = side == 0 ? 1 : -1;
    // The hall is the first of the side's three buildings (ordinals count from 1).
    const uint32_t hall = static_cast<uint32_t>(side * 3 + 1);
    w.AddRecord(MapFileWriter::kTowns, RecordBytes()
                                           .U8(1)
                                           .Name(side == 0 ? "Horni" : "Dolni")
                                           .U32(static_cast<uint32_t>(r.race))
                                           .U32(static_cast<uint32_t>(side + 1))
                                           .U32(hall)
                                           .U32(20)
                                           .U32(50)
                                           .U32(1)
                                           .U32(0));
    const auto building = [&](int32_t type, int32_t x, int32_t y) {
      w.AddRecord(MapFileWriter::kBuildings, RecordBytes()
                                                 .U8(1)
                                                 .U32(static_cast<uint32_t>(type))
                                                 .U32(0)
                                                 .U32(static_cast<uint32_t>(side + 1))
                                                 .I32(x)
                                                 .I32(y)
                                                 .U8(100)
                                                 .U32(0)
                                                 .U8(100));
      w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kBuilding),
                ++buildings);
    };
    building(r.hall, bx, by);
    building(r.barracks, bx + 8 * dir, by + 2);
    building(r.store, bx - 2 * dir, by + 5);
    const auto soldier = [&](int32_t type, int32_t x, int32_t y) {
      w.AddRecord(MapFileWriter::kSoldiers, RecordBytes()
                                                .U8(1)
                                                .U32(static_cast<uint32_t>(type))
                                                .U32(static_cast<uint32_t>(side + 1))
                                                .U32(0)
                                                .I32(x)
                                                .I32(y)
                                                .Name("")
                                                .I32(-1)
                                                .I32(-1)
                                                .I32(-1)
                                                .U32(0)
                                                .U32(0)
                                                .I32(-1)
                                                .U32(255)
                                                .I32(100)
                                                .I32(0)
                                                .I32(0)
                                                .U8(1)
                                                .U8(0)
                                                .U8(0)
                                                .U8(0));
      w.SetCell(x, y, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kSoldier),
                ++soldiers);
    };
    for (int32_t i = 0; i < 4; ++i)
      soldier(r.worker, bx - 3 * dir + i, by + 8);
    for (int32_t i = 0; i < 3; ++i)
      soldier(r.melee, bx + 4 * dir + i, by + 10);
    soldier(r.ranged, bx + 4 * dir, by + 12);
    // Wood behind the base and a money deposit beside it.
    for (int32_t i = 0; i < 24; ++i) {
      const int32_t tx = bx - (8 + i % 6) * dir, ty = by - 6 + (i / 6) * 3 + (i % 2);
      w.SetCell(tx, ty, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
                kTree);
    }
    const int32_t mx = bx + 2 * dir, my = by + 18;
    w.SetCell(mx - 1, my, MakeGroundWord(1, 0, 0, 0), 0, 2000);
    w.SetCell(mx, my, MakeGroundWord(1, 0, 0, 0), MakeContentWord(mapfile::kAnchor, 0, 0, mapfile::kThing),
              kMoneyDeposit);
  }
  w.SetView(kSize / 2, kSize / 2);
  if (other)
    w.Write("other.map", "other.sav0");
  else
    w.Write("match.map", "match.sav0");
}

uint64_t Digest(const std::string& bytes) {
  scenarios::Fnv1a digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.value;
}

// What the run counts: every unit by its slot and serial, and every attack a soldier was given.
struct MatchCounts {
  std::set<std::pair<int32_t, uint32_t>> buildings, soldiers;
  std::set<std::pair<int32_t, uint32_t>> startBuildings, startSoldiers;
  std::set<std::pair<int32_t, int32_t>> attacks;

  void Scan(bool start) {
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive())
        (start ? startBuildings : buildings).insert({static_cast<int32_t>(unit->slotIndex), unit->serial});
    for (cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (!unit->IsAlive() || unit->soldier == nullptr)
        continue;
      (start ? startSoldiers : soldiers).insert({static_cast<int32_t>(unit->slotIndex), unit->serial});
      const cPlayer* owner = unit->soldier->OwnerPlayer;
      const auto attack = [&](const UnitMicroOp& order) {
        if (order.code != 17 && order.code != 23)
          return;
        // Healing, repairing, converting and occupying go through the same orders with flags.
        if (((order.argA >> 16) & 0x0300) != 0)
          return;
        const int32_t target = static_cast<int32_t>(order.argA & 0xFFFF);
        if (target <= 0 || target >= kUnitTableSlots)
          return;
        const cPlayer* other = gWorld.objekty.units[target].GetOwner();
        if (other != nullptr && owner != nullptr && other != owner)
          attacks.insert({static_cast<int32_t>(unit->slotIndex), target});
      };
      attack(unit->orders.running);
      for (int32_t i = 0; i < unit->orders.count; ++i)
        attack(unit->orders.Waiting(i));
    }
  }
  size_t NewBuildings() const {
    size_t n = 0;
    for (const auto& b : buildings)
      n += startBuildings.count(b) == 0 ? 1 : 0;
    return n;
  }
  size_t NewSoldiers() const {
    size_t n = 0;
    for (const auto& s : soldiers)
      n += startSoldiers.count(s) == 0 ? 1 : 0;
    return n;
  }
};

// With AI_MATCH_TRACE set, a line a player every 500 steps on stderr: money, raw material,
// soldiers, buildings (and how many stand unfinished), the planner's pass and its buildings by
// type and cell.
void Trace(int32_t step) {
  for (int32_t p = 1; p <= 2; ++p) {
    const cPlayer* player = gGame.PlayerAt(p);
    if (player == nullptr)
      continue;
    int32_t soldiers = 0, unfinished = 0;
    std::string buildings;
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      soldiers += unit->IsAlive() && unit->soldier != nullptr && unit->soldier->OwnerPlayer == player ? 1 : 0;
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->GetOwner() == player) {
        const cHouse& house = *unit->building;
        unfinished += house.info[0].buildCounter != house.buildingType->Doba ? 1 : 0;
        buildings += " " + std::to_string(house.buildingType->Id) + "@" + std::to_string(house.position[0]) + "," +
                     std::to_string(house.position[1]);
      }
    std::fprintf(stderr, "step %d player %d money %d raw %d soldiers %d unfinished %d pass %d buildings%s\n", step, p,
                 player->Penize, player->Surovina, soldiers, unfinished, player->PlannerPass, buildings.c_str());
  }
}

} // namespace

namespace {

// A fixed frame rate, with the history full of it, slices the route search alike in every run;
// a new game starts the history empty, as the program's start does.
void SteadyFrameRate() {
  gGameClock.fps = 25;
  std::fill(std::begin(gFpsHistory), std::end(gFpsHistory), 25.0f);
}

// A game from the map: loaded as the map native loads it, with the limits the match sets and the
// seed given after the load.
void StartFromMap(bool other, uint32_t seed) {
  const std::string stem = other ? "other" : "match";
  RuntimeSrand(seed);
  gWorld.mapa.LoadMapFiles(stem + ".map", stem + ".sav0", stem + ".nav", -1);
  gGame.Unpause();
  SteadyFrameRate();
  for (int32_t p = 1; p <= 2; ++p)
    if (cPlayer* player = gGame.PlayerAt(p)) {
      player->MaxUnitsCount = 30;
      player->MaxWorkersCount = 12;
      player->MaxHousesCount = 16;
    }
  RuntimeSrand(seed);
}

void Step() {
  GameStep(nullptr);
  RunLocalNetObjectCreations();
}

// The check points go to a file whole or the run fails: a file cut short by a full disk would
// pass for a match that went another way.
bool WriteWholeFile(const char* name, const std::string& bytes) {
  std::ofstream file(name, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (file)
    return true;
  std::fprintf(stderr, "ai_fixture_match: %s could not be written whole\n", name);
  return false;
}

bool ParseFirst(const std::string& text, uint32_t& seed, int32_t& steps, bool& other) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos)
    return false;
  seed = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  steps = std::atoi(text.c_str() + colon + 1);
  const size_t second = text.find(':', colon + 1);
  other = second != std::string::npos && text.substr(second + 1) == "other";
  return steps >= 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ai_fixture_match SEED STEPS OUTDIR [--first SEED:STEPS[:other]] %s\n",
                 scenarios::kMatchSaveUsage);
    return 2;
  }
  const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const int32_t steps = std::atoi(argv[2]);
  const std::string out = argv[3];
  scenarios::MatchSaveOptions options;
  for (int i = 4; i < argc; ++i)
    if (const int taken = scenarios::TakeMatchSaveOption(argc, argv, i, options); taken <= 0) {
      if (taken == 0)
        std::fprintf(stderr, "ai_fixture_match: unknown option %s\n", argv[i]);
      return 2;
    }
  bool firstOther = false;
  uint32_t firstSeed = 0;
  int32_t firstSteps = 0;
  const bool first = !options.first.empty();
  if (first && !ParseFirst(options.first, firstSeed, firstSteps, firstOther)) {
    std::fprintf(stderr, "ai_fixture_match: --first takes SEED:STEPS[:other], not %s\n", options.first.c_str());
    return 2;
  }
  // One save point: the check points are cut there into the head and the rest.
  if (options.points.size() > 1) {
    std::fprintf(stderr, "ai_fixture_match: one save point at most\n");
    return 2;
  }
  const int64_t split = options.points.empty() ? -1 : options.points.front();
  std::string load = options.load;
  // The game reads its files by names below the run folder: the saved game comes in as a copy.
  const std::string savedCopy = load.empty() ? std::string() : out + "/loaded.sav";
  if (!load.empty()) {
    std::error_code error;
    std::filesystem::copy_file(load, savedCopy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "ai_fixture_match: cannot copy %s\n", load.c_str());
      return 2;
    }
    load = "loaded.sav";
  }
  if (chdir(out.c_str()) != 0) {
    std::fprintf(stderr, "ai_fixture_match: cannot enter %s\n", out.c_str());
    return 2;
  }
  StartDirectory = ".";
  SteadyClock clock;
  platform::SetClockSource(&clock);
  InitAStarNodePool();
  RegisterGameTimerCallbacks(gGame.Timers);
  fixtures::TestMap map{1, 1, fixtures::OnWorldMap{}};
  map->InitMapWorkBuffers();
  DefinePictures(map);
  WriteRuleTables();
  LoadAllGameTables(gGame);
  gWorld.efects.LoadAll("DATA/efects.dbf");
  // The maps of a folder that has them stay, with the navigation files their first loads made.
  if (::access("match.map", F_OK) != 0) {
    WriteMap(false);
    WriteMap(true);
  }
  gLocalComputerId = 0;

  if (first) {
    StartFromMap(firstOther, firstSeed);
    for (int32_t step = 0; step < firstSteps; ++step)
      Step();
  }
  if (!load.empty()) {
    if (!ReadSavedGame(load)) {
      std::fprintf(stderr, "ai_fixture_match: the saved game %s could not be read\n", load.c_str());
      return 1;
    }
    SteadyFrameRate();
  } else {
    StartFromMap(false, seed);
  }

  const bool trace = std::getenv("AI_MATCH_TRACE") != nullptr;
  MatchCounts counts;
  counts.Scan(true);
  std::string checkpoints;
  {
    std::optional<fixtures::SyncCapture> capture;
    capture.emplace();
    for (int32_t step = 0; step < steps; ++step) {
      if (step == split) {
        if (!WriteWholeFile("checkpoints.head", capture->Take()))
          return 1;
        capture.reset();
        if (!scenarios::ReachSavePoint(options, step, "ai_fixture_match"))
          return 1;
        capture.emplace();
      }
      Step();
      if ((step & 1) != 0)
        counts.Scan(false);
      if (trace && step % 500 == 0)
        Trace(step);
    }
    checkpoints = capture->Take();
  }
  if (!WriteWholeFile("checkpoints", checkpoints))
    return 1;
  if (!WriteSavedGame("match.sav")) {
    std::fprintf(stderr, "ai_fixture_match: the saved game could not be written\n");
    return 1;
  }
  const std::string saved = fixtures::ReadWholeFile("match.sav");
  std::printf("digest %016llx %016llx\n", static_cast<unsigned long long>(Digest(checkpoints)),
              static_cast<unsigned long long>(Digest(saved)));
  std::printf("buildings %zu\nunits %zu\nattacks %zu\n", counts.NewBuildings(), counts.NewSoldiers(),
              counts.attacks.size());
  return 0;
}
