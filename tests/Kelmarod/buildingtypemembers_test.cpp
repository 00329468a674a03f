// The building-type member table, the model of every row's members: its keys, lookup through
// identifier objects, writes through bound fields, rebuilding, and the tag bits.
#include "Kelmarod/racetypes.h"

#include "fixtures/tempdir.h"
#include "platform/debugoutput.h"
#include "platform/messagebox.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "scripting/reference.h"
#include "scripting/scripterror.h"
#include "scripting/scriptscope.h"
#include "utils/appservices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

ScriptConstant S(const std::string& text) {
  ScriptConstant v;
  v.SetString(text);
  return v;
}

// What the program reported through message boxes during the current test, in order. It is global
// because the sink is a plain function without access to the fixture; SetUp empties it.
std::vector<std::string> gReports;
// Number of emergency saves in the current test, counted by CountSave.
int gSaves = 0;

// Stands in for the message box: it keeps the text and answers as if OK had been pressed, so a
// report neither blocks the test nor opens a window.
int RecordBox(const char* text, const char*, uint32_t) {
  gReports.emplace_back(text);
  return platform::kIdOk;
}
void IgnoreDebug(const char*) {}
void CountSave(const char*) { ++gSaves; }

// A MemberName is an index into the identifier table. This gets its script name back for failure
// messages.
std::string_view NameOf(MemberName name) { return MemberIdTable::kRows[name.Index()].scriptName; }

// Wraps an object as a script constant, the form in which keys are passed to a look-up.
ScriptConstant O(ScriptObject* object) { return ScriptConstant(cRefPtr<ScriptObject>(object), false); }

// Fixture with one building-type row whose fields all differ. It diverts message boxes, debug
// output and the emergency save, so that a failed look-up leaves only a text in gReports and a
// count in gSaves.
struct MembersTest : testing::Test {
  fixtures::TempDirectory dir;
  platform::DebugOutputSink previousDebug = nullptr;
  platform::MessageBoxSink previousBox = nullptr;
  ScriptCallContext context;
  // The row points at this race without owning it, so the race has to outlive the row; TearDown
  // releases the row first.
  cRaceType race;
  cRefPtr<cBuildingType> row;

  void SetUp() override {
    gReports.clear();
    gSaves = 0;
    previousDebug = platform::SetDebugOutputSink(&IgnoreDebug);
    previousBox = platform::SetMessageBoxSink(&RecordBox);
    SetEmergencySaver({[] { return true; }, &CountSave});

    race.Id = 2;
    race.Name = "Elfove";
    row = AdoptRef(new cBuildingType);
    row->Race = &race;
    row->Name = "Kasarna";
    row->HintPost = "Vycvik vojaku";
    row->IkonFile = "pokus/no.bmp";
    row->WavFile = "Sound\\k.wav";
    int32_t* fields[] = {&row->Id,         &row->Id_Next,    &row->Id_Pred,         &row->Doba,
                         &row->Dohled,     &row->Cena,       &row->Udrzba,          &row->Civils,
                         &row->Zisky,      &row->Jidlo,      &row->Zivotu,          &row->Mana,
                         &row->Populace,   &row->Duvera_Lid, &row->ixUsedlost,     &row->Cena_Surov,
                         &row->sloupec,    &row->Id_B_ex1,   &row->Id_B_ex2,        &row->Id_B_Nex,
                         &row->Only_One,   &row->Id_P_Build, &row->Id_B_Buil1,      &row->Id_B_Buil2,
                         &row->Id_B_Buil3};
    // Consecutive numbers give each field a value of its own: Id is 100, Doba 103, Zivotu 110, the
    // last of the 25 fields 124 and tag 125. A member bound to the wrong field therefore reads a
    // wrong number.
    int32_t value = 100;
    for (int32_t* field : fields)
      *field = value++;
    row->tag = static_cast<uint32_t>(value);
  }
  void TearDown() override {
    // Released while the sinks and the saver are still in place, so anything reported on the way
    // out is still caught. Then the diversions are undone.
    row = nullptr;
    SetEmergencySaver({});
    platform::SetMessageBoxSink(previousBox);
    platform::SetDebugOutputSink(previousDebug);
  }

  // obj.member as the member access does it, the member reference resolved afterwards.
  ScriptConstant Member(ScriptAutomaticBodkable* object, ScriptConstant key,
                        ScriptConstant* reference = nullptr) {
    ScriptConstant result;
    object->GetSubobject(&context, &result, &key);
    // Copied before the next step, which resolves the constant in place: afterwards the variable
    // object is replaced by its value and the binding could no longer be examined.
    if (reference)
      *reference = result;
    ResolveConstantReference(&context, &result);
    return result;
  }
  ScriptConstant Member(MemberName name) { return Member(row.Get(), O(MemberId(name))); }
};

