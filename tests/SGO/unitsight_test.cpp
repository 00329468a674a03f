// Units' sight on the console player's fog: radii by daylight, kind and state, which units count
// for the console player, the grids against a plain recount, whether one unit sees another, and
// the small questions about a unit that the order and computer-player code ask.
#include "SGO/units.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/town.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "SGO/sightbatch.h"
#include "ai/targetchoice.h"
#include "fixtures/fogreference.h"
#include "fixtures/testmap.h"
#include "utils/roundingguard.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <utility>

namespace {

using fixtures::TestMap;

// Position of the sight value in a soldier's CurrentProps.properties. Two tests below write index
// 4 directly, so a change here has to be made there as well.
constexpr int kDohled = 4;

// Puts a 64 by 64 map, two players and two races behind the global game state, with player 1 as
// console player. The person type rows point at the race members, so they must not be used once
// the fixture is gone.
struct UnitSightTest : testing::Test {
  TestMap map{64, 64, fixtures::OnWorldMap{}};
  // Member initialisers run before SetUp, so these hold the values from before the clock is set to
  // noon.
  int32_t savedCalendar = gGame.Timers.Calendar;
  int32_t savedLightMode = gGame.Timers.LightMode;
  cRaceType nightRace;
  cRaceType dayRace;

  // Noon is the starting hour because daylight then leaves a sight unscaled: a sight of 10 gives a
  // radius of 10. Tests that need scaling call SetHour themselves.
  void SetUp() override {
    map.AddPlayer(1);
    map.AddPlayer(2);
    gGame.ConsolePlayer = gGame.Players[1].Get();
    // The first index is the player who looks and the second the owner of the unit, as the shared
    // vision case further down shows by setting [1][2].
    gGame.SharedVision[1][1] = true;
    nightRace.RaceFlags = 1;
    SetHour(12);
  }
  // gGame outlives the fixture, so the clock, light mode and shared vision must be put back here
  // or they would leak into the next test.
  void TearDown() override {
    gGame.Timers.Calendar = savedCalendar;
    gGame.Timers.LightMode = savedLightMode;
    gGame.SharedVision[1][1] = false;
    gGame.SharedVision[1][2] = false;
  }
  // Calendar counts in seconds, so hour 3 is stored as 10800.
  static void SetHour(int32_t hour) { gGame.Timers.Calendar = hour * 3600; }

  // The night flag picks nothing but the race, and through its RaceFlags the night sight. The row
  // is returned by reference so that a test can add traits such as Sea_unit or Air_unit
  // afterwards.
  cPersonType& Row(int32_t id, bool human, bool machine = false, bool undead = false, bool night = false) {
    cPersonType& row = map.DefinePersonType(id);
    row.Typ_human = human;
    row.Typ_machi = machine;
    row.Typ_undea = undead;
    row.Race = night ? &nightRace : &dayRace;
    return row;
  }
  // The owner must already have been added with AddPlayer. The slot matters beyond its identity:
  // the tests use slots 1000 and 1001 for probe units, which are expected to reveal nothing. Tests
  // that reuse a slot call Clear on the old unit first.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y, int32_t personType, int32_t owner, int32_t dohled) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Soldier, personType);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.lifted = 0;
    unit.soldier->OwnerPlayer = gGame.Players[owner].Get();
    unit.soldier->CurrentProps.properties[kDohled] = dohled;
    return unit;
  }
  // Town 0 means the building gets no town and hence no owner. Buildings of the same type share
  // one type row, so changing the row through one of them changes the others too.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, int32_t type, int32_t town) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Building);
    unit.slotIndex = static_cast<uint32_t>(slot);
    unit.building->position[0] = x;
    unit.building->position[1] = y;
    // The test's table is smaller than the type ids it names: type 89 takes its last row.
    cBuildingType& row = map.DefineBuildingType(type < 64 ? type : 63, nullptr);
    // The row's place in the table can differ from the type, so Id has to carry the real number:
    // type 89 sits in row 63 and is known by its Id alone.
    row.Id = type;
    unit.building->buildingType = &row;
    if (town != 0)
      unit.building->info[0].town = gGame.Towns[town].Get();
    return unit;
  }
  uint16_t Sight(int32_t x, int32_t y) { return map->SightGrid[cMapa::GridIndex(x, y)]; }
  uint16_t Sense(int32_t x, int32_t y) { return map->SenseGrid[cMapa::GridIndex(x, y)]; }
};

