// The target choice of a unit's pass: who enters the friend and enemy lists, how far each one
// is, how the enemies score with the weights of a human and of a computer player, and which one
// the pass picks; on a world of the computer player's tests with real soldiers and buildings.
#include "ai/targetchoice.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/persontype.h"
#include "SGO/damageinfo.h"
#include "SGO/unitattack.h"
#include "ai/taccmd.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace targetchoicetest {

using fixtures::AiWorld;

constexpr int32_t kOwn = 1, kEnemy = 2, kAlly = 3;
constexpr int32_t kOwnTown = 1, kEnemyTown = 2;
// Person types: a melee fighter, an archer (range 10), a flyer, a ship of combat class 7.
constexpr int32_t kMelee = 5, kArcher = 6, kFlyer = 7, kShip = 8;

// The game's attack coefficients, zero while a test runs (no coefficient term in the base score)
// and given back at the end.
struct CoefficientsKept {
  sAttackCoefficients saved[kAttackerTypes];
  CoefficientsKept() {
    std::copy(gGame.AttackCoefficients, gGame.AttackCoefficients + kAttackerTypes, saved);
    std::fill(gGame.AttackCoefficients, gGame.AttackCoefficients + kAttackerTypes, sAttackCoefficients());
  }
  ~CoefficientsKept() { std::copy(saved, saved + kAttackerTypes, gGame.AttackCoefficients); }
};

// Players 1 (the scanner's, a computer player or not), 2 (hostile to it) and 3 (its ally), with
// a town each for 1 and 2; no console player unless a case names one.
class Scene {
public:
  explicit Scene(bool computer = false) {
    world.Player(kOwn, computer);
    world.Player(kEnemy, false);
    world.Player(kAlly, false);
    for (int32_t a = 1; a <= 3; ++a)
      for (int32_t b = 1; b <= 3; ++b)
        gGame.Relations[a][b] = a == b || a + b == kOwn + kAlly ? 2 : 0;
    gGame.ConsolePlayer = nullptr;
    world.Town(kOwnTown, kOwn);
    world.Town(kEnemyTown, kEnemy);
    Row(kMelee, 1, 1, 1);
    Row(kArcher, 2, 3, 1);
    gGame.PersonTypes[kArcher]->base.properties[14] = 10;
    gGame.PersonTypes[kArcher]->TypyUtoku = 2;
    Row(kFlyer, 4, 1, 2).Air_unit = 1;
    Row(kShip, 7, 1, 4).Sea_unit = 1;
  }
  ~Scene() { gGame.ConsolePlayer = nullptr; }

  cPersonType& Row(int32_t id, int32_t combatClass, int32_t attackLayers, int32_t layer) {
    cPersonType& row = *gGame.PersonTypes[id];
    row.MoveClass = combatClass;
    row.AttackLayers = attackLayers;
    row.LayerBit = layer;
    return row;
  }
  // A soldier on the map seen by player 1, out of any command (mode 4, no engagement limit),
  // with attack 5, defence 2, 100 hit points and sight 20.
  cUnit& Soldier(int32_t slot, MapCoord at, int32_t owner, int32_t type = kMelee) {
    cUnit& unit = world.Soldier(slot, at.x, at.y, owner, type);
    unit.lifted = 0;
    unit.flags16[kOwn] = 1;
    int32_t* p = unit.soldier->CurrentProps.properties;
    p[0] = 5;
    p[1] = 2;
    p[2] = 100;
    p[4] = 20;
    p[14] = unit.soldier->PersonRow->base.properties[14];
    unit.soldier->UnitKind = unit.soldier->PersonRow->Type;
    // What a creation gives the slot's new unit; the slot may have held a unit of another case.
    unit.importance = 0;
    unit.orders.Clear();
    unit.behaviour.pairs[0][0] = unit.behaviour.pairs[0][1] = 0;
    unit.behaviour.unit = &unit;
    unit.behaviour.Reset();
    return unit;
  }
  // A finished building of the type whose position and corners are the cell.
  cUnit& Building(int32_t slot, MapCoord at, int32_t town, int32_t type = 20) {
    cUnit& unit = world.Building(slot, at.x, at.y, town, type);
    unit.lifted = 0;
    unit.flags16[kOwn] = 1;
    cHouse& house = *unit.building;
    for (int32_t* corner : {house.cornerWest, house.cornerEast, house.cornerNorth}) {
      corner[0] = at.x;
      corner[1] = at.y;
    }
    unit.behaviour.unit = &unit;
    unit.behaviour.Reset();
    return unit;
  }
  // Starts the scanner's pass and offers it the candidates, in order.
  void Scan(cUnit& scanner, std::initializer_list<cUnit*> candidates, bool alerted = false) {
    BeginMicroPass(scanner, alerted);
    for (cUnit* candidate : candidates)
      ChooseUnitTarget(scanner, *candidate, nullptr);
  }
  bool Listed(const cUnit& unit) const {
    return std::find(MicroEnemyList.units, MicroEnemyList.units + MicroEnemyList.count, &unit) !=
           MicroEnemyList.units + MicroEnemyList.count;
  }

  CoefficientsKept coefficients;
  AiWorld world;
};

