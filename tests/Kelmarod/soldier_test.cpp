// The soldier part: its saved form byte for byte with the refusals of damaged data, the level
// rule, the rebuilding of the current values, healing by a third, the damage-taken counter,
// visibility, the idle test and the behaviour mode.
#include "Kelmarod/soldier.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/timercallbacks.h"
#include "Kelmarod/unitdesign.h"
#include "SGO/mapservices.h"
#include "SGO/sgo.h"
#include "SGO/worldservices.h"
#include "fixtures/archivebytes.h"
#include "fixtures/serialbytes.h"
#include "playertables.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::ByteWriter;

// Row ids run from 0 to kPersonCount - 1, so 323 and 329 exist and 330 does not. A save stores a
// row as its id plus 1: 330 still names row 329, and kPersonCount + 1 is the first number that has
// to be refused.
constexpr int32_t kPersonCount = 330;
constexpr int32_t kSpellCount = 40;
constexpr int32_t kPerkCount = 6;
// Just large enough for row 50, which the strong-attack rule reads. That test lowers the live
// count to 50 to make the row disappear, so a larger table here would need a change there too.
constexpr int32_t kItemCount = 51;
// Stands in saves as 13, because unit references are the slot plus 1 and 0 means none.
constexpr int32_t kUnitSlot = 12;

// Rule tables with persons up to 329 (1 a fighter, 2 a worker, 3 a shooter, 4 a machine, 5 a
// human, 6 an animal, 25 the shape-change form, 323 the strong-attack person), spells 0..39,
// perks 0..5, items up to 50, heroes 0..2, four players with upgrade states, two towns, the
// experience thresholds 0, 0, 100, 200, 400 with points 0, 0, 2, 3, 5, and a soldier of person 1
// of player 1 on a live unit in slot 12.
struct SoldierTest : PlayerTablesTest {
  // The tables and service sets below are process-wide globals. SetUp swaps them out into these
  // fields and TearDown puts them back, so that tests of other parts in the same run see what they
  // had before.
  std::vector<sExperienceLevel> savedLevels;
  MapServices savedMapServices;
  WorldServices savedWorldServices;
  std::vector<cRefPtr<cTown>> towns;
  // A plain pointer to what AddSoldier returns; it is set at the end of SetUp, so the helpers B()
  // and C() must not be called before that.
  cSoldier* soldier = nullptr;

  // The order matters. The tables come before the players, the towns need their owners from
  // gGame.Players, and the soldier comes last because it takes a person row, a player and a unit
  // slot.
  void SetUp() override {
    PlayerTablesTest::SetUp();
    MakeRows(gGame.PersonTypes, gGame.PersonTypeCount, kPersonCount, {1, 2, 3, 4, 5, 6, 25, 323});
    MakeRows(gGame.SpellTypes, gGame.SpellTypeCount, kSpellCount, {});
    // Gives each spell row its own index as Id, so a rule that goes from a row back to a counter
    // array finds the right entry.
    for (int32_t i = 0; i < kSpellCount; ++i)
      gGame.SpellTypes[i]->Id = i;
    MakeRows(gGame.PerkTypes, gGame.PerkTypeCount, kPerkCount, {0, 1, 2, 3, 4, 5});
    MakeRows(gGame.ItemTypes, gGame.ItemTypeCount, kItemCount, {50});
    MakeRows(gGame.HeroTypes, gGame.HeroTypeCount, 3, {0, 1, 2});
    // The attack kind is "Strili" + 1: 1 for the plain rows, 3 for a shooter ("Strili" 2).
    for (int32_t id : {1, 2, 3, 4, 5, 6, 25, 323})
      Person(id).TypyUtoku = 1;
    Person(2).Type = 1;
    Person(3).TypyUtoku = 3;
    Person(4).Typ_machi = 1;
    Person(5).Typ_human = 1;
    Person(6).Typ_anima = 1;
    // The strong-attack rule takes its first summand from this race row; the test for it sets UtoC
    // on Races[2] and relies on this link.
    Person(323).Race = &gGame.Races[2];
    gGame.PlayerCount = 4;
    gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(4);
    for (int32_t i = 0; i < 4; ++i) {
      gGame.Players[i] = AdoptRef(new cPlayer);
      gGame.Players[i]->ID = i;
      // Thirty entries cover upgrade 24, the one the strong-attack test sets to 2 and then to 3.
      gGame.Players[i]->UpgradeStates.Allocate(30);
    }
    towns = {AddTown(1, Player(1)), AddTown(2, Player(2))};
    // std::exchange installs the short test table and hands back the old one in a single step. The
    // index is the level, so going from level 1 to 2 needs 100 experience and from 2 to 3 needs
    // 200.
    savedLevels = std::exchange(ExperienceLevels, {{0, 0}, {0, 0}, {100, 2}, {200, 3}, {400, 5}});
    savedMapServices = std::exchange(gMapServices, MapServices());
    savedWorldServices = std::exchange(gWorldServices, WorldServices());

    soldier = AddSoldier(kUnitSlot, 1, Player(1));
    soldier->UnitPtr = &Unit();
    soldier->Uroven = 1;
    // These arrays have exactly one entry per table row, while a loaded soldier has one more.
    // make_unique sets the entries to zero, so a test starts without perks or running spells
    // unless it sets them.
    soldier->PerkCount = kPerkCount;
    soldier->Perks = std::make_unique<int32_t[]>(kPerkCount);
    soldier->SpellCount = kSpellCount;
    for (auto* array : {&soldier->SpellActive, &soldier->SpellAvailable, &soldier->SpellSaved})
      *array = std::make_unique<int32_t[]>(kSpellCount);
  }

  // Undoes the global changes of SetUp and also those the single tests make, such as the console
  // player, the light mode, relations and shared vision. A test that changes another global has to
  // restore it itself or add it here.
  void TearDown() override {
    ExperienceLevels = std::move(savedLevels);
    gMapServices = savedMapServices;
    gWorldServices = savedWorldServices;
    gUnitDesign = UnitDesign();
    gGame.ConsolePlayer = nullptr;
    gGame.Timers.LightMode = 0;
    for (auto& row : gGame.Relations)
      for (int32_t& relation : row)
        relation = 0;
    for (auto& row : gGame.SharedVision)
      for (bool& shared : row)
        shared = false;
    PlayerTablesTest::TearDown();
    Unit().Clear();
  }

