// The player-interface state: its defaults and clearing, its saved form with the two unit lists
// and their bounds, the control groups' saved form, and the cinematic zoom steps at the 100 ms
// boundaries of the game clock.
#include "Kelmarod/gameovl.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "fixtures/serialbytes.h"
#include "utils/inputstate.h"
#include "utils/log.h"
#include "utils/timer.h"

#include <gtest/gtest.h>
#include <memory>

using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

namespace {

// Values that mostly differ from each other and from the defaults make a swapped or forgotten
// field show up in the bytes. HasGatheringPoint and WallCells are filled as well, to prove that
// they are not saved. The same object is returned so that calls can be chained.
cGameOvl& Filled(cGameOvl& ovl) {
  ovl.CommandMode = 5;
  ovl.Cinematic = 2;
  ovl.ReturnZoomLevel = 32;
  ovl.SavedSpeed = 40;
  ovl.ViewCentre[0] = 100;
  ovl.ViewCentre[1] = 200;
  ovl.ArrowBar = true;
  ovl.HoveredUnit = 7;
  ovl.Selection = {3, 9};
  ovl.SecondList = {4};
  ovl.SpellCaster = 9;
  ovl.SpellIndex = 12;
  ovl.Pairs[0][0] = 1;
  ovl.Pairs[0][1] = 2;
  ovl.Pairs[1][0] = 3;
  ovl.Pairs[1][1] = 4;
  ovl.PlacementAnchor[0] = 50;
  ovl.PlacementAnchor[1] = 60;
  ovl.PlacementFlag = true;
  ovl.PlacementBytes[0] = 2;
  ovl.PlacementBytes[1] = 1;
  ovl.PlacementBytes[2] = 9;
  ovl.PlacementBuildingType = 44;
  ovl.PlacementValues[0] = -1;
  ovl.PlacementValues[1] = 8;
  ovl.HasGatheringPoint = 6;
  ovl.WallCells = {{1, 1}};
  return ovl;
}

// The saved body of Filled after the version byte, with the two lists given.
std::string FilledBody(const std::string& lists, uint32_t hovered = 7, uint32_t caster = 9) {
  // The order is that of the saved form and has to change together with Serialize. The first of
  // the three flags is MainBar, which Filled leaves at its default of true, and the second is
  // ArrowBar.
  return U32(5) + U32(2) + U32(32) + U32(40) + U32(100) + U32(200) + Bool(true) + Bool(true) + Bool(false) +
         U32(hovered) + lists + U32(caster) + U32(12) + U32(1) + U32(2) + U32(3) + U32(4) + U32(50) + U32(60) +
         Bool(true) + Bytes({2, 1, 9}) + U32(44) + U32(static_cast<uint32_t>(-1)) + U32(8);
}
// Each list is its count followed by its ids: 2, 3, 9 for the selection and 1, 4 for the second
// list.
const std::string kLists = U32(2) + U32(3) + U32(9) + U32(1) + U32(4);

TEST(GameOvlTest, DefaultsAndClear) {
  cGameOvl ovl;
  EXPECT_TRUE(ovl.MainBar);
  EXPECT_FALSE(ovl.ArrowBar);
  EXPECT_EQ(ovl.Cinematic, kCinematicOff);
  EXPECT_TRUE(ovl.Selection.empty());
  Filled(ovl);
  EXPECT_TRUE(ovl.IsSelected(9));
  EXPECT_TRUE(ovl.RemoveUnit(9));
  // The answer tells whether the id was in the list, so a second removal is harmless and reports
  // false.
  EXPECT_FALSE(ovl.RemoveUnit(9));
  EXPECT_FALSE(ovl.IsSelected(9));
  ovl.Clear();
  EXPECT_TRUE(ovl.Selection.empty());
  EXPECT_TRUE(ovl.SecondList.empty());
  EXPECT_EQ(ovl.CommandMode, 0);
  EXPECT_EQ(ovl.HoveredUnit, 7) << "Clear keeps the rest";

  // Static, because the lambda without a capture can reach no local variable of the test.
  static int cleared = 0;
  gOverlayServices.selectionCleared = [] { ++cleared; };
  Filled(ovl).ClearSelection();
  // The hook is global and is taken out before the checks, so that no later test calls into this
  // one.
  gOverlayServices.selectionCleared = nullptr;
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(ovl.Selection.empty());
  EXPECT_TRUE(ovl.WallCells.empty());
  // ClearSelection empties the selection and the wall cells but keeps the second list, whereas
  // Clear above emptied that one too.
  EXPECT_EQ(ovl.SecondList.size(), 1u);
}

TEST(GameOvlTest, TheStreamCarriesBothListsAndNotTheInterfaceScratch) {
  fixtures::ArchiveRunner runner;
  cGameOvl ovl;
  // SerializeObject writes the class name in front of the version byte. The loads below call
  // Serialize directly, which is why their input starts at the version.
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(Filled(ovl)); });
  EXPECT_EQ(bytes, Str("cGameOvl") + Bytes({1}) + FilledBody(kLists));

  cGameOvl loaded;
  // The old list is longer than the saved one: a load has to replace it and not append to it or
  // leave a tail behind.
  loaded.Selection = {1, 2, 3, 4, 5};
  ASSERT_EQ(runner.Load(Bytes({1}) + FilledBody(kLists), {}, [&](SerialArchive& a) { loaded.Serialize(a); }),
            1);
  EXPECT_EQ(loaded.Selection, (std::vector<int32_t>{3, 9}));
  EXPECT_EQ(loaded.SecondList, (std::vector<int32_t>{4}));
  EXPECT_EQ(loaded.PlacementBytes[2], 9);
  EXPECT_EQ(loaded.PlacementValues[0], -1);
  // The saved object held 6 here. The value is not in the stream, so the loaded object shows its
  // own default.
  EXPECT_EQ(loaded.HasGatheringPoint, 0);
  EXPECT_TRUE(loaded.WallCells.empty());
}

