// Unit affectors, conditions and deployers: what the builders make, who the range conditions
// reach, the floors of the property changes, deploying, and the saved forms byte for byte.
#include "SGO/unitaffectorimpl.h"

#include "SGO/mapcoord.h"
#include "affectorworld.h"
#include "fixtures/serialbytes.h"
#include "fixtures/synccapture.h"

#include <cstring>
#include <gtest/gtest.h>

namespace unitaffectorimpl_tests {

namespace {

using fixtures::AffectorWorld;
using fixtures::ArchiveRunner;
using fixtures::Bool;
using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

// A signed value is saved as the same four bytes as its unsigned cast, so -1 is expected as
// 0xFFFFFFFF.
std::string I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
// Copies the bit pattern, not the value, because the saved form of a float is its raw 32 bits. The
// memcpy avoids reading a float through an integer pointer, which the language leaves undefined.
std::string F32(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return U32(bits);
}

// Moves the unit over the square of cells around (cx, cy) and expects the condition to hold
// exactly where d² is within the limit; some cells must be reached and some missed.
void ExpectReach(cInRangeCondition& condition, cUnit& unit, int32_t cx, int32_t cy, int32_t limit,
                 int32_t span) {
  int32_t reached = 0, missed = 0;
  for (int32_t x = cx - span; x <= cx + span; ++x)
    for (int32_t y = cy - span; y <= cy + span; ++y) {
      // The expected distance comes from GridDelta and not from plain differences of x and y, so
      // the check follows the grid's own geometry.
      int32_t a, b;
      GridDelta(x, y, cx, cy, a, b);
      // The cells are written straight into the unit. After the call it stands on the last corner
      // (cx + span, cy + span), so a caller that goes on using the unit must place it again.
      unit.cellX = x;
      unit.cellY = y;
      const bool expected = a * a + b * b <= limit;
      EXPECT_EQ(condition.Test(0, &unit), expected) << x << "," << y;
      (expected ? reached : missed)++;
    }
  // More than one reached cell rules out a condition that holds on the centre alone. At least one
  // missed cell proves that span was large enough to cross the edge of the area.
  EXPECT_GT(reached, 1);
  EXPECT_GT(missed, 0);
}

// GoogleTest builds a new fixture object for each test, so table rows, units and flags set through
// this world start anew every time.
struct AffectorTest : testing::Test {
  AffectorWorld world;
};

// Gives the deployer's condition as its derived type. The class name is checked with EXPECT
// because ASSERT works only in functions returning void. The reference stays owned by the deployer
// and must not outlive its condition.
cInRangeConditionEx& ExCondition(cConditionalDeployer& deployer) {
  EXPECT_EQ(deployer.condition->GetClassName(), "cInRangeConditionEx");
  return static_cast<cInRangeConditionEx&>(*deployer.condition);
}
cChangeSoldiersProperty& PropertyAffector(cConditionalDeployer& deployer) {
  EXPECT_EQ(deployer.affector->GetClassName(), "cChangeSoldiersProperty");
  return static_cast<cChangeSoldiersProperty&>(*deployer.affector);
}

TEST_F(AffectorTest, TheBuildersMakeAurasAndBlastsInTheirLists) {
  cUnit& centre = world.Soldier(10, 20, 20, 1);
  cVlivType& row = world.Row(3);
  // The range of 5 enters the builders differently: the unit aura starts with 5² = 25, while the
  // shot aura doubles it first and gets (2 * 5)² = 100.
  row.Dosah = 5;

  cConditionalDeployer* aura = AttachAuraDeployer(row, centre);
  ASSERT_EQ(centre.deployers.size(), 1u);
  EXPECT_EQ(centre.deployers.back().Get(), aura);
  EXPECT_EQ(aura->persistent, 1);
  EXPECT_EQ(aura->kinds, kDeploySoldiers);
  cInRangeConditionEx& around = ExCondition(*aura);
  EXPECT_EQ(around.centre.Get(), &centre);
  EXPECT_EQ(around.fixedPoint, 0);
  EXPECT_EQ(around.radiusSquared, 25.0f);
  // No owner is stored for an aura around a unit, unlike the fixed areas further down, where the
  // owner is taken from the source.
  EXPECT_EQ(around.ownerPlayer, -1);
  EXPECT_EQ(around.influence, &row);
  EXPECT_EQ(PropertyAffector(*aura).damage, 0);
  EXPECT_FALSE(PropertyAffector(*aura).source.IsValid());
  EXPECT_FALSE(aura->IsFinished());

  cShot shot;
  // The flight position is rounded to the nearest cell, not cut off: 10.6 becomes 11 and 20.4
  // becomes 20.
  shot.flight.x = 10.6f;
  shot.flight.y = 20.4f;
  shot.source = &centre;
  cConditionalDeployer* light = AttachShotAuraDeployer(row, shot);
  ASSERT_EQ(shot.deployers.size(), 1u);
  cInRangeConditionEx& lit = ExCondition(*light);
  EXPECT_EQ(lit.fixedPoint, 1);
  EXPECT_EQ(lit.pointX, 11);
  EXPECT_EQ(lit.pointY, 20);
  EXPECT_EQ(lit.radiusSquared, 100.0f);
  EXPECT_EQ(lit.ownerPlayer, 1) << "the source's owner";
  EXPECT_EQ(light->kinds, kDeploySoldiers);
  // With the source gone before the builder runs, there is no unit to take an owner from, so the
  // new condition gets -1.
  shot.source.Reset();
  EXPECT_EQ(ExCondition(*AttachShotAuraDeployer(row, shot)).ownerPlayer, -1);
  shot.deployers.clear();

  // The two blasts differ in radius, flag and source. Kinds 3 has the bits 1 and 2, and kinds 11
  // adds bit 8, which appears when the flag is false. The radius is doubled before squaring, so 9
  // gives 324 and 8 gives 256.
  struct Case {
    int32_t r;
    bool wide;
    cUnit* source;
    int32_t kinds, owner;
  } cases[] = {{9, true, &centre, 3, 1}, {8, false, nullptr, 11, -1}};
  for (const Case& c : cases) {
    cConditionalDeployer* blast =
        DeployPropertyAtArea(world.Row(kBlastInfluence), 30, 31, c.r, 40, c.source, c.wide);
    ASSERT_EQ(gGame.AreaDeployers.back().Get(), blast);
    EXPECT_EQ(blast->kinds, c.kinds);
    cInRangeConditionEx& area = ExCondition(*blast);
    EXPECT_EQ(area.fixedPoint, 1);
    EXPECT_EQ(area.pointX, 30);
    EXPECT_EQ(area.pointY, 31);
    EXPECT_EQ(area.radiusSquared, static_cast<float>(4 * c.r * c.r));
    EXPECT_EQ(area.ownerPlayer, c.owner);
    EXPECT_EQ(PropertyAffector(*blast).damage, 40);
    EXPECT_EQ(PropertyAffector(*blast).source.Get(), c.source);
    EXPECT_TRUE(blast->IsFinished()) << "a blast acts once";
  }
  // Only the two blasts are in the game's list. The auras went into the lists of the unit and the
  // shot that carry them.
  EXPECT_EQ(gGame.AreaDeployers.size(), 2u);
}

TEST_F(AffectorTest, AUnitAuraReachesTwiceTheCentresSightAndKeepsThatRadius) {
  cUnit& centre = world.Soldier(10, 40, 40, 1);
  cVlivType& row = world.Row(3);
  row.Dosah = 5;
  row.use_you = row.use_human = 1;
  cConditionalDeployer& aura = *AttachAuraDeployer(row, centre);
  cInRangeConditionEx& condition = ExCondition(aura);
  // The sight must be set before ExpectReach, since the first test replaces the builder's radius
  // of 5² = 25 by (2 * 3)² = 36. A cell with d² from 26 to 36 would tell the two apart.
  centre.scaledSight = 3;
  cUnit& other = world.Soldier(11, 0, 0, 1);
  ExpectReach(condition, other, 40, 40, 36, 10);
  EXPECT_EQ(condition.radiusSquared, 36.0f) << "replaced at the first test";
  EXPECT_FALSE(condition.Test(0, &centre)) << "never the centre itself";
  EXPECT_FALSE(condition.Test(0, nullptr));
  // ExpectReach left the unit on a corner outside the area. On the centre's own cell the distance
  // is 0, so the refusal that follows can come only from the dead centre.
  other.cellX = other.cellY = 40;
  EXPECT_TRUE(condition.Test(0, &other));
  centre.flags = 0;
  EXPECT_FALSE(condition.Test(0, &other)) << "a dead centre";
}

TEST_F(AffectorTest, AShotAuraReachesTheCellsWithinTwiceItsRange) {
  // Influence 12 is needed here. The shot has no source, so its area has no owner, and with
  // another influence such an area would reach nobody and ExpectReach would find no cell.
  cVlivType& row = world.Row(12);
  row.Dosah = 5;
  cShot shot;
  shot.flight.x = 50;
  shot.flight.y = 50;
  cInRangeConditionEx& condition = ExCondition(*AttachShotAuraDeployer(row, shot));
  cUnit& target = world.Soldier(11, 0, 0, 2);
  ExpectReach(condition, target, 50, 50, 100, 20);
  shot.deployers.clear();
}

TEST_F(AffectorTest, TheInfluenceDecidesWhoQualifies) {
  cUnit& centre = world.Soldier(10, 40, 40, 1);
  cUnit& ally = world.Soldier(11, 40, 41, 1);
  cUnit& enemy = world.Soldier(12, 40, 42, 2);
  cUnit& building = world.Building(13, 41, 40);
  // The neutral case needs a third player. AdoptRef takes over the reference the new object starts
  // with, and the relation is set from player 1, the centre's owner, towards player 3.
  gGame.Players[3] = AdoptRef(new cPlayer);
  gGame.Players[3]->ID = 3;
  gGame.Relations[1][3] = kRelationNeutral;
  cUnit& neutral = world.Soldier(14, 41, 41, 3);
  // A sight of 10 gives a squared radius of 400, which covers all the units placed here. Distance
  // therefore decides nothing below, and each result comes from the influence alone.
  centre.scaledSight = 10;

  // One flag admits the own side and the other the enemy. A neutral unit needs both, a building is
  // refused even with both, and influence 12 reaches enemy and building with neither.
  struct Case {
    int32_t id;
    uint8_t you, foe;
    cUnit* unit;
    bool expected;
  } cases[] = {
      {3, 1, 0, &ally, true},      {3, 1, 0, &enemy, false},   {3, 0, 1, &enemy, true},
      {3, 0, 1, &ally, false},     {3, 0, 0, &ally, false},    {3, 0, 0, &enemy, false},
      {3, 1, 0, &neutral, false},  {3, 0, 1, &neutral, false}, {3, 1, 1, &neutral, true},
      {3, 1, 1, &building, false}, {12, 0, 0, &enemy, true},   {12, 0, 0, &building, true},
  };
  for (const Case& c : cases) {
    // The rows are shared by the cases and by the checks after the loop, so each case sets all
    // three flags again. Row 3 ends with all of them set and row 12 with use_human set.
    cVlivType& row = world.Row(c.id);
    row.use_you = c.you;
    row.use_enemy = c.foe;
    row.use_human = 1;
    cInRangeConditionEx condition;
    condition.centre = &centre;
    condition.influence = &row;
    EXPECT_EQ(condition.Test(0, c.unit), c.expected)
        << "id " << c.id << " you " << int(c.you) << " enemy " << int(c.foe) << " unit " << c.unit->slotIndex;
  }

  // The creature classes; influence 12 ignores them.
  cVlivType& row = world.Row(4);
  // Passing the side check is not enough: the unit's own class must be flagged as well. The flags
  // are added one at a time to show that the human flag is the one that admits this soldier.
  row.use_you = 1;
  cInRangeConditionEx condition;
  condition.centre = &centre;
  condition.influence = &row;
  EXPECT_FALSE(condition.Test(0, &ally)) << "no class flag";
  row.use_animal = 1;
  EXPECT_FALSE(condition.Test(0, &ally)) << "a human is no animal";
  row.use_human = 1;
  EXPECT_TRUE(condition.Test(0, &ally));
  // The loop left this flag at 1. It is cleared so that the acceptance below shows influence 12
  // passing without a class flag.
  world.Row(12).use_human = 0;
  condition.influence = &world.Row(12);
  EXPECT_TRUE(condition.Test(0, &ally));

  // Influence 9 never reaches person type 35, whatever else holds.
  cVlivType& light = world.Row(9);
  light.use_you = light.use_human = 1;
  condition.influence = &light;
  EXPECT_TRUE(condition.Test(0, &ally));
  ally.soldier->PersonRow = fixtures::TestMap::PersonRow(35);
  // The new person row is marked as human, so the class check still holds and the refusal can come
  // only from type 35.
  fixtures::TestMap::PersonRow(35)->Typ_human = 1;
  EXPECT_FALSE(condition.Test(0, &ally));

  // A fixed area without an owner and without centre reaches nobody but with influence 12.
  cInRangeConditionEx area;
  // The enemy at (40, 42) is well inside this area around (40, 41), and row 3 still has all its
  // flags set from the loop. The missing owner is what makes the first test fail.
  area.fixedPoint = 1;
  area.pointX = 40;
  area.pointY = 41;
  area.radiusSquared = 100;
  area.influence = &world.Row(3);
  EXPECT_FALSE(area.Test(0, &enemy));
  area.influence = &world.Row(12);
  EXPECT_TRUE(area.Test(0, &enemy));
  EXPECT_FALSE(area.Test(0, nullptr)) << "the test without a unit";
}

TEST_F(AffectorTest, PropertyChangesAreFlooredAsTheTablesSay) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  // Points into the unit's live properties, so each case can set a slot, apply the affector and
  // read the result in the same place.
  int32_t* c = unit.soldier->CurrentProps.properties;
  // The b fields add or subtract a fixed amount, and the p fields compute before * (100 + value) /
  // 100 in integers. So 50 on 10 gives 15, -50 on -7 gives -350 / 100 = -3, and 100 on 1 << 30
  // wraps to 0 and is lifted to 1. A field of 0 is skipped together with its floor, which is why 0
  // stays 0 in the second case.
  struct Case {
    const char* name;
    int32_t cVlivType::*field;
    int32_t value;
    int32_t slot, before, after;
  } cases[] = {
      {"bUtoc -5 on 3", &cVlivType::bUtoc, -5, 0, 3, 1},
      {"bUtoc 0 on 0", &cVlivType::bUtoc, 0, 0, 0, 0},
      {"bUtoC_Huma", &cVlivType::bUtoC_Huma, -2000, 16, 5, -999},
      {"bObrC", &cVlivType::bObrC, -9, 1, 4, 0},
      {"bObrC_Stre", &cVlivType::bObrC_Stre, 7, 20, -3, 4},
      {"bDoba_Zivo subtracts", &cVlivType::bDoba_Zivo, 30, 24, 100, 70},
      {"bDoba_Zivo floor", &cVlivType::bDoba_Zivo, 300, 24, 100, 1},
      {"bDoba_Many only above 0", &cVlivType::bDoba_Many, 30, 11, 0, 0},
      {"bDoba_Many", &cVlivType::bDoba_Many, 30, 11, 20, 1},
      {"bCas", &cVlivType::bCas, 5, 3, 3, 0},
      {"pUtoc 50 on 10", &cVlivType::pUtoc, 50, 0, 10, 15},
      {"pUtoc -150 on 10", &cVlivType::pUtoc, -150, 0, 10, 1},
      {"pUtoc wraps in 32 bits", &cVlivType::pUtoc, 100, 0, 1 << 30, 1},
      {"pUtoC_Mach truncates toward 0", &cVlivType::pUtoC_Mach, -50, 18, -7, -3},
      {"pObrC", &cVlivType::pObrC, -200, 1, 10, 0},
      {"pDoba_Mana only above 0", &cVlivType::pDoba_Mana, -50, 11, -4, -4},
      {"pDoba_Zivo", &cVlivType::pDoba_Zivo, -99, 24, 50, 1},
      {"pCas", &cVlivType::pCas, 50, 3, 9, 13},
  };
  for (const Case& k : cases) {
    cVlivType row;
    row.Id = 5;
    // The member pointer sets a single field of a fresh row. All the others stay out of play, so a
    // changed slot is the work of this field.
    row.*k.field = k.value;
    cChangeSoldiersProperty affector;
    affector.influence = &row;
    c[k.slot] = k.before;
    affector.Apply(&unit);
    EXPECT_EQ(c[k.slot], k.after) << k.name;
  }

