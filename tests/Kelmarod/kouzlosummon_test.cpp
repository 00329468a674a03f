// The summons, copies, shape changes, the tower and the conversions: the tags that the shots'
// ends turn into units, the dust over a magic building, the copy's cell and values, the spells a
// changed shape keeps, the tower's change, and what a converted or transformed soldier becomes.
#include "Kelmarod/kouzlo.h"

#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "SGO/objekty.h"
#include "fixtures/synccapture.h"
#include "spellworld.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kouzlosummon_tests {

namespace {

constexpr int32_t kCaster = 10;
constexpr int32_t kTarget = 12;
constexpr int32_t kCreature = 13; // the person type that type 28 replaces

// The caster stands at 20,20 and Near counts its steps from there. The creature's type is marked
// with Typ_anima before any test places a soldier of it.
struct SummonTest : SpellWorld {
  cUnit* caster = nullptr;
  void SetUp() override {
    SpellWorld::SetUp();
    caster = &Soldier(kCaster, 20, 20);
    map.DefinePersonType(kCreature).Typ_anima = 1;
  }
  MapCoord Near(int dir, int n) const {
    MapCoord p;
    gWorld.mapa.Step(p, 20, 20, dir, n);
    return p;
  }
  // True if the unit's current order has this code and the arguments 2, 0, 0. A unit with no
  // current order gives false before the local copy is read.
  static bool OrderQueued(const cUnit& unit, uint8_t code) {
    UnitMicroOp current;
    return unit.orders.GetCurrent(current) && current.code == code && current.argA == 2 && current.argB == 0 &&
           current.argC == 0;
  }
  // A person table reaching the given row, the rows the world had kept.
  static void GrowPersonTable(int32_t rows) {
    // One element more than the highest row, because rows are indexed by their id: for row 418 the
    // array has 419 elements.
    auto grown = std::make_unique<cRefPtr<cPersonType>[]>(rows + 1);
    for (int32_t id = 0; id <= rows; ++id) {
      // Rows already there are shared, not copied, so a pointer a soldier holds to its row stays
      // equal to the entry in the new table. Gaps are filled with blank rows that carry their own
      // id.
      if (id <= gGame.PersonTypeCount && gGame.PersonTypes[id])
        grown[id] = gGame.PersonTypes[id];
      else {
        grown[id] = AdoptRef(new cPersonType);
        grown[id]->Id = id;
      }
    }
    // The old array may go only now, after its rows have been taken over. The new references keep
    // the rows themselves alive.
    gGame.PersonTypes = std::move(grown);
    gGame.PersonTypeCount = rows + 1;
  }
  // Unlike the person table, new rows stay null here; a test has to define the ones it uses.
  static void GrowBuildingTable(int32_t rows) {
    auto grown = std::make_unique<cRefPtr<cBuildingType>[]>(rows + 1);
    for (int32_t id = 0; id <= std::min(rows, gGame.BuildingTypeCount); ++id)
      grown[id] = gGame.BuildingTypes[id];
    gGame.BuildingTypes = std::move(grown);
    gGame.BuildingTypeCount = rows + 1;
  }
};

TEST_F(SummonTest, TheSummonsTagTheirShotsWithTheOwnerAndThePersonType) {
  const MapCoord p = Near(kDirNE, 3);
  sObjectDefinition& corpse = map.Define(905, 2, true);
  map.Define(900, 1, false);
  // Every row gets an effect of its own, 63 for row 3 up to 88 for row 28, so the definition found
  // on a shot tells which row it came from.
  for (int32_t id : {3, 5, 15, 16, 17, 18, 28})
    Row(id).TargetEffect = &Effect(60 + id);
  // The only price in money among these rows: 10 - 8 leaves 2, checked after the loop, which also
  // shows that the other summons take no money.
  Row(5).Cena = 8;
  gGame.Players[1]->Penize = 10;
  struct Case {
    int32_t spell;
    int32_t person;
    std::vector<uint16_t> lines;
  };
  // Each case gives the spell, the person type expected in the tag and the check points. Three
  // spells need something to work on, prepared in the loop: 3 a dead body, 17 a tree on the cell,
  // and 28 a creature, aimed at by unit number instead of by cell.
  const Case cases[] = {
      {3, 28, {429, 430, 436, 442, 445, 446, 447, 471, 474}},
      {5, 6, {1293, 1294, 1300, 1306, 1309, 1310, 1311, 1329, 1332}},
      {15, 13, {1293, 1294, 1300, 1306, 1309, 1310, 1311, 1329, 1332}},
      {16, 14, {1293, 1294, 1300, 1306, 1309, 1310, 1311, 1329, 1332}},
      {17, 15, {547, 548, 554, 560, 563, 564, 565, 577, 587}},
      {18, 8, {650, 651, 657, 663, 666, 667, 668, 688}},
      {28, 14, {2374, 2375, 2381, 2384, 2385, 2386, 2396, 2407}},
  };
  for (const Case& k : cases) {
    gWorld.shots.RemoveAll();
    caster->soldier->NextCastTime = kNow;
    caster->soldier->CurrentProps.properties[10] = 100;
    cShot* body = nullptr;
    uint32_t word = PackTargetCell(p.x, p.y);
    cUnit* creature = nullptr;
    if (k.spell == 3) {
      // The body is a shot that carries the corpse's picture. It lies on the aimed cell, and the
      // cast is expected to take the picture from it.
      body = gWorld.shots.AddShot(p.x, p.y, 59, p.x, p.y, 0, 0, 0, 0, 1, -1, 0);
      ASSERT_NE(body, nullptr);
      body->bodyObject = &corpse;
    } else if (k.spell == 17) {
      map.Cell(p.x, p.y).contents.thing = 900;
    } else if (k.spell == 28) {
      creature = &Soldier(kTarget, p.x, p.y, kCreature, 2);
      // A height other than 0, so that the later check proves the summoning shot starts at the
      // creature's height.
      creature->flight.height = 7.0f;
      word = kTarget;
    }
    Effect(59);
    fixtures::SyncCapture capture;
    Spell(k.spell).Cast(caster, word, 0);
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), k.lines) << k.spell;
    ASSERT_FALSE(ActiveShots().empty()) << k.spell;
    // The newest shot comes first, so this is the summon's even where the body's shot is still
    // listed behind it.
    const cShot& shot = *ActiveShots()[0];
    EXPECT_EQ(shot.definition, Row(k.spell).TargetEffect) << k.spell;
    // The owner's number stands above bit 16 and the person type below it: for spell 3 that is
    // 65536 + 28 = 65564.
    EXPECT_EQ(shot.tag, 1 << 16 | k.person) << k.spell;
    EXPECT_TRUE(shot.source.Equals(caster)) << k.spell;
    if (body != nullptr) {
      EXPECT_EQ(body->bodyObject, nullptr) << "the body is used up";
    }
    if (k.spell == 17) {
      EXPECT_EQ(map.Cell(p.x, p.y).contents.thing, 0) << "the tree is gone";
    }
    if (creature != nullptr) {
      EXPECT_EQ(shot.flight.height, 7.0f);
      EXPECT_TRUE(OrderQueued(*creature, 12));
      // The cast takes the creature's lives away at once, while the shot that is to bring the
      // replacement is still active.
      EXPECT_LE(creature->soldier->CurrentProps.properties[2], 0);
      EXPECT_EQ(creature->forcedCommand.code, 11) << "the creature goes down";
    }
  }
  EXPECT_EQ(gGame.Players[1]->Penize, 2) << "the price of row 5";
}

