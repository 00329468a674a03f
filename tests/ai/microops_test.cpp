// The computer player's micro-operations, run through the tick's own entry on a world of the
// computer player's tests: who gets no order, the wanderer, scripts, the throttle and the cheap
// skip, the bucket scan, the alert, healing, the attack flags, hidden shooters and area fire,
// patrols, flyers making room, repairs, stepping away, the stale-attack stop, and a long mixed
// run in which no pass gives more than one order.
#include "ai/microops.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/upgrade.h"
#include "Kelmarod/kouzlo.h"
#include "Kelmarod/spelltype.h"
#include "SGO/mapservices.h"
#include "SGO/unitattack.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "ai/taccmd.h"
#include "ai/targetchoice.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace microopstest {

using fixtures::AiWorld;
using fixtures::TestMap;

constexpr int32_t kOwn = 1, kEnemy = 2, kNeutral = 3;
// Person types: a melee fighter, an archer (range 10), a flyer that attacks only the ground, a
// healer caster, a plain worker, the race's own worker, a machine.
constexpr int32_t kMelee = 5, kArcher = 7, kFlyer = 9, kHealer = 10, kWorker = 11, kRaceWorker = 12, kMachine = 13;
// These are the record codes the tests look for in a unit's queue. kPrefix marks a parameter
// record, which Orders leaves out.
constexpr uint8_t kMove = 18, kAttackSoldier = 17, kAttackBuilding = 23, kAttackPosition = 25, kCast = 24, kStepAway = 26,
                  kPrefix = 16;

// Players 1 (computer), 2 (a human, hostile to 1) and 3 (neutral to both); towns 1 and 2.
class Scene {
public:
  // The world's state is global, so the constructor sets everything the micro pass is tested on
  // and the destructor puts back the settings that would leak into the next test.
  explicit Scene(int32_t w = 128, int32_t h = 128) : world(w, h) {
    world.Player(kOwn, true);
    world.Player(kEnemy, false);
    world.Player(kNeutral, false);
    // A player is 2 to itself, 1 marks any pair with the neutral player, and 0 marks the hostile
    // pair of 1 and 2. The table is the same in both directions.
    for (int32_t a = 1; a <= 3; ++a)
      for (int32_t b = 1; b <= 3; ++b)
        gGame.Relations[a][b] = a == b ? 2 : (a == kNeutral || b == kNeutral) ? 1 : 0;
    gGame.ConsolePlayer = nullptr;
    gGame.LoadMapValue = 0;
    gGame.Timers.GameSecondClock = 0;
    // Far from the units' first stamp of 0, so that the first pass is not held back.
    gGame.AiTickCounter = 1000;
    world.Town(1, kOwn);
    world.Town(2, kEnemy);
    Row(kMelee, 1, 1).TypyUtoku = 1;
    Row(kArcher, 1, 1).TypyUtoku = 2;
    // The range goes into the type's base row, from which Soldier copies it. A row must therefore
    // be complete before a soldier of that type is made.
    gGame.PersonTypes[kArcher]->base.properties[14] = 10;
    // The flyer is on layer 2, while the melee fighter and the archer attack layer 1 only. The
    // tests of stepping away rest on this: the ground fighter has no attack on the flyer.
    Row(kFlyer, 1, 2).Air_unit = 1;
    gGame.PersonTypes[kFlyer]->TypyUtoku = 1;
    Row(kHealer, 1, 1).Type = 4;
    Row(kWorker, 1, 1).Type = 1;
    Row(kRaceWorker, 1, 1).Type = 1;
    Row(kMachine, 1, 1).Typ_machi = 1;
    // Both workers share the race, so nothing but this id sets the race's own worker apart from
    // the plain one.
    race.Id_Work = kRaceWorker;
    for (int32_t id : {kWorker, kRaceWorker})
      gGame.PersonTypes[id]->Race = &race;
    // A fixed seed makes the random draws of a test the same on each run.
    RuntimeSrand(7);
  }
  ~Scene() {
    gGame.ConsolePlayer = nullptr;
    gGame.LoadMapValue = 0;
    gGame.Timers.GameSecondClock = 0;
  }

  // Changes the existing row in place, so the id must lie inside the current person table. Fields
  // it doesn't set keep their values, and the caller fills in the rest through the returned
  // reference.
  cPersonType& Row(int32_t id, int32_t attackLayers, int32_t layer) {
    cPersonType& row = *gGame.PersonTypes[id];
    row.MoveClass = 1;
    row.AttackLayers = attackLayers;
    row.LayerBit = layer;
    return row;
  }
  // An armed soldier on the map (attack 5, 100 of 100 hit points, sight 10) in mode 0, listed in
  // its spatial bucket as a creation lists it.
  cUnit& Soldier(int32_t slot, MapCoord at, int32_t owner, int32_t type = kMelee) {
    cUnit& unit = world.Soldier(slot, at.x, at.y, owner, type);
    unit.lifted = 0;
    cSoldier& s = *unit.soldier;
    int32_t* p = s.CurrentProps.properties;
    p[0] = 5;
    // Current and base hit points are set together, so the soldier starts unhurt. Tests wound it
    // by lowering the current value alone.
    p[2] = s.BaseProps.properties[2] = 100;
    p[4] = 10;
    p[14] = s.PersonRow->base.properties[14];
    s.UnitKind = s.PersonRow->Type;
    unit.importance = 0;
    // Some tests make a soldier again in the same slot, so orders left from the earlier use have
    // to go.
    unit.orders.Clear();
    unit.behaviour.unit = &unit;
    unit.behaviour.Reset();
    unit.behaviour.SetMode(0);
    // Pair 0 is the commanded destination. With the unit's own cell there it has nowhere to walk,
    // and a move order in a test comes from the rule under test. A patrol uses the same pair as
    // its first end.
    unit.behaviour.pairs[0][0] = at.x;
    unit.behaviour.pairs[0][1] = at.y;
    gWorld.mapa.soldierBuckets[cMapa::BucketOf(at.x, at.y)].insert(static_cast<uint16_t>(slot));
    return unit;
  }
  cUnit& Building(int32_t slot, MapCoord at, int32_t town, int32_t type = 1) {
    cUnit& unit = world.Building(slot, at.x, at.y, town, type);
    unit.lifted = 0;
    // The three corners fall on one cell, so the building takes up a single point for whatever
    // reads its corners.
    for (int32_t* corner : {unit.building->cornerWest, unit.building->cornerEast, unit.building->cornerNorth}) {
      corner[0] = at.x;
      corner[1] = at.y;
    }
    unit.behaviour.unit = &unit;
    unit.behaviour.Reset();
    gWorld.mapa.buildingBuckets[cMapa::BucketOf(at.x, at.y)].insert(static_cast<uint16_t>(slot));
    return unit;
  }
  // One tick of the computer player; the order marks of the last update are cleared first, as
  // the world update clears them at its end.
  void Tick() {
    // A unit whose order has just changed is passed over, so a mark left standing would silence it
    // in the next tick. Tests that set the mark themselves must therefore call AiWorldStep
    // directly instead of this method.
    ClearOrderChangedMarks();
    ++gWorld.worldTickCount;
    AiWorldStep();
  }

