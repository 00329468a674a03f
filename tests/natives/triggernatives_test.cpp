// The trigger natives as scripts call them: CreateTrigger's layouts and defaults, its results,
// the emergency saves of wrong argument counts, the switches and deletions by id; and the two
// search kinds on a small world.
#include "triggerfixtures.h"

#include "Kelmarod/house.h"
#include "Kelmarod/savedgame.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/town.h"
#include "scripting/functions.h"
#include "scripting/scriptscope.h"
#include "fixtures/keptgamestate.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace triggernatives_tests {

namespace {

using namespace triggertest;

// The script the natives are called from: the log of its trigger functions, the first array a
// list trigger handed over, the unit of a slot.
const char* const kNativesScript = R"(
variable log := "";
variable kept := 0;
variable keeps := 0;
function L0() { log := log + "() "; return 0; }
function L1(a) { log := log + "(" + a + ") "; return 0; }
function L2(a, b) { log := log + "(" + a + "," + b + ") "; return 0; }
function L3(a, b, c) { log := log + "(" + a + "," + b + "," + c + ") "; return 0; }
function L5(a, b, c, d, e) { log := log + "(" + a + "," + b + "," + c + "," + d + "," + e + ") "; return 0; }
function Keep(id, value, count, list) {
  if (keeps == 0) { kept := list; };
  keeps := keeps + 1;
  log := log + "(" + id + "," + value + "," + count + ") ";
  return 0;
}
function Kept() { variable s; variable i; s := ""; for (i := 0; i < kept[-2]; i := i + 1) { s := s + kept[i].Id + " "; }; return s; }
function Clear(id, value, tag) { log := log + "clear "; DeleteTriggers(); return 0; }
function Take() { variable s; s := log; log := ""; return s; }
function Tick(t) { return 0; }
function Unit(slot) { variable t; t := AddTimer(slot, 1000, 100, "n.scr", "Tick"); return t.GetUnit(); }
)";

// Each test compiles its own script functions behind the shared ones, calls them by name, then
// looks at gTriggerManager directly and at the log that the fired functions wrote. Where a test
// wants triggers to fire it runs a pass itself with gTriggerManager.Check.
class TriggerNativesTest : public NativesScriptTest {
protected:
  // n.scr with the functions given after the shared ones.
  void Script(const std::string& functions) { NativesScriptTest::Script(std::string(kNativesScript) + functions); }
  // Take hands back the log and empties it, so an expected text covers just what was fired since
  // the previous Log call. Two passes with no Log between them give one joined text.
  static std::string Log() { return Call("Take").stringValue; }

  // The type must have been defined before, as its row is read here, and its Doba must be above 0
  // for an unfinished building to differ from a finished one: with Doba 10 the counter is 10 or 0.
  // A null town stands for a building that belongs to no town. The fields are filled in before the
  // unit joins the world list.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, int32_t type, cTown* town, bool complete) {
    cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, TestMap::Part::Building);
    unit.building->unit = &unit;
    unit.building->buildingType = gGame.BuildingTypes[type].Get();
    unit.building->info[0].town = town;
    unit.building->info[0].buildCounter = complete ? unit.building->buildingType->Doba : 0;
    return map.JoinWorldList(unit);
  }
};

// The full layout has the value as argument 7 and the kind's own arguments after it, ten in all
// here. The short one leaves the value out, so its argument 7, the 3, is read twice: as the value
// and as the player.
TEST_F(TriggerNativesTest, TheFullAndTheShortLayoutOfASeePointTrigger) {
  Soldier(9, 3, 40, 50);
  Script(R"(
function full() { return CreateTrigger(5, 7, 0, 0, "", "L5", 0, 3, 40, 50); }
function short() { return CreateTrigger(6, 7, 0, 0, "", "L3", 3, 40, 50); }
)");
  EXPECT_NE(Number("full"), 0);
  EXPECT_NE(Number("short"), 0);
  auto* full = dynamic_cast<UnitsPlayerSeePoint*>(gTriggerManager.Find(5));
  auto* brief = dynamic_cast<UnitsPlayerSeePoint*>(gTriggerManager.Find(6));
  ASSERT_TRUE(full != nullptr && brief != nullptr);
  // The count argument was 0, which is stored as -1 and means no limit.
  EXPECT_EQ(full->count, -1);
  EXPECT_EQ(full->scriptFile, "n.scr") << "the calling script's file";
  EXPECT_TRUE(full->fullCall);
  EXPECT_FALSE(brief->fullCall);
  EXPECT_EQ((std::vector<int32_t>{full->player, full->x, full->y, brief->player, brief->x, brief->y}),
            (std::vector<int32_t>{3, 40, 50, 3, 40, 50}));
  EXPECT_EQ(brief->value.type, kValueInteger);
  EXPECT_EQ(brief->value.intValue, 3);
  // The layout also decides what the function receives. The full call passes id, value, x, y and
  // the slot of the soldier seen, hence L5; the short call passes x, y and slot, hence L3.
  gTriggerManager.Check(true);
  EXPECT_EQ(Log(), "(5,0,40,50,9) (40,50,9) ");
}

