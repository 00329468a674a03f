// The soldier's script members: the 94 bindings and when they are made, the natives that read
// and set soldier state, the command-mode natives, and the orders the natives queue, as the
// records in the unit's order queue.
#include "Kelmarod/soldier.h"

#include "Kelmarod/house.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/soldierchanges.h"
#include "scripting/nativevariable.h"
#include "soldierworld.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace soldiermembers_tests {

namespace {

using fixtures::Float;
using fixtures::Int;
using fixtures::MemberValue;
using fixtures::Object;
using fixtures::Text;

// The x coordinate takes the low 16 bits and y the high 16, so (4, 5) is 0x50004. Both must lie in
// 0 to 65535; a negative x would fill the upper half with ones and destroy y. The casts come
// before the shift, so that it is done on an unsigned number.
uint32_t Packed(int32_t x, int32_t y) { return static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16; }

struct SoldierMembersTest : SoldierWorld {
  cRefPtr<cTown> town;

  void SetUp() override {
    SoldierWorld::SetUp();
    town = &map.AddTown(1, 1);
    // Set before any member is looked up, because the counted town reference that scripts see is
    // made from this pointer at the time of binding.
    soldier->HomeTown = town.Get();
  }

  // The member found through the soldier's own lookup.
  ScriptConstant Lookup(MemberName name) {
    ScriptConstant key(cRefPtr<ScriptObject>(MemberId(name)), false);
    ScriptConstant result;
    soldier->GetSubobject(nullptr, &result, &key);
    return result;
  }
  // The assertion ends only this helper, not the calling test. A member that is no variable is
  // reported as a failure and stays unchanged, and the test goes on.
  void Assign(MemberName name, const ScriptConstant& value) {
    auto* variable = dynamic_cast<ScriptVariable*>(Lookup(name).objectValue.Get());
    ASSERT_NE(variable, nullptr);
    variable->SetValue(nullptr, &value);
  }
  int32_t Read(MemberName name) {
    auto* variable = dynamic_cast<ScriptVariable*>(Lookup(name).objectValue.Get());
    ScriptConstant value;
    if (variable != nullptr)
      variable->Evaluate(nullptr, &value);
    return value.intValue;
  }
  // A building standing at the cell.
  cUnit& Building(int32_t slot, int32_t x, int32_t y) {
    return map.JoinWorldList(map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Building));
  }
};

// ---- the member table ----

TEST_F(SoldierMembersTest, TheMembersAreBoundAtTheFirstLookUpAndAgainAfterAReset) {
  // A soldier that no script has touched carries no bindings. The first lookup of any name makes
  // the whole set at once, not just the member asked for.
  EXPECT_FALSE(soldier->MembersRegistered);
  EXPECT_TRUE(soldier->members.empty());
  ExpectInteger(Lookup("Type"), 1);
  EXPECT_TRUE(soldier->MembersRegistered);
  EXPECT_EQ(soldier->members.size(), 94u);
  for (const auto& [key, value] : soldier->members)
    EXPECT_NE(value.type, kValueUnspecified);
  EXPECT_EQ(soldier->Describe(), "Bodkable(cSoldier)");

  // Clears the table and the flag together. If only the entries went and the flag stayed set, the
  // next lookup would take the empty table as complete.
  soldier->ResetMembers();
  EXPECT_TRUE(soldier->members.empty());
  EXPECT_FALSE(soldier->MembersRegistered);
  Lookup("Zivotu");
  EXPECT_EQ(soldier->members.size(), 94u);
}

