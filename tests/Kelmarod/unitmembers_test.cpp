// The unit's script members: the map built at the first look-up from the move, the part's
// members and the members every unit has; the property keys, importance, the move, death and
// removal, and the recorded cell.
#include "Kelmarod/house.h"
#include "Kelmarod/racetypes.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "soldierworld.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace unitmembers_tests {

namespace {

using fixtures::Args;
using fixtures::Float;
using fixtures::Int;
using fixtures::Text;

// Fixture that reaches a unit's members the way a script does: Lookup turns a name into the
// registry's id object and asks GetSubobject, which builds the unit's map on first use, and Call
// runs the function found there. Keys reads the finished map directly, so a test can check which
// members a soldier, a building or a plain object received.
struct UnitMembersTest : SoldierWorld {
  ScriptConstant Lookup(cUnit& of, MemberName name) {
    ScriptConstant key(cRefPtr<ScriptObject>(MemberId(name)), false);
    ScriptConstant result;
    of.GetSubobject(nullptr, &result, &key);
    return result;
  }
  // Works on the fixture's own unit only. The look-up comes first because the map stays empty
  // until then, and an empty value list is passed on as null, so "no argument" differs from an
  // argument of 0, a difference Smrt depends on.
  ScriptConstant Call(MemberName name, std::vector<ScriptConstant> values = {}) {
    Lookup(*unit, name);
    return fixtures::CallMember(*unit, name, values.empty() ? nullptr : Args(values));
  }
  // Collects the id objects by address, so two keys are equal only when they are the same registry
  // entry. The cast is unchecked and relies on every key of the map holding a ScriptNonspecId.
  static std::set<ScriptNonspecId*> Keys(const cUnit& of) {
    std::set<ScriptNonspecId*> keys;
    for (const auto& entry : of.members)
      keys.insert(static_cast<ScriptNonspecId*>(entry.first.objectValue.Get()));
    return keys;
  }
  // Places a unit with a building part at 20, 20 and sets the part's back link and its type by
  // hand. The name differs from the one type 6 gets later, so a test can tell which type a binding
  // reads.
  cUnit& Building(int32_t slot) {
    cUnit& placed = map.JoinWorldList(map.PlaceUnit(slot, 20, 20, nullptr, fixtures::TestMap::Part::Building));
    placed.building->unit = &placed;
    placed.building->buildingType = &map.DefineBuildingType(5, nullptr);
    placed.building->buildingType->Name = "Kovarna";
    return placed;
  }
};

TEST_F(UnitMembersTest, TheFirstLookUpBuildsTheMapAndTheSecondFindsItBuilt) {
  EXPECT_EQ(unit->membersBuilt, 0);
  const ScriptConstant first = Lookup(*unit, "Zivotu");
  EXPECT_EQ(unit->membersBuilt, 1);
  const size_t size = unit->members.size();
  // Compared by address below: a map rebuilt on each look-up could give an equal value in another
  // object.
  const ScriptConstant second = Lookup(*unit, "Zivotu");
  EXPECT_EQ(first.objectValue.Get(), second.objectValue.Get()) << "the same bound value";
  EXPECT_EQ(unit->members.size(), size);
  ExpectInteger(Lookup(*unit, "Type"), 1);
  EXPECT_EQ(unit->text, "(CUnit,Soldier)");

  // A soldier's map: the move, the soldier's members and the common ones, and nothing of a
  // building; every key is one the registry files under the unit.
  const std::set<ScriptNonspecId*> keys = Keys(*unit);
  // This loop catches a key put into the map that the registry does not list for cUnit; the two
  // loops after it check chosen keys that must be there and chosen keys that must not.
  const auto registry = MemberKeys(MemberTable::cUnit);
  for (ScriptNonspecId* key : keys)
    EXPECT_NE(std::find(registry.begin(), registry.end(), key), registry.end()) << key->Describe();
  for (ScriptNonspecId* key : {MemberId("MoveTo"), MemberId("typAI"), MemberId("IsVisible"), MemberId("Town"),
                               MemberId("Imortal"), MemberId("AIEnabled"), MemberId("Smrt"),
                               MemberId("SetAttackNoMove"), MemberId("Id")})
    EXPECT_EQ(keys.count(key), 1u) << key->Describe();
  for (ScriptNonspecId* key : {MemberId("NewUnit"), MemberId("VeVystavbe"), MemberId("Vybuch")})
    EXPECT_EQ(keys.count(key), 0u) << key->Describe();

  // Creation and the record's reuse clear the map; the next look-up builds it anew.
  unit->ClearMembers();
  EXPECT_EQ(unit->membersBuilt, 0);
  ExpectInteger(Lookup(*unit, "Type"), 1);
  // The same size as after the first build shows that clearing and rebuilding neither loses a
  // member nor adds one twice.
  EXPECT_EQ(unit->members.size(), size);
}

// The part decides the map: a soldier answers Type with 1, a building with 2, and a unit with
// neither part has no Type member at all but can still be told to move.
TEST_F(UnitMembersTest, ABuildingIsType2AndAPlainObjectHasNoType) {
  cUnit& house = Building(30);
  ExpectInteger(Lookup(house, "Type"), 2);
  EXPECT_EQ(house.text, "(CUnit,House)");
  const std::set<ScriptNonspecId*> keys = Keys(house);
  for (ScriptNonspecId* key : {MemberId("NewUnit"), MemberId("VeVystavbe"), MemberId("MoveTo"), MemberId("Smrt")})
    EXPECT_EQ(keys.count(key), 1u) << key->Describe();
  for (ScriptNonspecId* key : {MemberId("typAI"), MemberId("IdRace")})
    EXPECT_EQ(keys.count(key), 0u) << key->Describe();
  // A change of type leaves no stale binding behind in the unit's map either.
  map.DefineBuildingType(6, nullptr).Name = "Pila";
  house.building->info[0].buildCounter = house.building->buildingType->Doba;
  house.building->ChangeType(6);
  // The map was already built while the building had type 5, so a binding kept from then would
  // still give "Kovarna". The look-up gives the bound variable, not its text; Evaluate reads the
  // current value through it.
  auto* name = dynamic_cast<ScriptVariable*>(Lookup(house, "Name").objectValue.Get());
  ASSERT_NE(name, nullptr);
  ScriptConstant value;
  name->Evaluate(nullptr, &value);
  EXPECT_EQ(std::string(value.stringValue), "Pila");

  // Placed without a part, so only the members that need neither a soldier nor a building can be
  // bound.
  cUnit& thing = map.PlaceUnit(31, 5, 5, nullptr);
  Lookup(thing, "GetTimer");
  EXPECT_EQ(thing.membersBuilt, 1);
  const std::set<ScriptNonspecId*> plain = Keys(thing);
  EXPECT_EQ(plain.count(MemberId("Type")), 0u);
  EXPECT_EQ(plain.count(MemberId("MoveTo")), 1u);
  EXPECT_EQ(plain.size(), 14u) << "the move and the thirteen common members";
}

// A key is turned into text before it is stored: the integer 5 and the text "5" name one property,
// while the float 1.5 is filed under "1.500000" and the text "1.5" finds nothing. A property that
// was never set reads as integer 0.
TEST_F(UnitMembersTest, PropertyKeysAreTextsIntegersInDecimalAndFloatsWithSixDecimals) {
  ExpectInteger(Call("GetProperty", {Text("nikdy")}), 0);
  ExpectInteger(Call("SetProperty", {Int(5), Int(77)}), 0);
  ExpectInteger(Call("GetProperty", {Text("5")}), 77);
  Call("SetProperty", {Float(1.5f), Text("pul")});
  EXPECT_EQ(Call("GetProperty", {Text("1.500000")}).stringValue, "pul");
  ExpectInteger(Call("GetProperty", {Text("1.5")}), 0);
}

// Properties are kept in the unit record itself, so without the clearing the next unit in the slot
// would inherit HERO0 = 12.
TEST_F(UnitMembersTest, AClearedSlotForgetsTheLastUnitsProperties) {
  Call("SetProperty", {Text("HERO0"), Int(12)});
  ExpectInteger(Call("GetProperty", {Text("HERO0")}), 12);
  unit->Clear();
  EXPECT_TRUE(unit->properties.empty());
  ExpectInteger(Call("GetProperty", {Text("HERO0")}), 0);
}

// Both setters answer with the value now in force. An importance of 7 is refused and the old 1
// comes back, while the text "2" is converted and taken. SetAttackNoMove stores a flag, so 5
// becomes 1.
TEST_F(UnitMembersTest, ImportanceKeepsValuesOutsideItsRange) {
  unit->importance = 1;
  ExpectInteger(Call("SetImportance", {Int(7)}), 1);
  EXPECT_EQ(unit->importance, 1u);
  ExpectInteger(Call("SetImportance", {Text("2")}), 2);
  ExpectInteger(Call("SetAttackNoMove", {Int(5)}), 1);
  EXPECT_EQ(unit->behaviour.attackNoMove, 1);
  ExpectInteger(Call("SetAttackNoMove", {Int(0)}), 0);
}

TEST_F(UnitMembersTest, MoveToOrdersAWalkUnlessTheGameIsTurnBased) {
  // Picks the orders with code 18 out of all recorded ones and keeps their first argument, the
  // target cell.
  auto walks = [&] {
    std::vector<uint32_t> cells;
    for (const Record& record : Orders())
      if (std::get<0>(record) == 18)
        cells.push_back(std::get<1>(record));
    return cells;
  };
  ExpectInteger(Call("MoveTo", {Int(14), Text("22")}), 1);
  // The cell is packed with x in the low 16 bits and y in the high ones: 14 + 22 * 65536 =
  // 1441806.
  EXPECT_EQ(walks(), (std::vector<uint32_t>{14u | 22u << 16}));
  gGame.TurnMode = true;
  // The call still answers 1 in a turn-based game, so a script cannot tell from the result that no
  // order was given; the unchanged list shows it. The mode is put back at once because gGame is
  // shared.
  ExpectInteger(Call("MoveTo", {Int(3), Int(4)}), 1);
  gGame.TurnMode = false;
  EXPECT_EQ(walks(), (std::vector<uint32_t>{14u | 22u << 16}));
}

TEST_F(UnitMembersTest, SmrtKillsThroughDamageAndWithAnArgumentRemovesAtOnce) {
  soldier->CurrentProps.properties[2] = soldier->BaseProps.properties[2] = 100;
  Call("Smrt");
  EXPECT_LE(soldier->CurrentProps.properties[2], 0) << "a killing hit";

  cUnit& other = AddSoldier(13, 12, 20, kFighter);
  // Call serves only the fixture's unit, so this second soldier's map has to be built by hand
  // before CallMember can use it.
  Lookup(other, "Smrt");
  EXPECT_TRUE(other.IsAlive());
  fixtures::CallMember(other, "Smrt", Args({Int(0)}));
  EXPECT_FALSE(other.IsAlive()) << "even 0 removes the unit";
}

// The write changes cellX alone: the unit stays registered as before in cell 10, 20, and cell 15,
// 20 does not get its slot number. A real move therefore cannot be made by assigning PoziceX.
TEST_F(UnitMembersTest, AssigningPoziceXMovesOnlyTheRecordedCell) {
  const int16_t occupant = map.Cell(10, 20).contents.occupant;
  auto* x = dynamic_cast<ScriptVariable*>(Lookup(*unit, "PoziceX").objectValue.Get());
  ASSERT_NE(x, nullptr);
  const ScriptConstant value = Int(15);
  x->SetValue(nullptr, &value);
  EXPECT_EQ(unit->cellX, 15);
  EXPECT_EQ(map.Cell(10, 20).contents.occupant, occupant);
  EXPECT_NE(map.Cell(15, 20).contents.occupant, static_cast<int16_t>(kSlot));
}

} // namespace

}  // namespace unitmembers_tests