// Kept ids run from 1 to 999. Of the five selected, 0, 1000 and 8191 are dropped, and 3 and 999
// remain in their order.
TEST(GameOvlTest, ALoadKeepsNoUnitIdOutsideTheUnitSlots) {
  fixtures::ArchiveRunner runner;
  const std::string lists = U32(5) + U32(0) + U32(3) + U32(1000) + U32(8191) + U32(999) + U32(1) + U32(8191);
  // The filter has to work both for the interface state alone and for one nested in a control
  // group, which is loaded through the group's own version, flag and class name.
  for (bool asGroup : {false, true}) {
    Skupina group;
    cGameOvl& loaded = group.Ovl;
    const std::string body = Bytes({1}) + FilledBody(lists, 8191, 1000);
    const int result = asGroup ? runner.Load(Bytes({1}) + Bool(true) + Str("cGameOvl") + body, {},
                                             [&](SerialArchive& a) { group.Serialize(a); })
                               : runner.Load(body, {}, [&](SerialArchive& a) { loaded.Serialize(a); });
    ASSERT_EQ(result, 1) << asGroup;
    EXPECT_EQ(loaded.Selection, (std::vector<int32_t>{3, 999})) << asGroup;
    EXPECT_EQ(loaded.SecondList, (std::vector<int32_t>{8191})) << "a list nothing reads stays as it was";
    // A single id out of range cannot be dropped as a list entry can, so it becomes 0.
    EXPECT_EQ(loaded.HoveredUnit, 0);
    EXPECT_EQ(loaded.SpellCaster, 0);
  }
  // The two ends of the valid range, 999 and 1, must come through unchanged.
  cGameOvl inRange;
  ASSERT_EQ(runner.Load(Bytes({1}) + FilledBody(kLists, 999, 1), {}, [&](SerialArchive& a) { inRange.Serialize(a); }),
            1);
  EXPECT_EQ(inRange.HoveredUnit, 999);
  EXPECT_EQ(inRange.SpellCaster, 1);
}

