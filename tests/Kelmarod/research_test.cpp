// Research and upgrades: the start at a building (wall rows, the debugger line, the timer), the
// timer's request through the creation queue, the application with its check points, the
// special rows, the design variables, the deltas on a soldier and the rows' Research native.
#include "Kelmarod/research.h"

#include "Kelmarod/upgrade.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/unitaffectorimpl.h"
#include "fixtures/nativecalls.h"
#include "fixtures/synccapture.h"
#include "platform/debugoutput.h"
#include "researchworld.h"
#include "scripting/scriptvalue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace research_tests {

namespace {

// At namespace scope so that the sink below can append to it without capturing anything; SetUp
// empties it for each test.
std::string gDebugText;

// Adds the capture of debugger text to the research world. The sink is installed after the base's
// SetUp and taken out before the base's TearDown, so what those two print does not reach
// gDebugText.
struct UpgradeResearchTest : ResearchWorldTest {
  platform::DebugOutputSink previousSink = nullptr;
  void SetUp() override {
    ResearchWorldTest::SetUp();
    gDebugText.clear();
    previousSink = platform::SetDebugOutputSink([](const char* text) { gDebugText += text; });
  }
  void TearDown() override {
    platform::SetDebugOutputSink(previousSink);
    ResearchWorldTest::TearDown();
  }
  // The check points recorded while the pass runs, as (line, value), marks left out.
  template <typename F> static std::vector<std::pair<int, int32_t>> CheckPoints(F pass) {
    // The capture has to exist before the pass runs, and Finish ends it before the stream is read.
    fixtures::SyncCapture capture;
    pass();
    std::vector<std::pair<int, int32_t>> got;
    for (const fixtures::SyncEntry& e : fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish())))
      if (e.Kind() != 1)
        got.push_back({e.line, static_cast<int32_t>(e.value)});
    return got;
  }
};

// Wall rows research nothing. For the console player they switch the overlay to placing a wall and
// store the price with the player; for another player they just put the state back.
TEST_F(UpgradeResearchTest, WallRowsSwitchTheConsolePlayerToWallPlacementAndOnlyResetOthers) {
  // priceIndex is where the row's pair of prices starts in WallSpecs. Rows 204, 205 and 209 share
  // the pair at 2, though 209 is of another kind.
  const struct {
    int32_t row, kind, priceIndex;
  } walls[] = {{201, 0, 0}, {203, 0, 0}, {204, 1, 2}, {205, 1, 2}, {209, 2, 2}};
  for (const auto& w : walls) {
    // The price differs from row to row, so a pair left by the row before cannot pass: 204 must
    // write 304, and 205 then 305 in the same place.
    UpgradeRow(w.row).Cena = 100 + w.row;
    UpgradeRow(w.row).Cena_surov = 7;
    // Back to 0 for each row, so that each has to set the mode 11 itself.
    gGame.Overlay.CommandMode = 0;
    StartResearch(&UpgradeRow(w.row), house);
    EXPECT_EQ(gGame.Overlay.CommandMode, 11) << w.row;
    EXPECT_EQ(gGame.Overlay.WallBuildingType, w.kind) << w.row;
    EXPECT_EQ(owner->WallSpecs[w.priceIndex], 100 + w.row);
    EXPECT_EQ(owner->WallSpecs[w.priceIndex + 1], 7);
  }
  // Neither the "Starting research" line nor a timer: a wall row leaves before the usual start.
  EXPECT_TRUE(gDebugText.empty());
  EXPECT_EQ(house->timer, nullptr);

  // With no console player the owner counts as somebody else's, so the state falls back from
  // researching and the overlay stays as it is.
  gGame.ConsolePlayer = nullptr;
  gGame.Overlay.CommandMode = 0;
  owner->UpgradeStates.Set(202, kStateResearching);
  StartResearch(&UpgradeRow(202), house);
  EXPECT_EQ(owner->UpgradeStates.Get(202), kStateNeedsResearch);
  EXPECT_EQ(gGame.Overlay.CommandMode, 0);
}

