// The affector pass and the recalculation's affector step: rebuilding only after a change, the
// lists in order with one deployer per influence, the blasts' clearing, damage and removal, the
// air skip, and the check points of a pass.
#include "SGO/affectorpass.h"

#include "SGO/mapthings.h"
#include "SGO/unitaffectorimpl.h"
#include "affectorworld.h"
#include "fixtures/synccapture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::AffectorWorld;

struct AffectorPassTest : testing::Test {
  AffectorWorld world;

  // A property change of an influence row, held by the caller.
  static cRefPtr<cChangeSoldiersProperty> Change(cVlivType& row, int32_t damage = 0) {
    cRefPtr<cChangeSoldiersProperty> affector = AdoptRef(new cChangeSoldiersProperty);
    affector->influence = &row;
    affector->damage = damage;
    return affector;
  }
  static int32_t Attack(const cUnit& unit) { return unit.soldier->CurrentProps.properties[0]; }
  // Takes a shot that a test linked into the active list by hand out of it again, leaving the
  // shots the pass started (a destroyed building's debris) in the list.
  static void Unlink(cShot& shot) {
    shot.prev->next = shot.next;
    shot.next->prev = shot.prev;
    shot.next = shot.prev = &shot;
  }
  // Shot 5, linked by hand as the only shot of the active list.
  static cShot& LinkedShot() {
    cShot& shot = gWorld.shots.shots[5];
    shot.next = shot.prev = &gWorld.shots.shots[0];
    gWorld.shots.shots[0].next = gWorld.shots.shots[0].prev = &shot;
    return shot;
  }
  // Moves the blast last deployed into the global list into the shot's list.
  static void MoveBlastInto(cShot& shot) {
    shot.deployers.push_back(gGame.AreaDeployers.back());
    gGame.AreaDeployers.clear();
  }
};

TEST_F(AffectorPassTest, TheRecalculationAppliesEachInfluenceOnceAndEveryBlast) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  world.Row(3).bUtoc = 5;
  world.Row(12).bUtoc = 2;
  world.Row(12).bObrC = 1;
  unit.affectors = {Change(world.Row(3)), Change(world.Row(3)), Change(world.Row(12)), Change(world.Row(12))};
  unit.soldier->RecalculateProperties();
  EXPECT_EQ(Attack(unit), 10 + 5 + 2 + 2);
  EXPECT_EQ(unit.soldier->CurrentProps.properties[1], 2);
  EXPECT_EQ(unit.soldier->BaseProps.visibilityOverride, 255) << "a visible soldier";

  // A revealing influence on an invisible soldier leaves it half seen; without one it is unseen.
  world.Row(4).Detector = 1;
  unit.soldier->BaseProps.invisible = 1;
  unit.affectors = {Change(world.Row(4))};
  unit.soldier->RecalculateProperties();
  EXPECT_EQ(unit.soldier->BaseProps.visibilityOverride, 127);
  unit.affectors.clear();
  unit.soldier->RecalculateProperties();
  EXPECT_EQ(unit.soldier->BaseProps.visibilityOverride, 0);
}

TEST_F(AffectorPassTest, BlastsThatBringASoldierDownForceItsFallAndTheRecalculationGoesOn) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  world.Row(3).bUtoc = 5;
  world.Row(12).bUtoc = 1;
  cRefPtr<cChangeSoldiersProperty> blast = Change(world.Row(12), 60);
  unit.affectors = {blast, blast, Change(world.Row(3))};
  unit.soldier->RecalculateProperties();
  // A hit never kills at once: at the death threshold the soldier is made to fall, and lies.
  EXPECT_TRUE(unit.IsAlive());
  EXPECT_EQ(unit.soldier->CurrentProps.properties[2], 0) << "both blasts hit, the lives stop at 0";
  EXPECT_EQ(unit.forcedCommand.code, 11);
  EXPECT_EQ(Attack(unit), 17) << "every blast applies, then the first affector of influence 3";
  unit.affectors.clear();
}

TEST_F(AffectorPassTest, WithoutAttachmentsNothingIsRebuilt) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  world.Row(3).bUtoc = 5;
  unit.affectors = {Change(world.Row(3))};
  RunAffectorsPass();
  EXPECT_EQ(gGame.AffectorsPassCount, 1);
  EXPECT_EQ(gGame.AffectorsChanged, 0);
  EXPECT_EQ(unit.affectors.size(), 1u) << "the lists stay as they are";
  EXPECT_EQ(Attack(unit), 10) << "nobody recalculated";
  unit.affectors.clear();
}

