// Stored heroes: the snapshot of a soldier and its restoration, the saved form in its three
// versions, and the four script members.
#include "Kelmarod/heroinfo.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "fixtures/nativecalls.h"
#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>

using fixtures::Args;
using fixtures::CallMember;
using fixtures::Int;
using fixtures::Str;
using fixtures::Text;
using fixtures::U32;

namespace {

// Perk and spell tables of the given row counts for the length of a test.
class TableRows {
public:
  // std::exchange installs the new count and hands back the old one in one step. Only the counts
  // change here, so code under test sees a table of that many rows.
  TableRows(int32_t perks, int32_t spells)
      : mPerks(std::exchange(gGame.PerkTypeCount, perks)),
        mSpells(std::exchange(gGame.SpellTypeCount, spells)) {}
  // A test may hold two of these at once. They are destroyed in reverse order, so the inner one
  // puts back the outer one's counts before the outer one puts back the originals.
  ~TableRows() {
    gGame.PerkTypeCount = mPerks;
    gGame.SpellTypeCount = mSpells;
  }

private:
  int32_t mPerks;
  int32_t mSpells;
};

// The array holds exactly the listed values and does not carry its length, so the caller sets
// PerkCount or SpellCount to match.
std::unique_ptr<int32_t[]> Array(std::initializer_list<int32_t> values) {
  auto array = std::make_unique<int32_t[]>(values.size());
  std::copy(values.begin(), values.end(), array.get());
  return array;
}

// A wounded hero with perks 1 and 4 (of 6) and spells 0 and 2 (of 4; spell 2 cast by itself).
void MakeWoundedHero(cSoldier& soldier) {
  soldier.Name = "Ragnar";
  soldier.Face = "ragnar.dds";
  soldier.FacePos = 3;
  soldier.FaceFps = 12;
  soldier.FaceLen = 40;
  soldier.Bodu = 2;
  soldier.Uroven = 5;
  soldier.MaxUroven = 9;
  soldier.Zkusenost = 1234;
  // Current values start at 10 and base values at 100, so a checked number tells its block and
  // index: 124 can only be base property 24.
  for (int i = 0; i < sProperties::kPropertyCount; ++i) {
    soldier.CurrentProps.properties[i] = 10 + i;
    soldier.BaseProps.properties[i] = 100 + i;
  }
  soldier.CurrentProps.properties[2] = 7; // wounded: 7 of 102 hit points
  soldier.CurrentProps.bleeding = 30;
  soldier.CurrentProps.poisonDamage = 4;
  // These two are set in the base block only, so finding them in a restored current block shows
  // which block they were copied from.
  soldier.BaseProps.invisible = 1;
  soldier.BaseProps.visibilityOverride = 2;
  // The index is the perk id, and an entry other than zero means the soldier has it. The 3 at
  // index 4 is there to show that a record keeps the id but not the value.
  soldier.Perks = Array({0, 1, 0, 0, 3, 0});
  soldier.PerkCount = 6;
  soldier.SpellAvailable = Array({1, 0, 2, 0});
  soldier.SpellActive = Array({0, 0, 5, 0});
  soldier.SpellCount = 4;
}

TEST(HeroInfoTest, StoreTakesTheSoldierAndRestoreGivesAFreshHeroAtFullHealth) {
  TableRows rows(6, 4);
  cSoldier hero;
  MakeWoundedHero(hero);
  cRefPtr<HeroInfo> record = AdoptRef(new HeroInfo);
  // Cleared by hand so that the refused null store can be seen to leave the flag alone and the
  // real store to set it.
  record->Modified = false;
  EXPECT_FALSE(record->HeroStore(nullptr));
  EXPECT_FALSE(record->Modified);
  ASSERT_TRUE(record->HeroStore(&hero));
  EXPECT_TRUE(record->Modified);
  EXPECT_EQ(record->Name, "Ragnar");
  // One sum covers four fields. The soldier's Bodu is the part that arrives under another name,
  // Body.
  EXPECT_EQ(record->Body + record->Uroven + record->MaxUroven + record->Zkusenost, 2 + 5 + 9 + 1234);
  EXPECT_EQ(record->Properties.properties[2], 7);
  // Properties is the snapshot of the current block and CProperties that of the base block, here
  // 100 + 2.
  EXPECT_EQ(record->CProperties.properties[2], 102);
  EXPECT_EQ(record->PerkIds, (IdList{1, 4}));
  EXPECT_EQ(record->SpellIds, (IdList{0, 2}));
  EXPECT_EQ(record->Face, "ragnar.dds");
  EXPECT_EQ(record->xicht_pos + record->xicht_fps + record->xicht_len, 3 + 12 + 40);

  record->Modified = false;
  cSoldier fresh;
  ASSERT_TRUE(record->HeroRestore(&fresh));
  EXPECT_FALSE(record->Modified);
  EXPECT_EQ(fresh.Name, "Ragnar");
  EXPECT_EQ(fresh.Face, "ragnar.dds");
  EXPECT_EQ(fresh.Zkusenost, 1234);
  EXPECT_EQ(fresh.FaceLen, 40);
  // Property 2 is taken from the base block, while property 0 below keeps its stored current value
  // of 10 and not the base 100.
  EXPECT_EQ(fresh.CurrentProps.properties[2], 102) << "full hit points";
  EXPECT_EQ(fresh.CurrentProps.properties[0], 10);
  EXPECT_EQ(fresh.CurrentProps.bleeding, 0) << "the damage-over-time count ends";
  EXPECT_EQ(fresh.CurrentProps.poisonDamage, 4);
  EXPECT_EQ(fresh.CurrentProps.invisible, 1) << "the trailing bytes come from the base block";
  EXPECT_EQ(fresh.CurrentProps.visibilityOverride, 2);
  EXPECT_EQ(fresh.BaseProps.properties[24], 124);
  ASSERT_EQ(fresh.PerkCount, 6);
  // Restoring rebuilds the array from the id list alone, so perk 4, stored from a value of 3,
  // comes back as 1.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(fresh.Perks[i], i == 1 || i == 4 ? 1 : 0) << "perk " << i;
  ASSERT_EQ(fresh.SpellCount, 4);
  EXPECT_EQ(fresh.SpellAvailable[2], 1) << "every listed spell becomes 1";
  EXPECT_EQ(fresh.SpellAvailable[0] + fresh.SpellAvailable[1] + fresh.SpellAvailable[3], 1);
  EXPECT_FALSE(fresh.SpellActive) << "a soldier without counters gets none";
  EXPECT_FALSE(record->HeroRestore(nullptr));
}

// With three perk rows, ids 0 and 2 fit while 5 and -1 are skipped. With two spell rows, id 1 fits
// and 3 is skipped. The call still reports success.
TEST(HeroInfoTest, RestoreUnderSmallerTablesSkipsIdsPastTheRowCounts) {
  HeroInfo record;
  record.PerkIds = {0, 2, 5, -1};
  record.SpellIds = {1, 3};
  TableRows rows(3, 2);
  cSoldier soldier;
  // Both arrays have four entries to agree with SpellCount. The restore brings that count down to
  // 2, and the first two entries must survive it.
  soldier.SpellActive = Array({0, 7, 0, 0});
  soldier.SpellSaved = Array({1, 1, 1, 1});
  soldier.SpellCount = 4;
  ASSERT_TRUE(record.HeroRestore(&soldier));
  ASSERT_EQ(soldier.PerkCount, 3);
  // Each perk gets its own decimal digit, so 101 reads as perk 0 set, perk 1 clear and perk 2 set.
  EXPECT_EQ(soldier.Perks[0] + soldier.Perks[1] * 10 + soldier.Perks[2] * 100, 101);
  ASSERT_EQ(soldier.SpellCount, 2);
  EXPECT_EQ(soldier.SpellAvailable[0], 0);
  EXPECT_EQ(soldier.SpellAvailable[1], 1);
  // The other spell arrays keep their entries and follow the count.
  EXPECT_EQ(soldier.SpellActive[1], 7);
  EXPECT_EQ(soldier.SpellSaved[0] + soldier.SpellSaved[1], 2);

  // Storing reads no further than both the table and the soldier's own array.
  TableRows wider(8, 8);
  // The tables now have 8 rows, but the soldier's arrays end at 3 perks and 2 spells. The new
  // lists replace the old ones, so ids 5 and -1 are gone from the record.
  ASSERT_TRUE(record.HeroStore(&soldier));
  EXPECT_EQ(record.PerkIds, (IdList{0, 2}));
  EXPECT_EQ(record.SpellIds, (IdList{1}));
}

// The saved block of a property block, as its own class writes it.
std::string Block(sProperties block) {
  // The parameter is a copy, which gives the archive a block it may modify even when the caller's
  // record is const.
  fixtures::ArchiveRunner runner;
  return runner.Save([&](SerialArchive& a) { a.SerializeObject(block); });
}

// The perk and spell lists are written out as literals, each a count followed by its ids: perks 1
// and 4, then spell 2. The result therefore matches only a record with exactly those lists and
// with no script properties set.
std::string Version3Bytes(const HeroInfo& r) {
  return U32(3) + Str(r.Name) + U32(r.Body) + U32(r.Uroven) + U32(r.MaxUroven) + U32(r.Zkusenost) +
         Block(r.Properties) + Block(r.CProperties) + U32(0) + U32(2) + U32(1) + U32(4) + U32(1) + U32(2) +
         Str(r.Face) + U32(r.xicht_pos) + U32(r.xicht_fps) + U32(r.xicht_len);
}

TEST(HeroInfoTest, SavesVersion3AndReadsVersions1To3) {
  TableRows rows(6, 4);
  cSoldier hero;
  MakeWoundedHero(hero);
  HeroInfo record;
  record.HeroStore(&hero);
  // Storing gave spells 0 and 2. The list is cut to one entry to agree with the literal list in
  // Version3Bytes and with the five list words counted below.
  record.SpellIds = {2};
  fixtures::ArchiveRunner runner;
  const std::string bytes = runner.Save([&](SerialArchive& a) { record.Serialize(a); });
  EXPECT_EQ(bytes, Version3Bytes(record));

  struct Case {
    uint32_t version;
    std::string tail; // what follows the version-1 fields
    // What runner.Load returns: 1 for a load that completes, -10 for a version number the record
    // does not accept.
    int thrown;
    IdList perks;
  };
  // Skips the 4-byte version and stops 20 bytes before the face, since the two lists take five
  // 4-byte words (2, 1, 4, 1, 2). Changing either list's length means changing the 5.
  const std::string v1Fields = bytes.substr(4, bytes.find(Str("ragnar.dds")) - 4 - 4 * 5);
  const std::string lists = U32(2) + U32(1) + U32(4) + U32(1) + U32(2);
  const std::string clip = Str("ragnar.dds") + U32(3) + U32(12) + U32(40);
  const Case cases[] = {
      {1, "", 1, {}},
      {2, lists, 1, {1, 4}},
      {3, lists + clip, 1, {1, 4}},
      {4, lists + clip, -10, {1, 4}},
  };
  for (const Case& c : cases) {
    cRefPtr<HeroInfo> loaded = AdoptRef(new HeroInfo);
    // Old values go in first, so a version without lists or portrait has to clear them and not
    // merely leave them unread.
    loaded->Face = "old";
    loaded->xicht_len = 9;
    loaded->PerkIds = {7};
    loaded->SpellIds = {7};
    const int result =
        runner.Load(U32(c.version) + v1Fields + c.tail, {}, [&](SerialArchive& a) { loaded->Serialize(a); });
    EXPECT_EQ(result, c.thrown) << "version " << c.version;
    EXPECT_EQ(loaded->Name, "Ragnar");
    EXPECT_EQ(loaded->Properties.properties[2], 7);
    EXPECT_EQ(loaded->PerkIds, c.perks) << "version " << c.version;
    EXPECT_EQ(loaded->Face, c.version >= 3 ? "ragnar.dds" : "") << "version " << c.version;
    EXPECT_EQ(loaded->xicht_len, c.version >= 3 ? 40 : 0);
    // Version 4 fills all the fields checked here and still ends with -10, so the record remains
    // marked as modified.
    EXPECT_EQ(loaded->Modified, c.thrown != 1) << "a complete load clears Modified";
    EXPECT_EQ(loaded->members.size(), 4u);
  }

  // Version 0 reads nothing more.
  HeroInfo untouched;
  untouched.Name = "kept";
  EXPECT_EQ(runner.Load(U32(0) + v1Fields, {}, [&](SerialArchive& a) { untouched.Serialize(a); }), -10);
  EXPECT_EQ(untouched.Name, "kept");
}

TEST(HeroInfoTest, PropertyMembersShareNamesAcrossTypesAndMarkTheRecord) {
  cRefPtr<HeroInfo> record = AdoptRef(new HeroInfo);
  record->Modified = false;
  // An unknown name yields integer 0, and merely looking it up creates no entry that would mark
  // the record.
  ScriptConstant missing = CallMember(*record, "GetProperty", Args({Text("nothing")}));
  EXPECT_EQ(missing.type, kValueInteger);
  EXPECT_EQ(missing.intValue, 0);
  EXPECT_FALSE(record->Modified);

  // The integer 5 is stored under its text form, which is why the text "5" finds it below.
  CallMember(*record, "SetProperty", Args({Int(5), Text("five")}));
  EXPECT_TRUE(record->Modified);
  ScriptConstant found = CallMember(*record, "GetProperty", Args({Text("5"), Int(99)}));
  EXPECT_EQ(found.type, kValueString) << "a second argument is not even read";
  EXPECT_EQ(std::string(found.stringValue), "five");

  record->Modified = false;
  // A name without a value stores nothing: the map keeps its single entry and the flag stays
  // clear.
  CallMember(*record, "SetProperty", Args({Text("only a name")}));
  EXPECT_FALSE(record->Modified);
  EXPECT_EQ(record->propertyMap.size(), 1u);
  ScriptConstant out;
  EXPECT_TRUE(record->FindPropertyValue("5", &out));
  record->SetPropertyValue("x", Int(1));
  EXPECT_TRUE(record->Modified);
}

TEST(HeroInfoTest, StoreAndRestoreMembersFindSoldierUnitsAmongTheSlots) {
  TableRows rows(6, 4);
  cUnit& soldierUnit = gWorld.objekty.units[7];
  cUnit& buildingUnit = gWorld.objekty.units[8];
  // The units sit in the global world, which outlives this test, so whatever is attached here has
  // to be detached at the end.
  soldierUnit.soldier = new cSoldier;
  MakeWoundedHero(*soldierUnit.soldier);
  buildingUnit.building = new cHouse;
  cRefPtr<HeroInfo> record = AdoptRef(new HeroInfo);
  record->Modified = false;

  cRefPtr<ScriptObject> stray = AdoptRef<ScriptObject>(new cUnit);
  const struct {
    ScriptConstant argument;
    int32_t stored;
  } cases[] = {
      {fixtures::Object(&buildingUnit), 0},
      {fixtures::Object(stray), 0},
      {Int(7), 0},
      {fixtures::Object(&soldierUnit), 1},
  };
  // The soldier's unit comes last, so the refused arguments run against a record that has no hero
  // yet. A unit outside the world's slots is refused like a plain integer.
  for (const auto& c : cases)
    EXPECT_EQ(CallMember(*record, "StoreHeroData", Args({c.argument})).intValue, c.stored);
  EXPECT_EQ(CallMember(*record, "StoreHeroData").intValue, 0);
  EXPECT_TRUE(record->Modified);
  EXPECT_EQ(record->Name, "Ragnar");

  soldierUnit.soldier->CurrentProps.properties[2] = 1;
  record->Modified = false;
  EXPECT_EQ(CallMember(*record, "RestoreHeroData", Args({fixtures::Object(&buildingUnit)})).intValue, 0);
  EXPECT_EQ(CallMember(*record, "RestoreHeroData", Args({fixtures::Object(&soldierUnit)})).intValue, 1);
  EXPECT_EQ(soldierUnit.soldier->CurrentProps.properties[2], 102);
  EXPECT_FALSE(record->Modified);

  // The checks above are all EXPECT, which do not leave the test on failure, so this cleanup is
  // still reached. Nulling the pointers keeps later tests from meeting deleted objects.
  delete soldierUnit.soldier;
  soldierUnit.soldier = nullptr;
  delete buildingUnit.building;
  buildingUnit.building = nullptr;
}

TEST(HeroInfoTest, HeroMapsTreatNullAndForeignEntriesAsMissing) {
  NamedObjectMap heroes;
  heroes["empty"] = nullptr;
  heroes["foreign"] = AdoptRef<ScriptObject>(new ScriptAutomaticBodkable);
  bool created = true;
  // With true as the third argument the call only looks up. It returns nothing for the null entry
  // and overwrites created, which was set to true beforehand to show that.
  EXPECT_FALSE(FindOrCreateHero(heroes, "empty", true, &created));
  EXPECT_FALSE(created);
  // With false, a null entry, an object of another type and an absent name all end the same way: a
  // new record named after its key is put in the map. The second call must return that same
  // record.
  for (const char* name : {"empty", "foreign", "new"}) {
    cRefPtr<HeroInfo> hero = FindOrCreateHero(heroes, name, false, &created);
    ASSERT_TRUE(hero) << name;
    EXPECT_TRUE(created) << name;
    EXPECT_EQ(hero->Name, name);
    EXPECT_EQ(heroes.at(name).Get(), hero.Get()) << name;
    EXPECT_EQ(FindOrCreateHero(heroes, name, false, &created).Get(), hero.Get());
    EXPECT_FALSE(created);
  }
}

} // namespace
