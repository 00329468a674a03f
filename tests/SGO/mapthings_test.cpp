/*
 * Checks how things on the map (trees, doors, gates, containers) are inserted, damaged and
 * removed, and how shots are listed per cell. Most tests build a small world map in a fixture,
 * write thing ids straight into cells, call one map function, and then compare the cells with the
 * shots that were started. Shots, effect definitions, spells and players live in the globals
 * gWorld and gGame, which outlast a test, so fixtures and tests put back much of what they change.
 * Tests with random outcomes run their own copy of the map's generator alongside, so the number
 * and order of draws matter as well as the results.
 */
#include "SGO/mapthings.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/damageinfo.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/synccapture.h"
#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "platform/audio/audiodevice.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace mapthings_tests {

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

// The map's generator, for the draws a test expects.
int32_t Draw(uint32_t& state) {
  // The unsigned product wraps at 32 bits, and the result is bits 16 to 30, so it lies in 0 to
  // 32767. From the state 16383, which the tests start with, the first draw is 20770 and the
  // second 3629.
  state = state * 214013u + 2531011u;
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

// One started shot in comparable form. The value is the index of the shot's effect definition, or
// -1 when the shot has none.
struct Call {
  int kind, x, y, value;
  bool operator==(const Call&) const = default;
};

// The map is a member, so each test gets a new one of 24 columns and 28 rows with its generator at
// the start state.
struct MapThingsTest : testing::Test {
  TestMap map{24, 28, OnWorldMap{}};
  static inline std::vector<Call> calls;
  void SetUp() override {
    calls.clear();
    RegisterGameTimerCallbacks(gGame.Timers);
    // The shots looked at are the test's own: none is left from an earlier test.
    gWorld.shots.RemoveAll();
  }
  void TearDown() override { gWorld.shots.RemoveAll(); }
  // The shots started since the last look, oldest first, then the calls the hooks recorded; the
  // shots are removed. A shot standing on its cell with a timer of the game's marking flag is
  // kind 6, without it 1; a ballistic shot is kind 2.
  std::vector<Call> Calls() {
    std::vector<Call> out;
    cShot* head = &gWorld.shots.shots[0];
    // Entry 0 is the head of a circular list and not a shot, so the walk ends on coming back to
    // it. The prev links lead from the oldest shot to the newest.
    for (cShot* shot = head->prev; shot != head; shot = shot->prev) {
      const int kind = shot->followTerrain == 0 ? 2 : shot->timer && shot->timer->Local != 0 ? 6 : 1;
      out.push_back({kind, static_cast<int>(shot->originX), static_cast<int>(shot->originY),
                     shot->definition != nullptr ? static_cast<int>(shot->definition - gWorld.efects.definitions)
                                                 : -1});
    }
    // Removing the shots means a second look reports only newer ones. A test that still needs a
    // shot's own fields must read them before it calls this.
    gWorld.shots.RemoveAll();
    out.insert(out.end(), calls.begin(), calls.end());
    calls.clear();
    return out;
  }
  // The cells come row by row: for 2 rows of 3 cells, index 4 is row 1, column 1, and index 0 is
  // the anchor.
  std::vector<MapCoord> ThingCells(int32_t x, int32_t y, int32_t rows, int32_t cells) {
    std::vector<MapCoord> out;
    map->VisitThingCells(x, y, rows, cells, true, [&](int32_t cx, int32_t cy, int32_t, int32_t) {
      out.push_back({cx, cy});
    });
    return out;
  }
};

TEST_F(MapThingsTest, InsertingWritesTheAnchorAndItsPartCells) {
  map.Define(920, 0, false, 2, 3);
  // Set beforehand so that the insertion can be seen to clear it.
  ViewUnchangedFlag = 1;
  map->InsertVec(8, 14, 920, 77);
  EXPECT_EQ(ViewUnchangedFlag, 0);
  const std::vector<MapCoord> cells = ThingCells(8, 14, 2, 3);
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellContents& c = map.Cell(cells[i].x, cells[i].y).contents;
    // The sign tells the cells apart: the anchor holds the id itself and the part cells hold it
    // negated. Row and column lead a part cell back to its anchor, which is how ThingAnchor gives
    // 8,14 for all six.
    EXPECT_EQ(c.thing, i == 0 ? 920 : -920) << i;
    EXPECT_EQ(c.thingRow, static_cast<int>(i / 3));
    EXPECT_EQ(c.thingColumn, static_cast<int>(i % 3));
    // The hit points are written to each cell of the thing, although damage is later taken from
    // the anchor's copy alone.
    EXPECT_EQ(c.thingHitPoints, 77);
    EXPECT_EQ(map->ThingAnchor(cells[i].x, cells[i].y), (MapCoord{8, 14})) << i;
  }
}