// One kind of the full-or-short layouts: the kind arguments, the fields they give, and the
// fields of a call with none of them.
struct LayoutCase {
  int32_t kind;
  // Seven common arguments plus the kind's own, so kind 6 with three gives 10. It is used just in
  // the failure message; the call itself is built from kindArguments.
  int32_t fullCount;
  // Script source, pasted unchanged into the text of the CreateTrigger calls.
  std::string kindArguments;
  // Turns the trigger's own fields into text, so that kinds with different classes can be compared
  // in one loop.
  std::function<std::string(Trigger&)> fields;
  std::string expected;
  // An empty text says that the call without kind arguments must make no trigger at all.
  std::string defaults;
};

// Soldiers come first and buildings second, so the script arguments 0, 1 read as "01".
std::string Flags(bool a, bool b) { return std::string(a ? "1" : "0") + (b ? "1" : "0"); }

TEST_F(TriggerNativesTest, TheLayoutsOfTheKindsFiveToThirteen) {
  // Kind 10 is given a slot and looks up the rest itself: slot 30 leads to the hero row's Id 21
  // and the owner 2, which makes the expected "30,21,2".
  cHeroType heroRow;
  heroRow.Id = 21;
  cUnit& hero = Soldier(30, 2, 5, 5);
  hero.soldier->HeroRow = &heroRow;
  // Set before the triggers are made, because kind 13 notes the player's two sums at creation:
  // "4,70,8".
  gGame.Players[4]->Penize = 70;
  gGame.Players[4]->Surovina = 8;
  // A failed cast becomes the text "wrong kind", so a trigger of the wrong class shows up as a
  // failed comparison with the kind's number and not as a null dereference.
  auto as = [](auto* cast, auto f) { return cast != nullptr ? f(*cast) : std::string("wrong kind"); };
  const std::vector<LayoutCase> cases = {
      {5, 9, "0, 1",
       [&](Trigger& t) { return as(dynamic_cast<DestroyAllEnemyHouse*>(&t), [](auto& k) { return Flags(k.soldiers, k.buildings); }); },
       "01", "11"},
      {6, 10, "4, 0, 1",
       [&](Trigger& t) {
         return as(dynamic_cast<DestroyPlayerEnemyUnit*>(&t),
                   [](auto& k) { return std::to_string(k.player) + Flags(k.soldiers, k.buildings); });
       },
       "401", "011"},
      {7, 10, "3, 40, 50",
       [&](Trigger& t) {
         return as(dynamic_cast<UnitsPlayerSeePoint*>(&t), [](auto& k) {
           return std::to_string(k.player) + "," + std::to_string(k.x) + "," + std::to_string(k.y);
         });
       },
       "3,40,50", "0,0,0"},
      {8, 10, "6, 41, 51",
       [&](Trigger& t) {
         return as(dynamic_cast<UnitTagSeePoint*>(&t), [](auto& k) {
           return std::to_string(k.tag) + "," + std::to_string(k.x) + "," + std::to_string(k.y);
         });
       },
       "6,41,51", "0,0,0"},
      {9, 8, "12",
       [&](Trigger& t) { return as(dynamic_cast<DestroyEachUnitOnTAG*>(&t), [](auto& k) { return std::to_string(k.tag); }); },
       "12", "0"},
      {10, 8, "30",
       [&](Trigger& t) {
         return as(dynamic_cast<KilledHero*>(&t), [](auto& k) {
           return std::to_string(k.heroSlot) + "," + std::to_string(k.hero) + "," + std::to_string(k.owner);
         });
       },
       "30,21,2", ""},
      {11, 8, "4",
       [&](Trigger& t) { return as(dynamic_cast<CreateNewSoldier*>(&t), [](auto& k) { return std::to_string(k.player); }); },
       "4", "0"},
      {12, 8, "13",
       [&](Trigger& t) { return as(dynamic_cast<IsSoldiersTagStop*>(&t), [](auto& k) { return std::to_string(k.tag); }); },
       "13", "0"},
      {13, 8, "4",
       [&](Trigger& t) {
         return as(dynamic_cast<IsPlayerChangeMany*>(&t), [](auto& k) {
           return std::to_string(k.player) + "," + std::to_string(k.moneySeen) + "," + std::to_string(k.resourcesSeen);
         });
       },
       "4,70,8", "0,0,0"},
  };
  // A case uses three ids, id to id + 2, and the step of 10 keeps the cases apart: 100 to 102,
  // then 110 to 112, and so on.
  uint32_t id = 100;
  for (const LayoutCase& c : cases) {
    const std::string head = std::to_string(c.kind) + ", 0, 0, \"\", \"L1\"";
    // The full layout: the value 77, then the kind arguments; the short one without the value.
    const std::string full = "CreateTrigger(" + std::to_string(id) + ", " + head + ", 77, " + c.kindArguments + ")";
    const std::string brief = "CreateTrigger(" + std::to_string(id + 1) + ", " + head + ", " + c.kindArguments + ")";
    // Six arguments, ending at the function name: neither a value nor kind arguments, so the
    // fields must take their defaults.
    const std::string none = "CreateTrigger(" + std::to_string(id + 2) + ", " + head + ")";
    Script("function full() { return " + full + "; }\nfunction brief() { return " + brief +
           "; }\nfunction none() { return " + none + "; }\n");
    Call("full");
    Call("brief");
    // The result is kept because 0 is how the script learns that no trigger was made, which the
    // hero case checks below.
    const int32_t noneResult = Number("none");
    Trigger* f = gTriggerManager.Find(id);
    Trigger* b = gTriggerManager.Find(id + 1);
    ASSERT_TRUE(f != nullptr && b != nullptr) << c.kind;
    EXPECT_EQ(c.fields(*f), c.expected) << "kind " << c.kind << " full, " << c.fullCount << " arguments";
    EXPECT_TRUE(f->fullCall) << c.kind;
    EXPECT_EQ(f->value.intValue, 77) << c.kind;
    EXPECT_EQ(c.fields(*b), c.expected) << "kind " << c.kind << " short";
    EXPECT_FALSE(b->fullCall) << c.kind;
    if (c.defaults.empty()) {
      EXPECT_EQ(noneResult, 0) << "kind " << c.kind << ": no hero slot, no trigger";
      EXPECT_EQ(gTriggerManager.Find(id + 2), nullptr);
    } else {
      ASSERT_NE(gTriggerManager.Find(id + 2), nullptr) << c.kind;
      EXPECT_EQ(c.fields(*gTriggerManager.Find(id + 2)), c.defaults) << "kind " << c.kind << " defaults";
    }
    id += 10;
  }
  // The loop makes 27 calls, three for each of nine kinds. The full, short and bare argument
  // counts are all accepted without a save; the one save comes from kind 10, whose missing slot
  // leads to no hero.
  EXPECT_EQ(saves, 1) << "the killed hero without a slot";
}

