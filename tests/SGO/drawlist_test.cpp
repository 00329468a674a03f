/*
 * Runs the draw list of world sprites over a 40 by 60 test map and checks which objects it
 * collects, with which keys and in which order. The fixture swaps the global clip, render level,
 * view position and zoom for known values and gives them back afterwards. Tests either run Frame,
 * which resets, collects, sorts and finishes, or call CollectVisibleObjects and AddObject right
 * after Reset to watch one step alone. Whether a list may be replayed is global state shared by
 * the lists, so a test that needs a new collection clears ViewUnchangedFlag first.
 */
#include "SGO/drawlist.h"

#include "directx/display.h"
#include "fixtures/testmap.h"
#include "platform/debugoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace drawlist_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

// The sink lambda captures nothing, so the text it receives has to go to a variable at namespace
// scope.
std::string gDebugText;

struct DrawListTest : testing::Test {
  TestMap map{40, 60, OnWorldMap{}};
  cDrawList list;
  int32_t savedClip[4] = {};
  int32_t savedMode = 0;
  int32_t savedView[2] = {};
  cZoom savedZoom;

  void SetUp() override {
    std::copy(gVisibleCellRect, gVisibleCellRect + 4, savedClip);
    // These are the map's last column and row, 40 - 1 and 60 - 1, so the whole map counts as
    // visible unless a test narrows the clip.
    const int32_t clip[4] = {0, 0, 39, 59};
    std::copy(clip, clip + 4, gVisibleCellRect);
    savedMode = gDisplay.WorldRenderLevel;
    gDisplay.WorldRenderLevel = 10;
    std::copy(gWorld.cachedViewPosition, gWorld.cachedViewPosition + 2, savedView);
    gWorld.cachedViewPosition[0] = gWorld.cachedViewPosition[1] = 0;
    savedZoom = gWorld.zoom;
    // The view at the top left corner: keys count from 20 columns and 30 rows before it.
    list.originColumn = -20;
    list.originRow = -30;
    // Valid is a static call, so a flag left set by an earlier test could make the first Frame
    // skip collecting and leave the list empty.
    ViewUnchangedFlag = 0;
  }
  void TearDown() override {
    std::copy(savedClip, savedClip + 4, gVisibleCellRect);
    gDisplay.WorldRenderLevel = savedMode;
    std::copy(savedView, savedView + 2, gWorld.cachedViewPosition);
    gWorld.zoom = savedZoom;
    gWorld.consoleRaceSense = 0;
    ViewUnchangedFlag = 0;
  }

  // One frame as the world pass runs it: the view's cells row by row unless the list is valid.
  void Frame(cDrawList& l) {
    // Reset comes before the question of validity and must not empty a list that is still valid:
    // in that case nothing is collected, and Sort and Finish work on the entries of the last
    // frame.
    l.Reset();
    if (!cDrawList::Valid()) {
      // One counter serves the whole frame. The calls advance it, so keys given out later in the
      // walk start above the earlier ones.
      uint32_t counter = 0;
      for (int32_t y = 0; y < map->H; ++y)
        for (int32_t x = 0; x < map->W; ++x)
          l.CollectVisibleObjects(x, y, false, counter);
    }
    l.Sort();
    l.Finish();
  }
  void Frame() { Frame(list); }

  // Gives the position after sorting, where a lower index is drawn earlier. The result is -1 for a
  // unit without an entry, so a test asserts the count before it uses the index.
  int32_t IndexOf(const cUnit& unit) const {
    for (int32_t i = 0; i < list.count; ++i)
      if (list.entries[i].unit == &unit)
        return i;
    return -1;
  }
  int32_t IndexOf(const sObjectDefinition& definition) const {
    for (int32_t i = 0; i < list.count; ++i)
      if (list.entries[i].definition == &definition && list.entries[i].unit == nullptr)
        return i;
    return -1;
  }
  std::vector<const sObjectDefinition*> Order() const {
    std::vector<const sObjectDefinition*> order;
    for (int32_t i = 0; i < list.count; ++i)
      order.push_back(list.entries[i].definition);
    return order;
  }

