// The world object's constructed state and the records it stands on: units, soldier and
// building parts, shots and flights, with their defaults and Clear.
#include "SGO/sgo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"

#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The map's cells, the shot-list blocks and the overlay cache start in untouched zeroed pages, so
// their elements' defaults must be all zero bytes; a new world's elements equal default ones.
TEST(WorldObject, LargeTablesStartAsDefaultElements) {
  // The inner parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  EXPECT_TRUE((ZeroPageArray<MapCell, 1>::ZeroBytesAreDefault()));
  EXPECT_TRUE((ZeroPageArray<ShotListBlock, 1>::ZeroBytesAreDefault()));
  EXPECT_TRUE((ZeroPageArray<OverlayCacheRecord, 1>::ZeroBytesAreDefault()));
  auto world = std::make_unique<SGO>();
  // A default cell made in zeroed storage, so that its padding is zero as the pages' is.
  alignas(MapCell) unsigned char storage[sizeof(MapCell)] = {};
  const MapCell* cell = new (storage) MapCell();
  // Samples the first, an inner and the last index in both directions, so a table that is too
  // short or only partly zeroed has a chance to show.
  for (int32_t x : {0, 255, cMapa::kMaxWidth - 1})
    for (int32_t y : {0, 300, cMapa::kMaxHeight - 1})
      EXPECT_EQ(std::memcmp(&world->mapa.Cell(x, y), cell, sizeof *cell), 0) << x << "," << y;
  EXPECT_EQ(world->mapa.shotBlocks[cMapa::kShotBlocks - 1].count, 0);
  EXPECT_EQ(world->mapa.shotBlocks[cMapa::kShotBlocks - 1].shots[0], nullptr);
  EXPECT_EQ(world->overlayCache[SGO::kOverlayCacheRecords - 1].definition, nullptr);
  // A world released and made again starts from default elements, whatever the last one wrote.
  world->mapa.Cell(10, 10).terrainType = 5;
  // The new world is built before the assignment releases the old one, so both exist for a moment.
  // The new one must not pick up the 5 written above.
  world = std::make_unique<SGO>();
  EXPECT_EQ(world->mapa.Cell(10, 10).terrainType, 0);
}

TEST(WorldObject, ConstructorDefaults) {
  auto world = std::make_unique<SGO>();
  // The unit, definition and shot tables are made at their first use, numbered as they are made.
  EXPECT_FALSE(world->objekty.units.Made());
  EXPECT_FALSE(world->objekty.definitions.Made());
  EXPECT_FALSE(world->shots.shots.Made());
  // This access makes the shot table. The pointer difference also shows that its elements lie in
  // one continuous array.
  EXPECT_EQ(&world->shots.shots[5] - world->shots.shots, 5);
  EXPECT_TRUE(world->shots.shots.Made());
  for (int slot : {0, 1, 500, 999}) {
    EXPECT_EQ(world->objekty.units[slot].slotIndex, static_cast<uint32_t>(slot));
    // The low 28 bits of the word carry the slot number; the mask leaves the top four bits out of
    // the comparison.
    EXPECT_EQ(world->objekty.units[slot].netWord & 0x0FFFFFFF, static_cast<uint32_t>(slot));
  }
  // Numbering runs over slots 0 to 999. The element at 1000 exists but keeps slot number 0.
  EXPECT_EQ(world->objekty.units[1000].slotIndex, 0u);
  // Slot 0 alone is told apart by its cell counts: 0xFFFFFF here, against 0 in slot 1.
  EXPECT_EQ(world->objekty.units[0].liveCellCount, 0xFFFFFFu);
  EXPECT_EQ(world->objekty.units[0].rememberedCellCount, 0xFFFFFFu);
  EXPECT_EQ(world->objekty.units[1].liveCellCount, 0u);
  // Walks all 256 ids, so an extra preset is caught as well as a missing one.
  for (int id = 0; id < 256; ++id) {
    bool preset = id == 8 || id == 9 || id == 10 || id == 11 || id == 12 || id == 25;
    EXPECT_EQ(world->efects.definitions[id].presetWord, preset ? 1 : 0) << id;
  }
  EXPECT_EQ(world->mapa.MapRandom.current, 16383u);
  EXPECT_EQ(world->mapa.ViewRefreshFlag, 1);
  EXPECT_EQ(world->mapa.W, 0);
  EXPECT_EQ(world->stopNetworkOnUnload, 1);
  EXPECT_EQ(world->mapHasWalls, 1);
  EXPECT_EQ(world->unitTint[0], 255);
  EXPECT_EQ(world->unitTint[1], 0);
  EXPECT_EQ(world->animatedTileDrawn, 1);
  EXPECT_EQ(world->fadeFactor, 1.0f);
  EXPECT_EQ(world->fogLit, 1.0f);
  EXPECT_EQ(world->fogDim, 0.7f);
  EXPECT_EQ(world->fogShade, 0.3f);
  EXPECT_EQ(world->zoom.magFilter, 1);
  EXPECT_EQ(world->zoom.minFilter, 1);
  // The zoom points back at the world that contains it, so this has to be the new world and not
  // the global one.
  EXPECT_EQ(world->zoom.world, world.get());
  EXPECT_EQ(world->freeSlotCursor, 0);
  EXPECT_EQ(world->objekty.definitions[9999].unsetMark, -1.0f);
  // A shot whose next is itself is a ring of one, which is how an unlinked shot looks.
  EXPECT_EQ(world->shots.shots[7].next, &world->shots.shots[7]);
  // In pairs of bits 0x1B is 00 01 10 11: four different values give four different ranks, each
  // kept in two bits.
  EXPECT_EQ(CornerTables().RankOf(4, 3, 2, 1), 0x1B);
  for (const cTexture* wall : world->walls.textures)
    EXPECT_EQ(wall, nullptr);
  EXPECT_FALSE(world->renderTarget.surface) << "the world's render target is made at initialisation";
  // The navigation data works on the world's own map: empty list, no grids, leg length 20.
  cGlobalMapAStarData& nav = world->mapa.regionData;
  // The region links are numbers, not pointers. Region 0 acts as the head of the list, and with
  // both links at 0 it refers to itself, which means empty.
  EXPECT_EQ(nav.regions[0].next, 0);
  EXPECT_EQ(nav.regions[0].prev, 0);
  EXPECT_FALSE(nav.workGrid || nav.landGrid || nav.waterGrid);
  EXPECT_EQ(nav.buildState, 0u);
  EXPECT_EQ(nav.legLength, 20u);
  EXPECT_EQ(nav.GetTypeName(), "cGlobalMapAStarData");
}