TEST_F(SummonTest, TheReplacementQueuesItsOrderOnlyOnceTheCheckHasPassed) {
  const MapCoord p = Near(kDirNE, 2);
  cUnit& creature = Soldier(kTarget, p.x, p.y, kCreature, 2);
  // The refused cast must leave the creature as it was: no order queued and all 50 lives kept.
  // Nothing resets NextCastTime before the second try, so a refused cast must not start the wait
  // either.
  caster->soldier->CurrentProps.properties[10] = 19; // one short of the mana
  Spell(28).Cast(caster, kTarget, 0);
  EXPECT_FALSE(OrderQueued(creature, 12));
  EXPECT_EQ(creature.soldier->CurrentProps.properties[2], 50);
  caster->soldier->CurrentProps.properties[10] = 20;
  Spell(28).Cast(caster, kTarget, 0);
  EXPECT_TRUE(OrderQueued(creature, 12));
  // Exactly enough is accepted: 20 - 20 leaves 0.
  EXPECT_EQ(caster->soldier->CurrentProps.properties[10], 0);
}

TEST_F(SummonTest, TheStandingSummonsGoesWhereItsPersonCanStand) {
  Row(18).TargetEffect = &Effect(61);
  const MapCoord p = Near(kDirNE, 3);
  Soldier(kTarget, p.x, p.y, kHuman, 1); // the aimed cell is taken
  // Makes sure the aimed cell really is blocked for this kind of person. Were it free, the shot
  // could stay there and the test would prove nothing.
  ASSERT_FALSE(gWorld.mapa.CanStandAt(p.x, p.y, kStander));
  Spell(18).Cast(caster, PackTargetCell(p.x, p.y), 0);
  ASSERT_EQ(ActiveShots().size(), 1u);
  // The shot's position is a float, cut to whole cells here to be compared with map cells.
  const MapCoord at{static_cast<int32_t>(ActiveShots()[0]->flight.x), static_cast<int32_t>(ActiveShots()[0]->flight.y)};
  EXPECT_FALSE(at == p);
  EXPECT_TRUE(gWorld.mapa.CanStandAt(at.x, at.y, kStander));
}

