// Perk rows and the unit design record: the row's members and hint, the weakening of repeated
// purchases, the application of a perk to the design, and the design filled from a soldier,
// written into one and sent to every computer.
#include "Kelmarod/upgrade.h"

#include "SGO/netobjectcreationspeci.h"
#include "soldierworld.h"
#include "utils/utils.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using fixtures::Int;
using fixtures::MemberValue;
using fixtures::Text;

// Names the members of each perk row, gives the soldier known base values and copies them into the
// global design, which the tests then change.
struct PerkTest : SoldierWorld {
  void SetUp() override {
    SoldierWorld::SetUp();
    for (int32_t id = 0; id <= kPerkCount; ++id)
      RegisterPerkRowMembers(&Perk(id));
    soldier->BaseProps.properties[0] = 37;
    soldier->BaseProps.properties[2] = 40;
    soldier->BaseProps.properties[15] = 30;
    soldier->Bodu = 10;
    // Comes last, because the design holds a copy: values given to the soldier after this do not
    // reach it until the next FromUnit.
    gUnitDesign.FromUnit(*soldier);
  }
  static int32_t* Design() { return gUnitDesign.properties.properties; }
  // The design record that the last queued creation request carries.
  static const UnitDesign& Queued() {
    EXPECT_FALSE(gPendingNetCreations.empty());
    return dynamic_cast<const NS&>(*gPendingNetCreations.back()->creator).design;
  }
};

TEST_F(PerkTest, MembersAreTheRowsFieldsAndRegisteringTwiceKeepsOneEntryEach) {
  cPerkType& row = Perk(2);
  EXPECT_EQ(row.members.size(), 31u);
  RegisterPerkRowMembers(&row);
  EXPECT_EQ(row.members.size(), 31u);
  // A script assigning 25 changes the row, and the next purchase uses it.
  ScriptConstant member = MemberValue(row, "pUtocneCislo");
  // The member wraps the row's field itself, so setting the variable writes pUtoC without
  // registering again.
  auto* variable = dynamic_cast<ScriptVariable*>(member.objectValue.Get());
  ASSERT_NE(variable, nullptr);
  const ScriptConstant value = Int(25);
  variable->SetValue(nullptr, &value);
  EXPECT_EQ(row.pUtoC, 25);
  row.ApplyPerkToTemplate(*soldier);
  // The percentage is added to 100: 125 * 37 / 100 is 46 in whole numbers.
  EXPECT_EQ(Design()[0], 125 * 37 / 100);
}

TEST_F(PerkTest, TheHintIsTheTextAsItIs) {
  Perk(1).HintPost = "Silny <EGA(14)>uder</RGB>";
  // The two arguments leave the result as it is, and so does the markup in the text.
  EXPECT_EQ(fixtures::CallMember(Perk(1), "GetHint", fixtures::Args({Int(3), Text("x")})).stringValue,
            "Silny <EGA(14)>uder</RGB>");
  const ScriptConstant empty = fixtures::CallMember(Perk(2), "GetHint");
  EXPECT_EQ(empty.type, kValueString);
  EXPECT_EQ(empty.stringValue, "");
}

TEST_F(PerkTest, TheRepeatFactorWeakensOnlyForAPercentageOtherThan0Or100) {
  // The factor is the percentage as a fraction, multiplied once per earlier purchase: 50 % after
  // three gives 0.125. The values 0 and 100 both mean no weakening, so 0 does not wipe the bonus
  // out.
  const struct {
    int32_t percent, uses;
    float factor;
  } cases[] = {{0, 5, 1.0f}, {100, 3, 1.0f}, {50, 0, 1.0f}, {50, 1, 0.5f}, {50, 3, 0.125f}, {96, 2, 0.96f * 0.96f}};
  for (const auto& c : cases) {
    Perk(1).RepeatPercent = c.percent;
    EXPECT_EQ(Perk(1).GetPerkRepeatFactor(c.uses), c.factor) << c.percent << " % " << c.uses;
  }
  const cPerkType loaded;
  EXPECT_EQ(loaded.GetPerkRepeatFactor(4), 1.0f) << "as loaded, no row weakens";
}