TEST(GameOvlTest, BadVersionsAndListCountsAreRefused) {
  fixtures::ArchiveRunner runner;
  struct Case {
    std::string bytes;
    int code;
  };
  // A wrong version answers -10 and an impossible count -5. The negative counts are tried in each
  // list, so both need their own check before any ids are read.
  const Case cases[] = {
      {Bytes({0}) + FilledBody(kLists), -10},
      {Bytes({2}) + FilledBody(kLists), -10},
      {Bytes({1}) + FilledBody(U32(static_cast<uint32_t>(-1))), -5},
      {Bytes({1}) + FilledBody(U32(1003)), -5},
      {Bytes({1}) + FilledBody(U32(0) + U32(static_cast<uint32_t>(-2))), -5},
  };
  for (const Case& c : cases) {
    cGameOvl loaded;
    EXPECT_EQ(runner.Load(c.bytes, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), c.code);
  }
  // A version above 1 is refused only after the fields were read.
  cGameOvl later;
  runner.Load(Bytes({2}) + FilledBody(kLists), {}, [&](SerialArchive& a) { later.Serialize(a); });
  EXPECT_EQ(later.PlacementBuildingType, 44);
  // Version 0 is refused before any field is read, so the command mode keeps its default and not
  // the 5 in the stream.
  cGameOvl older;
  runner.Load(Bytes({0}) + FilledBody(kLists), {}, [&](SerialArchive& a) { older.Serialize(a); });
  EXPECT_EQ(older.CommandMode, 0);
}

TEST(SkupinaTest, AGroupStreamsItsFlagAndItsList) {
  fixtures::ArchiveRunner runner;
  Skupina group;
  group.Defined = true;
  group.Ovl.Selection = {3, 9};
  group.Ovl.SecondList = {4};
  std::string bytes = runner.Save([&](SerialArchive& a) { a.SerializeObject(group); });
  // The 32 zero bytes are eight values of four bytes: the caster, the spell, the four pair entries
  // and the two anchor coordinates. The last 12 are the building type and the two placement
  // values.
  const std::string ovl = U32(0) + U32(0) + U32(0) + U32(0) + U32(0) + U32(0) + Bool(true) + Bool(false) +
                          Bool(false) + U32(0) + kLists + std::string(32, '\0') + Bool(false) +
                          Bytes({0, 0, 0}) + std::string(12, '\0');
  EXPECT_EQ(bytes, Str("Skupina") + Bytes({1}) + Bool(true) + Str("cGameOvl") + Bytes({1}) + ovl);

  Skupina loaded;
  // The class name is cut off because Serialize expects the version byte first. The name of the
  // nested state stays, as the group reads that one itself.
  ASSERT_EQ(
      runner.Load(bytes.substr(Str("Skupina").size()), {}, [&](SerialArchive& a) { loaded.Serialize(a); }),
      1);
  EXPECT_TRUE(loaded.Defined);
  EXPECT_EQ(loaded.Ovl.Selection, (std::vector<int32_t>{3, 9}));
  // The group has a version of its own, separate from the version of the state inside it.
  EXPECT_EQ(runner.Load(Bytes({2}) + Bool(true), {}, [&](SerialArchive& a) { loaded.Serialize(a); }), -10);

  loaded.Clear();
  EXPECT_TRUE(loaded.Ovl.Selection.empty());
  Skupina fresh;
  EXPECT_FALSE(fresh.Defined);
  EXPECT_TRUE(fresh.Ovl.Selection.empty());
}

// The zoom works on the global display, world and clock. The fixture sets a known starting point,
// a tile of 32 by 16 and the clock at 0, and puts the globals back afterwards so that later tests
// are not affected.
struct ZoomTransitionTest : testing::Test {
  std::unique_ptr<cGame> game = std::make_unique<cGame>();
  GameTimer step;
  int32_t previousWidth = gDisplay.Width;
  cZoom previousZoom = gWorld.zoom;

  void SetUp() override {
    step.start = 0;
    step.end = 40;
    game->ClockTimers[0] = &step;
    gDisplay.Width = 1024;
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    gWorld.mapa.W = gWorld.mapa.H = 200;
    gWorld.zoom.SetFace(0, 0, 640, 480);
    gGameClock.now = 0;
  }
  void TearDown() override {
    gDisplay.Width = previousWidth;
    gWorld.zoom = previousZoom;
    gWorld.mapa.W = gWorld.mapa.H = 0;
    gWorld.zoom.SetFace(0, 0, 0, 0);
    gWorld.visibleCells[0] = gWorld.visibleCells[1] = 0;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.session = nullptr;
    gGameClock.now = 0;
  }

