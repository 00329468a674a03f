// Person types: property rules, the derived movement and upgrade classes, the texts, the icon
// test, the animation groups and the eleven sequences, the slot-220 alias, the sequence
// operations, the range test and the two handlers that answer 0.
#include "Kelmarod/persontype.h"

#include "Kelmarod/racetypes.h"
#include "SGO/mapcoord.h"
#include "SGO/sgo.h"
#include "ruletabletest.h"

#include <gmock/gmock.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

// Tests add rows to the tables, set frame counts with SetFrames, call Load, and then read the
// finished types through Row. The counts have to be in place before Load, because the sequences
// are built from them during the load.
struct PersonTypeTest : RuleTableTest {
  // Definitions 100.. and 200.. are the stand and walk groups of the tests.
  void SetFrames(int32_t first, int8_t frames) { gWorld.objekty.definitions[first].Anim_Count = frames; }
  // The definitions live in the global world, so a count left behind would give later tests
  // animation frames they did not ask for. A test that calls SetFrames on another index must add
  // that index to this list.
  void TearDown() override {
    for (int i : {100, 200, 300, 400})
      gWorld.objekty.definitions[i].Anim_Count = 0;
    RuleTableTest::TearDown();
  }
  // There is no bounds check here: id must name a slot that the last Load created. That includes
  // slots without a table row of their own, which hold defaults.
  cPersonType& Row(int32_t id) { return *game->PersonTypes[id]; }
};

// The frame numbers and flags of a sequence.
std::vector<int32_t> Frames(const cAnimSequence& sequence) {
  // Only the first count entries are read, so whatever lies behind them in the sequence stays out
  // of the comparison, and an empty sequence gives an empty vector. Flags are checked on the
  // entries themselves.
  std::vector<int32_t> out;
  for (int32_t i = 0; i < sequence.count; ++i)
    out.push_back(sequence.frames[i].frame);
  return out;
}

// Every row is loaded into one table, and the four derived values are then compared per id. The
// ids are not in ascending order (14 comes before 13), so a row's place comes from its Id column
// and not from the order in which it was added.
TEST_F(PersonTypeTest, MovementLayerAndUpgradeClasses) {
  struct Case {
    int32_t id;
    std::map<std::string, std::string> columns;
    int32_t moveClass, layerBit, upgradeClass, typyUtoku;
  };
  // The rows are chosen so that neighbours differ in what decides the result. LayerBit is 4 for
  // sea, 2 for air and 1 otherwise, and TypyUtoku is 2 only where Strili is 1. Typ_machi beats
  // Typ_human (id 3 gets upgrade class 2, not 4), and Mana without Doba_Many leaves a human in
  // class 4 (id 23) where id 21 gets 8. Ids 13 and 20 have equal columns but move classes 5 and 4,
  // so the id itself takes part.
  const std::vector<Case> cases = {
      {1, {{"Strili", "1"}, {"Smer24", "T"}, {"Sea_unit", "T"}}, 7, 4, 32, 2},
      {2, {{"Strili", "0"}, {"Typ_human", "T"}}, 1, 1, 4, 1},
      {3, {{"Typ_machi", "T"}, {"Typ_human", "T"}}, 1, 1, 2, 1},
      {4, {{"Strili", "1"}, {"Smer24", "T"}}, 2, 1, 2, 2},
      {5, {{"Strili", "1"}}, 3, 1, 1, 2},
      {14, {{"Air_unit", "T"}, {"Typ_human", "T"}}, 6, 2, 0, 1},
      {13, {{"Air_unit", "T"}}, 5, 2, 0, 1},
      {20, {{"Air_unit", "T"}}, 4, 2, 0, 1},
      {21, {{"Mana", "50"}, {"Doba_Many", "1"}, {"Typ_human", "T"}, {"Strili", "1"}}, 3, 1, 8, 2},
      {22, {{"Mana", "50"}, {"Doba_Many", "1"}, {"Type", "3"}}, 1, 1, 16, 1},
      {23, {{"Mana", "50"}, {"Typ_human", "T"}}, 1, 1, 4, 1},
  };
  for (const Case& c : cases) {
    // The case is const, so the Id column is added to a copy. This keeps each id written once per
    // case, shared by the table row and the lookup after the load.
    auto columns = c.columns;
    columns["Id"] = std::to_string(c.id);
    tables.persons.AddRow(columns);
  }
  Load();
  for (const Case& c : cases) {
    const cPersonType& row = Row(c.id);
    EXPECT_EQ(row.MoveClass, c.moveClass) << c.id;
    EXPECT_EQ(row.LayerBit, c.layerBit) << c.id;
    EXPECT_EQ(row.UpgradeClass, c.upgradeClass) << c.id;
    EXPECT_EQ(row.TypyUtoku, c.typyUtoku) << c.id;
  }
}