TEST_F(PerkTest, APerkAddsItsWeakenedBonusesToTheDesign) {
  cPerkType& row = Perk(4);
  row.RepeatPercent = 50;
  // Set after the design was filled, so the soldier counts 3 uses and the design 0: the factor
  // follows the soldier and the design goes to 1.
  soldier->Perks[4] = 3; // factor 0.125
  row.pUtoC = 10;        // q = trunc(1.25) = 1
  row.pZivotu = 80;      // q = 10
  row.bMana = 17;        // trunc(2.125) = 2
  Design()[10] = 5;
  row.ApplyPerkToTemplate(*soldier);
  // 101 * 37 / 100 is 37, so a bonus of one percent is lost to whole-number division; 110 * 40 /
  // 100 gives 44.
  EXPECT_EQ(Design()[0], 101 * 37 / 100);
  EXPECT_EQ(Design()[2], 110 * 40 / 100);
  EXPECT_EQ(Design()[10], 7);
  EXPECT_EQ(gUnitDesign.perkUses.values[4], 1) << "the design counts the purchase, not the soldier";
  EXPECT_EQ(soldier->Perks[4], 3);
}

TEST_F(PerkTest, TheWeakenedProductIsTakenWiderThanAFloat) {
  // 625 x (0.96f x 0.96f) is 575.99... in double (and extended) precision; a float product rounds
  // it to 576.
  cPerkType& row = Perk(1);
  row.RepeatPercent = 96;
  // Two earlier purchases square the factor, and the design starts at 0 so the bonus stands alone.
  soldier->Perks[1] = 2;
  row.bUtoc = 625;
  Design()[0] = 0;
  row.ApplyPerkToTemplate(*soldier);
  EXPECT_EQ(Design()[0], 575);
}

TEST_F(PerkTest, PercentagesAreUnclampedFlatBonusesClampAtZeroAndAccuracyAdds) {
  cPerkType& row = Perk(1);
  row.pZivotu = -150; // (-50 x 40) / 100
  row.bUtoc = -100;   // 37 - 100 clamps
  row.pPresnost = 5;  // 30 + 5, not 105 % of it
  row.ApplyPerkToTemplate(*soldier);
  EXPECT_EQ(Design()[2], -20);
  EXPECT_EQ(Design()[0], 0);
  EXPECT_EQ(Design()[15], 35);

  // Accuracy stands at 35 here, so the sum is -15 before it is raised to 0.
  Perk(2).pPresnost = -50;
  Perk(2).ApplyPerkToTemplate(*soldier);
  EXPECT_EQ(Design()[15], 0) << "a negative accuracy becomes 0";

  // 32-bit products wrap as the processor's do.
  Perk(3).pObrC = 1 << 30;
  // (2^30 + 100) * 8 is 2^33 + 800, which wraps to 800 in 32 bits, so the result is 8.
  Design()[1] = 8;
  Perk(3).ApplyPerkToTemplate(*soldier);
  EXPECT_EQ(Design()[1], WrapMul((1 << 30) + 100, 8) / 100);
}

TEST_F(PerkTest, TheInfluenceGoesToTheFirstFreeEntryAndAFullListIsLeftAlone) {
  // A row with Id_Vliv 0 takes no entry, so row 2 still finds the first one free.
  Perk(1).ApplyPerkToTemplate(*soldier); // Id_Vliv 0
  EXPECT_EQ(gUnitDesign.newAuras.values[0], 0);
  Perk(2).Id_Vliv = 3;
  Perk(3).Id_Vliv = 4;
  Perk(2).ApplyPerkToTemplate(*soldier);
  Perk(3).ApplyPerkToTemplate(*soldier);
  EXPECT_EQ(gUnitDesign.newAuras.values[0], 3);
  EXPECT_EQ(gUnitDesign.newAuras.values[1], 4);
  for (int32_t i = 0; i < gUnitDesign.newAuras.count; ++i)
    gUnitDesign.newAuras.values[i] = 1;
  // The list is full now, and the price shows whether the purchase carries on past it.
  Perk(2).cena_bodu = 2;
  const int32_t points = gUnitDesign.points;
  Perk(2).ApplyPerkToTemplate(*soldier);
  for (int32_t i = 0; i < gUnitDesign.newAuras.count; ++i)
    EXPECT_EQ(gUnitDesign.newAuras.values[i], 1) << "nothing is written past the list";
  EXPECT_EQ(gUnitDesign.points, points - 2) << "the rest of the purchase goes on";
}