  cVlivType& row = world.Row(6);
  row.NoVisible = row.Detector = 1;
  cChangeSoldiersProperty affector;
  affector.influence = &row;
  affector.Apply(&unit);
  // The two flags end in different places, one in the current properties and one in the base
  // properties.
  EXPECT_EQ(unit.soldier->CurrentProps.invisible, 1);
  EXPECT_EQ(unit.soldier->BaseProps.visibilityOverride, 127);

  // A building has no soldier part: nothing changes and nobody is hurt.
  cUnit& building = world.Building(11, 42, 40);
  affector.damage = 30;
  affector.Apply(&building);
  EXPECT_EQ(building.building->info[0].hitPoints, 100);
}

TEST_F(AffectorTest, DamageIsACheckPointAndAPlainHit) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  cUnit& source = world.Soldier(11, 41, 40, 2);
  cChangeSoldiersProperty affector;
  affector.influence = &world.Row(12);
  affector.damage = 25;
  affector.source = &source;
  // Recording starts after both units exist and just before Apply, so the first record is the
  // affector's own mark.
  fixtures::SyncCapture capture;
  affector.Apply(&unit);
  const auto records = fixtures::SyncRecords(fixtures::ReadSyncStream(capture.Finish()));
  // The affector's mark, then the hit's own check points.
  ASSERT_GT(records.size(), 1u);
  EXPECT_EQ(records[0].Kind(), kSyncMark);
  // The line values are data in the sync stream. A check point recorded with another number fails
  // here even if the damage itself is right.
  EXPECT_EQ(records[0].line, 182);
  EXPECT_GE(records[1].line, 4201);
  EXPECT_LE(records[1].line, 4223);
  // The hit takes the full 25 from slot 2, from 100 to 75.
  EXPECT_EQ(unit.soldier->CurrentProps.properties[2], 75);
}