  // Declared ahead of the world, so it is destroyed after it; the rows of both workers point to
  // it.
  cRaceType race;
  AiWorld world;
};

// The records waiting in the unit's order queue, without the parameter records in front of
// each order.
std::vector<UnitMicroOp> Orders(cUnit& unit) {
  std::vector<UnitMicroOp> out;
  for (int32_t i = 0; i < unit.orders.count; ++i) {
    const UnitMicroOp& record = unit.orders.Waiting(i);
    if (record.code == kPrefix)
      continue;
    UnitMicroOp copy;
    record.CopyTo(copy);
    out.push_back(std::move(copy));
  }
  return out;
}
// Gives 0 for an empty queue and also for two or more orders, so a comparison with a code fails
// when the unit was given one order too many.
uint8_t OnlyOrder(cUnit& unit) {
  const std::vector<UnitMicroOp> orders = Orders(unit);
  return orders.size() == 1 ? orders[0].code : 0;
}
// The unit's next pass gets past the throttle and makes the full scan.
void PassNow(cUnit& unit) {
  // A stamp ahead of the tick counter does not hold the pass back. The counter of 3 stands for
  // three skipped passes, which makes the coming one the fourth, the one that scans even with no
  // hostile soldier near.
  unit.behaviour.MicroPassStamp = gGame.AiTickCounter + 1000;
  unit.behaviour.MicroPassCounter = 3;
}
// Packs a cell as the orders carry it, x in the low 16 bits and y above: Cell(60, 40) is 40 x
// 65536 + 60 = 2621500.
uint32_t Cell(int32_t x, int32_t y) { return static_cast<uint32_t>(x) + (static_cast<uint32_t>(y) << 16); }

TEST(MicroOps, UnitsOfAnotherComputerHeldUnarmedOrThrownGetNoOrder) {
  struct Case {
    const char* name;
    void (*change)(cUnit&);
    bool ordered;
  };
  // The first case changes nothing and must attack. It proves that the scene itself leads to an
  // order, so the silence in the other cases comes from their one change.
  const Case cases[] = {
      {"a driven fighter", [](cUnit&) {}, true},
      {"another computer's", [](cUnit& u) { u.netWord = 5u << 28; }, false},
      {"held inside another unit", [](cUnit& u) { u.insideHolder = 1; }, false},
      {"unarmed", [](cUnit& u) { u.soldier->CurrentProps.properties[0] = 0; }, false},
      {"thrown by an explosion", [](cUnit& u) { u.airborne = 1; }, false},
      {"its order just changed", [](cUnit& u) { u.behaviour.orderChanged = 1; }, false},
  };
  for (const Case& c : cases) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    scene.Soldier(20, {43, 40}, kEnemy);
    c.change(unit);
    // Tick would clear the order mark that the last case sets, so the step is called directly.
    ++gWorld.worldTickCount;
    AiWorldStep();
    EXPECT_EQ(OnlyOrder(unit) == kAttackSoldier, c.ordered) << c.name;
    // A stamp still at 0 shows that the unit was turned away before its pass was counted, not
    // merely that the pass found nothing to do.
    EXPECT_EQ(unit.behaviour.MicroPassStamp, c.ordered ? gGame.AiTickCounter : 0u) << c.name;
  }
}

TEST(MicroOps, TheWandererWandersAtLeastTenCellsFromEveryEdgeButNotOnASmallMap) {
  {
    Scene scene(60, 50);
    cUnit& wanderer = scene.Soldier(10, {30, 30}, kOwn, 19);
    wanderer.soldier->CurrentProps.properties[0] = 0; // unarmed, thrown: it wanders all the same
    wanderer.airborne = 1;
    std::set<uint32_t> cells;
    for (int32_t i = 0; i < 200; ++i) {
      // A wanderer that still has an order gets no new one, so the queue is emptied to force a
      // fresh destination on each round.
      wanderer.orders.Clear();
      scene.Tick();
      const std::vector<UnitMicroOp> orders = Orders(wanderer);
      ASSERT_EQ(orders.size(), 1u);
      EXPECT_EQ(orders[0].code, kMove);
      EXPECT_EQ(orders[0].argC, 32u);
      const int32_t x = orders[0].argA & 0xFFFF, y = orders[0].argA >> 16;
      // On this map of 60 by 50 cells, ten cells kept free at every edge leave x from 10 to 49 and
      // y from 10 to 39.
      EXPECT_TRUE(x >= 10 && x < 50 && y >= 10 && y < 40) << x << "," << y;
      cells.insert(orders[0].argA);
    }
    EXPECT_GT(cells.size(), 100u);
    // A busy wanderer keeps its way.
    scene.Tick();
    // The order from the last round of the loop is still waiting, and the extra tick must not add
    // a second one.
    EXPECT_EQ(Orders(wanderer).size(), 1u);
    EXPECT_EQ(wanderer.behaviour.MicroPassStamp, 0u);
  }
  // With a side of 20 cells the range from 10 up to, but not including, 20 - 10 is empty. Either
  // side alone is enough to keep the wanderer still.
  for (MapCoord size : {MapCoord{20, 64}, MapCoord{64, 20}}) {
    Scene scene(size.x, size.y);
    cUnit& wanderer = scene.Soldier(10, {10, 10}, kOwn, 19);
    scene.Tick();
    EXPECT_TRUE(Orders(wanderer).empty());
  }
}