// Traces one sight of 10 through the day: 7 at hour 3, 8 at hours 6 and 21, 10 at noon. The undead
// read the clock twelve hours off, so hour 3 counts as 15 and gives 10, while noon counts as
// midnight and gives 7. Machines skip the scaling, but a downed one on land falls to 4.
TEST_F(UnitSightTest, RadiusByDaylightKindAndState) {
  Row(10, true);
  Row(11, false, false, true);
  Row(12, false, true);
  cPersonType& ship = Row(13, false, true);
  ship.Sea_unit = 1;
  struct Case {
    const char* what;
    int32_t hour;
    int32_t lightMode;
    int32_t personType;
    int32_t dohled;
    bool downed;
    uint32_t radius;
  } cases[] = {
      {"human at hour 3", 3, 0, 10, 10, false, 7},
      {"undead at hour 3 takes hour 15", 3, 0, 11, 10, false, 10},
      {"undead at noon takes midnight", 12, 0, 11, 10, false, 7},
      {"machine at hour 3", 3, 0, 12, 10, false, 10},
      {"human at hour 6", 6, 0, 10, 10, false, 8},
      {"human at hour 21", 21, 0, 10, 10, false, 8},
      {"sight 1 at night is still 1", 3, 0, 10, 1, false, 1},
      {"downed land machine", 12, 0, 12, 10, true, 4},
      {"downed ship keeps its sight", 12, 0, 13, 10, true, 10},
      {"downed human keeps its sight", 12, 0, 10, 10, true, 10},
      {"light mode 1 is always night", 12, 1, 10, 10, false, 7},
      {"light mode 1 leaves machines alone", 12, 1, 12, 10, false, 10},
  };
  // The cases share slot 20 and cell 30,30. Each must hide its unit and clear the slot before the
  // next, because the check after a reveal expects a count of exactly 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetHour(c.hour);
    gGame.Timers.LightMode = c.lightMode;
    cUnit& unit = Soldier(20, 30, 30, c.personType, 1, c.dohled);
    unit.downed = c.downed;
    // The second and third arguments give the cell the unit has left; -1 is passed when it has not
    // moved.
    unit.UpdateSight(true, -1, -1, -1, -1);
    EXPECT_EQ(unit.sightRadius, c.radius);
    // For a unit without night sight both radii come out equal.
    EXPECT_EQ(unit.sightRadius2, c.radius);
    EXPECT_EQ(Sight(30, 30), 1);
    // Hiding needs no radius from the caller: the unit remembers what it revealed, takes that out
    // of the grid and sets its radii to 0.
    unit.UpdateSight(false, -1, -1, -1, -1);
    EXPECT_EQ(unit.sightRadius, 0u);
    EXPECT_EQ(Sight(30, 30), 0);
    unit.Clear();
  }
}

// At hour 2 the sight of 10 is scaled to 7 for the sight grid, while the sense grid gets the
// unscaled 10.
TEST_F(UnitSightTest, ANightSightedCreatureSensesWithItsWholeSight) {
  SetHour(2);
  Row(14, true, false, false, true);
  cUnit& unit = Soldier(21, 30, 30, 14, 1, 10);
  unit.UpdateSight(true, -1, -1, -1, -1);
  EXPECT_EQ(unit.sightRadius, 7u);
  EXPECT_EQ(unit.sightRadius2, 10u);
  fixtures::ReferenceFog reference(*map);
  // The arguments after the cell are the scaled radius, that radius plus 2 for the outer edge, and
  // the sense radius: 7, 9 and 10.
  reference.Add(30, 30, 7, 9, 10);
  for (int32_t x = 0; x < 64; ++x)
    for (int32_t y = 0; y < 64; ++y) {
      ASSERT_EQ(Sight(x, y), reference.sight[cMapa::GridIndex(x, y)]) << x << "," << y;
      ASSERT_EQ(Sense(x, y), reference.sense[cMapa::GridIndex(x, y)]) << x << "," << y;
    }
  unit.UpdateSight(false, -1, -1, -1, -1);
  EXPECT_EQ(Sense(30, 30), 0);
}