TEST_F(MapThingsTest, InsertingOverPartOfAnotherThingRemovesItWhole) {
  map.Define(920, 0, false, 2, 3);
  map.Define(921, 0, true, 1, 1);
  const std::vector<MapCoord> cells = ThingCells(8, 14, 2, 3);
  map->InsertVec(8, 14, 920, 0);
  gWorld.overlayCacheFlag = 1;
  // Index 4 is a part cell in the middle of the old thing. The insertion has to find that thing's
  // anchor and clear all six cells, or five orphaned cells would remain.
  map->InsertVec(cells[4].x, cells[4].y, 921, 0);
  EXPECT_EQ(gWorld.overlayCacheFlag, 0); // the new thing is passable
  for (size_t i = 0; i < cells.size(); ++i)
    EXPECT_EQ(map.Cell(cells[i].x, cells[i].y).contents.thing, i == 4 ? 921 : 0) << i;
}

TEST_F(MapThingsTest, DeletingFromAnyCellRemovesAllItsCellsAndOnlyThem) {
  map.Define(920, 0, false, 2, 3);
  const std::vector<MapCoord> cells = ThingCells(8, 14, 2, 3);
  // Each cell serves once as the starting point, except index 2, which holds a foreign id; that
  // round starts from index 0 instead. Even rounds also ask for the remembered contents to be
  // cleared.
  for (size_t from = 0; from < cells.size(); ++from) {
    map->InsertVec(8, 14, 920, 5);
    // A part cell of another id keeps the row and column that 920 wrote there, so only the id
    // shows that it does not belong to the thing being deleted.
    map.Cell(cells[2].x, cells[2].y).contents.thing = -931; // another thing inside the rectangle
    for (const MapCoord& at : cells)
      map.Cell(at.x, at.y).remembered.thing = 920;
    map->DeleteVec(cells[from == 2 ? 0 : from].x, cells[from == 2 ? 0 : from].y, from % 2 == 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      const MapCell& cell = map.Cell(cells[i].x, cells[i].y);
      EXPECT_EQ(cell.contents.thing, i == 2 ? -931 : 0) << from << "/" << i;
      // Deleting resets the id only; the old hit points stay in the cell, so they mean nothing
      // where the thing is 0.
      EXPECT_EQ(cell.contents.thingHitPoints, 5);
      // The foreign cell keeps its remembered 920 even when clearing was asked, because the
      // deletion skips that cell as a whole.
      EXPECT_EQ(cell.remembered.thing, from % 2 == 0 && i != 2 ? 0 : 920) << from << "/" << i;
    }
    // Takes the foreign part away so that the next round's insertion starts on cells without it.
    map.Cell(cells[2].x, cells[2].y).contents.thing = 0;
  }
}

TEST_F(MapThingsTest, CellsOffTheMapAreNeverTouched) {
  map.Define(920, 0, false, 2, 3);
  map.Define(930, 1, false);
  map->InsertVec(-5, 40, 920, 0); // a script's coordinates: the thing lands at the nearest edge
  EXPECT_EQ(map.Cell(0, 27).contents.thing, 920);
  // Insertion clamps -5,40 to 0,27, but deletion does not: the same coordinates remove nothing,
  // and the thing at the edge is still there at the end.
  map->DeleteVec(-5, 40, true);
  // Columns run from 0 to 23, so 24 is the first one outside.
  EXPECT_FALSE(cMapa::FellTree(24, 3));
  map->ChangeDoor(-1, -1, false, false);
  DamageMapThing(100, 100, 5);
  DestroyMapThing(-3, 2);
  map->RemoveBuildingFromCells(30, 30);
  EXPECT_EQ(map.Cell(0, 27).contents.thing, 920);
}

TEST_F(MapThingsTest, APartCellWhoseAnchorLostTheThingDeletesNothing) {
  map.Define(920, 0, false, 2, 3);
  map->InsertVec(8, 14, 920, 0);
  // Leaves the part cells without a matching anchor. Deletion goes from the part to the anchor,
  // finds no 920 there and stops, so the part cell keeps its -920.
  map.Cell(8, 14).contents.thing = 0;
  MapCoord part;
  map->StepDirection(part, 8, 14, kDirNE, 1);
  map->DeleteVec(part.x, part.y, true);
  EXPECT_EQ(map.Cell(part.x, part.y).contents.thing, -920);
}

