// The fog of war: counters against a recount from the circles, the minimap hooks on the
// transitions only, the sticky explored bits, remembered cells, units and buildings out of
// sight, the special-object script, the view flags and the shade that drawing asks for.
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/mapa.h"
#include "SGO/sgo.h"
#include "fixtures/fogreference.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// kDim is recorded when a cell becomes explored or falls out of sight, kLit when its sight counter
// leaves 0. A cell that is newly explored and newly seen in one call gives both, the dim one
// first.
enum HookKind { kDim, kLit };
struct Hook {
  int kind;
  int32_t x, y;
  // Lets the tests compare whole hook lists, including their order, and count single entries with
  // std::count.
  bool operator==(const Hook&) const = default;
};

// Drives UncoverArea on a 40 x 52 map and records the minimap hooks it fires. The lit, dim and
// unseen shades are 0.8, 0.32 and 0, so one FogShadeAt value tells which state was chosen.
struct FogTest : testing::Test {
  // Static because the hook lambdas capture nothing and so cannot reach a member of the running
  // test. It therefore outlives each test, and SetUp has to empty it.
  static inline std::vector<Hook> hooks;
  fixtures::TestMap map{40, 52, fixtures::OnWorldMap{}};

  void SetUp() override {
    hooks.clear();
    gWorld.littleMap.DimHook = [](int32_t x, int32_t y) { hooks.push_back({kDim, x, y}); };
    gWorld.littleMap.LitHook = [](int32_t x, int32_t y) { hooks.push_back({kLit, x, y}); };
    gWorld.fogLit = 0.8f;
    gWorld.fogDim = 0.32f;
  }
  // gWorld and gVisibleCellRect are global, so a view or clip rectangle left set here would change
  // which refresh flags a later test sees.
  void TearDown() override {
    gWorld.littleMap.ReleaseAll();
    std::fill_n(gWorld.viewOrigin, 2, 0);
    std::fill_n(gWorld.visibleCells, 2, 0);
    std::fill_n(gVisibleCellRect, 4, 0);
    gWorld.consoleRaceSense = 0;
    gWorld.fogLit = 1.0f;
    gWorld.fogDim = 0.7f;
  }

  // How many circles cover the cell for sight: 0 is out of sight, and overlapping reveals add up.
  uint16_t Sight(int32_t x, int32_t y) const { return map.map->SightGrid[cMapa::GridIndex(x, y)]; }
  uint16_t Sense(int32_t x, int32_t y) const { return map.map->SenseGrid[cMapa::GridIndex(x, y)]; }
  // UncoverArea takes the old circle and the new one in a single call: old x, y and sight radius,
  // then new x, y, sight radius and explore radius, then the old and the new sense radius. A
  // reveal is a call whose old radius is 0.
  void Reveal(int32_t x, int32_t y, int32_t r, int32_t e, int32_t s) {
    map->UncoverArea(0, 0, 0, x, y, r, e, 0, s, 0);
  }
  // The counterpart of Reveal, with only an old circle. It must repeat the centre, r and s of the
  // reveal it undoes, otherwise the counters do not return to their former values. There is no
  // explore radius, as exploring is not undone.
  void Hide(int32_t x, int32_t y, int32_t r, int32_t s) { map->UncoverArea(x, y, r, 0, 0, 0, 0, s, 0, 0); }
};

TEST_F(FogTest, ASmallCircleCoversTheCellsWithinItsRadius) {
  // Radius 1 from (10, 10): its eight neighbours and the four cells two diagonal steps away.
  Reveal(10, 10, 1, 1, 0);
  std::vector<std::pair<int32_t, int32_t>> seen;
  // Row by row, then by column, the order in which the expected cells are listed.
  for (int32_t y = 0; y < 52; ++y)
    for (int32_t x = 0; x < 40; ++x)
      if (Sight(x, y) != 0)
        seen.push_back({x, y});
  const std::vector<std::pair<int32_t, int32_t>> expected = {{9, 8},  {10, 8},  {11, 8},  {9, 9},  {10, 9},
                                                             {9, 10}, {10, 10}, {11, 10}, {9, 11}, {10, 11},
                                                             {9, 12}, {10, 12}, {11, 12}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Sense(10, 10), 1) << "a sense radius of 0 still covers the centre";
  EXPECT_EQ(Sense(10, 9), 0);
}