// Six calls go through one script function that joins their results into a text, so the returned
// numbers can be compared with the serials of the triggers that were really made.
TEST_F(TriggerNativesTest, CountsFunctionNamesKindsAndResults) {
  Script(R"(
function make() {
  variable a; variable b; variable c; variable d; variable e; variable f;
  a := CreateTrigger(1, 9, 0, 0, "", "L1", 5);
  b := CreateTrigger(2, 9, 0, 1, "", "L1", 6);
  c := CreateTrigger(3, 9, 0, 0, "", 2.0, 7);
  d := CreateTrigger(4, 0, 0, 0, "", "L1");
  e := CreateTrigger(5, 15, 0, 0, "", "L1");
  f := CreateTrigger(6, 14, 0, 0, "", "L1", 3, 8, 1);
  return "" + a + " " + b + " " + c + " " + d + " " + e + " " + f;
}
)");
  const std::string results = Call("make").stringValue;
  EXPECT_EQ(gTriggerManager.Size(), 4u) << "kinds 0 and 15 make nothing";
  std::set<uint32_t> serials;
  // A serial of 0 would look to the script like a failed call, so the four must differ from one
  // another and from 0.
  for (const TriggerEntry& entry : gTriggerManager.table)
    serials.insert(entry.trigger->serial);
  EXPECT_EQ(serials.size(), 4u);
  EXPECT_EQ(serials.count(0), 0u);
  std::string expected;
  // The expected text follows the order of the calls: the serials of triggers 1 to 3, two zeros
  // for kinds 0 and 15, then the serial of trigger 6.
  for (uint32_t id : {1u, 2u, 3u})
    expected += std::to_string(gTriggerManager.Find(id)->serial) + " ";
  expected += "0 0 " + std::to_string(gTriggerManager.Find(6)->serial);
  EXPECT_EQ(results, expected);
  EXPECT_EQ(gTriggerManager.Find(1)->count, -1);
  // A count argument of 1 is kept as it is, unlike the 0 of trigger 1, which became -1.
  EXPECT_EQ(gTriggerManager.Find(2)->count, 1);
  // The function argument was the Float 2.0. It is turned into text and taken as a name, so
  // creation succeeds and the failure comes later, when the trigger fires.
  EXPECT_EQ(gTriggerManager.Find(3)->function, "2.000000");
  auto* death = dynamic_cast<DestroyUnit*>(gTriggerManager.Find(6));
  ASSERT_NE(death, nullptr);
  EXPECT_EQ((std::vector<int32_t>{death->player, death->tag, death->each ? 1 : 0, death->value.intValue}),
            (std::vector<int32_t>{3, 8, 1, 3})) << "argument 6 is both the value and the player";
  // The first pass logs 5, 6 and 0. Trigger 2 had a count of 1 and is gone after it, so the second
  // pass logs 5 and 0. Trigger 3 fires in both passes but reaches no function, so it leaves
  // reports in place of log entries.
  gTriggerManager.Check(true);
  gTriggerManager.Check(true);
  // Unlimited, once, and the death trigger of tag 8, which no unit carries, with its slot 0.
  EXPECT_EQ(Log(), "(5) (6) (0) (5) (0) ");
  EXPECT_EQ(gTriggerManager.Find(2), nullptr);
  // The function named by the Float's text is called, twice, and does not exist.
  ASSERT_EQ(nativestest::gReports.size(), 2u);
  EXPECT_NE(nativestest::gReports[0].find("Funkce \"2.000000\" neexistuje"), std::string::npos);
}

