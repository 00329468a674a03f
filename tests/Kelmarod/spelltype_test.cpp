// Spells: the columns, the x60 rule, the icon default, the effect pointers, the experience of a
// cast and the behaviour class of each Id, what a level start resets, the cast test and the
// release of the behaviour.
#include "Kelmarod/spelltype.h"

#include "Kelmarod/persontype.h"
#include "Kelmarod/upgrade.h"
#include "SGO/sgo.h"
#include "ruletabletest.h"

#include <gmock/gmock.h>
#include <string>
#include <typeinfo>
#include <vector>

using testing::HasSubstr;

namespace {

using SpellTypeTest = RuleTableTest;

// Row 3 gives a value for the converted columns and row 4 leaves nearly all of them out, so one
// load shows both the conversions and the defaults. The tables have to be filled before Load,
// which builds the rows that are read afterwards.
TEST_F(SpellTypeTest, ColumnsDefaultsAndEffects) {
  tables.spells
      .AddRow({{"Id", "3"},
               {"Doba", "5"},
               {"ID_SHOT", "7"},
               {"ID_TARGET", "0"},
               {"Mana", "20"},
               {"V_CIRCLE", "4"},
               {"P_ENEMY", "T"},
               {"auto_use", "T"},
               {"TAG", "9"},
               {"Rasy", "2"},
               {"Ikon_File", "blesk.bmp"}})
      .AddRow({{"Id", "4"}, {"ID_SHOT", "300"}});
  Load();
  const cSpellType& spell = *game->SpellTypes[3];
  // Doba is multiplied by 60 while loading: 5 in the table becomes 300 in the row.
  EXPECT_EQ(spell.Doba, 300);
  EXPECT_EQ(spell.ShotEffect, &gWorld.efects.definitions[7]);
  // Effect Id 0 means no effect and gives a null pointer, not the address of definitions[0].
  EXPECT_EQ(spell.TargetEffect, nullptr);
  EXPECT_EQ(spell.IkonFile, "blesk.bmp");
  EXPECT_EQ(spell.P_ENEMY, 1);
  EXPECT_EQ(spell.P_PLAYER, 0);
  EXPECT_EQ(spell.V_ONE, 0);
  EXPECT_EQ(spell.auto_use, 1);
  EXPECT_EQ(spell.TAG, 9u);
  EXPECT_EQ(game->SpellTypes[4]->IkonFile, "skeleton.bmp");
  // An effect Id outside the definitions, here 300, leaves the pointer null and the load goes on;
  // the log line with the column name and the value is the sole trace of it.
  EXPECT_EQ(game->SpellTypes[4]->ShotEffect, nullptr);
  EXPECT_THAT(Log(), HasSubstr("index mimo rozsah ID_SHOT 300"));
  // No table row was added for Id 0, yet the entry exists and has V_ONE 1, while loaded row 3,
  // which lacks that column, has 0.
  EXPECT_EQ(game->SpellTypes[0]->V_ONE, 1);
  cSpellType& row = *game->SpellTypes[3];
  // Script member names differ from the column names: vCircle reads V_CIRCLE and Race reads Rasy.
  EXPECT_EQ(MemberInt(row, MemberId("vCircle")), 4);
  EXPECT_EQ(MemberInt(row, MemberId("Race")), 2);
  EXPECT_EQ(MemberInt(row, MemberId("Mana")), 20);
}

// Both results depend on the Id. Mana is 30 in all the cases, so the split between 7 and 0 comes
// from the Id alone, and a spell without a behaviour class (20 and 50) can still give experience.
TEST_F(SpellTypeTest, CastExperienceAndBehaviourClassById) {
  struct Case {
    int32_t id;
    int32_t experience;
    const std::type_info* behaviour;
  };
  const Case cases[] = {
      {1, 7, &typeid(cSpellType1)},
      {2, 7, &typeid(cSpellType2)},
      {33, 0, &typeid(cSpellType2)},
      {3, 0, &typeid(cSpellType3)},
      {22, 0, &typeid(cSpellType4)},
      {15, 0, &typeid(cSpellType5)},
      {24, 0, &typeid(cSpellType18)},
      {21, 7, &typeid(cSpellType2)},
      {36, 0, &typeid(cSpellType34)},
      {41, 0, &typeid(cSpellType40)},
      {42, 0, &typeid(cSpellType40)},
      {20, 7, nullptr},
      {50, 7, nullptr},
  };
  // The Ids are added out of order and with gaps, which is fine because the loaded rows are looked
  // up by Id and not by their position in the table.
  for (const Case& c : cases)
    tables.spells.AddRow({{"Id", std::to_string(c.id)}, {"Mana", "30"}});
  Load();
  for (const Case& c : cases) {
    const cSpellType& row = *game->SpellTypes[c.id];
    EXPECT_EQ(row.CastExperience, c.experience) << c.id;
    if (c.behaviour == nullptr) {
      EXPECT_EQ(row.Behaviour, nullptr) << c.id;
    } else {
      // The fatal form is needed here, since the next line dereferences the pointer.
      ASSERT_NE(row.Behaviour, nullptr) << c.id;
      const cSpellBehaviour& behaviour = *row.Behaviour;
      // typeid on a reference to a polymorphic object gives its dynamic type, so a class derived
      // from the expected one would not pass.
      EXPECT_EQ(typeid(behaviour), *c.behaviour) << c.id;
      EXPECT_EQ(row.Behaviour->row, &row);
    }
  }
  // The cast relies on the loop above having found cSpellType5 for Id 15.
  EXPECT_EQ(static_cast<cSpellType5&>(*game->SpellTypes[15]->Behaviour).summonPerson, 13);
}

TEST_F(SpellTypeTest, LevelStartRestartsSpellGeneratorsAndCountersAndClearsTags) {
  tables.spells.AddRow({{"Id", "4"}, {"TAG", "12"}});
  tables.upgrades.AddRow({{"Id", "2"}});
  Load();
  // This reference is used again after PrepareLevel, so the level start has to reseed the existing
  // behaviour and must not replace it with a new object.
  cSpellBehaviour& behaviour = *game->SpellTypes[4]->Behaviour;
  int32_t first = behaviour.NextRandom();
  // From seed 16383 the step gives 16383 * 214013 + 2531011 = 3508705990; shifted right by 16 that
  // is 53538, and the low 15 bits are 20770.
  EXPECT_EQ(first, static_cast<int32_t>(((16383u * 214013u + 2531011u) >> 16) & 32767u));
  // A second draw moves the seed further on, so the checks below can't pass on an untouched
  // generator.
  behaviour.NextRandom();
  game->UpgradeTypes[2]->ResettableCounter.current = 5;
  // Row 4 got its TAG from the table and row 0 gets one here; both must be cleared, so the reset
  // has to include entry 0.
  game->SpellTypes[0]->TAG = 3;
  game->PrepareLevel();
  EXPECT_EQ(behaviour.seed, 16383u);
  EXPECT_EQ(behaviour.NextRandom(), first);
  EXPECT_EQ(game->UpgradeTypes[2]->ResettableCounter.current, 16383u);
  EXPECT_EQ(game->SpellTypes[4]->TAG, 0u);
  EXPECT_EQ(game->SpellTypes[0]->TAG, 0u);
}

// A behaviour that answers every check with one code and records what it was asked.
class CheckRecorder : public cSpellBehaviour {
public:
  CheckRecorder(cSpellType* row, int32_t answer, std::vector<std::string>* calls, bool* deleted = nullptr)
      : cSpellBehaviour(row), answer(answer), calls(calls), deleted(deleted) {}
  // The tests declare the call list after the spell, so the list can be destroyed before the
  // recorder the spell still owns. The destructor must therefore not touch calls.
  ~CheckRecorder() override {
    if (deleted != nullptr)
      *deleted = true;
  }
  int32_t CanCastAtPosition(cUnit* caster, MapCoord p) override {
    calls->push_back("at " + Slot(caster) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return answer;
  }
  int32_t CanCastOnUnit(cUnit* caster, cUnit* target) override {
    calls->push_back("on " + Slot(caster) + " " + Slot(target));
    return answer;
  }

private:
  // The slot is the distance from the start of the unit table, so the unit must be an element of
  // that table.
  static std::string Slot(const cUnit* unit) { return std::to_string(unit - gWorld.objekty.units); }
  int32_t answer;
  std::vector<std::string>* calls;
  bool* deleted;
};

// The arguments of CanCastSpell are x, y, the caster's slot and the target's slot. Target 0 stands
// for no unit and leads to the position check; another slot leads to the unit check. A caster
// short of mana or not ready may still pick the target, and so do unknown codes such as 5 and -1.
TEST(SpellCastTest, OnlyABadTargetRefuses) {
  cRefPtr<cSpellType> spell = AdoptRef(new cSpellType);
  std::vector<std::string> calls;
  const struct {
    int32_t answer;
    bool allowed;
  } cases[] = {
      {0, true}, {kCastNoMana, true}, {kCastNotReady, true}, {kCastBadTarget, false}, {kCastOutOfRange, true},
      {5, true}, {-1, true},
  };
  for (const auto& c : cases) {
    spell->Behaviour = std::make_unique<CheckRecorder>(spell.Get(), c.answer, &calls);
    calls.clear();
    EXPECT_EQ(spell->CanCastSpell(17, 40, 12, 0), c.allowed) << c.answer;
    EXPECT_EQ(spell->CanCastSpell(17, 40, 12, 998), c.allowed) << c.answer;
    EXPECT_EQ(calls, (std::vector<std::string>{"at 12 17,40", "on 12 998"})) << c.answer;
  }
}

TEST(SpellCastTest, NoCasterNoBehaviourOrASlotOutsideTheTableRefusesWithoutAsking) {
  cRefPtr<cSpellType> spell = AdoptRef(new cSpellType);
  std::vector<std::string> calls;
  // The recorder answers 0, which would allow the cast, so each refusal below comes from the slot
  // checks made before the behaviour is asked.
  spell->Behaviour = std::make_unique<CheckRecorder>(spell.Get(), 0, &calls);
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 0, 0));
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 0, 5));
  // kUnitSlots is the first index past the table. It is tried as the caster and, further down, as
  // the target of a caster whose slot is valid.
  EXPECT_FALSE(spell->CanCastSpell(3, 3, cObjekty::kUnitSlots, 0));
  EXPECT_FALSE(spell->CanCastSpell(3, 3, -1, 0));
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 4, cObjekty::kUnitSlots));
  EXPECT_TRUE(calls.empty());
  spell->Behaviour.reset(); // the spells without a behaviour class (Id 20, above 42)
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 4, 0));
  // A real class answers by its own check: slot 4 holds no live caster.
  spell->Behaviour = CreateSpellBehaviour(spell.Get(), 3);
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 4, 0));
  EXPECT_FALSE(spell->CanCastSpell(3, 3, 4, 5));
}