// Twelve sources appear, move, change radius and vanish over 400 steps. After each step the
// incremental counters are compared with a recount from scratch, and the hooks with a predicted
// list, so an error shows at the step that caused it instead of adding up unseen.
TEST_F(FogTest, RandomRevealMoveAndHideSequencesMatchARecountOfTheCircles) {
  struct Source {
    // A radius r of 0 marks a source that is not on the map at present.
    int32_t x = 0, y = 0, r = 0, e = 0, s = 0;
  };
  std::vector<Source> sources(12);
  // A fixed seed, so that a failing step number can be reached again.
  std::mt19937 random(20261215);
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
  std::vector<uint8_t> everSeen(cMapa::kMaxWidth * cMapa::kMaxHeight);
  std::vector<uint8_t> explored(everSeen.size());
  fixtures::ReferenceFog recount(*map);

  for (int step = 0; step < 400; ++step) {
    Source& source = sources[pick(0, 11)];
    Source next = source;
    // One time in five a source on the map disappears. The call then has an old circle and an
    // empty new one.
    if (source.r != 0 && pick(0, 4) == 0) {
      next = Source(); // hide
    } else {
      if (source.r == 0 || pick(0, 3) == 0) {
        next.x = pick(-4, 43); // some centres lie off the map
        next.y = pick(-4, 55);
      } else {
        MapCoord moved;
        // A step length of 0 is drawn half the time, so that a source also stands still, where the
        // old and new circles coincide.
        map->Step(moved, source.x, source.y, pick(0, 7), pick(0, 1));
        next.x = moved.x;
        next.y = moved.y;
      }
      if (source.r == 0 || pick(0, 2) == 0) {
        next.r = pick(1, 7);
        // Half of the explore radii are the sight radius plus 2. The others are free from 0 to 9
        // and may be smaller than the sight radius, which leaves cells seen but unexplored.
        next.e = pick(0, 1) ? next.r + 2 : pick(0, 9);
        next.s = pick(0, 2) == 0 ? 0 : pick(0, 1) ? next.r : pick(1, 9);
      }
    }

    // The counters have to be copied before the call, as the lit hooks depend on which cells had a
    // count of 0 at that time.
    std::vector<uint16_t> before(map.map->SightGrid.get(), map.map->SightGrid.get() + everSeen.size());
    std::vector<Hook> expected;
    // The walk is made wide enough for the largest of the three radii, and InsideRadius then
    // decides for each circle. Its cell order matters too, because the hooks are compared in
    // sequence.
    if (next.r != 0)
      fixtures::ReferenceFogWalk(*map, next.x, next.y, 2 * std::max({next.r, next.s, next.e}) + 2,
                                 [&](int32_t x, int32_t y, float d2) {
                                   const int i = cMapa::GridIndex(x, y);
                                   // Exploring comes before lighting in the same cell, so a fresh
                                   // cell inside both radii yields kDim and then kLit.
                                   if (fixtures::InsideRadius(d2, next.e) && !explored[i]) {
                                     expected.push_back({kDim, x, y});
                                     explored[i] = 1;
                                   }
                                   if (fixtures::InsideRadius(d2, next.r)) {
                                     if (before[i] == 0)
                                       expected.push_back({kLit, x, y});
                                     everSeen[i] = 1;
                                   }
                                 });
    hooks.clear();
    map->UncoverArea(source.x, source.y, source.r, next.x, next.y, next.r, next.e, source.s, next.s, 0);
    // This part is predicted after the call because it needs the final counters: a cell of the old
    // circle goes dim only if nothing covers it any more. With the new circle added before the old
    // one is removed, a cell in both goes 1, 2, 1 and fires nothing.
    if (source.r != 0)
      fixtures::ReferenceFogWalk(*map, source.x, source.y, 2 * std::max(source.r, source.s) + 2,
                                 [&](int32_t x, int32_t y, float d2) {
                                   if (fixtures::InsideRadius(d2, source.r) && Sight(x, y) == 0)
                                     expected.push_back({kDim, x, y});
                                 });
    ASSERT_EQ(hooks, expected) << "step " << step;
    source = next;

    // Sight and sense follow from the present sources alone and can be rebuilt. Exploring and
    // having been seen depend on history, so they are kept in explored and everSeen across the
    // steps.
    std::fill(recount.sight.begin(), recount.sight.end(), 0);
    std::fill(recount.sense.begin(), recount.sense.end(), 0);
    for (const Source& s : sources)
      if (s.r != 0)
        recount.Add(s.x, s.y, s.r, s.e, s.s);
    for (int32_t y = 0; y < 52; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const int i = cMapa::GridIndex(x, y);
        const MapCell& cell = map.Cell(x, y);
        // A cell is fogged when it has been seen at some time and is not seen now. One that was
        // explored but lay outside every sight circle is not fogged.
        if (Sight(x, y) != recount.sight[i] || Sense(x, y) != recount.sense[i] ||
            cell.explored != explored[i] || cell.fogged != (everSeen[i] && Sight(x, y) == 0))
          FAIL() << "step " << step << " cell " << x << "," << y << ": sight " << Sight(x, y) << " of "
                 << recount.sight[i] << ", sense " << Sense(x, y) << " of " << recount.sense[i]
                 << ", explored " << int(cell.explored) << ", fogged " << int(cell.fogged);
      }
  }
}