  // Both row helpers dereference without a check, so the id must be inside the table and its row
  // must exist.
  static cPersonType& Person(int32_t id) { return *gGame.PersonTypes[id]; }
  static cSpellType& Spell(int32_t id) { return *gGame.SpellTypes[id]; }
  static cPlayer* Player(int32_t id) { return gGame.Players[id].Get(); }
  static cUnit& Unit() { return gWorld.objekty.units[kUnitSlot]; }
  // B() gives the base values and C() the current ones, as raw arrays for direct writes. The two
  // are separate: a write to B() shows in C() only after a recalculation, and only for the slots
  // that it copies.
  int32_t* B() { return soldier->BaseProps.properties; }
  int32_t* C() { return soldier->CurrentProps.properties; }
};

// ---- saved form ----

// The body of the embedded property block.
std::string PropertyBytes(const sProperties& block) {
  // Builds the expected bytes by hand and not through Serialize, so an accidental change of the
  // format cannot change both sides of the comparison. The block opens with its class name and
  // version 1, and the raw material price slot is left out.
  ByteWriter w;
  w.Str("sProperties").U32(1);
  for (int32_t i = 0; i < sProperties::kPropertyCount; ++i)
    if (i != sProperties::kRawMaterialPrice)
      w.I32(block.properties[i]);
  // The invisible flag is normalised to 0 or 1 and takes 32 bits, whereas the visibility override
  // is a single byte. Mixing up the two widths would shift everything behind them.
  w.I32(block.hitPointGain).U32(block.invisible != 0 ? 1 : 0).U8(block.visibilityOverride);
  w.I32(block.bleeding).I32(block.poisonDamage);
  return w.Bytes();
}

// What a saved soldier holds, as numbers in its saved form; the defaults are those of the
// fixture's soldier after FillForSave.
struct SavedSoldier {
  uint32_t version = 1;
  // References are kept as the row or slot plus 1, which leaves 0 for none; hero 1 is therefore 2.
  // These numbers can be changed apart from the soldier, which is how the refusal test builds
  // references that no real soldier could hold.
  uint32_t hero = 2;   // hero 1
  uint32_t person = 4; // person 3
  uint32_t player = 2; // player 1
  uint32_t unit = kUnitSlot + 1;
  uint32_t town = 2; // town 1
  // The terminating zero belongs to the text and is counted, so "Hej!" has length 5. An empty
  // string gives length 0, which stands for a missing text.
  std::string talkText = std::string("Hej!") + '\0';
  std::string talkLine;
  uint32_t workOwner = kUnitSlot + 1;
  // Pairs of index and value for the entries that are not zero, in rising order of index, as the
  // sparse arrays are saved.
  std::vector<std::pair<uint32_t, int32_t>> perks = {{2, 1}, {5, 3}};
  std::vector<std::pair<uint32_t, int32_t>> spellActive = {{7, 1}};
  std::vector<std::pair<uint32_t, int32_t>> spellAvailable = {{1, 1}, {39, 2}};
  std::vector<std::pair<uint32_t, int32_t>> spellSaved;
};

// Must agree with the defaults of SavedSoldier: hero row 1 here is 2 there, perk 5 with value 3 is
// the pair {5, 3}. It needs a soldier whose arrays already reach perk 5 and spell 39, since it
// writes to them directly.
void FillForSave(cSoldier& s) {
  s.Name = "Jan";
  s.Bodu = 4;
  s.Uroven = 3;
  s.MaxUroven = 7;
  s.Zkusenost = 250;
  s.CurrentProps.properties[2] = 33;
  s.CurrentProps.properties[7] = 99; // not part of the saved block
  s.CurrentProps.invisible = 1;
  s.BaseProps.properties[0] = 12;
  // 255 is the largest value of the byte, so a signed or widened write of it would show in the
  // comparison.
  s.BaseProps.visibilityOverride = 255;
  s.BaseProps.poisonDamage = 6;
  s.ScriptName = "Guard";
  s.HeroRow = gGame.HeroTypes[1].Get();
  s.UnitKind = 1;
  s.tag = -8;
  s.PersonRow = gGame.PersonTypes[3].Get();
  s.NextManaTime = 500;
  s.NextCastTime = 600;
  s.HomeTown = gGame.Towns[1].Get();
  // Set without an explicit zero; the save adds the terminator, which is why the expected text is
  // one byte longer than this string.
  s.TalkText = std::make_unique<std::string>("Hej!");
  s.TalkColour[1] = 7;
  s.TalkOffset[0] = -3;
  s.TalkOffset[1] = 9;
  s.ReservedPair[1] = 5;
  s.ReservedFlags[2] = true;
  s.TypAI = 77;
  s.Work.kind = 3;
  s.Work.x = 40;
  s.Work.y = 41;
  s.Work.owner = s.UnitPtr;
  s.Work.orderFlag = true;
  s.Perks[2] = 1;
  s.Perks[5] = 3;
  s.SpellActive[7] = 1;
  s.SpellAvailable[1] = 1;
  s.SpellAvailable[39] = 2;
  s.Face = "face.bmp";
  // Position, frame rate and length get three different numbers because the save orders them
  // position, length, rate. With equal values an exchange of the last two would go unnoticed.
  s.FacePos = 10;
  s.FaceFps = 12;
  s.FaceLen = 14;
  s.PendingExperience = 30;
}

// Writes the number of entries, then an index and a value for each. {{2, 1}, {5, 3}} becomes 2, 2,
// 1, 5, 3, which is 20 bytes; an empty list is just the count 0.
std::string SparseBytes(const std::vector<std::pair<uint32_t, int32_t>>& entries) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(entries.size()));
  for (const auto& [index, value] : entries)
    w.U32(index).I32(value);
  return w.Bytes();
}