TEST_F(AffectorTest, TheStatsDeltasLeaveThreeSlotsAndAlwaysClamp) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  int32_t* c = unit.soldier->CurrentProps.properties;
  for (int32_t slot = 0; slot < 25; ++slot)
    c[slot] = 0;
  // -50 lies below both floors used by this affector. If the slots keep it, neither the delta,
  // which would give -43, nor a clamp has touched them.
  c[9] = c[20] = c[24] = -50;
  c[0] = 3;
  cChangeSoldiersStats stats;
  stats.deltas.properties[0] = -5;
  stats.deltas.properties[9] = stats.deltas.properties[20] = stats.deltas.properties[24] = 7;
  stats.deltas.properties[13] = 4;
  stats.Apply(&unit);
  // 3 - 5 = -2 is raised to 0 here, while the property affector floors the same slot at 1.
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[9], -50);
  EXPECT_EQ(c[20], -50);
  EXPECT_EQ(c[24], -50);
  EXPECT_EQ(c[13], 4);
  // These slots have a floor of 1 that is applied even when the delta is 0, so merely applying
  // empty stats lifts a 0 to 1.
  for (int32_t slot : {2, 3, 5, 11, 12, 23})
    EXPECT_EQ(c[slot], 1) << "slot " << slot << " of 0 with no delta";
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(stats.GetKind(), 1);
}

