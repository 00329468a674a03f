// A whole game of the default content, headless, in this process through the program's own
// start-up and main loop: the menus' clicks open a map of the pack, the game runs at its fastest
// speed on the stepped clock, and the game is read between the loop's turns. Usage:
//
//   ai_match MAP SEED OUTDIR MINUTES [--memory EVERY] [--past-the-end] [--first MAP:MINUTES]
//            [--split S[,S...]] [--save-at S[,S...]] [--load FILE]
//
// MAP is a map of the pack's single-player list (skirmish1-ai, reka, reka-ai, kriz, kriz-ai); on
// a map with a console player that player stays idle. OUTDIR becomes the run folder (the pack,
// PROFILES/, SCRIPT/), the check points of the run are digested as they are recorded, and the run
// ends when the end of the match shows on a paper or MINUTES game minutes (1,500 game steps each:
// a minute at the normal speed) have passed. It prints, one a line, in game minutes with one
// decimal:
//
//   barracks P M     the first finished barracks of player P
//   attack P M       the first hit of a soldier of P on a unit of another side inside that side's
//                    town area
//   loss P M         the first building of P lost
//   buildings P N    the buildings P finished on its own, units P N the units it made
//   made P T N       N units of person type T made by P; built P T N, N buildings of type T
//   hero P T M       the first hero of person type T that P hired; heroes P N, the heroes it hired
//   cast P F N M     N spell casts of P of the family F (shot, timed, change, weather), the first
//                    at M; spell P S N, N casts of spell S (a cast: the caster's next-cast time
//                    moved on, the spell that of its cast micro-operation or order last seen)
//   research P U M   the research of upgrade U of P finished; upgrade P U M, the upgrade applied
//   end M PAPER      when the match ended (PAPER: defeat, victory, over or none)
//   winner P         the one side still holding a town hall (0 for none)
//
// and "digest X N": the digest of the check points and their length in bytes; the first 16 MB
// of them are left in OUTDIR/checkpoints-head.
//
// With --memory EVERY, a line "memory M KB S" every EVERY game minutes (and at the end): the
// process's resident memory in kB at game minute M (/proc/self/statm) and the seconds of real
// time since the match began, for a long run's check that the game does not grow. With
// --past-the-end the run goes on after the end paper shows, the remaining side's computer player
// still at work, until MINUTES have passed; the end line gives the minute the paper showed.
//
// The saved-game options are those of scenarios/matchsave.h. --first MAP:MINUTES plays that map
// of the list for MINUTES game minutes before, then leaves it through the in-game menu's "Main
// menu" and its "Yes". --split and --save-at make save points between the main loop's turns, at
// the first turn that finds the world update count at S or beyond (--save-at saves the game
// there, as the save menu does, into OUTDIR/at-S.sav). --load FILE puts the file into the
// profile's folder and loads it through the main menu's "Load" and the list's first game.
//
// The game's check points are also followed from points on: from the start of the match (the
// first game step after the game before, if any) and from each save point. From its point on,
// each follows the first game step's record of its clock (from the start, the first whose clock
// is not the step's before and 40: the menus step the clock too) and every record after it up to
// the end of the match, without the name entries and the sequence numbers (which count the menus
// and the games before). It prints
//
//   continued FROM CLOCK AT DIGEST RECORDS
//
// at the first step of every 10 game seconds (10,000 on the game clock) after its first: FROM is
// "start" or the save point S, CLOCK the game clock of its first step, AT that of the step, and
// DIGEST (FNV-1a, in decimal) and RECORDS the records before it; then "continued FROM CLOCK end
// LAST" with the clock of the last step followed. The records (8 bytes each: tag, line, value) of
// the first 8 MB are left in OUTDIR/continued-FROM.
#include "fixtures/contentinput.h"
#include "Kelmarod/game.h"
#include "Kelmarod/gamestep.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/upgrade.h"
#include "Kelmarod/town.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "SGO/sitequeries.h"
#include "SGO/units.h"
#include "main/mainloop.h"
#include "main/startup.h"
#include "papers2/book.h"
#include "papers2/comtext.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/paper.h"
#include "platform/ui/inputscript.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "scenarios/matchsave.h"
#include "utils/dbgsync.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kStepsPerMinute = 1500;
// The cast micro-operation, the cast order and the command that starts the micro-operation (the
// spell in the high half of their second arguments).
constexpr uint8_t kCastMicroOp = 6, kCastOrder = 24, kCastCommand = 8;