// The three calls in kinds are short of arguments: kind 1 gets 7 where 8 are accepted, kind 2 gets
// 12 of 15 and kind 3 gets 8 of 10. Each costs one emergency save, yet the trigger is still made.
TEST_F(TriggerNativesTest, WrongArgumentCountsSaveAndTheNativesStillAct) {
  Script(R"(
function kinds() {
  CreateTrigger(1, 1, 0, 0, "", "L2", 0);
  CreateTrigger(2, 2, 0, 0, "", "L2", 0, 0, 3, 0, 10, 10);
  CreateTrigger(3, 3, 0, 0, "", "L2", 0, 0);
  return 0;
}
function one() { EnableTrigger(7); return 0; }
function two() { DeleteTrigger(); return 0; }
function three() { EnableTriggers(); return 0; }
function right() { EnableTrigger(7, 1); DeleteTrigger(3); EnableTriggers(1); return 0; }
)");
  Call("kinds");
  EXPECT_EQ(saves, 3);
  EXPECT_EQ(gTriggerManager.Size(), 3u) << "each is made all the same";
  ASSERT_NE(dynamic_cast<UnitDestroyedTrigger*>(gTriggerManager.Find(1)), nullptr);
  // Added directly, without the native. Id 7 is what EnableTrigger acts on, and id 0 is there so
  // that a DeleteTrigger without an argument has something to hit.
  gTriggerManager.Add(Make(7));
  gTriggerManager.Add(Make(0));
  // Starts the count again, so the numbers below belong to the switch and delete natives alone.
  saves = 0;
  Call("one");
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(gTriggerManager.Find(7)->enabled) << "the missing argument counts as 0";
  Call("two");
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(gTriggerManager.Find(0), nullptr) << "the missing id counts as 0";
  Call("three");
  EXPECT_EQ(saves, 3);
  // EnableTriggers without its argument reads 0 as well and so switches the whole table off,
  // trigger 1 included.
  EXPECT_FALSE(gTriggerManager.Find(1)->enabled);
  // With the right counts nothing is saved: trigger 7 is switched on, trigger 3 is deleted, and
  // EnableTriggers(1) brings back the others, such as trigger 2.
  Call("right");
  EXPECT_EQ(saves, 3);
  EXPECT_TRUE(gTriggerManager.Find(7)->enabled);
  EXPECT_EQ(gTriggerManager.Find(3), nullptr);
  EXPECT_TRUE(gTriggerManager.Find(2)->enabled);
}

// Trigger 2 uses the full layout, because Clear takes id, value and tag. It empties the table
// while the pass is still walking through it, so the pass has to cope with triggers that are
// deleted under it.
TEST_F(TriggerNativesTest, DeleteTriggersFromAFiredFunctionEmptiesTheTableAtThePassesEnd) {
  Script(R"(
function make() {
  CreateTrigger(1, 9, 0, 0, "", "L1", 40);
  CreateTrigger(2, 9, 0, 0, "", "Clear", 0, 41);
  CreateTrigger(3, 9, 0, 0, "", "L1", 42);
  return 0;
}
)");
  Call("make");
  gTriggerManager.Check(true);
  // No unit carries tag 42, so trigger 3 would have logged "(42) " in this pass. Its absence shows
  // that a deleted trigger no longer fires, even in the pass that deleted it.
  EXPECT_EQ(Log(), "(40) clear ");
  EXPECT_EQ(gTriggerManager.Size(), 0u);
}