  // A building whose part cells carry its negated id.
  cUnit& PlaceBuilding(int32_t slot, int32_t x, int32_t y, sObjectDefinition& look) {
    cUnit& house = map.PlaceUnit(slot, x, y, &look, Part::Building);
    map->VisitThingCells(x, y, look.Size_LT, look.Size_RT, true,
                         [&](int32_t cx, int32_t cy, int32_t, int32_t) {
                           // The anchor keeps the occupant that PlaceUnit stored. The other cells
                           // get the negative slot, so slot 40 leaves -40 in them, which marks
                           // them as parts of the building.
                           if (cx != x || cy != y)
                             map.Cell(cx, cy).contents.occupant = static_cast<int16_t>(-slot);
                         });
    return house;
  }
};

TEST_F(DrawListTest, ASoldierBeforeTheRightFaceOfABuildingIsDrawnAfterIt) {
  sObjectDefinition& houseLook = map.Define(900, 2, false, 3, 3);
  sObjectDefinition& manLook = map.Define(901, 3, false);
  cUnit& house = PlaceBuilding(40, 10, 20, houseLook);
  // One cell to the right of the right face, one row above the anchor: the row order alone
  // would paint the soldier first and the building over him.
  cUnit& man = map.PlaceUnit(41, 11, 19, &manLook, Part::Soldier);
  Frame();
  ASSERT_EQ(list.count, 2); // the soldier, met by the view and by the scan, has one entry
  EXPECT_LT(IndexOf(house), IndexOf(man));
  // A strictly greater key shows that the soldier's place does not rest on how Sort treats equal
  // keys.
  EXPECT_GT(list.entries[IndexOf(man)].key, list.entries[IndexOf(house)].key);
}

TEST_F(DrawListTest, ReKeyingAnObjectRaisesWhatStandsBeforeItsFaces) {
  // Three in one row, left to right: a soldier before the left face of a two-row thing, whose
  // back part stands before the left face of a 3 x 3 thing.
  sObjectDefinition& wide = map.Define(902, 1, false, 3, 3);
  sObjectDefinition& narrow = map.Define(903, 1, false, 2, 1);
  sObjectDefinition& manLook = map.Define(904, 3, false);
  // Row 30 is walked from column 0, so the soldier at 18 is met first, then the thing at 19, then
  // the one at 20. They have to be painted in the reverse of that order, which takes a raise that
  // passes through the middle one to the soldier.
  map->InsertVec(20, 30, 902, 1);
  map->InsertVec(19, 30, 903, 1);
  cUnit& man = map.PlaceUnit(42, 18, 30, &manLook, Part::Soldier);
  Frame();
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(Order(), (std::vector<const sObjectDefinition*>{&wide, &narrow, &manLook}));
  EXPECT_EQ(list.entries[2].unit, &man);
  // The same order stands when nothing is reached again.
  ViewUnchangedFlag = 0;
  // With the flag cleared the list is collected from scratch, so the order is worked out a second
  // time and not just replayed.
  Frame();
  EXPECT_EQ(Order(), (std::vector<const sObjectDefinition*>{&wide, &narrow, &manLook}));
}