TEST_F(MapThingsTest, AFelledTreeBecomesAStumpChosenByTheMapsGenerator) {
  sObjectDefinition& tree = map.Define(930, 1, false);
  // Neither the first nor the last letter alone decides the effect: "d" gives 115, "do" 117 and
  // "hd" 116, while "l" gives 116 but "jl" 14.
  struct Case {
    const char* letters;
    int effect;
  } cases[] = {{"l", 116}, {"do", 117}, {"jl", 14}, {"hd", 116}, {"d", 115}, {"x", 14}, {"", 14}};
  // One state runs through all the cases, because each felled tree takes exactly one draw from the
  // map's generator.
  uint32_t state = 16383;
  for (const Case& c : cases) {
    Calls();
    std::memset(tree.tree_idx, 0, sizeof tree.tree_idx);
    std::strcpy(tree.tree_idx, c.letters);
    map.Cell(8, 14).contents.thing = 930;
    map.Cell(8, 14).remembered.thing = 930;
    EXPECT_TRUE(cMapa::FellTree(8, 14));
    EXPECT_EQ(Calls(), (std::vector<Call>{{1, 8, 14, c.effect}})) << c.letters;
    // The stump is one of the ids 122 to 127. The first tree draws 20770, and 20770 % 6 = 4 gives
    // 126; the second draws 3629, which gives 127.
    const int stump = 122 + Draw(state) % 6;
    EXPECT_EQ(map.Cell(8, 14).contents.thing, stump);
    EXPECT_EQ(map.Cell(8, 14).remembered.thing, stump);
  }
  map.Cell(8, 14).contents.thing = 930;
  map.Cell(8, 14).remembered.thing = 930;
  map.Cell(8, 14).fogged = 1;
  EXPECT_TRUE(cMapa::FellTree(8, 14));
  EXPECT_EQ(map.Cell(8, 14).remembered.thing, 930); // the fog still shows the tree
  map.Define(931, 0, false);
  map.Cell(9, 14).contents.thing = 931;
  // A thing that is not of the tree kind and an empty cell both give false, and the cell is left
  // as it was.
  EXPECT_FALSE(cMapa::FellTree(9, 14));
  EXPECT_FALSE(cMapa::FellTree(10, 14));
  EXPECT_EQ(map.Cell(9, 14).contents.thing, 931);
}

