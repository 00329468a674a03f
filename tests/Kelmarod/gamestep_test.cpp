// The game step: its check points on plain, minute, hour and day steps, the light of the
// minute, the fading of units, the conversions and self-building of buildings, the date text,
// and the hourly income, daylight sight, hero offers and stays.
#include "gamestepworld.h"

#include "fixtures/synccapture.h"
#include "platform/runtimerandom.h"
#include "utils/dbgsync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gamesteptest::ShotOf;
using Points = fixtures::SyncPoints;

struct GameStepTest : gamesteptest::GameStepWorld {
  Points Step() {
    fixtures::SyncCapture capture;
    gGame.Tick();
    return fixtures::SourcePoints(capture.Finish(), kGameSyncSource);
  }
};

TEST_F(GameStepTest, CheckPointsOfPlainMinuteHourAndDaySteps) {
  cUnit& soldier = Soldier(10, 5);
  for (sProperties* block : {&soldier.soldier->CurrentProps, &soldier.soldier->BaseProps})
    block->properties[2] = 50;
  Building(20, 1);
  cHeroType hero;
  Town().HeroOffers[0].hero = &hero;

  // The minute work with this world: countdown, light mode, the building's five tests, the
  // soldier's effects (nothing due) and no repair yet.
  const Points minute = {{1820, 1}, {1823, 0}, {1833, 0}, {1871, 0}, {1886, 0}, {1910, 0}, {1926, 0},
                         {1941, 0}, {4482, 1}, {4484, 0}, {4485, 0}, {4486, 1008}, {4487, 1}, {4488, 0},
                         {4502, 0}, {4522, 0}, {4523, 1008}, {4524, 0}, {4526, 0}, {4534, 0}, {4565, 0}};
  const Points heroStays = {{2045, 1}, {2048, 0}, {2045, 0}, {2045, 0}};
  Points dayTowns = {{2059, 1}};
  dayTowns.resize(gGame.TownCount - 1, {2059, 0});
  auto join = [](std::initializer_list<Points> parts) {
    Points all;
    for (const Points& part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* name;
    int32_t hour, minute, second;
    Points after; // what follows 1757 and 1758
  };
  const Case cases[] = {
      {"plain", 10, 0, 10, {{1820, 0}, {1984, 0}, {2056, 0}}},
      {"minute", 10, 0, 55, join({minute, {{1984, 0}, {2056, 0}}})},
      {"hour with daylight change", 19, 59, 55,
       join({minute, {{1984, 1}, {1997, 1}, {2002, 0}, {2016, 0}}, heroStays, {{2056, 0}}})},
      {"hour", 10, 59, 55, join({minute, {{1984, 1}, {1997, 0}}, heroStays, {{2056, 0}}})},
      {"day", 23, 59, 55, join({minute, {{1984, 1}, {1997, 0}}, heroStays, {{2056, 1}}, dayTowns})},
  };
  for (const Case& c : cases) {
    SetTime(c.hour, c.minute, c.second);
    gGame.Timers.GameSecondClock = 1000;
    gGame.Timers.MsClock = 5000;
    gGame.NextBuildingRepairTime = 5000;
    gGame.UnitEffectsPhase = 0;
    Town().HeroOffers[0] = {&hero, 0};
    Points expected = {{1757, static_cast<uint32_t>(CalendarSeconds(100, 1, 1, c.hour, c.minute, c.second))},
                       {1758, 5000}};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Step(), expected) << c.name;
  }
}

TEST_F(GameStepTest, TheMinuteSetsTheLightOfTheCalendar) {
  struct Case {
    int32_t hour, minute, lightMode;
    float light, shade;
  };
  // 05:30 is 75 %, 20:59 is 90 - 10 x 59 / 60 = 81 % (truncated); fixed lighting is 0.8 and 0.32.
  const float at75 = (3.0f * 75 - 45) / 255.0f, at81 = (3.0f * 81 - 45) / 255.0f;
  const Case cases[] = {{5, 30, 0, at75, 0.4f * at75}, {20, 59, 0, at81, 0.4f * at81}, {5, 30, 1, 0.8f, 0.32f}};
  for (const Case& c : cases) {
    SetTime(c.hour, c.minute - 1, 55);
    gGame.Timers.LightMode = c.lightMode;
    gWorld.fogLit = gWorld.fogDim = 0.0f;
    gWorldLight = WorldLight{false, {true, true}};
    gGame.Tick();
    EXPECT_FLOAT_EQ(gWorld.fogLit, c.light) << c.hour << ":" << c.minute;
    EXPECT_FLOAT_EQ(gWorld.fogDim, c.shade) << c.hour << ":" << c.minute;
    EXPECT_TRUE(gWorldLight.lightChanged);
    EXPECT_FALSE(gWorldLight.viewCacheValid[0] || gWorldLight.viewCacheValid[1]);
  }
  // The same light again changes nothing.
  gWorldLight = WorldLight{false, {true, true}};
  SetTime(5, 30, 55);
  gGame.Tick();
  EXPECT_FALSE(gWorldLight.lightChanged);
  EXPECT_TRUE(gWorldLight.viewCacheValid[0]);
}