TEST_F(FogTest, ExploringIsStickyAndOnlyARevealExplores) {
  Reveal(20, 26, 3, 5, 0);
  const std::vector<uint16_t> afterReveal(map.map->SightGrid.get(), map.map->SightGrid.get() + 512 * 52);
  hooks.clear();
  map->UncoverArea(20, 26, 3, 20, 26, 3, 5, 0, 0, 0); // standing still: up once, down once
  EXPECT_TRUE(hooks.empty());
  EXPECT_TRUE(std::equal(afterReveal.begin(), afterReveal.end(), map.map->SightGrid.get()));

  Hide(20, 26, 3, 0); // hides only: nothing new is explored
  EXPECT_EQ(Sight(20, 26), 0);
  EXPECT_TRUE(map.Cell(20, 26).explored);
  // Straight north every step is two diagonal ones: 5 steps lie outside the sight of 3 and
  // inside the explore radius of 5, 8 steps outside both.
  EXPECT_TRUE(map.Cell(20, 16).explored);
  EXPECT_FALSE(map.Cell(20, 10).explored);
  // A hide can only darken cells. A kLit here would mean that it had counted something up.
  for (const Hook& hook : hooks)
    EXPECT_EQ(hook.kind, kDim);

  // The first two cells are explored but out of sight, the third was not explored, and the last
  // three lie just off the map, where x = 40 and y = 52 are the first values past its edges.
  struct Case {
    int32_t x, y;
    float shade;
  } cases[] = {{20, 26, 0.32f}, {20, 16, 0.32f}, {20, 10, 0.0f}, {-1, 5, 0.0f}, {40, 5, 0.0f}, {5, 52, 0.0f}};
  for (const Case& c : cases)
    EXPECT_EQ(map->FogShadeAt(c.x, c.y, nullptr), c.shade) << c.x << "," << c.y;
  Reveal(5, 5, 2, 2, 0);
  EXPECT_EQ(map->FogShadeAt(5, 5, nullptr), 0.8f);

  map->ClearFogOfWar();
  EXPECT_EQ(map->FogShadeAt(5, 5, nullptr), 0.0f);
  EXPECT_EQ(map->FogShadeAt(20, 26, nullptr), 0.0f);
  EXPECT_EQ(Sense(5, 5), 0);
  hooks.clear();
  Reveal(20, 26, 3, 5, 0); // explored afresh after the clear
  EXPECT_TRUE(map.Cell(20, 16).explored);
  // Exactly one kDim at the centre shows that the clear also reset the explored mark. Had it
  // stayed set, the reveal would have fired only kLit there.
  EXPECT_EQ(std::count(hooks.begin(), hooks.end(), Hook{kDim, 20, 26}), 1);
}