// The family of a spell by the behaviour its Id chooses: shots and damage, timed and area spells,
// summons, shape changes and conversions, weather.
const char* SpellFamily(int32_t spell) {
  switch (spell) {
  case 1: case 9: case 19: case 23: case 25: case 26: case 27:
    return "shot";
  case 2: case 7: case 10: case 12: case 13: case 14: case 21: case 31: case 32: case 33:
    return "timed";
  case 4: case 6: case 8: case 22:
    return "weather";
  default:
    return spell > 0 && spell <= 42 ? "change" : "unknown";
  }
}
constexpr uint32_t kBarracksTag = 0x10, kHallTag = 0x4;

// The list's buttons at 800 x 600 (the menus stand at (200, 120)): "Single player", then the map.
struct MapButton {
  const char* name;
  int32_t x, y;
  int32_t sides;
};
constexpr MapButton kMaps[] = {{"skirmish1-ai", 400, 290, 2},
                               {"reka", 300, 335, 2},
                               {"reka-ai", 500, 335, 2},
                               {"kriz", 300, 380, 4},
                               {"kriz-ai", 500, 380, 4}};

int64_t Steps() { return gGame.Timers.MsClock / 40; }
double Minutes() { return static_cast<double>(Steps()) / kStepsPerMinute; }

platform::NullBackend& Backend() {
  return dynamic_cast<platform::NullBackend&>(platform::CurrentWindowBackend());
}

bool Play(const std::string& text) {
  platform::InputScript script;
  std::string error;
  if (!platform::ParseInputScript(text, &script, &error)) {
    std::fprintf(stderr, "ai_match: %s\n", error.c_str());
    return false;
  }
  Backend().PlayFromNow(script);
  return true;
}

int32_t OwnerIndex(const cUnit& unit) {
  const cPlayer* owner = unit.GetOwner();
  return owner != nullptr ? owner->ID : 0;
}

bool Finished(const cHouse& house) {
  return house.buildingType != nullptr && house.info[0].buildCounter == house.buildingType->Doba;
}

bool HasHall(int32_t player) {
  for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
    if (unit->IsAlive() && unit->building != nullptr && OwnerIndex(*unit) == player &&
        Finished(*unit->building) && (unit->building->buildingType->tag & kHallTag) != 0)
      return true;
  return false;
}

// Which end paper shows: the text of one of the papers holds the defeat, victory or end-of-match
// text of the language table.
struct EndTexts {
  static constexpr std::pair<const char*, const char*> kKinds[] = {
      {"lDefeat", "defeat"}, {"lVictory", "victory"}, {"lMatchOver", "over"}};
  // Looked up once, when the match has begun (the language stays): the match looks for the
  // paper after every turn of the main loop.
  std::string texts[std::size(kKinds)] = {LangText(kKinds[0].first), LangText(kKinds[1].first),
                                          LangText(kKinds[2].first)};
};

std::string EndPaper(const EndTexts& end) {
  for (const cPaper* paper = gBook.firstPaper; paper != nullptr; paper = paper->next)
    for (const cComBase* element = paper->firstElement; element != nullptr; element = element->next)
      if (const auto* text = dynamic_cast<const cComText*>(element))
        for (size_t kind = 0; kind < std::size(end.texts); ++kind)
          if (!end.texts[kind].empty() && text->MarkupText.find(end.texts[kind]) != std::string::npos)
            return EndTexts::kKinds[kind].second;
  return "";
}

// The check points of the run. A match records gigabytes of them: instead of the program's
// files (MOK_SYNC_FILES turns the recorder on and names the files), the recorder's blocks go
// here, on the recorder's writer thread, into a digest (FNV-1a over every byte) and their count;
// the first kHeadBytes are kept for "checkpoints-head".
constexpr size_t kHeadBytes = 16u << 20;
scenarios::Fnv1a gDigest;
uint64_t gBytes = 0;
std::string gHead;

// The check points followed from a point on (see the top of the file).
constexpr size_t kContinuedHeadBytes = 8u << 20;
constexpr int32_t kClockPerLine = 10000;
struct Continued {
  std::string from;
  // The first record's sequence number at the point: the first step record from it on begins.
  uint32_t fromSequence = 0;
  // Whether it begins at a step whose clock is not the last step's and 40: where a game begins or
  // is loaded (the menus before it step the clock too).
  bool atNewClock = false;
  bool begun = false;
  int32_t clock = 0;
  int32_t nextLine = 0;
  scenarios::Fnv1a digest;
  uint64_t records = 0;
  int32_t lastStep = 0;
  std::string head;
  std::vector<std::string> lines;
};
// Filled by the main thread at the points, read on the recorder's writer thread.
std::mutex gContinuedLock;
std::vector<Continued> gContinued;
// The records from this sequence number on are not followed.
uint32_t gFollowedUpTo = UINT32_MAX;