// Compares addresses, not values: a script write goes directly to the field. The prefix C mostly
// marks the base slot, as Zivotu is C[2] and CZivotu is B[2], but Penize and Surovina are base
// slots, and their current ones are APenize and ASurovina. PersoneId and Race point into the
// person row, not into the soldier.
TEST_F(SoldierMembersTest, EachVariableIsBoundToItsCurrentOrBaseSlotRowOrUnitField) {
  int32_t* C = soldier->CurrentProps.properties;
  int32_t* B = soldier->BaseProps.properties;
  cPersonType& person = *soldier->PersonRow;
  const struct {
    MemberName name;
    const void* field;
  } cases[] = {
      {"PersoneId", &person.Id},         {"Name", &soldier->Name},           {"Race", &person.Race->Name},
      {"IdRace", &person.Race->Id},      {"Uroven", &soldier->Uroven},       {"Zkusenost", &soldier->Zkusenost},
      {"UtocneCislo", &C[0]},            {"ObraneCislo", &C[1]},             {"Zivotu", &C[2]},
      {"CZivotu", &B[2]},                {"Mana", &C[10]},                   {"CMana", &B[10]},
      {"Cas", &C[3]},                    {"tag", &soldier->tag},             {"typAI", &soldier->TypAI},
      {"UtocneCisloHuman", &C[16]},      {"UtocneCisloUndead", &C[19]},      {"Presnost", &C[15]},
      {"Penize", &B[21]},                {"Surovina", &B[22]},               {"APenize", &C[21]},
      {"ASurovina", &C[22]},             {"CUtocneCislo", &B[0]},            {"CObraneCislo", &B[1]},
      {"CUtocneCisloAnimal", &B[17]},    {"CCas", &B[3]},                    {"CDohled", &B[4]},
      {"CPresnost", &B[15]},             {"CMaxDostrel", &B[14]},            {"CMinDostrel", &B[13]},
      {"MaxDostrel", &C[14]},            {"MinDostrel", &C[13]},             {"Dohled", &C[4]},
      {"ObraneCisloStrel", &C[20]},      {"CObraneCisloStrel", &B[20]},      {"Pohlavi", &person.pohlavi},
      {"Body", &soldier->Bodu},          {"Face", &soldier->Face},           {"PoziceX", &unit->cellX},
      {"PoziceY", &unit->cellY},         {"PocatecniPoziceX", &unit->behaviour.pairs[0][0]},
      {"PocatecniPoziceY", &unit->behaviour.pairs[0][1]},                    {"Remeslo", &person.Remeslo},
      {"Id", &unit->slotIndex},          {"MaxUroven", &soldier->MaxUroven}, {"Town", &soldier->HomeTownRef},
  };
  for (const auto& c : cases) {
    // The cast fails for anything but a variable with a native address, and the name of the row is
    // printed so that a wrong binding can be found in the long list.
    auto* variable = dynamic_cast<ScriptNativeVariable*>(Lookup(c.name).objectValue.Get());
    ASSERT_NE(variable, nullptr) << c.name.Index();
    EXPECT_EQ(variable->nativeAddress, c.field) << MemberIdTable::kRows[c.name.Index()].scriptName;
  }
  // The town member holds a counted reference made from the town pointer.
  EXPECT_EQ(soldier->HomeTownRef.Get(), town.Get());
  auto* townMember = dynamic_cast<ScriptVariable*>(Lookup("Town").objectValue.Get());
  ScriptConstant value;
  townMember->Evaluate(nullptr, &value);
  EXPECT_EQ(value.objectValue.Get(), town.Get());
}

TEST_F(SoldierMembersTest, LivesAndTheMaximumAreSeparateAndNoVisibleIsAFlag) {
  soldier->CurrentProps.properties[2] = 30;
  soldier->BaseProps.properties[2] = 50;
  Assign("Zivotu", Int(12));
  EXPECT_EQ(soldier->CurrentProps.properties[2], 12);
  EXPECT_EQ(soldier->BaseProps.properties[2], 50);
  // A text is converted to a number on its way into an integer field, so "80" arrives as 80.
  Assign("CZivotu", Text("80"));
  EXPECT_EQ(soldier->BaseProps.properties[2], 80);
  EXPECT_EQ(soldier->CurrentProps.properties[2], 12) << "the maximum only";

  EXPECT_EQ(Read("NoVisible"), 0);
  // Every change of the flag counts as a soldier change, a write of the same value does not.
  const uint32_t changesBefore = gSoldierChanges;
  // Whatever is not 0 is stored as 1. The value becomes an integer first, which is why 0.5 further
  // down counts as 0 and clears the flag.
  Assign("NoVisible", Int(5));
  EXPECT_EQ(soldier->BaseProps.invisible, 1);
  EXPECT_EQ(Read("NoVisible"), 1);
  EXPECT_EQ(gSoldierChanges, changesBefore + 1);
  Assign("NoVisible", Int(1));
  EXPECT_EQ(gSoldierChanges, changesBefore + 1);
  Assign("NoVisible", Float(0.5f));
  EXPECT_EQ(soldier->BaseProps.invisible, 0);
  EXPECT_EQ(gSoldierChanges, changesBefore + 2);

  ExpectInteger(Call("IsVisible"), 0);
  // NoVisible writes the base flag, but IsVisible answers from the current one. The base is 0 at
  // this point, so the 1 can only come from the current block.
  soldier->CurrentProps.invisible = 1;
  ExpectInteger(Call("IsVisible"), 1); // 1 means invisible
}