// The text must already contain its terminator, because nothing is added here. That lets a test
// pass a text without one and see what the loader does with it.
std::string TalkBytes(const std::string& text) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(text.size())).Raw(text);
  return w.Bytes();
}

// The saved form of the fixture's soldier after FillForSave, with the values of f.
std::string SoldierBytes(const cSoldier& s, const SavedSoldier& f) {
  // Plain fields are taken from s, and the version, references, texts and sparse lists from f. The
  // sequence of writes below is the save format itself, so a field may be moved here only together
  // with Serialize.
  ByteWriter w;
  w.U32(f.version).Str(s.Name).I32(s.Bodu).I32(s.Uroven).I32(s.MaxUroven).I32(s.Zkusenost);
  w.Raw(PropertyBytes(s.CurrentProps)).Raw(PropertyBytes(s.BaseProps));
  w.Str(s.ScriptName).U32(f.hero).I32(s.UnitKind).I32(s.tag).U32(f.person);
  w.I32(s.NextManaTime).I32(s.NextCastTime).U32(f.player).U32(f.unit).U32(f.town);
  w.Raw(TalkBytes(f.talkText)).Raw(TalkBytes(f.talkLine));
  // The three colour parts are 16 bits wide, between neighbours of 32 bits.
  w.U16(s.TalkColour[0]).U16(s.TalkColour[1]).U16(s.TalkColour[2]);
  w.I32(s.TalkOffset[0]).I32(s.TalkOffset[1]).I32(s.ReservedPair[0]).I32(s.ReservedPair[1]);
  // A bool is widened to a 32-bit 0 or 1.
  for (bool flag : s.ReservedFlags)
    w.U32(flag ? 1 : 0);
  w.I32(s.TypAI);
  // The work order: kind, cell, an empty target handle, owner slot + 1, the order flag.
  w.Str("cWork").U32(1).U32(static_cast<uint32_t>(s.Work.kind)).I32(s.Work.x).I32(s.Work.y);
  // The two zero words are the empty target handle. The owner comes from f, so it can be damaged
  // separately from the unit reference further up.
  w.U32(0).U32(0).U32(f.workOwner).U32(s.Work.orderFlag ? 1 : 0);
  w.Raw(SparseBytes(f.perks)).Raw(SparseBytes(f.spellActive)).Raw(SparseBytes(f.spellAvailable));
  w.Raw(SparseBytes(f.spellSaved));
  w.Str(s.Face).I32(s.FacePos).I32(s.FaceLen).I32(s.FaceFps).I32(s.PendingExperience);
  return w.Bytes();
}

TEST_F(SoldierTest, SavedFormByteForByteAndBack) {
  FillForSave(*soldier);
  fixtures::ArchiveRunner runner;
  const std::string saved = runner.Save([&](SerialArchive& a) { soldier->Serialize(a); });
  EXPECT_EQ(saved, SoldierBytes(*soldier, {}));

  // The flag is set beforehand to show that loading clears it. Script members bind to addresses of
  // fields and rows, so after a load they have to be made afresh.
  cSoldier loaded;
  loaded.MembersRegistered = true;
  // The stream holds the class names cWork and sProperties for its nested objects, and the loader
  // gets one object of each to go with them.
  cWork workPrototype;
  sProperties propertiesPrototype;
  ASSERT_EQ(runner.Load(saved, {&workPrototype, &propertiesPrototype}, [&](SerialArchive& a) { loaded.Serialize(a); }),
            1);
  EXPECT_FALSE(loaded.MembersRegistered);
  EXPECT_EQ(loaded.HomeTown, towns[0].Get());
  // The town is held twice, as a plain pointer and as a counted reference, and loading has to set
  // both to the same town.
  EXPECT_EQ(loaded.HomeTownRef.Get(), static_cast<cRefCounted*>(towns[0].Get()));
  EXPECT_EQ(loaded.PersonRow, gGame.PersonTypes[3].Get());
  EXPECT_EQ(loaded.HeroRow, gGame.HeroTypes[1].Get());
  EXPECT_EQ(loaded.OwnerPlayer, Player(1));
  EXPECT_EQ(loaded.UnitPtr, &Unit());
  EXPECT_EQ(loaded.Work.owner, &Unit());
  ASSERT_NE(loaded.TalkText, nullptr);
  EXPECT_EQ(*loaded.TalkText, "Hej!");
  // Length 0 loads as no string at all, not as an empty one.
  EXPECT_EQ(loaded.TalkLine, nullptr);
  // One entry per table row (count + 1), as a new soldier has them.
  EXPECT_EQ(loaded.PerkCount, kPerkCount + 1);
  // The loaded array is one entry longer than the one that was saved. The sparse form does not
  // store the array length, so the second save below can still match byte for byte.
  EXPECT_EQ(loaded.SpellCount, kSpellCount + 1);
  EXPECT_EQ(loaded.SpellAvailable[39], 2);
  EXPECT_EQ(loaded.SpellSaved[0], 0);
  EXPECT_EQ(loaded.CurrentProps.properties[7], 0);
  EXPECT_EQ(loaded.BaseProps.poisonDamage, 6);
  // Everything else is what was saved: saving again gives the same bytes.
  loaded.CurrentProps.properties[7] = 99;
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded.Serialize(a); }), saved);
}

// A soldier outside the world has no arrays, texts, rows or unit. Saving must cope with these null
// pointers and write a zero count, length or reference for each, never leave a field out.
TEST_F(SoldierTest, EmptyArraysAndNoneReferencesSaveAsZeros) {
  cSoldier fresh;
  fixtures::ArchiveRunner runner;
  const std::string saved = runner.Save([&](SerialArchive& a) { fresh.Serialize(a); });
  SavedSoldier f;
  f.hero = f.person = f.player = f.unit = f.town = f.workOwner = 0;
  f.talkText.clear();
  f.perks.clear();
  f.spellActive.clear();
  f.spellAvailable.clear();
  EXPECT_EQ(saved, SoldierBytes(fresh, f));
}

