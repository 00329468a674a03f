/*
 * Checks which picture, frame and rectangle a unit gets from SelectAnimation and GetDrawFrame. The
 * fixture gives one person type eight standing and eight wing pictures, each with its own width,
 * so a width read back from the rectangle tells which picture was chosen. The soldier tests set a
 * facing, attach a sequence where one is needed, and then ask the unit; a building is the case
 * that keeps its picture.
 */
#include "SGO/objekty.h"
#include "SGO/unitmoves.h"
#include "fixtures/testmap.h"

#include <gtest/gtest.h>

namespace {

using fixtures::OnWorldMap;
using fixtures::TestMap;

constexpr int32_t kType = 5;

struct UnitAnimationTest : testing::Test {
  TestMap map{32, 32, OnWorldMap{}};
  cPersonType* row = nullptr;
  cUnit* unit = nullptr;

  void SetUp() override {
    row = &map.DefinePersonType(kType);
    // Standing pictures 960..967 and wing pictures 970..977, each of 8 frames and its own size.
    for (int32_t d = 0; d < 8; ++d) {
      sObjectDefinition& stand = map.Define(960 + d, 3, false);
      // The width encodes group and facing: 15 can be nothing but the standing picture of facing
      // 5, and 33 the wing picture of facing 3.
      stand.Width = static_cast<int16_t>(10 + d);
      stand.Height = 20;
      stand.Anim_Count = 8;
      row->AnimGroups[kAnimStand].defs[d] = &stand;
      sObjectDefinition& wing = map.Define(970 + d, 3, false);
      wing.Width = static_cast<int16_t>(30 + d);
      wing.Height = 40;
      wing.Relat_X = static_cast<int16_t>(-d);
      wing.Relat_Y = 7;
      wing.Anim_Count = 8;
      row->AnimGroups[kAnimDefence].defs[d] = &wing;
    }
    unit = &map.PlaceUnit(3, 10, 12, nullptr, TestMap::Part::Soldier, kType);
  }
  // Overwrites the numbered sequence of the person type in place, attaches it to the unit and
  // rewinds the unit's time to 0, so the next query reads the first frame given. A second call
  // with the same index replaces the earlier frames.
  cAnimSequence& Sequence(int32_t index, std::initializer_list<AnimFrame> frames) {
    cAnimSequence& s = *row->PersonSequences[index];
    int32_t i = 0;
    for (const AnimFrame& f : frames)
      s.SetFrame(i++, f);
    s.SetCount(i);
    unit->animationController = &s;
    unit->animationTime = 0;
    return s;
  }
};

TEST_F(UnitAnimationTest, WithoutAControllerTheStandingPictureOfTheFacingShows) {
  unit->direction = 5;
  unit->frame = 3;
  // Filled with 9 so that the zeros expected in the first two entries must have been written by
  // the call.
  int32_t rect[4] = {9, 9, 9, 9};
  int32_t frame = -1;
  unit->SelectAnimation(rect, &frame);
  EXPECT_EQ(unit->animation, row->AnimGroups[kAnimStand].defs[5]);
  EXPECT_EQ(frame, 3);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{0, 0, 15, 20}));
  unit->frame = 200; // past the list: the last frame
  unit->SelectAnimation(rect, &frame);
  EXPECT_EQ(frame, 7);
}

TEST_F(UnitAnimationTest, AStatesOwnDefinitionOverridesTheFacingElseItsOffsetTurnsIt) {
  sObjectDefinition& own = map.Define(990, 3, false);
  own.Width = 50;
  own.Anim_Count = 2;
  unit->direction = 6;
  Sequence(4, {{1, &row->AnimGroups[kAnimStand], 3, &own}});
  int32_t rect[4];
  int32_t frame = -1;
  unit->SelectAnimation(rect, &frame);
  EXPECT_EQ(unit->animation, &own);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(rect[2], 50);
  Sequence(4, {{2, &row->AnimGroups[kAnimStand], 3}});
  unit->SelectAnimation(rect, &frame);
  EXPECT_EQ(unit->animation, row->AnimGroups[kAnimStand].defs[1]); // (6 + 3) & 7
  EXPECT_EQ(frame, 2);
}

TEST_F(UnitAnimationTest, BuildingsAndObjectsKeepTheirPicture) {
  cUnit& house = map.PlaceUnit(4, 20, 20, row->AnimGroups[kAnimStand].defs[2], TestMap::Part::Building);
  int32_t rect[4] = {1, 1, 1, 1};
  house.SelectAnimation(rect);
  EXPECT_EQ(house.animation, row->AnimGroups[kAnimStand].defs[2]);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST_F(UnitAnimationTest, AFlappingFlierDrawsItsWingFrameByTheSequencesShare) {
  row->mava_kridl = 1;
  unit->direction = 2;
  cAnimSequence& wings = Sequence(3, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}});
  // The sequence's length stays 8 and just the stored frame number grows, so the share comes out
  // as 10 and has to be capped.
  wings.frames[7].frame = 10; // a state past the sequence's length
  unit->animationTime = 7;
  int32_t rect[4], frame = -1, offset[2];
  unit->GetDrawFrame(rect, frame, offset);
  EXPECT_EQ(frame, 7); // trunc(10 * 8 / 8) capped at 7
  EXPECT_EQ(rect[2], 32);
  EXPECT_EQ(offset[0], -2);
  EXPECT_EQ(offset[1], 7);
  unit->animationTime = 3;
  unit->GetDrawFrame(rect, frame, offset);
  EXPECT_EQ(frame, 3);
  // A sequence without length draws the first frame.
  wings.SetCount(0);
  unit->GetDrawFrame(rect, frame, offset);
  EXPECT_EQ(frame, 0);
}

TEST_F(UnitAnimationTest, AWalkingTurnDrawsTheWingPictureOfTheTurnedFacing) {
  unit->direction = 1;
  // The sequence names the standing group, yet the expected width is 33, a wing width, and not 13.
  Sequence(kControllerTurnRight, {{5, &row->AnimGroups[kAnimStand], 2}});
  int32_t rect[4], frame = -1, offset[2];
  unit->GetDrawFrame(rect, frame, offset);
  EXPECT_EQ(rect[2], 33); // facing 1 + 2
  EXPECT_EQ(frame, 5);
  Sequence(4, {{5, &row->AnimGroups[kAnimStand], 2}}); // any other controller: facing, frame 0
  unit->GetDrawFrame(rect, frame, offset);
  EXPECT_EQ(rect[2], 31);
  EXPECT_EQ(frame, 0);
}

} // namespace