// ---- state natives ----

TEST_F(SoldierMembersTest, PerkAndNowSpellReadAndSetTheirArraysWithinTheTables) {
  // With two arguments Perks sets the entry and answers the new value, with one it only reads.
  // Indices below 0 or from kPerkCount on answer 0 and write nothing.
  ExpectInteger(Call("Perks", {Int(2), Int(7)}), 7);
  EXPECT_EQ(soldier->Perks[2], 7);
  ExpectInteger(Call("Perks", {Int(2)}), 7);
  ExpectInteger(Call("Perks", {Int(kPerkCount), Int(1)}), 0);
  ExpectInteger(Call("Perks", {Int(-1), Int(1)}), 0);

  // Unlike Perks, NowSpell answers 0 when it sets an entry, so a script has to ask again to see
  // the value.
  ExpectInteger(Call("NowSpell", {Int(5), Int(3)}), 0);
  EXPECT_EQ(soldier->SpellActive[5], 3);
  ExpectInteger(Call("NowSpell", {Int(5)}), 3);
  Call("NowSpell", {Int(6), Object(town)});
  EXPECT_EQ(soldier->SpellActive[6], 1) << "a value that is no number counts as 1";
  ExpectInteger(Call("NowSpell", {Int(kSpellCount), Int(2)}), 0);
}

TEST_F(SoldierMembersTest, OwnerHeroPersonAndTheQueueTests) {
  EXPECT_EQ(Call("GetPerson").objectValue.Get(), soldier->PersonRow);
  EXPECT_EQ(Call("GetPlayer").objectValue.Get(), gGame.Players[1].Get());
  // A player that is not in use is hidden from scripts: the answer is the number 0 and not an
  // object, although the soldier still belongs to it.
  gGame.Players[1]->InUse = 0;
  ExpectInteger(Call("GetPlayer"), 0);
  // Without a hero the answer keeps the object type and holds null, unlike GetPlayer, which
  // answers an integer. A script test for 0 would therefore not treat the two alike.
  const ScriptConstant hero = Call("Velitel");
  EXPECT_EQ(hero.type, kValueObject);
  EXPECT_EQ(hero.objectValue.Get(), nullptr);

  ExpectInteger(Call("IsStoped"), 1);
  Call("Step");
  EXPECT_EQ(Orders(), (std::vector<Record>{{6, 0, 0, 0}}));
  ExpectInteger(Call("IsStoped"), 0);
  Call("Stop");
  EXPECT_TRUE(Orders().empty());
  // A number is passed on as it is, while an argument that is no number gives 3. The call with two
  // arguments queues nothing, so just two records remain.
  Call("Smer", {Int(5)});
  Call("Smer", {Object(town)});
  Call("Smer", {Int(1), Int(2)}); // not exactly one argument
  EXPECT_EQ(Orders(), (std::vector<Record>{{12, 5, 0, 0}, {12, 3, 0, 0}}));

  unit->behaviour.SetMode(1);
  ExpectInteger(Call("IsDefend"), 0);
  // These bytes mark a patrol. Defend has to clear them as well as set mode 4, or the soldier
  // would go on walking its route. It also empties the queue, which still holds the two Smer
  // orders.
  unit->behaviour.bytes[0] = unit->behaviour.bytes[1] = 1;
  Call("Defend");
  EXPECT_EQ(unit->behaviour.mode, 4u);
  ExpectInteger(Call("IsDefend"), 1);
  EXPECT_EQ(unit->behaviour.bytes[0] + unit->behaviour.bytes[1], 0);
  EXPECT_TRUE(Orders().empty());
  Call("SetAIMode", {Int(2)});
  EXPECT_EQ(unit->behaviour.mode, 2u);
}