TEST_F(GameStepTest, SoldiersFadeFivePerStepTowardTheirVisibility) {
  map.AddPlayer(2);
  cUnit& hidden = Soldier(10, 5, 2); // hostile to the console player: unseen when invisible
  cUnit& own = Soldier(11, 5, 1);    // the console player's own: half seen
  cUnit& shown = Soldier(12, 5, 2);
  hidden.soldier->CurrentProps.invisible = 1;
  own.soldier->CurrentProps.invisible = 1;
  shown.drawAlpha = 100; // back to full sight
  gGame.Timers.GameSecondClock = 1000;
  for (int step = 0; step < 3; ++step)
    gGame.Tick();
  EXPECT_EQ(hidden.drawAlphaTarget, 0.0f);
  EXPECT_EQ(hidden.drawAlpha, 240.0f);
  EXPECT_EQ(own.drawAlphaTarget, 127.0f);
  EXPECT_EQ(own.drawAlpha, 240.0f);
  EXPECT_EQ(shown.drawAlpha, 115.0f);
  EXPECT_EQ(hidden.drawAlphaTime, 1024u);

  struct Case {
    const char* name;
    uint32_t stamp; // against the clock the step reaches, 1032
    float alpha;
  };
  const Case cases[] = {
      {"stamp at the clock: the clock stood still", 1032, 240.0f},
      {"stamp 10 ahead: ten steps at once", 1042, 190.0f},
      {"stamp far ahead: to the target, not past it", 2000, 0.0f},
  };
  for (const Case& c : cases) {
    hidden.drawAlpha = 240.0f;
    hidden.drawAlphaTime = c.stamp;
    gGame.Timers.GameSecondClock = 1024;
    gGame.Tick();
    EXPECT_EQ(hidden.drawAlpha, c.alpha) << c.name;
  }
}

// Between steps the fading keeps what it read of each soldier's invisibility: every way the flag
// or the soldier part changes has to show in the very next step, both ways.
TEST_F(GameStepTest, TheFadingFollowsEveryChangeOfInvisibility) {
  map.AddPlayer(2);
  cUnit& unit = Soldier(10, 5, 2); // hostile to the console player: unseen when invisible
  cSoldier& part = *unit.soldier;
  part.SpellCount = 43;
  part.SpellActive = std::make_unique<int32_t[]>(43);
  cSoldier other; // invisible before it becomes the unit's part
  other.UnitPtr = &unit;
  other.OwnerPlayer = part.OwnerPlayer;
  other.BaseProps.invisible = 1;
  other.CurrentProps = other.BaseProps;

  struct Case {
    const char* name;
    void (*set)(cUnit& unit, cSoldier& part, cSoldier& other, bool invisible);
  };
  const Case cases[] = {
      {"the current flag written",
       [](cUnit&, cSoldier& p, cSoldier&, bool invisible) { p.CurrentProps.invisible = invisible ? 1 : 0; }},
      {"the block copied from the base",
       [](cUnit&, cSoldier& p, cSoldier&, bool invisible) {
         p.BaseProps.invisible = invisible ? 1 : 0;
         p.CurrentProps = p.BaseProps;
       }},
      {"the invisibility spell, recalculated",
       [](cUnit&, cSoldier& p, cSoldier&, bool invisible) {
         p.SpellActive[32] = invisible ? 1 : 0;
         p.RecalculateProperties();
       }},
      {"the other part taken",
       [](cUnit& u, cSoldier& p, cSoldier& o, bool invisible) { u.soldier = invisible ? &o : &p; }},
  };
  for (const Case& c : cases) {
    gGame.Timers.GameSecondClock = 1000;
    unit.drawAlpha = 255.0f;
    unit.drawAlphaTime = 0;
    gGame.Tick(); // visible: nothing to fade
    ASSERT_EQ(unit.drawAlphaTarget, 255.0f) << c.name;
    c.set(unit, part, other, true);
    gGame.Tick();
    EXPECT_EQ(unit.drawAlphaTarget, 0.0f) << c.name;
    EXPECT_EQ(unit.drawAlpha, 250.0f) << c.name;
    c.set(unit, part, other, false);
    gGame.Tick();
    EXPECT_EQ(unit.drawAlphaTarget, 255.0f) << c.name;
    EXPECT_EQ(unit.drawAlpha, 255.0f) << c.name;
  }
  unit.soldier = &part;
}