TEST_F(PerkTest, APurchaseCostsItsPointsAndSendsTheDesign) {
  Perk(5).cena_bodu = 3;
  Perk(5).bZivotu = 6;
  Perk(5).ApplyPerkToTemplate(*soldier);
  // From 10 points the price of 3 leaves 7, and the 6 added to 40 makes the 46 checked below.
  EXPECT_EQ(gUnitDesign.points, 7);
  ASSERT_EQ(gPendingNetCreations.size(), 1u);
  const auto& request = dynamic_cast<const NS&>(*gPendingNetCreations.front()->creator);
  EXPECT_EQ(request.target.Get(), unit);
  EXPECT_EQ(request.design.properties.properties[2], 46);
  EXPECT_EQ(request.design.points, 7);
  EXPECT_EQ(request.design.perkUses.values[5], 1);

  // Run, it writes the design into the soldier on this computer.
  RunLocalNetObjectCreations();
  EXPECT_EQ(soldier->BaseProps.properties[2], 46);
  EXPECT_EQ(soldier->Bodu, 7);
  EXPECT_EQ(soldier->Perks[5], 1);
}

// ---- the design record ----

TEST_F(PerkTest, FillingFromASoldierCopiesItsValuesAndSizesTheArraysByTheTables) {
  cSoldier& other = *AddSoldier(14, 12, 20, kShooter).soldier;
  other.BaseProps.properties[4] = 9;
  other.BaseProps.poisonDamage = 3;
  other.Bodu = 2;
  other.PerkCount = 2; // fewer entries than the perk table has rows
  // Only entries 0 and 1 exist, so the design must leave perk 5 at 0 instead of reading past the
  // end.
  other.Perks = std::make_unique<int32_t[]>(2);
  other.Perks[1] = 4;
  other.SpellAvailable[40] = 2;
  gUnitDesign.newAuras.values[0] = 3;
  gUnitDesign.FromUnit(other);
  EXPECT_TRUE(gUnitDesign.Holds(other));
  EXPECT_FALSE(gUnitDesign.Holds(*soldier));
  EXPECT_EQ(gUnitDesign.properties.properties[4], 9);
  EXPECT_EQ(gUnitDesign.properties.poisonDamage, 3);
  EXPECT_EQ(gUnitDesign.points, 2);
  ASSERT_EQ(gUnitDesign.perkUses.count, kPerkCount);
  EXPECT_EQ(gUnitDesign.perkUses.values[1], 4);
  EXPECT_EQ(gUnitDesign.perkUses.values[5], 0);
  ASSERT_EQ(gUnitDesign.spellLevels.count, kSpellCount);
  EXPECT_EQ(gUnitDesign.spellLevels.values[40], 2);
  ASSERT_EQ(gUnitDesign.newAuras.count, kVlivCount);
  EXPECT_EQ(gUnitDesign.newAuras.values[0], 0) << "the earlier arrays are freed";
}