TEST_F(AffectorPassTest, AnAuraAttachesEveryPassAndOnlyTheFirstOfAnInfluenceDeploys) {
  cUnit& centre = world.Soldier(10, 40, 40, 1);
  cUnit& ally = world.Soldier(11, 40, 41, 1);
  cUnit& enemy = world.Soldier(12, 40, 42, 2);
  cVlivType& row = world.Row(3);
  row.use_you = row.use_human = 1;
  row.bUtoc = 5;
  AttachAuraDeployer(row, centre);
  AttachAuraDeployer(row, centre); // the same influence: never deploys
  world.Row(4).use_you = world.Row(4).use_human = 1;
  world.Row(4).pUtoc = 100;
  AttachAuraDeployer(world.Row(4), centre);

  for (int pass = 1; pass <= 3; ++pass) {
    RunAffectorsPass();
    EXPECT_EQ(gGame.AffectorsChanged, 1);
    ASSERT_EQ(ally.affectors.size(), 2u) << "pass " << pass;
    EXPECT_EQ(Attack(ally), (10 + 5) * 2) << "pass " << pass;
    EXPECT_TRUE(centre.affectors.empty());
    EXPECT_TRUE(enemy.affectors.empty());
    EXPECT_EQ(Attack(enemy), 10);
  }
  EXPECT_EQ(centre.deployers.size(), 3u) << "auras stay";

  // Once the centre dies, the next pass empties the lists and recalculates from the base.
  centre.flags = 0;
  RunAffectorsPass();
  EXPECT_TRUE(ally.affectors.empty());
  EXPECT_EQ(Attack(ally), 10);
  EXPECT_EQ(gGame.AffectorsChanged, 0);
}

TEST_F(AffectorPassTest, BlastsClearTheirAreaHurtOnceAndLeave) {
  cUnit& soldier = world.Soldier(10, 40, 40, 1);
  cUnit& building = world.Building(20, 41, 41, 500);
  world.map.Define(932, 0, false).Building = true;
  gWorld.objekty.definitions[932].Del_ai_bui = true;
  // Things three steps north of each blast's centre: the clearing radius is 3 for a range of 3.
  MapCoord first, second;
  world.map->StepDirection(first, 40, 40, kDirN, 3);
  world.map->StepDirection(second, 60, 60, kDirN, 3);
  MapCoord beyond;
  world.map->StepDirection(beyond, 40, 40, kDirN, 4);
  for (const MapCoord& at : {first, second, beyond})
    world.map.Cell(at.x, at.y).contents.thing = 932;

  DeployPropertyAtArea(world.Row(12), 40, 40, 3, 30, nullptr, true);
  DeployPropertyAtArea(world.Row(12), 60, 60, 3, 70, &soldier, true);
  RunAffectorsPass();
  EXPECT_TRUE(gGame.AreaDeployers.empty()) << "both leave after one run";
  EXPECT_EQ(world.map.Cell(first.x, first.y).contents.thing, 0);
  EXPECT_EQ(world.map.Cell(second.x, second.y).contents.thing, 0) << "the second clears too";
  EXPECT_EQ(world.map.Cell(beyond.x, beyond.y).contents.thing, 932);
  EXPECT_EQ(soldier.soldier->CurrentProps.properties[2], 70) << "only the first blast hurts";
  EXPECT_EQ(soldier.affectors.size(), 1u) << "attached until the next rebuild";

  // The next pass rebuilds: the blast's affector goes and hurts nobody again.
  RunAffectorsPass();
  EXPECT_TRUE(soldier.affectors.empty());
  EXPECT_TRUE(building.affectors.empty());
  EXPECT_EQ(soldier.soldier->CurrentProps.properties[2], 70) << "hurt once only";
}

TEST_F(AffectorPassTest, BlastsOfTheGlobalListAndOfAShotBothReachABuilding) {
  cUnit& attacker = world.Soldier(10, 10, 10, 1);
  cUnit& building = world.Building(20, 41, 41, 500);
  // One blast in the global list, one in a shot's list: two blasts reach the building and both
  // hurt it.
  DeployPropertyAtArea(world.Row(12), 41, 41, 3, 60, &attacker, true);
  cShot& shot = LinkedShot();
  MoveBlastInto(shot);
  DeployPropertyAtArea(world.Row(12), 41, 41, 3, 60, nullptr, true);
  RunAffectorsPass();
  ASSERT_EQ(building.affectors.size(), 2u);
  EXPECT_TRUE(shot.deployers.empty());
  EXPECT_EQ(building.building->info[0].hitPoints, 500 - 60 - 60);
  Unlink(shot);
  building.affectors.clear();
}