TEST(UnitRecord, ConstructedDefaults) {
  auto unit = std::make_unique<cUnit>();
  EXPECT_EQ(unit->randomSeed, 16383u);
  EXPECT_EQ(unit->initialSeed, 16383u);
  EXPECT_EQ(unit->aiRefreshCounter, 99999u);
  // This and the next pointer refer into the unit itself. A plain byte copy of a unit would leave
  // them pointing at the unit it was copied from.
  EXPECT_EQ(unit->offsetInUse, &unit->offsetA);
  EXPECT_EQ(unit->animationInUse, &unit->animation);
  EXPECT_EQ(unit->commands.level, 0u);
  // The two queues start on different levels, 0 for commands and 1 for orders.
  EXPECT_EQ(unit->orders.level, 1u);
  EXPECT_EQ(unit->orders.owner, unit.get());
  EXPECT_EQ(unit->microOp.code, 255);
  EXPECT_EQ(unit->behaviour.unit, unit.get());
  // Mode 4 is the resting state; Clear returns a used unit to it.
  EXPECT_EQ(unit->behaviour.mode, 4u);
  EXPECT_EQ(unit->behaviour.row.DefendFlag, 1);
  EXPECT_EQ(unit->behaviour.row.LeashRange, 40.0f);
  EXPECT_EQ(unit->behaviour.RestoreUsePolicy, 1u);
  // 16777215 is 2^24 - 1, a whole number that a float holds exactly, so comparing for equality is
  // sound.
  EXPECT_EQ(unit->behaviour.limit, 16777215.0f);
  EXPECT_EQ(unit->lifted, 1);
  EXPECT_EQ(unit->serial, 1u);
  EXPECT_EQ(unit->firstTick, 1);
  EXPECT_EQ(unit->syncCounter, 1);
  EXPECT_EQ(unit->syncWord, 1u);
  EXPECT_EQ(unit->AiDriven, 1u);
  EXPECT_EQ(unit->drawAlphaTarget, 255.0f);
  EXPECT_EQ(unit->drawAlpha, 255.0f);
  EXPECT_EQ(unit->moveParameter, 2000.0f);
  EXPECT_EQ(unit->savedMoveParameter, 2000.0f);
  EXPECT_EQ(unit->GetTypeName(), "cUnit");
  EXPECT_EQ(unit->kindCode, kKindBodkable);
}