TEST_F(DrawListTest, TheRaiseBudgetStopsAChainAfter201Steps) {
  sObjectDefinition& square = map.Define(905, 1, false, 2, 2);
  list.Reset();
  uint32_t counter = 0;
  // Entry 0, the root of the raise and 201 steps make 203 entries. With 211 in the chain, the 8
  // entries from 203 to 210 are left to show where the raise stopped.
  constexpr int32_t kChain = 211;
  for (int32_t i = 0; i < kChain; ++i)
    ASSERT_EQ(list.AddObject(1.0f, i % 40, i / 40, &square, nullptr, counter), i);
  for (int32_t i = 0; i + 1 < kChain; ++i) {
    // The links are set by hand, entry i to entry i + 1, so the length of the chain does not
    // depend on what the objects' faces touch. Zeroed keys make a raised entry easy to tell from
    // an untouched one.
    list.dependantsMap[i] = {i + 1};
    list.entries[i].dependants = &list.dependantsMap[i];
    list.entries[i].key = 0;
  }
  list.entries[kChain - 1].key = 0;
  counter = 100000;
  // The object at column 0, row 0 is in the list already, so the call returns its old index 0,
  // gives it a new key from the counter and raises what depends on it.
  ASSERT_EQ(list.AddObject(1.0f, 0, 0, &square, nullptr, counter), 0);
  EXPECT_GE(list.entries[0].key, 100000u);
  // Entry 1 is raised as the root of the raise, entries 2 to 202 are its 201 steps.
  for (int32_t i = 1; i <= 202; ++i)
    ASSERT_GT(list.entries[i].key, list.entries[i - 1].key) << i;
  for (int32_t i = 203; i < kChain; ++i)
    ASSERT_EQ(list.entries[i].key, 0u) << i;
  // The counter ends above the last key given out, so an object added next would still sort after
  // the raised chain.
  EXPECT_GT(counter, list.entries[202].key);
}

TEST_F(DrawListTest, AnUnchangedViewDrawsTheLastListAgain) {
  sObjectDefinition& rock = map.Define(906, 0, false);
  sObjectDefinition& tree = map.Define(907, 1, false);
  map->InsertVec(5, 5, 906, 1);
  struct Case {
    const char* name;
    void (*change)();
    bool rebuilt;
  };
  // The second Frame has to notice each change by itself. The flag covers map edits, while the
  // view position and both zoom sizes are changed here without touching the flag.
  const Case cases[] = {
      {"nothing changed", [] {}, false},
      {"a map edit cleared the flag", [] { ViewUnchangedFlag = 0; }, true},
      {"the view moved", [] { gWorld.cachedViewPosition[1] += 1; }, true},
      {"the cell width changed", [] { gWorld.zoom.tileWidth = 40; }, true},
      {"the half cell width changed", [] { gWorld.zoom.tileHeight = 20; }, true},
  };
  for (const Case& c : cases) {
    // The first Frame fills this list, and the second one is the frame under test. The first must
    // really collect, which is why the flag is cleared at the end of each turn.
    cDrawList l;
    l.originColumn = -20, l.originRow = -30;
    Frame(l);
    ASSERT_EQ(l.count, 1) << c.name;
    // A thing appears without telling the list: only a rebuild can find it.
    map.Cell(7, 9).contents.thing = 907;
    c.change();
    Frame(l);
    EXPECT_EQ(l.count, c.rebuilt ? 2 : 1) << c.name;
    // The rock in row 5 stays ahead of the tree in row 9, so a rebuild appends the tree as entry
    // 1.
    EXPECT_EQ(l.entries[0].definition, &rock) << c.name;
    if (c.rebuilt) {
      EXPECT_EQ(l.entries[1].definition, &tree) << c.name;
    }
    map.Cell(7, 9).contents.thing = 0;
    gWorld.zoom = savedZoom;
    ViewUnchangedFlag = 0;
  }
}