  // Runs the step at the time and answers the tile size reached.
  std::pair<int32_t, int32_t> At(uint32_t now) {
    // The time is absolute and not a difference. Calls must come in rising order, since a step
    // depends on a 100 ms boundary passed since the call before.
    gGameClock.now = now;
    game->UpdateZoomTransition();
    return {gWorld.zoom.tileWidth, gWorld.zoom.tileHeight};
  }
};

using Tile = std::pair<int32_t, int32_t>;

// A step adds 4 to the width and 2 to the height. The calls at 100, 200 and 350 each cross a
// boundary and give 36, 40 and 44, the end size at a display width of 1024; the state then changes
// to held and later calls do nothing.
TEST_F(ZoomTransitionTest, ZoomingInStepsOncePerBoundaryUpToTheResolutionsTileSize) {
  game->Overlay.Cinematic = kCinematicZoomingIn;
  game->Overlay.ViewCentre[0] = 60;
  game->Overlay.ViewCentre[1] = 45;
  EXPECT_EQ(At(60), Tile(32, 16)) << "still in the first 100 ms";
  EXPECT_EQ(At(100), Tile(36, 18));
  // Centred on the view centre: centring there again changes nothing.
  const int32_t first[2] = {gWorld.viewOrigin[0], gWorld.viewOrigin[1]};
  gWorld.CenterMap(60, 45);
  EXPECT_EQ(gWorld.viewOrigin[0], first[0]) << "centred on the view centre";
  EXPECT_EQ(gWorld.viewOrigin[1], first[1]);
  // The view starts half the visible cells before the centre. That count depends on the tile size,
  // so the map has to be centred again after each step.
  EXPECT_EQ(gWorld.viewOrigin[0], 60 - gWorld.visibleCells[0] / 2);
  EXPECT_EQ(At(199), Tile(36, 18));
  EXPECT_EQ(At(200), Tile(40, 20));
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicZoomingIn);
  EXPECT_EQ(At(350), Tile(44, 22));
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicHeld);
  EXPECT_EQ(At(600), Tile(44, 22));

  // At 800 pixels the zoom stops at 32 at once.
  gDisplay.Width = 800;
  // Only the width is put back, the height stays 22. The odd pair 32 by 22 after the call shows
  // that the tile size was not written at all.
  gWorld.zoom.tileWidth = 32;
  game->Overlay.Cinematic = kCinematicZoomingIn;
  EXPECT_EQ(At(700), Tile(32, 22)) << "the size is already reached: nothing is set";
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicHeld);
}

// The boundary at 100 gives 40, the call at 150 crosses none, and the one at 250 gives 36. That is
// the return level, so the cinematic ends in the same call.
TEST_F(ZoomTransitionTest, ZoomingOutStopsAtTheReturnLevelAndRestoresTheSpeed) {
  gWorld.zoom.tileWidth = 44;
  gWorld.zoom.tileHeight = 22;
  game->Overlay.Cinematic = kCinematicZoomingOut;
  game->Overlay.ReturnZoomLevel = 36;
  game->Overlay.SavedSpeed = 80;
  EXPECT_EQ(At(100), Tile(40, 20));
  EXPECT_EQ(At(150), Tile(40, 20));
  // The saved speed is held back until the last step; in between the game keeps the speed of the
  // cinematic.
  EXPECT_EQ(game->NormalSpeed, 40);
  EXPECT_EQ(At(250), Tile(36, 18));
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicOff);
  EXPECT_EQ(game->NormalSpeed, 80);
  EXPECT_EQ(step.end - step.start, 80u);

  // In a network game the speed stays as it is.
  int fakeSession = 0;
  // Only the presence of a session counts here. The zoom still returns and the cinematic ends, but
  // the saved 120 is dropped and the speed of 80 from the first half stays.
  gWorld.session = reinterpret_cast<net::NetSession*>(&fakeSession);
  game->Overlay.Cinematic = kCinematicZoomingOut;
  game->Overlay.ReturnZoomLevel = 32;
  game->Overlay.SavedSpeed = 120;
  EXPECT_EQ(At(300), Tile(32, 16));
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicOff);
  EXPECT_EQ(game->NormalSpeed, 80);
}