// Checks which rule wins when several apply. Circle mode 2 makes even a dead enemy count, and mode
// 1 rules out the player's own living soldier. Being lifted rules out a walker but not an
// Air_unit.
TEST_F(UnitSightTest, WhoCountsForTheConsolePlayer) {
  Row(10, true);
  cPersonType& bird = Row(15, false);
  bird.Air_unit = 1;
  map.AddTown(3, 1);
  map.AddTown(4, 2);
  struct Case {
    const char* what;
    // A function rather than a ready unit, because the cases up to the probe share slot 22 and
    // each unit may be built only after the one before it has been cleared.
    std::function<cUnit&()> make;
    bool counts;
  } cases[] = {
      {"own soldier", [&]() -> cUnit& { return Soldier(22, 5, 5, 10, 1, 5); }, true},
      {"enemy soldier", [&]() -> cUnit& { return Soldier(22, 5, 5, 10, 2, 5); }, false},
      {"enemy soldier in circle mode 2",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 10, 2, 5);
         u.visCircleMode = 2;
         return u;
       },
       true},
      {"dead enemy in circle mode 2",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 10, 2, 5);
         u.visCircleMode = 2;
         u.flags = 0;
         return u;
       },
       true},
      {"own soldier in circle mode 1",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 10, 1, 5);
         u.visCircleMode = 1;
         return u;
       },
       false},
      {"own soldier carried inside",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 10, 1, 5);
         u.lifted = 1;
         return u;
       },
       false},
      {"own flyer lifted",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 15, 1, 5);
         u.lifted = 1;
         return u;
       },
       true},
      {"dead own soldier",
       [&]() -> cUnit& {
         cUnit& u = Soldier(22, 5, 5, 10, 1, 5);
         u.flags = 0;
         return u;
       },
       false},
      {"soldier of a player whose vision is shared",
       [&]() -> cUnit& {
         gGame.SharedVision[1][2] = true;
         return Soldier(22, 5, 5, 10, 2, 5);
       },
       true},
      {"own building", [&]() -> cUnit& { return Building(22, 5, 5, 7, 3); }, true},
      {"enemy building", [&]() -> cUnit& { return Building(22, 5, 5, 7, 4); }, false},
      {"own building of type 89", [&]() -> cUnit& { return Building(22, 5, 5, 89, 3); }, false},
      {"building without a town", [&]() -> cUnit& { return Building(22, 5, 5, 7, 0); }, false},
      {"probe slot", [&]() -> cUnit& { return Soldier(1000, 5, 5, 10, 1, 5); }, false},
  };
  for (const Case& c : cases) {
    cUnit& unit = c.make();
    EXPECT_EQ(unit.RelationToConsole(), c.counts) << c.what;
    unit.Clear();
    // One case shares player 2's vision while building its unit. It is withdrawn here so that the
    // later enemy building is judged without it.
    gGame.SharedVision[1][2] = false;
  }
}

// A building's radius is its scaledSight as it stands, and it adds nothing to the sense grid.
TEST_F(UnitSightTest, BuildingsRevealTheirScaledSightExceptType89) {
  map.AddTown(3, 1);
  cUnit& tower = Building(23, 20, 20, 7, 3);
  tower.scaledSight = 5;
  tower.UpdateSight(true, -1, -1, -1, -1);
  EXPECT_EQ(tower.sightRadius, 5u);
  EXPECT_EQ(tower.sightRadius2, 0u);
  EXPECT_EQ(Sight(20, 20), 1);
  // The edge lies at radius plus 2, so 5 reaches 7 steps. A step straight down the column covers
  // two rows, which makes row 34 (14 rows away) the last one lit and row 36 dark.
  EXPECT_EQ(Sight(20, 34), 1);
  EXPECT_EQ(Sight(20, 36), 0);
  tower.UpdateSight(false, -1, -1, -1, -1);
  EXPECT_EQ(Sight(20, 20), 0);
  EXPECT_EQ(Sense(20, 20), 0);
  cUnit& blind = Building(24, 40, 40, 89, 3);
  blind.scaledSight = 5;
  blind.UpdateSight(true, -1, -1, -1, -1);
  EXPECT_EQ(blind.sightRadius, 0u);
  EXPECT_EQ(Sight(40, 40), 0);
  // A probe unit never reveals.
  Row(10, true);
  cUnit& probe = Soldier(1001, 10, 10, 10, 1, 5);
  probe.UpdateSight(true, -1, -1, -1, -1);
  EXPECT_EQ(Sight(10, 10), 0);
}

