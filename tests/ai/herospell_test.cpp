// The spell choice of the computer player's soldiers: the cast tests, the area safety count, the
// candidate lists with their draws, the building spells' pause, the searches and the self spells,
// on a world of the computer player's tests with a spell table.
#include "ai/herospell.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/spelltype.h"
#include "SGO/efects.h"
#include "ai/aistate.h"
#include "fixtures/aiworld.h"
#include "platform/runtimerandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace herospelltest {

using fixtures::AiWorld;
using fixtures::TestMap;

constexpr int32_t kOwn = 1, kEnemy = 2;

class SpellScene {
public:
  explicit SpellScene(bool computer = true) {
    world.Player(kOwn, computer);
    world.Player(kEnemy, false);
    for (int32_t a = 1; a <= 2; ++a)
      for (int32_t b = 1; b <= 2; ++b)
        gGame.Relations[a][b] = a == b ? 2 : 0;
    world.Town(1, kOwn);
    world.Town(2, kEnemy);
    // Rows 1 to 42 with the behaviour of their number (row 34 behaves as a plain ground spell).
    for (int32_t row = 1; row < TestMap::kSpellTypes; ++row)
      world.map.DefineSpell(row, row == 34 ? 4 : row);
    gGame.Players[kOwn]->Penize = gGame.Players[kOwn]->Surovina = 1000;
    gGame.Timers.GameSecondClock = 0;
  }
  ~SpellScene() { gGame.Timers.GameSecondClock = 0; }

  // A soldier on the map with 100 of 100 hit points and 50 mana, knowing no spell.
  cUnit& Soldier(int32_t slot, MapCoord at, int32_t owner, int32_t type = 5) {
    cUnit& unit = world.Soldier(slot, at.x, at.y, owner, type);
    unit.lifted = 0;
    cSoldier& s = *unit.soldier;
    s.CurrentProps.properties[2] = s.BaseProps.properties[2] = 100;
    s.CurrentProps.properties[10] = 50;
    s.SpellCount = gGame.SpellTypeCount + 1;
    for (auto* table : {&s.SpellAvailable, &s.SpellActive, &s.SpellSaved}) {
      *table = std::make_unique<int32_t[]>(static_cast<size_t>(s.SpellCount));
      std::memset(table->get(), 0, sizeof(int32_t) * static_cast<size_t>(s.SpellCount));
    }
    unit.behaviour.unit = &unit;
    unit.behaviour.Reset();
    return unit;
  }
  static cSpellType& Spell(int32_t k) { return *gGame.SpellTypes[k]; }

  AiWorld world;
};

// How many draws the call takes from the generator seeded with the seed.
int32_t DrawsTaken(uint32_t seed, const std::function<void()>& call) {
  RuntimeSrand(seed);
  call();
  const int32_t next[3] = {RuntimeRand(), RuntimeRand(), RuntimeRand()};
  RuntimeSrand(seed);
  std::vector<int32_t> sequence;
  for (int32_t n = 0; n < 2000; ++n)
    sequence.push_back(RuntimeRand());
  for (int32_t n = 0; n + 2 < 2000; ++n)
    if (sequence[n] == next[0] && sequence[n + 1] == next[1] && sequence[n + 2] == next[2])
      return n;
  return -1;
}

// The n-th draw (from 0) of the generator seeded with the seed.
int32_t NthDraw(uint32_t seed, int32_t n) {
  RuntimeSrand(seed);
  int32_t draw = 0;
  for (int32_t i = 0; i <= n; ++i)
    draw = RuntimeRand();
  return draw;
}

