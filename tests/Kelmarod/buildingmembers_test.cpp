// The building's script members: the table filled at the first look-up, values bound to the
// building, its rows and its unit, and the natives of production, the group, the rally point,
// the commander, change of type and the town.
#include "researchworld.h"

#include "Kelmarod/herotype.h"
#include "SGO/netobjectcreationspeci.h"
#include "fixtures/nativecalls.h"
#include "scripting/arrays.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "utils/appservices.h"

#include <set>
#include <string>
#include <vector>

namespace buildingmembers_tests {

namespace {

using fixtures::Args;
using fixtures::Float;
using fixtures::Int;
using fixtures::Object;
using fixtures::Text;

// Row 3 of the person types. SetUp fills it, so NewUnit and SetProductionQuene accept it, while
// the unfilled rows 0 and 200 are refused.
constexpr int32_t kWalker = 3;

// Fixture for the script side of one building. The tests reach it as a script would: a member is
// looked up by its identifier object, then evaluated, assigned or called, and the effect is
// checked on the C++ fields of the building, its unit (house) and its town.
struct BuildingMembersTest : ResearchWorldTest {
  cHouse* building = nullptr;

  void SetUp() override {
    ResearchWorldTest::SetUp();
    sObjectDefinition* standing = &map.Define(950, 3, false, 1, 1);
    // The person row has to be complete before a test makes a soldier or a hero of it, so its
    // animations, production time and type are set here once for all tests.
    cPersonType& row = map.DefinePersonType(kWalker);
    for (sObjectDefinition*& def : row.AnimGroups[kAnimStand].defs)
      def = standing;
    row.base.properties[5] = 10; // Doba
    row.Type = 8;
    building = house->building;
    building->buildingType->Doba = 100;
    building->buildingType->Zivotu = 400;
    building->buildingType->DoorRT = 2;
    // 100 is the counter of a finished building, the value DokonciBudovu brings it to. Tests about
    // construction lower it to 40 themselves.
    building->info[0].buildCounter = 100;
    gGame.Overlay.CommandMode = 0;
  }
  // The timers and the command mode belong to the global gGame and outlive the fixture, so both
  // are put back here. The unit's timer pointer is cleared before the base fixture takes the world
  // down, so that it no longer names a timer a test has put in the slot.
  void TearDown() override {
    gGame.Timers.DeactivateAll();
    gGame.Timers.AdvanceGameTime(0, 0);
    house->timer = nullptr;
    gGame.Overlay.CommandMode = 0;
    ResearchWorldTest::TearDown();
  }