// Covers two kinds of rule: a zero in the table is replaced by a usable value, and the Doba
// columns are stored multiplied by 60. Row 1 holds the zeros, row 2 ordinary values, and slot 0
// has no table row at all.
TEST_F(PersonTypeTest, PropertyRulesAndColumns) {
  tables.persons.AddRow({{"Id", "1"}, {"Zivotu", "0"}, {"Cas", "0"}, {"Doba", "0"}})
      .AddRow({{"Id", "2"},
               {"Zivotu", "40"},
               {"Cas", "20"},
               {"Doba", "3"},
               {"Doba_Many", "2"},
               {"Doba_Spell", "4"},
               {"Doba_Zivot", "5"},
               {"Cena_Surov", "7"},
               {"Jidlo", "2"},
               {"Dobijeni", "9"},
               {"balistika", "2"},
               {"ata_Ground", "T"},
               {"ata_Sea", "T"},
               {"NoVisible", "T"},
               {"Poison_Dmg", "6"},
               {"pohlavi", "T"}});
  Load();
  const int32_t* first = Row(1).base.properties;
  // Zero hit points become 1, a zero Cas becomes 33, and a zero Doba becomes 3600, which is what a
  // Doba of 60 would give.
  EXPECT_EQ(first[2], 1);
  EXPECT_EQ(first[3], 33);
  EXPECT_EQ(first[5], 3600);
  const cPersonType& second = Row(2);
  const int32_t* p = second.base.properties;
  // The two lists pair up by position: Zivotu 40 and Cas 20 are stored as they are, then Doba 3,
  // Doba_Many 2, Doba_Spell 4 and Doba_Zivot 5 become 180, 120, 240 and 300. The last three, 7, 2
  // and 9, are again plain copies.
  EXPECT_EQ(std::vector<int32_t>({p[2], p[3], p[5], p[11], p[12], p[24], p[7], p[8], p[23]}),
            (std::vector<int32_t>{40, 20, 180, 120, 240, 300, 7, 2, 9}));
  EXPECT_EQ(second.Dobijeni2, 9);
  // The column value 2 is stored as 3, while a row without the column holds 1.
  EXPECT_EQ(second.balistika, 3);
  // The attack layers use the same bits as LayerBit: ground 1 plus sea 4 gives 5, with the air bit
  // 2 left clear.
  EXPECT_EQ(second.AttackLayers, 5);
  EXPECT_EQ(second.base.invisible, 1);
  EXPECT_EQ(second.base.poisonDamage, 6);
  EXPECT_EQ(second.pohlavi, 1);
  // Default rows.
  const cPersonType& unused = Row(0);
  EXPECT_EQ(unused.Dobijeni2, 70);
  EXPECT_EQ(unused.Preset10, 10);
  EXPECT_EQ(unused.balistika, 1);
  EXPECT_EQ(unused.RelationTable[255][2], 1);
  EXPECT_EQ(unused.base.hitPointGain, 1);
}

// Text keys are built from the table values: "l" plus Name, "l" plus Remeslo, and "lh" plus
// Remeslo for the hint. Row 2 has no texts, which shows what each missing key does.
TEST_F(PersonTypeTest, NameAndTradeTexts) {
  tables.persons.AddRow({{"Id", "1"}, {"Name", "Lukostrelec"}, {"Remeslo", "Strelec"}})
      .AddRow({{"Id", "2"}, {"Name", "Kopinik"}, {"Remeslo", "Voják"}});
  tables.texts = {{"lLukostrelec", "Arc&her"}, {"lStrelec", "&Bowman"}, {"lhStrelec", "Shoots"}};
  Load();
  const cPersonType& archer = Row(1);
  // The ampersand marks the hot key letter. The name drops it, the trade text keeps it, and the
  // hot key comes from the trade: 'B' from "&Bowman", not 'h' from "Arc&her".
  EXPECT_EQ(archer.Name, "Archer");
  EXPECT_EQ(archer.Remeslo, "&Bowman");
  EXPECT_EQ(archer.HintPost, "Shoots");
  EXPECT_EQ(archer.ShortName, "&Bowman");
  EXPECT_EQ(archer.HotKey, 'B');
  // Only the trade is reported when missing; the name falls back silently.
  EXPECT_EQ(Row(2).Name, "lKopinik");
  // The whole captured text is compared, so this also proves that neither the missing name nor the
  // missing hint of row 2 wrote a line.
  EXPECT_EQ(CapturedDebugText(), "person.dbf [Remeslo] neexistuje jmeno lVoják\n");
}