TEST_F(AffectorTest, DeployingAttachesOrAppliesWhenTheConditionHolds) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  cRefPtr<cConditionalDeployer> deployer = AdoptRef(new cConditionalDeployer);
  EXPECT_FALSE(deployer->Deploy(0, &unit)) << "no affector";
  cRefPtr<cChangeSoldiersProperty> affector = AdoptRef(new cChangeSoldiersProperty);
  cVlivType& row = world.Row(3);
  // The change of 2 makes the two ways visible: slot 0 stays at 10 while the affector is only
  // attached, and becomes 12 once it is applied.
  row.bUtoc = 2;
  affector->influence = &row;
  deployer->affector = affector;
  deployer->persistent = 1;
  EXPECT_TRUE(deployer->Deploy(0, &unit));
  EXPECT_TRUE(deployer->Deploy(0, &unit)) << "the list is not searched";
  EXPECT_EQ(unit.affectors.size(), 2u);
  EXPECT_EQ(unit.affectors.front().Get(), affector.Get());
  EXPECT_EQ(unit.soldier->CurrentProps.properties[0], 10) << "attached, not applied";
  EXPECT_FALSE(deployer->Deploy(0, nullptr));

  deployer->persistent = 0;
  // The result tells whether the affector was attached, not whether it acted: applying at once
  // returns false although the property changes.
  EXPECT_FALSE(deployer->Deploy(0, &unit));
  EXPECT_EQ(unit.soldier->CurrentProps.properties[0], 12) << "applied at once";
  EXPECT_EQ(unit.affectors.size(), 2u);

  // Until now the deployer had no condition, which counts as fulfilled. This one covers a squared
  // radius of 4 around (100, 100), far from the unit at (40, 40), so nothing is attached although
  // persistent is 1 again.
  cRefPtr<cInRangeCondition> far = AdoptRef(new cInRangeCondition);
  far->fixedPoint = 1;
  far->pointX = 100;
  far->pointY = 100;
  far->radiusSquared = 4;
  deployer->condition = far;
  deployer->persistent = 1;
  EXPECT_FALSE(deployer->Deploy(0, &unit));
  EXPECT_EQ(unit.affectors.size(), 2u);

  deployer->kinds = 0;
  EXPECT_FALSE(deployer->Accepts(1));
  // The kinds are a bit mask: 11 is 8 + 2 + 1, so 8 is accepted and 4 is not.
  deployer->kinds = 11;
  EXPECT_TRUE(deployer->Accepts(8));
  EXPECT_FALSE(deployer->Accepts(4));
  unit.affectors.clear();
}