// (20, 20) is six rows from the first centre, inside its sight of 6 but beyond its explore radius
// of 1. The move to (20, 24) brings an explore radius of 6. The cell is already in sight by then,
// so exploring must not depend on the sight counter leaving 0.
TEST_F(FogTest, AMoveExploresWhatItsOldCircleSawWithoutExploring) {
  Reveal(20, 26, 6, 1, 0); // sees far, explores only around the centre
  EXPECT_NE(Sight(20, 20), 0);
  EXPECT_FALSE(map.Cell(20, 20).explored);
  map->UncoverArea(20, 26, 6, 20, 24, 6, 6, 0, 0, 0);
  EXPECT_TRUE(map.Cell(20, 20).explored);
  fixtures::ReferenceFog expected(*map);
  expected.Add(20, 26, 6, 1, 0);
  expected.Move(20, 26, 6, 0, 20, 24, 6, 6, 0);
  int32_t wrong = 0;
  // Mismatches are added up over the map so that a broken circle gives one failure with a size,
  // not one per cell.
  for (int32_t y = 0; y < 52; ++y)
    for (int32_t x = 0; x < 40; ++x)
      wrong += map.Cell(x, y).explored != expected.explored[cMapa::GridIndex(x, y)] ||
               Sight(x, y) != expected.sight[cMapa::GridIndex(x, y)];
  EXPECT_EQ(wrong, 0);
}

// The remembered copy is taken while the cell is in sight. Changes made in the fog reach only the
// live contents, and the next reveal brings the copy up to date.
TEST_F(FogTest, ACellOutOfSightShowsWhatWasThereWhenItWasLastSeen) {
  map.Cell(12, 20).contents.thing = 300;
  map.Cell(12, 20).terrain.height = 2;
  Reveal(12, 20, 2, 4, 0);
  EXPECT_EQ(map.Cell(12, 20).remembered.thing, 300);
  EXPECT_EQ(map.Cell(12, 20).rememberedTerrain.height, 2);
  Hide(12, 20, 2, 0);
  EXPECT_EQ(map.Cell(12, 20).fogged, 1);
  map.Cell(12, 20).contents.thing = 0; // felled out of sight
  map.Cell(12, 20).terrain.height = 3;
  EXPECT_EQ(map.Cell(12, 20).remembered.thing, 300);
  EXPECT_EQ(map.Cell(12, 20).rememberedTerrain.height, 2);
  Reveal(12, 20, 2, 4, 0);
  EXPECT_EQ(map.Cell(12, 20).fogged, 0);
  EXPECT_EQ(map.Cell(12, 20).remembered.thing, 0);
  EXPECT_EQ(map.Cell(12, 20).rememberedTerrain.height, 3);
}

// info[0] and animation hold the live state. When the last footprint cell leaves sight,
// currentInfo turns to the copy in info[1] and CurrentAnimation keeps the old picture. Seeing any
// part again returns both to the live state.
TEST_F(FogTest, ABuildingOutOfSightKeepsTheLookItHadWhenLastSeen) {
  sObjectDefinition& look = map.Define(911, 2, false, 2, 2);
  sObjectDefinition& damaged = map.Define(912, 2, false, 2, 2);
  cUnit& house = map.PlaceUnit(40, 20, 26, &look, fixtures::TestMap::Part::Building);
  map->VisitThingCells(20, 26, 2, 2, true, [&](int32_t x, int32_t y, int32_t row, int32_t column) {
    // The anchor holds the unit's number and the other three cells its negative, which is how they
    // lead back to the same building.
    map.Cell(x, y).contents.occupant = static_cast<int16_t>(row == 0 && column == 0 ? 40 : -40);
  });
  house.building->info[0].hitPoints = 50;
  // With a unit given, the shade comes from the unit and not from the coordinates: (0, 0) stays
  // unexplored here while the result later changes to 0.8 and 0.32.
  EXPECT_EQ(map->FogShadeAt(0, 0, &house), 0.0f) << "never seen";

  Reveal(20, 26, 4, 6, 0);
  EXPECT_EQ(house.visibleFootprintCells, 4u);
  EXPECT_EQ(house.seen, 1);
  EXPECT_EQ(house.rememberedCellCount, 4u) << "its cells remember it";
  EXPECT_EQ(map->FogShadeAt(0, 0, &house), 0.8f);

  house.building->info[0].hitPoints = 20; // damaged while seen
  house.animation = &damaged;
  Hide(20, 26, 4, 0);
  EXPECT_EQ(house.visibleFootprintCells, 0u);
  EXPECT_NE(house.flags & kUnitFrozenLook, 0u);
  EXPECT_EQ(house.building->currentInfo, &house.building->info[1]);
  EXPECT_EQ(house.CurrentAnimation(), &damaged);
  house.building->info[0].hitPoints = 5; // and again in the fog: not shown
  house.animation = &look;
  EXPECT_EQ(house.building->currentInfo->hitPoints, 20);
  EXPECT_EQ(house.CurrentAnimation(), &damaged);
  EXPECT_EQ(map->FogShadeAt(0, 0, &house), 0.32f);

  // Radius 1 around (21, 26) covers (20, 26), (20, 25) and (20, 24) of the footprint but not (19,
  // 25), so three of its four cells are seen. That is enough to show the live 5 hit points.
  Reveal(21, 26, 1, 1, 0); // part of it comes back into sight
  uint32_t seenCells = 0;
  map->VisitThingCells(20, 26, 2, 2, true,
                       [&](int32_t x, int32_t y, int32_t, int32_t) { seenCells += Sight(x, y) != 0; });
  EXPECT_EQ(house.visibleFootprintCells, seenCells);
  EXPECT_EQ(seenCells, 3u);
  EXPECT_EQ(house.building->currentInfo->hitPoints, 5);
  EXPECT_EQ(house.CurrentAnimation(), &look);
  EXPECT_EQ(map->FogShadeAt(0, 0, &house), 0.8f);
}