// A soldier whose alpha has reached its target is not looked at again until something its
// target depends on changes; each of those changes has to show in the very next step.
TEST_F(GameStepTest, ASoldierAtRestFollowsEveryChangeOfItsTarget) {
  cPlayer& enemy = map.AddPlayer(2);
  gGame.Relations[2][2] = kRelationAllied;
  cUnit& unit = Soldier(10, 5, 2); // hostile to the console player: unseen when invisible
  cSoldier& part = *unit.soldier;
  part.CurrentProps.invisible = 1;
  cPlayer& console = *gGame.ConsolePlayer;

  struct Case {
    const char* name;
    float target;
    void (*set)(cSoldier& part, cPlayer& console, cPlayer& enemy, bool changed);
  };
  const Case cases[] = {
      {"the owner's relation to the console player", 127.0f,
       [](cSoldier&, cPlayer&, cPlayer&, bool changed) {
         gGame.Relations[2][1] = changed ? kRelationAllied : kRelationHostile;
       }},
      {"another console player", 127.0f,
       [](cSoldier&, cPlayer& c, cPlayer& e, bool changed) { gGame.ConsolePlayer = changed ? &e : &c; }},
      {"another owner", 127.0f,
       [](cSoldier& p, cPlayer& c, cPlayer& e, bool changed) { p.OwnerPlayer = changed ? &c : &e; }},
      {"the owner's index", 127.0f, [](cSoldier&, cPlayer&, cPlayer& e, bool changed) { e.ID = changed ? 1 : 2; }},
      {"a visibility override", 200.0f,
       [](cSoldier& p, cPlayer&, cPlayer&, bool changed) { p.CurrentProps.visibilityOverride = changed ? 200 : 0; }},
  };
  for (const Case& c : cases) {
    gGame.Timers.GameSecondClock = 1000;
    unit.drawAlpha = 0.0f;
    unit.drawAlphaTime = 0;
    gGame.Tick();
    gGame.Tick(); // at rest: nothing changed since the last step
    ASSERT_EQ(unit.drawAlphaTarget, 0.0f) << c.name;
    c.set(part, console, enemy, true);
    gGame.Tick();
    EXPECT_EQ(unit.drawAlphaTarget, c.target) << c.name;
    EXPECT_EQ(unit.drawAlpha, 5.0f) << c.name;
    c.set(part, console, enemy, false);
  }
}

TEST_F(GameStepTest, ASoldierLinkedByHandAfterTheLastFadesInTheNextStep) {
  Soldier(10, 5);
  cUnit& late = map.PlaceUnit(11, 20, 20, nullptr, fixtures::TestMap::Part::Soldier, 5);
  late.soldier->UnitPtr = &late;
  late.soldier->OwnerPlayer = gGame.ConsolePlayer;
  late.drawAlpha = 100.0f;
  late.drawAlphaTime = 0;
  gGame.Tick();
  gGame.Tick(); // at rest, and the new unit not yet in the list
  EXPECT_EQ(late.drawAlpha, 100.0f);
  map.JoinWorldList(late); // only the new link tells
  gGame.Tick();
  EXPECT_EQ(late.drawAlpha, 105.0f);
}

TEST_F(GameStepTest, AFinishedConverterTurnsAndHoldsTheOthersBackForTenMinutes) {
  Person(31).base.properties[8] = 2;
  Person(2).base.properties[8] = 2;
  Housing(5, 4);
  cUnit& tower = Building(20, 155);
  cUnit& lair = Building(21, 68);
  EXPECT_EQ(NextMinute(), 8); // 10:01:01 to 10:02:05
  EXPECT_FALSE(tower.IsAlive()) << "the building is taken away";
  EXPECT_TRUE(ShotOf(91)) << "and the effect that makes its creature takes its place";
  EXPECT_TRUE(lair.IsAlive());
  EXPECT_EQ(gGame.ProductionCountdown, 10);
  for (int minute = 1; minute <= 9; ++minute) {
    NextMinute();
    EXPECT_TRUE(lair.IsAlive()) << minute;
  }
  NextMinute();
  EXPECT_FALSE(lair.IsAlive());
  EXPECT_TRUE(ShotOf(107) || ShotOf(108) || ShotOf(109)) << "its debris";
  EXPECT_EQ(gGame.ProductionCountdown, 0);
}