// ---- saved forms --------------------------------------------------------------------------------

struct AffectorSaveTest : AffectorTest {
  ArchiveRunner runner;
  // SerializeObjectPtr takes the base pointer by reference, so a local one is needed. Saving
  // through it writes the class name ahead of the body, which a plain SerializeObject does not do.
  template <typename T> std::string Save(T& object) {
    return runner.Save([&](SerialArchive& archive) {
      cSerializable* p = &object;
      archive.SerializeObjectPtr(p);
    });
  }
  // Loads one object pointer; the thrown code or 1, and the object (null on failure).
  int Load(const std::string& bytes, cRefPtr<cRefCounted>& out) {
    return runner.Load(bytes, {}, [&](SerialArchive& archive) {
      // The prototypes must be registered before reading, because the archive finds the class to
      // create by the name in the stream.
      RegisterAffectorPrototypes(archive);
      cSerializable* p = nullptr;
      archive.SerializeObjectPtr(p);
      // The cast yields null for a null pointer, so an empty name loads as an empty reference.
      // AdoptRef takes over the loaded object's first reference without adding another.
      out = AdoptRef(dynamic_cast<cRefCounted*>(p));
    });
  }
};

TEST_F(AffectorSaveTest, EveryClassSavesByteForByteAndLoadsBack) {
  cUnit& unit = world.Soldier(10, 40, 40, 1);
  // A unit handle is saved as slot + 1 and then the serial, so slot 10 is written as 11. The
  // offset keeps 0 free to mean no unit.
  const std::string handle = U32(11) + U32(unit.serial);
  const std::string none = U32(0) + U32(0);

  cUnitAffector base;
  cUnitCondition condition;
  cAffectorDeployer deployer;
  // The three base classes have no fields and not even a version byte, so the name is their whole
  // saved form.
  EXPECT_EQ(Save(base), Str("cUnitAffector"));
  EXPECT_EQ(Save(condition), Str("cUnitCondition"));
  EXPECT_EQ(Save(deployer), Str("cAffectorDeployer"));

  cRefPtr<cInRangeConditionEx> range = AdoptRef(new cInRangeConditionEx);
  range->centre = &unit;
  range->radiusSquared = 12.5f;
  range->pointX = 7;
  range->pointY = -2;
  range->fixedPoint = 1;
  range->ownerPlayer = 3;
  range->influence = &world.Row(4);
  // The base part carries its own version, 2, inside the derived object, whose version 1 comes
  // before it. The influence is saved as row + 1, so row 4 appears as 5.
  const std::string rangeBody = Bytes({2}) + handle + F32(12.5f) + I32(7) + I32(-2) + Bool(true);
  const std::string rangeBytes = Str("cInRangeConditionEx") + Bytes({1}) + rangeBody + I32(3) + I32(5);
  EXPECT_EQ(Save(*range), rangeBytes);
  cInRangeCondition plain;
  plain.radiusSquared = 1.0f;
  EXPECT_EQ(Save(plain),
            Str("cInRangeCondition") + Bytes({2}) + none + F32(1.0f) + I32(0) + I32(0) + Bool(false));

  cRefPtr<cChangeSoldiersProperty> property = AdoptRef(new cChangeSoldiersProperty);
  property->influence = &world.Row(12);
  property->damage = -4;
  property->source = &unit;
  const std::string propertyBytes = Str("cChangeSoldiersProperty") + Bytes({1}) + I32(13) + I32(-4) + handle;
  EXPECT_EQ(Save(*property), propertyBytes);

  cConditionalDeployer conditional;
  conditional.persistent = 1;
  conditional.kinds = 11;
  conditional.affector = property;
  conditional.condition = range;
  const std::string conditionalBytes =
      Str("cConditionalDeployer") + Bytes({1}) + Bool(true) + I32(11) + propertyBytes + rangeBytes;
  EXPECT_EQ(Save(conditional), conditionalBytes);
  cConditionalDeployer empty;
  // A missing affector or condition is saved as an empty class name, so both places are still
  // present in the stream.
  EXPECT_EQ(Save(empty), Str("cConditionalDeployer") + Bytes({1}) + Bool(false) + I32(0) + Str("") + Str(""));

  cChangeSoldiersStats stats;
  stats.deltas.properties[3] = 9;
  const std::string statsBytes = Save(stats);
  // The deltas are saved separately to build the expected bytes. This pins the name, the version
  // and the order around them, not the layout of the deltas themselves.
  const std::string deltas =
      runner.Save([&](SerialArchive& archive) { archive.SerializeObject(stats.deltas); });
  EXPECT_EQ(statsBytes, Str("cChangeSoldiersStats") + Bytes({1}) + deltas);

  // Loading gives the same objects back.
  cRefPtr<cRefCounted> loaded;
  ASSERT_EQ(Load(conditionalBytes, loaded), 1);
  auto* back = dynamic_cast<cConditionalDeployer*>(loaded.Get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->kinds, 11);
  EXPECT_EQ(back->persistent, 1);
  // Comparing addresses shows that the saved number leads back to the row in the table and not to
  // a copy. The unit handles likewise resolve to the living unit.
  EXPECT_EQ(PropertyAffector(*back).influence, &world.Row(12));
  EXPECT_EQ(PropertyAffector(*back).damage, -4);
  EXPECT_EQ(PropertyAffector(*back).source.Get(), &unit);
  cInRangeConditionEx& where = ExCondition(*back);
  EXPECT_EQ(where.centre.Get(), &unit);
  EXPECT_EQ(where.radiusSquared, 12.5f);
  EXPECT_EQ(where.pointX, 7);
  EXPECT_EQ(where.pointY, -2);
  EXPECT_EQ(where.fixedPoint, 1);
  EXPECT_EQ(where.ownerPlayer, 3);
  EXPECT_EQ(where.influence, &world.Row(4));
  ASSERT_EQ(Load(statsBytes, loaded), 1);
  EXPECT_EQ(static_cast<cChangeSoldiersStats*>(loaded.Get())->deltas.properties[3], 9);
}