TEST_F(MapThingsTest, DoorsMoveThroughTheirStates) {
  map.Define(180, 0, false);
  map.Define(181, 0, false);
  for (int t : {366, 367, 369, 372, 373, 375})
    map.Define(t, 0, false);
  auto at = [&](int32_t x, int32_t y, int dir, int n) {
    MapCoord out;
    map->StepDirection(out, x, y, dir, n);
    return out;
  };
  auto thing = [&](MapCoord c) { return map.Cell(c.x, c.y).contents.thing; };
  auto markedShot = [](int x, int y, int effect) {
    return std::vector<Call>{{6, x, y, effect}};
  };

  // 180 with a second door 5 cells SE: the thing SE of it is pushed away with effect 55.
  map.Cell(8, 14).contents.thing = 180;
  // The second 180 five cells away is what tells ChangeDoor the direction: while it is there the
  // door works toward SE, and once it is cleared the same call works toward SW.
  MapCoord far = at(8, 14, kDirSE, 5);
  map.Cell(far.x, far.y).contents.thing = 180;
  MapCoord q = at(8, 14, kDirSE, 1);
  map.Cell(q.x, q.y).contents.thing = 181;
  map.Cell(q.x, q.y).remembered.thing = 181;
  map->ChangeDoor(8, 14, false, false);
  EXPECT_EQ(thing(q), 0);
  // The cell is not fogged, so the remembered contents follow the real ones at once.
  EXPECT_EQ(map.Cell(q.x, q.y).remembered.thing, 0);
  EXPECT_EQ(Calls(), markedShot(8, 14, 55));
  // With noRemove the thing stays, and the effect still plays.
  calls.clear();
  map.Cell(q.x, q.y).contents.thing = 181;
  map->ChangeDoor(8, 14, false, true);
  EXPECT_EQ(thing(q), 181);
  EXPECT_EQ(Calls(), markedShot(8, 14, 55));
  map.Cell(q.x, q.y).contents.thing = 0;

  // Nothing in the way: the door's own shot runs again as effect 56 (SE) or 16 (SW).
  gWorld.efects.definitions[56].Cas = 300;
  gWorld.efects.definitions[16].Cas = 200;
  // A shot already standing on the door's cell. ChangeDoor finds it and gives it a new definition
  // and timer, where the earlier calls had to start a new shot.
  cShot& shot = *gWorld.shots.AddShot(8, 14, 15, 8, 14, 0, 0, 0, 0, 1, -1, 1);
  GameTimer step;
  step.end = step.start + 80; // the game step runs at 80 ms
  gGame.ClockTimers[0] = &step;
  calls.clear();
  auto period = [&shot] { return shot.timer->DueTime - shot.timer->StartTime; };
  map->ChangeDoor(8, 14, false, false);
  EXPECT_EQ(shot.definition, &gWorld.efects.definitions[56]);
  EXPECT_EQ(period(), 600);
  // Kept to look at the old timer after the shot has been given another one.
  cGameTimer* first = shot.timer.Get();
  map.Cell(far.x, far.y).contents.thing = 0; // now the door slides SW
  map->ChangeDoor(8, 14, false, false);
  EXPECT_EQ(shot.definition, &gWorld.efects.definitions[16]);
  EXPECT_EQ(period(), 400);
  EXPECT_EQ(first->Active, 0); // the timer it had stops
  // The tag ties the timer to its shot by slot number, so the replacement timer must carry it too.
  EXPECT_EQ(shot.timer->tag, shot.slot);
  cGameTimer* second = shot.timer.Get();
  map->ChangeDoor(8, 14, true, false); // no timer asked
  // The definition's direction is unchanged here, and the call with the third argument true leaves
  // the running timer in place.
  EXPECT_EQ(shot.timer.Get(), second);
  // The shot is kind 1 because its new timer does not carry the marking flag. This call also
  // removes it, so nothing after this point may use the shot reference.
  EXPECT_EQ(Calls(), (std::vector<Call>{{1, 8, 14, 16}})); // only the door's own shot
  // The definitions belong to gWorld and would carry these values into later tests.
  gWorld.efects.definitions[56].Cas = gWorld.efects.definitions[16].Cas = 0;

  // 369 becomes 366 and puts 367 five cells SW; 366 deletes what lies four cells SW.
  calls.clear();
  // Two calls in a row walk the door through two states: the first turns 369 into 366 and places
  // 367, and the second finds 366 and clears the cell four steps away.
  map.Cell(8, 14).contents.thing = 369;
  map->ChangeDoor(8, 14, false, false);
  const MapCoord sw5 = at(8, 14, kDirSW, 5), sw4 = at(8, 14, kDirSW, 4);
  EXPECT_EQ(thing({8, 14}), 366);
  EXPECT_EQ(map.Cell(8, 14).remembered.thing, 366);
  EXPECT_EQ(thing(sw5), 367);
  EXPECT_EQ(map.Cell(sw5.x, sw5.y).remembered.thing, 367);
  map.Cell(sw4.x, sw4.y).contents.thing = 181;
  map->ChangeDoor(8, 14, false, false);
  EXPECT_EQ(thing(sw4), 0);
  // 375 and 372 do the same toward SE.
  map.Cell(8, 14).contents.thing = 375;
  map->ChangeDoor(8, 14, false, false);
  const MapCoord se5 = at(8, 14, kDirSE, 5), se4 = at(8, 14, kDirSE, 4);
  EXPECT_EQ(thing({8, 14}), 372);
  EXPECT_EQ(thing(se5), 373);
  map.Cell(se4.x, se4.y).contents.thing = 181;
  map->ChangeDoor(8, 14, false, false);
  EXPECT_EQ(thing(se4), 0);
  // One marked shot per call, in call order: 369 plays 58, 366 plays 57, 375 plays 60 and 372
  // plays 59.
  EXPECT_EQ(Calls(), (std::vector<Call>{{6, 8, 14, 58}, {6, 8, 14, 57}, {6, 8, 14, 60}, {6, 8, 14, 59}}));
  EXPECT_EQ(gGame.Timers.CreatingLocalTimers, 0) << "marking ends with the shot";
  calls.clear();
  map.Cell(8, 14).contents.thing = 181; // not a door
  map->ChangeDoor(8, 14, false, false);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MapThingsTest, AGateLosesHitPointsAtItsAnchorAndGoesAtZeroWithItsCheckPoints) {
  map.Define(100, 4, false, 1, 2);
  map->InsertVec(8, 14, 100, 40);
  MapCoord part;
  map->StepDirection(part, 8, 14, kDirNE, 1);
  // Records the synchronisation values from here on, so the insertion above is not part of the
  // expected list.
  fixtures::SyncCapture capture;
  DamageMapThing(part.x, part.y, 15);
  // The hit lands on the part cell but is taken from the anchor: 40 - 15 = 25. The next hit of 30
  // takes that to -5, and the gate goes with both its cells.
  EXPECT_EQ(map.Cell(8, 14).contents.thingHitPoints, 25);
  EXPECT_EQ(map.Cell(part.x, part.y).contents.thingHitPoints, 40); // only the anchor is damaged
  DamageMapThing(8, 14, 30);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0);
  EXPECT_EQ(map.Cell(part.x, part.y).contents.thing, 0);
  DamageMapThing(10, 14, 5); // no gate
  std::vector<std::pair<int, int32_t>> got;
  for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
    got.push_back({e.line, static_cast<int32_t>(e.value)});
  // A hit on a gate leaves seven records: the cell as given (not the anchor), the damage, 0 for a
  // gate found, the remaining hit points, and twice whether it is destroyed. The third hit finds
  // no gate, so it stops at 6731 with the value 1.
  const std::vector<std::pair<int, int32_t>> expected = {
      {6722, part.x}, {6723, part.y}, {6724, 15}, {6731, 0},  {6747, 25}, {6748, 0},
      {6750, 0},      {6722, 8},      {6723, 14}, {6724, 30}, {6731, 0},  {6747, -5},
      {6748, 1},      {6750, 1},      {6722, 10}, {6723, 14}, {6724, 5},  {6731, 1}};
  EXPECT_EQ(got, expected);
}