// Skipping walks the world's soldier list and frees each text. It needs no boundary, as the call
// at 10 ms shows, and does not end by itself: the state is still skipping afterwards.
TEST_F(ZoomTransitionTest, SkippingSilencesEverySoldier) {
  cUnit& unit = gWorld.objekty.units[40];
  auto soldier = std::make_unique<cSoldier>();
  soldier->TalkText = std::make_unique<std::string>("Hola");
  unit.soldier = soldier.get();
  gWorld.soldierListHead = &unit;
  game->Overlay.Cinematic = kCinematicSkipping;
  At(10);
  EXPECT_EQ(soldier->TalkText, nullptr);
  EXPECT_EQ(game->Overlay.Cinematic, kCinematicSkipping);
  // The soldier is freed at the end of the test, so the global list and slot must not keep its
  // address.
  gWorld.soldierListHead = nullptr;
  unit.soldier = nullptr;
}

// Soldiers in unit slots 41 to 45 for the list order: experience 10, 30, a hero of 5, a unit
// without a soldier part, a hero of 50.
class SelectionListTest : public testing::Test {
protected:
  void SetUp() override {
    const int32_t experience[5] = {10, 30, 5, 0, 50};
    for (int32_t i = 0; i < 5; ++i) {
      cUnit& unit = gWorld.objekty.units[41 + i];
      unit.inUse = 1;
      unit.slotIndex = static_cast<uint32_t>(41 + i);
      // Slot 44 is in use but gets no soldier part, which makes it the unit that must sort last
      // and can never lead.
      if (i == 3)
        continue;
      soldiers[i].Zkusenost = experience[i];
      // Both heroes share one hero type, since only its presence matters for the order.
      soldiers[i].HeroRow = i == 2 || i == 4 ? &hero : nullptr;
      unit.soldier = &soldiers[i];
    }
  }
  void TearDown() override {
    // The slots belong to the global world and the soldiers to the fixture, so the pointers are
    // cleared before the soldiers go.
    for (int32_t slot = 41; slot <= 45; ++slot) {
      gWorld.objekty.units[slot].soldier = nullptr;
      gWorld.objekty.units[slot].inUse = 0;
    }
    gMouseButtons = 0;
    gOverlayServices.selectionCleared = nullptr;
  }
  cSoldier soldiers[5];
  cHeroType hero;
};

TEST_F(SelectionListTest, SoldiersComeFirstByExperienceWithHeroesRaisedAndTheMostExperiencedLeads) {
  struct Case {
    std::vector<int32_t> added;
    std::vector<int32_t> order;
    int32_t leading;
  };
  // Order and lead follow different rules. With 42, 43, 45 and 41 the heroes come first by
  // experience, 50 and 5, and then the soldiers with 30 and 10. The leader is chosen by experience
  // alone, so in the second case 41 with 10 leads although the hero with 5 stands before it.
  const Case cases[] = {
      {{41, 42}, {42, 41}, 42},
      {{41, 43}, {43, 41}, 41},             // a weaker hero sorts first, the soldier leads
      {{44, 41, 44}, {41, 44}, 41},         // added twice, there once; no soldier part last
      {{42, 43, 45, 41}, {45, 43, 42, 41}, 45},
      {{44}, {44}, 0},                      // no soldier: no leading unit
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    cGameOvl ovl;
    for (int32_t slot : c.added)
      ovl.AddUnit(slot);
    EXPECT_EQ(ovl.Selection, c.order);
    EXPECT_EQ(ovl.LeadingUnit(), c.leading);
  }
  cGameOvl tie;
  // Both soldiers now have 10. The check names no slot, as it is the agreement with the front of
  // the list that counts and not which of the two sorts first.
  soldiers[1].Zkusenost = 10;
  tie.AddUnit(41);
  tie.AddUnit(42);
  EXPECT_EQ(tie.LeadingUnit(), tie.Selection.front()) << "the first in list order on a tie";
  EXPECT_FALSE(tie.RemoveUnit(43));
  EXPECT_EQ(tie.Selection.size(), 2u);
}

TEST(GameOvlTest, AnIdIsFoundAtEveryPlaceOfListsOfEveryLength) {
  // Lists compared sixteen ids at a time and the ones left over one by one.
  for (int32_t length : {0, 1, 15, 16, 17, 31, 32, 33, 47}) {
    cGameOvl ovl;
    for (int32_t i = 0; i < length; ++i)
      ovl.Selection.push_back(100 + i);
    for (int32_t i = 0; i < length; ++i)
      EXPECT_TRUE(ovl.IsSelected(100 + i)) << length << " " << i;
    // The ids next to either end of the list must not match. Zero is tried as well, because it
    // would match places of a block that hold no id.
    EXPECT_FALSE(ovl.IsSelected(99)) << length;
    EXPECT_FALSE(ovl.IsSelected(100 + length)) << length;
    EXPECT_FALSE(ovl.IsSelected(0)) << length;
  }
}