TEST_F(SoldierMembersTest, SetPlayerTakesOnlyAPlayerAndGivesItsResearchedSpells) {
  cPlayer& other = *gGame.Players[2];
  other.SpellStates.Allocate(kSpellCount);
  // State 3 means researched and 2 does not. A spell is given only when it is researched and one
  // of its two person fields names this soldier's person; spell 4 matches through the second
  // field.
  other.SpellStates.Set(4, 3);
  other.SpellStates.Set(5, 3);
  other.SpellStates.Set(6, 2);
  Spell(4).Id_Person2 = kFighter;
  Spell(5).Id_Person1 = kShooter; // another person type
  Spell(6).Id_Person1 = kFighter; // not researched
  Spell(4).auto_use = 1;
  Call("SetPlayer", {Object(town)});
  EXPECT_EQ(soldier->OwnerPlayer, gGame.Players[1].Get()) << "a town is no owner";
  Call("SetPlayer");
  EXPECT_EQ(soldier->OwnerPlayer, gGame.Players[1].Get());

  // Set beforehand for a spell the new owner has not researched. Changing the owner only adds
  // spells, so this entry must remain.
  soldier->SpellAvailable[9] = 1;
  Call("SetPlayer", {Object(cRefPtr<ScriptObject>(&other))});
  EXPECT_EQ(soldier->OwnerPlayer, &other);
  EXPECT_EQ(unit->behaviour.mode, 1u);
  EXPECT_EQ(unit->behaviour.RestoreUsePolicy, 2u);
  EXPECT_EQ(soldier->SpellAvailable[4], 1);
  EXPECT_EQ(soldier->SpellAvailable[5], 0);
  EXPECT_EQ(soldier->SpellAvailable[6], 0);
  EXPECT_EQ(soldier->SpellAvailable[9], 1) << "entries already set stay";

  // For the player of this computer an available spell of automatic use becomes 2.
  gGame.ConsolePlayer = &other;
  // Giving the soldier to its present owner runs the whole procedure again. Spell 4 goes from 1 to
  // 2 because auto_use is set and the owner is now the console player.
  Call("SetPlayer", {Object(cRefPtr<ScriptObject>(&other))});
  EXPECT_EQ(soldier->SpellAvailable[4], 2);
  EXPECT_EQ(soldier->SpellAvailable[9], 1);
}

TEST_F(SoldierMembersTest, TheGroupMembersMakeAnEmergencySaveAndAnswer0) {
  static int saves;
  // The counter is static so that the saver function can reach it without a capture, and has to be
  // reset by hand for a repeated run.
  saves = 0;
  SetEmergencySaver({[] { return true; }, [](const char*) { ++saves; }});
  for (MemberName name : {MemberName("VDruzine"), MemberName("GetSoldierInMyGroup"), MemberName("SetSoldierInMyGroup")})
    ExpectInteger(Call(name, {Int(3)}), 0);
  // The saver is global; left in place, it would go on counting for later tests.
  SetEmergencySaver({});
  EXPECT_EQ(saves, 3);
}

// ---- the command mode and the selection ----

TEST_F(SoldierMembersTest, TheCommandModeNativesSetTheLocalMode) {
  const struct {
    MemberName name;
    int32_t mode;
  } cases[] = {{"Move", 1},      {"Attack", 2},     {"Patrol", 9}, {"Work", 10},
               {"Ocupation", 7}, {"Convertion", 8}, {"Cancel", 0}, {"Reposition", 1}};
  for (const auto& c : cases) {
    // 99 is no mode any of these natives sets. Without it Cancel, which sets 0, could pass without
    // having done anything.
    gGame.Overlay.CommandMode = 99;
    Call(c.name);
    EXPECT_EQ(gGame.Overlay.CommandMode, c.mode) << MemberIdTable::kRows[c.name.Index()].scriptName;
  }
  EXPECT_TRUE(Orders().empty());
}