TEST_F(SummonTest, AMagicBuildingRaisesDustOverItsFootprint) {
  const MapCoord p = Near(kDirN, 2);
  Building(20, 26, 26, 26, 26); // the caster's town
  // The last two numbers give a footprint of 3 by 2 cells, which is where the six clouds of dust
  // and the six points at 2734 come from.
  sObjectDefinition& picture = map.Define(610, 3, false, 3, 2);
  picture.Anim_X = 3;
  picture.Anim_Y = 4;
  picture.Height = 20;
  map.DefineBuildingType(9, &picture);
  sEffectDefinition& raise = Effect(62);
  // Links the effect to building type 9, whose picture provides the footprint and the offsets.
  raise.add_Build = 9;
  sAnimDefinition look;
  look.height = 50;
  raise.animation = &look;
  Effect(121);
  Row(34).TargetEffect = &raise;
  Row(34).Cena = 4;
  gGame.Players[1]->Penize = 10;
  // Checked on its own first, so that a cell refused for building shows up here and not as a
  // puzzling list of check points.
  ASSERT_EQ(Spell(34).CanCast(caster, PackTargetCell(p.x, p.y), 0), kCastAllowed);
  fixtures::SyncCapture capture;
  Spell(34).Cast(caster, PackTargetCell(p.x, p.y), 0);
  // No int check points in the first half.
  EXPECT_EQ(Lines(KouzloPoints(capture.Finish())),
            (std::vector<uint16_t>{2686, 2687, 2693, 2698, 2723, 2734, 2734, 2734, 2734, 2734, 2734, 2742}));
  EXPECT_EQ(gGame.Players[1]->Penize, 6);
  const std::vector<cShot*> shots = ActiveShots();
  // Six clouds of dust and the building's own shot.
  ASSERT_EQ(shots.size(), 7u);
  const int32_t dust = static_cast<int32_t>(
      std::count_if(shots.begin(), shots.end(), [](const cShot* s) { return s->definition->Id == 121; }));
  EXPECT_EQ(dust, 6);
  // The list runs from newest to oldest, so the last entry is the first shot made: the building's,
  // launched before its dust.
  const cShot& main = *shots.back();
  EXPECT_EQ(main.definition, &raise);
  // Only the owner's number is in the tag; the part that holds the person type for a summons is 0.
  EXPECT_EQ(main.tag, 1 << 16);
  EXPECT_EQ(main.flight.offsetX, 3.0f);
  // The picture's Anim_Y of 4 plus the difference between the animation's height and the
  // picture's, 50 - 20, gives 34. The x offset is simply Anim_X.
  EXPECT_EQ(main.flight.offsetY, 34.0f);
  // The animation is a local of this test while the effect belongs to the world, so the pointer is
  // cleared before the local goes out of scope.
  raise.animation = nullptr;
}