TEST_F(TriggerNativesTest, TheMoneyTriggerStartsFromTheSumsAtCreation) {
  // Must come before the trigger is made. Set afterwards, the 500 would count as a change and the
  // first pass would fire.
  gGame.Players[2]->Penize = 500;
  Script(R"(function make() { return CreateTrigger(1, 13, 0, 0, "", "L1", 2); })");
  Call("make");
  gTriggerManager.Check(false);
  EXPECT_EQ(Log(), "");
  // A change of one unit in the second sum is enough; the money itself stays at 500.
  gGame.Players[2]->Surovina = 1;
  gTriggerManager.Check(false);
  EXPECT_EQ(Log(), "(2) ");
}

// The same three kinds are made twice with accepted argument counts, first with objects of the
// right classes and then with the classes mixed up. A wrong class is no error: there is no save,
// the trigger is made, and the field stays empty or 0.
TEST_F(TriggerNativesTest, ObjectsOfAnotherClassReadAsNone) {
  cUnit& unit = Soldier(5, 1, 10, 10);
  Global("P1", gGame.Players[1].Get());
  Global("ROW", TestMap::PersonRow(kPerson));
  map.DefineBuildingType(4, nullptr).Doba = 10;
  Global("HOUSE", gGame.BuildingTypes[4].Get());
  Script(R"(
function right() {
  CreateTrigger(1, 1, 0, 0, "", "L2", 0, Unit(5));
  CreateTrigger(2, 2, 0, 0, "", "L2", 0, 0, 3, Unit(5), 0, 0, Unit(5), ROW, P1);
  CreateTrigger(3, 3, 0, 0, "", "L2", 0, 0, HOUSE, P1);
  return 0;
}
function wrong() {
  CreateTrigger(11, 1, 0, 0, "", "L2", 0, P1);
  CreateTrigger(12, 2, 0, 0, "", "L2", 0, 0, 3, P1, 0, 0, ROW, Unit(5), 1);
  CreateTrigger(13, 3, 0, 0, "", "L2", 0, 0, P1, 4);
  return 0;
}
)");
  Call("right");
  Call("wrong");
  EXPECT_EQ(saves, 0);
  auto* watched = dynamic_cast<UnitDestroyedTrigger*>(gTriggerManager.Find(1));
  auto* near = dynamic_cast<PersonUnitInRange*>(gTriggerManager.Find(2));
  auto* houses = dynamic_cast<BuildingInMap*>(gTriggerManager.Find(3));
  ASSERT_TRUE(watched != nullptr && near != nullptr && houses != nullptr);
  EXPECT_EQ(watched->unit.Get(), &unit);
  EXPECT_EQ(near->centre.Get(), &unit);
  EXPECT_EQ(near->specific.Get(), &unit);
  // The objects are reduced to numbers at creation: Unit(5) also gives the slot 5, ROW its person
  // type and P1 the player number 1.
  EXPECT_EQ((std::vector<int32_t>{near->mode, near->radius, near->specificSlot, near->personType, near->player}),
            (std::vector<int32_t>{0, 3, 5, kPerson, 1}));
  EXPECT_EQ((std::vector<int32_t>{houses->buildingType, houses->player}), (std::vector<int32_t>{4, 1}));
  auto* wrongWatched = dynamic_cast<UnitDestroyedTrigger*>(gTriggerManager.Find(11));
  auto* wrongNear = dynamic_cast<PersonUnitInRange*>(gTriggerManager.Find(12));
  auto* wrongHouses = dynamic_cast<BuildingInMap*>(gTriggerManager.Find(13));
  ASSERT_TRUE(wrongWatched != nullptr && wrongNear != nullptr && wrongHouses != nullptr);
  EXPECT_FALSE(wrongWatched->unit.IsValid()) << "a player is no unit";
  EXPECT_FALSE(wrongNear->centre.IsValid());
  // A person row is no unit, a unit no person row, a number no player.
  EXPECT_EQ((std::vector<int32_t>{wrongNear->specificSlot, wrongNear->personType, wrongNear->player}),
            (std::vector<int32_t>{0, 0, 0}));
  // The 4 passed as the player is a plain number and is not taken as player 4; the field expects a
  // player object and falls back to 0.
  EXPECT_EQ((std::vector<int32_t>{wrongHouses->buildingType, wrongHouses->player}), (std::vector<int32_t>{0, 0}));
}