TEST(MicroOps, UndrivenUnitsOnlyRunTheirScriptWhenIdle) {
  struct Case {
    const char* name;
    bool aiOff, busy, orderChanged, runs;
  };
  // The first two cases take away one condition each, the player's switch or the unit's own flag.
  // The last two are undriven units that have a reason to wait.
  for (const Case& c : {Case{"computer player off", true, false, false, true},
                        Case{"not driven", false, false, false, true}, Case{"busy", true, true, false, false},
                        Case{"order changed", true, false, true, false}}) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    scene.Soldier(20, {43, 40}, kEnemy);
    unit.soldier->ScriptName = "Guard";
    gGame.AiEnabled = c.aiOff ? 0 : 1;
    unit.AiDriven = c.aiOff ? 1 : 0;
    if (c.busy)
      OrderMoveTo(&unit, 50, 50, 0, 0, false, false);
    ++gWorld.worldTickCount;
    AiWorldStep();
    // In the last case the first step already ran the script and emptied its name. The name is put
    // back with the mark set, so the second step alone decides what the test sees.
    unit.behaviour.orderChanged = c.orderChanged ? 1 : 0;
    if (c.orderChanged) {
      unit.soldier->ScriptName = "Guard";
      ++gWorld.worldTickCount;
      AiWorldStep();
    }
    // A script that ran leaves an empty name behind, which serves here as the sign that it was
    // started.
    EXPECT_EQ(unit.soldier->ScriptName.empty(), c.runs) << c.name;
    // Nothing else: no attack on the enemy next to it, no pass stamp.
    EXPECT_EQ(Orders(unit).size(), c.busy ? 1u : 0u) << c.name;
    EXPECT_EQ(unit.behaviour.MicroPassStamp, 0u) << c.name;
  }
}

// The ticks on which the unit's passes got past the throttle, over n ticks.
std::vector<uint32_t> PassTicks(Scene& scene, cUnit& unit, int32_t n) {
  // The stamp takes the tick counter's value at each pass, so a change of the stamp is a pass.
  // Passes that skip the scan count as well, since they too get past the throttle.
  std::vector<uint32_t> ticks;
  uint32_t last = unit.behaviour.MicroPassStamp;
  for (int32_t i = 0; i < n; ++i) {
    scene.Tick();
    if (unit.behaviour.MicroPassStamp != last)
      ticks.push_back(last = unit.behaviour.MicroPassStamp);
  }
  return ticks;
}

TEST(MicroOps, TheThrottleSpacesThePassesAndAnAttackedUnitPassesAtOnce) {
  struct Case {
    const char* name;
    bool building, script;
    uint32_t least, most;
  };
  // The gap is a fixed part plus up to nine ticks: 30 to 39 for a soldier, 40 to 49 for a
  // building. A soldier with a waiting script passes every third tick without any spread.
  for (const Case& c : {Case{"soldier", false, false, 30, 39}, Case{"building", true, false, 40, 49},
                        Case{"soldier with a script", false, true, 3, 3}}) {
    Scene scene;
    gGame.AiTickCounter = 100;
    cUnit& unit = c.building ? scene.Building(10, {40, 40}, 1) : scene.Soldier(10, {40, 40}, kOwn);
    if (c.building)
      unit.building->buildingType->tag |= 0x800; // armed
    if (c.script) {
      // The script must stay waiting for the short gap to last. An idle soldier would run it and
      // lose the name, so the move order keeps this one busy.
      unit.soldier->ScriptName = "Guard";
      OrderMoveTo(&unit, 50, 50, 0, 0, false, false); // busy: the script waits
    }
    const std::vector<uint32_t> ticks = PassTicks(scene, unit, 400);
    // Even with the longest gap of 49 ticks, 400 ticks hold at least eight passes.
    ASSERT_GE(ticks.size(), 8u) << c.name;
    std::set<uint32_t> gaps;
    for (size_t i = 1; i < ticks.size(); ++i) {
      const uint32_t gap = ticks[i] - ticks[i - 1];
      EXPECT_TRUE(gap >= c.least && gap <= c.most) << c.name << " gap " << gap;
      gaps.insert(gap);
    }
    // Several different gaps must turn up where a spread is allowed, or a constant gap inside the
    // limits would pass the test too.
    if (c.least != c.most) {
      EXPECT_GE(gaps.size(), 4u) << c.name;
    }
    // An attacker makes the next tick pass.
    cUnit& attacker = scene.Soldier(30, {100, 100}, kNeutral);
    // The attacker is neutral and far away, so it is the record of the attack and not an enemy in
    // reach that brings on the pass. The pass then uses the record up.
    unit.behaviour.lastAttacker = &attacker;
    scene.Tick();
    EXPECT_EQ(unit.behaviour.MicroPassStamp, gGame.AiTickCounter) << c.name;
    EXPECT_FALSE(unit.behaviour.lastAttacker.IsValid()) << c.name;
  }
}

TEST(MicroOps, WithNoHostileSoldierNearThreePassesInFourSkipTheScan) {
  for (bool caster : {false, true}) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn, caster ? kHealer : kMelee);
    unit.behaviour.SetMode(1); // a scan radius of twice the sight
    // A hostile soldier far beyond the scan radius, counted in the grids.
    scene.Soldier(20, {120, 120}, kEnemy).AiDriven = 0;
    // The counters are global and run on from test to test, so only the differences count. For the
    // same reason the distant enemy is not driven: its own passes would be added to them.
    const MicroScanCounters before = MicroScanStats;
    const std::vector<uint32_t> passTicks = PassTicks(scene, unit, 2000);
    const uint32_t scans = MicroScanStats.scans - before.scans, skips = MicroScanStats.skips - before.skips;
    ASSERT_GT(scans, 10u);
    // One in two passes of a caster (type bit 2) scans, one in four of any other.
    const uint32_t perScan = caster ? 1 : 3;
    // The run may end in the middle of a round, so up to one round of skips may follow the last
    // scan. With 12 scans a fighter has 36 to 39 skips.
    EXPECT_GE(skips, perScan * scans) << caster;
    EXPECT_LE(skips, perScan * scans + perScan) << caster;
  }
  // A hostile soldier near counts in the grid: every pass scans. Off the diagonal too, where the
  // block across it (column and row swapped) holds nobody.
  for (const MapCoord at : {MapCoord{40, 40}, MapCoord{40, 100}, MapCoord{100, 20}}) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, at, kOwn);
    cUnit& enemy = scene.Soldier(20, {at.x + 6, at.y}, kEnemy);
    // An unarmed soldier still counts as a hostile one near, but it makes no passes of its own
    // that would blur the shared counters.
    enemy.soldier->CurrentProps.properties[0] = 0;
    unit.behaviour.SetMode(1);
    const MicroScanCounters before = MicroScanStats;
    PassTicks(scene, unit, 400);
    EXPECT_EQ(MicroScanStats.skips, before.skips) << at.x << ", " << at.y;
    EXPECT_GT(MicroScanStats.scans, before.scans + 8) << at.x << ", " << at.y;
  }
}

// The enemies listed by the unit's last pass, by slot.
std::set<uint32_t> Listed() {
  // The list is global and holds what the latest scan found. The tests that read it therefore
  // leave the other units undriven, or their passes would overwrite it.
  std::set<uint32_t> out;
  for (int32_t i = 0; i < MicroEnemyList.count; ++i)
    out.insert(MicroEnemyList.units[i]->slotIndex);
  return out;
}