TEST_F(SummonTest, TheCopyStandsOffTheSoldiersRowAndColumnAndGoesWithItsTime) {
  cSpellType& row = Row(11);
  row.Doba = 1200;
  row.Name = "Zrcadlo";
  row.TargetEffect = &Effect(63);
  row.DOSTREL = 30;
  // Close to the map's left edge, so part of the neighbourhood searched for the copy's cell lies
  // outside the usable map.
  cUnit& original = Soldier(kTarget, 3, 20, kHuman, 1);
  original.soldier->BaseProps.properties[0] = 17;
  // Hurt on purpose: the copy must come out with 50 lives, not with the original's 20. Its mana,
  // by contrast, starts at 0.
  original.soldier->CurrentProps.properties[2] = 20;
  original.behaviour.mode = 2;
  fixtures::SyncCapture capture;
  Spell(11).Cast(caster, kTarget, 0);
  const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
  const std::vector<uint16_t> lines = Lines(points);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), 1488), 25);
  ASSERT_GE(points.size(), 2u);
  // The copy is found through the check points: the value before the last is its slot. The size
  // check above keeps the subtraction from running below zero.
  const auto slot = static_cast<int32_t>(points[points.size() - 2].second);
  EXPECT_EQ(points.back(), (std::pair<uint16_t, uint32_t>{1505, 0}));
  ASSERT_GT(slot, 0);
  cUnit& copy = gWorld.objekty.units[slot];
  ASSERT_NE(copy.soldier, nullptr);
  EXPECT_GE(copy.cellX, 2);
  EXPECT_NE(copy.cellX, original.cellX);
  // Both coordinates must differ, so a free cell straight beside, above or below the original does
  // not count.
  EXPECT_NE(copy.cellY, original.cellY);
  EXPECT_EQ(copy.soldier->PersonRow, original.soldier->PersonRow);
  EXPECT_EQ(copy.soldier->OwnerPlayer, gGame.Players[1].Get());
  EXPECT_EQ(copy.soldier->BaseProps.properties[0], 17);
  EXPECT_EQ(copy.soldier->CurrentProps.properties[10], 0);
  EXPECT_EQ(copy.soldier->CurrentProps.properties[2], 50) << "unhurt";
  EXPECT_EQ(copy.soldier->Name, "Zrcadlo");
  EXPECT_EQ(copy.behaviour.mode, 2u);
  EXPECT_TRUE(copy.summoner.Equals(caster));
  EXPECT_EQ(copy.fadeIn[1] - copy.fadeIn[0], 200u);
  EXPECT_EQ(copy.fadeOut[1] - copy.fadeOut[0], 1000u);
  // The fading ends with the row's time: it starts at kNow + 200 and takes 1000, which makes 1200
  // in all.
  EXPECT_EQ(copy.fadeOut[1], static_cast<uint32_t>(kNow + 1200));
  gGame.Timers.AdvanceGameTime(0, 1200);
  EXPECT_FALSE(copy.IsAlive()) << "removed when its time has run";

  // A neighbourhood with no free cell: the copy cannot be made.
  caster->soldier->NextCastTime = 0;
  // Fills the whole area around the original. Cells already occupied are left alone, because the
  // original must stay in place as the target, and the caster at 20,20 is outside the area.
  for (int32_t x = 0; x < 12; ++x)
    for (int32_t y = 14; y < 27; ++y)
      if (map.Cell(x, y).contents.occupant == 0)
        map.Cell(x, y).contents.occupant = 999;
  EXPECT_EQ(Spell(11).CanCast(caster, kTarget, 0), kCastBadTarget);
}