// ---- the search kinds --------------------------------------------------------------------------

TEST_F(TriggerNativesTest, TheSearchAroundAPointByRadiusAndMode) {
  // From (10, 10) the step to (10, 6) is (2, 2) and to (8, 7) is (3, 0).
  Soldier(5, 1, 10, 10);
  // After the function name come value, mode, radius, centre unit, x, y, specific unit, person row
  // and player. Triggers 5 and 6 have x = 0, which counts as having no point even though y is 6.
  Script(R"(
function make() {
  CreateTrigger(1, 2, 0, 0, "", "L2", 0, 0, 3, 0, 10, 6, 0, 0, 0);
  CreateTrigger(2, 2, 0, 0, "", "L2", 0, 0, 3, 0, 8, 7, 0, 0, 0);
  CreateTrigger(3, 2, 0, 0, "", "L2", 0, 0, 0, 0, 10, 10, 0, 0, 0);
  CreateTrigger(4, 2, 0, 0, "", "L2", 0, 0, 0, 0, 10, 6, 0, 0, 0);
  CreateTrigger(5, 2, 0, 0, "", "L2", 0, 0, 3, 0, 0, 6, 0, 0, 0);
  CreateTrigger(6, 2, 0, 0, "", "L2", 0, 3, 3, 0, 0, 6, 0, 0, 0);
  CreateTrigger(7, 2, 0, 0, "", "L2", 0, 3, 3, 0, 10, 6, 0, 0, 0);
  CreateTrigger(8, 2, 0, 0, "", "L2", 0, 4, 3, 0, 10, 6, 0, 0, 0);
  return 0;
}
)");
  Call("make");
  gTriggerManager.Check(true);
  // (2, 2) is inside radius 3, (3, 0) on it; radius 0 is the cell itself; without a point and
  // a centre mode 0 finds nothing and mode 3 holds, called with the id and the value; mode 4
  // is never true.
  EXPECT_EQ(Log(), "(1,0) (3,0) (6,0) ");
}

TEST_F(TriggerNativesTest, TheListModeHandsOverTheFoundUnitsAndTheCountCountsTwice) {
  // Puts slot 11 at (21,20), slot 12 at (20,20) and slot 13 at (21,21), all within radius 3 of
  // (20,20). Slot 14 is far off and must not be found.
  for (int32_t slot : {11, 12, 13})
    Soldier(slot, 2, 20 + slot % 2, 20 + slot / 13);
  Soldier(14, 1, 40, 40);
  Script(R"(
function make() {
  CreateTrigger(1, 2, 0, 0, "", "Keep", 7, 2, 3, 0, 20, 20, 0, 0, 0);
  CreateTrigger(2, 2, 0, 0, "", "L3", 8, 1, 3, Unit(11), 20, 20, 0, 0, 0);
  CreateTrigger(3, 2, 0, 0, "", "Keep", 9, 2, 3, 0, 30, 30, 0, 0, 0);
  return 0;
}
)");
  Call("make");
  gTriggerManager.Check(true);
  EXPECT_EQ(Log(), "(1,7,3) (2,8,6) ") << "each of the three near both the point and the centre";
  EXPECT_EQ(Call("Kept").stringValue, "11 12 13 ");
  auto* empty = dynamic_cast<PersonUnitInRange*>(gTriggerManager.Find(3));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->foundList.Get(), nullptr) << "nothing found, no list";
  // The script keeps its array when the next test makes a new one.
  map.Slot(12).cellX = 50;
  // With 12 moved away and 13 dead, just 11 is left: one in the list, and two in the count, since
  // 11 is near both the point and the centre, which is itself.
  Kill(map.Slot(13));
  gTriggerManager.Check(true);
  EXPECT_EQ(Log(), "(1,7,1) (2,8,2) ");
  // Keep stores the list on its first call alone, so this reads the array of the first pass. It
  // must still hold three units, so a later search may not refill an array it has already handed
  // over.
  EXPECT_EQ(Call("Kept").stringValue, "11 12 13 ");
}