// A building that the first blast kills takes no further blast of the pass: one blast hit is
// recorded, its owner counts the first blast's damage only, and the building is gone.
TEST_F(AffectorPassTest, ABuildingKilledByTheFirstBlastTakesNoSecond) {
  cUnit& attacker = world.Soldier(10, 10, 10, 1);
  cUnit& building = world.Building(20, 41, 41, 1);
  cPlayer& owner = *gGame.Players[2];
  const int32_t takenBefore = owner.DamageTaken;
  // The shot's blast attaches first (the shots run before the global list), then the global one.
  DeployPropertyAtArea(world.Row(12), 41, 41, 3, 60, &attacker, true);
  cShot& shot = LinkedShot();
  MoveBlastInto(shot);
  DeployPropertyAtArea(world.Row(12), 41, 41, 3, 70, nullptr, true);
  std::string stream;
  {
    fixtures::SyncCapture capture;
    RunAffectorsPass();
    stream = capture.Finish();
  }
  Unlink(shot);

  // Both blasts reach a building that outlives them (the test above); this one dies of the first.
  int32_t blastHits = 0, buildingHits = 0;
  for (const auto& [line, value] : fixtures::SourcePoints(stream, "affectorpass"))
    blastHits += line == 80 ? 1 : 0;
  // The damage taken: the unit's slot on entry to its damage code (line 4201).
  for (const auto& [line, value] : fixtures::SourcePoints(stream, "units"))
    buildingHits += line == 4201 && value == building.slotIndex ? 1 : 0;
  EXPECT_EQ(blastHits, 1);
  EXPECT_EQ(buildingHits, 1);
  EXPECT_FALSE(building.IsAlive()) << "the first blast destroyed it";
  EXPECT_EQ(owner.DamageTaken - takenBefore, 60) << "the first blast only, of the shot's source";
}

TEST_F(AffectorPassTest, NarrowBlastsSkipFlyersAndWideOnesReachEveryListedSoldier) {
  cUnit& walker = world.Soldier(10, 40, 40, 1);
  cUnit& flyer = world.Soldier(11, 40, 41, 1, 2);
  fixtures::TestMap::PersonRow(2)->Air_unit = 1;
  cUnit& dead = world.Soldier(12, 41, 40, 1);
  dead.flags = 0;
  struct Case {
    int32_t r;
    bool reachesFlyer;
  } cases[] = {{8, false}, {9, true}};
  for (const Case& c : cases) {
    for (cUnit* unit : {&walker, &flyer, &dead})
      unit->affectors.clear();
    gGame.AffectorsChanged = 0;
    DeployPropertyAtArea(world.Row(12), 40, 40, c.r, 0, nullptr, c.r > 8);
    RunAffectorsPass();
    EXPECT_EQ(walker.affectors.size(), 1u) << c.r;
    EXPECT_EQ(flyer.affectors.size(), c.reachesFlyer ? 1u : 0u) << c.r;
    EXPECT_EQ(dead.affectors.size(), 1u) << "the soldier list, alive or not: " << c.r;
  }
  for (cUnit* unit : {&walker, &flyer, &dead})
    unit->affectors.clear();
}

TEST_F(AffectorPassTest, UnitsAndTheGlobalListAreCheckPointedShotsAreNot) {
  cUnit& soldier = world.Soldier(10, 40, 40, 1);
  cUnit& building = world.Building(20, 60, 60);
  cVlivType& row = world.Row(3);
  row.use_you = row.use_human = 1;
  cShot& shot = LinkedShot();
  shot.flight.x = shot.flight.y = 40;
  cRefPtr<cConditionalDeployer> light = AttachShotAuraDeployer(row, shot);
  static_cast<cInRangeConditionEx&>(*light->condition).ownerPlayer = 1;

  auto run = [&] {
    soldier.affectors.clear();
    gGame.AffectorsChanged = 0;
    gGame.AffectorsPassCount = 0;
    fixtures::SyncCapture capture;
    RunAffectorsPass();
    return fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
  };
  const auto records = run();
  struct Expected {
    uint16_t kind, line;
    uint32_t value;
  } expected[] = {
      {kSyncMark, 10, 0},  {kSyncBool, 20, 0},                         // no rebuild
      {kSyncInt, 30, 10},  {kSyncBool, 31, 0},                         // the soldier has no deployers
      {kSyncInt, 40, 20},  {kSyncBool, 41, 0},                         // nor the building
      {kSyncBool, 100, 1}, {kSyncBool, 101, 1},   {kSyncBool, 102, 0}, // the shot's aura, unmarked
      {kSyncBool, 110, 1}, {kSyncValue, 111, 11},                      // it reaches the soldier
      {kSyncBool, 120, 0}, {kSyncBool, 130, 0},                        // no buildings, no lone call
      {kSyncBool, 60, 0},                                              // an empty global list
      {kSyncBool, 70, 1},  {kSyncInt, 71, 10},    {kSyncBool, 72, 1},  {kSyncBool, 73, 1},
  };
  ASSERT_EQ(records.size(), std::size(expected));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Kind(), expected[i].kind) << i;
    EXPECT_EQ(records[i].line, expected[i].line) << i;
    EXPECT_EQ(records[i].value, expected[i].value) << i;
  }
  const auto again = run();
  ASSERT_EQ(again.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(again[i].line, records[i].line) << i;
    EXPECT_EQ(again[i].value, records[i].value) << i;
  }
  soldier.affectors.clear();
  shot.deployers.clear();
  Unlink(shot);
  (void)building;
}