TEST_F(SoldierTest, DamagedOrForeignSavesAreRefused) {
  FillForSave(*soldier);
  struct Case {
    const char* what;
    SavedSoldier f;
    int expected;
  };
  std::vector<Case> cases;
  // Each case starts from a valid save and changes one thing, so a refusal can only come from that
  // change. The lambda is generic because every case passes a closure of its own type.
  auto add = [&](const char* what, int expected, auto change) {
    SavedSoldier f;
    change(f);
    cases.push_back({what, f, expected});
  };
  // Version 2 is refused only once the fields have been read, so this case needs a complete save,
  // while version 0 at the end of the test is refused with nothing behind it.
  add("version 2, after the fields", -10, [](SavedSoldier& f) { f.version = 2; });
  // The loaded array has kPerkCount + 1 = 7 entries, so index 6 would still fit and 7 is the first
  // that does not. Bad array indices give -5, bad references -1.
  add("perk index past the table's rows", -5, [](SavedSoldier& f) { f.perks = {{kPerkCount + 1, 1}}; });
  add("spell index past the table's rows", -5, [](SavedSoldier& f) { f.spellSaved = {{kSpellCount + 1, 1}}; });
  add("person past the table", -1, [](SavedSoldier& f) { f.person = kPersonCount + 1; });
  // As a signed number this is -1 and lies below any upper limit, so a signed comparison against
  // the table size alone would let it through.
  add("person 0xFFFFFFFF", -1, [](SavedSoldier& f) { f.person = 0xFFFFFFFFu; });
  // Three hero rows are saved as 1 to 3, so 4 names a row that does not exist. The player case
  // works the same way: 5 with four players.
  add("hero past the table", -1, [](SavedSoldier& f) { f.hero = 4; });
  add("player past the table", -1, [](SavedSoldier& f) { f.player = 5; });
  add("unit past the slots", -1, [](SavedSoldier& f) { f.unit = kUnitTableSlots + 1; });
  add("town past the table", -1, [](SavedSoldier& f) { f.town = 9; });
  add("work owner past the slots", -1, [](SavedSoldier& f) { f.workOwner = kUnitTableSlots + 1; });
  add("talk text above 64 KiB", -1, [](SavedSoldier& f) { f.talkText = std::string(65537, 'a'); });
  // With its terminator this text is exactly 65536 bytes long, the largest length that is
  // accepted. The case before it has 65537 and is refused.
  add("talk text of 64 KiB", 1, [](SavedSoldier& f) { f.talkText = std::string(65535, 'a') + '\0'; });
  fixtures::ArchiveRunner runner;
  cWork workPrototype;
  sProperties propertiesPrototype;
  for (const Case& c : cases) {
    // A new soldier for each case, because a refused load may already have filled some fields.
    cSoldier loaded;
    EXPECT_EQ(runner.Load(SoldierBytes(*soldier, c.f), {&workPrototype, &propertiesPrototype},
                          [&](SerialArchive& a) { loaded.Serialize(a); }),
              c.expected)
        << c.what;
  }
  // Version 0 is refused before anything else is read.
  cSoldier loaded;
  EXPECT_EQ(runner.Load(fixtures::U32(0), {}, [&](SerialArchive& a) { loaded.Serialize(a); }), -10);
}

// The loader drops the last byte, whatever it is, and then ends the text at the first zero. "Hey!"
// without a terminator loses its exclamation mark, and "a", zero, "b" shrinks to "a".
TEST_F(SoldierTest, ALoadedTalkTextEndsAtItsLastByte) {
  FillForSave(*soldier);
  SavedSoldier f;
  f.talkText = "Hey!"; // no terminating zero
  // The length has to be given, since the constructor without one would stop at the zero and never
  // store the "b".
  f.talkLine = std::string("a\0b", 3);
  fixtures::ArchiveRunner runner;
  cWork workPrototype;
  sProperties propertiesPrototype;
  cSoldier loaded;
  ASSERT_EQ(runner.Load(SoldierBytes(*soldier, f), {&workPrototype, &propertiesPrototype},
                        [&](SerialArchive& a) { loaded.Serialize(a); }),
            1);
  ASSERT_NE(loaded.TalkText, nullptr);
  EXPECT_EQ(*loaded.TalkText, "Hey");
  ASSERT_NE(loaded.TalkLine, nullptr);
  EXPECT_EQ(*loaded.TalkLine, "a");
}