TEST_F(SoldierMembersTest, SelectUnitSelectsTheSoldierAndTheUnitsItIsGiven) {
  cUnit& other = AddSoldier(14, 12, 20, kFighter);
  cUnit& building = Building(15, 30, 30);
  gGame.Overlay.Selection = {7};
  gGame.Overlay.CommandMode = 2;
  gGame.BuildingSelected = 1;
  // The number 4 names no unit and is skipped without ending the list. The old selection is
  // replaced, and the soldier itself comes first even though it is not among the arguments.
  Call("SelectUnit", {Object(&other), Int(4), Object(&building)});
  EXPECT_EQ(gGame.Overlay.Selection, (std::vector<int32_t>{kSlot, 14, 15}));
  EXPECT_EQ(gGame.Overlay.CommandMode, 0);
  EXPECT_EQ(gGame.BuildingSelected, 0);
}

TEST_F(SoldierMembersTest, BuildStartsThePlacementOfARowOfTheTable) {
  // The size of 3 by 2 comes back as the first two placement values, so they are read from the
  // picture of the building type and not from its number.
  sObjectDefinition& picture = map.Define(300, 0, false, 3, 2);
  map.DefineBuildingType(6, &picture);
  ExpectInteger(Call("Build", {Int(6)}), 1);
  // A reference, so the checks after the later calls read the overlay as it is then and not a copy
  // from here.
  const cGameOvl& o = gGame.Overlay;
  EXPECT_EQ(o.CommandMode, 3);
  EXPECT_EQ(o.PlacementBuildingType, 6);
  EXPECT_EQ(o.PlacementBuilder, kSlot);
  EXPECT_EQ(o.PlacementValues[0], 3);
  EXPECT_EQ(o.PlacementValues[1], 2);
  EXPECT_EQ(o.PlacementTown, 0);
  EXPECT_TRUE(o.PlacementFlag);
  EXPECT_EQ(o.PlacementBytes[0], 2);
  EXPECT_EQ(o.PlacementBytes[1], 1);

  gGame.Overlay.CommandMode = 0;
  ExpectInteger(Call("Build", {Object(town)}), 1); // a value that is no number reuses the type
  EXPECT_EQ(o.PlacementBuildingType, 6);
  gGame.Overlay.CommandMode = 0;
  ExpectInteger(Call("Build", {Int(5000)}), 0);
  EXPECT_EQ(o.PlacementBuildingType, 6) << "a type outside the table changes nothing";
  EXPECT_EQ(o.CommandMode, 0);
  // Type 0 starts no placement either, but it is stored before the refusal, whereas 5000 leaves
  // the stored type alone. A following call without a number would then reuse 0.
  ExpectInteger(Call("Build", {Int(0)}), 0);
  EXPECT_EQ(o.PlacementBuildingType, 0);
}

// ---- orders ----

TEST_F(SoldierMembersTest, MoveTeleportsEntersABuildingOrWalksAndEndsThePatrol) {
  Building(15, 30, 30);
  AddSoldier(14, 12, 22, kFighter);
  // Both patrol bytes are set first, so the sum of 0 after the move proves that walking somewhere
  // by order ends the patrol.
  unit->behaviour.bytes[0] = unit->behaviour.bytes[1] = 1;
  Call("Move", {Int(30), Int(30), Int(8)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{13, Packed(30, 30), 0, 0}})) << "flag 8 does not look at the cell";
  EXPECT_EQ(unit->behaviour.pairs[0][0], 30);
  EXPECT_EQ(unit->behaviour.bytes[0] + unit->behaviour.bytes[1], 0);

  unit->orders.AbortAll();
  // With these flags the building on the cell is the target, so the order names its slot 15 and
  // not the cell. Order 16 goes first here and for walking, but not for the jump above.
  Call("Move", {Int(30), Int(30), Int(4 | 1)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{16, 4, 0, 0}, {21, 15, 12, 0}}));

  unit->orders.AbortAll();
  Call("Move", {Int(12), Int(22), Int(2)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{16, 4, 1, 0}, {18, Packed(12, 22), 1, 4}})) << "a soldier's cell: 4";
  unit->orders.AbortAll();
  // Without flags the soldier walks. The text "7" is read as a number, and the last value of the
  // record is 1 for this empty cell, against 4 for the occupied one before. Both patrol points
  // move to the goal, so the soldier does not turn back later.
  Call("Move", {Int(5), Text("7")});
  EXPECT_EQ(Orders(), (std::vector<Record>{{16, 4, 0, 0}, {18, Packed(5, 7), 1, 1}}));
  EXPECT_EQ(unit->behaviour.pairs[0][0], 5);
  EXPECT_EQ(unit->behaviour.pairs[1][1], 7) << "the patrol point follows";
}