TEST(SpellCastTest, FreeBehaviourDeletesTheObjectOnce) {
  cRefPtr<cSpellType> spell = AdoptRef(new cSpellType);
  std::vector<std::string> calls;
  bool deleted = false;
  spell->Behaviour = std::make_unique<CheckRecorder>(spell.Get(), 0, &calls, &deleted);
  spell->FreeBehaviour();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(spell->Behaviour, nullptr);
  spell->FreeBehaviour(); // harmless on a freed row
  EXPECT_EQ(spell->Behaviour, nullptr);
}

} // namespace

namespace {

// The variable a row's script member is bound to; null when the row has no such member.
ScriptNativeVariable* MemberVariable(ScriptAutomaticBodkable& row, ScriptNonspecId* id) {
  auto found = row.members.find(ScriptConstant(cRefPtr<ScriptObject>(id), false));
  if (found == row.members.end())
    return nullptr;
  // The cast is unchecked, so ask just for members that are bound to a variable. The pointer is
  // borrowed from the row's member map.
  return static_cast<ScriptNativeVariable*>(found->second.objectValue.Get());
}

TEST_F(SpellTypeTest, ScriptWritesChangeTheRowItselfWithTheNumberRules) {
  tables.spells.AddRow({{"Id", "6"}, {"Name", "Blesk"}, {"V_CIRCLE", "3"}, {"Mana", "40"}});
  tables.perks.AddRow({{"Id", "2"}, {"Name", "Sila"}});
  tables.persons.AddRow({{"Id", "3"}, {"Name", "Lucistnik"}});
  // The shown name is looked up under the letter l followed by the Name column: Blesk finds lBlesk
  // and reads Lightning.
  tables.texts = {{"lBlesk", "Lightning"}, {"lSila", "Strength"}, {"lLucistnik", "Archer"}};
  Load();
  cSpellType& row = *game->SpellTypes[6];
  ScriptNativeVariable* circle = MemberVariable(row, MemberId("vCircle"));
  ScriptNativeVariable* mana = MemberVariable(row, MemberId("Mana"));
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(mana, nullptr);
  const ScriptConstant zero(0, false);
  circle->SetValue(nullptr, &zero);
  EXPECT_EQ(row.V_CIRCLE, 0); // every later reader of the row sees 0
  ScriptConstant real;
  real.type = kValueFloat;
  // A float is cut, not rounded, when it goes into an integer column: 2.9 is stored as 2.
  real.floatValue = 2.9f;
  mana->SetValue(nullptr, &real);
  EXPECT_EQ(row.Mana, 2);
  ScriptConstant text;
  text.type = kValueString;
  text.stringValue = ScriptText("12");
  mana->SetValue(nullptr, &text);
  EXPECT_EQ(row.Mana, 12);

  // Spell, perk and person rows answer the one member Name, each with its own text.
  ScriptAutomaticBodkable* rows[] = {&row, game->PerkTypes[2].Get(), game->PersonTypes[3].Get()};
  const char* names[] = {"Lightning", "Strength", "Archer"};
  for (int i = 0; i < 3; ++i) {
    ScriptNativeVariable* name = MemberVariable(*rows[i], MemberId("Name"));
    ASSERT_NE(name, nullptr) << names[i];
    ScriptConstant value;
    name->Evaluate(nullptr, &value);
    EXPECT_EQ(value.type, uint32_t{kValueString});
    EXPECT_EQ(std::string(value.stringValue.c_str()), names[i]);
  }
}

} // namespace

namespace {

TEST_F(SpellTypeTest, TwoLevelsGiveTheWeatherRowsTheSameSequence) {
  for (const char* id : {"4", "6", "8", "22"})
    tables.spells.AddRow({{"Id", id}});
  Load();
  // PrepareLevel comes first in each run, so both runs start from the same seeds; without it the
  // second would continue where the first stopped.
  const auto level = [this]() {
    game->PrepareLevel();
    std::vector<int32_t> draws;
    // The weather casts draw from the rows in turn, some more often than others.
    for (int round = 0; round < 5; ++round)
      for (int32_t id : {4, 22, 6, 8, 4})
        draws.push_back(game->SpellTypes[id]->Behaviour->NextRandom());
    return draws;
  };
  const std::vector<int32_t> first = level();
  EXPECT_EQ(level(), first);
  // Each round makes five draws and starts with Id 4, so entries 0 and 5 are that row's first and
  // third draws. Their difference shows that the generator moves, as a constant one would also
  // pass the comparison above.
  EXPECT_NE(first[0], first[5]);
}

} // namespace