TEST(WorkOrder, SavedFormAndClear) {
  cWork work;
  work.kind = 4;
  work.x = -2;
  work.y = 300;
  work.orderFlag = true;
  fixtures::ArchiveRunner runner;
  const std::string saved = runner.Save([&](SerialArchive& a) { work.Serialize(a); });
  // Saved on its own, the order has no class name in front: eight 32-bit words starting with the
  // version. In the soldier's save the name "cWork" comes first.
  EXPECT_EQ(saved, ByteWriter().U32(1).U32(4).I32(-2).I32(300).U32(0).U32(0).U32(0).U32(1).Bytes());

  cWork loaded;
  // A stale owner from before the load; reading owner 0 has to overwrite it and not just skip the
  // field.
  loaded.owner = &gWorld.objekty.units[3];
  ASSERT_EQ(runner.Load(saved, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.owner, nullptr) << "owner 0 loads as none";
  EXPECT_EQ(loaded.kind, 4);
  EXPECT_EQ(loaded.y, 300);
  EXPECT_TRUE(loaded.orderFlag);

  // Owner 10 is slot 9. The handle stays empty, so the two references can be told apart.
  const std::string withOwner = ByteWriter().U32(1).U32(1).I32(5).I32(6).U32(0).U32(0).U32(10).U32(0).Bytes();
  ASSERT_EQ(runner.Load(withOwner, {}, [&](SerialArchive& a) { loaded.Serialize(a); }), 1);
  EXPECT_EQ(loaded.owner, &gWorld.objekty.units[9]);
  EXPECT_EQ(runner.Save([&](SerialArchive& a) { loaded.Serialize(a); }), withOwner);
  // Puts version 2 in place of the first four bytes and keeps the rest, so the version is the only
  // thing that can cause the refusal.
  EXPECT_EQ(runner.Load(ByteWriter().U32(2).Bytes() + withOwner.substr(4), {},
                        [&](SerialArchive& a) { loaded.Serialize(a); }),
            -10);

  // Clear drops the owner and sets the kind to 1 but leaves the cell, so x is still the 5 from the
  // last load. Code that tests for a cleared order must not look at the coordinates.
  loaded.Clear();
  EXPECT_EQ(loaded.owner, nullptr);
  EXPECT_EQ(loaded.kind, 1);
  EXPECT_EQ(loaded.x, 5);
}

// ---- experience and levels ----

TEST_F(SoldierTest, ExperienceThresholdsByLevel) {
  EXPECT_EQ(GetExperienceForLevel(3), 200);
  EXPECT_EQ(GetExperienceForLevel(5), 0);
  EXPECT_EQ(GetExperienceForLevel(-1), 0);
}

// A level needs at least the threshold of the next row, and one call grants at most one. A maximum
// level of 0 sets no cap; otherwise a soldier at its cap is held 10 below the next threshold, as
// 250 becomes 200 - 10 = 190. Maximum lives grow by a tenth, 50 to 55, and the current lives
// follow only when they were full.
TEST_F(SoldierTest, LevelRule) {
  struct Case {
    const char* what;
    int32_t person;
    bool hero;
    int32_t level, maxLevel, experience;
    int32_t lives, maxLives;
    int32_t expectLevel, expectExperience;
    int32_t expectLives, expectMaxLives;
  } cases[] = {
      {"exactly at the threshold", 1, false, 1, 0, 100, 50, 50, 2, 100, 55, 55},
      {"one below", 1, false, 1, 0, 99, 50, 50, 1, 99, 50, 50},
      {"capped: 200 - 10", 1, false, 2, 2, 250, 50, 50, 2, 190, 50, 50},
      {"capped below the margin", 1, false, 2, 2, 150, 50, 50, 2, 150, 50, 50},
      {"one level per call", 1, false, 1, 0, 10000, 50, 50, 2, 10000, 55, 55},
      {"last row: no level, no clamp", 1, false, 4, 4, 10000, 50, 50, 4, 10000, 50, 50},
      {"wounded: maximum only", 1, false, 1, 0, 100, 30, 50, 2, 100, 30, 55},
      {"no maximum lives", 1, false, 1, 0, 100, 7, 0, 2, 100, 7, 0},
      {"hero", 1, true, 2, 0, 200, 40, 40, 3, 200, 44, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    soldier->PersonRow = &Person(c.person);
    soldier->HeroRow = c.hero ? gGame.HeroTypes[1].Get() : nullptr;
    soldier->Uroven = c.level;
    soldier->MaxUroven = c.maxLevel;
    soldier->Zkusenost = c.experience;
    soldier->Bodu = 1;
    C()[2] = c.lives;
    B()[2] = c.maxLives;
    // Mana starts below its maximum, unlike lives in most cases. The gain of 5 is added to both
    // values, 50 to 55 and 20 to 25, so mana does not have to be full to grow.
    C()[10] = 20;
    B()[10] = 50;
    soldier->LevelUp();
    EXPECT_EQ(soldier->Uroven, c.expectLevel);
    EXPECT_EQ(soldier->Zkusenost, c.expectExperience);
    EXPECT_EQ(C()[2], c.expectLives);
    EXPECT_EQ(B()[2], c.expectMaxLives);
    // Whether a level was gained decides the mana and point checks below, including the capped
    // cases, where only the experience changes. The 3 points for the hero are those of table row
    // 3, the level reached.
    const bool gained = c.expectLevel != c.level;
    // Mana for soldiers without a hero row; points for heroes.
    EXPECT_EQ(B()[10], gained && !c.hero ? 55 : 50);
    EXPECT_EQ(C()[10], gained && !c.hero ? 25 : 20);
    EXPECT_EQ(soldier->Bodu, gained && c.hero ? 1 + 3 : 1);
  }
}

// Fighters and shooters gain attack, action time and sight; a worker keeps these and gains money
// and material, 10 to 12 and 20 to 22. A maximum range of 1 stays 1, while 5 becomes 6. Accuracy
// rises from 50 to 52 for the shooter alone.
TEST_F(SoldierTest, LevelGainsByKindOfSoldier) {
  struct Case {
    const char* what;
    int32_t person;
    int32_t maxRange;
    int32_t attack, actionTime, sight, range, accuracy, money, material;
  } cases[] = {
      {"fighter", 1, 1, 43, 63, 6, 1, 50, 10, 20},
      {"fighter with range", 1, 5, 43, 63, 6, 6, 50, 10, 20},
      {"shooter", 3, 5, 43, 63, 6, 6, 52, 10, 20},
      {"worker", 2, 5, 40, 60, 5, 5, 50, 12, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    soldier->PersonRow = &Person(c.person);
    soldier->Uroven = 1;
    soldier->Zkusenost = 100;
    B()[0] = 40;
    B()[3] = 60;
    B()[4] = 5;
    B()[14] = c.maxRange;
    B()[15] = 50;
    B()[21] = 10;
    B()[22] = 20;
    // Emptied first, so the last check can pass only if LevelUp ends with a recalculation that
    // copies the accuracy.
    C()[15] = 0;
    soldier->LevelUp();
    EXPECT_EQ(B()[0], c.attack);
    EXPECT_EQ(B()[3], c.actionTime);
    EXPECT_EQ(B()[4], c.sight);
    EXPECT_EQ(B()[14], c.range);
    EXPECT_EQ(B()[15], c.accuracy);
    EXPECT_EQ(B()[21], c.money);
    EXPECT_EQ(B()[22], c.material);
    // The closing recalculation copies the rebuilt slots.
    EXPECT_EQ(C()[0], c.attack);
    EXPECT_EQ(C()[3], c.actionTime);
    EXPECT_EQ(C()[15], c.accuracy);
  }
}

TEST_F(SoldierTest, TheDesignRecordFollowsTheHeroItHolds) {
  soldier->HeroRow = gGame.HeroTypes[1].Get();
  gUnitDesign.AllocateArrays();
  gUnitDesign.properties.properties[2] = 100;
  gUnitDesign.points = 1;
  // The first round has a record without an owner, the second one held by this soldier's unit. The
  // soldier is put back to level 1 each time, so both rounds really gain a level.
  for (cUnit* holder : {static_cast<cUnit*>(nullptr), soldier->UnitPtr}) {
    gUnitDesign.owner = holder;
    soldier->Uroven = 1;
    soldier->Zkusenost = 100;
    B()[2] = C()[2] = 100;
    soldier->LevelUp();
  }
  // Only the second level-up, of the held hero, reached the record.
  EXPECT_EQ(gUnitDesign.properties.properties[2], 110);
  EXPECT_EQ(gUnitDesign.points, 1 + 2);
  // A record not in use is left alone.
  gUnitDesign.Free();
  soldier->Uroven = 1;
  soldier->LevelUp();
  EXPECT_EQ(gUnitDesign.points, 3);
}

// ---- recalculation ----

TEST_F(SoldierTest, RecalculationCopiesItsSlotsAndLeavesTheOthers) {
  // Every base slot gets a different number and every current slot -1, so a copy from the wrong
  // slot is as visible as a missing one.
  for (int32_t i = 0; i < sProperties::kPropertyCount; ++i) {
    B()[i] = 100 + i;
    C()[i] = -1;
  }
  soldier->BaseProps.invisible = 1;
  soldier->BaseProps.poisonDamage = 8;
  // Bleeding and hit point gain are not copied from the base: 40 and 9 go in, but the current
  // block ends with 0 and 1. Their running values start over with each recalculation.
  soldier->BaseProps.bleeding = 40;
  soldier->BaseProps.hitPointGain = 9;
  soldier->CurrentProps.visibilityOverride = 3;
  soldier->RecalculateProperties();
  for (int32_t i : {0, 1, 3, 4, 5, 6, 11, 15, 16, 17, 18, 19, 20, 23, 24})
    EXPECT_EQ(C()[i], 100 + i) << i;
  // These slots must survive a recalculation. Slots 2 and 10 are the lives and mana left at the
  // moment; copying the base into them would heal and refill the soldier whenever its values are
  // rebuilt.
  for (int32_t i : {2, 7, 8, 9, 10, 12, 13, 14, 21, 22})
    EXPECT_EQ(C()[i], -1) << i;
  EXPECT_EQ(soldier->CurrentProps.invisible, 1);
  EXPECT_EQ(soldier->CurrentProps.poisonDamage, 8);
  EXPECT_EQ(soldier->CurrentProps.bleeding, 0);
  EXPECT_EQ(soldier->CurrentProps.hitPointGain, 1);
  EXPECT_EQ(soldier->CurrentProps.visibilityOverride, 3);
  // The base visibility byte: what the affectors left for an invisible soldier, 255 otherwise.
  EXPECT_EQ(soldier->BaseProps.visibilityOverride, 0);
  soldier->BaseProps.invisible = 0;
  soldier->RecalculateProperties();
  EXPECT_EQ(soldier->BaseProps.visibilityOverride, 255);
}

TEST_F(SoldierTest, TheStrongAttackPersonTakesRaceAndItemAttackOnceResearched) {
  soldier->PersonRow = &Person(323);
  gGame.Races[2].UtoC = 30;
  gGame.ItemTypes[50]->UtoC = 12;
  B()[0] = 5;
  // Only state 3 counts as researched, so with 2 the attack remains at 5.
  Player(1)->UpgradeStates.Set(24, 2);
  soldier->RecalculateProperties();
  EXPECT_EQ(C()[0], 5);
  Player(1)->UpgradeStates.Set(24, 3);
  soldier->RecalculateProperties();
  // 30 from the race and 12 from the item give 42, which replaces the 5 instead of adding to it.
  // It goes into the base value too, so the old attack is lost and has to be set again before the
  // next check.
  EXPECT_EQ(B()[0], 42);
  EXPECT_EQ(C()[0], 42);
  // Without item row 50 the rule is skipped.
  B()[0] = 5;
  // Lowering the count leaves the row in memory but puts index 50 outside the table. It is
  // restored right after the check.
  gGame.ItemTypeCount = 50;
  soldier->RecalculateProperties();
  EXPECT_EQ(C()[0], 5);
  gGame.ItemTypeCount = kItemCount;
  // Other persons keep their attack.
  soldier->PersonRow = &Person(1);
  soldier->RecalculateProperties();
  EXPECT_EQ(C()[0], 5);
}

TEST_F(SoldierTest, InvisibilitySpellsAndTheShapeChangeForm) {
  B()[11] = 120;
  // Counter 32 makes the soldier invisible and also forces slot 11 to -300. Counter 33 gives
  // invisibility alone, so slot 11 returns to its base of 120.
  soldier->SpellActive[32] = 1;
  soldier->RecalculateProperties();
  EXPECT_EQ(soldier->CurrentProps.invisible, 1);
  EXPECT_EQ(C()[11], -300);
  soldier->SpellActive[32] = 0;
  soldier->SpellActive[33] = 2;
  soldier->RecalculateProperties();
  EXPECT_EQ(soldier->CurrentProps.invisible, 1);
  EXPECT_EQ(C()[11], 120);
  // Counters past a short spell array read 0.
  soldier->SpellCount = 33;
  soldier->RecalculateProperties();
  EXPECT_EQ(soldier->CurrentProps.invisible, 0);
  soldier->SpellCount = kSpellCount;

  cPersonType& form = Person(25);
  for (int32_t i = 0; i < sProperties::kPropertyCount; ++i)
    form.base.properties[i] = 500 + i;
  for (int32_t i = 0; i < sProperties::kPropertyCount; ++i)
    B()[i] = 100 + i;
  // The form takes these slots from its person row, but only while the maximum mana in B()[10] is
  // above zero. It is 110 here; once it is set to 0, attack falls back to the soldier's own base
  // of 100. Sight comes from the soldier in either case.
  soldier->PersonRow = &form;
  soldier->RecalculateProperties();
  for (int32_t i : {0, 1, 3, 16, 17, 18, 19})
    EXPECT_EQ(C()[i], 500 + i) << i;
  EXPECT_EQ(C()[4], 104);
  B()[10] = 0;
  soldier->RecalculateProperties();
  EXPECT_EQ(C()[0], 100);
}

// Modifiers are percentages in integer arithmetic, so each step rounds and the order changes the
// result. Defence 50 with +40 gives 70; while spell 21 runs, the gain of spell 7 is halved and
// gives 60. The applied order is fixed in the code, not taken from the list in the case.
TEST_F(SoldierTest, TimedSpellsApplyInTheirOrder) {
  Spell(2).U_UTOC = 50;
  Spell(12).U_UTOC = -50;
  Spell(7).U_OBRC = 40;
  Spell(21).U_RYCH = -50;
  Spell(14).U_RYCH = 10;
  B()[0] = 15;
  B()[1] = 50;
  B()[3] = 31;
  B()[4] = 15;
  struct Case {
    const char* what;
    std::vector<int32_t> spells;
    int32_t attack, defence, actionTime, sight;
  } cases[] = {
      {"none", {}, 15, 50, 31, 15},
      // 15 -> 22 -> 11, where the other order would give 15 -> 7 -> 10.
      {"2 before 12", {2, 12}, 11, 50, 31, 15},
      {"7", {7}, 15, 70, 31, 15},
      {"7 halved by 21", {7, 21}, 15, 60, 15, 15},
      {"10: sight x 0.1", {10}, 15, 50, 31, 1},
      // 31 -> 15 -> 16, where the other order would give 31 -> 34 -> 17.
      {"21 before 14", {14, 21}, 15, 50, 16, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t i = 0; i < kSpellCount; ++i)
      soldier->SpellActive[i] = 0;
    for (int32_t spell : c.spells)
      soldier->SpellActive[spell] = 3; // a counter applies once, whatever its value
    soldier->RecalculateProperties();
    EXPECT_EQ(C()[0], c.attack);
    EXPECT_EQ(C()[1], c.defence);
    EXPECT_EQ(C()[3], c.actionTime);
    EXPECT_EQ(C()[4], c.sight);
  }
}

// Works straight on the current value without rebuilding it first, so repetitions compound: 3, 6,
// 12, 24. A count of 0 or a spell outside the table changes nothing.
TEST_F(SoldierTest, SpellModifiersRepeatAndWrap) {
  Spell(2).U_UTOC = 100;
  C()[0] = 3;
  soldier->ApplySpellModifiers(2, 3);
  EXPECT_EQ(C()[0], 24);
  soldier->ApplySpellModifiers(2, 0);
  soldier->ApplySpellModifiers(kSpellCount, 1); // no such row
  EXPECT_EQ(C()[0], 24);
  // The 32-bit product wraps: 200 x 20000000 = 4000000000 -> -294967296.
  C()[0] = 20000000;
  // The multiplication comes before the division by 100 and is done in 32 bits, so a large value
  // turns negative: the result is -2949672. Doing it in 64 bits would change the game values that
  // this test pins down.
  soldier->ApplySpellModifiers(2, 1);
  EXPECT_EQ(C()[0], -294967296 / 100);
}

TEST_F(SoldierTest, SightIsScaledByDaylightAndRedrawnOnlyWhenItChanged) {
  B()[4] = 10;
  gGame.Timers.LightMode = 1; // always night
  soldier->RecalculateProperties();
  EXPECT_EQ(Unit().scaledSight, gGame.ScaleByDaylight(10, &Unit()));
  EXPECT_LT(Unit().scaledSight, 10);

  // The console player's own soldier, standing on the map.
  gGame.ConsolePlayer = Player(1);
  // A player sees through its own soldiers only when its entry for itself is set. Together with
  // the unit not being lifted, this makes RelationToConsole true, without which no sight would be
  // drawn.
  gGame.SharedVision[1][1] = true;
  Unit().lifted = 0;
  ASSERT_TRUE(Unit().RelationToConsole());
  // A radius no rule would produce serves as a marker. If it is still 77 afterwards, the revealed
  // area was not drawn again; a redraw would overwrite it.
  Unit().sightRadius = 77;
  soldier->RecalculateProperties();
  EXPECT_EQ(Unit().sightRadius, 77u) << "no change of sight, no redraw";
  soldier->SpellActive[10] = 1;
  soldier->RecalculateProperties();
  EXPECT_EQ(C()[4], 1);
  EXPECT_EQ(Unit().sightRadius, 1u) << "the revealed area follows the new sight";
  // A soldier that is not the console player's is not redrawn.
  soldier->OwnerPlayer = Player(2);
  Unit().sightRadius = 77;
  soldier->RecalculateProperties();
  EXPECT_EQ(Unit().sightRadius, 77u);
}

TEST_F(SoldierTest, NoHalfVisibleReportWithoutARevealingInfluence) {
  // Static so that the lambda can count without a capture. A static outlives the test, so it is
  // set to 0 explicitly to stay correct when the test is repeated in one run.
  static int reports = 0;
  reports = 0;
  gWorldServices.postReport = [](int32_t, int32_t, int32_t, bool) { ++reports; };
  gGame.ConsolePlayer = Player(2);
  Unit().flags16[2] = 1;
  soldier->BaseProps.invisible = 1;
  soldier->RecalculateProperties();
  soldier->BaseProps.invisible = 0;
  soldier->RecalculateProperties();
  EXPECT_EQ(reports, 0);
}

// ---- healing, wounds, visibility, idle ----

TEST_F(SoldierTest, HealingByAThird) {
  RegisterGameTimerCallbacks(gGame.Timers);
  // The sparkle: the shots standing in the table, with their cell, effect, drawing offset and
  // whether their timer is local; the table is emptied.
  auto takeShots = [] {
    std::vector<std::vector<int32_t>> out;
    // The shots form a ring whose entry 0 is only the anchor. The walk starts behind it and ends
    // on returning to it, so an empty table gives an empty list.
    cShot* head = &gWorld.shots.shots[0];
    for (cShot* shot = head->next; shot != head; shot = shot->next)
      out.push_back({static_cast<int32_t>(shot->flight.x), static_cast<int32_t>(shot->flight.y),
                     static_cast<int32_t>(shot->definition - gWorld.efects.definitions),
                     static_cast<int32_t>(shot->flight.offsetX),
                     static_cast<int32_t>(shot->flight.offsetY), shot->timer->Local});
    // Without this the shot of one case would still stand in the table and be counted in the next.
    gWorld.shots.RemoveAll();
    return out;
  };
  Unit().cellX = 30;
  Unit().cellY = 41;
  struct Case {
    int32_t person, lives, maxLives;
    bool healed;
    int32_t after;
  } cases[] = {{1, 10, 30, true, 20}, {1, 29, 30, true, 30}, {1, 30, 30, false, 30}, {4, 10, 30, false, 10}};
  for (const Case& c : cases) {
    soldier->PersonRow = &Person(c.person);
    C()[2] = c.lives;
    B()[2] = c.maxLives;
    EXPECT_EQ(soldier->HealThird(), c.healed) << c.person << " " << c.lives;
    EXPECT_EQ(C()[2], c.after) << c.person << " " << c.lives;
    const std::vector<std::vector<int32_t>> shots = takeShots();
    if (c.healed)
      EXPECT_EQ(shots, (std::vector<std::vector<int32_t>>{{30, 41, 22, 0, 0, 1}}));
    else
      EXPECT_TRUE(shots.empty());
    // The shot's timer has to be local, and the switch for making local timers is global. It must
    // be back at 0 afterwards, healed or not, or later timers would be made local too.
    EXPECT_EQ(gGame.Timers.CreatingLocalTimers, 0);
  }
}

// While the counter is above zero a new amount counts half, rounded down; otherwise it counts in
// full. So 10 and 10 give 10 + 5 = 15, and 10, 0, 7 give 10 + 0 + 3 = 13. After -10 the counter is
// not positive, so 4 counts in full and leaves -6.
TEST_F(SoldierTest, DamageTakenCountsForHumansAndAnimalsOnly) {
  struct Case {
    int32_t person;
    std::vector<int32_t> amounts;
    int32_t counter;
  } cases[] = {{5, {10}, 10}, {5, {10, 10}, 15}, {6, {10, 0, 7}, 13}, {5, {-10, 4}, -6}, {1, {10}, 0}, {4, {10}, 0}};
  for (const Case& c : cases) {
    soldier->PersonRow = &Person(c.person);
    soldier->CurrentProps.bleeding = 0;
    for (int32_t amount : c.amounts)
      soldier->AddDamageTaken(amount);
    EXPECT_EQ(soldier->CurrentProps.bleeding, c.counter) << c.person << " " << c.amounts.size();
  }
}

// The relation is read from the owner, player 1, towards the viewer. An ally gets 127 for an
// invisible soldier and 255 otherwise, whatever the override says. For others an override other
// than 0 wins, then invisibility gives 0. Player 99 is outside the table and is treated as no
// ally.
TEST_F(SoldierTest, VisibilityForAPlayer) {
  gGame.Relations[1][2] = kRelationAllied;
  gGame.Relations[1][3] = kRelationNeutral;
  struct Case {
    bool invisible;
    uint8_t override;
    int32_t player;
    uint8_t expected;
  } cases[] = {
      {false, 0, 2, 255}, {false, 0, 3, 255}, {true, 0, 2, 127},  {true, 0, 3, 0},    {true, 0, 0, 0},
      {true, 40, 2, 127}, {true, 40, 3, 40},  {false, 40, 2, 255}, {false, 40, 3, 40}, {true, 0, 99, 0},
  };
  for (const Case& c : cases) {
    soldier->CurrentProps.invisible = c.invisible ? 1 : 0;
    soldier->CurrentProps.visibilityOverride = c.override;
    EXPECT_EQ(soldier->GetVisibilityFor(c.player), c.expected)
        << c.invisible << " " << int(c.override) << " " << c.player;
  }
  // Without an owner nobody is an ally.
  soldier->OwnerPlayer = nullptr;
  soldier->CurrentProps.invisible = 1;
  soldier->CurrentProps.visibilityOverride = 0;
  EXPECT_EQ(soldier->GetVisibilityFor(2), 0);
}

TEST_F(SoldierTest, IdleOverTheQueues) {
  cUnit& unit = Unit();
  EXPECT_TRUE(soldier->IsIdle());
  // The current command is the running one while a command runs, else the oldest waiting one.
  unit.commands.active = 1; // the idle command (code 0) runs
  // Command 5 waits behind the running idle command, so the soldier still counts as idle. Once
  // active is 0, nothing runs, the waiting command becomes the current one and the answer turns
  // around.
  unit.commands.Push(5, 0, 0, 0);
  EXPECT_TRUE(soldier->IsIdle());
  unit.commands.active = 0;
  EXPECT_FALSE(soldier->IsIdle());
  unit.commands.Reset();
  unit.commands.active = 1;
  unit.commands.running.code = 8;
  EXPECT_FALSE(soldier->IsIdle());
  unit.commands.Reset();
  unit.commands.active = 0;
  // The orders are a queue of their own. One waiting order is enough to make the soldier busy,
  // even with an empty command queue.
  unit.orders.Push(17, 0, 0, 0);
  EXPECT_FALSE(soldier->IsIdle());
  unit.orders.Reset();
  EXPECT_TRUE(soldier->IsIdle());
}

// Setting a mode stores its number and also brings in the row of the mode table, so the two always
// have to be changed together through this call.
TEST_F(SoldierTest, BehaviourModeGoesToTheUnitsControlBlock) {
  soldier->SetBehaviourMode(2);
  EXPECT_EQ(Unit().behaviour.mode, 2u);
  EXPECT_EQ(Unit().behaviour.row.NextMode, AICommand::kModeTable[2].NextMode);
}

} // namespace