TEST_F(SoldierMembersTest, RepositionNeedsEveryFacingOrRemovesTheUnit) {
  AddSoldier(14, 12, 22, kFighter);
  // The cell is taken by another soldier, so the answer is 0 and the unit stays where it is with
  // no order queued.
  ExpectInteger(Call("Reposition", {Int(12), Int(22)}), 0);
  EXPECT_TRUE(Orders().empty());
  EXPECT_TRUE(unit->IsAlive());
  ExpectInteger(Call("Reposition", {Int(15), Int(25)}), 1);
  EXPECT_EQ(Orders(), (std::vector<Record>{{13, Packed(15, 25), 0, 0}}));

  // Comes last because the unit is gone afterwards. The answer is 1 as for a successful move, so a
  // script cannot tell the two apart by it.
  ExpectInteger(Call("Reposition", {Int(0), Int(25)}), 1);
  EXPECT_FALSE(unit->IsAlive()) << "a zero coordinate takes the unit away";
}

TEST_F(SoldierMembersTest, AttackIsMeleeOrRangedByTheRowAndOnlyTheModeWithoutArguments) {
  cUnit& enemy = AddSoldier(14, 12, 22, kFighter);
  cUnit& house = Building(15, 30, 30);
  Call("Attack", {Object(&enemy)});
  // The target slot is in the low half and the flags in the high half: 14 + 65 x 65536 = 4259854.
  // The flags differ for the house below, where only 2 is set.
  EXPECT_EQ(Orders(), (std::vector<Record>{{16, 4, 0, 0}, {17, 14 | (64u | 1u) << 16, 0, 0}}));
  EXPECT_EQ(unit->behaviour.target.Get(), &enemy);

  unit->orders.AbortAll();
  soldier->PersonRow = map.PersonRow(kShooter);
  // The third argument of 1 shows up in the order 16 that goes ahead, which had 0 in the first
  // attack. The shooter's row alone turns the attack into order 23.
  Call("Attack", {Object(&house), Int(0), Int(1)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{16, 4, 1, 0}, {23, 15 | 2u << 16, 0, 0}}));

  unit->orders.AbortAll();
  // The last two of five arguments are a cell, and the first needs no unit in this form. Only
  // someone who shoots can attack a bare cell.
  Call("Attack", {Int(0), Int(1), Int(0), Int(7), Int(9)});
  ASSERT_EQ(Orders().size(), 2u);
  EXPECT_EQ(std::get<0>(Orders()[1]), 25) << "a shooter fires at the cell";

  unit->orders.AbortAll();
  soldier->PersonRow = map.PersonRow(kFighter);
  Call("Attack", {Int(0), Int(1), Int(0), Int(7), Int(9)});
  Call("Attack", {Object(&enemy), Int(0), Int(0), Int(7)});
  Call("Attack", {Int(14)});
  EXPECT_TRUE(Orders().empty()) << "five for a fighter, four, or no unit: no order";
}