TEST_F(TriggerNativesTest, ADeadCentreIsIgnoredAndADeadSpecificUnitMatchesNothing) {
  Soldier(5, 1, 10, 10);
  Soldier(6, 1, 30, 30);
  Soldier(7, 1, 31, 30);
  Script(R"(
function make() {
  CreateTrigger(1, 2, 0, 0, "", "L2", 0, 0, 3, Unit(6), 10, 10, 0, 0, 0);
  CreateTrigger(2, 2, 0, 0, "", "L3", 0, 1, 3, Unit(6), 10, 10, 0, 0, 0);
  CreateTrigger(3, 2, 0, 0, "", "L2", 0, 0, 3, 0, 30, 30, Unit(7), 0, 0);
  CreateTrigger(4, 2, 0, 0, "", "L2", 0, 3, 3, 0, 30, 30, Unit(7), 0, 0);
  return 0;
}
)");
  Call("make");
  gTriggerManager.Check(true);
  // The 3 of trigger 2 is soldier 5 at the point, plus soldiers 6 and 7 around the centre; the
  // centre unit counts itself. Trigger 4 is silent because mode 3 holds when nothing is found, and
  // soldier 7 is there.
  EXPECT_EQ(Log(), "(1,0) (2,0,3) (3,0) ");
  Kill(map.Slot(6));
  Kill(map.Slot(7));
  gTriggerManager.Check(true);
  // Triggers 1 and 2 go on with the point alone and find soldier 5. A dead specific unit does not
  // widen the search to others: trigger 3 stops, and trigger 4, its opposite, starts.
  EXPECT_EQ(Log(), "(1,0) (2,0,1) (4,0) ");
}

TEST_F(TriggerNativesTest, BuildingsCountWhenCompleteAndOfThePlayersTowns) {
  map.DefineBuildingType(4, nullptr).Doba = 10;
  map.DefineBuildingType(6, nullptr).Doba = 10;
  Global("P2", gGame.Players[2].Get());
  Global("HOUSE", gGame.BuildingTypes[4].Get());
  cTown& town = map.AddTown(1, 2);
  // Building 20 meets all the conditions. The others miss one each: 21 is unfinished, 22 has no
  // town and 23 is of another type.
  Building(20, 5, 5, 4, &town, true);
  Building(21, 8, 5, 4, &town, false);
  Building(22, 11, 5, 4, nullptr, true);
  Building(23, 14, 5, 6, &town, true);
  Script(R"(
function make() {
  CreateTrigger(1, 3, 0, 0, "", "L3", 0, 1, HOUSE, P2);
  CreateTrigger(2, 3, 0, 0, "", "L3", 0, 1, HOUSE, 0);
  CreateTrigger(3, 3, 0, 0, "", "L3", 0, 1, 0, P2);
  CreateTrigger(4, 3, 0, 0, "", "L2", 0, 2, HOUSE, P2);
  return 0;
}
)");
  Call("make");
  auto* listed = dynamic_cast<BuildingInMap*>(gTriggerManager.Find(4));
  ASSERT_NE(listed, nullptr);
  // Swapped after creation, so that the found list is kept for Kept to read; L2 would have dropped
  // it.
  listed->function = "Keep";
  gTriggerManager.Check(true);
  // A 0 lifts a condition. Trigger 2 takes a house of any player, 20 and 22; trigger 3 takes any
  // type in player 2's towns, 20 and 23. The unfinished 21 is left out in all four.
  EXPECT_EQ(Log(), "(1,0,1) (2,0,2) (3,0,2) (4,0,1) ");
  EXPECT_EQ(Call("Kept").stringValue, "20 ");
  map.Slot(20).flags = 0; // destroyed
  gTriggerManager.Check(true);
  // Without building 20, triggers 1 and 4 find nothing and do not fire, while 2 still has 22 and 3
  // still has 23.
  EXPECT_EQ(Log(), "(2,0,1) (3,0,1) ");
  EXPECT_EQ(listed->foundList.Get(), nullptr) << "nothing found, no list";
  EXPECT_EQ(listed->foundCount, 0);
}


// ---- the search kinds in a saved game ----------------------------------------------------------

// A running game's tables, as a map start leaves them, so that the game saves and loads.
class SearchSavedGameTest : public TriggerNativesTest {
protected:
  void SetUp() override {
    TriggerNativesTest::SetUp();
    MakeRunningGameTables(map);
    // The building-area grid, as the map load builds it: a game saves it, and a world that has
    // none (a new process's) would save without it and load with the one the load rebuilds.
    gWorld.mapa.RebuildBuildingAreaGrid();
  }
  // The found count and the slots of the found list's units (-1 for an element of another kind).
  static std::vector<int32_t> Found(uint32_t id) {
    // A missing trigger, or one of another kind, gives -100, which cannot be mistaken for a search
    // that found nothing, {0}.
    auto* search = dynamic_cast<SearchTrigger*>(gTriggerManager.Find(id));
    if (search == nullptr)
      return {-100};
    std::vector<int32_t> found{search->foundCount};
    if (search->foundList)
      for (uint32_t i = 0; i < search->foundList->Count(); ++i) {
        ScriptConstant element;
        search->foundList->GetElement(static_cast<int32_t>(i), &element);
        const auto* unit = dynamic_cast<const cUnit*>(element.objectValue.Get());
        found.push_back(unit != nullptr ? static_cast<int32_t>(unit->slotIndex) : -1);
      }
    return found;
  }

