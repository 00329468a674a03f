// The shots and flyers outside the world pass: the layer passes in list order inside the
// window, the depth order of layer-3 shots, the heap, and a flyer's body with its flash, the
// spell tint and its picking record; the records of the shot table and the resettable value.
#include "worlddrawfixture.h"

#include "SGO/resettablevalue.h"

#include <memory>

namespace {

using namespace worlddrawtest;

class UnitDrawTest : public WorldDrawTest {
protected:
  void SetUp() override {
    WorldDrawTest::SetUp();
    SeeAll();
    cShot& head = gWorld.shots.shots[0];
    head.next = head.prev = &head;
  }
  void TearDown() override {
    cShot& head = gWorld.shots.shots[0];
    head.next = head.prev = &head;
    WorldDrawTest::TearDown();
  }
  // A free shot of a layer at a position, appended to the active list.
  cShot& Shot(int32_t slot, int32_t layer, float x, float y) {
    cShot& shot = gWorld.shots.shots[slot];
    cShot& head = gWorld.shots.shots[0];
    shot.slot = slot;
    shot.definition = &effect;
    shot.layer = layer;
    shot.alwaysVisible = 1;
    shot.flight.x = x;
    shot.flight.y = y;
    shot.prev = head.prev;
    shot.next = &head;
    head.prev->next = &shot;
    head.prev = &shot;
    return shot;
  }
};

TEST_F(UnitDrawTest, ALayerPassDrawsItsFreeShotsInListOrderInsideTheWindow) {
  gWorld.viewOrigin[0] = 12;
  gWorld.viewOrigin[1] = 20;
  cShot& b = Shot(3, 1, 14, 30);
  cShot& edge = Shot(1, 1, 2.0f, 30); // exactly firstCol - 10
  Shot(2, 1, 1.9f, 30);               // outside
  Shot(4, 0, 14, 30);                 // another layer
  cShot& attached = Shot(5, 1, 14, 30);
  std::vector<uint32_t> list;
  attached.attachList = &list;
  Shot(6, 1, 14, 80.5f); // below firstRow + rows + 50
  gWorld.DrawShotLayer(1);
  EXPECT_EQ(gDrawnShots, (std::vector<cShot*>{&b, &edge}));
  attached.attachList = nullptr;
}

TEST_F(UnitDrawTest, LayerThreeShotsAreDrawnByDepthKey) {
  cShot& far = Shot(1, 3, 2, 9);
  cShot& near = Shot(2, 3, 1, 4);
  cShot& middle = Shot(3, 3, 3, 4);
  gWorld.DrawShotsAndUnits();
  EXPECT_EQ(gDrawnShots, (std::vector<cShot*>{&near, &middle, &far}));
  EXPECT_TRUE(gDepthHeap.Empty());
}

TEST(DepthHeap, PopsInAscendingKeyOrder) {
  DepthHeap heap;
  std::vector<int32_t> keys{50, -3, 7, 7, 1000, 0, 12, -40, 7, 99, 3};
  for (int32_t k : keys)
    heap.Push(k, nullptr, nullptr);
  std::vector<int32_t> out;
  while (!heap.Empty())
    out.push_back(heap.Pop().key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(out, keys);
}

TEST(HitPointBar, ColourByPercentage) {
  struct Case {
    int32_t p;
    int r, g;
  };
  for (const Case& c : {Case{70, 250, 255}, Case{100, 100, 255}, Case{10, 255, 40}, Case{69, 255, 255}, Case{0, 255, 0}}) {
    uint8_t r = 0, g = 0, b = 9;
    BarFillColour(c.p, r, g, b);
    EXPECT_EQ(r, c.r) << c.p;
    EXPECT_EQ(g, c.g) << c.p;
    EXPECT_EQ(b, 0);
  }
}

TEST_F(UnitDrawTest, AFlyersBodyShowsItsFlashAndSpellTintAndLeavesAPickingRecord) {
  sObjectDefinition& body = Sprite(410, 3, 8, 8, {kWhite}, 4, 8);
  map.DefinePersonType(1, true, false, &body);
  cUnit& unit = map.PlaceUnit(5, 2, 4, &body, Part::Soldier, 1);
  unit.slotIndex = 5;
  unit.flight.x = 2.5f;
  unit.flight.y = 4.5f;
  float x = 0, y = 0;
  CellToScreen(2, 4, 0, 0, x, y);
  auto centre = [&] {
    ClearScreen();
    gWorld.drawnUnits.clear();
    gWorld.DrawUnit(unit);
    return Pixel(static_cast<int>(x), static_cast<int>(y) - 4);
  };
  Rgb plain = centre();
  EXPECT_GT(plain.g, 240);
  ASSERT_EQ(gWorld.drawnUnits.size(), 1u);
  EXPECT_EQ(gWorld.drawnUnits[0].unit, &unit);
  EXPECT_EQ(gWorld.drawnUnits[0].source[2], 8);
  // A window of start = end is no flash.
  unit.orderMarker[0] = unit.orderMarker[1] = 100;
  unit.orderMarker[2] = 0x000000FF;
  gGameClock.now = 100;
  EXPECT_GT(centre().r, 240);
  // In the middle of a window the tint is the marker colour.
  unit.orderMarker[1] = 300;
  gGameClock.now = 200;
  const Rgb flash = centre();
  EXPECT_LT(flash.r, 10);
  EXPECT_GT(flash.b, 240);
  unit.orderMarker[0] = unit.orderMarker[1] = 0;
  // Spell 14 halves green and blue.
  unit.soldier->SpellCount = 20;
  unit.soldier->SpellActive = std::make_unique<int32_t[]>(20);
  unit.soldier->SpellActive[14] = 1;
  const Rgb spell = centre();
  EXPECT_GT(spell.r, 240);
  EXPECT_NEAR(spell.g, 127, 9);
  EXPECT_NEAR(spell.b, 127, 9);
  gGameClock.now = 0;
}

TEST(ShotRecords, TheGlueMakesNewRecordsAndTables) {
  cShot prototype;
  std::unique_ptr<cSerializable> made(prototype.CreateInstance());
  auto* shot = dynamic_cast<cShot*>(made.get());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->GetTypeName(), "cShot");
  EXPECT_EQ(shot->next, shot);
  EXPECT_EQ(shot->prev, shot);
  EXPECT_EQ(shot->originX, -999.0f);
  EXPECT_EQ(shot->originY, -999.0f);
  EXPECT_EQ(shot->seed, 16383);
  auto table = std::make_unique<cShots>();
  std::unique_ptr<cSerializable> other(table->CreateInstance());
  auto* shots = dynamic_cast<cShots*>(other.get());
  ASSERT_NE(shots, nullptr);
  EXPECT_EQ(shots->GetTypeName(), "cShots");
  EXPECT_EQ(std::size(shots->shots), 2048u);
  EXPECT_EQ(shots->shots[2047].next, &shots->shots[2047]);
}

TEST(ResettableValue, MinusOneBringsTheInitialValueBack) {
  ResettableValue v;
  v.Set(16383);
  v.current = 7;
  v.Set(0xFFFFFFFFu);
  EXPECT_EQ(v.current, 16383u);
  EXPECT_EQ(v.initial, 16383u);
  v.Set(5);
  v.Set(0xFFFFFFFFu);
  EXPECT_EQ(v.current, 5u);
  EXPECT_EQ(v.initial, 5u);
}

} // namespace