TEST_F(MapThingsTest, TheUndestructibleMaskProtectsGatesAndContainers) {
  gGame.Indestructible[0] = gGame.Indestructible[1] = true;
  // The low twelve outcome bits are all allowed, so the container stays because of the protection
  // and not for want of an outcome.
  gGame.PovoleneEfektyVSudu = 4095;
  map.Define(100, 4, false);
  map->InsertVec(8, 14, 100, 40);
  map.Cell(9, 14).contents.thing = 176;
  DamageMapThing(8, 14, 100);
  DestroyMapThing(9, 14);
  EXPECT_EQ(map.Cell(8, 14).contents.thingHitPoints, 40);
  EXPECT_EQ(map.Cell(9, 14).contents.thing, 176);
}

// Adds what a container's outcomes need: a spell for the damage field, a person type for the
// soldier and players with relations to choose its owner from.
struct ContainerTest : MapThingsTest {
  void SetUp() override {
    MapThingsTest::SetUp();
    // Spell row 19, whose damage field a container may leave: effect 45 with 7 damage.
    savedSpellCount = std::exchange(gGame.SpellTypeCount, 20);
    // The table has 21 entries for a count of 20, because the ids 0 to 20 are all filled. The old
    // table is kept aside and handed back in TearDown.
    savedSpells = std::exchange(gGame.SpellTypes, std::make_unique<cRefPtr<cSpellType>[]>(21));
    for (int32_t id = 0; id <= 20; ++id)
      gGame.SpellTypes[id] = AdoptRef(new cSpellType);
    cSpellType& field = *gGame.SpellTypes[19];
    field.Id = 19;
    field.Attack = 7;
    field.Doba = 600;
    field.TargetEffect = &gWorld.efects.definitions[45];
    field.TargetEffect->Id = 45;
    field.TargetEffect->Cas = 40;
    map.DefinePersonType(28);
    // The console player 2 is hostile to 3 (out of the game) and 5, neutral to the rest.
    for (int32_t slot = 1; slot < 8; ++slot)
      map.AddPlayer(slot);
    gGame.Players[3]->InUse = 0;
    gGame.ConsolePlayer = gGame.Players[2].Get();
    // The second index is the console player's slot, so these are the relations of the other
    // players toward player 2.
    for (int32_t slot = 0; slot < 16; ++slot)
      gGame.Relations[slot][2] = kRelationNeutral;
    gGame.Relations[3][2] = gGame.Relations[5][2] = kRelationHostile;
    map.Cell(8, 14).contents.thing = 176;
  }
  void TearDown() override {
    // The shots go first, while the effect definition and the spell row they were started from are
    // still in place.
    MapThingsTest::TearDown();
    gWorld.efects.definitions[45] = sEffectDefinition();
    gGame.SpellTypes = std::move(savedSpells);
    gGame.SpellTypeCount = savedSpellCount;
  }
  int32_t savedSpellCount = 0;
  std::unique_ptr<cRefPtr<cSpellType>[]> savedSpells;
};

TEST_F(ContainerTest, TurnsIntoTheThingOfTheOutcomeDrawn) {
  uint32_t state = 16383;
  // Bits 0, 1 and 2 allow the outcomes 177, 178 and 109, and the draw is taken modulo the number
  // of allowed ones. The first round gives 20770 % 3 = 1, so 178; the second 3629 % 3 = 2, so 109.
  gGame.PovoleneEfektyVSudu = 0b111;
  for (int round = 0; round < 4; ++round) {
    map.Cell(8, 14).contents.thing = 176;
    DestroyMapThing(8, 14);
    const int things[] = {177, 178, 109};
    EXPECT_EQ(map.Cell(8, 14).contents.thing, things[Draw(state) % 3]) << round;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ContainerTest, ASoldierGoesToTheFirstPlayerWithRelationZero) {
  // Bit 3 alone allows the soldier, so the outcome does not depend on the draw.
  gGame.PovoleneEfektyVSudu = 1 << 3;
  DestroyMapThing(8, 14);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0);
  // The soldier of the container is created in the first free slot.
  const cUnit& soldier = gWorld.objekty.units[1];
  ASSERT_TRUE(soldier.IsAlive());
  ASSERT_NE(soldier.soldier, nullptr);
  EXPECT_EQ(soldier.cellX, 8);
  EXPECT_EQ(soldier.cellY, 14);
  EXPECT_EQ(soldier.soldier->PersonRow->Id, 28);
  // Player 3 has the same relation and comes first, but is passed over because it is not in use.
  EXPECT_EQ(soldier.soldier->OwnerPlayer->ID, 5);
}