// Follows a research from end to end. The start sets the state and hangs a timer on the building,
// the timer's firing queues a request, and running the queue applies the row. The states passed
// through are researching, researched and available.
TEST_F(UpgradeResearchTest, AResearchRunsItsTimerAndIsAppliedThroughTheCreationQueue) {
  cUpgradeType& row = UpgradeRow(20);
  row.Name = "Lepsi meče";
  row.Doba = 120;
  // Gives the application an effect that can be measured: the owner's HousingBonus grows by this
  // number.
  row.bPopulace = 3;
  StartResearch(&row, house);
  EXPECT_EQ(gDebugText, "Starting research 20 (\"Lepsi meče\") on unit 700 (\"Dum5\") \n");
  EXPECT_EQ(owner->UpgradeStates.Get(20), kStateResearching);
  cGameTimer* timer = house->timer;
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Text, "Lepsi meče");
  EXPECT_EQ(timer->Unit.Get(), house);
  // The timer carries the row's number in its tag; with a CountMax of 1 it is due once.
  EXPECT_EQ(timer->tag, 20);
  EXPECT_EQ(timer->Period, 120);
  EXPECT_EQ(timer->CountMax, 1);

  // Advances by the whole period of 120, so the timer fires. That only queues the request: the
  // state is researched, and the row's effects wait for the queue to run.
  gGame.Timers.AdvanceGameTime(0, 120);
  EXPECT_EQ(owner->UpgradeStates.Get(20), kStateResearched);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto* request = dynamic_cast<const NU*>(gPendingNetCreations.front()->creator.Get());
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->upgradeId, 20u);
  EXPECT_EQ(request->playerId, 1u);
  EXPECT_EQ(request->townId, 1u);
  // Tells a request from a building apart from one without a unit; with it set, the application
  // depends on that unit being alive.
  EXPECT_TRUE(request->hasUnit);

  // Runs the queue under the capture, so the list below holds the check points of this one
  // application, in order.
  const auto points = CheckPoints([] { RunLocalNetObjectCreations(); });
  std::vector<std::pair<int, int32_t>> expected = {
      {677, 1}, {678, 1}, {679, 1}, {682, 0}, {91, 20}, {92, 0},  {93, 0},  {130, 0}, {136, 1},
      {140, 0}, {158, 0}, {233, 0}, {247, 0}, {263, 0}, {268, 0}, {270, 0}, {272, 0}, {277, 1}};
  // Check point 277 is passed once for each town from 1 on, with 1 for the town of the request and
  // 0 for the rest, so the length of the list depends on the world's TownCount.
  for (int32_t t = 2; t < gGame.TownCount; ++t)
    expected.push_back({277, 0});
  expected.insert(expected.end(), {{283, kHouseSlot + 1}, {287, 0}});
  EXPECT_EQ(points, expected);
  EXPECT_EQ(owner->UpgradeStates.Get(20), kStateAvailable);
  EXPECT_EQ(owner->HousingBonus, 3);

  // Applied once: a second request stops at the state.
  RequestUpgradeApplication(20, owner, town, house);
  // The first application recorded 0 at check point 92 and went on; this one records 1 there as
  // its last entry, because the state is already available.
  EXPECT_EQ(CheckPoints([] { RunLocalNetObjectCreations(); }).back(), (std::pair<int, int32_t>{92, 1}));
  EXPECT_EQ(owner->HousingBonus, 3);
}