TEST(MicroOps, TheBucketsAndTheWholeListsGiveTheSameCandidatesAndTheAlertWidensTheScan) {
  Scene scene;
  cUnit& unit = scene.Soldier(10, {45, 45}, kOwn);
  // All six spots lie within 40 cells of the unit, the farthest 35 and 15 cells off along the
  // axes, while the soldier in slot 30 is 75 off along both.
  unit.behaviour.limit = 40; // a scan radius of 40: the buckets within two of its own
  std::set<uint32_t> near;
  const MapCoord spots[] = {{20, 20}, {66, 45}, {45, 67}, {30, 80}, {80, 30}, {44, 44}};
  for (int32_t i = 0; i < 6; ++i) {
    cUnit& enemy = scene.Soldier(20 + i, spots[i], kEnemy);
    enemy.AiDriven = 0;
    near.insert(enemy.slotIndex);
  }
  scene.Soldier(30, {120, 120}, kEnemy).AiDriven = 0;
  PassNow(unit);
  scene.Tick();
  const std::set<uint32_t> fromBuckets = Listed();
  EXPECT_EQ(fromBuckets, near);
  // Alerted, the soldier outside a tactical group takes every soldier of the lists.
  gGame.Players[kOwn]->LastSoldierHit = static_cast<int32_t>(GameTimeMs());
  PassNow(unit);
  scene.Tick();
  std::set<uint32_t> fromLists = Listed();
  // The distant soldier must be the one difference between the two ways of searching. Once it is
  // taken out, the two sets have to be equal.
  EXPECT_EQ(fromLists.count(30), 1u);
  fromLists.erase(30);
  EXPECT_EQ(fromLists, fromBuckets);
}

TEST(MicroOps, ModeThreeAndMapKindOneAreNeverWidenedByTheAlert) {
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t mapKind;
    bool hit, skips;
  };
  // The scene has no hostile soldier, so an ordinary unit skips most of its scans. A recent hit
  // makes every pass scan, except in mode 3 or on map kind 1.
  for (const Case& c : {Case{"not hit", 1, 0, false, true}, Case{"hit", 1, 0, true, false},
                        Case{"hit in mode 3", 3, 0, true, true}, Case{"hit on map kind 1", 1, 1, true, true}}) {
    Scene scene;
    gGame.LoadMapValue = c.mapKind;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    unit.behaviour.SetMode(c.mode);
    const MicroScanCounters before = MicroScanStats;
    // The hit is renewed before each tick, so the alert cannot run out during the 400 ticks.
    for (int32_t i = 0; i < 400; ++i) {
      if (c.hit)
        gGame.Players[kOwn]->LastBuildingHit = static_cast<int32_t>(GameTimeMs());
      scene.Tick();
    }
    EXPECT_EQ(MicroScanStats.skips > before.skips, c.skips) << c.name;
  }
}

TEST(MicroOps, AComputersHealerIgnoresLowPriorityFriendsAHumansHealsAny) {
  struct Case {
    const char* name;
    bool computer;
    uint32_t importance;
    bool heals;
  };
  for (const Case& c : {Case{"computer, plain friend", true, 0, false}, Case{"computer, important friend", true, 2, true},
                        Case{"human, plain friend", false, 0, true}}) {
    Scene scene;
    scene.world.Player(kOwn, c.computer);
    scene.world.map.DefineSpell(1, 1);
    gGame.Players[kOwn]->Penize = gGame.Players[kOwn]->Surovina = 1000;
    cUnit& healer = scene.Soldier(10, {40, 40}, kOwn, kHealer);
    cSoldier& s = *healer.soldier;
    s.CurrentProps.properties[10] = 50;
    // The tables are indexed by the spell's number, counted from 1, so they need one entry more
    // than there are spells.
    s.SpellCount = gGame.SpellTypeCount + 1;
    for (auto* table : {&s.SpellAvailable, &s.SpellActive, &s.SpellSaved}) {
      *table = std::make_unique<int32_t[]>(static_cast<size_t>(s.SpellCount));
      std::memset(table->get(), 0, sizeof(int32_t) * static_cast<size_t>(s.SpellCount));
    }
    s.SpellAvailable[1] = 2;
    cUnit& wounded = scene.Soldier(11, {42, 40}, kOwn);
    // The friend is left undriven, so the order under test is the only one given here.
    wounded.AiDriven = 0;
    wounded.importance = c.importance;
    wounded.soldier->CurrentProps.properties[2] = 85;
    PassNow(healer);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(healer);
    ASSERT_EQ(orders.size(), c.heals ? 1u : 0u) << c.name;
    if (c.heals) {
      EXPECT_EQ(orders[0].code, kCast) << c.name;
      // Spell 1 is cast on a unit, so the order names the friend's slot. The ground spells in
      // later tests carry a packed cell in the same argument.
      EXPECT_EQ(orders[0].argA, wounded.slotIndex) << c.name;
      // The upper half of the argument is the spell's number and the lower half is 4, so spell 1
      // gives 0x10004.
      EXPECT_EQ(orders[0].argB, 0x10000u + 4) << c.name;
    }
  }
}

TEST(MicroOps, TheAttackFlagsOfOwnersModesAndHoldFire) {
  struct Case {
    const char* name;
    bool computer, console;
    uint32_t mode;
    int32_t type;
    bool holdFire;
    uint8_t code;
    uint32_t flags; // with the attack kind
  };
  // In these rows 0x40 is set throughout, 0x20 comes with a computer player or mode 0, and 0x10
  // with holding fire or mode 4. The attack kind sits in the low bits: a defending computer's
  // fighter has 0x70 | 1 = 0x71.
  const Case cases[] = {
      {"computer, seek all", true, false, 0, kMelee, false, kAttackSoldier, 0x60 | 1},
      {"computer, mode 1", true, false, 1, kMelee, false, kAttackSoldier, 0x60 | 1},
      {"console, mode 1", false, true, 1, kMelee, false, kAttackSoldier, 0x40 | 1},
      {"console, hold fire", false, true, 1, kMelee, true, kAttackSoldier, 0x50 | 1},
      {"console, seek all", false, true, 0, kMelee, false, kAttackSoldier, 0x60 | 1},
      {"computer, defending", true, false, 4, kMelee, false, kAttackSoldier, 0x70 | 1},
      {"computer archer", true, false, 0, kArcher, false, kAttackSoldier, 0x60 | 2},
  };
  for (const Case& c : cases) {
    Scene scene;
    // The player is set up again before its address is taken for the console player, so the
    // pointer refers to the player the pass will use.
    scene.world.Player(kOwn, c.computer);
    if (c.console)
      gGame.ConsolePlayer = gGame.Players[kOwn].Get();
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn, c.type);
    unit.behaviour.SetMode(c.mode);
    unit.behaviour.attackNoMove = c.holdFire ? 1 : 0;
    cUnit& enemy = scene.Soldier(20, {42, 40}, kEnemy);
    enemy.flags16[kOwn] = 1;
    enemy.AiDriven = 0;
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    ASSERT_EQ(orders.size(), 1u) << c.name;
    EXPECT_EQ(orders[0].code, c.code) << c.name;
    EXPECT_EQ(orders[0].argA & 0xFFFF, enemy.slotIndex) << c.name;
    EXPECT_EQ(orders[0].argA >> 16, c.flags) << c.name;
    EXPECT_EQ(unit.behaviour.target.Get(), &enemy) << c.name;
  }
}