// The first cell of the map's inner area at exactly the squared grid distance from the point.
MapCoord AtDistance(MapCoord from, int32_t d2) {
  for (int32_t y = 2; y < 126; ++y)
    for (int32_t x = 2; x < 126; ++x)
      if (SquaredGridDistance(from.x, from.y, x, y) == d2)
        return {x, y};
  ADD_FAILURE() << "no cell at " << d2;
  return from;
}

constexpr MapCoord kHere{40, 40};

TEST(ChooseUnitTarget, AHiddenEnemyIsListedOnlyWhileItJustHitTheScannerInMeleeNearBy) {
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  cUnit& hidden = scene.Soldier(11, AtDistance(kHere, 1), kEnemy);
  hidden.soldier->BaseProps.invisible = hidden.soldier->CurrentProps.invisible = 1;
  gWorld.worldTickCount = 100;
  scene.Scan(scanner, {&hidden});
  EXPECT_FALSE(scene.Listed(hidden)) << "unseen, even next to the scanner";

  // A melee blow by an attacker the scanner's player cannot see is remembered by the damage.
  cDamageInfo blow;
  blow.damageKind = 1;
  blow.attacker = &hidden;
  blow.amount = 1;
  scanner.TakeDamage(&blow);
  ASSERT_EQ(scanner.behaviour.unseenMelee.unit.Get(), &hidden);
  gWorld.worldTickCount = 130;
  scene.Scan(scanner, {&hidden});
  EXPECT_TRUE(scene.Listed(hidden)) << "30 updates after the blow";
  gWorld.worldTickCount = 131;
  scene.Scan(scanner, {&hidden});
  EXPECT_FALSE(scene.Listed(hidden)) << "31 updates after it";

  gWorld.worldTickCount = 110;
  const MapCoord near = AtDistance(kHere, 4), far = AtDistance(kHere, 5);
  hidden.cellX = near.x;
  hidden.cellY = near.y;
  scene.Scan(scanner, {&hidden});
  EXPECT_TRUE(scene.Listed(hidden)) << "within a squared distance of 4";
  hidden.cellX = far.x;
  hidden.cellY = far.y;
  scene.Scan(scanner, {&hidden});
  EXPECT_FALSE(scene.Listed(hidden));
  gWorld.worldTickCount = 0;
}

TEST(ChooseUnitTarget, WhoIsACandidateAtAll) {
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  cUnit& store = scene.Building(11, AtDistance(kHere, 9), kEnemyTown, 89);
  cUnit& hall = scene.Building(12, AtDistance(kHere, 16), kEnemyTown, 20);
  cUnit& walker = scene.Soldier(13, AtDistance(kHere, 4), kEnemy);
  walker.lifted = 1;
  cUnit& flyer = scene.Soldier(14, AtDistance(kHere, 5), kEnemy, kFlyer);
  flyer.lifted = 1;
  cUnit& dead = scene.Soldier(15, AtDistance(kHere, 2), kEnemy);
  dead.flags = 0;
  cUnit& unseen = scene.Soldier(16, AtDistance(kHere, 8), kEnemy);
  unseen.flags16[kOwn] = 0;
  cUnit& friendly = scene.Soldier(17, AtDistance(kHere, 10), kAlly);
  cUnit& ownHall = scene.Building(18, AtDistance(kHere, 13), kOwnTown, 20);
  cUnit& ownerless = scene.Building(19, AtDistance(kHere, 18), 0, 20);
  scene.Scan(scanner, {&store, &hall, &walker, &flyer, &dead, &unseen, &friendly, &ownHall, &ownerless, &hall});
  EXPECT_EQ(MicroEnemyList.count, 2) << "the hall once, the flyer off the map";
  EXPECT_EQ(MicroEnemyList.units[0], &hall);
  EXPECT_EQ(MicroEnemyList.units[1], &flyer);
  EXPECT_EQ(MicroFriendList.count, 2);
  EXPECT_EQ(MicroFriendList.units[0], &friendly);
  EXPECT_EQ(MicroFriendList.units[1], &ownHall);
  EXPECT_EQ(hall.ListedAsEnemy, 1);
  EXPECT_FLOAT_EQ(friendly.targetDistance.distance, std::sqrt(10.0f)) << "friends are measured too";

  // A listed enemy's threat bonus starts again at 0; the choice unmarks the listed units.
  hall.ThreatBonus = 80;
  scene.Scan(scanner, {&hall});
  EXPECT_EQ(hall.ThreatBonus, 0);
  ChooseBestTarget(scanner);
  EXPECT_EQ(hall.ListedAsEnemy, 0);

  // An enemy listed after the choice, in the same pass, is unmarked when the next pass begins,
  // and so is one of a pass that ended before its choice: both can be listed again.
  cUnit& late = scene.Soldier(20, AtDistance(kHere, 25), kEnemy);
  ChooseUnitTarget(scanner, late, nullptr);
  EXPECT_EQ(late.ListedAsEnemy, 1);
  scene.Scan(scanner, {});
  EXPECT_EQ(late.ListedAsEnemy, 0);
  scene.Scan(scanner, {&late});
  scene.Scan(scanner, {&late});
  EXPECT_TRUE(scene.Listed(late));
}