TEST_F(ContainerTest, AnExplosionHitsTheNeighboursThatStandThereAndSounds) {
  // The world's sound table gives sound id 1 a file, loaded as at start-up.
  fixtures::TempDirectory dir;
  platform::AudioSettings quiet;
  // The null output lets sounds run without an audio device. The settings have to be made before
  // the sound system starts.
  quiet.output = platform::AudioOutput::Null;
  platform::SetAudioSettings(quiet);
  ASSERT_TRUE(InitSoundSystem(nullptr, true));
  dir.WriteFile("Sound/boom.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(4410, 2)));
  fixtures::DbfBuilder table;
  table.AddField("ID", 'N', 6).AddField("SOUBOR", 'C', 40);
  table.AddRecord({"1", "boom.wav"});
  table.Write("DATA/zvuky.dbf");
  gWorld.soundTable.LoadSoundTable("DATA/zvuky.dbf");
  gGame.PovoleneEfektyVSudu = 1 << 4;
  // Two soldiers of 100 hit points beside the container.
  cUnit& north = map.PlaceUnit(50, 8, 12, nullptr, fixtures::TestMap::Part::Soldier); // N of the container
  MapCoord east;
  map->StepDirection(east, 8, 14, kDirE, 1);
  cUnit& marked = map.PlaceUnit(51, east.x, east.y, nullptr, fixtures::TestMap::Part::Soldier);
  // Property 2 holds the hit points; both the current and the base value are set, so each soldier
  // starts at full strength.
  for (cUnit* unit : {&north, &marked})
    unit->soldier->CurrentProps.properties[2] = unit->soldier->BaseProps.properties[2] = 100;
  map.Cell(east.x, east.y).contents.occupantMarked = 1; // marked cells are not hit
  DestroyMapThing(8, 14);
  uint32_t state = 16383;
  // The first draw goes to the choice of outcome, even though only one is allowed, and is thrown
  // away here. The second chooses the effect: 3629 is odd, so 6 is expected.
  Draw(state);
  const int effect = (Draw(state) & 1) != 0 ? 6 : 4;
  EXPECT_EQ(Calls(), (std::vector<Call>{{2, 8, 14, effect}}));
  EXPECT_EQ(north.soldier->CurrentProps.properties[2], 90) << "a plain hit of 10";
  EXPECT_EQ(marked.soldier->CurrentProps.properties[2], 100);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0);
  // The explosion's sound plays at the container's cell.
  ASSERT_EQ(gSoundInstanceMixer.instances.size(), 1u);
  const SoundInstance& boom = *gSoundInstanceMixer.instances.begin();
  EXPECT_EQ(boom.x, 8);
  EXPECT_EQ(boom.y, 14);
  EXPECT_EQ(boom.soundIndex, FindSoundIndexByName("boom.wav"));
  EXPECT_FALSE(boom.loop);
  EXPECT_TRUE(boom.stream->IsPlaying());
  // The sounds are stopped before the system that plays them shuts down, and the table is emptied
  // because gWorld keeps it for later tests.
  StopAllSounds(true);
  ShutdownSoundSystem();
  gWorld.soundTable.entries.clear();
}