// Runs the incremental grid updates beside a reference that is told of the same changes. The grids
// hold counts, so one missed or doubled cell in any step remains as a difference until the
// comparison after the loop, or as a nonzero count at the end.
TEST_F(UnitSightTest, GridsFollowRevealsMovesAndHidesAndReturnToZero) {
  Row(10, true);
  Row(14, true, false, false, true);
  SetHour(4);
  // The fixed seed together with plain modulo, instead of a library distribution, gives the same
  // sequence with every standard library.
  std::mt19937 random(47);
  fixtures::ReferenceFog reference(*map);
  std::vector<cUnit*> units;
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t x = static_cast<int32_t>(random() % 64), y = static_cast<int32_t>(random() % 64);
    cUnit& unit = Soldier(100 + i, x, y, i % 3 == 0 ? 14 : 10, 1, 3 + static_cast<int32_t>(random() % 12));
    unit.UpdateSight(true, -1, -1, -1, -1);
    // Zero radii for the old place mean that there is nothing to take away, so this move only
    // adds.
    reference.Move(0, 0, 0, 0, x, y, static_cast<int32_t>(unit.sightRadius), static_cast<int32_t>(unit.sightRadius) + 2,
                   static_cast<int32_t>(unit.sightRadius2));
    units.push_back(&unit);
  }
  // Returns an AssertionResult instead of asserting, so that a failure names the first differing
  // cell.
  auto compare = [&] {
    for (int32_t x = 0; x < 64; ++x)
      for (int32_t y = 0; y < 64; ++y) {
        const int index = cMapa::GridIndex(x, y);
        if (Sight(x, y) != reference.sight[index] || Sense(x, y) != reference.sense[index])
          return testing::AssertionFailure() << "cell " << x << "," << y;
      }
    return testing::AssertionSuccess();
  };
  ASSERT_TRUE(compare());
  for (int step = 0; step < 200; ++step) {
    cUnit& unit = *units[random() % units.size()];
    const int32_t ox = unit.cellX, oy = unit.cellY;
    // The old radii must be read before UpdateSight, which overwrites them; the reference needs
    // them to undo the former reveal.
    const int32_t r0 = static_cast<int32_t>(unit.sightRadius), s0 = static_cast<int32_t>(unit.sightRadius2);
    if (random() % 5 == 0) {
      unit.UpdateSight(false, -1, -1, -1, -1);
      reference.Move(ox, oy, r0, s0, 0, 0, 0, 0, 0);
      unit.UpdateSight(true, -1, -1, -1, -1);
      reference.Move(0, 0, 0, 0, ox, oy, static_cast<int32_t>(unit.sightRadius),
                     static_cast<int32_t>(unit.sightRadius) + 2, static_cast<int32_t>(unit.sightRadius2));
      continue;
    }
    // The draw is cast to signed before the subtraction, since an unsigned 0 minus 2 would wrap to
    // a huge number. The shift is up to 2 columns and 4 rows, and the clamp keeps the unit on the
    // map: from column 1 a shift of -2 ends at 0.
    unit.cellX = std::clamp<int32_t>(ox + static_cast<int32_t>(random() % 5) - 2, 0, 63);
    unit.cellY = std::clamp<int32_t>(oy + static_cast<int32_t>(random() % 9) - 4, 0, 63);
    // The unit already stands on its new cell here, so the old one has to be passed in for its
    // cells to be released.
    unit.UpdateSight(true, ox, oy, -1, -1);
    reference.Move(ox, oy, r0, s0, unit.cellX, unit.cellY, static_cast<int32_t>(unit.sightRadius),
                   static_cast<int32_t>(unit.sightRadius) + 2, static_cast<int32_t>(unit.sightRadius2));
  }
  ASSERT_TRUE(compare());
  for (cUnit* unit : units)
    unit->UpdateSight(false, -1, -1, -1, -1);
  for (int32_t x = 0; x < 64; ++x)
    for (int32_t y = 0; y < 64; ++y) {
      ASSERT_EQ(Sight(x, y), 0);
      ASSERT_EQ(Sense(x, y), 0);
    }
}

// In CanSee the argument is the one who looks and the object is the one looked at. The limit is a
// straight-line distance in diagonal steps: for a sight of 10 it is 20, so 12 NW and 16 NE
// (exactly 20) is seen, while 13 and 16 (about 20.6) is not.
TEST_F(UnitSightTest, AnotherPlayersSoldierSeesExactlyTwiceItsSight) {
  Row(10, true);
  cUnit& subject = Soldier(30, 32, 40, 10, 1, 5);
  struct Case {
    int32_t nw, ne;
    bool sees;
  } cases[] = {{20, 0, true}, {21, 0, false}, {12, 16, true}, {13, 16, false}, {0, 20, true}, {0, 21, false}};
  for (const Case& c : cases) {
    MapCoord at;
    map->Step(at, 32, 40, kDirNW, c.nw);
    map->Step(at, at.x, at.y, kDirNE, c.ne);
    cUnit& viewer = Soldier(31, at.x, at.y, 10, 2, 10);
    EXPECT_EQ(subject.CanSee(viewer), c.sees) << c.nw << " NW, " << c.ne << " NE";
    viewer.Clear();
  }
  // By night the limit shrinks with the daylight scale of the subject.
  SetHour(3);
  MapCoord at;
  // At hour 3 the sight of 10 becomes 7 and the limit 14, so 14 steps are the last that see and 15
  // the first that do not.
  map->Step(at, 32, 40, kDirNW, 14);
  cUnit& viewer = Soldier(31, at.x, at.y, 10, 2, 10);
  EXPECT_TRUE(subject.CanSee(viewer));
  map->Step(at, 32, 40, kDirNW, 15);
  viewer.cellX = at.x, viewer.cellY = at.y;
  EXPECT_FALSE(subject.CanSee(viewer));
  // A night-sighted creature looking at a living one keeps its whole sight.
  viewer.soldier->PersonRow = &Row(14, true, false, false, true);
  // The viewer still stands 15 steps away, but an unscaled sight of 10 has a limit of 20.
  EXPECT_TRUE(subject.CanSee(viewer));
}