// The relation of each candidate is the game's at the moment it is offered: a change of the
// relations after the pass began counts, a soldier of no player is neutral, and a scanner whose
// player slot holds no player has no friends or enemies.
TEST(ChooseUnitTarget, TheRelationIsTheGamesWhenTheCandidateIsOffered) {
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  cUnit& turned = scene.Soldier(11, AtDistance(kHere, 4), kEnemy);
  cUnit& enemy = scene.Soldier(12, AtDistance(kHere, 9), kEnemy);
  cUnit& stray = scene.Soldier(13, AtDistance(kHere, 16), kEnemy);
  stray.soldier->OwnerPlayer = nullptr;
  BeginMicroPass(scanner, false);
  ChooseUnitTarget(scanner, enemy, nullptr);
  gGame.Relations[kOwn][kEnemy] = 2;
  ChooseUnitTarget(scanner, turned, nullptr);
  ChooseUnitTarget(scanner, stray, nullptr);
  gGame.Relations[kOwn][kEnemy] = 0;
  EXPECT_EQ(gGame.GetRelationSlotUnit(kOwn, &stray), 1);
  ASSERT_EQ(MicroEnemyList.count, 1);
  EXPECT_EQ(MicroEnemyList.units[0], &enemy);
  ASSERT_EQ(MicroFriendList.count, 1) << "the soldier of no player is neither";
  EXPECT_EQ(MicroFriendList.units[0], &turned);

  scanner.soldier->OwnerPlayer = nullptr; // the pass's player index 0: no player there
  ASSERT_EQ(gGame.PlayerAt(0), nullptr);
  scene.Scan(scanner, {&turned, &enemy, &stray});
  EXPECT_EQ(MicroEnemyList.count, 0);
  EXPECT_EQ(MicroFriendList.count, 0);
  ChooseBestTarget(scanner);
}

TEST(ChooseUnitTarget, SeekAllAndARangedScannerReachBeyondTwiceTheSight) {
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  scanner.soldier->CurrentProps.properties[4] = 3; // lists up to a distance below 6
  cUnit& near = scene.Soldier(11, AtDistance(kHere, 25), kEnemy);
  cUnit& far = scene.Soldier(12, AtDistance(kHere, 81), kEnemy);
  far.flags16[kOwn] = 0;
  // At exactly twice the sight an enemy is not listed; at any square below it, it is.
  cUnit& edge = scene.Soldier(13, AtDistance(kHere, 36), kEnemy);
  int32_t below = 35;
  while (below > 25 && [&] {
    for (int32_t y = 2; y < 126; ++y)
      for (int32_t x = 2; x < 126; ++x)
        if (SquaredGridDistance(kHere.x, kHere.y, x, y) == below)
          return false;
    return true;
  }())
    --below;
  cUnit& inside = scene.Soldier(14, AtDistance(kHere, below), kEnemy);
  scene.Scan(scanner, {&near, &far, &edge, &inside});
  EXPECT_TRUE(scene.Listed(near));
  EXPECT_FALSE(scene.Listed(far));
  EXPECT_FALSE(scene.Listed(edge));
  EXPECT_FLOAT_EQ(edge.targetDistance.distance, 6.0f);
  EXPECT_TRUE(scene.Listed(inside)) << "the square " << below;
  scanner.behaviour.SetMode(0); // seeks all: no sight tests
  scene.Scan(scanner, {&near, &far});
  EXPECT_TRUE(scene.Listed(far));

  cUnit& archer = scene.Soldier(20, {40, 60}, kOwn, kArcher);
  archer.soldier->CurrentProps.properties[4] = 3;
  cUnit& inRange = scene.Soldier(21, AtDistance({40, 60}, 64), kEnemy);
  cUnit& outOfRange = scene.Soldier(22, AtDistance({40, 60}, 121), kEnemy);
  scene.Scan(archer, {&inRange, &outOfRange});
  EXPECT_TRUE(scene.Listed(inRange)) << "within the weapon's range of 10";
  EXPECT_FALSE(scene.Listed(outOfRange));
}

TEST(FillTargetDistanceRecord, ABuildingIsAsNearAsItsNearestCornerOrItsOwnCell) {
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  const MapCoord goal = {40, 80};
  scanner.behaviour.pairs[0][0] = goal.x;
  scanner.behaviour.pairs[0][1] = goal.y;
  cUnit& hall = scene.Building(11, AtDistance(kHere, 100), kEnemyTown);
  cHouse& house = *hall.building;
  const MapCoord corner = AtDistance(kHere, 36), cell = AtDistance(kHere, 25);
  house.cornerEast[0] = corner.x;
  house.cornerEast[1] = corner.y;
  TargetDistanceRecord record;
  FillTargetDistanceRecord(scanner, hall, record);
  EXPECT_FLOAT_EQ(record.distance, 6.0f);
  EXPECT_FLOAT_EQ(record.filledBy, 10.0f);
  const int32_t toGoal = std::min(SquaredGridDistance(goal.x, goal.y, house.position[0], house.position[1]),
                                  SquaredGridDistance(goal.x, goal.y, corner.x, corner.y));
  EXPECT_FLOAT_EQ(record.destinationDistance, std::sqrt(static_cast<float>(toGoal)));
  hall.cellX = cell.x;
  hall.cellY = cell.y;
  FillTargetDistanceRecord(scanner, hall, record);
  EXPECT_FLOAT_EQ(record.distance, 5.0f) << "the unit's own cell counts for the scanner";
}