TEST_F(ContainerTest, ACellThatCannotHoldTheSoldierLeavesOnlyTheLaterOutcomes) {
  map.Cell(8, 14).terrainType = 13; // water: no soldier of type 28
  // Had all four outcomes been open, 20770 % 4 = 2 would have given the thing 109. The cell ends
  // up empty instead, so outcomes 0 to 2 drop out together with the soldier when the cell cannot
  // hold one.
  gGame.PovoleneEfektyVSudu = 0b1111;                // nothing above 3 allowed
  DestroyMapThing(8, 14);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(gWorld.objekty.units[1].IsAlive());

  map.Cell(8, 14).contents.thing = 176;
  // Bits 3 and 5. With the soldier ruled out by the terrain, each of the six rounds must end in a
  // damage area, whatever is drawn.
  gGame.PovoleneEfektyVSudu = 0b101000; // the soldier or a damage area
  for (int round = 0; round < 6; ++round) {
    map.Cell(8, 14).contents.thing = 176;
    DestroyMapThing(8, 14);
  }
  EXPECT_FALSE(gWorld.objekty.units[1].IsAlive());
  // Each damage field: a shot of row 19's effect with an area damage of its attack, no source.
  const cShot* head = &gWorld.shots.shots[0];
  // The shots are examined before Calls(), which would remove them.
  for (const cShot* shot = head->next; shot != head; shot = shot->next) {
    const auto* area = dynamic_cast<const cDamageArea*>(shot->action.Get());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->damage, 7);
    // The area points back at the shot that carries it.
    EXPECT_EQ(area->object, shot);
    EXPECT_FALSE(shot->source.IsValid());
  }
  const std::vector<Call> areas = Calls();
  EXPECT_EQ(areas.size(), 6u);
  for (const Call& c : areas)
    EXPECT_EQ(c, (Call{1, 8, 14, 45}));

  calls.clear();
  gGame.PovoleneEfektyVSudu = 0; // nothing allowed: the container still goes
  map.Cell(8, 14).contents.thing = 176;
  DestroyMapThing(8, 14);
  EXPECT_EQ(map.Cell(8, 14).contents.thing, 0);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(MapThingsTest, ClearingAnAreaFellsTreesAndRemovesWhatTheComputerPlayerMayClear) {
  map.Define(930, 1, false);
  map.Define(932, 0, false).Building = true;
  gWorld.objekty.definitions[932].Del_ai_bui = true;
  map.Define(933, 0, false).Building = true; // not deletable by the computer player
  map.Cell(10, 14).contents.thing = 930;
  map.Cell(10, 15).contents.thing = 932; // the cell just below a visited one
  map.Cell(9, 14).contents.thing = 933;
  map.Cell(14, 14).contents.thing = 932; // outside the area
  // The last argument is the reach around 10,14: column 9 and row 15 are inside, column 14 is not.
  ClearThingsInArea(10, 14, 1);
  // A felled tree leaves 122 plus a draw modulo 6, so 122 to 127 is the full range of stumps.
  EXPECT_GE(map.Cell(10, 14).contents.thing, 122);
  EXPECT_LE(map.Cell(10, 14).contents.thing, 127);
  EXPECT_EQ(map.Cell(10, 15).contents.thing, 0);
  EXPECT_EQ(map.Cell(9, 14).contents.thing, 933);
  EXPECT_EQ(map.Cell(14, 14).contents.thing, 932);
}

TEST(ViewUnchangedNear, OnlyEditsWithinOneCellOfTheVisibleCellsClearTheFlag) {
  const int32_t saved[4] = {gVisibleCellRect[0], gVisibleCellRect[1], gVisibleCellRect[2],
                            gVisibleCellRect[3]};
  // The order is left, top, right, bottom, with both ends included. With the margin of one cell,
  // edits at x 9 to 31 and y 19 to 41 clear the flag, so 31,41 does and 32,30 does not.
  const int32_t rect[4] = {10, 20, 30, 40};
  std::copy(rect, rect + 4, gVisibleCellRect);
  struct Case {
    int32_t x, y;
    bool clears;
  } cases[] = {{9, 19, true},   {8, 20, false},  {31, 41, true},
               {32, 30, false}, {20, 42, false}, {20, 30, true}};
  for (const Case& c : cases) {
    ViewUnchangedFlag = 1;
    ClearViewUnchangedNear(c.x, c.y);
    EXPECT_EQ(ViewUnchangedFlag == 0, c.clears) << c.x << "," << c.y;
  }
  ViewUnchangedFlag = 0;
  std::copy(saved, saved + 4, gVisibleCellRect);
}

// These tests take shot entries directly by index and link them to cells without starting them.
// The links are therefore cleared by hand: cellBlock points into the fixture's map, which is
// destroyed after TearDown.
struct ShotListTest : MapThingsTest {
  void TearDown() override {
    for (cShot& shot : gWorld.shots.shots) {
      shot.cellBlock = nullptr;
      shot.definition = nullptr;
    }
    gWorld.efects.definitions[7].noenter = 0;
  }
  cShot* Shot(int i) { return &gWorld.shots.shots[i]; }
};

TEST_F(ShotListTest, ShotsMoveBetweenCellListsAndCountTheBlockingOnes) {
  gWorld.efects.definitions[7].noenter = 1;
  Shot(1)->definition = &gWorld.efects.definitions[7];
  // The first pair is the cell the shot leaves and the second the one it enters. The old cell 0,0
  // stands for a shot that is in no list yet.
  UpdateShotCellLink(0, 0, 8, 14, Shot(1));
  UpdateShotCellLink(0, 0, 8, 14, Shot(2));
  UpdateShotCellLink(0, 0, 8, 14, Shot(3));
  const int block = map.Cell(8, 14).shotBlock;
  ASSERT_NE(block, 0);
  // A cell stores its block's number plus one, so that 0 can mean that it has no list.
  ShotListBlock& list = map->shotBlocks[block - 1];
  EXPECT_EQ(list.count, 3);
  // Only shot 1 has a definition with noenter set; shots without a definition are listed but do
  // not count as blocking.
  EXPECT_EQ(list.blocking, 1);
  EXPECT_TRUE(HasBlockingShot(*map, map.Cell(8, 14)));
  UpdateShotCellLink(8, 14, -1, -1, Shot(1)); // removed: the later entries move down
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.blocking, 0);
  EXPECT_EQ(list.shots[0], Shot(2));
  EXPECT_EQ(list.shots[1], Shot(3));
  EXPECT_EQ(list.shots[2], nullptr);
  EXPECT_EQ(Shot(1)->cellBlock, nullptr);
  // Shot 3 is still on 8,14, so that cell keeps its block and 9,14 has to get another.
  UpdateShotCellLink(8, 14, 9, 14, Shot(2));
  EXPECT_EQ(map.Cell(8, 14).shotBlock, block);
  EXPECT_NE(map.Cell(9, 14).shotBlock, 0);
  EXPECT_NE(map.Cell(9, 14).shotBlock, block);
}