TEST(UnitRecord, ForeignBehaviourForUnitsOfOtherPlayers) {
  auto unit = std::make_unique<cUnit>();
  auto soldier = std::make_unique<cSoldier>();
  // Made-up addresses are enough because the players are only compared, never read. Code under
  // SetMode that looked inside a player would crash this test.
  cPlayer* console = reinterpret_cast<cPlayer*>(0x1000);
  cPlayer* other = reinterpret_cast<cPlayer*>(0x2000);
  gGame.ConsolePlayer = console;
  unit->soldier = soldier.get();
  soldier->OwnerPlayer = other;
  unit->behaviour.SetMode(1);
  EXPECT_EQ(unit->behaviour.row.TargetBuildings, 1);
  // The owner is still the other player, but for mode 0 the row itself already has the flag set.
  unit->behaviour.SetMode(0);
  EXPECT_EQ(unit->behaviour.row.TargetBuildings, 1); // from the row
  soldier->OwnerPlayer = console;
  // The row is filled when the mode is set, so after a change of owner SetMode is called again.
  // The flag is now 0, which shows that the 1 seen for mode 1 came from the foreign owner.
  unit->behaviour.SetMode(1);
  EXPECT_EQ(unit->behaviour.row.TargetBuildings, 0);
  EXPECT_EQ(unit->behaviour.row.EngageRange, 30.0f);
  // The soldier belongs to its own unique_ptr, so the unit must let go of it before the two are
  // destroyed. The global player goes back to null because its address is not a real one.
  unit->soldier = nullptr;
  gGame.ConsolePlayer = nullptr;
}

TEST(UnitRecord, ClearEmptiesTheSlotAndUnlinksIt) {
  // Uses slots of the global world because unlinking has to update that world's list head.
  cUnit& first = gWorld.objekty.units[20];
  cUnit& second = gWorld.objekty.units[21];
  first.flags = second.flags = kUnitAlive;
  // The unit takes over a soldier or building assigned to it, so the test does not delete them;
  // Clear does away with them.
  first.soldier = new cSoldier;
  second.soldier = new cSoldier;
  // Builds the list head, first, second by hand. Removing the first element is the case in which
  // the head has to move.
  first.nextInList = &second;
  second.prevInList = &first;
  gWorld.soldierListHead = &first;
  first.building = new cHouse;
  // The building's target is the very unit being cleared, so the handle refers back to its own
  // holder during Clear.
  first.building->target = UnitHandle(&first);
  first.invulnerable = 5;
  first.AiDriven = 0;
  first.visCircleMode = 2;
  first.flags16[3] = 1;
  first.behaviour.mode = 2;
  first.route = {1, 2, 255};
  first.commands.ring = std::make_unique<UnitMicroOp[]>(4);
  first.commands.capacity = 4;
  first.commands.count = 2;
  first.heldUnits.push_back(UnitHandle(&second));
  first.summoner = UnitHandle(&second);
  first.serialWords[2] = 9;
  first.orderMarker[1] = 8;
  first.orderMarker[2] = 7;
  first.lastDrawnFrame = 6;
  first.lastBloodFrame = 5;
  first.serial = 3;
  first.Clear();
  EXPECT_EQ(first.flags, 0u);
  EXPECT_EQ(first.soldier, nullptr);
  EXPECT_EQ(first.building, nullptr);
  // The head has moved on to the second unit, whose backward link is gone, and the first no longer
  // points into the list.
  EXPECT_EQ(gWorld.soldierListHead, &second);
  EXPECT_EQ(second.prevInList, nullptr);
  EXPECT_EQ(first.nextInList, nullptr);
  EXPECT_EQ(first.invulnerable, 0);
  EXPECT_EQ(first.AiDriven, 1u);
  EXPECT_EQ(first.visCircleMode, 0u);
  EXPECT_EQ(first.flags16[3], 0);
  EXPECT_EQ(first.behaviour.mode, 4u);
  EXPECT_TRUE(first.route.empty());
  EXPECT_EQ(first.commands.capacity, 0);
  EXPECT_EQ(first.commands.level, 0u);
  // The queue is emptied but still knows its unit.
  EXPECT_EQ(first.commands.owner, &first);
  EXPECT_TRUE(first.heldUnits.empty());
  EXPECT_EQ(first.summoner.unit, nullptr);
  EXPECT_EQ(first.serialWords[2], 0u);
  EXPECT_EQ(first.orderMarker[1], 0u);
  EXPECT_EQ(first.orderMarker[2], 7u); // only the first two words
  EXPECT_EQ(first.lastDrawnFrame, 0u);
  // Clear resets the last drawn frame and leaves the last blood frame alone.
  EXPECT_EQ(first.lastBloodFrame, 5u);
  EXPECT_EQ(first.serial, 3u); // the serial survives: the next life gets a new one
  // Clearing the second unit removes its soldier too. The lines after it reset by hand the fields
  // that Clear keeps, since later tests may use the same global slots.
  second.Clear();
  gWorld.soldierListHead = nullptr;
  first.serial = 1;
  first.orderMarker[2] = 0;
  first.lastBloodFrame = 0;
}