TEST(MicroOps, HiddenShootersAreFiredBackAtAndWorkersNeverFireAtWhereAFriendWasStruck) {
  struct Case {
    const char* name;
    int32_t type;
    bool ownRecord;
    bool fires;
  };
  for (const Case& c : {Case{"own record", kArcher, true, true}, Case{"friend struck", kArcher, false, true},
                        Case{"a worker kind, friend struck", 6, false, false},
                        Case{"a worker kind, own record", 6, true, true}, Case{"melee", kMelee, true, false}}) {
    Scene scene;
    if (c.type == 6) {
      // Type 6 gets the archer's attack kind, range and layers. What differs from the archer in
      // the two cases is therefore the type number itself.
      scene.Row(6, 1, 1).TypyUtoku = 2;
      gGame.PersonTypes[6]->base.properties[14] = 10;
    }
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn, c.type);
    cUnit& hidden = scene.Soldier(20, {70, 70}, kEnemy);
    hidden.AiDriven = 0;
    hidden.soldier->CurrentProps.invisible = 1;
    // The hidden soldier is 30 cells off along both axes, beyond the limit of 20, so the shot can
    // only come from the record.
    unit.behaviour.limit = 20; // the hidden enemy is far beyond
    TimedInfo* record = &unit.behaviour.unseenShot;
    if (!c.ownRecord) {
      cUnit& friendUnit = scene.Soldier(11, {41, 41}, kOwn);
      // The friend must not act on its own record, so it is left undriven.
      friendUnit.AiDriven = 0;
      record = &friendUnit.behaviour.unseenMelee;
    }
    record->unit = &hidden;
    // Tick raises the world's count before the step, so the record carries the time of the very
    // update in which it is read.
    record->time = gWorld.worldTickCount + 1;
    // The record's cell differs from the shooter's real place at 70, 70. The order must aim at the
    // recorded cell, which shows that the hidden position isn't used.
    record->cellX = 44;
    record->cellY = 46;
    record->word = 0;
    PassNow(unit);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    ASSERT_EQ(orders.size(), c.fires ? 1u : 0u) << c.name;
    if (c.fires) {
      EXPECT_EQ(orders[0].code, kAttackPosition) << c.name;
      EXPECT_EQ(orders[0].argB, Cell(44, 46)) << c.name;
      // The mask drops the four lowest bits, which hold the attack kind, so the comparison covers
      // the flags alone.
      EXPECT_EQ((orders[0].argA >> 16) & 0xFF0, 0x8E0u & 0xFF0) << c.name; // 0x800 | 0x80 | 0x40 | 0x20
    }
  }
}

TEST(MicroOps, APatrolWalksBetweenItsEnds) {
  Scene scene;
  cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
  unit.behaviour.bytes[AICommand::kPatrolByte] = 1;
  unit.behaviour.pairs[1][0] = 60;
  unit.behaviour.pairs[1][1] = 40;
  for (MapCoord at : {MapCoord{40, 40}, MapCoord{60, 40}, MapCoord{45, 40}, MapCoord{58, 40}}) {
    // The unit is put on each spot by hand, since nothing in this test walks it there.
    unit.cellX = at.x;
    unit.cellY = at.y;
    unit.orders.Clear();
    PassNow(unit);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    ASSERT_EQ(orders.size(), 1u) << at.x;
    EXPECT_EQ(orders[0].code, kMove);
    // At an end it walks to the other, between them to the nearer.
    const int32_t dA = ::SquaredGridDistance(at.x, at.y, 40, 40), dB = ::SquaredGridDistance(at.x, at.y, 60, 40);
    // At 60 it stands on the second end and turns back to 40, at 45 the first end is nearer, and
    // at 58 the second. When both are equally far, the second end wins.
    const bool toB = dA == 0 || (dB != 0 && dB <= dA);
    EXPECT_EQ(orders[0].argA, toB ? Cell(60, 40) : Cell(40, 40)) << at.x;
    EXPECT_EQ(orders[0].argB, 0x60u); // F0 of a computer player's unit in mode 0
  }
}

TEST(MicroOps, OfTwoFlyersInOnePlaceTheIdleOneMovesOneCell) {
  Scene scene;
  cUnit& idle = scene.Soldier(10, {40, 40}, kOwn, kFlyer);
  cUnit& busy = scene.Soldier(11, {40, 40}, kOwn, kFlyer);
  // What counts is the exact flying position, not the cell. Further down the two flyers still
  // share cell 40, 40, and shifting one by a full cell in flight.x is enough to keep both still.
  idle.flight.x = busy.flight.x = 40.5f;
  idle.flight.y = busy.flight.y = 40.25f;
  OrderMoveTo(&busy, 90, 90, 0, 0, false, false);
  PassNow(idle);
  scene.Tick();
  const std::vector<UnitMicroOp> orders = Orders(idle);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].code, kMove);
  const int32_t x = orders[0].argA & 0xFFFF, y = orders[0].argA >> 16;
  // The direction is left open: a neighbouring cell will do, but the flyer's own cell will not.
  EXPECT_EQ(::SquaredGridDistance(40, 40, x, y) <= 2 && (x != 40 || y != 40), true) << x << "," << y;
  // Apart, neither moves.
  idle.orders.Clear();
  idle.flight.x = 41.5f;
  PassNow(idle);
  scene.Tick();
  EXPECT_TRUE(Orders(idle).empty());
}