// The pass's candidate walk with a primary target set of 600 allies: the set and the soldier list
// offer every ally, 1200 friends in all, and the list stops full.
TEST(ChooseUnitTarget, AFullFriendListTakesNoMore) {
  Scene scene;
  cUnit& scanner = scene.Soldier(999, kHere, kOwn);
  cRefPtr<UnitIdSet> targets = AdoptRef(new UnitIdSet);
  std::vector<cUnit*> allies;
  for (int32_t slot = 1; slot <= 600; ++slot) {
    allies.push_back(&scene.Soldier(slot, {slot % 100 + 10, slot / 100 * 4 + 60}, kAlly));
    AiSoldierList.push_back(allies.back());
    targets->slots.insert(static_cast<uint32_t>(slot));
  }
  scanner.behaviour.references[0] = targets.Get();
  BeginMicroPass(scanner, false);
  for (uint32_t slot : targets->slots)
    ChooseUnitTarget(scanner, gWorld.objekty.units[slot], nullptr);
  for (cUnit* unit : AiSoldierList)
    if (gGame.GetRelationSlotUnit(kOwn, unit) == 2)
      ChooseUnitTarget(scanner, *unit, nullptr);
  EXPECT_EQ(MicroFriendList.count, MicroUnitList::kCapacity);
  EXPECT_EQ(MicroFriendList.units[MicroUnitList::kCapacity - 1], allies[MicroUnitList::kCapacity - 600 - 1]);
  AiSoldierList.clear();
}

// The score of one enemy soldier at distance 3 from a melee scanner, for one change of the scene.
// With no attack coefficients the drawn base is 2 (0.5 - draw) (at least 0.00001); p is the base
// with the nearness 800 / (d + 1) added, which every weight pair then turns into p * m + a.
struct ScoreCase {
  const char* what;
  bool computer;
  std::function<void(Scene&, cUnit& scanner, cUnit& enemy)> change;
  std::function<float(float p, float base)> expected;
};

float Draw(uint32_t seed) {
  RuntimeSrand(seed);
  const float draw = static_cast<float>(RuntimeRand()) / static_cast<float>(kRuntimeRandMax);
  RuntimeSrand(seed);
  return draw;
}

void MoveTo(cUnit& unit, MapCoord at) {
  unit.cellX = at.x;
  unit.cellY = at.y;
}