  // The key wraps the identifier object, not its text. The answer comes back unresolved: a bound
  // field is a variable object that still has to be evaluated, whereas a plain value such as Type
  // can be read from the constant directly.
  ScriptConstant Lookup(MemberName name) {
    ScriptConstant key(cRefPtr<ScriptObject>(MemberId(name)), false);
    ScriptConstant result;
    building->GetSubobject(nullptr, &result, &key);
    return result;
  }
  // Reads a member bound to a variable. One that is missing or is no variable leaves the default
  // constant untouched, so a result of 0 alone does not prove that the member exists.
  int32_t Read(MemberName name) {
    auto* variable = dynamic_cast<ScriptVariable*>(Lookup(name).objectValue.Get());
    ScriptConstant value;
    if (variable != nullptr)
      variable->Evaluate(nullptr, &value);
    return value.intValue;
  }
  // The text counterpart of Read. The marker "(none)" keeps a member that gives no string apart
  // from one that gives an empty string.
  std::string ReadText(MemberName name) {
    auto* variable = dynamic_cast<ScriptVariable*>(Lookup(name).objectValue.Get());
    ScriptConstant value;
    if (variable != nullptr)
      variable->Evaluate(nullptr, &value);
    return value.type == kValueString ? std::string(value.stringValue) : std::string("(none)");
  }
  // An empty list is passed on as a null argument array, not as an array of length zero, so a call
  // without values tests how the native deals with having no arguments at all.
  ScriptConstant Call(MemberName name, std::vector<ScriptConstant> values = {}) {
    Lookup(name); // fills the table when it is empty
    return fixtures::CallMember(*building, name, values.empty() ? nullptr : Args(values));
  }
};

TEST_F(BuildingMembersTest, TheTableIsFilledAtTheFirstLookUpWithEveryBuildingMember) {
  // Set before the first look-up, because that look-up fills the table and later ones find it
  // already registered.
  building->buildingType->Race = &gGame.Races[1];
  EXPECT_TRUE(building->members.empty());
  EXPECT_EQ(Lookup("Type").intValue, 2);
  EXPECT_TRUE(building->membersRegistered);
  // Every name the registry files under the building.
  std::set<ScriptNonspecId*> expected;
  for (ScriptNonspecId* key : MemberKeys(MemberTable::cHouse))
    expected.insert(key);
  // The fixed count catches a change of the registry itself. Comparing the two sets alone would
  // still pass if a name vanished from both the registry and the table.
  EXPECT_EQ(expected.size(), 42u);
  std::set<ScriptNonspecId*> registered;
  for (const auto& entry : building->members)
    registered.insert(static_cast<ScriptNonspecId*>(entry.first.objectValue.Get()));
  EXPECT_EQ(registered, expected);
  // The set comparison above already decides the test; this loop adds a readable line for each
  // missing key.
  for (ScriptNonspecId* key : expected)
    EXPECT_EQ(registered.count(key), 1u) << key->Describe();

  // A change of type empties the table; the next look-up fills it again.
  building->ChangeType(6);
  // The flag drops with the table, so the next look-up registers the members again and binds them
  // to the new type: the name read is that of row 6. Id is the slot of the unit and not the number
  // of the type, so it stays the same.
  EXPECT_FALSE(building->membersRegistered);
  EXPECT_EQ(ReadText("Name"), "Dum6");
  EXPECT_EQ(Read("Id"), kHouseSlot);
  EXPECT_EQ(Read("PoziceX"), 20);
}

TEST_F(BuildingMembersTest, DuringConstructionZivotuIsTheCurrentAndCZivotuTheFullValue) {
  building->info[0].buildCounter = 40;
  // Consistent with the counter: 40 percent of the type's 400 hit points are 160. Since the
  // current and the full value differ, a mix-up of the two members would show.
  building->info[0].hitPoints = 160;
  EXPECT_EQ(Read("Zivotu"), 160);
  EXPECT_EQ(Read("CZivotu"), 400);
  EXPECT_EQ(Read("VeVystavbe"), 40);
  // Assignments reach the building's fields.
  auto* variable = dynamic_cast<ScriptVariable*>(Lookup("Penize").objectValue.Get());
  // Without this stop a failed look-up would be dereferenced two lines on.
  ASSERT_NE(variable, nullptr);
  const ScriptConstant value = Int(75);
  variable->SetValue(nullptr, &value);
  EXPECT_EQ(building->money, 75);
}

TEST_F(BuildingMembersTest, ChangeBuildTakesOnlyAFilledRow) {
  gGame.BuildingTypes[8] = AdoptRef(new cBuildingType); // a row with Id 0
  // Row 8 exists but has Id 0, and 500 and -1 are no usable row numbers. The native answers 0 here
  // and also after a successful change, so only the type and the name below tell whether anything
  // happened.
  for (int32_t empty : {8, 9, 500, -1})
    ExpectInteger(Call("ChangeBuild", {Int(empty)}), 0);
  EXPECT_EQ(building->buildingType->Id, kHouseType);
  EXPECT_EQ(ReadText("Name"), "Dum5");
  // Text is taken as a number, so "7" selects row 7. The name read afterwards comes from a table
  // filled again for the new type.
  ExpectInteger(Call("ChangeBuild", {Text("7")}), 0);
  EXPECT_EQ(building->buildingType->Id, 7);
  EXPECT_EQ(ReadText("Name"), "Dum7");
}

TEST_F(BuildingMembersTest, TheGroupEntriesTakeAnySlotOfTheTableAndAnswerOnlyTheirIndexes) {
  cUnit& soldier = AddSoldier(30, 25, 25, kWalker, owner);
  ExpectInteger(Call("SetSoldierInMyGroup", {Int(3), Int(30)}), 1);
  // The getter answers the unit (cUnit), although the entry itself holds the unit's soldier part,
  // as the last check of this test shows.
  ScriptConstant got = Call("GetSoldierInMyGroup", {Int(3)});
  EXPECT_EQ(got.type, kValueObject);
  EXPECT_EQ(got.objectValue.Get(), &soldier);
  // Indexes just outside the group: 12 is one past the last entry and -1 lies before the first.
  // Both give the integer 0 instead of an object.
  for (int32_t i : {12, -1})
    ExpectInteger(Call("GetSoldierInMyGroup", {Int(i)}), 0);
  ExpectInteger(Call("GetSoldierInMyGroup"), 0);
  // The building's own slot is taken, though no soldier stands there; a slot outside the table
  // and a missing argument are refused.
  ExpectInteger(Call("SetSoldierInMyGroup", {Int(4), Int(kHouseSlot)}), 1);
  ExpectInteger(Call("GetSoldierInMyGroup", {Int(4)}), 0);
  ExpectInteger(Call("SetSoldierInMyGroup", {Int(5), Int(5000)}), 0);
  // Here the slot is good and the index is not; in the call before it was the other way round, so
  // each check is tested alone.
  ExpectInteger(Call("SetSoldierInMyGroup", {Int(12), Int(30)}), 0);
  ExpectInteger(Call("SetSoldierInMyGroup", {Int(3)}), 0);
  // The refused call with index 3 and no slot must leave the earlier entry as it was.
  EXPECT_EQ(building->myGroup[3], soldier.soldier);
}

TEST_F(BuildingMembersTest, SetTargetPicksWithTheMouseOrSetsTheRallyPoint) {
  // With one argument or none the native only chooses the command mode: no argument and 1 give
  // mode 6, while 0 and 2 give mode 0.
  const struct {
    std::vector<ScriptConstant> arguments;
    int32_t mode;
  } cases[] = {{{}, 6}, {{Int(0)}, 0}, {{Int(1)}, 6}, {{Int(2)}, 0}};
  for (const auto& c : cases) {
    // Starts from 3, which is neither of the expected modes, so a call that leaves the mode alone
    // fails in every case.
    gGame.Overlay.CommandMode = 3;
    ExpectInteger(Call("SetTarget", c.arguments), 1);
    EXPECT_EQ(gGame.Overlay.CommandMode, c.mode);
  }
  gGame.Overlay.CommandMode = 3;
  // Two arguments are a position and go to the rally point, with "34" converted to 34. The mode
  // must stay at 3, since nothing is left to pick with the mouse.
  ExpectInteger(Call("SetTarget", {Int(12), Text("34")}), 1);
  EXPECT_EQ(building->rallyPoint[0], 12);
  EXPECT_EQ(building->rallyPoint[1], 34);
  EXPECT_EQ(gGame.Overlay.CommandMode, 3);
}

TEST_F(BuildingMembersTest, TheCommanderIsNeverSetSoVelitelAnswersZeroAndTheEscapeDoesNothing) {
  ExpectInteger(Call("Velitel"), 0);
  Call("VelitelEscape");
  EXPECT_EQ(building->commander, nullptr);
  // A commander set by hand leaves by the door and is forgotten.
  cUnit& soldier = AddSoldier(30, 25, 25, kWalker, owner);
  // Set on the field directly, so that both natives have a commander to work on.
  building->commander = soldier.soldier;
  EXPECT_EQ(Call("Velitel").objectValue.Get(), &soldier);
  Call("VelitelEscape");
  EXPECT_EQ(building->commander, nullptr);
  // The sum accepts the way out in either list, orders or commands; the test only asks that the
  // soldier was given something to do.
  EXPECT_GT(soldier.orders.count + soldier.commands.count, 0);
}

TEST_F(BuildingMembersTest, VybuchExplodesTheBuildingOnce) {
  // Out of sight the building keeps its look, and with it its part, after the explosion.
  house->flags |= kUnitFrozenLook;
  Call("Vybuch");
  EXPECT_FALSE(house->IsAlive());
  EXPECT_TRUE(building->exploded);
  EXPECT_EQ(building->info[0].damage, 0) << "the explosion itself deals no damage";
}

TEST_F(BuildingMembersTest, TheOwnerTheTownAndTheTypeRow) {
  EXPECT_EQ(Call("GetPlayer").objectValue.Get(), owner);
  EXPECT_EQ(Call("GetTown").objectValue.Get(), town);
  EXPECT_EQ(Call("GetBuild").objectValue.Get(), building->buildingType);
  // The town is still set at this point, so the null answer can only come from the player being
  // out of use. The town is taken away afterwards for the check of GetTown.
  owner->InUse = 0;
  EXPECT_EQ(Call("GetPlayer").objectValue.Get(), nullptr);
  building->info[0].town = nullptr;
  EXPECT_EQ(Call("GetTown").objectValue.Get(), nullptr);
}

TEST_F(BuildingMembersTest, SetTownMovesTheBuildingAndItsCounts) {
  // Bits 2 and 9, that is 4 + 512 = 516. TagHouseCounts is indexed by bit number, so the house
  // counts in entries 2 and 9 of its town. The tag is set before AddHouse, which puts the house on
  // the first town's list.
  building->buildingType->tag = (1u << 9) | (1u << 2);
  town->AddHouse(kHouseSlot);
  cTown& other = map.AddTown(2, 1);
  ExpectInteger(Call("SetTown", {Object(&other)}), 0);
  // The town is held twice, in the building's info and in its reference, and both have to follow
  // the move.
  EXPECT_EQ(building->info[0].town, &other);
  EXPECT_EQ(building->townRef.Get(), &other);
  EXPECT_EQ(town->Houses.count(kHouseSlot), 0u);
  EXPECT_EQ(other.Houses.count(kHouseSlot), 1u);
  EXPECT_EQ(town->TagHouseCounts[2], 0);
  EXPECT_EQ(other.TagHouseCounts[2], 1);
  EXPECT_EQ(other.TagHouseCounts[9], 1);
  EXPECT_EQ(owner->BuildingsChanged, 1) << "a storehouse starts the mine planning anew";
  EXPECT_EQ(gWorld.buildingsChanged, 1);
  // Anything but a town moves nothing.
  ExpectInteger(Call("SetTown", {Int(1)}), 0);
  ExpectInteger(Call("SetTown"), 0);
  EXPECT_EQ(building->info[0].town, &other);
}

TEST_F(BuildingMembersTest, NewUnitQueuesWithFlag0AndMakesAtOnceOtherwise) {
  // A research timer in the slot: flag 0 only appends.
  cGameTimer* research = gGame.Timers.CreateTimer(50, &UpgradeResearched, 1);
  research->tag = 20;
  house->timer = research;
  ExpectInteger(Call("NewUnit", {Int(kWalker), Int(0)}), 0);
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{kWalker}));
  EXPECT_EQ(house->timer, research);
  // Setting a queue with the same first entry keeps the research timer: the emergency save
  // tells of the foreign timer in the production slot.
  int saves = 0;
  // A lambda can use a static without capturing it, so the saver can stay captureless and still
  // count into the local variable. The pointer is assigned separately because a static is
  // initialised only once.
  static int* counter = nullptr;
  counter = &saves;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++*counter; }});
  cRefPtr<ScriptNormalArray> same = AdoptRef(new ScriptNormalArray);
  same->SetElement(0, Int(kWalker));
  ExpectInteger(Call("SetProductionQuene", {Object(same)}), 1);
  // Removed before the function ends, since the saver writes through a pointer to a local
  // variable.
  SetEmergencySaver({});
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(house->timer, research);
  // Frees the slot. With the research timer gone, the next NewUnit can start a production timer of
  // its own.
  house->timer = nullptr;
  // Both arguments are converted: "3" becomes type 3, and 0.5 is cut to flag 0, so this call
  // queues too and the queue grows to two entries.
  ExpectInteger(Call("NewUnit", {Text("3"), Float(0.5f)}), 0);
  EXPECT_TRUE(building->HasProductionTimer()) << "a later NewUnit starts production";
  EXPECT_EQ(building->productionQueue.size(), 2u);

  // Flag 1 (the default) asks for the person at once with the automatic grouping off.
  ExpectInteger(Call("NewUnit", {Int(kWalker)}), 0);
  // The person is not there yet when the call returns: what exists is one pending creation
  // request, whose creator carries the grouping switch.
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto* soldier = dynamic_cast<const NSld*>(gPendingNetCreations.front()->creator.Get());
  ASSERT_NE(soldier, nullptr);
  EXPECT_FALSE(soldier->grouping);
  EXPECT_TRUE(gGame.UnitCreation);
  // An unfilled person type makes and queues nothing.
  for (int32_t type : {0, 200})
    ExpectInteger(Call("NewUnit", {Int(type), Int(0)}), 0);
  // Neither the queue nor the pending requests may have grown, so the refused types left both ways
  // of making a unit alone.
  EXPECT_EQ(building->productionQueue.size(), 2u);
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
}