TEST(HeroSpell, TheCastTestsByStateManaAndPrices) {
  for (bool computer : {true, false}) {
    SpellScene scene(computer);
    cUnit& hero = scene.Soldier(10, {40, 40}, kOwn);
    hero.soldier->SpellAvailable[7] = 1;
    hero.soldier->SpellAvailable[8] = 2;
    EXPECT_EQ(HeroCanCastNow(hero, 7), computer) << "state 1 for a computer player's soldier only";
    EXPECT_TRUE(HeroCanCastNow(hero, 8));
    SpellScene::Spell(8).Mana = 51;
    EXPECT_FALSE(HeroCanCastNow(hero, 8));
    EXPECT_TRUE(HeroKnowsSpell(hero, 8)) << "without the mana";
    EXPECT_FALSE(SpellRequirementsMet(hero, 8));
    SpellScene::Spell(8).Mana = 50;
    EXPECT_TRUE(SpellRequirementsMet(hero, 8));
    SpellScene::Spell(8).Cena_Surov = 1001;
    EXPECT_FALSE(SpellRequirementsMet(hero, 8)) << "the raw material";
    EXPECT_FALSE(HeroCanCastNow(hero, 0));
    EXPECT_FALSE(HeroKnowsSpell(hero, 999));
    hero.soldier->SpellActive[8] = 1;
    EXPECT_TRUE(IsUnderSpell(hero, 8));
    EXPECT_FALSE(IsUnderSpell(hero, 7));
    cUnit& hall = scene.world.Building(11, 60, 60, 1);
    EXPECT_FALSE(HeroCanCastNow(hall, 8));
    EXPECT_FALSE(IsUnderSpell(hall, 8));
    bool castable = false;
    MapCoord cell{7, 7};
    EXPECT_EQ(ChooseHeroSpell(hall, &hero, 3, castable, cell), 0);
    EXPECT_FALSE(castable) << "left alone for a building";
    EXPECT_EQ(cell.x, 7);
  }
}

TEST(HeroSpell, AnAreaIsSafeWithThreeTimesMoreEnemiesThanFriends) {
  struct Case {
    const char* what;
    int32_t enemies;       // plain enemy soldiers in the square, the target among them
    bool casterInside;
    int32_t ownBuilding;   // a building of the caster's side in the square (0 none)
    bool safe;
  } cases[] = {
      {"three enemies", 3, false, 0, true},
      {"two enemies", 2, false, 0, false},
      {"the caster inside, three", 3, true, 0, false},
      {"the caster inside, six", 6, true, 0, true},
      {"an own building", 6, false, 20, false},
      {"an own building of a building spell", 6, false, 157, true},
  };
  for (const Case& c : cases) {
    SpellScene scene;
    const MapCoord centre{40, 40};
    cUnit& caster = scene.Soldier(10, c.casterInside ? MapCoord{42, 40} : MapCoord{80, 80}, kOwn);
    cUnit* target = nullptr;
    for (int32_t i = 0; i < c.enemies; ++i) {
      cUnit& enemy = scene.Soldier(20 + i, {centre.x - 3 + i, centre.y + 2}, kEnemy);
      if (target == nullptr)
        target = &enemy;
    }
    if (c.ownBuilding != 0)
      scene.world.Building(30, centre.x + 4, centre.y - 4, 1, c.ownBuilding);
    EXPECT_EQ(IsAreaSpellSafe(caster, *target, 9.0f, false), c.safe) << c.what;
  }
  // An elite enemy counts twice; friends are left out on request.
  SpellScene scene;
  cUnit& caster = scene.Soldier(10, {42, 40}, kOwn);
  cUnit& elite = scene.Soldier(20, {40, 40}, kEnemy, 6);
  gGame.PersonTypes[6]->Type = 8;
  EXPECT_FALSE(IsAreaSpellSafe(caster, elite, 9.0f, false));
  scene.Soldier(21, {41, 41}, kEnemy);
  EXPECT_TRUE(IsAreaSpellSafe(caster, elite, 9.0f, true));
  EXPECT_FALSE(IsAreaSpellSafe(caster, elite, 9.0f, false)) << "1 friend < 3 / 3 fails";
}

// The target stands among three plain enemies, so the area spells are safe.
struct Duel {
  SpellScene scene;
  cUnit& caster;
  cUnit& target;
  explicit Duel(int32_t targetType = 5)
      : caster(scene.Soldier(10, {40, 20}, kOwn)), target(scene.Soldier(20, {40, 60}, kEnemy, targetType)) {
    scene.Soldier(21, {41, 60}, kEnemy);
    scene.Soldier(22, {39, 61}, kEnemy);
  }
  // The spell, whether it was castable, and the draws it took.
  struct Choice {
    int32_t spell;
    bool castable;
    int32_t draws;
  };
  Choice Choose(float distance, uint32_t seed) {
    Choice choice{0, false, 0};
    MapCoord cell;
    choice.draws = DrawsTaken(seed, [&] { choice.spell = ChooseHeroSpell(caster, &target, distance, choice.castable, cell); });
    return choice;
  }
};