TEST(MicroOps, WorkersRepairImportantMachinesFirstAndTheRacesWorkerNever) {
  struct Case {
    const char* name;
    int32_t type;
    bool expectFar;
    bool none;
  };
  // The important machine is 30 cells away and the plain one 2, so the first expectation shows
  // importance winning over distance. The race's worker must leave both alone.
  for (const Case& c : {Case{"plain worker", kWorker, true, false}, Case{"race's worker", kRaceWorker, false, true}}) {
    Scene scene;
    cUnit& worker = scene.Soldier(10, {40, 40}, kOwn, c.type);
    worker.behaviour.SetMode(1);
    cUnit& nearMachine = scene.Soldier(11, {42, 40}, kOwn, kMachine);
    cUnit& farMachine = scene.Soldier(12, {70, 40}, kOwn, kMachine);
    for (cUnit* machine : {&nearMachine, &farMachine}) {
      machine->AiDriven = 0;
      machine->soldier->CurrentProps.properties[2] = 50;
    }
    farMachine.importance = 2;
    PassNow(worker);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(worker);
    if (c.none) {
      EXPECT_TRUE(orders.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(orders.size(), 1u) << c.name;
    EXPECT_EQ(orders[0].code, kAttackSoldier);
    EXPECT_EQ(orders[0].argA & 0xFFFF, farMachine.slotIndex);
    // A repair uses the same order code as an attack on a soldier. The flag 0x200 is what tells
    // them apart, here with attack kind 1.
    EXPECT_EQ(orders[0].argA >> 16, 0x200u | 1);
    // Without the important one, the nearest; a damaged building of a computer with money to
    // repair when no machine needs it.
    farMachine.soldier->CurrentProps.properties[2] = 100;
    // The worker still has its first repair order waiting. It is cleared so that the next pass
    // finds the worker idle and chooses again.
    worker.orders.Clear();
    PassNow(worker);
    scene.Tick();
    ASSERT_EQ(Orders(worker).size(), 1u);
    EXPECT_EQ(Orders(worker)[0].argA & 0xFFFF, nearMachine.slotIndex);
    nearMachine.soldier->CurrentProps.properties[2] = 100;
    cUnit& house = scene.Building(30, {44, 44}, 1);
    house.building->buildingType->Doba = 0;
    gGame.Players[kOwn]->Ai.MoneyAccounts[0] = gGame.Players[kOwn]->Ai.RawAccounts[0] = 11;
    worker.orders.Clear();
    PassNow(worker);
    scene.Tick();
    ASSERT_EQ(Orders(worker).size(), 1u);
    EXPECT_EQ(Orders(worker)[0].code, kAttackBuilding);
    EXPECT_EQ(Orders(worker)[0].argA & 0xFFFF, house.slotIndex);
  }
}

TEST(MicroOps, AnAttackedUnitStepsAwayAndFlyersNearerThanFifteenAreFled) {
  {
    Scene scene;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    unit.behaviour.SetMode(1);
    // A neutral attacker is nothing the unit would strike at of its own accord, so stepping away
    // is the answer that remains.
    cUnit& attacker = scene.Soldier(20, {40, 44}, kNeutral);
    attacker.AiDriven = 0;
    unit.behaviour.lastAttacker = &attacker;
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].code, kStepAway);
    EXPECT_EQ(orders[0].argA, Cell(40, 44));
    const int32_t d2 = ::SquaredGridDistance(40, 40, 40, 44);
    // The order carries the cell to get away from and how far: the present distance plus 4, cut to
    // a whole number.
    EXPECT_EQ(orders[0].argB, static_cast<uint32_t>(std::sqrt(static_cast<double>(d2)) + 4));
    // A defending unit stands.
    unit.orders.Clear();
    unit.behaviour.SetMode(4);
    // The pass before used up the attacker's record, so it has to be set again. It also makes the
    // pass come at once, without PassNow.
    unit.behaviour.lastAttacker = &attacker;
    scene.Tick();
    EXPECT_TRUE(Orders(unit).empty());
  }
  for (int32_t flyerType : {kFlyer, 21}) {
    Scene scene;
    // Type 21 flies on the same layer as kFlyer but is given no attack kind here, and the unit
    // does not flee from it.
    scene.Row(21, 1, 2).Air_unit = 1;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    unit.behaviour.SetMode(1);
    cUnit& flyer = scene.Soldier(20, {40, 46}, kEnemy, flyerType);
    flyer.AiDriven = 0;
    flyer.flags16[kOwn] = 1;
    PassNow(unit);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    if (flyerType == 21) {
      EXPECT_TRUE(orders.empty());
      continue;
    }
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].code, kStepAway);
    EXPECT_EQ(orders[0].argA, Cell(40, 46));
    const float d = std::sqrt(static_cast<float>(::SquaredGridDistance(40, 40, 40, 46)));
    // From a flyer the unit gets farther away than from an attacker on the ground: the distance
    // plus 8 instead of plus 4.
    EXPECT_EQ(orders[0].argB, static_cast<uint32_t>(d + 8.0f));
  }
}

TEST(MicroOps, AnAttackWhoseTargetIsGoneStopsButARepairGoesOn) {
  for (bool repair : {false, true}) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, {40, 40}, kOwn);
    unit.orders.active = 1;
    // The order is placed straight into the running record and aims at slot 30, where this scene
    // has no unit. The two rounds differ in the flag 0x200 alone, which marks a repair.
    unit.orders.running.Set(kAttackSoldier, 30 | ((repair ? 0x201u : 1u) << 16), 0, 0);
    PassNow(unit);
    scene.Tick();
    // Stopping shows as an interrupt of the running order together with the mark of a changed
    // order. A repair must leave both at 0.
    EXPECT_EQ(unit.orders.interrupt, repair ? 0 : 1) << repair;
    EXPECT_EQ(unit.behaviour.orderChanged, repair ? 0 : 1) << repair;
  }
}

// A soldier able to cast: 50 mana and spell tables of the game's spell rows, every spell unknown.
void GiveSpellTables(cUnit& unit) {
  // The caller still has to raise an entry of SpellAvailable, as the caster test does with state 2
  // for spell 4. Calling this again replaces the tables and forgets the spells known so far.
  cSoldier& s = *unit.soldier;
  s.CurrentProps.properties[10] = 50;
  s.SpellCount = gGame.SpellTypeCount + 1;
  for (auto* table : {&s.SpellAvailable, &s.SpellActive, &s.SpellSaved}) {
    *table = std::make_unique<int32_t[]>(static_cast<size_t>(s.SpellCount));
    std::memset(table->get(), 0, sizeof(int32_t) * static_cast<size_t>(s.SpellCount));
  }
}