TEST_F(AffectorSaveTest, AVersionOneRangeLoadsNotFixedAndBadInputThrows) {
  cRefPtr<cRefCounted> loaded;
  // The version 1 body ends after the radius, with no point and no fixed flag. Reading them anyway
  // would run past the end of these bytes.
  ASSERT_EQ(Load(Str("cInRangeCondition") + Bytes({1}) + U32(0) + U32(0) + F32(9.0f), loaded), 1);
  auto* old = static_cast<cInRangeCondition*>(loaded.Get());
  EXPECT_EQ(old->radiusSquared, 9.0f);
  EXPECT_EQ(old->fixedPoint, 0);

  // A complete and valid version 2 body. In the cases that use it, only the version or the
  // influence around it can be the reason for the error.
  const std::string range = Bytes({2}) + U32(0) + U32(0) + F32(1.0f) + I32(0) + I32(0) + Bool(true);
  // An unknown version gives -10, an influence outside the table -1, and an object of the wrong
  // class -2. The influence is saved as row + 1, so 14 would mean row 13, one past the last row.
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"range 0", Str("cInRangeCondition") + Bytes({0}) + U32(0) + U32(0) + F32(1), -10},
      {"range 3", Str("cInRangeCondition") + Bytes({3}) + range, -10},
      {"ex 2", Str("cInRangeConditionEx") + Bytes({2}) + range + I32(-1) + I32(0), -10},
      {"ex influence beyond the table", Str("cInRangeConditionEx") + Bytes({1}) + range + I32(-1) + I32(14),
       -1},
      {"ex influence below", Str("cInRangeConditionEx") + Bytes({1}) + range + I32(-1) + I32(-3), -1},
      {"deployer 0", Str("cConditionalDeployer") + Bytes({0}), -10},
      {"deployer 2", Str("cConditionalDeployer") + Bytes({2}), -10},
      {"stats 2", Str("cChangeSoldiersStats") + Bytes({2}), -10},
      {"property 0", Str("cChangeSoldiersProperty") + Bytes({0}), -10},
      {"property influence", Str("cChangeSoldiersProperty") + Bytes({1}) + I32(99) + I32(0) + U32(0) + U32(0),
       -1},
      {"a condition as the affector",
       Str("cConditionalDeployer") + Bytes({1}) + Bool(true) + I32(1) + Str("cUnitCondition") + Str(""), -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Load(c.bytes, loaded), c.code) << c.name;

  // The top row of the table loads; none loads as none.
  ASSERT_EQ(Load(Str("cChangeSoldiersProperty") + Bytes({1}) + I32(13) + I32(0) + U32(0) + U32(0), loaded),
            1);
  // The two ends of the accepted range: 13 leads to row 12, and 0 means no influence and leaves
  // the pointer null.
  EXPECT_EQ(static_cast<cChangeSoldiersProperty*>(loaded.Get())->influence, &world.Row(12));
  ASSERT_EQ(Load(Str("cChangeSoldiersProperty") + Bytes({1}) + I32(0) + I32(0) + U32(0) + U32(0), loaded), 1);
  EXPECT_EQ(static_cast<cChangeSoldiersProperty*>(loaded.Get())->influence, nullptr);
}

} // namespace

}  // namespace unitaffectorimpl_tests