TEST(SoldierRecord, DefaultsAndClear) {
  auto soldier = std::make_unique<cSoldier>();
  EXPECT_EQ(soldier->PendingExperience, -1);
  EXPECT_EQ(soldier->TalkColour[0], 255);
  EXPECT_EQ(soldier->TalkColour[2], 255);
  EXPECT_EQ(soldier->CurrentProps.hitPointGain, 1);
  EXPECT_EQ(soldier->BaseProps.properties[0], 0);
  EXPECT_EQ(soldier->GetTypeName(), "cSoldier");
  // Perks and the talk text are owned by the soldier through unique_ptr, so Clear frees them by
  // resetting the pointers.
  soldier->Perks = std::make_unique<int32_t[]>(3);
  soldier->TalkText = std::make_unique<std::string>("Hej");
  soldier->Work.kind = 2;
  soldier->Work.x = 5;
  // Owner and target are plain links to a unit in the global world and are not owned, so Clear
  // only has to forget them.
  soldier->Work.owner = &gWorld.objekty.units[7];
  soldier->Work.target.unit = &gWorld.objekty.units[7];
  soldier->HomeTownRef = AdoptRef<ScriptObject>(new ScriptAutomaticBodkable);
  soldier->Name = "Jan";
  soldier->Clear();
  EXPECT_EQ(soldier->Perks, nullptr);
  EXPECT_EQ(soldier->TalkText, nullptr);
  // The work order forgets its owner and target and keeps what it is and where.
  EXPECT_EQ(soldier->Work.owner, nullptr);
  EXPECT_EQ(soldier->Work.target.unit, nullptr);
  EXPECT_EQ(soldier->Work.kind, 2);
  EXPECT_EQ(soldier->Work.x, 5);
  EXPECT_EQ(soldier->HomeTownRef, nullptr);
  // The name is not part of what Clear empties.
  EXPECT_EQ(soldier->Name, "Jan");
}

TEST(HouseRecord, DefaultsAndClear) {
  auto house = std::make_unique<cHouse>();
  EXPECT_EQ(house->info[0].mark, -1);
  EXPECT_EQ(house->info[1].mark, -1);
  // The current info points into the house's own array, starting at its first element.
  EXPECT_EQ(house->currentInfo, &house->info[0]);
  EXPECT_TRUE(house->productionQueue.empty());
  house->info[0].mark = 40;
  house->exploded = true;
  house->completionReported = true;
  // The house holds the sole reference to the group, so resetting the pointer in Clear also frees
  // it.
  house->group = AdoptRef(new cRefCounted);
  house->tag = 12;
  house->Clear();
  EXPECT_EQ(house->info[0].mark, -1);
  EXPECT_FALSE(house->exploded);
  EXPECT_FALSE(house->completionReported);
  EXPECT_EQ(house->group, nullptr);
  // The tag survives, unlike the mark, which returns to -1, and the two flags.
  EXPECT_EQ(house->tag, 12);
}

TEST(ShotRecord, DefaultsAndClear) {
  auto shot = std::make_unique<cShot>();
  EXPECT_EQ(shot->next, shot.get());
  EXPECT_EQ(shot->prev, shot.get());
  EXPECT_EQ(shot->originX, -999.0f);
  EXPECT_EQ(shot->originY, -999.0f);
  EXPECT_EQ(shot->visible, 1);
  EXPECT_EQ(shot->seed, 16383);
  EXPECT_EQ(shot->seedStart, 16383);
  EXPECT_EQ(shot->flight.trajectory.scale, 1.0f);
  EXPECT_EQ(shot->flight.shot, nullptr);
  shot->slot = 9;
  // The two seeds are given different values to tell a rewind from a reset: Clear copies the start
  // seed, so 77 is expected and neither 3 nor the default 16383.
  shot->seedStart = 77;
  shot->seed = 3;
  shot->originX = 4;
  shot->action = AdoptRef(new cActionControler);
  // The flight points back at its shot. Clear has to undo this link as well, and the ground hit
  // with it.
  shot->flight.shot = shot.get();
  shot->flight.groundHit = 1;
  // This shot lives on the stack and is destroyed before the first one, so Clear must have dropped
  // the link to it by then.
  cShot other;
  shot->next = &other;
  shot->Clear();
  EXPECT_EQ(shot->slot, 0);
  EXPECT_EQ(shot->seed, 77);
  EXPECT_EQ(shot->originX, -999.0f);
  EXPECT_EQ(shot->action, nullptr);
  EXPECT_EQ(shot->next, shot.get());
  EXPECT_EQ(shot->flight.shot, nullptr);
  EXPECT_EQ(shot->flight.groundHit, 0);
}

} // namespace