TEST(MicroOps, ACasterCastsItsSpellOnTheTargetInsteadOfAttacking) {
  Scene scene;
  for (int32_t row = 1; row < TestMap::kSpellTypes; ++row)
    scene.world.map.DefineSpell(row, row == 34 ? 4 : row);
  gGame.Players[kOwn]->Penize = gGame.Players[kOwn]->Surovina = 1000;
  // A clock value other than 0 makes the later check of LastSpellOrderTime tell a written time
  // from an untouched field.
  gGame.Timers.GameSecondClock = 4000;
  cUnit& caster = scene.Soldier(10, {40, 20}, kOwn);
  GiveSpellTables(caster);
  caster.soldier->SpellAvailable[4] = 2;
  // The target among two more plain enemies, so that an area spell is safe.
  cUnit& target = scene.Soldier(20, {40, 60}, kEnemy);
  scene.Soldier(21, {41, 60}, kEnemy).AiDriven = 0;
  scene.Soldier(22, {39, 61}, kEnemy).AiDriven = 0;
  target.AiDriven = 0;
  target.importance = 1; // the one the choice goes for
  PassNow(caster);
  scene.Tick();
  ASSERT_EQ(caster.behaviour.target.Get(), nullptr) << "the stop before the cast empties the target";
  const std::vector<UnitMicroOp> orders = Orders(caster);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].code, kCast);
  EXPECT_EQ(orders[0].argB, (4u << 16) + 4);
  // A ground spell: at the cell the choice gave, the target's.
  ASSERT_FALSE(gGame.SpellTypes[4]->Behaviour->CanTargetUnit());
  EXPECT_EQ(orders[0].argA, Cell(40, 60));
  EXPECT_EQ(caster.behaviour.LastSpellOrderTime, 4000u);
  // A caster that knows no spell attacks.
  caster.soldier->SpellAvailable[4] = 0;
  caster.orders.Clear();
  PassNow(caster);
  scene.Tick();
  // The same caster and enemies lead to an attack once the spell is gone, so the cast above took
  // the place of that attack.
  EXPECT_EQ(OnlyOrder(caster), kAttackSoldier);
}

TEST(MicroOps, ARestoreCasterBesiegesItsTargetAndHealsWithItsRestores) {
  Scene scene;
  // Person type 323 is the restore caster: the person table runs to it.
  constexpr int32_t kRows = 330, kCaster = 323;
  // The new table replaces the rows the scene had set up, so the fighter and the caster must be
  // described again below before soldiers of these types are made.
  gGame.PersonTypes = std::make_unique<cRefPtr<cPersonType>[]>(kRows + 1);
  for (int32_t id = 0; id <= kRows; ++id) {
    gGame.PersonTypes[id] = AdoptRef(new cPersonType);
    gGame.PersonTypes[id]->Id = id;
  }
  // The count is the highest number in use, not the length of the array, which has one entry more
  // for row 0.
  gGame.PersonTypeCount = kRows;
  scene.Row(kMelee, 1, 1).TypyUtoku = 1;
  scene.Row(kCaster, 1, 1).TypyUtoku = 1;
  gGame.Players[kOwn]->Penize = gGame.Players[kOwn]->Surovina = 100;
  struct Case {
    const char* name;
    int32_t kind;
    bool autoUse;
    uint32_t policy;
    bool enemy, wounded;
    uint32_t spellCell; // where the restore's spell goes, 0 for no order
  };
  // Kind 22 goes to the enemy's cell and kind 21 to the wounded friend's. Policy 1 makes the
  // caster use a restore whose automatic use is off.
  for (const Case& c : {Case{"siege", 22, true, 0, true, false, Cell(46, 40)},
                        Case{"siege not automatic", 22, false, 0, true, false, 0},
                        Case{"siege not automatic, used all the same", 22, false, 1, true, false, Cell(46, 40)},
                        Case{"heal", 21, true, 0, false, true, Cell(42, 40)}}) {
    cUnit& caster = scene.Soldier(10, {40, 40}, kOwn, kCaster);
    cRestoreType row;
    row.Id = c.kind;
    row.Id_spell = 6;
    row.Cena = 10;
    // Slot 10 serves every case, so what an earlier case left is dropped and the caster has
    // exactly this one restore.
    caster.ClearRestores();
    caster.restores.push_back(AdoptRef(new cRestore(&caster, &row)));
    cRestore& restore = *caster.restores.back();
    restore.ready = 1;
    restore.autoUse = c.autoUse ? 1 : 0;
    caster.behaviour.RestoreUsePolicy = c.policy;
    if (c.enemy) {
      scene.Soldier(20, {46, 40}, kEnemy).AiDriven = 0;
    } else {
      // The scene is shared by the cases, so the enemy of the siege cases is taken out here and
      // the healing case has nobody to besiege.
      gWorld.objekty.units[20].flags = 0;
    }
    cUnit& friendUnit = scene.Soldier(11, {42, 40}, kOwn);
    friendUnit.AiDriven = 0;
    friendUnit.soldier->CurrentProps.properties[2] = c.wounded ? 60 : 100;
    // A computer player's healer passes over friends of no importance, so the wounded friend needs
    // some to be healed.
    friendUnit.importance = 2;
    const int32_t money = gGame.Players[kOwn]->Penize;
    PassNow(caster);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(caster);
    if (c.spellCell == 0) {
      // The queue need not be empty here: the caster can also fight hand to hand, so the test
      // rules out the cast and nothing else.
      EXPECT_NE(OnlyOrder(caster), kCast) << c.name;
      EXPECT_EQ(gGame.Players[kOwn]->Penize, money) << c.name;
      continue;
    }
    ASSERT_EQ(orders.size(), 1u) << c.name;
    EXPECT_EQ(orders[0].code, kCast) << c.name;
    EXPECT_EQ(orders[0].argA, c.spellCell) << c.name;
    EXPECT_EQ(orders[0].argB, (6u << 16) | 4u) << c.name;
    // The price of 10 is taken once, in the same tick that gives the order.
    EXPECT_EQ(gGame.Players[kOwn]->Penize, money - 10) << c.name;
    caster.ClearRestores();
  }
}

TEST(MicroOps, AFarTargetIsKeptWhenTheBetterOneIsAsFar) {
  struct Case {
    const char* name;
    MapCoord cur, best;
    bool keeps;
  };
  for (const Case& c : {Case{"both far, alike", {500, 300}, {500, 290}, true},
                        Case{"both near", {60, 300}, {60, 290}, false},
                        Case{"both far, the better much nearer", {500, 300}, {440, 300}, false}}) {
    Scene scene(512, 512);
    cUnit& unit = scene.Soldier(10, {10, 300}, kOwn);
    cUnit& cur = scene.Soldier(20, c.cur, kEnemy);
    cUnit& best = scene.Soldier(21, c.best, kEnemy);
    for (cUnit* enemy : {&cur, &best})
      enemy->AiDriven = 0;
    best.importance = 1;
    const float dCur = std::sqrt(static_cast<float>(::SquaredGridDistance(10, 300, c.cur.x, c.cur.y)));
    const float dBest = std::sqrt(static_cast<float>(::SquaredGridDistance(10, 300, c.best.x, c.best.y)));
    // Works out the rule for keeping a target, less than 15 cells of difference and more than 400
    // away, to make sure each case lies on its intended side. In the last case the two are 490 and
    // 430 cells off along one row, a difference of 60, so the unit changes over.
    const bool far = std::fabs(dBest - dCur) < 15.0f && dBest > 400.0f;
    ASSERT_EQ(far, c.keeps) << c.name << " " << dCur << " " << dBest;
    // The unit already has the plain enemy as its target, and the other one is better through its
    // importance. A fresh choice would always take the second.
    unit.behaviour.target = &cur;
    PassNow(unit);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    ASSERT_EQ(orders.size(), 1u) << c.name;
    EXPECT_EQ(orders[0].argA & 0xFFFF, (c.keeps ? cur : best).slotIndex) << c.name;
  }
}