TEST(ChooseBestTarget, ScoresOfOneEnemyOverBothWeightTables) {
  const ScoreCase cases[] = {
      {"nearness only", false, {}, [](float p, float) { return p; }},
      {"the scanner's current target", false, [](Scene&, cUnit& u, cUnit& e) { u.behaviour.target = &e; },
       [](float p, float) { return p + 30; }},
      {"next to the melee scanner", true, [](Scene&, cUnit& u, cUnit& e) { e.AdjacentScanner = &u; },
       [](float p, float) { return p + 300; }},
      {"the unit it fights", false, [](Scene&, cUnit& u, cUnit& e) { u.behaviour.attackTarget = &e; },
       [](float p, float) { return p * 2 + 400; }},
      {"its last attacker", true, [](Scene&, cUnit& u, cUnit& e) { u.behaviour.lastAttacker = &e; },
       [](float p, float) { return p * 2 + 350; }},
      {"at twice the sight (seeking all)", false,
       [](Scene&, cUnit& u, cUnit&) {
         u.behaviour.SetMode(0);
         u.soldier->CurrentProps.properties[4] = 1;
       },
       [](float p, float) { return p * 0.000001f; }},
      {"importance 1", false, [](Scene&, cUnit&, cUnit& e) { e.importance = 1; },
       [](float p, float) { return p * 1.5f + 100; }},
      {"importance 1 while the owner is alarmed", true,
       [](Scene&, cUnit& u, cUnit& e) {
         e.importance = 1;
         u.GetOwner()->AlarmLevel = 2;
       },
       [](float p, float) { return (p * 1.5f + 100) * 5 + 2000; }},
      {"half seen", false, [](Scene&, cUnit&, cUnit& e) { e.soldier->CurrentProps.visibilityOverride = 100; },
       [](float p, float) { return p * 1.2f + 100; }},
      {"half seen, computer", true,
       [](Scene&, cUnit&, cUnit& e) { e.soldier->CurrentProps.visibilityOverride = 100; },
       [](float p, float) { return p * 1.5f + 150; }},
      {"person type 35", false, [](Scene& s, cUnit&, cUnit& e) { e.soldier->PersonRow = &s.Row(35, 1, 1, 1); },
       [](float p, float) { return p * 1.4f + 150; }},
      {"person type 35, computer", true,
       [](Scene& s, cUnit&, cUnit& e) { e.soldier->PersonRow = &s.Row(35, 1, 1, 1); },
       [](float p, float) { return p * 1.8f + 200; }},
      {"the target its attack gave up on", false, [](Scene&, cUnit& u, cUnit& e) { u.behaviour.handleC = &e; },
       [](float p, float) { return p * 0.0001f; }},
      {"a worker near by", false, [](Scene&, cUnit&, cUnit& e) { e.soldier->UnitKind = 1; },
       [](float p, float) { return p * 0.8f; }},
      {"a repairing worker near by", false,
       [](Scene&, cUnit&, cUnit& e) {
         e.soldier->UnitKind = 1;
         e.orders.active = 1;
         e.orders.running.Set(23, 0x2000000u, 0, 0);
       },
       [](float p, float) { return p; }},
      {"a repairing worker near by, computer", true,
       [](Scene&, cUnit&, cUnit& e) {
         e.soldier->UnitKind = 1;
         e.orders.active = 1;
         e.orders.running.Set(23, 0x2000000u, 0, 0);
       },
       [](float p, float) { return p * 5 + 450; }},
      {"farther than 50", false,
       [](Scene&, cUnit& u, cUnit& e) {
         u.soldier->CurrentProps.properties[4] = 30;
         MoveTo(e, AtDistance(kHere, 51 * 51));
       },
       [](float, float base) { return (base + 800.0f / 52) * 0.0001f; }},
      {"beyond the leash of a guard post", false,
       [](Scene&, cUnit& u, cUnit&) {
         u.behaviour.SetMode(3);
         u.behaviour.pairs[0][0] = 40;
         u.behaviour.pairs[0][1] = 120;
       },
       [](float, float) { return 0.0f; }},
      {"beyond the leash while alerted", false,
       [](Scene& s, cUnit& u, cUnit& e) {
         u.behaviour.SetMode(3);
         u.behaviour.pairs[0][0] = 40;
         u.behaviour.pairs[0][1] = 120;
         s.Scan(u, {&e}, true);
       },
       [](float p, float) { return p; }},
      {"at the engagement distance", false, [](Scene&, cUnit& u, cUnit&) { u.behaviour.limit = 3.0f; },
       [](float, float) { return 0.0f; }},
      {"ground and air against a flying layer", false,
       [](Scene& s, cUnit& u, cUnit& e) {
         s.Row(kMelee, 1, 3, 1);
         e.soldier->PersonRow = &s.Row(9, 1, 1, 2);
         (void)u;
       },
       [](float p, float) { return p * 2.0f; }},
      {"a worker kind next to a soldier of its own side", false,
       [](Scene& s, cUnit& u, cUnit& e) {
         u.soldier->PersonRow = &s.Row(2, 1, 1, 1);
         s.Soldier(30, AtDistance({e.cellX, e.cellY}, 1), kOwn);
       },
       [](float, float) { return 0.0f; }},
  };
  for (const ScoreCase& c : cases) {
    Scene scene(c.computer);
    cUnit& scanner = scene.Soldier(10, kHere, kOwn);
    cUnit& enemy = scene.Soldier(11, AtDistance(kHere, 9), kEnemy);
    MicroEnemyList.Clear();
    if (c.change)
      c.change(scene, scanner, enemy);
    if (MicroEnemyList.count == 0) // unless the change scanned itself
      scene.Scan(scanner, {&enemy});
    ASSERT_TRUE(scene.Listed(enemy)) << c.what;
    const float draw = Draw(5);
    const float base = std::max(2.0f * (0.5f - draw), 0.00001f);
    const float p = base + 800.0f / (enemy.targetDistance.distance + 1.0f);
    const float expected = c.expected(p, base);
    const UnitTargetChoice choice = ChooseBestTarget(scanner);
    EXPECT_NEAR(choice.bestScore, expected, 1e-4f * std::max(1.0f, expected)) << c.what;
    EXPECT_EQ(choice.best, expected > 0 ? &enemy : nullptr) << c.what;
    scanner.GetOwner()->AlarmLevel = 0;
  }
}