TEST_F(DrawListTest, WhatACellShowsDependsOnFogAndKind) {
  sObjectDefinition& liveTree = map.Define(910, 1, false);
  sObjectDefinition& oldTree = map.Define(911, 1, false);
  sObjectDefinition& huge = map.Define(912, 1, false, 1, 9);
  map.Define(913, 1, true); // a passable bush
  sObjectDefinition& houseLook = map.Define(914, 2, false);
  sObjectDefinition& manLook = map.Define(915, 3, false);
  struct Case {
    const char* name;
    bool fogged;
    int16_t live, remembered;
    const sObjectDefinition* shown;
  };
  const Case cases[] = {
      {"seen: the live thing", false, 910, 911, &liveTree},
      {"fogged: the remembered thing", true, 910, 911, &oldTree},
      {"fogged, 9 cells wide: the live thing", true, 912, 911, &huge},
      {"passable things are not collected", false, 913, 0, nullptr},
  };
  for (const Case& c : cases) {
    // The cases share one cell, and the fog and both things are written anew each time, so nothing
    // carries over from the case before.
    MapCell& cell = map.Cell(6, 6);
    cell.fogged = c.fogged;
    cell.contents.thing = c.live;
    cell.remembered.thing = c.remembered;
    cDrawList l;
    l.Reset();
    uint32_t counter = 0;
    EXPECT_EQ(l.CollectVisibleObjects(6, 6, false, counter), c.shown != nullptr) << c.name;
    ASSERT_EQ(l.count, c.shown ? 1 : 0) << c.name;
    if (c.shown) {
      EXPECT_EQ(l.entries[0].definition, c.shown) << c.name;
    }
  }
  map.Cell(6, 6) = MapCell();

  // A fogged cell that remembers nothing hides a live building but shows a live soldier.
  map.PlaceUnit(43, 8, 8, &houseLook, Part::Building);
  cUnit& man = map.PlaceUnit(44, 8, 10, &manLook, Part::Soldier);
  // Both cells are fogged and neither remembers a thing, so the two results differ by the kind of
  // unit alone.
  map.Cell(8, 8).fogged = map.Cell(8, 10).fogged = 1;
  list.Reset();
  uint32_t counter = 0;
  EXPECT_FALSE(list.CollectVisibleObjects(8, 8, false, counter));
  EXPECT_TRUE(list.CollectVisibleObjects(8, 10, false, counter));
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].unit, &man);
}

TEST_F(DrawListTest, PartCellsLeadToTheirAnchorOnlyInsideScans) {
  sObjectDefinition& wall = map.Define(916, 0, false, 2, 2);
  map->InsertVec(10, 20, 916, 1);
  MapCoord part;
  map->Step(part, 10, 20, kDirNE, 1);
  list.Reset();
  uint32_t counter = 0;
  // Outside a scan a part cell yields nothing, since the view's walk meets the anchor cell itself.
  EXPECT_FALSE(list.CollectVisibleObjects(part.x, part.y, false, counter));
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(list.CollectVisibleObjects(part.x, part.y, true, counter));
  ASSERT_EQ(list.count, 1);
  // The entry carries the anchor's column and row, not those of the part cell asked about.
  EXPECT_EQ(list.entries[0].column, 10);
  EXPECT_EQ(list.entries[0].row, 20);
  EXPECT_EQ(list.entries[0].definition, &wall);
  // A part whose anchor no longer carries the thing is ignored.
  map.Cell(10, 20).contents.thing = 0;
  cDrawList l;
  l.Reset();
  // The call answers true although no entry was added. The result alone does not prove that the
  // list grew; the count does.
  EXPECT_TRUE(l.CollectVisibleObjects(part.x, part.y, true, counter));
  EXPECT_EQ(l.count, 0);
}

TEST_F(DrawListTest, ALargeThingIsLitByItsBrightestCorner) {
  sObjectDefinition& hall = map.Define(917, 0, false, 3, 3);
  map->InsertVec(10, 20, 917, 1);
  MapCoord right;
  map->Step(right, 10, 20, kDirNE, 3);
  // Only this one cell is put in sight. The thing's side covers steps 0 to 2, so step 3 is the
  // corner just past it, and the anchor itself stays unlit.
  map->SightGrid[cMapa::GridIndex(right.x, right.y)] = 1;
  list.Reset();
  uint32_t counter = 0;
  list.CollectVisibleObjects(10, 20, false, counter);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].shade, gWorld.fogLit);
  EXPECT_EQ(list.entries[0].definition, &hall);
}