TEST_F(GameStepTest, AfterACreatureConversionTheNextBuildingMayConvertInTheSamePass) {
  for (int32_t person : {2, 21, 12})
    Person(person).base.properties[8] = 1;
  Housing(5, 3);
  Type(146).Doba = 600;
  cUnit& first = Building(20, 68);
  cUnit& second = Building(21, 146);
  cUnit& unfinished = Building(22, 146, 1, 540);
  cUnit& foreign = Building(23, 68);
  foreign.summoner = &Soldier(30, 5); // a building that belongs to a unit does not convert
  cUnit& nest = Building(24, 145);
  NextMinute();
  EXPECT_FALSE(first.IsAlive());
  EXPECT_FALSE(second.IsAlive());
  EXPECT_TRUE(unfinished.IsAlive());
  EXPECT_TRUE(foreign.IsAlive());
  EXPECT_FALSE(nest.IsAlive());
  EXPECT_TRUE(ShotOf(42)) << "the nest's effect";
  EXPECT_EQ(gGame.ProductionCountdown, 10);
}

TEST_F(GameStepTest, AConverterWaitsForRoomAndAnOwner) {
  Person(2).base.properties[8] = 3;
  Housing(5, 3);
  cUnit& used = Soldier(10, 2); // takes 3 of the 3
  cUnit& lair = Building(20, 68);
  cUnit& ownerless = Building(21, 68, 0); // no town, so no owner
  NextMinute();
  EXPECT_TRUE(lair.IsAlive());
  EXPECT_TRUE(ownerless.IsAlive());
  used.flags = 0; // dead soldiers take no room
  NextMinute();
  EXPECT_FALSE(lair.IsAlive());
  EXPECT_TRUE(ownerless.IsAlive());
}

TEST_F(GameStepTest, SelfBuildingAddsAMinuteOfWork) {
  cBuildingType& type = Type(40);
  type.Auto_Build = 1;
  type.Doba = 600;
  type.Zivotu = 120;
  cUnit& site = Building(20, 40, 1, 1);
  cUnit& nearlyDone = Building(21, 40, 1, 480);
  cUnit& overshoot = Building(22, 40, 1, 590);
  cUnit& lastStep = Building(23, 40, 1, 590); // the last step adds 12 points but only 10 of work
  site.building->info[0].hitPointsAccum = 0.2f;
  site.building->info[0].damage = 5;
  nearlyDone.building->info[0].hitPointsAccum = 107.5f; // + 12 = 119.5: one below full
  overshoot.building->info[0].hitPointsAccum = -20.0f;
  overshoot.building->info[0].damage = 200;
  lastStep.building->info[0].hitPointsAccum = 118.0f;
  NextMinute();
  EXPECT_FLOAT_EQ(lastStep.building->info[0].hitPointsAccum, 120.0f) << "no more than the finished building";
  EXPECT_EQ(lastStep.building->info[0].maxHitPoints, 120);
  const HouseInfo& a = site.building->info[0];
  EXPECT_EQ(a.buildCounter, 61);
  EXPECT_EQ(a.buildPercent, 10);
  EXPECT_FLOAT_EQ(a.hitPointsAccum, 12.2f);
  EXPECT_EQ(a.maxHitPoints, 12);
  EXPECT_EQ(a.damage, 4) << "the minute's repair of a self-building building mends a point";
  EXPECT_EQ(a.hitPoints, 8);
  const HouseInfo& b = nearlyDone.building->info[0];
  EXPECT_EQ(b.buildCounter, 540);
  EXPECT_EQ(b.maxHitPoints, 120);
  const HouseInfo& c = overshoot.building->info[0];
  EXPECT_EQ(c.buildCounter, 600);
  EXPECT_EQ(c.buildPercent, 100);
  EXPECT_EQ(c.maxHitPoints, 1) << "at least 1";
  EXPECT_EQ(c.hitPoints, 0) << "never below 0";
  EXPECT_TRUE(overshoot.IsAlive()) << "a repair does not destroy it";
  NextMinute();
  EXPECT_EQ(c.buildCounter, 600) << "a finished building stays";
  EXPECT_EQ(c.maxHitPoints, 1);
}