// A soldier out of sight has no frozen look to fall back on. It is drawn dim only if its cell is
// sensed, the console race can sense and its type is a living one; otherwise its shade is 0.
TEST_F(FogTest, SoldiersOutOfSightAreHiddenUnlessSensedLivingCreatures) {
  sObjectDefinition& body = map.Define(913, 0, false);
  cRefPtr<cPersonType> human = AdoptRef(new cPersonType);
  human->Typ_human = 1;
  cRefPtr<cPersonType> machine = AdoptRef(new cPersonType);
  machine->Typ_machi = 1;
  cUnit& man = map.PlaceUnit(41, 20, 23, &body, fixtures::TestMap::Part::Soldier);
  man.soldier->PersonRow = human.Get();
  cUnit& engine = map.PlaceUnit(42, 20, 29, &body, fixtures::TestMap::Part::Soldier);
  engine.soldier->PersonRow = machine.Get();

  // Both stand three rows from the centre. A sight radius of 1 reaches two rows, the sense radius
  // of 5 reaches them.
  Reveal(20, 26, 1, 1, 5); // both stand sensed, outside the sight
  EXPECT_EQ(Sight(20, 23), 0);
  EXPECT_GT(Sense(20, 23), 0);
  EXPECT_EQ(map->FogShadeAt(0, 0, &man), 0.0f) << "the console race cannot sense";
  gWorld.consoleRaceSense = 1;
  EXPECT_EQ(map->FogShadeAt(0, 0, &man), 0.32f);
  EXPECT_EQ(map->FogShadeAt(0, 0, &engine), 0.0f);

  Reveal(20, 23, 1, 1, 0);
  EXPECT_EQ(man.visibleFootprintCells, 1u);
  EXPECT_EQ(man.seen, 1);
  EXPECT_EQ(map->FogShadeAt(0, 0, &man), 0.8f);
  EXPECT_EQ(map.Cell(20, 23).remembered.occupant, 0) << "soldiers are never remembered";
  Hide(20, 23, 1, 0);
  // Removes the sense circle as well. consoleRaceSense is still 1, so the shade of 0 below comes
  // from the sense counter having dropped.
  Hide(20, 26, 1, 5);
  EXPECT_EQ(man.visibleFootprintCells, 0u);
  EXPECT_EQ(man.flags & kUnitFrozenLook, 0u);
  EXPECT_EQ(map->FogShadeAt(0, 0, &man), 0.0f);
}