TEST(ChooseBestTarget, NetAttacksCoefficientsAndTheCapsOfTheHitsNeeded) {
  Scene scene;
  sAttackCoefficients& row = gGame.AttackCoefficients[1];
  for (int band = 0; band < 3; ++band) {
    row.D[1][band] = 2.0f + static_cast<float>(band);
    row.P[1][band] = 1.0f;
  }
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  scanner.behaviour.SetMode(0);
  cUnit& close = scene.Soldier(11, AtDistance(kHere, 2), kEnemy);
  cUnit& far = scene.Soldier(12, AtDistance(kHere, 801), kEnemy);
  close.soldier->CurrentProps.properties[2] = 1000; // 1000 / (5 - 2 + 3) hits: capped at 15
  scene.Scan(scanner, {&close, &far});
  ChooseBestTarget(scanner);
  const TargetDistanceRecord& a = close.targetDistance;
  EXPECT_FLOAT_EQ(a.coefficientA, 2.0f) << "the near value up to the square root of 3";
  EXPECT_FLOAT_EQ(a.ownNetAttack, 3.0f);
  EXPECT_FLOAT_EQ(a.enemyNetAttack, 3.0f);
  // The enemy needs 100 / 6 hits, capped at 12: 12 - 15 = -3.
  EXPECT_FLOAT_EQ(a.termA, 5.0f * 2.0f);
  EXPECT_FLOAT_EQ(a.termB, 0.0f);
  EXPECT_NEAR(far.targetDistance.coefficientA, 0.0f, 1e-6f) << "beyond 20 times the square root of 2";
  EXPECT_NEAR(far.targetDistance.coefficientB, 0.0f, 1e-6f);

  // A defence that leaves the scanner at -3 or below: 10 hits; a row that ignores defence.
  close.soldier->CurrentProps.properties[1] = 8;
  scene.Scan(scanner, {&close});
  ChooseBestTarget(scanner);
  EXPECT_FLOAT_EQ(close.targetDistance.ownNetAttack, -3.0f);
  EXPECT_FLOAT_EQ(close.targetDistance.termA, 0.0f) << "12 - 10 = 2";
  EXPECT_FLOAT_EQ(close.targetDistance.termB, 4.0f);
  row.IgnoresDefence = 1;
  close.soldier->PersonRow = &scene.Row(9, 2, 1, 1);
  scene.Scan(scanner, {&close});
  ChooseBestTarget(scanner);
  EXPECT_FLOAT_EQ(close.targetDistance.ownNetAttack, 5.0f);
  EXPECT_FLOAT_EQ(close.targetDistance.enemyNetAttack, 3.0f) << "the enemy's class row keeps the defence";

  // Classes above the table read its last attacker row and defender column.
  scene.Row(kMelee, 7, 1, 1);
  scene.Row(9, 7, 1, 1);
  gGame.AttackCoefficients[4].D[6][0] = 5.0f;
  gGame.AttackCoefficients[4].P[6][0] = 6.0f;
  scene.Scan(scanner, {&close});
  ChooseBestTarget(scanner);
  EXPECT_FLOAT_EQ(close.targetDistance.coefficientA, 5.0f);
  EXPECT_FLOAT_EQ(close.targetDistance.coefficientB, 6.0f);
}

TEST(ChooseBestTarget, BuildingsScoreByTheirKindAndGiveWayToFightersNearBy) {
  struct Case {
    const char* what;
    bool computer;
    int32_t type;
    uint32_t tag;
    float multiplier, addend;
  } cases[] = {
      {"unarmed", false, 20, 0, 0.001f, 0},        {"unarmed", true, 20, 0, 0.5f, 0},
      {"like a mine", false, 20, 0x4, 0.01f, 0},   {"like a mine", true, 20, 0x10, 0.8f, 0},
      {"type 161", true, 161, 0, 5.0f, 1000},     {"type 161, human", false, 161, 0, 0.001f, 0},
  };
  for (const Case& c : cases) {
    Scene scene(c.computer);
    cUnit& scanner = scene.Soldier(10, kHere, kOwn);
    cUnit& hall = scene.Building(11, AtDistance(kHere, 9), kEnemyTown, c.type);
    hall.building->buildingType->tag = c.tag;
    gGame.Players[kEnemy]->BuildingDefence = 4;
    scene.Scan(scanner, {&hall});
    // Attack 5 - defence 4 needs 10 / 4 hits; the hall needs 100 / 3, capped at 12: the second
    // term is (12 - 2.5 + 2) * 2.
    const float base = 2.0f * (0.5f - Draw(8)) + 23.0f;
    const float expected = (base + 800.0f / 4.0f) * c.multiplier + c.addend;
    const UnitTargetChoice choice = ChooseBestTarget(scanner);
    EXPECT_NEAR(choice.bestScore, expected, 1e-4f * expected) << c.what << " " << c.computer;
  }

  // An unarmed hall of about 1000 against a soldier that scores about 750: near by the soldier
  // wins, farther away the hall stays; an armed building below the hall takes its place.
  for (int32_t d2 : {9, 64}) {
    Scene scene(true);
    cUnit& scanner = scene.Soldier(10, kHere, kOwn);
    cUnit& hall = scene.Building(11, AtDistance(kHere, 4), kEnemyTown);
    cUnit& soldier = scene.Soldier(12, AtDistance(kHere, d2), kEnemy);
    cRefPtr<UnitIdSet> favoured = AdoptRef(new UnitIdSet);
    favoured->slots.insert(11);
    scanner.behaviour.references[1] = favoured.Get();
    scanner.behaviour.lastAttacker = &soldier;
    scene.Scan(scanner, {&hall, &soldier});
    const UnitTargetChoice choice = ChooseBestTarget(scanner);
    ASSERT_GT(choice.bestSoldierScore, 0);
    EXPECT_EQ(choice.best, d2 == 9 ? &soldier : &hall) << d2;
  }
  Scene scene(true);
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  cUnit& hall = scene.Building(11, AtDistance(kHere, 4), kEnemyTown);
  cUnit& tower = scene.Building(12, AtDistance(kHere, 16), kEnemyTown, 21);
  tower.building->buildingType->tag = 0x800;
  cRefPtr<UnitIdSet> favoured = AdoptRef(new UnitIdSet);
  favoured->slots.insert(11);
  scanner.behaviour.references[1] = favoured.Get();
  scene.Scan(scanner, {&hall, &tower});
  const UnitTargetChoice choice = ChooseBestTarget(scanner);
  EXPECT_EQ(choice.bestArmedBuilding, &tower);
  EXPECT_EQ(choice.best, &tower);
  EXPECT_EQ(choice.bestScore, choice.bestArmedBuildingScore);
}