TEST_F(MembersTest, BuildingTypeMembersReadTheirFields) {
  RegisterBuildingTypeMembers(row.Get());
  // The keys are exactly the building-type list of the identifier table.
  ASSERT_EQ(row->members.size(), MemberKeys(MemberTable::cBuildingType).size());
  // The sizes are equal, so finding each key of the list once also proves that the table holds no
  // key beyond the list.
  for (ScriptNonspecId* key : MemberKeys(MemberTable::cBuildingType))
    EXPECT_EQ(row->members.count(O(key)), 1u) << key->text;

  // Holds the address of the field and not its value, so the test can check that the variable is
  // bound to the field itself.
  struct IntCase {
    MemberName member;
    const int32_t* field;
  };
  // Script names do not always match the fields: CMana reads Mana, DuveraLidu reads Duvera_Lid and
  // CenaSurovina reads Cena_Surov. IdRace is bound to the race's own Id, not to a copy in the row.
  // These 27 integers and the 5 texts below make up the 32 members.
  const IntCase ints[] = {
      {"Id", &row->Id},
      {"IdRace", &race.Id},
      {"Id_Next", &row->Id_Next},
      {"Id_Pred", &row->Id_Pred},
      {"Doba", &row->Doba},
      {"Dohled", &row->Dohled},
      {"Cena", &row->Cena},
      {"Udrzba", &row->Udrzba},
      {"Civils", &row->Civils},
      {"Zisky", &row->Zisky},
      {"Jidlo", &row->Jidlo},
      {"Zivotu", &row->Zivotu},
      {"CMana", &row->Mana},
      {"Populace", &row->Populace},
      {"DuveraLidu", &row->Duvera_Lid},
      {"ixUsedlost", &row->ixUsedlost},
      {"CenaSurovina", &row->Cena_Surov},
      {"Sloupec", &row->sloupec},
      {"Id_B_ex1", &row->Id_B_ex1},
      {"Id_B_ex2", &row->Id_B_ex2},
      {"Id_B_Nex", &row->Id_B_Nex},
      {"OnlyOne", &row->Only_One},
      {"Id_P_Build", &row->Id_P_Build},
      {"Id_B_Build1", &row->Id_B_Buil1},
      {"Id_B_Build2", &row->Id_B_Buil2},
      {"Id_B_Build3", &row->Id_B_Buil3},
      {"tag", reinterpret_cast<const int32_t*>(&row->tag)},
  };
  for (const IntCase& c : ints) {
    ScriptConstant reference;
    const std::string_view name = NameOf(c.member);
    ScriptConstant value = Member(row.Get(), O(MemberId(c.member)), &reference);
    EXPECT_EQ(reference.type, uint32_t{kValueObject}) << name;
    EXPECT_EQ(reference.mark, 0);
    auto* variable = ScriptCast<ScriptNativeVariable>(reference.objectValue.Get());
    ASSERT_NE(variable, nullptr) << name;
    EXPECT_EQ(variable->nativeKind, uint32_t{kNativeInteger}) << name;
    // The decisive check: equal values could also come from a copy made at registration, but an
    // equal address means that later changes of the field are seen.
    EXPECT_EQ(variable->nativeAddress, c.field) << name;
    EXPECT_EQ(value.type, uint32_t{kValueInteger}) << name;
    EXPECT_EQ(value.intValue, *c.field) << name;
  }

  struct TextCase {
    MemberName member;
    std::string expected;
  };
  for (const TextCase& c :
       {TextCase{"Name", "Kasarna"}, TextCase{"Race", "Elfove"}, TextCase{"IkonFile", "pokus/no.bmp"},
        TextCase{"WavFile", "Sound\\k.wav"}, TextCase{"HintPost", "Vycvik vojaku"}}) {
    ScriptConstant value = Member(c.member);
    EXPECT_EQ(value.type, uint32_t{kValueString}) << NameOf(c.member);
    EXPECT_EQ(value.stringValue, c.expected) << NameOf(c.member);
  }
  // An unknown member would have raised a report, so an empty list confirms that all the look-ups
  // above found their entry.
  EXPECT_TRUE(gReports.empty());
}