TEST_F(FogTest, ASpecialObjectRunsTheMapScriptEachTimeItComesBackIntoSight) {
  fixtures::TempDirectory dir;
  // Static so that the saver, a lambda without captures, can count in it. It is set to 0
  // separately because the value would survive a repeated run of the test.
  static int saves;
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  // Each call shifts the earlier result by three digits and adds x * 100 + y. For cell (7, 9) that
  // is 709, so two calls give 709709 and a third would give 709709709: the number shows both how
  // often and where the script ran.
  dir.WriteFile("ostrov.scr", "variable seen := 0;\n"
                              "function ViewSpecObj(x, y) { seen := seen * 1000 + x * 100 + y; }\n"
                              "function Seen() { return seen; }\n");
  gScriptFileGlobals.ScriptFile = "ostrov";
  map.Cell(7, 9).contents.thing = 231;
  // The call depends on what the cell remembers from before the reveal, so the object has to be
  // put into the memory too for the first reveal to count.
  map.Cell(7, 9).remembered.thing = 231;
  Reveal(7, 9, 2, 2, 0);
  Hide(7, 9, 2, 0);
  Reveal(7, 9, 2, 2, 0);
  Reveal(7, 10, 2, 2, 0); // already in sight: no call
  cRefPtr<ScriptScript> script = OpenScriptFile("ostrov.scr");
  ASSERT_TRUE(script);
  ScriptConstant result;
  script->CallFunction("Seen", &result, nullptr);
  EXPECT_EQ(result.intValue, 709 * 1000 + 709);

  map.Cell(7, 9).contents.thing = 0; // gone while in sight: remembered as gone
  Hide(7, 9, 2, 0);
  // The cell is covered by two circles, and only this second hide takes it out of sight.
  Hide(7, 10, 2, 0);
  Reveal(7, 9, 2, 2, 0);
  Hide(7, 9, 2, 0);
  Reveal(7, 9, 2, 2, 0);
  script->CallFunction("Seen", &result, nullptr);
  EXPECT_EQ(result.intValue, 709 * 1000 + 709) << "no more calls";
  EXPECT_EQ(saves, 0);

  Hide(7, 9, 2, 0);
  // Only the memory is set while the live contents stay empty, which is enough to make the next
  // reveal look for the script.
  map.Cell(7, 9).remembered.thing = 231;
  gScriptFileGlobals.ScriptFile = "chybi";
  Reveal(7, 9, 2, 2, 0);
  EXPECT_EQ(saves, 1) << "a missing map script makes an emergency save";

  gScriptFileGlobals.ScriptFile.clear();
  ClearCompiledScriptCache();
  SetEmergencySaver({});
}

// ViewRefreshFlag answers to distance alone, while overlayCacheFlag is cleared only if the call
// also changed cells.
TEST_F(FogTest, TheViewIsRefreshedOnlyWhenAChangeNearItCanShow) {
  // The view at the map's corner, 10 x 12 cells.
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
  gWorld.visibleCells[0] = 10;
  gWorld.visibleCells[1] = 12;
  // A reveal with r 2 and e 4: half-width 10, margin 13 cells around the view.
  struct Case {
    // The half-width is 2 * 4 + 2 = 10 and the margin three more. A view 10 cells wide is thus
    // reached up to x = 10 + 13 = 23 and one 12 high up to y = 25; 24 and 26 are the first values
    // outside.
    int32_t x, y;
    bool refresh;
  } cases[] = {{23, 25, true}, {24, 10, false}, {5, 26, false}, {-13, -13, true}};
  for (const Case& c : cases) {
    map->ViewRefreshFlag = 0;
    gWorld.overlayCacheFlag = 1;
    Reveal(c.x, c.y, 2, 4, 0);
    EXPECT_EQ(map->ViewRefreshFlag, c.refresh) << c.x << "," << c.y;
    // The circle around (-13, -13) is near enough to ask for a refresh but has no cell on the map,
    // so the overlay cache stays valid.
    const bool newCells = c.x >= 0;
    EXPECT_EQ(gWorld.overlayCacheFlag, c.refresh && newCells ? 0 : 1) << c.x << "," << c.y;
  }
  map->ViewRefreshFlag = 0;
  Hide(24, 10, 2, 0);
  EXPECT_EQ(map->ViewRefreshFlag, 0) << "the hide has its own, smaller margin";
  Hide(23, 25, 2, 0);
  EXPECT_EQ(map->ViewRefreshFlag, 0);
  Reveal(9, 9, 1, 1, 0);
  map->ViewRefreshFlag = 0;
  gWorld.overlayCacheFlag = 1;
  Hide(9, 9, 1, 0);
  EXPECT_EQ(map->ViewRefreshFlag, 1);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0);
}