TEST_F(BuildingMembersTest, TheProductionQueueAsAnArray) {
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  // The three elements differ in kind on purpose: an integer, a text and a float. Each is
  // converted to a type number, with 3.9 cut to 3, which gives the queue 3, 4, 3.
  array->SetElement(0, Int(kWalker));
  array->SetElement(1, Text("4"));
  array->SetElement(2, Float(3.9f));
  ExpectInteger(Call("SetProductionQuene", {Object(array)}), 1);
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{3, 4, 3}));
  ScriptConstant got = Call("GetProductionQuene");
  auto* answer = ScriptCast<ScriptNormalArray>(got.objectValue.Get());
  ASSERT_NE(answer, nullptr);
  ASSERT_EQ(answer->Count(), 3u);
  ScriptConstant element;
  ASSERT_TRUE(answer->GetElement(1, &element));
  // The second element went in as the text "4" and comes back as an integer, because the answer is
  // built from the queue and not from the array passed in.
  ExpectInteger(element, 4);
  // An empty array stops production; a value that is no array changes nothing.
  ExpectInteger(Call("SetProductionQuene", {Object(AdoptRef(new ScriptNormalArray))}), 0);
  EXPECT_EQ(house->timer, nullptr);
  // Filled by hand after the empty array has stopped production, so that the refused call has
  // something it could spoil.
  building->productionQueue = {kWalker};
  ExpectInteger(Call("SetProductionQuene", {Int(3)}), 0);
  EXPECT_EQ(building->productionQueue, (std::list<int32_t>{kWalker}));
}