TEST(HeroSpell, TheCandidateListsByDistanceAndPass) {
  {
    // At distance 6 the first candidate of the hostile list, behind one ignored draw.
    Duel duel;
    duel.caster.soldier->SpellAvailable[4] = 2;
    const Duel::Choice at6 = duel.Choose(6.0f, 11);
    EXPECT_EQ(at6.spell, 4);
    EXPECT_TRUE(at6.castable);
    EXPECT_EQ(at6.draws, 1);
    // Below 6 every line under distance 5 draws and fails: 6 in the first list (1), the 70%
    // gates of 6, 19 and 9 (3), then the second pass's draw of 6 and gates of 19 and 9 (3).
    const Duel::Choice below = duel.Choose(5.99f, 11);
    EXPECT_EQ(below.spell, 0);
    EXPECT_EQ(below.draws, 7);
  }
  {
    // Spell 13 is only on the second pass's list for a flying target: the gates of 9 in the
    // first pass, then 10, 9 and 13; the fourth draw decides.
    Duel duel(7);
    gGame.PersonTypes[7]->Air_unit = 1;
    duel.caster.soldier->SpellAvailable[13] = 2;
    for (uint32_t seed : {3u, 4u, 5u, 6u}) {
      const Duel::Choice choice = duel.Choose(3.0f, seed);
      const bool passes = NthDraw(seed, 3) % 10 >= 3;
      EXPECT_EQ(choice.spell, passes ? 13 : 0) << seed;
      EXPECT_FALSE(choice.castable);
      EXPECT_EQ(choice.draws, 4) << seed;
    }
  }
  {
    // A friend that is hurt: 70% spell 1 of the not-flying list.
    SpellScene scene;
    cUnit& caster = scene.Soldier(10, {40, 20}, kOwn);
    cUnit& wounded = scene.Soldier(11, {40, 24}, kOwn);
    wounded.soldier->CurrentProps.properties[2] = 60;
    caster.soldier->SpellAvailable[1] = 2;
    for (uint32_t seed : {1u, 2u, 3u}) {
      bool castable = false;
      MapCoord cell;
      int32_t spell = 0;
      const int32_t draws = DrawsTaken(seed, [&] { spell = ChooseHeroSpell(caster, &wounded, 4.0f, castable, cell); });
      if (NthDraw(seed, 0) % 10 >= 3) {
        EXPECT_EQ(spell, 1);
        EXPECT_EQ(draws, 1);
      } else {
        // Failed in the first pass; the second pass's gate of 1 decides.
        EXPECT_EQ(spell, NthDraw(seed, 1) % 10 >= 3 ? 1 : 0) << seed;
      }
    }
  }
}

TEST(HeroSpell, ABuildingSpellAtMostOncePerPauseAndNotAtTheStart) {
  // Four own soldiers around the caster and a spell of row 34: the centre's two draws, then the
  // gate of the first building type, whose draw must pass.
  uint32_t seed = 1;
  while (NthDraw(seed, 2) % 10 < 3)
    ++seed;
  SpellScene scene;
  cUnit& caster = scene.Soldier(10, {40, 40}, kOwn);
  cUnit& target = scene.Soldier(20, {44, 40}, kEnemy);
  caster.soldier->SpellAvailable[34] = 2;
  AiUnitCountGrid[kOwn][40 / 8][40 / 8] = 4;
  auto choose = [&](int32_t clock) {
    gGame.Timers.GameSecondClock = clock;
    bool castable = false;
    MapCoord cell{1, 1};
    RuntimeSrand(seed);
    return ChooseHeroSpell(caster, &target, 4.0f, castable, cell);
  };
  EXPECT_EQ(choose(0), 0) << "a new player's stamp is 0";
  EXPECT_EQ(choose(600), 0);
  EXPECT_EQ(choose(601), 34);
  EXPECT_EQ(gGame.Players[kOwn]->BuildingSpellStamp, 601u);
  EXPECT_EQ(choose(1201), 0);
  EXPECT_EQ(choose(1202), 34);
  EXPECT_EQ(choose(100), 34) << "a stamp ahead of the clock does not hold it back";
}