TEST_F(ShotListTest, TheLastShotOfACellLeavesItsBlockToTheCellItMovesTo) {
  UpdateShotCellLink(0, 0, 8, 14, Shot(1));
  const int block = map.Cell(8, 14).shotBlock;
  UpdateShotCellLink(0, 0, 3, 14, Shot(2)); // takes the next free block
  // Shot 1 was alone on its cell, so the block number passes to 9,14 with its list, and 8,14 goes
  // back to 0.
  UpdateShotCellLink(8, 14, 9, 14, Shot(1));
  EXPECT_EQ(map.Cell(8, 14).shotBlock, 0);
  EXPECT_EQ(map.Cell(9, 14).shotBlock, block);
  EXPECT_EQ(map->shotBlocks[block - 1].count, 1);
  EXPECT_EQ(Shot(1)->cellBlock, &map->shotBlocks[block - 1]);
}

TEST_F(ShotListTest, TheUnloadEmptiesTheListsOfEveryBlockTaken) {
  // Cells that name blocks far into the table (as a saved map's cells may), the last one
  // included, and a cell that takes the first free block: the unload clears every list.
  map.Cell(8, 14).shotBlock = 1901;
  map.Cell(9, 14).shotBlock = 2048;
  UpdateShotCellLink(0, 0, 8, 14, Shot(1));
  UpdateShotCellLink(0, 0, 9, 14, Shot(2));
  UpdateShotCellLink(0, 0, 3, 14, Shot(3));
  const int first = map.Cell(3, 14).shotBlock - 1;
  ASSERT_GE(first, 0);
  for (int block : {1900, 2047, first})
    ASSERT_EQ(map->shotBlocks[block].count, 1) << block;
  map->UnloadMap();
  gGame.Unpause(); // the unload pauses the game clock
  for (int block : {1900, 2047, first}) {
    EXPECT_EQ(map->shotBlocks[block].count, 0) << block;
    EXPECT_EQ(map->shotBlocks[block].shots[0], nullptr) << block;
  }
}

TEST_F(ShotListTest, The257thShotOfACellIsNotListed) {
  // A block lists at most 256 shots, in entries 0 to 255, and entry 256 stays null. The one too
  // many gets no cellBlock, which marks it as unlisted.
  for (int i = 1; i <= 257; ++i)
    UpdateShotCellLink(0, 0, 8, 14, Shot(i));
  const ShotListBlock& list = map->shotBlocks[map.Cell(8, 14).shotBlock - 1];
  EXPECT_EQ(list.count, 256);
  EXPECT_EQ(list.shots[256], nullptr);
  EXPECT_EQ(Shot(257)->cellBlock, nullptr);
  EXPECT_NE(Shot(256)->cellBlock, nullptr);
}

TEST_F(ShotListTest, WithEveryBlockTakenAShotStaysUnlisted) {
  // Every block holds a shot, as a saved map may leave them.
  for (ShotListBlock& block : map->shotBlocks)
    block.shots[0] = Shot(2000);
  // The count is set along with the first entries, so both agree that no block is free. The cell
  // then keeps the number 0 and the shot a null cellBlock.
  map->shotBlocksInUse = cMapa::kShotBlocks;
  UpdateShotCellLink(0, 0, 8, 14, Shot(1));
  EXPECT_EQ(map.Cell(8, 14).shotBlock, 0);
  EXPECT_EQ(Shot(1)->cellBlock, nullptr);
}

} // namespace

namespace {

TEST(MapThingsDeathTest, AThingBeyondTheDefinitionsEndsTheProgramBeforeAnyCellTakesIt) {
  // In this style the child process runs the test again from its start instead of continuing from
  // a fork, so the map is built inside the statement that is expected to exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fixtures::TempDirectory dir;
  EXPECT_EXIT(
      {
        TestMap map(24, 28, OnWorldMap{});
        map->InsertVec(8, 14, 10000, 0);
      },
      testing::ExitedWithCode(3), "Invalid object at position 8x14");
}

} // namespace

}  // namespace mapthings_tests
