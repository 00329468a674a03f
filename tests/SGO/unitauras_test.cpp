// A unit's auras in its deployer list: attaching by influence row, testing and removing by
// influence id, other deployers left alone.
#include "Kelmarod/game.h"
#include "Kelmarod/upgrade.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/units.h"

#include <gtest/gtest.h>

namespace {

// A deployer of another kind.
class OtherDeployer : public cAffectorDeployer {
public:
  // Reports yet another class name, so a search for auras has to pass over this entry.
  std::string GetClassName() const override { return "cTimedDeployer"; }
};

// Builds a deployer the way an aura holds its influence: deployer, then affector, then row. With
// another affectorKind the deployer stays without an affector, which the search must survive.
cRefPtr<cRefCounted> Aura(cVlivType* row, const char* affectorKind = "cChangeSoldiersProperty") {
  cRefPtr<cConditionalDeployer> deployer = AdoptRef(new cConditionalDeployer);
  if (std::string(affectorKind) == "cChangeSoldiersProperty") {
    cRefPtr<cChangeSoldiersProperty> affector = AdoptRef(new cChangeSoldiersProperty);
    affector->influence = row;
    deployer->affector = affector;
  }
  return deployer;
}

TEST(UnitAuras, RemovingOneInfluenceKeepsEveryOtherDeployer) {
  cVlivType four, five;
  four.Id = 4;
  five.Id = 5;
  cUnit unit;
  EXPECT_FALSE(unit.HasPropertyDeployer(4)) << "an empty list";
  const cRefPtr<cRefCounted> other = AdoptRef(new OtherDeployer);
  const cRefPtr<cRefCounted> withoutAffector = Aura(nullptr, "none");
  // Influence 4 sits at both ends, so removal has to take the first and the last entry and more
  // than one match.
  unit.deployers = {Aura(&four), other, Aura(&five), withoutAffector, Aura(&four)};
  EXPECT_TRUE(unit.HasPropertyDeployer(4));
  EXPECT_TRUE(unit.HasPropertyDeployer(5));
  EXPECT_FALSE(unit.HasPropertyDeployer(6));
  unit.RemovePropertyDeployers(4);
  EXPECT_FALSE(unit.HasPropertyDeployer(4));
  // What remains is the foreign deployer, the aura of 5 and the one without an affector, in their
  // old order.
  ASSERT_EQ(unit.deployers.size(), 3u);
  EXPECT_EQ(unit.deployers.front().Get(), other.Get());
  EXPECT_TRUE(unit.HasPropertyDeployer(5));
  EXPECT_EQ(unit.deployers.back().Get(), withoutAffector.Get());
  unit.RemovePropertyDeployers(-1); // no aura has that id: the other entries stay
  EXPECT_EQ(unit.deployers.size(), 3u);
  // The rows are locals of this test, so no aura pointing at them may outlive it.
  unit.deployers.clear();
}

TEST(UnitAuras, AttachingTakesOnlyRowsOfTheInfluenceTable) {
  gGame.VlivTypeCount = 2;
  // Rows count from 1, hence three entries for two rows; row 1 is left empty on purpose.
  gGame.VlivTypes = std::make_unique<cRefPtr<cVlivType>[]>(3);
  gGame.VlivTypes[2] = AdoptRef(new cVlivType);
  gGame.VlivTypes[2]->Id = 2;
  cUnit unit;
  cRefCounted* aura = unit.AttachAura(2);
  ASSERT_NE(aura, nullptr);
  ASSERT_EQ(unit.deployers.size(), 1u);
  EXPECT_EQ(unit.deployers.back().Get(), aura);
  EXPECT_TRUE(unit.HasPropertyDeployer(2));
  EXPECT_EQ(unit.AttachAura(1), nullptr) << "an empty row";
  EXPECT_EQ(unit.AttachAura(3), nullptr) << "beyond the table";
  EXPECT_EQ(unit.AttachAura(0), nullptr);
  EXPECT_EQ(unit.deployers.size(), 1u);
  unit.deployers.clear();
  // The table belongs to the global game, so it is emptied again for the tests that follow.
  gGame.VlivTypes.reset();
  gGame.VlivTypeCount = 0;
}

} // namespace