void Follow(const std::string& from, bool atNewClock) {
  std::lock_guard<std::mutex> hold(gContinuedLock);
  Continued point;
  point.from = from;
  point.atNewClock = atNewClock;
  point.fromSequence = gSyncLog.SequenceCounter();
  gContinued.push_back(std::move(point));
}

// The writer's place in the entries, which run on from one block into the next.
uint8_t gEntry[SyncPointLog::kNameEntrySize];
size_t gEntryHave = 0;

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void FollowRecord(const uint8_t* entry) {
  const uint32_t sequence = GetU32(entry + 1);
  const uint16_t tag = static_cast<uint16_t>(entry[5] | entry[6] << 8);
  const uint16_t line = static_cast<uint16_t>(entry[7] | entry[8] << 8);
  const int32_t value = static_cast<int32_t>(GetU32(entry + 9));
  static const uint16_t kStepTag = static_cast<uint16_t>(kSyncInt | SourceNameChecksum(kGameSyncSource) << 5);
  const bool step = tag == kStepTag && line == 1758;
  if (sequence >= gFollowedUpTo)
    return;
  // The clock of the step before (none before the first).
  static std::optional<int32_t> last;
  const bool newClock = step && last.has_value() && value != *last + 40;
  if (step)
    last = value;
  for (Continued& c : gContinued) {
    if (!c.begun) {
      if (!step || sequence < c.fromSequence || (c.atNewClock && !newClock))
        continue;
      c.begun = true;
      c.clock = value;
      c.nextLine = value / kClockPerLine + 1;
    }
    if (step) {
      if (value >= c.nextLine * kClockPerLine) {
        c.lines.push_back(std::to_string(value) + " " + std::to_string(c.digest.value) + " " +
                          std::to_string(c.records));
        c.nextLine = value / kClockPerLine + 1;
      }
      c.lastStep = value;
    }
    c.digest.Add(entry + 5, 8);
    ++c.records;
    if (c.head.size() < kContinuedHeadBytes)
      c.head.append(reinterpret_cast<const char*>(entry + 5), 8);
  }
}

void TakeBlock(const std::string&, const uint8_t* data, size_t size) {
  gDigest.Add(data, size);
  if (gHead.size() < kHeadBytes)
    gHead.append(reinterpret_cast<const char*>(data), std::min(size, kHeadBytes - gHead.size()));
  gBytes += size;
  std::lock_guard<std::mutex> hold(gContinuedLock);
  for (size_t i = 0; i < size;) {
    const uint8_t kind = gEntryHave == 0 ? data[i] : gEntry[0];
    if (kind > 1)
      return; // not an entry: the zeros after the last one
    const size_t length = kind == 1 ? SyncPointLog::kNameEntrySize : SyncPointLog::kRecordEntrySize;
    const size_t n = std::min(length - gEntryHave, size - i);
    std::memcpy(gEntry + gEntryHave, data + i, n);
    gEntryHave += n;
    i += n;
    if (gEntryHave < length)
      return;
    gEntryHave = 0;
    if (gEntry[0] == 1)
      continue;
    // A zero record is the padding of the stream's last block.
    if (gEntry[5] == 0 && gEntry[6] == 0)
      return;
    FollowRecord(gEntry);
  }
}

struct Watch {
  int32_t sides = 2;
  std::map<int32_t, double> barracks, attack, loss;
  std::map<int32_t, std::set<std::pair<uint32_t, uint32_t>>> startBuildings, startUnits, built, made;
  // The person types of the units made and the building types finished, by player.
  std::map<std::tuple<int32_t, uint32_t, uint32_t>, int32_t> unitType, buildingType;
  // The buildings standing at the last look, by slot and serial, with their owners.
  std::map<std::pair<uint32_t, uint32_t>, int32_t> standing;
  std::vector<std::vector<int32_t>> dealt;
  // Per soldier (slot, serial): its next-cast time and the spell it was last seen casting.
  std::map<std::pair<uint32_t, uint32_t>, std::pair<int32_t, int32_t>> casting;
  // By player: casts per spell and per family, the first of each family, the first hero of each
  // type, the heroes hired; the minutes research finished and upgrades were applied.
  std::map<int32_t, std::map<int32_t, int32_t>> spells;
  std::map<int32_t, std::map<std::string, std::pair<int32_t, double>>> families;
  std::map<int32_t, std::map<int32_t, double>> heroes, researched, applied;
  std::map<int32_t, std::set<std::pair<uint32_t, uint32_t>>> hired;