TEST(ChooseBestTarget, ARangedScannerWeighsItsRangeAndGoesForFlyers) {
  struct Case {
    const char* what;
    int32_t d2;
    int32_t minimum;
    float multiplier;
  } cases[] = {{"within range", 9, 0, 1.0f}, {"beyond it", 144, 0, 0.1f}, {"too near", 9, 5, 0.01f}};
  for (const Case& c : cases) {
    Scene scene;
    cUnit& archer = scene.Soldier(10, kHere, kOwn, kArcher);
    gGame.PersonTypes[kArcher]->base.properties[13] = c.minimum;
    cUnit& enemy = scene.Soldier(11, AtDistance(kHere, c.d2), kEnemy);
    scene.Scan(archer, {&enemy});
    const float base = std::max(2.0f * (0.5f - Draw(9)), 0.00001f);
    const float expected = (base + 800.0f / (enemy.targetDistance.distance + 1.0f)) * c.multiplier;
    EXPECT_NEAR(ChooseBestTarget(archer).bestScore, expected, 1e-4f * expected) << c.what;
  }

  // A weak enemy is worth finishing off: 10000 / its hit points.
  Scene scene;
  cUnit& archer = scene.Soldier(10, kHere, kOwn, kArcher);
  cUnit& weak = scene.Soldier(11, AtDistance(kHere, 9), kEnemy);
  weak.soldier->CurrentProps.properties[2] = 20;
  scene.Scan(archer, {&weak});
  const float base = std::max(2.0f * (0.5f - Draw(9)), 0.00001f);
  EXPECT_NEAR(ChooseBestTarget(archer).bestScore, base + 500.0f + 200.0f, 1e-2f);

  // An armed flyer in range: 2000 + 3000 / hit points, less the distance beyond half the sight,
  // times the affinity of ground and air against air.
  for (int32_t d2 : {9, 81, 144}) {
    Scene air;
    cUnit& shooter = air.Soldier(10, kHere, kOwn, kArcher);
    shooter.soldier->CurrentProps.properties[4] = 10;
    cUnit& flyer = air.Soldier(11, AtDistance(kHere, d2), kEnemy, kFlyer);
    flyer.soldier->CurrentProps.properties[2] = 10;
    air.Scan(shooter, {&flyer});
    const UnitTargetChoice choice = ChooseBestTarget(shooter);
    const float d = std::sqrt(static_cast<float>(d2));
    const float expected = d2 == 144 ? 0.0f : (2300.0f - (d > 5.0f ? d : 0.0f)) * 2.0f;
    EXPECT_NEAR(choice.bestScore, expected, 1e-2f) << d2;
    EXPECT_EQ(choice.nearestFlyer, &flyer);
    EXPECT_FLOAT_EQ(choice.nearestFlyerDistance, d);
  }
}

// A tower against air (attack classes 7) with sight and range 10: 3000 + 3000 / hit points, less
// the distance beyond half the sight, halved from 0.7 of its range on, nothing beyond it; against
// ground beyond its range a tenth.
TEST(ChooseBestTarget, AnArmedBuildingShootsByItsPositionAndRange) {
  for (auto [d2, expected] : {std::pair{9, 6600.0f}, {64, (3300.0f - 8.0f) * 0.5f * 2.0f}, {121, 0.0f}}) {
    Scene scene;
    cUnit& tower = scene.Building(10, kHere, kOwnTown, 21);
    cBuildingType& type = *tower.building->buildingType;
    type.tag = 0x800;
    type.Attack_Air = 1;
    type.Dohled = 10;
    type.Dostrel = 10;
    cUnit& flyer = scene.Soldier(11, AtDistance(kHere, d2), kEnemy, kFlyer);
    flyer.soldier->CurrentProps.properties[2] = 10;
    scene.Scan(tower, {&flyer});
    ASSERT_TRUE(scene.Listed(flyer)) << d2;
    EXPECT_NEAR(ChooseBestTarget(tower).bestScore, expected, 1e-2f) << d2;
  }
  Scene scene;
  cUnit& tower = scene.Building(10, kHere, kOwnTown, 21);
  cBuildingType& type = *tower.building->buildingType;
  type.tag = 0x800;
  type.Dohled = 10;
  type.Dostrel = 10;
  cUnit& enemy = scene.Soldier(11, AtDistance(kHere, 144), kEnemy);
  scene.Scan(tower, {&enemy});
  // Without attack coefficients only the drawn part of the base is left; ground and water
  // against ground weigh 1.
  const float base = std::max(2.0f * (0.5f - Draw(6)), 0.00001f);
  EXPECT_NEAR(ChooseBestTarget(tower).bestScore, (base + 800.0f / 13.0f) * 0.1f, 1e-3f);
}