TEST_F(SelectionListTest, TheSelectionPanelWaitsWhileAMouseButtonIsHeld) {
  static int cleared = 0;
  // The counter is static and keeps its value if the test runs again in the same process.
  cleared = 0;
  gOverlayServices.selectionCleared = [] { ++cleared; };
  auto game = std::make_unique<cGame>();
  game->Overlay.AddUnit(41);
  game->StoreGroup(0, true);
  // Storing the group may have called the hook already, so the count starts afresh here.
  cleared = 0;
  gMouseButtons = 1; // the left button of a rectangle drag
  // With the button down, both the clearing and the recall leave the panel alone. The selection
  // itself is still handled, as unit 41 is in it after the recall.
  game->Overlay.ClearSelection();
  game->RecallGroup(0);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(game->Overlay.Selection, (std::vector<int32_t>{41}));
  gMouseButtons = 0;
  game->RecallGroup(0);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(game->LastRecalledGroup, 0);
  // Clearing the group undefines it and also takes the membership mark off its unit, where
  // removing the last unit by hand leaves the group defined.
  game->ClearGroup(0);
  EXPECT_FALSE(game->Groups[0].Defined);
  EXPECT_EQ(gWorld.objekty.units[41].flags10[0], 0);
  EXPECT_EQ(cleared, 2) << "an emptied group refreshes the panel as well";
}

// Adding and removing through the control-group operations keeps the list, the unit's
// membership byte, the defined flag and the last recalled group in step.
TEST(ControlGroupTest, AddingAndRemovingKeepListBytesAndFlagInStep) {
  auto game = std::make_unique<cGame>();
  cUnit& soldierUnit = gWorld.objekty.units[41];
  cUnit& buildingUnit = gWorld.objekty.units[42];
  auto soldier = std::make_unique<cSoldier>();
  auto house = std::make_unique<cHouse>();
  soldierUnit.soldier = soldier.get();
  buildingUnit.building = house.get();

  // A value other than -1 shows whether a call touches it: the ignored building must leave it at
  // 4.
  game->LastRecalledGroup = 4;
  game->AddUnitToGroup(9, &buildingUnit);
  EXPECT_FALSE(game->Groups[9].Defined) << "a building is ignored";
  EXPECT_EQ(game->LastRecalledGroup, 4);

  game->RemoveUnitFromGroup(9, &soldierUnit); // an undefined group: nothing
  game->AddUnitToGroup(9, &soldierUnit);
  game->AddUnitToGroup(11, &soldierUnit);
  game->AddUnitToGroup(12, &soldierUnit); // no such group
  EXPECT_TRUE(game->Groups[9].Defined);
  EXPECT_TRUE(game->Groups[11].Defined);
  EXPECT_EQ(game->Groups[9].Ovl.Selection, (std::vector<int32_t>{41}));
  EXPECT_EQ(game->Groups[11].Ovl.Selection, (std::vector<int32_t>{41}));
  EXPECT_EQ(soldierUnit.flags10[9], 1);
  // A change to any group's members makes the last recall out of date, so it goes back to -1, here
  // by adding and further down by removing.
  EXPECT_EQ(game->LastRecalledGroup, -1);

  game->LastRecalledGroup = 3;
  game->RemoveUnitFromGroup(9, &soldierUnit);
  EXPECT_TRUE(game->Groups[9].Ovl.Selection.empty());
  // The defined flag does not follow the length of the list, so an empty list cannot be taken as
  // the sign of an unused group.
  EXPECT_TRUE(game->Groups[9].Defined) << "an emptied group stays defined";
  EXPECT_EQ(soldierUnit.flags10[9], 0);
  EXPECT_EQ(game->LastRecalledGroup, -1);

  // The slots are global, while the soldier and the house end with this test.
  soldierUnit.soldier = nullptr;
  buildingUnit.building = nullptr;
}

} // namespace