TEST_F(UpgradeResearchTest, TheTimerGivesUpWithoutItsBuildingAndTheRequestWithoutItsUnitOrValidIds) {
  StartResearch(&UpgradeRow(21), house);
  // The timer reaches the town through the building, so without one it queues nothing when it
  // fires. The state stays at researching.
  house->building->info[0].town = nullptr;
  gGame.Timers.AdvanceGameTime(0, 1);
  EXPECT_TRUE(gPendingNetCreations.empty());
  EXPECT_EQ(owner->UpgradeStates.Get(21), kStateResearching);
  // The town is put back because the requests below use the same house.
  house->building->info[0].town = town;

  UpgradeRow(22).bPopulace = 1;
  // Town 0 is accepted and means no town, while 0 as an upgrade or a player is refused. Upgrade
  // 250, players 3 and 16 and town 9 have nothing behind them in this world and are refused as
  // well.
  struct Case {
    uint32_t upgrade, player, town;
    bool applies;
  } cases[] = {{22, 1, 0, true},  {22, 1, 1, true},   {0, 1, 0, false},  {250, 1, 0, false},
               {22, 0, 0, false}, {22, 16, 0, false}, {22, 3, 0, false}, {22, 1, 9, false}};
  for (const Case& c : cases) {
    // Set again for each case: the first one that applies leaves the state at available, and the
    // next valid request would then stop there.
    owner->UpgradeStates.Set(22, kStateNeedsResearch);
    owner->HousingBonus = 0;
    cRefPtr<NU> request = AdoptRef(new NU);
    request->upgradeId = c.upgrade;
    request->playerId = c.player;
    request->townId = c.town;
    // Create gives null whether the row was applied or not, so the outcome has to be read from
    // HousingBonus.
    EXPECT_EQ(request->Create(0, true), nullptr);
    EXPECT_EQ(owner->HousingBonus, c.applies ? 1 : 0) << c.upgrade << " " << c.player << " " << c.town;
  }

  // A researcher that died meanwhile: the request records it and does nothing.
  cRefPtr<NU> request = AdoptRef(new NU);
  request->upgradeId = 22;
  request->playerId = 1;
  request->hasUnit = true;
  request->unit = house;
  // Clearing the flags removes kUnitAlive while the request still points at the house.
  house->flags = 0;
  owner->HousingBonus = 0;
  const auto points = CheckPoints([&] { request->Create(0, true); });
  // A living unit gave 1 at 678 and 0 at 682. Here they are 0 and 1, and nothing follows, so the
  // application was never entered.
  EXPECT_EQ(points, (std::vector<std::pair<int, int32_t>>{{677, 1}, {678, 0}, {679, 1}, {682, 1}}));
  EXPECT_EQ(owner->HousingBonus, 0);
  house->flags = kUnitAlive;
}

// A row with to_Id_B turns one building into another type. Its state does not advance while a
// building is given, so the player can research it again at the next building.
TEST_F(UpgradeResearchTest, ABuildingChangingRowChangesOnlyItsBuildingAndStaysResearchable) {
  cUpgradeType& row = UpgradeRow(30);
  row.to_Id_B = 6;
  StartResearch(&row, house);
  EXPECT_EQ(owner->UpgradeStates.Get(30), kStateNeedsResearch) << "the state is kept while researched";
  ApplyUpgrade(&row, owner, town, house);
  EXPECT_EQ(house->building->buildingType->Id, 6);
  EXPECT_EQ(owner->UpgradeStates.Get(30), kStateNeedsResearch);
  // Without a building there is nothing to change, and the state goes to available like that of an
  // ordinary row.
  ApplyUpgrade(&row, owner, nullptr, nullptr); // a script's application has no building
  EXPECT_EQ(owner->UpgradeStates.Get(30), kStateAvailable);
  ApplyUpgrade(&row, nullptr, nullptr, house); // no player: nothing
}

// Row 248 picks an enemy worker with the row's own random generator, shows it and selects it. This
// happens on the computer whose console player owns the upgrade, and the state returns to
// needs-research each time.
TEST_F(UpgradeResearchTest, TheRevealRowShowsOneEnemyWorkerOnlyOnTheConsoleComputer) {
  cUpgradeType& row = UpgradeRow(248);
  cPlayer& enemy = map.AddPlayer(2);
  gGame.Relations[1][2] = gGame.Relations[2][1] = kRelationHostile;
  gGame.Relations[1][1] = gGame.Relations[2][2] = kRelationAllied;
  owner->UpgradeStates.Set(248, kStateResearched);
  ApplyUpgrade(&row, owner, nullptr, nullptr);
  EXPECT_EQ(owner->UpgradeStates.Get(248), kStateNeedsResearch) << "no enemy worker: only reset";
  // The generator still has its starting value: with nobody to choose from, no number is drawn.
  EXPECT_EQ(row.ResettableCounter.current, 16383u);

  // Type 1 makes the soldiers of person row 12 workers. Both soldiers below are of that row, so it
  // is the relation between the players that decides which one is shown.
  fixtures::TestMap::PersonRow(12)->Type = 1;
  cUnit& worker = AddSoldier(300, 30, 30, 12, &enemy);
  cUnit& own = AddSoldier(301, 32, 30, 12, owner);
  gGame.Overlay.Selection = {kHouseSlot};
  ApplyUpgrade(&row, owner, nullptr, house);
  EXPECT_EQ(worker.visCircleMode, 2u);
  EXPECT_EQ(own.visCircleMode, 0u);
  // One step of the generator, x * 214013 + 2531011 in 32-bit unsigned arithmetic: 16383 becomes
  // 3508705990. Any further draw would give another value.
  EXPECT_EQ(row.ResettableCounter.current, 16383u * 214013u + 2531011u);
  // The worker replaces the selection; the house chosen before is no longer in it.
  EXPECT_EQ(gGame.Overlay.Selection, (std::vector<int32_t>{300}));
  EXPECT_EQ(owner->UpgradeStates.Get(248), kStateNeedsResearch);

  // Another computer's player: the state resets, nothing is revealed and the generator stays.
  worker.visCircleMode = 0;
  // The owner is unchanged but is no longer the player at this computer.
  gGame.ConsolePlayer = &enemy;
  ApplyUpgrade(&row, owner, nullptr, nullptr);
  EXPECT_EQ(worker.visCircleMode, 0u);
  EXPECT_EQ(row.ResettableCounter.current, 16383u * 214013u + 2531011u);
}