// For every sight below 1024 the cell exactly on the limit must be seen and the nearest one beyond
// it must not, whichever way the processor rounds.
TEST_F(UnitSightTest, TheLimitOfTwiceTheSightHoldsAtEverySightInBothRoundingModes) {
  Row(10, true);
  cUnit& subject = Soldier(30, 32, 40, 10, 1, 5);
  cUnit& viewer = Soldier(31, 32, 40, 10, 2, 0);
  // The cell a steps toward SE and b toward SW of the subject, on the map or off it.
  auto place = [&](int32_t a, int32_t b) {
    viewer.cellX = 32, viewer.cellY = 40;
    for (auto [dir, n] : {std::pair{kDirSE, a}, std::pair{kDirSW, b}})
      for (int32_t i = 0; i < n; ++i) {
        // The column offset depends on the parity of the row being left, so the path is walked
        // step by step, and cellX must change before cellY. The other order would look up the
        // column with the new row's parity.
        viewer.cellX += GridDirTable[RowParity(viewer.cellY)][dir][0];
        viewer.cellY += GridDirTable[RowParity(viewer.cellY)][dir][1];
      }
  };
  for (bool truncating : {false, true}) {
    std::optional<TruncatingRoundingGuard> guard;
    if (truncating)
      guard.emplace();
    for (int32_t sight = 0; sight < 1024; ++sight) {
      viewer.soldier->CurrentProps.properties[4] = sight;
      place(2 * sight, 0);
      ASSERT_TRUE(subject.CanSee(viewer)) << sight;
      place(2 * sight, 1);
      ASSERT_FALSE(subject.CanSee(viewer)) << sight;
    }
    // From a limit of 2048 the float's spacing reaches the step past the limit, which the
    // truncating mode rounds back onto the limit.
    viewer.soldier->CurrentProps.properties[4] = 1024;
    // The distance is the root of 2048 squared plus 1, a hair less than 2048 + 1/4096, and floats
    // of that size lie 1/4096 apart. Rounding to nearest goes up past the limit, truncating goes
    // down onto it. Two steps aside add about 4/4096, which is beyond the limit in both modes.
    place(2048, 1);
    EXPECT_EQ(subject.CanSee(viewer), truncating);
    place(2048, 2);
    EXPECT_FALSE(subject.CanSee(viewer));
    // A negative sight sees nothing, not even at the subject's own cell.
    viewer.soldier->CurrentProps.properties[4] = -1;
    place(0, 0);
    EXPECT_FALSE(subject.CanSee(viewer));
  }
}

// For a viewer of the console player its own distance and sight do not matter: the two units stand
// 40 columns apart with a sight of 5. What decides is whether the subject has visible footprint
// cells or its cell is lit in the grid.
TEST_F(UnitSightTest, TheConsolePlayersSoldiersSeeThroughTheFog) {
  Row(10, true);
  cPersonType& night = Row(14, true, false, false, true);
  cUnit& subject = Soldier(32, 10, 10, 10, 2, 5);
  cUnit& viewer = Soldier(33, 50, 50, 10, 1, 5);
  EXPECT_FALSE(subject.CanSee(viewer));
  subject.visibleFootprintCells = 1;
  EXPECT_TRUE(subject.CanSee(viewer));
  subject.visibleFootprintCells = 0;
  map->SightGrid[cMapa::GridIndex(10, 10)] = 1;
  EXPECT_TRUE(subject.CanSee(viewer));
  // A night-sighted viewer asks the sense grid about a living subject.
  viewer.soldier->PersonRow = &night;
  // The sight grid is still lit at this cell, which shows that it does not help a night-sighted
  // viewer here.
  EXPECT_FALSE(subject.CanSee(viewer));
  map->SenseGrid[cMapa::GridIndex(10, 10)] = 1;
  EXPECT_TRUE(subject.CanSee(viewer));
  map->SightGrid[cMapa::GridIndex(10, 10)] = 0;
  map->SenseGrid[cMapa::GridIndex(10, 10)] = 0;
}