// A range condition that tests as the influence condition does; being of another class, it makes
// the pass give every listed soldier to its deployer, the walk that the range index shortens.
struct ListWalkedCondition : cInRangeConditionEx {};

template <typename T> cRefPtr<cUnitCondition> CopyOf(const cUnitCondition& condition) {
  const auto& from = static_cast<const cInRangeConditionEx&>(condition);
  cRefPtr<T> copy = AdoptRef(new T);
  copy->centre = from.centre;
  copy->pointX = from.pointX;
  copy->pointY = from.pointY;
  copy->radiusSquared = from.radiusSquared;
  copy->fixedPoint = from.fixedPoint;
  copy->influence = from.influence;
  copy->ownerPlayer = from.ownerPlayer;
  return copy;
}

// Auras of soldiers (live and dead centres, sight 0 to 12), a shot's aura and wide and narrow
// blasts among 80 soldiers (flyers, a dead one, two on one cell, two far off any map): two
// passes through the range index give the same attachments, properties, radii and check points
// as two passes that give every soldier to every deployer.
TEST_F(AffectorPassTest, TheRangeIndexReachesTheSoldiersThatTheWholeListWalkReaches) {
  std::minstd_rand random(77);
  fixtures::TestMap::PersonRow(1)->Typ_human = 1;
  world.map.DefinePersonType(2, true).Typ_human = 1;
  for (int32_t id = 1; id <= 11; ++id) {
    cVlivType& row = world.Row(id);
    row.use_you = 1;
    row.use_enemy = id % 2;
    row.use_human = 1;
    row.bUtoc = id;
    row.Dosah = 4;
  }
  std::vector<cUnit*> soldiers;
  for (int32_t i = 0; i < 80; ++i) {
    const auto x = static_cast<int32_t>(2 + random() % 40), y = static_cast<int32_t>(2 + random() % 40);
    cUnit& unit = world.Soldier(10 + i, x, y, 1 + i % 2, i % 9 == 4 ? 2 : 1);
    unit.soldier->BaseProps.properties[4] = unit.soldier->CurrentProps.properties[4] = i % 13;
    soldiers.push_back(&unit);
  }
  soldiers[7]->flags = 0;  // dead: still walked, and a dead centre reaches nobody
  soldiers[8]->cellX = soldiers[9]->cellX, soldiers[8]->cellY = soldiers[9]->cellY; // one cell
  std::vector<cConditionalDeployer*> auras;
  for (int32_t i = 0; i < 80; i += 3)
    auras.push_back(AttachAuraDeployer(world.Row(1 + i % 11), *soldiers[static_cast<size_t>(i)]));
  auras.push_back(AttachAuraDeployer(world.Row(5), *soldiers[7]));
  cShot& shot = LinkedShot();
  shot.flight.x = shot.flight.y = 64;
  auras.push_back(AttachShotAuraDeployer(world.Row(6), shot));
  static_cast<cInRangeConditionEx&>(*auras.back()->condition).ownerPlayer = 2;

  struct Outcome {
    std::vector<std::vector<std::string>> attached;
    std::vector<int32_t> attack;
    std::vector<float> radii;
    std::vector<fixtures::SyncEntry> records;
    bool operator==(const Outcome&) const = default;
  };
  const auto passes = [&](bool walkWholeList, bool recorded) {
    const auto condition = [](cConditionalDeployer& deployer) -> cInRangeConditionEx& {
      return static_cast<cInRangeConditionEx&>(*deployer.condition);
    };
    for (cConditionalDeployer* aura : auras) {
      aura->condition = walkWholeList ? CopyOf<ListWalkedCondition>(*aura->condition)
                                      : CopyOf<cInRangeConditionEx>(*aura->condition);
      condition(*aura).radiusSquared = 1.0f; // until a test replaces it
    }
    for (cUnit* unit : soldiers) {
      unit->affectors.clear();
      unit->soldier->RecalculateProperties();
    }
    gGame.AffectorsChanged = 0;
    gGame.AffectorsPassCount = 0;
    std::map<const cRefCounted*, std::string> names;
    for (size_t k = 0; k < auras.size(); ++k)
      names[auras[k]->affector.Get()] = "aura " + std::to_string(k);
    Outcome outcome;
    {
      std::unique_ptr<fixtures::SyncCapture> capture;
      if (recorded)
        capture = std::make_unique<fixtures::SyncCapture>();
      for (int pass = 0; pass < 2; ++pass) {
        const struct {
          int32_t x, y, r;
          bool wide;
        } blasts[] = {{10, 10, 8, false}, {10, 11, 9, true}, {30, 20, 12, true}, {20, 30, 3, false}};
        for (const auto& b : blasts) {
          cConditionalDeployer* blast =
              DeployPropertyAtArea(world.Row(12), b.x + pass, b.y, b.r, 0, soldiers[1], b.wide);
          names[blast->affector.Get()] = "blast " + std::to_string(b.x) + "," + std::to_string(pass);
          if (walkWholeList)
            blast->condition = CopyOf<ListWalkedCondition>(*blast->condition);
        }
        RunAffectorsPass();
      }
      if (recorded)
        outcome.records = fixtures::SyncRecords(fixtures::ReadSyncStream(capture->Finish()));
    }
    for (const cUnit* unit : soldiers) {
      std::vector<std::string> attached;
      for (const cRefPtr<cRefCounted>& entry : unit->affectors)
        attached.push_back(names.count(entry.Get()) != 0 ? names[entry.Get()] : "unknown");
      outcome.attached.push_back(attached);
      outcome.attack.push_back(unit->soldier->CurrentProps.properties[0]);
    }
    for (cConditionalDeployer* aura : auras)
      outcome.radii.push_back(condition(*aura).radiusSquared);
    return outcome;
  };
  // Then with two soldiers far off any map, where the steps come from the float form.
  const MapCoord near20{soldiers[20]->cellX, soldiers[20]->cellY}, near21{soldiers[21]->cellX, soldiers[21]->cellY};
  for (const auto& [farOff, recorded] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    soldiers[20]->cellX = farOff ? 9000 : near20.x;
    soldiers[21]->cellY = farOff ? -6000 : near21.y;
    const Outcome walked = passes(true, recorded);
    const Outcome indexed = passes(false, recorded);
    EXPECT_TRUE(indexed == walked) << (recorded ? "recorded" : "not recorded") << (farOff ? ", far off" : "");
    EXPECT_EQ(indexed.attached, walked.attached);
    EXPECT_EQ(indexed.radii, walked.radii);
    EXPECT_EQ(indexed.records.size(), walked.records.size());
    size_t reached = 0;
    for (const auto& list : indexed.attached)
      reached += list.size();
    EXPECT_GT(reached, 150u) << "auras and blasts reach soldiers";
    EXPECT_EQ(recorded, !indexed.records.empty());
  }
  // Not replaced for a dead centre; twice the sight, squared, for a live one.
  const Outcome outcome = passes(false, false);
  EXPECT_EQ(outcome.radii[auras.size() - 2], 1.0f);
  const int32_t sight = soldiers[3]->scaledSight;
  EXPECT_GT(sight, 0);
  EXPECT_EQ(outcome.radii[1], static_cast<float>(4 * sight * sight));
  for (cUnit* unit : soldiers)
    unit->affectors.clear();
  shot.deployers.clear();
  Unlink(shot);
}

// A soldier alone in the list with its aura: no other soldier is tested, the radius stays as built.
TEST_F(AffectorPassTest, AnAuraWithNobodyElseListedKeepsItsRadius) {
  cUnit& centre = world.Soldier(10, 40, 40, 1);
  world.Row(3).Dosah = 5;
  cConditionalDeployer* aura = AttachAuraDeployer(world.Row(3), centre);
  RunAffectorsPass();
  EXPECT_EQ(static_cast<cInRangeCondition&>(*aura->condition).radiusSquared, 25.0f);
  cUnit& other = world.Soldier(11, 90, 90, 1);
  RunAffectorsPass();
  EXPECT_EQ(static_cast<cInRangeCondition&>(*aura->condition).radiusSquared, 36.0f) << "sight 3";
  EXPECT_TRUE(other.affectors.empty()) << "out of range";
}

} // namespace