TEST_F(SoldierMembersTest, TheSpellForms) {
  Spell(9).V_CIRCLE = 1;
  Spell(9).Mana = 30;
  // 20 is less than the price of 30, so the spell is refused; exactly 30 is enough.
  soldier->CurrentProps.properties[10] = 20;
  ExpectInteger(Call("Spell", {Int(9)}), 0);
  EXPECT_TRUE(Orders().empty()) << "too little mana";
  soldier->CurrentProps.properties[10] = 30;
  // With V_CIRCLE set, one argument is all it takes: the spell is cast at once on the soldier's
  // own cell (10, 20). The spell number goes into the high half, so 9 gives 9 x 65536 + 4100 =
  // 593924.
  Call("Spell", {Int(9)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{24, Packed(10, 20), (9u << 16) + 4100, 0}}));
  EXPECT_EQ(unit->behaviour.orderFlag, 1);

  // A spell without V_CIRCLE needs a target, so one argument only switches to command mode 5 and
  // notes caster and spell for the coming choice. No order is queued yet.
  Call("Spell", {Int(11)});
  EXPECT_EQ(gGame.Overlay.CommandMode, 5);
  EXPECT_EQ(gGame.Overlay.SpellCaster, kSlot);
  EXPECT_EQ(gGame.Overlay.SpellIndex, 11);

  Call("Spell", {Int(11), Int(0x50004)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{24, 0x50004, (11u << 16) + 4100, 0}})) << "the queue stopped first";
  Call("Spell", {Int(12), Int(3), Int(4)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{24, Packed(3, 4), 12u << 16 | 0x1004, 0}}));
  // When the second coordinate is no number, the first is used for both, which gives (6, 6).
  Call("Spell", {Int(12), Int(6), Object(town)});
  EXPECT_EQ(Orders(), (std::vector<Record>{{24, Packed(6, 6), 12u << 16 | 0x1004, 0}}));

  // One value past the table and one below zero, in both forms with a target. The single order
  // counted afterwards is the one left from the cast before the loop.
  for (int32_t outside : {kSpellCount + 1, -1}) {
    ExpectInteger(Call("Spell", {Int(outside), Int(3), Int(4)}), 0);
    Call("Spell", {Int(outside), Int(3)});
  }
  EXPECT_EQ(Orders().size(), 1u) << "a spell outside the table gives no order";
}

TEST_F(SoldierMembersTest, UseSpellSetsTheTagSendsTheDesignAndSummonsFollowTheTaggedPerson) {
  soldier->SpellAvailable[41] = 2;
  // One argument only asks for the availability and sends no request.
  ExpectInteger(Call("UseSpell", {Int(41)}), 2);
  EXPECT_TRUE(gPendingNetCreations.empty());

  cPersonType& summoned = *map.PersonRow(7);
  summoned.base.properties[6] = 91;
  summoned.IkonFile = "pictures/vlk.bmp";
  // The answer is the availability before the call. Tag, price and icon change at once: the price
  // is half of slot 6 of the tagged person, 91 / 2 = 45 in integers. The availability itself waits
  // for the request to be carried out.
  ExpectInteger(Call("UseSpell", {Int(41), Int(1), Int(7)}), 2);
  EXPECT_EQ(Spell(41).TAG, 7u);
  EXPECT_EQ(Spell(41).Cena, 45);
  EXPECT_EQ(Spell(41).IkonFile, "pictures/vlk.bmp");
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  // A cast to a reference throws when the type does not fit, so a request of another kind fails
  // the test here and is not read wrongly.
  const auto& request = dynamic_cast<const NS&>(*gPendingNetCreations.front()->creator);
  EXPECT_EQ(request.design.spellLevels.values[41], 1);
  EXPECT_EQ(request.target.Get(), unit);
  RunLocalNetObjectCreations();
  EXPECT_EQ(soldier->SpellAvailable[41], 1) << "applied through the request";

  // A tag that names no person changes neither price nor icon; other spells never follow it.
  Call("UseSpell", {Int(42), Int(1), Int(5000)});
  EXPECT_EQ(Spell(42).TAG, 5000u);
  EXPECT_EQ(Spell(42).Cena, 0);
  EXPECT_EQ(Spell(42).IkonFile, "");
  Call("UseSpell", {Int(8), Int(1)});
  EXPECT_EQ(Spell(8).TAG, 0u) << "a missing tag is 0";
  EXPECT_EQ(Spell(8).Cena, 0);
  // The two calls above queued requests of their own. They are dropped, so that the last check
  // sees only what the call outside the table does.
  gPendingNetCreations.clear();
  ExpectInteger(Call("UseSpell", {Int(kSpellCount), Int(1), Int(7)}), 0);
  EXPECT_TRUE(gPendingNetCreations.empty());
}

TEST_F(SoldierMembersTest, SetPerkGrantsThePerkForNoPoints) {
  // The soldier has 4 points and the perk costs 5. It is granted all the same and the points
  // remain 4, so a script can give perks the player could not buy.
  soldier->Bodu = 4;
  Perk(3).cena_bodu = 5;
  Perk(3).bUtoc = 6;
  Call("SetPerk", {Int(3)});
  ASSERT_EQ(gPendingNetCreations.size(), 1u) << "one design request";
  RunLocalNetObjectCreations();
  EXPECT_EQ(soldier->Bodu, 4);
  EXPECT_EQ(soldier->Perks[3], 1);
  EXPECT_EQ(soldier->BaseProps.properties[0], 6);
  // The earlier request was used up when it was carried out, so an empty list here means that this
  // call made none.
  Call("SetPerk", {Int(kPerkCount + 1)});
  EXPECT_TRUE(gPendingNetCreations.empty());
}