  static int32_t SpellInHand(const cUnit& unit) {
    if (unit.microOp.code == kCastMicroOp)
      return static_cast<int32_t>(unit.microOp.argB >> 16);
    if (unit.orders.active && unit.orders.running.code == kCastOrder)
      return static_cast<int32_t>(unit.orders.running.argB >> 16);
    if (unit.commands.active && unit.commands.running.code == kCastCommand)
      return static_cast<int32_t>(unit.commands.running.argB >> 16);
    return 0;
  }

  void LookAtCasts(const cUnit& unit, int32_t owner, bool start, double now) {
    const std::pair<uint32_t, uint32_t> id{unit.slotIndex, unit.serial};
    const cSoldier& soldier = *unit.soldier;
    if (soldier.HeroRow != nullptr && !start && hired[owner].insert(id).second && soldier.PersonRow != nullptr)
      heroes[owner].emplace(soldier.PersonRow->Id, now);
    const auto known = casting.find(id);
    const int32_t inHand = SpellInHand(unit);
    if (known == casting.end()) {
      casting[id] = {soldier.NextCastTime, inHand};
      return;
    }
    auto& [next, spell] = known->second;
    if (soldier.NextCastTime != next && !start) {
      const int32_t cast = spell != 0 ? spell : inHand;
      ++spells[owner][cast];
      auto& family = families[owner][SpellFamily(cast)];
      if (family.first++ == 0)
        family.second = now;
    }
    next = soldier.NextCastTime;
    if (inHand != 0)
      spell = inHand;
  }

  void LookAtResearch(double now) {
    for (int32_t p = 1; p <= sides; ++p) {
      const cPlayer* player = gGame.PlayerAt(p);
      if (player == nullptr)
        continue;
      for (int32_t u = 1; u < gGame.UpgradeTypeCount; ++u) {
        const int32_t state = player->UpgradeStates.Get(u);
        if (state == kStateAvailable || state == kStateResearched)
          researched[p].emplace(u, now);
        if (state == kStateAvailable)
          applied[p].emplace(u, now);
      }
    }
  }

  void Start() {
    dealt.assign(static_cast<size_t>(sides) + 1, std::vector<int32_t>(4096, 0));
    Look(true);
  }