TEST_F(SummonTest, ChangingShapeAndBackLeavesTheResearchedSpellsOfTheTrueForm) {
  // Row 418 does not exist before this, so the references below can only be taken afterwards.
  GrowPersonTable(418);
  cPersonType& beast = *gGame.PersonTypes[25];
  cPersonType& form = *gGame.PersonTypes[418];
  cSoldier& s = *caster->soldier;
  // Spells are indexed by their id from 1, so the arrays have one element more than there are
  // spells. They start zeroed, and index 0 is not checked.
  s.SpellCount = kSpellCount + 1;
  s.SpellAvailable = std::make_unique<int32_t[]>(s.SpellCount);
  s.SpellSaved = std::make_unique<int32_t[]>(s.SpellCount);
  s.SpellActive = std::make_unique<int32_t[]>(s.SpellCount);
  // Spells 4 and 9 are what the soldier has before the change. They must turn up in SpellSaved,
  // but only 9 may be there again after the return.
  s.SpellAvailable[4] = s.SpellAvailable[9] = 1;
  cPlayer& owner = *gGame.Players[1];
  owner.SpellStates.count = kSpellCount + 1;
  owner.SpellStates.states = std::make_unique<int8_t[]>(owner.SpellStates.count);
  // Each of these rows names the form in a different person field, so all three fields have to be
  // searched. Spell 7 belongs to the form but is not researched, and must therefore stay
  // unavailable.
  Row(5).Id_Person2 = 418;
  Row(7).Id_Person1 = 418;
  Row(9).Id_Person3 = 418;
  owner.SpellStates.Set(5, 3);
  owner.SpellStates.Set(9, 3);
  owner.SpellStates.Set(12, 3); // researched, but not a spell of the form
  s.MembersRegistered = true;
  {
    fixtures::SyncCapture capture;
    Spell(29).Cast(caster, 0, 0);
    EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{2467, 2468, 2474, 2477, 2478, 2479, 2501}));
  }
  EXPECT_EQ(s.PersonRow, &beast);
  EXPECT_FALSE(s.MembersRegistered) << "the members are bound to the new row";
  EXPECT_EQ(s.SpellSaved[4], 1);
  EXPECT_EQ(s.SpellSaved[9], 1);
  // In the beast's shape spell 30, the way back, is the only one left.
  for (int32_t i = 1; i < s.SpellCount; ++i)
    EXPECT_EQ(s.SpellAvailable[i], i == 30 ? 1 : 0) << i;

  s.NextCastTime = kNow;
  // Set again, so that the second change must clear it too and does not merely find it cleared by
  // the first.
  s.MembersRegistered = true;
  {
    fixtures::SyncCapture capture;
    Spell(30).Cast(caster, 0, 0);
    const std::vector<uint16_t> lines = Lines(KouzloPoints(capture.Finish()));
    // One point for each spell id from 1 upwards: the return goes through them all and decides
    // each anew.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), 2589), s.SpellCount - 1);
    EXPECT_EQ(lines.back(), 2596);
  }
  EXPECT_EQ(s.PersonRow, &form);
  EXPECT_FALSE(s.MembersRegistered);
  // The list is rebuilt from the owner's research, not copied from what was saved: 4 was saved but
  // is gone, 5 was never available but appears, 7 lacks the research and 12 lacks the form.
  for (int32_t i = 1; i < s.SpellCount; ++i)
    EXPECT_EQ(s.SpellAvailable[i], i == 5 || i == 9 ? 1 : 0) << i;
}