TEST_F(DrawListTest, ACellWithLyingShotsGetsOneEntry) {
  sObjectDefinition& manLook = map.Define(918, 3, false);
  map.Cell(4, 4).shotBlock = 3;
  map.Cell(4, 6).shotBlock = 4;
  map.Cell(4, 8).shotBlock = 5;
  // The soldier in this cell has an entry of his own, so block 4 gets no separate cell entry.
  map.PlaceUnit(45, 4, 6, &manLook, Part::Soldier);
  map.Cell(4, 8).contents.occupant = -45; // another unit's footprint, not marked
  Frame();
  int32_t cellEntries = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (list.entries[i].shotBlock != nullptr) {
      ++cellEntries;
      // The cell at 4, 4 holds the number 3 and its entry points at element 2, so the number
      // stored in a cell counts from 1.
      EXPECT_EQ(list.entries[i].shotBlock, &map->shotBlocks[2]);
      EXPECT_EQ(list.entries[i].shotFilter, 0);
      EXPECT_EQ(list.entries[i].definition, nullptr);
    }
  EXPECT_EQ(cellEntries, 1);
  // The same cell asked for again is found, not added; a marked footprint cell gets its entry.
  uint32_t counter = 0;
  // Without this, Reset could keep the entries of the frame above, and the count of 2 at the end
  // would include them.
  ViewUnchangedFlag = 0;
  list.Reset();
  // The cell gets its entry on the first call, yet the result is false: lying shots alone do not
  // count as a visible object.
  EXPECT_FALSE(list.CollectVisibleObjects(4, 4, false, counter));
  EXPECT_FALSE(list.CollectVisibleObjects(4, 4, false, counter));
  map.Cell(4, 8).contents.occupantMarked = 1;
  EXPECT_FALSE(list.CollectVisibleObjects(4, 8, false, counter));
  EXPECT_EQ(list.count, 2);
}

TEST_F(DrawListTest, LargeObjectsWhollyOutsideTheClipAreRejected) {
  sObjectDefinition& hall = map.Define(919, 0, false, 4, 4);
  // The order is left, top, right, bottom. A 4 by 4 object at column 5 ends before column 10, and
  // one at row 8 ends too far above row 10, while row 9 still reaches in.
  const int32_t clip[4] = {10, 10, 30, 40};
  std::copy(clip, clip + 4, gVisibleCellRect);
  list.Reset();
  uint32_t counter = 0;
  EXPECT_EQ(list.AddObject(1.0f, 20, 8, &hall, nullptr, counter), -1);  // above the clip
  EXPECT_EQ(list.AddObject(1.0f, 20, 50, &hall, nullptr, counter), -1); // below
  EXPECT_EQ(list.AddObject(1.0f, 5, 20, &hall, nullptr, counter), -1);  // left
  EXPECT_EQ(list.AddObject(1.0f, 36, 20, &hall, nullptr, counter), -1); // right
  EXPECT_EQ(list.count, 0);
  // The 0 returned here is the index of the first entry, not a failure; a rejected object gives
  // -1.
  EXPECT_EQ(list.AddObject(1.0f, 20, 9, &hall, nullptr, counter), 0); // one row above, kept
}

TEST_F(DrawListTest, TheEntriesGrowByDoublingAndKeepTheirContents) {
  sObjectDefinition& rock = map.Define(920, 0, false);
  // A fresh array has room for 32 entries, as the end of this test shows, so the 33rd rock forces
  // one doubling to 64.
  for (int32_t x = 0; x < 33; ++x)
    map->InsertVec(x, 3, 920, 1);
  Frame();
  ASSERT_EQ(list.count, 33);
  EXPECT_EQ(list.capacity, 64);
  for (int32_t i = 0; i < 33; ++i) {
    EXPECT_EQ(list.entries[i].column, i);
    EXPECT_EQ(list.entries[i].definition, &rock);
  }

  // An array without a capacity is reported and replaced.
  gDebugText.clear();
  const platform::DebugOutputSink previous =
      platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
  list.capacity = 0;
  list.Reset();
  platform::SetDebugOutputSink(previous);
  EXPECT_EQ(gDebugText, "index!=NULL\n");
  EXPECT_EQ(list.capacity, 32);
  EXPECT_EQ(list.count, 0);
}