  void Look(bool start = false) {
    const double now = Minutes();
    std::map<std::pair<uint32_t, uint32_t>, int32_t> seen;
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList) {
      if (!unit->IsAlive() || unit->building == nullptr)
        continue;
      const int32_t owner = OwnerIndex(*unit);
      if (owner < 1 || owner > sides)
        continue;
      const std::pair<uint32_t, uint32_t> id{unit->slotIndex, unit->serial};
      seen[id] = owner;
      if (start) {
        startBuildings[owner].insert(id);
        continue;
      }
      const cHouse& house = *unit->building;
      if (!Finished(house) || startBuildings[owner].count(id) != 0)
        continue;
      built[owner].insert(id);
      buildingType[{owner, id.first, id.second}] = house.buildingType->Id;
      if ((house.buildingType->tag & kBarracksTag) != 0 && barracks.count(owner) == 0)
        barracks[owner] = now;
    }
    for (const auto& [id, owner] : standing)
      if (seen.count(id) == 0 && loss.count(owner) == 0)
        loss[owner] = now;
    standing = std::move(seen);
    if (!start)
      LookAtResearch(now);

    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList) {
      if (!unit->IsAlive() || unit->soldier == nullptr)
        continue;
      const int32_t owner = OwnerIndex(*unit);
      if (owner < 1 || owner > sides)
        continue;
      (start ? startUnits : made)[owner].insert({unit->slotIndex, unit->serial});
      LookAtCasts(*unit, owner, start, now);
      if (!start && unit->soldier->PersonRow != nullptr)
        unitType[{owner, unit->slotIndex, unit->serial}] = unit->soldier->PersonRow->Id;
    }

    // A soldier's hit adds its damage to its owner's grid at the victim's 8 x 8 block: a block
    // that grew and lies inside another side's town area is an attack there.
    for (int32_t p = 1; p <= sides; ++p) {
      const cPlayer* player = gGame.PlayerAt(p);
      if (player == nullptr)
        continue;
      std::vector<int32_t>& last = dealt[static_cast<size_t>(p)];
      // Once a side's attack is found its grid is not looked at again; a grid as it was last time
      // holds no new hit. (The match looks after every turn of the main loop: the whole walk
      // below every time was a tenth of the run.)
      if (attack.count(p) != 0 ||
          std::equal(last.begin(), last.end(), std::begin(player->DamageDealtGrid)))
        continue;
      for (int32_t block = 0; block < 4096; ++block) {
        const int32_t value = player->DamageDealtGrid[block];
        if (value > last[static_cast<size_t>(block)] && !start && attack.count(p) == 0) {
          const int32_t x = (block % 64) * 8 + 4, y = (block / 64) * 8 + 4;
          for (int32_t other = 1; other <= sides; ++other)
            if (other != p && IsNearOwnBuilding(x, y, other)) {
              attack[p] = now;
              break;
            }
        }
        last[static_cast<size_t>(block)] = value;
      }
    }
  }

  int32_t Winner() const {
    int32_t winner = 0, holding = 0;
    for (int32_t p = 1; p <= sides; ++p)
      if (HasHall(p)) {
        winner = p;
        ++holding;
      }
    return holding == 1 ? winner : 0;
  }

  // How many of each type the player made (units) or finished (buildings), the units of the
  // start left out.
  std::map<int32_t, int32_t> Types(int32_t p, bool units) const {
    std::map<int32_t, int32_t> counts;
    for (const auto& [key, type] : units ? unitType : buildingType) {
      const auto [owner, slot, serial] = key;
      if (owner != p)
        continue;
      if (units && startUnits.count(p) != 0 && startUnits.at(p).count({slot, serial}) != 0)
        continue;
      ++counts[type];
    }
    return counts;
  }

  size_t NewUnits(int32_t p) const {
    size_t n = 0;
    if (const auto it = made.find(p); it != made.end())
      for (const auto& id : it->second)
        n += startUnits.count(p) != 0 && startUnits.at(p).count(id) != 0 ? 0 : 1;
    return n;
  }
};

// The resident memory of the process in kB (the second field of /proc/self/statm, in pages);
// -1 when it cannot be read.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = -1;
  if (!(statm >> size >> resident))
    return -1;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// With AI_MATCH_TRACE set, a line a player every game minute on stderr, after one of the shots
// in flight by effect.
void Trace(int32_t sides) {
  std::map<int32_t, int32_t> effects;
  const cShot* head = &gWorld.shots.shots[0];
  for (const cShot* shot = head->next; shot != head; shot = shot->next)
    ++effects[shot->definition != nullptr ? shot->definition->Id : -1];
  std::string shots;
  for (const auto& [effect, count] : effects)
    shots += " " + std::to_string(count) + "x" + std::to_string(effect);
  std::fprintf(stderr, "minute %.1f shots%s\n", Minutes(), shots.c_str());
  for (int32_t p = 1; p <= sides; ++p) {
    const cPlayer* player = gGame.PlayerAt(p);
    if (player == nullptr)
      continue;
    int32_t unfinished = 0;
    std::map<int32_t, int32_t> soldiers;
    std::string buildings, people;
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->soldier != nullptr && OwnerIndex(*unit) == p &&
          unit->soldier->PersonRow != nullptr)
        ++soldiers[unit->soldier->PersonRow->Id];
    for (const auto& [type, count] : soldiers)
      people += " " + std::to_string(count) + "x" + std::to_string(type);
    // The heroes: type, cell, lives, mana, the running order and micro-operation, the spell in hand
    // and the next-cast time.
    for (const cUnit* unit = gWorld.soldierListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->soldier != nullptr && OwnerIndex(*unit) == p && unit->soldier->HeroRow != nullptr)
        people += " hero " + std::to_string(unit->soldier->PersonRow->Id) + "@" + std::to_string(unit->cellX) + "," +
                  std::to_string(unit->cellY) + " lives " + std::to_string(unit->soldier->CurrentProps.properties[2]) +
                  " mana " + std::to_string(unit->soldier->CurrentProps.properties[10]) + " order " +
                  std::to_string(unit->orders.active ? unit->orders.running.code : 0) + " micro " +
                  std::to_string(unit->microOp.code) + " spell " + std::to_string(Watch::SpellInHand(*unit)) +
                  " next " + std::to_string(unit->soldier->NextCastTime);
    for (const cUnit* unit = gWorld.buildingListHead; unit != nullptr; unit = unit->nextInList)
      if (unit->IsAlive() && unit->building != nullptr && OwnerIndex(*unit) == p) {
        const cHouse& house = *unit->building;
        unfinished += Finished(house) ? 0 : 1;
        buildings += " " + std::to_string(house.buildingType->Id) + "@" + std::to_string(house.position[0]) +
                     "," + std::to_string(house.position[1]);
      }
    std::fprintf(stderr, "minute %.1f player %d money %d raw %d people%s unfinished %d pass %d buildings%s\n",
                 Minutes(), p, player->Penize, player->Surovina, people.c_str(), unfinished,
                 player->PlannerPass, buildings.c_str());
  }
}