TEST_F(SummonTest, WithoutTheFormsRowsTheShapeChangesCannotBeCast) {
  // The world's person table ends below 418; spell 30 is there but person 25 is removed here.
  EXPECT_EQ(Spell(30).CanCast(caster, 0, 0), kCastBadTarget);
  EXPECT_EQ(Spell(29).CanCast(caster, 0, 0), kCastAllowed);
  // An empty entry in the middle of the table must be refused just like a row beyond its end.
  gGame.PersonTypes[25] = nullptr;
  EXPECT_EQ(Spell(29).CanCast(caster, 0, 0), kCastBadTarget);
}

TEST_F(SummonTest, TheTowerChangesOnlyFromItsOwnTypeAndAlwaysLaunchesTheMeteor) {
  // Rows 161 and 172 can only be defined once the table reaches them.
  GrowBuildingTable(172);
  sObjectDefinition& look = map.Define(620, 3, false);
  map.DefineBuildingType(161, &look).Zivotu = 100;
  map.DefineBuildingType(172, &look).Zivotu = 200;
  map.DefineBuildingType(50, &look).Zivotu = 100;
  Row(38).ShotEffect = &Effect(112);
  const MapCoord p{14, 22};
  struct Case {
    int32_t type;
    int32_t after;
    bool restoresStopped;
  };
  for (const Case k : {Case{161, 172, true}, Case{50, 50, false}}) {
    gWorld.shots.RemoveAll();
    // 161 % 7 is 0 and 50 % 7 is 1, so the two towers get the unit numbers 30 and 31.
    cUnit& tower = Building(30 + k.type % 7, 26, 14, 26, 14);
    tower.building->buildingType = gGame.BuildingTypes[k.type].Get();
    tower.building->info[0].hitPoints = tower.building->info[0].maxHitPoints = 100;
    auto restore = AdoptRef(new cRestore);
    restore->unit = &tower;
    restore->ready = 1;
    // A running timer with the restore marked ready, so that stopping it shows in three places:
    // the restore's timer, its ready flag and the timer's own Active.
    restore->timer = gGame.Timers.CreateTimer(500, RestoreRedy, 1);
    // Kept apart because the cast may clear the restore's reference, after which the timer could
    // no longer be reached through it.
    cGameTimer* running = restore->timer.Get();
    tower.restores.push_back(restore);
    fixtures::SyncCapture capture;
    Spell(38).Cast(&tower, PackTargetCell(p.x, p.y), 0);
    const fixtures::SyncPoints points = KouzloPoints(capture.Finish());
    // Nothing is paid: only the two tests and the type.
    EXPECT_EQ(Lines(points), (std::vector<uint16_t>{3148, 3149, 3156})) << k.type;
    EXPECT_EQ(tower.building->buildingType->Id, k.after);
    EXPECT_EQ(tower.building->info[0].mana, 100) << "no payment";
    // In the first case the type changes and the restore is stopped. In the second the type stays
    // 50 and the restore has to go on untouched, yet the meteor is launched in both.
    EXPECT_EQ(restore->timer == nullptr, k.restoresStopped);
    EXPECT_EQ(restore->ready, k.restoresStopped ? 0 : 1);
    EXPECT_EQ(running->Active, k.restoresStopped ? 0 : 1);
    ASSERT_EQ(ActiveShots().size(), 1u) << k.type;
    const cShot& meteor = *ActiveShots()[0];
    EXPECT_EQ(static_cast<int32_t>(meteor.flight.x), 26);
    // The aimed cell is packed in ten bits for each coordinate below a leading 1: (1024 + 14) *
    // 1024 + 22 = 1062934. The shot itself starts in the tower's column, 26.
    EXPECT_EQ(meteor.tag, (1 << 10 | p.x) << 10 | p.y);
    EXPECT_FALSE(meteor.source.IsValid());
    tower.restores.clear();
  }
}

