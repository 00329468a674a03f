// The owner-colour silhouettes over the finished world, read back as pixels: off unless a view
// is on, scaled by hit points or mana, and never for hidden enemies or flyers.
#include "worlddrawfixture.h"

namespace {

using namespace worlddrawtest;

class ColourOverlayTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    SeeAll();
    owner = &map.AddPlayer(2);
    owner->Colour[0] = 0;
    owner->Colour[1] = 0;
    owner->Colour[2] = 200;
    sObjectDefinition& body = Sprite(410, 3, 8, 8, {kWhite}, 4, 8);
    map.DefinePersonType(1, false, false, &body);
    unit = &map.PlaceUnit(5, 2, 4, &body, Part::Soldier, 1);
    unit->slotIndex = 5;
    unit->soldier->OwnerPlayer = owner;
    unit->seen = 1;
    unit->visibleFootprintCells = 1;
    Frame(); // the draw list the overlay walks
    CellToScreen(2, 4, 0, 0, x, y);
  }
  void TearDown() override {
    gGame.OwnerColourView = 0;
    gGame.ColourViewKind = 0;
    WorldDrawTest::TearDown();
  }
  int Blue() {
    ClearScreen();
    gWorld.DrawUnitColourOverlay();
    return Pixel(static_cast<int>(x), static_cast<int>(y) - 4).b;
  }

  cPlayer* owner = nullptr;
  cUnit* unit = nullptr;
  float x = 0, y = 0;
};

TEST_F(ColourOverlayTest, TheKindScalesTheOwnersColourByHitPointsOrMana) {
  EXPECT_EQ(Blue(), 0) << "both views off: nothing";
  gGame.OwnerColourView = 1;
  EXPECT_NEAR(Blue(), 200, 9);
  gGame.OwnerColourView = 0;
  struct Case {
    int32_t kind, hp, maxHp, mana, maxMana, blue;
  };
  for (const Case& c : {Case{2, 100, 100, 0, 0, 200}, Case{2, 0, 100, 0, 0, 50}, Case{2, 5, 0, 0, 0, 50},
                        Case{3, 0, 0, 0, 0, 20}, Case{3, 0, 0, 10, 10, 200}}) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.hp << " " << c.mana);
    gGame.ColourViewKind = c.kind;
    unit->soldier->CurrentProps.properties[2] = c.hp;
    unit->soldier->BaseProps.properties[2] = c.maxHp;
    unit->soldier->CurrentProps.properties[10] = c.mana;
    unit->soldier->BaseProps.properties[10] = c.maxMana;
    EXPECT_NEAR(Blue(), c.blue, 9);
  }
}

TEST_F(ColourOverlayTest, HiddenEnemiesAndFlyersGetNoSilhouette) {
  gGame.OwnerColourView = 1;
  ASSERT_GT(Blue(), 150);
  unit->soldier->CurrentProps.invisible = 1; // invisible to a player that is not allied
  EXPECT_EQ(Blue(), 0);
  unit->soldier->CurrentProps.invisible = 0;
  TestMap::PersonRow(1)->Air_unit = 1;
  EXPECT_EQ(Blue(), 0);
  TestMap::PersonRow(1)->Air_unit = 0;
}

} // namespace