// Covers the answers that depend on owner and flags instead of distance. The console player's side
// needs proof, a seen flag for a building or visible cells for a soldier, whereas other players'
// units get a yes without it.
TEST_F(UnitSightTest, BuildingsAndSoldiersSeeByOwnerAndSeenFlag) {
  Row(10, true);
  map.AddTown(3, 1);
  map.AddTown(4, 2);
  cUnit& ownHouse = Building(40, 5, 5, 7, 3);
  cUnit& enemyHouse = Building(41, 9, 9, 7, 4);
  cUnit& ownSoldier = Soldier(42, 20, 20, 10, 1, 5);
  cUnit& enemySoldier = Soldier(43, 30, 30, 10, 2, 5);
  cUnit& plain = map.PlaceUnit(44, 3, 3, nullptr);
  EXPECT_TRUE(ownHouse.CanSee(enemySoldier));
  EXPECT_FALSE(enemyHouse.CanSee(ownSoldier)); // not yet seen by the console player
  enemyHouse.seen = 1;
  EXPECT_TRUE(enemyHouse.CanSee(ownSoldier));
  enemyHouse.seen = 0;
  EXPECT_TRUE(enemyHouse.CanSee(enemySoldier)); // others always know the buildings
  EXPECT_TRUE(ownSoldier.CanSee(enemyHouse));
  // Here the console player's house is the viewer, so the enemy soldier must have visible
  // footprint cells first.
  EXPECT_FALSE(enemySoldier.CanSee(ownHouse));
  enemySoldier.visibleFootprintCells = 2;
  EXPECT_TRUE(enemySoldier.CanSee(ownHouse));
  EXPECT_TRUE(ownHouse.CanSee(enemyHouse));
  EXPECT_FALSE(enemyHouse.CanSee(ownHouse));
  enemyHouse.seen = 1;
  EXPECT_TRUE(enemyHouse.CanSee(ownHouse));
  // A unit that is neither soldier nor building neither sees nor is seen.
  EXPECT_FALSE(plain.CanSee(ownSoldier));
  EXPECT_FALSE(ownSoldier.CanSee(plain));
}

// The batch gives CanSee's answer for every pair of a mixed crowd: soldiers of the console
// player and of two others, humans, animals, machines, the undead and night-sighted creatures,
// on and beside the fog grids, some far off the map or seeing far (so that they are not filed
// by block), buildings of the console player's town, another's and none, seen and unseen; by
// day, by night and in light mode 1, in both rounding modes. The groups that see a unit are
// those with a viewer that sees it, and those asked to be left out are not among them.
TEST_F(UnitSightTest, TheBatchAnswersAsCanSeeForEveryPair) {
  map.AddPlayer(3);
  Row(10, true);
  Row(11, false, false, true);
  Row(12, false, true);
  Row(14, true, false, false, true);
  cPersonType& animal = Row(15, false);
  animal.Typ_anima = 1;
  Row(16, false, false, false, true);
  map.AddTown(3, 1);
  map.AddTown(4, 2);
  // This town exists but has no owner, which is a different case from a building without any town.
  map.AddTown(5, 2).OwnerPlayer = nullptr;
  const int32_t types[] = {10, 11, 12, 14, 15, 16};
  std::mt19937 random(5);
  const auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  std::vector<cUnit*> units;
  for (int32_t i = 0; i < 90; ++i) {
    // Sights run from -1 to 10, so viewers that see nothing at all are part of the crowd.
    cUnit& unit = Soldier(200 + i, pick(64), pick(64), types[pick(6)], 1 + pick(3), pick(12) - 1);
    unit.visibleFootprintCells = pick(6) == 0 ? 1 : 0;
    if (i % 23 == 0)
      unit.cellX = 1500 + i; // outside the filed area
    if (i == 40)
      unit.soldier->CurrentProps.properties[kDohled] = 400; // too far for blocks
    units.push_back(&unit);
  }
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t towns[] = {3, 4, 5, 0};
    cUnit& house = Building(300 + i, pick(64), pick(64), 7, towns[i % 4]);
    house.seen = pick(2);
    units.push_back(&house);
  }
  units.push_back(&map.PlaceUnit(320, 4, 4, nullptr));
  // Lights random cells in both grids so that the console player's viewers, who go by the fog, get
  // some positive answers.
  for (int32_t k = 0; k < 300; ++k) {
    map->SightGrid[cMapa::GridIndex(pick(64), pick(64))] = 1;
    map->SenseGrid[cMapa::GridIndex(pick(64), pick(64))] = 1;
  }
  for (int32_t hour : {3, 12, 21})
    for (int32_t lightMode : {0, 1})
      for (bool truncating : {false, true}) {
        for (bool spread : {false, true}) {
          // Once with the soldiers' sights as set (one seeing far), once with short sights only,
          // so that the soldiers are filed by block.
          if (spread)
            units[40]->soldier->CurrentProps.properties[kDohled] = 3;
          SetHour(hour);
          gGame.Timers.LightMode = lightMode;
          std::optional<TruncatingRoundingGuard> guard;
          if (truncating)
            guard.emplace();
          const uint32_t n = static_cast<uint32_t>(units.size());
          // One row per unit looked at, one column per viewer. It is filled by CanSee under the
          // same hour, light mode and rounding as the batches it is compared with.
          std::vector<uint8_t> sees(n * n);
          int32_t seenPairs = 0;
          for (uint32_t s = 0; s < n; ++s)
            for (uint32_t v = 0; v < n; ++v)
              seenPairs += sees[s * n + v] = units[s]->CanSee(*units[v]);
          // Each batch: sixteen viewers in groups of their own and the others in none; then
          // every viewer in a group, of 16, 3 and 2 groups (where most rows have both seeing
          // and blind viewers in a group).
          std::vector<std::pair<uint32_t, uint32_t>> batches; // first viewer, or n and a modulus
          // With 103 units and sixteen groups this makes seven batches, the last holding seven
          // groups. A modulus of 0 marks this kind of batch.
          for (uint32_t first = 0; first < n; first += UnitSightBatch::kGroups)
            batches.emplace_back(first, 0);
          for (uint32_t modulus : {16u, 3u, 2u})
            batches.emplace_back(n, modulus);
          for (const std::pair<uint32_t, uint32_t>& each : batches) {
            const uint32_t first = each.first, modulus = each.second;
            const auto groupOf = [&](uint32_t v) -> int32_t {
              if (modulus != 0)
                return static_cast<int32_t>(v % modulus);
              // With first at 16, viewer 20 falls in group 4 and viewer 40 in none (-1). A viewer
              // without a group is still added and must still answer Sees.
              return v >= first && v < first + UnitSightBatch::kGroups ? static_cast<int32_t>(v - first) : -1;
            };
            // Units are added in the order of the list, so that batch indices and list indices
            // agree.
            UnitSightBatch batch;
            for (uint32_t v = 0; v < n; ++v)
              batch.Add(*units[v], groupOf(v));
            for (uint32_t s = 0; s < n; ++s) {
              uint32_t expected = 0;
              for (uint32_t v = 0; v < n; ++v) {
                ASSERT_EQ(batch.Sees(s, v), sees[s * n + v] != 0) << s << " seen by " << v;
                if (sees[s * n + v] != 0 && groupOf(v) >= 0)
                  expected |= 1u << groupOf(v);
              }
              // Bit g is set when at least one viewer of group g sees the unit. A second argument
              // of 0 leaves no group out; the masks below leave out the even groups, all but group
              // 0, and all sixteen.
              ASSERT_EQ(batch.SeenByGroups(s, 0), expected)
                  << "row " << s << ", hour " << hour << ", mode " << lightMode << ", first " << first << ", modulus " << modulus;
              // The groups asked to be left out are not reported.
              for (const uint32_t skip : {0x5555u, 0xFFFEu, 0xFFFFu})
                ASSERT_EQ(batch.SeenByGroups(s, skip), expected & ~skip) << s << " " << skip;
            }
          }
          // Without a single positive pair the comparisons above would also pass for a batch that
          // says no to everything.
          EXPECT_GT(seenPairs, 0);
          // Gives the far sight back, since the next combination starts with the spread false
          // pass, which relies on it.
          units[40]->soldier->CurrentProps.properties[kDohled] = 400;
        }
      }
}