// When a new item completes a design (a person row whose items are then all available), the row's
// Id is stored in an ARM variable that holds 0 and the person becomes available.
TEST_F(UpgradeResearchTest, AWeaponFillsTheFirstFreeDesignVariableButNeverARM32) {
  gGame.ItemTypes[3]->Tag = 1; // the weapon
  gGame.ItemTypes[4]->Tag = 2; // armour
  gGame.ItemTypes[5]->Tag = 4; // shield
  for (int32_t i : {3, 4, 5})
    gGame.ItemTypes[i]->Race = &gGame.Races[1];
  // The armour and the shield are available already, so the weapon is the last piece that the
  // design lacks.
  owner->ItemStates.Set(3, kStateResearching);
  owner->ItemStates.Set(4, kStateAvailable);
  owner->ItemStates.Set(5, kStateAvailable);
  cPersonType& design = *fixtures::TestMap::PersonRow(40);
  design.Id_itm_arm = 4;
  design.Id_itm_wea = 3;
  design.Id_itm_shi = 5;
  cUpgradeType& row = UpgradeRow(31);
  row.Id_Item = 3;
  // ARM10 is taken by 113, and ARM21 and ARM32 are free. ARM21 comes first by name in any case, so
  // this part does not yet show that ARM32 is passed over; the second part does.
  SetScriptVariable(owner->ScriptVariables, "ARM10", ScriptConstant(113, false));
  SetScriptVariable(owner->ScriptVariables, "ARM32", ScriptConstant(0, false));
  SetScriptVariable(owner->ScriptVariables, "ARM21", ScriptConstant(0, false));
  ApplyUpgrade(&row, owner, nullptr, nullptr);
  EXPECT_EQ(owner->ItemStates.Get(3), kStateAvailable);
  ScriptConstant value;
  ASSERT_TRUE(GetScriptVariable(owner->ScriptVariables, "ARM21", &value));
  EXPECT_EQ(value.intValue, 40);
  EXPECT_EQ(owner->PersonStates.Get(40), kStateAvailable);
  ASSERT_TRUE(GetScriptVariable(owner->ScriptVariables, "ARM32", &value));
  EXPECT_EQ(value.intValue, 0);

  // With only ARM32 free nothing is chosen; an item already available improves its carriers.
  cUpgradeType& second = UpgradeRow(32);
  second.Id_Item = 3;
  second.bCas = 2;
  // The item and the person are put back so that the second row makes the item available anew;
  // otherwise it would count as an improvement.
  owner->ItemStates.Set(3, kStateNeedsResearch);
  owner->PersonStates.Set(40, kStateNeedsResearch);
  // ARM21 stays occupied by design 40, which leaves ARM32 as the one variable holding 0.
  SetScriptVariable(owner->ScriptVariables, "ARM21", ScriptConstant(40, false));
  ApplyUpgrade(&second, owner, nullptr, nullptr);
  EXPECT_EQ(owner->PersonStates.Get(40), kStateNeedsResearch);
  cUnit& carrier = AddSoldier(310, 30, 30, 40, owner);
  carrier.soldier->BaseProps.properties[3] = 10;
  cUpgradeType& third = UpgradeRow(33);
  third.Id_Item = 3;
  third.bCas = 2;
  // The second row has left item 3 available, so this one adds its deltas to the soldiers that
  // carry it: 10 plus a bCas of 2 makes 12.
  ApplyUpgrade(&third, owner, nullptr, nullptr);
  EXPECT_EQ(carrier.soldier->BaseProps.properties[3], 12);
}