TEST_F(GameStepTest, TheDateTextIsBuiltOnlyForTheDateElement) {
  gGame.Timers.DateText = "old";
  SetTime(9, 4, 55, 7);
  NextMinute();
  EXPECT_EQ(gGame.Timers.DateText, "old");
  gGameStepInterfaceHooks.dateElementShowsDate = [] { return true; };
  NextMinute();
  // The month is shown as the calendar's index (counted from 0, as scripts set it); the year is
  // that of the game.
  EXPECT_EQ(gGame.Timers.DateText, "   9: 6<br> 7. 1.1200");
  SetTime(23, 59, 59, 7);
  NextMinute();
  EXPECT_EQ(gGame.Timers.DateText, "   0: 0<br> 8. 1.1200");
}

TEST_F(GameStepTest, TheHourPaysComputerPlayersAndAgesTheHeroStays) {
  cPlayer& computer = map.AddPlayer(2);
  cPlayer& absent = map.AddPlayer(3);
  absent.InUse = 0;
  cPlayer& console = *gGame.Players[1];
  cHeroType hero;
  Town().HeroOffers[0] = {&hero, 20};
  Town().HeroOffers[1] = {&hero, 19};
  SetTime(10, 59, 55);
  gGame.Tick();
  EXPECT_EQ(console.Penize, 0);
  EXPECT_EQ(computer.Penize, 10);
  EXPECT_EQ(computer.Surovina, 4);
  EXPECT_EQ(absent.Penize, 10) << "whether or not it takes part";
  EXPECT_EQ(gGame.HourCounter, 1);
  EXPECT_EQ(Town().HeroOffers[0].hero, nullptr) << "21 hours";
  EXPECT_EQ(Town().HeroOffers[1].hero, &hero);
  EXPECT_EQ(Town().HeroOffers[1].age, 20);
  SetTime(23, 59, 55);
  gGame.Tick();
  EXPECT_EQ(gGame.DayCounter, 1);
  EXPECT_EQ(gGame.HourCounter, 2);
}

TEST_F(GameStepTest, TheDaylightChangeScalesEverySight) {
  cPersonType& undead = Person(3);
  cPersonType& machine = Person(4);
  undead.Typ_undea = machine.Typ_machi = 1;
  for (int32_t id : {3, 4, 5})
    Person(id).base.properties[4] = 10;
  cUnit& living = Soldier(10, 5);
  cUnit& ghost = Soldier(11, 3);
  cUnit& engine = Soldier(12, 4);
  Type(40).Dohled = 20;
  cUnit& half = Building(20, 40, 1, 0);
  half.building->info[0].buildPercent = 50;
  gWorld.cachedViewPosition[0] = 0;
  SetTime(19, 59, 55); // 100 % to 90 %; the undead count 08:00
  gGame.Tick();
  EXPECT_EQ(living.scaledSight, 9);
  EXPECT_EQ(ghost.scaledSight, 10);
  EXPECT_EQ(engine.scaledSight, 10);
  EXPECT_EQ(half.scaledSight, 9); // 18 x 50 / 100
  EXPECT_EQ(gWorld.cachedViewPosition[0], -999);
  // 10:00 to 11:00 keeps the light: nothing is scaled.
  living.scaledSight = 1;
  SetTime(10, 59, 55);
  gGame.Tick();
  EXPECT_EQ(living.scaledSight, 1);
}

TEST_F(GameStepTest, TheHeroOffersRunOnAQuarterOfTheHours) {
  // Two hero rows and a building that offers them.
  gGame.HeroTypeCount = 2;
  gGame.HeroTypes = std::make_unique<cRefPtr<cHeroType>[]>(3);
  for (int32_t id = 0; id < 3; ++id) {
    gGame.HeroTypes[id] = AdoptRef(new cHeroType);
    gGame.HeroTypes[id]->Id = id;
    gGame.HeroTypes[id]->Cena = 100;
  }
  Type(50).tag = 8;
  Type(50).ixUsedlost = 1;
  cUnit& inn = Building(20, 50);
  // Seeds whose first draw of the hour is and is not a multiple of 4.
  uint32_t offering = 0, quiet = 0;
  for (uint32_t seed = 1; offering == 0 || quiet == 0; ++seed) {
    RuntimeSrand(seed);
    (RuntimeRand() % 4 == 0 ? offering : quiet) = seed;
  }
  RuntimeSrand(quiet);
  SetTime(10, 59, 55);
  gGame.Tick();
  EXPECT_TRUE(inn.properties.empty());
  RuntimeSrand(offering);
  SetTime(11, 59, 55);
  gGame.Tick();
  ASSERT_EQ(inn.properties.count("HERO0"), 1u);
  EXPECT_EQ(inn.properties["HERO0"].intValue, 1);
}

} // namespace