TEST(HeroSpell, SearchesLeaveTheCellAloneWhenTheyFindNothing) {
  SpellScene scene;
  cUnit& caster = scene.Soldier(10, {40, 40}, kOwn);
  const MapCoord untouched{3, 9};
  MapCoord cell = untouched;
  AiShotList.clear();
  EXPECT_FALSE(FindNearestShot({40, 40}, 8, cell));
  EXPECT_FALSE(FindNearestCellOfObjectKind1({40, 40}, 6, cell)) << "no tree";
  EXPECT_FALSE(FindSpellCell(caster, {40, 40}, 1, 10, cell)) << "spell 1 takes no ground target";
  scene.world.map.FillTerrain(13); // water everywhere: no walker stands anywhere
  EXPECT_FALSE(FindSummonCell({40, 40}, 5, 5, cell));
  EXPECT_EQ(cell.x, untouched.x);
  EXPECT_EQ(cell.y, untouched.y);

  // A tree three cells off and a shot five cells off are found.
  scene.world.map.FillTerrain(0);
  scene.world.map.Define(500, 1, false); // a tree
  scene.world.map.Cell(43, 40).contents.thing = 500;
  EXPECT_TRUE(FindNearestCellOfObjectKind1({40, 40}, 6, cell));
  EXPECT_EQ(cell.x, 43);
  cShot shot;
  shot.flight.x = 40.5f;
  shot.flight.y = 45.7f;
  AiShotList.push_back(&shot);
  EXPECT_TRUE(FindNearestShot({40, 40}, 8, cell));
  EXPECT_EQ(cell.x, 40);
  EXPECT_EQ(cell.y, 45);
  AiShotList.clear();
}

TEST(HeroSpell, ASelfSpellAfterARecentHit) {
  struct Case {
    const char* what;
    int32_t type;
    uint32_t updatesAgo; // 999: never hit
    int32_t hitPoints;
    int32_t otherSpellMana; // the cheapest other known spell (of the second table for type 25)
    uint32_t enemies;
    int32_t expected;
  } cases[] = {
      {"hurt in this update", 5, 0, 60, 40, 0, 29},
      {"hurt 200 updates ago", 5, 200, 60, 40, 0, 29},
      {"hit 201 updates ago, low on mana with enemies", 5, 201, 60, 60, 1, 29},
      {"hit 201 updates ago, mana enough", 5, 201, 60, 40, 1, 0},
      {"recent, not hurt, mana enough", 5, 0, 100, 40, 1, 0},
      {"not hit, low on mana, no enemies", 5, 999, 100, 60, 0, 0},
      {"type 25 recent, not hurt", 25, 0, 100, 55, 1, 0},
      {"type 25 not hit, spell 30 lifts it past the cheapest", 25, 999, 100, 55, 0, 30},
      {"type 25 not hit, not past the cheapest", 25, 999, 100, 70, 0, 0},
  };
  for (const Case& c : cases) {
    SpellScene scene;
    cUnit& hero = scene.Soldier(10, {40, 40}, kOwn, c.type);
    cUnit& attacker = scene.Soldier(11, {44, 40}, kEnemy);
    cSoldier& s = *hero.soldier;
    s.CurrentProps.properties[2] = c.hitPoints;
    s.SpellAvailable[29] = s.SpellAvailable[30] = 2;
    SpellScene::Spell(29).Mana = 20;
    SpellScene::Spell(30).Mana = 10;
    SpellScene::Spell(8).Mana = c.otherSpellMana;
    (c.type == 25 ? s.SpellSaved : s.SpellAvailable)[8] = 2;
    gWorld.worldTickCount = 1000;
    if (c.updatesAgo != 999) {
      hero.behaviour.lastAttack.unit = &attacker;
      hero.behaviour.lastAttack.time = 1000 - c.updatesAgo;
    }
    EXPECT_EQ(IsUnitHurtRecently(hero, c.enemies), c.expected) << c.what;
    gWorld.worldTickCount = 0;
  }
}

TEST(HeroSpell, CountGridsOverTheNineBlocks) {
  SpellScene scene;
  AiUnitCountGrid[kEnemy][0][0] = 2;
  AiUnitCountGrid[kEnemy][1][1] = 3;
  AiUnitCountGrid[kEnemy][2][2] = 7; // two blocks off
  AiManaCountGrid[kEnemy][0][1] = 4;
  EXPECT_EQ(SumUnitCountGrid3x3(kEnemy, 0, 0), 5u) << "blocks outside the grid count 0";
  EXPECT_EQ(SumUnitCountGrid3x3(kEnemy, 1, 1), 12u);
  EXPECT_EQ(CountEnemySoldiersNear(8, 8, kOwn), 12u);
  EXPECT_EQ(CountEnemySoldiersNear(8, 8, kEnemy), 0u) << "its own are no enemies";
  EXPECT_EQ(CountEnemyCastersNear(0, 0, kOwn), 4u);
  EXPECT_EQ(SumUnitCountGrid3x3(99, 0, 0), 0u);
}

} // namespace herospelltest