TEST_F(UnitSightTest, OwnerRadiusAndClasses) {
  cPersonType& walker = Row(10, true);
  walker.AttackLayers = 1;
  walker.LayerBit = 1;
  sObjectDefinition& walk = map.Define(70, 3, false, 1, 1);
  walk.Height = 50;
  walker.AnimGroups[kAnimWalk].defs[0] = &walk;
  cPersonType& flyer = Row(2, false);
  flyer.Air_unit = 1;
  flyer.AttackLayers = 3;
  flyer.Type = 4;
  flyer.LayerBit = 2;
  flyer.AnimGroups[kAnimWalk].defs[0] = &walk;
  cPersonType& bird = Row(16, false);
  bird.Air_unit = 1;
  Row(17, false);
  map.AddTown(3, 2);

  cUnit& soldier = Soldier(50, 5, 5, 10, 1, 5);
  cUnit& special = Soldier(51, 6, 6, 2, 1, 5);
  special.flight.height = 12.0f;
  cUnit& air = Soldier(52, 7, 7, 16, 1, 5);
  air.flight.height = 10.0f;
  cUnit& plainSoldier = Soldier(53, 8, 8, 17, 1, 5);
  cUnit& house = Building(54, 9, 9, 7, 3);
  cUnit& homeless = Building(55, 10, 10, 8, 0);
  cUnit& thing = map.PlaceUnit(56, 11, 11, &walk);

  EXPECT_EQ(soldier.GetOwner(), gGame.Players[1].Get());
  EXPECT_EQ(house.GetOwner(), gGame.Players[2].Get());
  EXPECT_EQ(homeless.GetOwner(), nullptr);
  EXPECT_EQ(thing.GetOwner(), nullptr);

  // Half the walk definition's Height of 50 gives 25, and the flyer's 37 is that 25 plus its
  // flight height of 12. A ground soldier without a walk definition gets 30, as do the building
  // and the plain object.
  EXPECT_FLOAT_EQ(soldier.GetRadius(), 25.0f);
  EXPECT_FLOAT_EQ(special.GetRadius(), 37.0f);
  EXPECT_FLOAT_EQ(air.GetRadius(), 45.0f);
  EXPECT_FLOAT_EQ(plainSoldier.GetRadius(), 30.0f);
  EXPECT_FLOAT_EQ(house.GetRadius(), 30.0f);
  EXPECT_FLOAT_EQ(thing.GetRadius(), 30.0f);

  EXPECT_EQ(soldier.GetAttackClasses(), 1u);
  EXPECT_EQ(special.GetAttackClasses(), 7u); // Type bit 2 adds all three
  EXPECT_EQ(soldier.GetTargetClass(), 1);
  EXPECT_EQ(special.GetTargetClass(), 2);
  EXPECT_EQ(house.GetAttackClasses(), 0u); // not armed
  // The tag bit is what arms the building. Doba is the build time that buildCounter must reach, so
  // 30 of 60 is unfinished, and the second argument of IsArmed tells whether an unfinished
  // building may count.
  house.building->buildingType->tag = 0x800;
  house.building->buildingType->Doba = 60;
  house.building->info[0].buildCounter = 30;
  EXPECT_TRUE(IsArmed(house, true));
  EXPECT_FALSE(IsArmed(house, false)); // not finished
  house.building->info[0].buildCounter = 60;
  EXPECT_TRUE(IsArmed(house, false));
  EXPECT_EQ(house.GetAttackClasses(), 7u);
  house.building->buildingType->Attack_Air = 0;
  // Clearing Attack_Air removes the bit of value 2, turning 7 into 5.
  EXPECT_EQ(house.GetAttackClasses(), 5u);
  EXPECT_EQ(house.GetTargetClass(), 1);
  house.building->buildingType->Na_Vode = 1;
  // Na_Vode adds 4 to the building's class of 1.
  EXPECT_EQ(house.GetTargetClass(), 5);
  EXPECT_EQ(thing.GetAttackClasses(), 0u);
  EXPECT_EQ(thing.GetTargetClass(), 0);

  EXPECT_FALSE(IsArmed(soldier, true));
  soldier.soldier->CurrentProps.properties[18] = 3; // attack against machines
  EXPECT_TRUE(IsArmed(soldier, true));
  EXPECT_FALSE(IsArmed(thing, true));

  sObjectDefinition& wide = map.Define(71, 3, false, 2, 4);
  thing.animation = &wide;
  // The size is taken from the current animation, so swapping it changes the answer at once, and a
  // null animation gives 0.
  EXPECT_EQ(thing.GetFootprintSize(), 4);
  soldier.animation = nullptr;
  EXPECT_EQ(soldier.GetFootprintSize(), 0);
}