TEST_F(PerkTest, ApplyingADesignAttachesAnAuraPerListedInfluenceAndRecalculates) {
  gUnitDesign.properties.properties[0] = 55;
  // Entries 2 and 4 each become one deployer on the unit; the zeros in the rest of the list add
  // none.
  gUnitDesign.newAuras.values[0] = 2;
  gUnitDesign.newAuras.values[1] = 4;
  gUnitDesign.spellLevels.values[7] = 1;
  gUnitDesign.ApplyToUnit(*soldier);
  EXPECT_TRUE(unit->HasPropertyDeployer(2));
  EXPECT_TRUE(unit->HasPropertyDeployer(4));
  EXPECT_FALSE(unit->HasPropertyDeployer(3));
  EXPECT_EQ(unit->deployers.size(), 2u);
  EXPECT_EQ(soldier->BaseProps.properties[0], 55);
  EXPECT_EQ(soldier->CurrentProps.properties[0], 55) << "recalculated from the new base";
  EXPECT_EQ(soldier->SpellAvailable[7], 1);
}

TEST_F(PerkTest, ApplyingADesignKeepsTheShareOfTheLivesAndOnlyTheTablesAuras) {
  // The lives scale with the maximum and are cut to whole numbers: 50 of 100 becomes 65 of 130,
  // and 33 becomes 42.9, so 42. A maximum of 0 or -4 gives the full new one.
  struct Case {
    int32_t lives, oldMaximum, newMaximum, expected;
  };
  // A soldier without a maximum to share counts as whole.
  for (const Case& c : {Case{50, 100, 130, 65}, Case{33, 100, 130, 42}, Case{100, 100, 80, 80}, Case{20, 0, 130, 130},
                        Case{5, -4, 60, 60}}) {
    SCOPED_TRACE(c.lives);
    soldier->BaseProps.properties[2] = c.oldMaximum;
    soldier->CurrentProps.properties[2] = c.lives;
    gUnitDesign.properties.properties[2] = c.newMaximum;
    gUnitDesign.ApplyToUnit(*soldier);
    EXPECT_EQ(soldier->BaseProps.properties[2], c.newMaximum);
    EXPECT_EQ(soldier->CurrentProps.properties[2], c.expected);
  }
  // Aura entries name rows 1 to the table's count - 1; others (from another computer) are left.
  unit->deployers.clear();
  // kVlivCount is one past the last row and -3 is below the first, so only the 1 attaches an aura.
  gUnitDesign.newAuras.values[0] = kVlivCount;
  gUnitDesign.newAuras.values[1] = -3;
  gUnitDesign.newAuras.values[2] = 1;
  gUnitDesign.ApplyToUnit(*soldier);
  EXPECT_EQ(unit->deployers.size(), 1u);
  EXPECT_TRUE(unit->HasPropertyDeployer(1));
}

TEST_F(PerkTest, SendingADesignNeedsItsOwnerAlive) {
  gUnitDesign.owner.Reset();
  gUnitDesign.ToTemplate();
  // This soldier stands on no unit, so filling from it leaves the design without an owner to send
  // to.
  cSoldier loose;
  gUnitDesign.FromUnit(loose);
  gUnitDesign.ToTemplate();
  EXPECT_TRUE(gPendingNetCreations.empty()) << "no owner, or a soldier on no unit";
  gUnitDesign.FromUnit(*soldier);
  EXPECT_TRUE(gUnitDesign.Holds(*soldier));
  const uint32_t flags = unit->flags;
  unit->flags = 0;
  EXPECT_FALSE(gUnitDesign.Holds(*soldier)) << "a dead owner is held no more";
  gUnitDesign.ToTemplate();
  EXPECT_TRUE(gPendingNetCreations.empty()) << "nor sent to";
  unit->flags = flags;
  // The design itself was not dropped while the owner was dead, so it can be sent again with no
  // new FromUnit.
  gUnitDesign.ToTemplate();
  EXPECT_EQ(gPendingNetCreations.size(), 1u);
  gPendingNetCreations.clear();
  // The slot taken by another unit since: the record holds that one no more either.
  ++unit->serial;
  EXPECT_FALSE(gUnitDesign.Holds(*soldier));
  gUnitDesign.ToTemplate();
  EXPECT_TRUE(gPendingNetCreations.empty());
  // Put back, so that references taken with the old serial match the unit again.
  --unit->serial;
}

} // namespace