TEST_F(DrawListTest, SeeThroughFollowsTheWorldSpriteMode) {
  // A 2 x 2 object; the soldier stands one row pair north of its right corner.
  sObjectDefinition& tree = map.Define(921, 1, false, 2, 2);
  sObjectDefinition& house = map.Define(922, 2, false, 2, 2);
  sObjectDefinition& manLook = map.Define(923, 3, false);
  // A 2 by 2 object needs four grid cells. The loop below rewrites element 1, which is the value
  // the profile cases turn on.
  tree.shadowGrid = new int32_t[4]{0, 0, 0, 0};
  house.shadowGrid = new int32_t[4]{0, 0, 0, 0};
  MapCoord right;
  map->Step(right, 20, 30, kDirNE, 2);
  cUnit& man = map.PlaceUnit(46, right.x, right.y - 2, &manLook, Part::Soldier);
  struct Case {
    const char* name;
    sObjectDefinition* object;
    int32_t mode;
    int8_t heightCells;
    int32_t profile; // pixel height of the first column of the shadow grid
    uint32_t seenCells;
    uint8_t sense;
    bool seeThrough;
  };
  // The level picks the rule. Level 10 marks nothing, 12 wants two cells of height and a soldier
  // who is seen or sensed, 11 accepts a building, and 1 ignores the height in cells and wants a
  // profile above 16 pixels.
  const Case cases[] = {
      {"mode 10: never", &tree, 10, 5, 40, 1, 0, false},
      {"mode 12: a tree two cells high", &tree, 12, 2, 0, 1, 0, true},
      {"mode 12: a tree one cell high", &tree, 12, 1, 0, 1, 0, false},
      {"mode 12: an unseen soldier", &tree, 12, 2, 0, 0, 0, false},
      {"mode 12: a sensed soldier", &tree, 12, 2, 0, 0, 1, true},
      {"mode 12: buildings are left to the sprites", &house, 12, 2, 0, 1, 0, false},
      {"mode 11: a building", &house, 11, 2, 0, 1, 0, true},
      {"mode 1: a profile of 17 pixels", &house, 1, 0, 17, 1, 0, true},
      {"mode 1: a profile of 16 pixels", &tree, 1, 5, 16, 1, 0, false},
  };
  for (const Case& c : cases) {
    map.Cell(20, 30).contents.thing = static_cast<int16_t>(c.object->id);
    c.object->Size_TOP = c.heightCells;
    c.object->shadowGrid[1] = c.profile; // row 0, last cell
    gDisplay.WorldRenderLevel = c.mode;
    man.visibleFootprintCells = c.seenCells;
    gWorld.consoleRaceSense = c.sense;
    // A soldier counts as sensed when the console's race bit and the grid at his cell agree, so
    // both are set from the same value.
    map->SenseGrid[cMapa::GridIndex(man.cellX, man.cellY)] = c.sense;
    cDrawList l;
    l.originColumn = -20, l.originRow = -30;
    Frame(l);
    bool found = false;
    for (int32_t i = 0; i < l.count; ++i) {
      if (l.entries[i].definition == c.object) {
        found = true;
        EXPECT_EQ(l.entries[i].seeThrough, c.seeThrough) << c.name;
      } else {
        EXPECT_FALSE(l.entries[i].seeThrough) << c.name; // the soldier himself
      }
    }
    EXPECT_TRUE(found) << c.name;
    ViewUnchangedFlag = 0;
  }
}

} // namespace

}  // namespace drawlist_tests