TEST_F(MembersTest, WritesGoToTheRowAndRebuildingReplacesTheTable) {
  RegisterBuildingTypeMembers(row.Get());
  ScriptConstant reference;
  Member(row.Get(), O(MemberId("Zivotu")), &reference);
  auto* variable = ScriptCast<ScriptVariable>(reference.objectValue.Get());
  ASSERT_NE(variable, nullptr);
  ScriptConstant ten(10, false);
  variable->SetValue(&context, &ten);
  EXPECT_EQ(row->Zivotu, 10) << "obj.Zivotu := 10 writes the field";
  // The field is now changed behind the script's back, to show that the binding works in both
  // directions without registering anew.
  row->Zivotu = 11;
  EXPECT_EQ(Member("Zivotu").intValue, 11) << "obj.Zivotu reads the field";

  // A rebuild makes new variables; the old ones die with their entries once nobody holds them.
  cRefPtr<ScriptObject> old = reference.objectValue;
  // Drops the test's other reference, which leaves the old variable held by the table and by "old"
  // alone. The count taken next is therefore a clean starting point.
  reference.Reset();
  const uint32_t heldByMapAndTest = old->RefCount();
  RegisterBuildingTypeMembers(row.Get());
  EXPECT_EQ(row->members.size(), 32u);
  // Exactly one reference fewer: the one the table held. The variable itself lives on through
  // "old", so its address cannot be reused and the comparison with the new variable below means
  // something.
  EXPECT_EQ(old->RefCount(), heldByMapAndTest - 1);
  Member(row.Get(), O(MemberId("Zivotu")), &reference);
  EXPECT_NE(reference.objectValue.Get(), old.Get());
  EXPECT_EQ(Member("Zivotu").intValue, 11);

  // A first registration stays.
  int32_t elsewhere = 555;
  auto second = AdoptRef<ScriptObject>(new ScriptNativeVariable(&elsewhere));
  // A key that is already taken is refused with false, and the member goes on reading the row's
  // field and not the 555 offered here.
  EXPECT_FALSE(row->RegisterScriptMember(cRefPtr<ScriptObject>(MemberId("Zivotu")), second));
  EXPECT_EQ(Member("Zivotu").intValue, 11);
  EXPECT_EQ(second->RefCount(), 1u) << "the dropped entry holds nothing";
}

TEST_F(MembersTest, KeysAreIdentifierObjectsReachedByName) {
  RegisterBuildingTypeMembers(row.Get());
  ScriptMemoryManager scope;
  EXPECT_EQ(RegisterScriptMemberIds(&scope), 266u);
  cRefPtr<ScriptObject> found;
  scope.FindName(found, "Zivotu");
  EXPECT_EQ(found.Get(), MemberId("Zivotu"));
  EXPECT_EQ(Member(row.Get(), O(found.Get())).intValue, row->Zivotu);

  // A variable holding the identifier serves as key: it is resolved first.
  auto holder = AdoptRef(new ScriptScriptVariable);
  holder->value = O(found.Get());
  EXPECT_EQ(Member(row.Get(), O(holder.Get())).intValue, row->Zivotu);

  // Another identifier with the same text, one made through the class's instance creation, and
  // a String key are other keys.
  ScriptNonspecId lookalike("Zivotu");
  cRefPtr<ScriptObject> made = static_cast<ScriptNonspecId*>(MemberId("Zivotu")->CreateInstance());
  for (const auto& [key, printed] : {std::pair{O(&lookalike), PrintScriptValue(O(&lookalike))},
                                     std::pair{O(made.Get()), PrintScriptValue(O(made.Get()))},
                                     std::pair{S("Zivotu"), std::string("String: \"Zivotu\"")}}) {
    // Emptied in each round, so that the counts of one report and one save below apply to this key
    // alone.
    gReports.clear();
    gSaves = 0;
    ScriptConstant value = Member(row.Get(), key);
    // An unknown member is not fatal: the script gets the integer 0, and the fault is told in one
    // report and one emergency save.
    EXPECT_EQ(value.type, uint32_t{kValueInteger});
    EXPECT_EQ(value.intValue, 0);
    ASSERT_EQ(gReports.size(), 1u);
    // The report quotes the printed key inside its own quotation marks. For the text key it reads:
    // Neznamy subobjekt "String: "Zivotu"" objektu "Bodkable".
    EXPECT_EQ(gReports[0], "Neznamy subobjekt \"" + printed + "\" objektu \"Bodkable\"\n");
    EXPECT_EQ(gSaves, 1);
  }
  scope.ClearNames();
}

TEST_F(MembersTest, ARowWithoutRaceLeavesTheRaceMembersOut) {
  // Cleared before registration, which decides then which members the row gets. IdRace and Race
  // need the race and are left out, so 32 becomes 30.
  row->Race = nullptr;
  RegisterBuildingTypeMembers(row.Get());
  EXPECT_EQ(row->members.size(), 30u);
  ScriptConstant value = Member("IdRace");
  EXPECT_EQ(value.intValue, 0);
  // The single report belongs to IdRace. The look-up of Id that follows shows that the rest of the
  // table works as usual.
  EXPECT_EQ(gReports.size(), 1u);
  EXPECT_EQ(Member("Id").intValue, row->Id);
}

TEST_F(MembersTest, TagBitsTakeTheBitNumberModulo32) {
  struct Case {
    uint32_t tag;
    uint32_t bit;
    bool set;
  };
  // Numbers from 32 up wrap round: 33 tests bit 1, 32 tests bit 0 and 63 tests bit 31. The wrap
  // has to be explicit, because shifting a 32-bit value by 32 or more is undefined in C++.
  const Case cases[] = {
      {0b10, 1, true},        {0b10, 0, false},        {0b10, 33, true},   {0b10, 32, false},
      {0x80000000u, 31, true}, {0x80000000u, 30, false}, {~0u, 63, true}, {0, 5, false},
  };
  for (const Case& c : cases) {
    row->tag = c.tag;
    EXPECT_EQ(TestTagBit(*row, c.bit), c.set) << c.tag << " bit " << c.bit;
  }
}

} // namespace