// ViewUnchangedFlag is cleared only when a call changes cells and its reach touches the clip
// rectangle, x 5 to 15 and y 5 to 25.
TEST_F(FogTest, TheDrawListStaysValidWhileNoChangeCanReachItsCells) {
  const int32_t clip[4] = {5, 5, 15, 25};
  std::copy(clip, clip + 4, gVisibleCellRect);
  // A reveal with r 2, e 4 reaches 8 rows up and down: (x, y - 16) to (x, y + 16).
  struct Case {
    // The limits allow one cell around the rectangle. For y = 42 the reach starts at 42 - 16 = 26,
    // one past 25, and still clears the flag; for y = 43 it starts at 27 and does not. On the left
    // x = 4 still counts and x = 3 no longer does.
    int32_t x, y;
    bool valid;
  } cases[] = {{10, 20, false}, {10, 42, false}, {10, 43, true},
               {17, 20, true},  {4, 20, false},  {3, 20, true}};
  for (const Case& c : cases) {
    ViewUnchangedFlag = 1;
    Reveal(c.x, c.y, 2, 4, 0);
    EXPECT_EQ(ViewUnchangedFlag, c.valid ? 1 : 0) << c.x << "," << c.y;
    ViewUnchangedFlag = 1;
    Reveal(c.x, c.y, 2, 4, 0); // nothing new a second time
    EXPECT_EQ(ViewUnchangedFlag, 1) << c.x << "," << c.y;
    // Two reveals left a count of 2, so this hide darkens nothing. The flag is set again before
    // the second one, which takes the cells to 0.
    Hide(c.x, c.y, 2, 0);
    ViewUnchangedFlag = 1;
    Hide(c.x, c.y, 2, 0); // reaches 4 rows: the last cells go out of sight
    // The smaller reach of the hide explains the exception: from y = 42 it starts at 42 - 8 = 34,
    // well below the rectangle, so the flag survives although the reveal cleared it.
    EXPECT_EQ(ViewUnchangedFlag, c.valid || c.y == 42 ? 1 : 0) << c.x << "," << c.y;
  }
  ViewUnchangedFlag = 1;
  Reveal(39, 51, 1, 100, 0); // a large circle clears it wherever it is
  EXPECT_EQ(ViewUnchangedFlag, 0);
}

// Runs on a map of 512 x 517 cells without the fixture, so no hooks are recorded and the lit shade
// is read from gWorld instead of being assumed.
TEST(FogWholeMap, EveryCellIsSeenAndExploredAndStaysSo) {
  fixtures::TestMap map(512, 517, fixtures::OnWorldMap{});
  map->UncoverWholeMap();
  int32_t unseen = 0, unexplored = 0;
  for (int32_t x = 0; x < 512; ++x)
    for (int32_t y = 0; y < 517; ++y) {
      unseen += map->SightGrid[cMapa::GridIndex(x, y)] != 1;
      unexplored += !map.Cell(x, y).explored;
    }
  EXPECT_EQ(unseen, 0);
  EXPECT_EQ(unexplored, 0);
  // A hide followed by a reveal at the same place has to leave the centre lit.
  map->UncoverArea(100, 100, 5, 0, 0, 0, 0, 0, 0, 0);
  map->UncoverArea(0, 0, 0, 100, 100, 5, 7, 0, 0, 0);
  EXPECT_EQ(map->FogShadeAt(100, 100, nullptr), gWorld.fogLit);

  // With both sizes 0 the clear must still empty the counters left from the full map, and
  // uncovering must add nothing, or SightGrid[0] would not be 0.
  map->W = map->H = 0; // no map: nothing to uncover, and nothing is lit
  map->ClearFogOfWar();
  map->UncoverWholeMap();
  EXPECT_EQ(map->SightGrid[0], 0);
  EXPECT_EQ(map->FogShadeAt(0, 0, nullptr), 0.0f);
}

} // namespace