  fixtures::KeptGameState kept;
};

// The game is saved after one pass and then played on. Loading the save and making the same moves
// must give the same log and the same found units as the game that simply went on.
TEST_F(SearchSavedGameTest, ALoadedGameKeepsTheFoundListsAndGoesOnAsTheGameThatWasNeverSaved) {
  for (int32_t slot : {11, 12, 13})
    Soldier(slot, 2, 20 + slot % 2, 20 + slot / 13);
  Soldier(14, 2, 40, 40);
  Script(R"(
function make() {
  CreateTrigger(1, 2, 0, 0, "", "Slots", 7, 2, 3, 0, 20, 20, 0, 0, 0);
  CreateTrigger(2, 2, 0, 0, "", "L3", 8, 1, 3, 0, 40, 40, 0, 0, 0);
  CreateTrigger(3, 2, 0, 0, "", "Slots", 9, 2, 3, 0, 30, 30, 0, 0, 0);
  return 0;
}
function Slots(id, value, count, list) {
  variable i;
  log := log + "(" + id + "," + count + ":";
  for (i := 0; i < list[-2]; i := i + 1) { log := log + " " + list[i].Id; };
  log := log + ") ";
  return 0;
}
)");
  Call("make");
  gTriggerManager.Check(true);
  ASSERT_EQ(Log(), "(1,3: 11 12 13) (2,8,1) ");
  const std::vector<std::vector<int32_t>> found{Found(1), Found(2), Found(3)};
  ASSERT_EQ(found, (std::vector<std::vector<int32_t>>{{3, 11, 12, 13}, {1}, {0}}));
  ASSERT_TRUE(WriteSavedGame("search.sav"));
  const std::string saved = dir.ReadFile("search.sav");
  // The continuation's results (the spells' and shots' parts, then the soldiers' block follow
  // them): three search triggers, the list of three units by their slots + 1, the count's 1
  // without a list, nothing found.
  const auto unit = [](uint32_t slot) { return fixtures::Bytes({1}) + U32(slot + 1); };
  // The leading 3 is the number of search triggers. For each of them the found count comes first
  // and then its list: a 4 ahead of the three units, or a 0 where there is no list.
  const std::string results =
      U32(3) + U32(3) + U32(4) + unit(11) + unit(12) + unit(13) + U32(1) + U32(0) + U32(0) + U32(0);
  const size_t soldiers = saved.rfind(Str("soldiers"));
  ASSERT_NE(soldiers, std::string::npos);
  // Searched backwards from the soldiers' block, since the same bytes might also occur earlier in
  // the file. The check below against the continuation mark fails too if that mark is absent,
  // because npos is larger than any position.
  const size_t resultsAt = saved.rfind(results, soldiers);
  ASSERT_NE(resultsAt, std::string::npos);
  ASSERT_GT(resultsAt, saved.rfind(Str("continuation"), soldiers));

  // The game that was never saved: one soldier walks off, another into the count's reach.
  const auto goOn = [&] {
    map.Slot(12).cellX = 50;
    map.Slot(13).cellX = 41;
    map.Slot(13).cellY = 40;
    gTriggerManager.Check(true);
    return std::pair{Log(), std::vector<std::vector<int32_t>>{Found(1), Found(2), Found(3)}};
  };
  const auto neverSaved = goOn();
  EXPECT_EQ(neverSaved.first, "(1,1: 11) (2,8,2) ");

  // The program's own load, over the game that went on: the triggers hold what the saved game's
  // last test found, and the next test goes on alike.
  gTriggerManager.Clear();
  ASSERT_TRUE(ReadSavedGame("search.sav"));
  EXPECT_EQ((std::vector<std::vector<int32_t>>{Found(1), Found(2), Found(3)}), found);
  // Has to come before goOn, which moves soldiers and renews the found lists, so the files could
  // no longer be equal.
  ASSERT_TRUE(WriteSavedGame("again.sav"));
  EXPECT_EQ(dir.ReadFile("again.sav"), saved) << "the loaded game saves as it was saved";
  EXPECT_EQ(goOn(), neverSaved);

  // A count of search triggers that the body did not bring is damage.
  dir.WriteFile("damaged.sav", saved.substr(0, resultsAt) + U32(4) + saved.substr(resultsAt + 4));
  EXPECT_FALSE(ReadSavedGame("damaged.sav"));
}

} // namespace

} // namespace triggernatives_tests