// The in-game and main menus' buttons at 800 x 600: a paper's button at (x, y) is clicked at its
// middle, the paper standing at (200, 120).
std::string Click(int32_t at, int32_t x, int32_t y) {
  const std::string move = std::to_string(200 + x + 96) + " " + std::to_string(120 + y + 18);
  return "at " + std::to_string(at) + " mouse move " + move + "\nat " + std::to_string(at + 100) +
         " mouse down left\nat " + std::to_string(at + 200) + " mouse up left\n";
}
// The desktop's "+" three times: the fastest speed.
std::string FastestSpeed(int32_t at) {
  std::string keys;
  for (int32_t i = 0; i < 3; ++i)
    keys += "at " + std::to_string(at + 200 * i) + " key down 0x6B\nat " + std::to_string(at + 200 * i + 100) +
            " key up 0x6B\n";
  return keys;
}

const MapButton* FindMap(const std::string& name) {
  for (const MapButton& m : kMaps)
    if (name == m.name)
      return &m;
  return nullptr;
}

// The name the saved game of --load takes in the profile's folder.
constexpr const char* kLoadedName = "continued";

} // namespace

int main(int argc, char** argv) {
  double memoryEvery = 0;
  bool pastTheEnd = false;
  bool usage = argc < 5;
  scenarios::MatchSaveOptions options;
  for (int i = 5; i < argc && !usage; ++i) {
    const std::string option = argv[i];
    if (const int taken = scenarios::TakeMatchSaveOption(argc, argv, i, options); taken != 0)
      usage = taken < 0;
    else if (option == "--memory" && i + 1 < argc && std::atof(argv[i + 1]) > 0)
      memoryEvery = std::atof(argv[++i]);
    else if (option == "--past-the-end")
      pastTheEnd = true;
    else
      usage = true;
  }
  // --first MAP:MINUTES
  const MapButton* firstMap = nullptr;
  double firstMinutes = 0;
  if (!usage && !options.first.empty()) {
    const size_t colon = options.first.find(':');
    firstMap = colon == std::string::npos ? nullptr : FindMap(options.first.substr(0, colon));
    firstMinutes = firstMap != nullptr ? std::atof(options.first.c_str() + colon + 1) : 0;
    usage = firstMap == nullptr || firstMinutes <= 0;
  }
  if (usage) {
    std::fprintf(stderr, "usage: ai_match MAP SEED OUTDIR MINUTES [--memory EVERY] [--past-the-end] %s\n",
                 scenarios::kMatchSaveUsage);
    return 2;
  }
  const std::string mapName = argv[1];
  const std::string seed = argv[2];
  const fs::path out = fs::absolute(argv[3]);
  const double minutes = std::atof(argv[4]);
  const MapButton* map = FindMap(mapName);
  if (map == nullptr) {
    std::fprintf(stderr, "ai_match: no map %s in the list\n", mapName.c_str());
    return 2;
  }
  std::error_code error;
  fs::create_directories(out / "PROFILES", error);
  fs::create_directories(out / "SCRIPT" / "build", error);
  // Where a navigation file made again would be written.
  fs::create_directories(out / "SCRIPT" / "maps", error);
  if (!fs::copy_file(MOK_CONTENT_PACK, out / "mok.dat", fs::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "ai_match: the pack %s cannot be copied into %s\n", MOK_CONTENT_PACK, out.c_str());
    return 2;
  }
  std::ofstream(out / "mok.cfg") << "UseSound=no\nResolution=0\n";
  // A player's profile, so that the main menu starts without asking for a name.
  fixtures::WritePlayerProfile(out.string());
  if (!options.load.empty() &&
      !fs::copy_file(options.load, out / "PROFILES" / "Player" / (std::string(kLoadedName) + ".sav"),
                     fs::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "ai_match: the saved game %s cannot be copied\n", options.load.c_str());
    return 2;
  }
  // A key let go during the first logo and another during the intro skip the start's videos,
  // so that the match begins at the time of the start as it did without them.
  std::ofstream(out / "input.txt") << fixtures::kSkipIntro;
  fs::current_path(out);
  ::setenv("MOK_VIDEO", "null", 1);
  ::setenv("MOK_AUDIO", "null", 1);
  ::setenv("MOK_CLOCK", ("step:1:" + seed).c_str(), 1);
  ::setenv("MOK_SYNC_FILES", ".", 1);
  ::setenv("MOK_REGISTRY", (out / "registry.reg").c_str(), 1);
  ::setenv("MOK_INPUT", (out / "input.txt").c_str(), 1);

  char line[] = "";
  if (const std::optional<int> early = StartUp(nullptr, line, 1); early.has_value()) {
    std::fprintf(stderr, "ai_match: the start-up ended with %d\n", *early);
    return 1;
  }
  SetSyncBlockSink(&TakeBlock);
  BeginMainLoop();
  int32_t exitCode = 0;
  bool quit = false;
  const auto turn = [&] {
    if (!quit && RunMainLoopTurn(&exitCode))
      quit = true;
    return !quit;
  };
  // The save points the match has reached, each followed from there on: looked for after every
  // turn of the match, from the first after its start or load.
  bool inMatch = false, saveFailed = false;
  size_t nextPoint = 0;
  const auto reachPoints = [&] {
    for (; inMatch && gGame.GameRunning && nextPoint < options.points.size() && Steps() >= options.points[nextPoint];
         ++nextPoint) {
      if (!scenarios::ReachSavePoint(options, options.points[nextPoint], "ai_match")) {
        saveFailed = true;
        return false;
      }
      Follow(std::to_string(options.points[nextPoint]), false);
    }
    return true;
  };
  // Plays the input and runs the loop until the game of the map has begun (its players in, its
  // clock running, the input played) or, with begun false, until no game runs.
  const auto runUntil = [&](const std::string& input, const MapButton* game, bool begun) {
    if (!Play(input))
      return false;
    while (turn() && reachPoints() &&
           !(Backend().ScriptDone() && (begun ? gGame.GameRunning && gGame.PlayerCount > game->sides && Steps() > 0
                                              : !gGame.GameRunning))) {
    }
    return !quit && !saveFailed;
  };
  // "Single player", the map, then the fastest speed.
  const auto startMap = [&](int32_t at, const MapButton& m) {
    return runUntil("at " + std::to_string(at) + " mouse move 400 260\nat " + std::to_string(at + 100) +
                        " mouse down left\nat " + std::to_string(at + 200) + " mouse up left\nat " +
                        std::to_string(at + 600) + " mouse move " + std::to_string(m.x) + " " + std::to_string(m.y) +
                        "\nat " + std::to_string(at + 700) + " mouse down left\nat " + std::to_string(at + 800) +
                        " mouse up left\n" + FastestSpeed(at + 3000),
                    &m, true);
  };
  if (firstMap != nullptr) {
    if (!startMap(3000, *firstMap)) {
      std::fprintf(stderr, "ai_match: the first map did not start\n");
      return 1;
    }
    const int64_t end = static_cast<int64_t>(firstMinutes * kStepsPerMinute);
    while (Steps() < end && turn()) {
    }
    // F10, "Main menu" and its "Yes".
    if (quit || !runUntil("at 100 key down F10\nat 200 key up F10\n" + Click(600, 100, 250) + Click(1200, 100, 200),
                          nullptr, false)) {
      std::fprintf(stderr, "ai_match: the first game did not end\n");
      return 1;
    }
  }
  // The match is followed from its first step (after the game before).
  Follow("start", true);
  inMatch = true;
  // "Load" and the first saved game of the list, then the fastest speed; or the map.
  const bool started = !options.load.empty()
                           ? runUntil(Click(firstMap != nullptr ? 500 : 3000, 100, 65) +
                                          Click(firstMap != nullptr ? 1100 : 3600, 15, 65) +
                                          FastestSpeed(firstMap != nullptr ? 3500 : 6000),
                                      map, true)
                           : startMap(firstMap != nullptr ? 500 : 3000, *map);
  if (saveFailed)
    return 1;
  if (!started) {
    std::fprintf(stderr, "ai_match: the %s did not start\n", options.load.empty() ? "map" : "saved game");
    return 1;
  }

  Watch watch;
  watch.sides = map->sides;
  watch.Start();
  const bool trace = std::getenv("AI_MATCH_TRACE") != nullptr;
  const int64_t limit = static_cast<int64_t>(minutes * kStepsPerMinute);
  int64_t traced = -kStepsPerMinute;
  const int64_t memorySteps = static_cast<int64_t>(memoryEvery * kStepsPerMinute);
  int64_t nextMemory = memorySteps;
  std::vector<std::tuple<double, long, double>> memory;
  const auto began = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
  const EndTexts endTexts;
  std::string paper;
  double end = -1;
  if (!reachPoints())
    return 1;
  while (turn()) {
    if (!reachPoints())
      return 1;
    watch.Look();
    if (trace && Steps() >= traced + kStepsPerMinute) {
      traced = Steps();
      Trace(map->sides);
    }
    if (memorySteps > 0 && Steps() >= nextMemory) {
      memory.emplace_back(Minutes(), ResidentKb(), seconds());
      nextMemory += memorySteps;
      // Also on stderr at once, for a long run watched or cut short.
      std::fprintf(stderr, "memory %.1f %ld %.0f\n", std::get<0>(memory.back()), std::get<1>(memory.back()),
                   std::get<2>(memory.back()));
    }
    if (paper.empty()) {
      paper = EndPaper(endTexts);
      if (!paper.empty())
        end = Minutes();
    }
    if ((!paper.empty() && !pastTheEnd) || Steps() >= limit)
      break;
  }
  if (end < 0)
    end = Minutes();
  if (memorySteps > 0)
    memory.emplace_back(Minutes(), ResidentKb(), seconds());
  const int32_t winner = watch.Winner();
  // The check points of the close are not followed.
  {
    std::lock_guard<std::mutex> hold(gContinuedLock);
    gFollowedUpTo = gSyncLog.SequenceCounter();
  }
  Play("close\n");
  while (turn()) {
  }
  RunShutdown(exitCode);

  for (int32_t p = 1; p <= map->sides; ++p) {
    for (const auto& [name, times] : {std::pair{"barracks", &watch.barracks},
                                      std::pair{"attack", &watch.attack}, std::pair{"loss", &watch.loss}})
      if (const auto it = times->find(p); it != times->end())
        std::printf("%s %d %.1f\n", name, p, it->second);
    std::printf("buildings %d %zu\nunits %d %zu\n", p, watch.built[p].size(), p, watch.NewUnits(p));
    for (const bool units : {true, false})
      for (const auto& [type, count] : watch.Types(p, units))
        std::printf("%s %d %d %d\n", units ? "made" : "built", p, type, count);
    for (const auto& [type, minute] : watch.heroes[p])
      std::printf("hero %d %d %.1f\n", p, type, minute);
    std::printf("heroes %d %zu\n", p, watch.hired[p].size());
    for (const auto& [family, first] : watch.families[p])
      std::printf("cast %d %s %d %.1f\n", p, family.c_str(), first.first, first.second);
    for (const auto& [spell, count] : watch.spells[p])
      std::printf("spell %d %d %d\n", p, spell, count);
    for (const auto& [upgrade, minute] : watch.researched[p])
      std::printf("research %d %d %.1f\n", p, upgrade, minute);
    for (const auto& [upgrade, minute] : watch.applied[p])
      std::printf("upgrade %d %d %.1f\n", p, upgrade, minute);
  }
  std::printf("end %.1f %s\nwinner %d\n", end, paper.empty() ? "none" : paper.c_str(), winner);
  for (const auto& [minute, kb, real] : memory)
    std::printf("memory %.1f %ld %.0f\n", minute, kb, real);
  // The shutdown has ended the recorder's writer thread.
  std::ofstream(out / "checkpoints-head", std::ios::binary) << gHead;
  std::printf("digest %016llx %llu\n", static_cast<unsigned long long>(gDigest.value),
              static_cast<unsigned long long>(gBytes));
  for (const Continued& c : gContinued) {
    if (!c.begun)
      continue;
    for (const std::string& at : c.lines)
      std::printf("continued %s %d %s\n", c.from.c_str(), c.clock, at.c_str());
    std::printf("continued %s %d end %d\n", c.from.c_str(), c.clock, c.lastStep);
    std::ofstream(out / ("continued-" + c.from), std::ios::binary) << c.head;
  }
  return 0;
}