TEST(MicroOps, ASoldierInsideABuildingWalksOutToItsCommandedDestination) {
  struct Case {
    const char* name;
    MapCoord at;
    bool flies, ordered;
  };
  for (const Case& c : {Case{"inside", {40, 40}, false, true}, Case{"a flyer", {40, 40}, true, false},
                        Case{"at the map's edge", {1, 40}, false, false}}) {
    Scene scene;
    cUnit& unit = scene.Soldier(10, c.at, kOwn, c.flies ? kFlyer : kMelee);
    // The soldier stands on the house's cell but is off the map. Without this it would be an
    // ordinary unit standing on its post.
    unit.lifted = 1; // off the map, inside the building
    unit.behaviour.pairs[0][0] = 60;
    unit.behaviour.pairs[0][1] = 50;
    // The building over the soldier's cell, with a door on one axis.
    cUnit& house = scene.Building(30, c.at, 1);
    house.building->buildingType->DoorLT = 1;
    PassNow(unit);
    scene.Tick();
    const std::vector<UnitMicroOp> orders = Orders(unit);
    // Only the exact walk to the commanded cell counts as coming out. The other two cases may not
    // have this order, whatever else the queue holds.
    const bool out = orders.size() == 1 && orders[0].code == kMove && orders[0].argA == Cell(60, 50) &&
                     orders[0].argB == 0 && orders[0].argC == 32;
    EXPECT_EQ(out, c.ordered) << c.name;
  }
}

TEST(MicroOps, APrimaryTargetSetOfAlliesFillsTheFriendListNoFurther) {
  Scene scene(256, 256);
  cUnit& unit = scene.Soldier(10, {128, 128}, kOwn);
  cRefPtr<UnitIdSet> set = AdoptRef(new UnitIdSet);
  for (int32_t i = 0; i < 600; ++i) {
    // The 600 allies stand in rows of 30, seven cells apart, from 20 to 223 across and from 20 to
    // 153 down, so they all fit on the map.
    cUnit& ally = scene.Soldier(100 + i, {20 + (i % 30) * 7, 20 + (i / 30) * 7}, kOwn);
    // A pass of an ally would fill the global friend list anew and spoil the count read below.
    ally.AiDriven = 0;
    set->slots.insert(ally.slotIndex);
  }
  unit.behaviour.references[0] = set;
  PassNow(unit);
  scene.Tick();
  // Each ally is offered twice, from the set and as an ally of the soldier list.
  EXPECT_EQ(MicroFriendList.count, MicroUnitList::kCapacity);
  // Lets go of the set, so the behaviour holds no reference to it after the test.
  unit.behaviour.references[0] = nullptr;
}

// A mixed world over 2,000 updates, the unit passes running on every second one: after every
// tick, each unit whose order changed holds at most one new order.
TEST(MicroOps, NoPassGivesMoreThanOneOrderInALongMixedRun) {
  Scene scene;
  gGame.Players[kOwn]->Ai.MoneyAccounts[0] = gGame.Players[kOwn]->Ai.RawAccounts[0] = 50;
  const int32_t types[] = {kMelee, kArcher, kFlyer, kWorker, kMachine, 19};
  // The unit pass steps the soldiers shown by a unit picture.
  sObjectDefinition& picture = scene.world.map.Define(900, 3, false);
  int32_t slot = 10;
  // The two sides interleave, own soldiers on even columns and enemies on odd ones. Types repeat
  // after six and modes after four, so the twelve soldiers of a side all differ in the pair of the
  // two.
  for (int32_t owner : {kOwn, kEnemy})
    for (int32_t i = 0; i < 12; ++i) {
      // Side by side in a block, each next to enemies.
      const MapCoord at{30 + (i % 4) * 2 + (owner == kOwn ? 0 : 1), 40 + (i / 4) * 2};
      cUnit& unit = scene.Soldier(slot++, at, owner, types[i % 6]);
      unit.behaviour.SetMode(static_cast<uint32_t>(i % 4));
      unit.animation = &picture;
      unit.flags16[kOwn] = unit.flags16[kEnemy] = 1;
    }
  scene.Building(40, {36, 60}, 1).building->info[0].damage = 3;
  scene.Building(41, {66, 60}, 2);
  uint32_t ordered = 0;
  std::set<uint8_t> codes;
  for (int32_t update = 1; update <= 2000; ++update) {
    scene.Tick();
    for (int32_t s = 10; s <= 41; ++s) {
      cUnit& unit = gWorld.objekty.units[s];
      // An unmarked unit may still hold an order from an earlier tick, which says nothing about
      // this one. The marks must be read now, since the next Tick clears them.
      if (!unit.IsAlive() || unit.behaviour.orderChanged == 0)
        continue;
      // The soldiers fill slots 10 to 33 and the buildings 40 and 41; the empty slots between them
      // are passed over by the test for being alive.
      const std::vector<UnitMicroOp> orders = Orders(unit);
      ASSERT_LE(orders.size(), 1u) << "update " << update << " slot " << s;
      ++ordered;
      for (const UnitMicroOp& order : orders)
        codes.insert(order.code);
    }
    // Now and then the player stops everybody, as a player's stop order does, and the
    // computer player takes over again.
    if (update % 60 == 0)
      for (int32_t s = 10; s < 34; ++s)
        if (gWorld.objekty.units[s].IsAlive())
          OrderStop(&gWorld.objekty.units[s], 3);
    if (update % 2 == 0) {
      float slice = 1.0f;
      WorldSoldierPass(&slice);
      WorldBuildingPass();
    }
  }
  // The check in the loop would also succeed if nobody were ever given an order. These two
  // expectations make sure that there were many, moves and attacks among them.
  EXPECT_GT(ordered, 100u);
  for (uint8_t code : {kMove, kAttackSoldier})
    EXPECT_EQ(codes.count(code), 1u) << int(code);
}

} // namespace microopstest