TEST_F(UpgradeResearchTest, DeltasOnASoldierFollowTheirOrderAndFloors) {
  // Each case sets one or two deltas and watches one property. The absolute part goes before the
  // percentage: 10 + 10 = 20, and half more makes 30, where the other order would give 25. Period
  // deltas are subtracted, so 40 with 5 gives 35. Ten percent of 7 is less than one and is lost.
  struct Case {
    const char* what;
    void (*set)(cUpgradeType&);
    int slot;
    int32_t before, after;
  } cases[] = {
      {"attack 0 stays 0", [](cUpgradeType& r) { r.bUtoC = 5, r.pUtoC = 50; }, 0, 0, 0},
      {"attack added", [](cUpgradeType& r) { r.bUtoC = 5; }, 0, 3, 8},
      {"defence floor 0", [](cUpgradeType& r) { r.bObrC = -10; }, 1, 4, 0},
      {"percent floor 0", [](cUpgradeType& r) { r.pUtoC = -150; }, 0, 10, 0},
      {"lives floor 1", [](cUpgradeType& r) { r.bZivotu = -100; }, 2, 50, 1},
      {"life period floor 1", [](cUpgradeType& r) { r.BDoba_Zivo = 30; }, 24, 20, 1},
      {"mana period floor 1", [](cUpgradeType& r) { r.BDoba_Many = 5; }, 11, 40, 35},
      {"absolute then percent", [](cUpgradeType& r) { r.bCas = 10, r.pCas = 50; }, 3, 10, 30},
      {"money capacity", [](cUpgradeType& r) { r.Bag_Penize = -5; }, 21, 3, 0},
      {"sight", [](cUpgradeType& r) { r.pDohled = 10; }, 4, 7, 7},
  };
  int32_t slot = 320;
  for (const Case& c : cases) {
    // A new soldier and a new row for each case, so that no delta adds to the one before.
    cUnit& unit = AddSoldier(slot++, 30, 30, 12, owner);
    unit.soldier->BaseProps.properties[c.slot] = c.before;
    cUpgradeType row;
    c.set(row);
    ApplyUpgradeToSoldier(&row, unit.soldier);
    EXPECT_EQ(unit.soldier->BaseProps.properties[c.slot], c.after) << c.what;
  }

  cUnit& unit = AddSoldier(slot++, 30, 30, 12, owner);
  unit.soldier->BaseProps.properties[2] = 50;
  unit.soldier->CurrentProps.properties[2] = 45;
  unit.soldier->BaseProps.poisonDamage = 2;
  cUpgradeType lives;
  lives.pZivotu = 10;
  lives.Poison_dmg = -5;
  lives.NoVisible = 1;
  ApplyUpgradeToSoldier(&lives, unit.soldier);
  EXPECT_EQ(unit.soldier->BaseProps.properties[2], 55);
  // Lives change in both sets of properties, each by its own value: 50 becomes 55, and 45 becomes
  // 49.5, cut to 49.
  EXPECT_EQ(unit.soldier->CurrentProps.properties[2], 49);
  // Poison damage has its floor at 0: 2 less 5 does not go negative.
  EXPECT_EQ(unit.soldier->BaseProps.poisonDamage, 0);
  EXPECT_EQ(unit.soldier->BaseProps.invisible, 1);
}