TEST(ChooseBestTarget, AShipWeighsHowFarTheEnemyIsFromTheWater) {
  // Range 30: beyond 15 cells from water almost nothing, beyond 5 divided by (b - 10 + 6)^2.
  for (auto [b, divisor] : {std::pair{20, 1000000.0f}, {8, 16.0f}, {3, 1.0f}}) {
    Scene scene;
    cUnit& ship = scene.Soldier(10, kHere, kOwn, kShip);
    ship.soldier->CurrentProps.properties[14] = 30;
    cUnit& enemy = scene.Soldier(11, AtDistance(kHere, 9), kEnemy);
    gWorld.mapa.OpenWaterDistanceGrid = std::make_unique<uint8_t[]>(128 * 128);
    gWorld.mapa.OpenWaterDistanceGrid[static_cast<size_t>(enemy.cellY) * 128 + enemy.cellX] = static_cast<uint8_t>(b);
    scene.Scan(ship, {&enemy});
    const float base = std::max(2.0f * (0.5f - Draw(4)), 0.00001f);
    const float expected = (base + 200.0f) / divisor;
    EXPECT_NEAR(ChooseBestTarget(ship).bestScore, expected, 1e-4f * std::max(expected, 1.0f)) << b;
  }
}

TEST(ChooseBestTarget, TiesKeepTheFirstAndTheEngageRangeSparesWhatCanBeShotNow) {
  // A seed whose first two draws leave both bases at their least value.
  uint32_t seed = 1;
  for (;; ++seed) {
    RuntimeSrand(seed);
    const int32_t a = RuntimeRand(), b = RuntimeRand();
    if (a >= 16384 && b >= 16384)
      break;
  }
  {
    Scene scene;
    cUnit& scanner = scene.Soldier(10, kHere, kOwn);
    const MapCoord cell = AtDistance(kHere, 9);
    cUnit& first = scene.Soldier(11, cell, kEnemy);
    cUnit& second = scene.Soldier(12, cell, kEnemy);
    scene.Scan(scanner, {&first, &second});
    RuntimeSrand(seed);
    const UnitTargetChoice choice = ChooseBestTarget(scanner);
    EXPECT_EQ(choice.best, &first);
  }
  // Mode 2 engages within 4 cells: an enemy at 8 is dropped by a melee scanner, kept by an
  // archer that has it within range.
  for (int32_t type : {kMelee, kArcher}) {
    Scene scene;
    cUnit& scanner = scene.Soldier(10, kHere, kOwn, type);
    scanner.behaviour.SetMode(2);
    scanner.behaviour.pairs[0][0] = kHere.x; // the guard post, within its leash of the enemy
    scanner.behaviour.pairs[0][1] = kHere.y;
    cUnit& enemy = scene.Soldier(11, AtDistance(kHere, 64), kEnemy);
    scene.Scan(scanner, {&enemy});
    EXPECT_EQ(ChooseBestTarget(scanner).best, type == kArcher ? &enemy : nullptr) << type;
  }
  // An invisible soldier of the console player scores nobody.
  Scene scene;
  cUnit& scanner = scene.Soldier(10, kHere, kOwn);
  gGame.ConsolePlayer = scanner.GetOwner();
  scanner.soldier->CurrentProps.invisible = 1;
  cUnit& enemy = scene.Soldier(11, AtDistance(kHere, 9), kEnemy);
  scene.Scan(scanner, {&enemy});
  EXPECT_EQ(ChooseBestTarget(scanner).best, nullptr);
  EXPECT_EQ(enemy.ListedAsEnemy, 0);
}

TEST(TargetChoicePredicates, WorkersOrdersSpellsAndTheNextMode) {
  Scene scene;
  cUnit& unit = scene.Soldier(10, kHere, kOwn, 6);
  EXPECT_TRUE(IsWorkerKind(unit));
  unit.soldier->PersonRow = gGame.PersonTypes[kMelee].Get();
  EXPECT_FALSE(IsWorkerKind(unit));
  EXPECT_FALSE(IsWorkerKind(scene.Building(11, {50, 50}, kOwnTown)));

  EXPECT_FALSE(IsOrderAttack(unit));
  UnitMicroOp cast;
  cast.Set(24, 7, (12u << 16) | 4u, 0);
  unit.orders.Enqueue(cast);
  EXPECT_EQ(GetOrderSpell(unit), 12) << "the oldest waiting record";
  unit.orders.active = 1;
  unit.orders.running.Set(17, 0, 0, 0);
  EXPECT_TRUE(IsOrderAttack(unit));
  EXPECT_EQ(GetOrderSpell(unit), 0);
  unit.orders.running.Set(23, 0, 0, 0);
  EXPECT_TRUE(IsOrderAttack(unit));

  unit.behaviour.SetMode(5);
  RevertBehaviourMode(unit);
  EXPECT_EQ(unit.behaviour.mode, 0u);
  RevertBehaviourMode(unit);
  EXPECT_EQ(unit.behaviour.mode, 0u) << "mode 0 hands on to none";
  EXPECT_EQ(CombatClassOf(unit), 1);
}

} // namespace targetchoicetest