TEST_F(BuildingMembersTest, NewVelitelMakesTheHeroAtTheDoorAtOnce) {
  const int32_t savedCount = gGame.HeroTypeCount;
  // The hero table is global. Its rows are moved aside for this test and put back at the end
  // together with their count, which has to match them.
  std::unique_ptr<cRefPtr<cHeroType>[]> saved = std::move(gGame.HeroTypes);
  MakeRuleRows(gGame.HeroTypes, gGame.HeroTypeCount, 2);
  gGame.HeroTypes[1]->Person = gGame.PersonTypes[kWalker].Get();
  MapCoord door, front;
  // Asked before the hero is made, so the expected cell is the one found while nobody stands at
  // the door.
  ASSERT_TRUE(building->GetDoorCell(kWalker, door, front, 0));
  // No row behind the id (the unfilled row 0, a row without a person, one outside the table):
  // nothing is made.
  for (int32_t id : {0, 2, 9})
    ExpectInteger(Call("NewVelitel", {Int(id)}), 0);
  ScriptConstant made = Call("NewVelitel", {Int(1), Int(5)});
  ASSERT_EQ(made.type, kValueObject);
  auto* hero = static_cast<cUnit*>(made.objectValue.Get());
  ASSERT_NE(hero->soldier, nullptr);
  EXPECT_EQ((MapCoord{hero->cellX, hero->cellY}), door);
  EXPECT_EQ(hero->soldier->HomeTown, town);
  EXPECT_EQ(hero->soldier->OwnerPlayer, owner);
  EXPECT_GT(hero->orders.count, 0) << "sent to the front of the door";
  // NewVelitel also puts the hero into group 9. The group's selection and the unit's own flag for
  // that group both record it and have to agree.
  EXPECT_TRUE(gGame.Groups[9].Defined);
  EXPECT_TRUE(gGame.Groups[9].Ovl.IsSelected(static_cast<int32_t>(hero->slotIndex)));
  EXPECT_EQ(hero->flags10[9], 1);
  // The groups are global too; the hero's slot must not stay selected for later tests.
  gGame.Groups[9].Ovl.Selection.clear();
  gGame.Groups[9].Defined = false;
  // Without an owner no hero comes.
  building->info[0].town = nullptr;
  ExpectInteger(Call("NewVelitel", {Int(1)}), 0);
  gGame.HeroTypes = std::move(saved);
  gGame.HeroTypeCount = savedCount;
}

TEST_F(BuildingMembersTest, DokonciBudovuFinishesConstruction) {
  building->info[0].buildCounter = 40;
  Call("DokonciBudovu");
  EXPECT_EQ(building->info[0].buildCounter, 100);
}

} // namespace

}  // namespace buildingmembers_tests