TEST_F(SummonTest, AConvertedSoldierChangesSidesAndNoLongerRegenerates) {
  const MapCoord p = Near(kDirNE, 2);
  cUnit& foe = Soldier(kTarget, p.x, p.y, kHuman, 2);
  // An order has to be waiting beforehand, or the empty queue checked below would prove nothing.
  foe.orders.Push(16, 0, 0, 0);
  fixtures::SyncCapture capture;
  Spell(39).Cast(caster, kTarget, 0);
  EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{3243, 3244, 3248, 3250, 3251, 3252, 3261}));
  EXPECT_EQ(foe.soldier->OwnerPlayer, gGame.Players[1].Get());
  EXPECT_EQ(foe.behaviour.mode, 1u);
  EXPECT_EQ(foe.behaviour.RestoreUsePolicy, 2u);
  EXPECT_EQ(foe.conversionWord, 1u);
  EXPECT_EQ(foe.soldier->BaseProps.properties[24], 999999999);
  EXPECT_EQ(foe.orders.count, 0) << "its orders are dropped";
  // Now an own soldier: it cannot be converted again.
  caster->soldier->NextCastTime = kNow;
  // NextCastTime was put back first, so the refusal comes from the target and not from the wait.
  EXPECT_EQ(Spell(39).CanCast(caster, kTarget, 0), kCastBadTarget);
}

TEST_F(SummonTest, ATransformedSoldierTakesTheFormOfItsRowAndKeepsNoMoreLivesThanItAllows) {
  cPersonType& form = map.DefinePersonType(7);
  form.Typ_human = 1;
  form.IkonFile = "golem.bmp";
  form.Xicht_Pos = 3;
  form.Xicht_FPS = 12;
  form.Xicht_Len = 40;
  form.Type = 5;
  // Property 2 is the form's maximum of lives. It lies below the soldier's 50, so the
  // transformation has to cut them to 30.
  form.base.properties[2] = 30;
  form.base.properties[0] = 9;
  // The row's TAG names the person type the soldier is turned into.
  Row(40).TAG = 7;
  Row(40).Cena = 3;
  gGame.Players[1]->Penize = 5;
  const MapCoord p = Near(kDirNE, 2);
  cUnit& own = Soldier(kTarget, p.x, p.y, kHuman, 1);
  // Set beforehand so that the change of row can be seen to clear it; members registered for the
  // old row would not fit the new one.
  own.soldier->MembersRegistered = true;
  fixtures::SyncCapture capture;
  Spell(40).Cast(caster, kTarget, 0);
  EXPECT_EQ(Lines(KouzloPoints(capture.Finish())), (std::vector<uint16_t>{3351, 3352, 3356, 3358, 3359, 3360, 3374}));
  cSoldier& s = *own.soldier;
  EXPECT_EQ(s.PersonRow, &form);
  EXPECT_FALSE(s.MembersRegistered);
  EXPECT_EQ(s.Face, "golem.bmp");
  EXPECT_EQ(s.FacePos, 3);
  EXPECT_EQ(s.FaceFps, 12);
  EXPECT_EQ(s.FaceLen, 40);
  EXPECT_EQ(s.UnitKind, 5);
  EXPECT_EQ(s.BaseProps.properties[0], 9);
  EXPECT_EQ(s.CurrentProps.properties[2], 30) << "lives cut to the form's maximum";
  EXPECT_EQ(own.conversionWord, 1u);
  // The price of 3 is taken from the 5 its owner had.
  EXPECT_EQ(gGame.Players[1]->Penize, 2);
}

} // namespace

}  // namespace kouzlosummon_tests