TEST_F(SoldierMembersTest, PatrolAndWorkWithTwoArgumentsOnly) {
  Call("Patrol", {Int(30)});
  EXPECT_EQ(unit->behaviour.bytes[0], 0);
  // The patrol runs between the soldier's present cell (10, 20), stored as the first point, and
  // the given cell as the second. The byte is set to 1 only when both coordinates are there.
  Call("Patrol", {Int(30), Int(31)});
  EXPECT_EQ(unit->behaviour.pairs[1][0], 30);
  EXPECT_EQ(unit->behaviour.pairs[1][1], 31);
  EXPECT_EQ(unit->behaviour.pairs[0][0], 10);
  EXPECT_EQ(unit->behaviour.pairs[0][1], 20);
  EXPECT_EQ(unit->behaviour.bytes[0], 1);

  // A value no valid cell has, so the call with one argument can be seen to leave the work cell
  // alone.
  soldier->Work.x = -1;
  Call("Work", {Int(8)});
  EXPECT_EQ(soldier->Work.x, -1);
  Call("Work", {Int(8), Int(9)});
  EXPECT_EQ(soldier->Work.x, 8);
  EXPECT_EQ(soldier->Work.y, 9);
}

// ---- the unit's natives among the soldier's members ----

TEST_F(SoldierMembersTest, TheUnitsNativesActOnTheUnit) {
  ExpectInteger(Call("GetProperty", {Text("moje")}), 0);
  // Set with the number 5 and read with the text "5": the key is compared as text, so both forms
  // reach the same property. A property that was never set answers 0.
  Call("SetProperty", {Int(5), Text("pet")});
  EXPECT_EQ(Call("GetProperty", {Text("5")}).stringValue, "pet");
  ExpectInteger(Call("GetTimer"), 0);
  unit->importance = 1;
  // 7 is not accepted, and the answer is the importance still in force. The answer therefore tells
  // a script whether its value was taken.
  ExpectInteger(Call("SetImportance", {Int(7)}), 1);
  ExpectInteger(Call("SetImportance", {Int(2)}), 2);
  // The console player's soldier shows its circle; mode 1 takes it off the fog at once and
  // mode 0 brings it back.
  const int32_t console = gGame.ConsolePlayer->ID;
  // These settings make the unit count for the console player's sight. Without them UpdateSight
  // would reveal nothing, and the check for a non-zero grid cell would fail before any mode is
  // tried.
  gGame.SharedVision[console][console] = true;
  unit->lifted = 0;
  ASSERT_TRUE(unit->RelationToConsole());
  unit->UpdateSight(true, -1, -1, -1, -1);
  // A reference into the grid, so the same name shows the cell's count after each change of mode.
  // It holds only as long as the unit stays on its cell.
  const uint16_t& seen = gWorld.mapa.SightGrid[cMapa::GridIndex(unit->cellX, unit->cellY)];
  EXPECT_NE(seen, 0);
  ExpectInteger(Call("SetVisCicleMode", {Int(3)}), 0);
  EXPECT_NE(seen, 0) << "another value leaves the mode";
  ExpectInteger(Call("SetVisCicleMode", {Int(1)}), 1);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(unit->sightRadius, 0u);
  ExpectInteger(Call("SetVisCicleMode", {Int(0)}), 0);
  EXPECT_NE(seen, 0);
  ExpectInteger(Call("SetVisCicleMode", {Int(1)}), 1);
  gGame.SharedVision[console][console] = false;
  // Current and maximum lives are set together, so the 30 points of damage start from a known full
  // value and give 70.
  soldier->CurrentProps.properties[2] = soldier->BaseProps.properties[2] = 100;
  Call("Damage", {Int(30)});
  EXPECT_EQ(soldier->CurrentProps.properties[2], 70);
}

} // namespace

}  // namespace soldiermembers_tests