TEST_F(PersonTypeTest, IconFileMustExist) {
  // The file has to exist before Load, which is when the icon name is tested. Two bytes are no
  // complete bitmap, so the presence of the file is what decides.
  dir.WriteFile("pictures/luk.bmp", "BM");
  tables.persons.AddRow({{"Id", "1"}, {"Ikon_File", "luk.bmp"}})
      .AddRow({{"Id", "2"}, {"Ikon_File", "chybi.bmp"}});
  Load();
  EXPECT_EQ(Row(1).IkonFile, "luk.bmp");
  EXPECT_EQ(Row(1).Face, "luk.bmp");
  EXPECT_EQ(Row(2).IkonFile, "no.bmp");
  EXPECT_EQ(Row(2).Face, "no.bmp");
}

// Builds one person from a stand group of 4 frames, a walk group of 6 and an attack group of none,
// and checks the order of entries that each sequence derives from them.
TEST_F(PersonTypeTest, SequencesFromTheStandGroup) {
  SetFrames(100, 4);
  SetFrames(200, 6);
  tables.persons.AddRow({{"Id", "1"}, {"Id_obj_pos", "100"}, {"Id_obj_chu", "200"}, {"Id_obj_uto", "300"}});
  Load();
  cPersonType& row = Row(1);
  AnimGroup* stand = &row.AnimGroups[kAnimStand];
  // A group is a run of consecutive definitions starting at the table's number, so defs[7] of a
  // group at 100 is definition 107.
  EXPECT_EQ(stand->defs[0], &gWorld.objekty.definitions[100]);
  EXPECT_EQ(stand->defs[7], &gWorld.objekty.definitions[107]);
  EXPECT_EQ(Frames(*row.PersonSequences[0]), std::vector<int32_t>{0});
  // The back-and-forth sequence does not repeat its two ends, so that neither frame is shown twice
  // in a row when it restarts: n frames give 2n - 2 entries, here 6.
  EXPECT_EQ(Frames(*row.PersonSequences[1]), (std::vector<int32_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(Frames(*row.PersonSequences[2]), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Frames(*row.PersonSequences[3]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // Each entry carries the group its frame belongs to, so the frame number alone is not enough to
  // find the picture.
  EXPECT_EQ(row.PersonSequences[3]->frames[0].group, &row.AnimGroups[kAnimWalk]);
  EXPECT_EQ(row.PersonSequences[3]->loop, 0);
  // The attack group's first definition has no frames.
  EXPECT_EQ(row.PersonSequences[4]->count, 0);
  // The same four frames rotated by one: it starts at 1 and closes on the rest frame 0.
  EXPECT_EQ(Frames(*row.PersonSequences[9]), (std::vector<int32_t>{1, 2, 3, 0}));
  const cAnimSequence& back = *row.PersonSequences[8];
  EXPECT_EQ(Frames(back), (std::vector<int32_t>{3, 2, 1, 0}));
  // The reversed sequence flags the entries before its last one, and the last entry, frame 0, is
  // unflagged.
  EXPECT_EQ(std::vector<int32_t>({back.frames[0].flag, back.frames[2].flag, back.frames[3].flag}),
            (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(row.PersonSequences[10]->count, 0);
}

// Checks the shortest group, groups longer than a sequence can hold, and a missing stand group.
// Row 1 is the special case of the 2n - 2 rule: one frame would give 0 entries, but the sequence
// still gets frame 0.
TEST_F(PersonTypeTest, SequenceLengthsAtTheEdges) {
  SetFrames(100, 1);
  SetFrames(200, 20);
  SetFrames(300, 40);
  tables.persons.AddRow({{"Id", "1"}, {"Id_obj_pos", "100"}})
      .AddRow({{"Id", "2"}, {"Id_obj_pos", "200"}, {"Id_obj_smr", "300"}})
      .AddRow({{"Id", "3"}, {"Id_obj_chu", "200"}});
  Load();
  EXPECT_EQ(Frames(*Row(1).PersonSequences[1]), std::vector<int32_t>{0});
  // 20 frames would give 38 back-and-forth entries: the sequence holds 32.
  EXPECT_EQ(Row(2).PersonSequences[1]->count, 32);
  // Entries 0 to 19 count up and the following ones count down as 38 - i, so the cut falls in the
  // middle of the way back: entry 31 shows frame 38 - 31 = 7.
  EXPECT_EQ(Row(2).PersonSequences[1]->frames[31].frame, 7);
  EXPECT_EQ(Row(2).PersonSequences[7]->count, 32);
  // No stand group: no stand sequences, and a log line.
  EXPECT_EQ(Row(3).PersonSequences[0]->count, 0);
  EXPECT_EQ(Row(3).PersonSequences[1]->count, 0);
  EXPECT_EQ(Row(3).PersonSequences[9]->count, 0);
  EXPECT_EQ(Row(3).PersonSequences[3]->count, 20);
  EXPECT_THAT(Log(), HasSubstr("BuildPersonSequences chybi skupina stani 3"));
}

// Both rows set mava_kridl and the same walk and defence groups, but only row 12 is an air unit.
// Its defence sequence stays empty although the group has 3 frames, and its walk loops; row 15
// shows that mava_kridl by itself does not make the walk loop.
TEST_F(PersonTypeTest, FliersHaveNoDefenceSequenceAndSomeFlapInALoop) {
  SetFrames(100, 2);
  SetFrames(200, 3);
  tables.persons
      .AddRow({{"Id", "12"},
               {"Air_unit", "T"},
               {"mava_kridl", "T"},
               {"Id_obj_pos", "100"},
               {"Id_obj_chu", "200"},
               {"Id_obj_obr", "200"}})
      .AddRow({{"Id", "15"}, {"mava_kridl", "T"}, {"Id_obj_chu", "200"}, {"Id_obj_obr", "200"}});
  Load();
  EXPECT_EQ(Row(12).PersonSequences[5]->count, 0);
  EXPECT_EQ(Row(12).PersonSequences[3]->loop, 1);
  EXPECT_EQ(Row(15).PersonSequences[5]->count, 3);
  EXPECT_EQ(Row(15).PersonSequences[3]->loop, 0);
}

// A group starting at 9995 would need definition 10002 for defs[7]. It is dropped as a whole,
// defs[0] included, instead of being filled in part. A race number without a race row likewise
// leaves a null pointer, which users of Race must expect.
TEST_F(PersonTypeTest, GroupsOutsideTheDefinitionTableAreDropped) {
  tables.persons.AddRow({{"Id", "1"}, {"Id_obj_pos", "9995"}, {"Id_Race", "4"}});
  Load();
  EXPECT_EQ(Row(1).AnimGroups[kAnimStand].defs[0], nullptr);
  EXPECT_EQ(Row(1).Race, nullptr);
  EXPECT_THAT(Log(), HasSubstr("index mimo rozsah Id_obj_pos 9995"));
}

// After the load both slots hold the same object, counted once per slot, so the row written for
// 220 is gone and a change made through one slot shows in the other.
TEST_F(PersonTypeTest, Slot220AliasesSlot28WhenTheTableHasIt) {
  tables.persons.AddRow({{"Id", "28"}, {"Cena", "5"}}).AddRow({{"Id", "220"}, {"Cena", "9"}});
  Load();
  EXPECT_EQ(game->PersonTypes[220].Get(), game->PersonTypes[28].Get());
  EXPECT_EQ(game->PersonTypes[28]->RefCount(), 2u);
}

// The table is sized by its highest id, so a single row 28 gives 29 slots and nothing at 220. The
// load carries on and only logs it.
TEST_F(PersonTypeTest, SmallTableHasNoAlias) {
  tables.persons.AddRow({{"Id", "28"}});
  Load();
  EXPECT_EQ(game->PersonTypeCount, 29);
  EXPECT_THAT(Log(), HasSubstr("nema slot 220"));
}

TEST_F(PersonTypeTest, ScriptMembersReadTheBaseProperties) {
  // The race row must exist for Id_Race to resolve; without it the person's Race would be null.
  tables.races.AddRow({{"Id", "1"}});
  tables.persons.AddRow(
      {{"Id", "3"}, {"Id_Race", "1"}, {"UtoC", "11"}, {"Max_dostr", "6"}, {"Id_Build2", "44"}});
  Load();
  cPersonType& row = Row(3);
  EXPECT_EQ(MemberInt(row, MemberId("UtocneCislo")), 11);
  EXPECT_EQ(MemberInt(row, MemberId("MaxDostrel")), 6);
  EXPECT_EQ(MemberInt(row, MemberId("IdBuild2")), 44);
  EXPECT_EQ(MemberInt(row, MemberId("IdRace")), 1);
  EXPECT_EQ(MemberInt(row, MemberId("TypyUtoku")), 1);
}

// Frame numbers start at 10 so that an entry's index and its frame cannot be confused: entry 2
// shows frame 12. Count must not exceed the 32 entries a sequence holds.
cAnimSequence MakeSequence(int32_t count, uint8_t loop) {
  cAnimSequence sequence;
  for (int32_t i = 0; i < count; ++i)
    sequence.SetFrame(i, {10 + i, nullptr, 0});
  sequence.SetCount(count);
  sequence.SetLoop(loop);
  return sequence;
}

TEST(AnimSequence, AdvanceWrapsWhenLoopingAndClampsOtherwise) {
  struct Case {
    uint8_t loop;
    float position, delta;
    float newPosition;
    int32_t frame;
  };
  // With four entries, a plain sequence keeps its position within 0 to 3, while a looping one
  // wraps over a length of 4: 3.0 + 1.5 = 4.5 becomes 0.5, 1.0 - 3.0 = -2.0 becomes 2.0, and 0.5 +
  // 9.0 = 9.5 becomes 1.5. The frame is the entry at the whole part of the new position.
  const Case cases[] = {
      {0, 1.5f, 0.0f, 1.5f, 11},  {0, 2.0f, 1.5f, 3.0f, 13},    {0, 3.0f, 5.0f, 3.0f, 13},
      {0, 1.0f, -3.0f, 0.0f, 10}, {1, 3.0f, 1.5f, 0.5f, 10},    {1, 1.0f, -3.0f, 2.0f, 12},
      {1, 0.5f, 9.0f, 1.5f, 11},  {1, 0.0f, -0.25f, 3.75f, 13},
  };
  for (const Case& c : cases) {
    cAnimSequence sequence = MakeSequence(4, c.loop);
    // Advance writes the new position back through its argument, so each case works on its own
    // copy.
    float position = c.position;
    const AnimFrame* frame = sequence.Advance(position, c.delta);
    ASSERT_NE(frame, nullptr);
    EXPECT_FLOAT_EQ(position, c.newPosition) << c.position << " " << c.delta;
    EXPECT_EQ(frame->frame, c.frame) << c.position << " " << c.delta;
  }
}

// The end is reached at the last entry, position 3.0, although the length is 4.0. A fractional
// position reads the entry below it, so 2.7 gives entry 2 and frame 12.
TEST(AnimSequence, EndsLengthAndEmptySequences) {
  cAnimSequence sequence = MakeSequence(4, 0);
  EXPECT_TRUE(sequence.IsAtStart(0.0f));
  EXPECT_FALSE(sequence.IsAtStart(0.5f));
  EXPECT_TRUE(sequence.IsAtEnd(3.0f));
  EXPECT_FALSE(sequence.IsAtEnd(2.9f));
  EXPECT_FLOAT_EQ(sequence.GetLength(), 4.0f);
  EXPECT_EQ(sequence.GetFrame(2.7f)->frame, 12);
  // Positions past the filled entries read the nearest one.
  EXPECT_EQ(sequence.GetFrame(40.0f)->frame, 13);
  // A looping sequence has neither start nor end, so code that waits for IsAtEnd would never
  // finish on one.
  sequence.SetLoop(1);
  EXPECT_FALSE(sequence.IsAtStart(0.0f));
  EXPECT_FALSE(sequence.IsAtEnd(3.0f));

  // A sequence with no entries returns null from both calls, so callers have to test the result
  // before using it.
  cAnimSequence empty;
  float position = 0.0f;
  EXPECT_EQ(empty.Advance(position, 1.0f), nullptr);
  EXPECT_EQ(empty.GetFrame(0.0f), nullptr);
  // SetCount limits its argument to 0 to 32, which keeps later reads inside the storage.
  empty.SetCount(50);
  EXPECT_EQ(empty.count, 32);
  empty.SetCount(-2);
  EXPECT_EQ(empty.count, 0);
}

} // namespace

namespace {

// The cell reached from (x, y) by nw steps toward NW and ne steps toward NE: GridDelta from
// (x, y) to it is (nw, ne), its squared distance nw² + ne².
MapCoord Walk(int32_t x, int32_t y, int32_t nw, int32_t ne) {
  for (auto [dir, n] : {std::pair{kDirNW, nw}, std::pair{kDirNE, ne}})
    for (int32_t i = 0; i < n; ++i) {
      // The offset of a direction depends on whether the row is even or odd, so the table has to
      // be read again after each step, with the parity of the row just reached.
      const int8_t* step = GridDirTable[RowParity(y)][dir];
      x += step[0];
      y += step[1];
    }
  return {x, y};
}

// The expected classes are 0 for in range, 1 for too far and 2 for too near, the person's own cell
// included. With a range of 3 to 5 the limits are 9 and 25, both inclusive: steps (2, 2) give 8
// and class 2, (3, 0) give 9 and class 0, (3, 4) give 25 and class 0, (5, 1) give 26 and class 1.
// Id 2 ignores its range properties: it reaches squared distance 2 but not 4, even with a maximum
// of 9.
TEST(PersonRowRange, RangeClassesBySquaredDistance) {
  struct Case {
    int32_t id, minimum, maximum;
    int32_t nw, ne; // the target, as steps from (20, 30)
    int32_t expected;
  } cases[] = {
      {5, 0, 1, 0, 0, 2},  {2, 0, 9, 0, 0, 2},  {5, 0, 1, 1, 0, 0},  {5, 0, 1, 1, 1, 1},
      {5, 3, 5, 2, 2, 2},  {5, 3, 5, 3, 0, 0},  {5, 3, 5, 0, 5, 0},  {5, 3, 5, 3, 4, 0},
      {5, 3, 5, 5, 1, 1},  {2, 0, 9, 1, 1, 0},  {2, 0, 9, 2, 0, 1},  {2, 4, 9, 1, 0, 0},
      {5, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    cPersonType row;
    row.Id = c.id;
    row.base.properties[13] = c.minimum;
    row.base.properties[14] = c.maximum;
    const MapCoord target = Walk(20, 30, c.nw, c.ne);
    int32_t a = 0, b = 0;
    GridDelta(20, 30, target.x, target.y, a, b);
    // Checks the test's own helper first: if Walk and GridDelta disagreed about the distance, the
    // expected classes would mean nothing, so the test stops here.
    ASSERT_EQ(a * a + b * b, c.nw * c.nw + c.ne * c.ne);
    EXPECT_EQ(row.IsInRange(20, 30, target.x, target.y), c.expected)
        << "Id " << c.id << " range " << c.minimum << ".." << c.maximum << " d² " << a * a + b * b;
    // Seen from an odd row the same steps give the same class.
    const MapCoord odd = Walk(20, 31, c.nw, c.ne);
    EXPECT_EQ(row.IsInRange(20, 31, odd.x, odd.y), c.expected);
  }
}

// Signed overflow is undefined in C++, so the wrapped square is fixed as a rule here. A limit of 0
// puts even the neighbouring cell, at squared distance 1, into class 1, just as a maximum of 0
// does.
TEST(PersonRowRange, HugeRangesWrapInsteadOfOverflowing) {
  cPersonType row;
  row.Id = 5;
  row.base.properties[14] = 65536; // 65536² wraps to 0: nothing is within range
  const MapCoord near = Walk(20, 30, 1, 0);
  EXPECT_EQ(row.IsInRange(20, 30, near.x, near.y), 1);
}

// Negative, zero and large arguments are mixed to show that the answer does not depend on them.
TEST(PersonRowRange, TheNoOpHandlersAnswerZero) {
  cPersonType row;
  EXPECT_EQ(row.NoOpHandler4(1, 2, 3, 4), 0);
  EXPECT_EQ(row.NoOpHandler4(-5, 0, 1000, 7), 0);
  EXPECT_EQ(row.NoOpHandler1(0), 0);
  EXPECT_EQ(row.NoOpHandler1(-1), 0);
}

} // namespace