// Mask bit 1 stands for commands and bit 2 for orders. Aborting empties the queue and raises its
// interrupt flag, leaving the other queue as it was.
TEST_F(UnitSightTest, AbortQueuesByMask) {
  Row(10, true);
  cUnit& unit = Soldier(60, 5, 5, 10, 1, 5);
  unit.commands.Push(1, 0, 0, 0);
  unit.orders.Push(2, 0, 0, 0);
  unit.AbortQueues(2);
  EXPECT_EQ(unit.commands.count, 1);
  EXPECT_EQ(unit.commands.interrupt, 0);
  EXPECT_EQ(unit.orders.count, 0);
  EXPECT_EQ(unit.orders.interrupt, 1);
  unit.AbortQueues(1);
  EXPECT_EQ(unit.commands.count, 0);
  EXPECT_EQ(unit.commands.interrupt, 1);
}

TEST_F(UnitSightTest, WalkGridColumnTriesDownTheColumn) {
  // Terrain 0 is free for this unit and terrain 9 blocks it.
  map.FillTerrain(0);
  Row(10, true);
  cUnit& unit = Soldier(61, 20, 20, 10, 1, 5);
  MapCoord out;
  int32_t row = 1;
  EXPECT_EQ(WalkGridColumn(20, 20, row, unit, 0, out), 0);
  EXPECT_EQ(row, 1);
  // Every cell of the map blocked: all tries fail and the counter rises by 2 each time.
  map.FillTerrain(9);
  // A result equal to the number of tries allowed means that no free cell was found. The row
  // counter is carried on from the call before: 1 plus 3 times 2 is 7.
  EXPECT_EQ(WalkGridColumn(20, 20, row, unit, 3, out), 3);
  EXPECT_EQ(row, 7);
  // The land is free from row 30 on: the tries go down two rows at a time from row 20.
  map.FillTerrain(0);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 64; ++x)
      map->Cell(x, y).terrainType = 9;
  // The counter is both input and output and stands at 7 by now, so it is reset for the next walk.
  row = 1;
  // Rows 20, 22, 24, 26 and 28 fail and row 30 is free, so the result is the 5 failed tries and
  // the counter ends at 1 plus 5 times 2, which is 11.
  EXPECT_EQ(WalkGridColumn(20, 20, row, unit, 8, out), 5);
  EXPECT_EQ(out, (MapCoord{20, 30}));
  EXPECT_EQ(row, 11);
}

} // namespace