TEST_F(UpgradeResearchTest, AnUpgradeWithAnInfluenceGivesTheSoldierItsAura) {
  // The count here is the highest Id and not the number of elements: a count of 4 goes with an
  // array of five, and row 4 is valid.
  const int32_t savedCount = std::exchange(gGame.VlivTypeCount, 4);
  auto savedRows = std::exchange(gGame.VlivTypes, std::make_unique<cRefPtr<cVlivType>[]>(5));
  for (int32_t id = 0; id <= 4; ++id) {
    gGame.VlivTypes[id] = AdoptRef(new cVlivType);
    gGame.VlivTypes[id]->Id = id;
  }
  cUnit& unit = AddSoldier(331, 30, 30, 12, owner);
  // Emptied first so that the size below counts nothing but the aura.
  unit.deployers.clear();
  cUpgradeType row;
  row.Id_Vliv = 4;
  ApplyUpgradeToSoldier(&row, unit.soldier);
  ASSERT_EQ(unit.deployers.size(), 1u);
  // The aura is a conditional deployer, and the influence row hangs on the affector inside it, so
  // both casts are needed to reach it.
  const auto* aura = dynamic_cast<const cConditionalDeployer*>(unit.deployers.back().Get());
  ASSERT_NE(aura, nullptr);
  const auto* change = dynamic_cast<const cChangeSoldiersProperty*>(aura->affector.Get());
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->influence, gGame.VlivTypes[4].Get());
  // A row naming an influence the table does not have gives no aura.
  row.Id_Vliv = 9;
  ApplyUpgradeToSoldier(&row, unit.soldier);
  EXPECT_EQ(unit.deployers.size(), 1u);
  // The aura refers to a row of the test's own table, so it is removed before the saved table
  // replaces that one.
  unit.deployers.clear();
  gGame.VlivTypes = std::move(savedRows);
  gGame.VlivTypeCount = savedCount;
}

TEST_F(UpgradeResearchTest, APerkGrantedOnlyOnceStaysAtOne) {
  gGame.PerkTypes[2]->Only_one = 1;
  cUnit& unit = AddSoldier(330, 30, 30, 12, owner);
  // One more than the number of perk types, because Perks is indexed by perk Id; make_unique
  // starts all the counters at 0.
  unit.soldier->PerkCount = gGame.PerkTypeCount + 1;
  unit.soldier->Perks = std::make_unique<int32_t[]>(static_cast<size_t>(unit.soldier->PerkCount));
  cUpgradeType once, repeated;
  once.Id_Perk = 2;
  repeated.Id_Perk = 3;
  for (int i = 0; i < 3; ++i) {
    ApplyUpgradeToSoldier(&once, unit.soldier);
    ApplyUpgradeToSoldier(&repeated, unit.soldier);
  }
  // Three grants each: the Only_one perk stops at 1, the ordinary one counts to 3.
  EXPECT_EQ(unit.soldier->Perks[2], 1);
  EXPECT_EQ(unit.soldier->Perks[3], 3);
}

TEST_F(UpgradeResearchTest, TheResearchNativeStartsAtALiveBuildingOnly) {
  cUpgradeType& row = UpgradeRow(40);
  // The native can be called by name once the row's members are registered.
  RegisterUpgradeRowMembers(&row);
  EXPECT_EQ(row.members.size(), 34u);
  using fixtures::Args;
  using fixtures::Int;
  EXPECT_EQ(fixtures::CallMember(row, "Research", Args({})).intValue, 0);
  // 700 is the house and would be accepted alone, so it is the second argument that makes the call
  // fail.
  EXPECT_EQ(fixtures::CallMember(row, "Research", Args({Int(700), Int(1)})).intValue, 0);
  EXPECT_EQ(owner->UpgradeStates.Get(40), kStateNeedsResearch);
  // Puts a living unit that is not a building at 300, for the list below.
  AddSoldier(300, 30, 30, 12, owner);
  // Zero, a negative number, two large ones, the soldier, and the neighbour of the house's own
  // number. Each must answer 0 without touching the state.
  for (int32_t id : {0, -4, 1000, 5000, 300, 699})
    EXPECT_EQ(fixtures::CallMember(row, "Research", Args({Int(id)})).intValue, 0) << id;
  EXPECT_EQ(owner->UpgradeStates.Get(40), kStateNeedsResearch);
  // The text is converted to the number 700, so the call succeeds with 1 and starts the research.
  EXPECT_EQ(fixtures::CallMember(row, "Research", Args({fixtures::Text("700")})).intValue, 1);
  EXPECT_EQ(owner->UpgradeStates.Get(40), kStateResearching);
}

} // namespace

}  // namespace research_tests
