// Selecting in map cells and in a screen rectangle on the in-game harness: the local player's
// soldiers on the cells walked or under the sprites the main loop's world frames drew, another
// player's soldier given for inspection, the flags, ids outside the unit slots,
// the leading unit and the click taken; and the annoyed voice of a soldier clicked again and
// again, heard on the sound device.
#include "ingame_fixture.h"

#include "Kelmarod/persontype.h"
#include "fixtures/audio/audiofixtures.h"
#include "papers2/interface/selection.h"
#include "sound/soundeffects.h"
#include "utils/inputstate.h"

#include <functional>
#include <tuple>
#include <vector>

namespace {

class SelectionTest : public InGameTest {
protected:
  void SetUp() override {
    InGameTest::SetUp();
    map.DefinePersonType(2);
    // Own soldiers: slot 1 (person type 1) at (10, 10), slot 2 (type 2) at (11, 10), slot 5
    // (type 1) at (10, 11); another player's soldier in slot 3 at (12, 10); a soldier of a player
    // of type 1 in slot 4 at (13, 10). Experience 5, 9, -, -, 7.
    AddSoldier(1, 10, 10, 1, 5);
    AddSoldier(2, 11, 10, 1, 9).soldier->PersonRow = map.PersonRow(2);
    AddSoldier(5, 10, 11, 1, 7);
    AddSoldier(3, 12, 10, 2);
    AddSoldier(4, 13, 10, 3);
    gGame.Players[3]->Povaha = 1;
    // An occupant word past the unit slots.
    gWorld.mapa.Cell(14, 10).contents.occupant = 1000;
  }
  std::vector<int32_t> Run(std::vector<int32_t> before, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           uint32_t flags, int32_t unit) {
    cGameOvl& list = gGame.Groups[11].Ovl;
    list.Selection = before;
    SelectInCells(gGame, list, x0, y0, x1, y1, flags, unit);
    return list.Selection;
  }
};

TEST_F(SelectionTest, TheCellsWalkedGiveTheLocalPlayersSoldiersAndTheGivenUnitAnyPlayers) {
  using V = std::vector<int32_t>;
  struct Case {
    const char* what;
    V before;
    int32_t x0, y0, x1, y1;
    uint32_t flags;
    int32_t unit;
    V after;
  };
  const Case cases[] = {
      {"one cell", {}, 10, 10, 10, 10, kSelectAdd, 0, {1}},
      {"the end column and row left out", {}, 10, 10, 13, 11, kSelectAdd, 0, {2, 1}},
      {"walked backwards", {}, 12, 11, 9, 9, kSelectAdd, 0, {2, 5, 1}},
      {"removed", {2, 1}, 10, 10, 10, 10, kSelectRemove, 0, {2}},
      {"another player's soldier for inspection", {}, -999, 0, 0, 0, kSelectAdd, 3, {3}},
      {"but not of a player of type 1", {}, -999, 0, 0, 0, kSelectAdd, 4, {}},
      {"its cell is not the local player's", {}, 12, 10, 12, 10, kSelectAdd, 0, {}},
      {"the same person type as the given unit", {}, 10, 10, 12, 12, kSelectAdd | kSelectSamePersonType, 1, {5, 1}},
      {"an occupant past the unit slots", {}, 14, 10, 14, 10, kSelectAdd, 0, {}},
      {"a given id past the unit slots", {}, -999, 0, 0, 0, kSelectAdd, 1000, {}},
      {"off the map", {}, -3, -3, -3, -3, kSelectAdd, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c.before, c.x0, c.y0, c.x1, c.y1, c.flags, c.unit), c.after) << c.what;
}

TEST_F(SelectionTest, TheLeadingUnitIsSelectedAndAListThatIsNotEmptyTakesTheClick) {
  // The soldier with the most experience leads and becomes the selection.
  gGame.LastRecalledGroup = 4;
  gMousePrevButtons = 1; // the release the pass saw
  Run({}, 10, 10, 12, 12, kSelectAdd | kSelectLeading | kSelectConsumeClick, 0);
  EXPECT_EQ(Selection(), "2");
  EXPECT_EQ(gGame.LastRecalledGroup, -1);
  EXPECT_EQ(gMousePrevButtons, 0) << "the click is taken";
  // Nothing found: the selection is cleared and the click stays for the next handler.
  gMousePrevButtons = 1;
  Run({}, 30, 30, 30, 30, kSelectAdd | kSelectLeading | kSelectConsumeClick, 0);
  EXPECT_EQ(Selection(), "");
  EXPECT_EQ(gMousePrevButtons, 1);
}

TEST_F(SelectionTest, TheFourthEighthAndTwelfthClickOnOneSoldierPlayItsAngryVoice) {
  dir.WriteFile("angry.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  map.PersonRow(1)->Sid_Angry = 77;
  gWorld.soundTable.entries.insert({77, SoundTableEntry{77, "angry.wav", -1}});
  const auto click = [&](int32_t x) {
    StopAllSounds(false);
    Run({}, x, 10, x, 10, kSelectAdd | kSelectLeading, 0);
    return !SoundsPlaying().empty();
  };
  std::vector<bool> angry;
  for (int32_t i = 1; i <= 12; ++i)
    angry.push_back(click(10));
  EXPECT_EQ(angry, (std::vector<bool>{false, false, false, true, false, false, false, true, false, false, false, true}));
  // Another unit in between starts the count again; so does an order (not asked).
  angry.clear();
  for (int32_t x : {10, 10, 10, 11, 10, 10, 10}) // slot 2's type has no angry voice
    angry.push_back(click(x));
  PlayRepeatedClickVoice(false, 0);
  for (int32_t i = 0; i < 4; ++i)
    angry.push_back(click(10));
  EXPECT_EQ(angry, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false, true}));
}

} // namespace

namespace {

// The rectangle over what the main loop's world frames drew.
class RectangleSelectionTest : public InGameTest {
protected:
  void SetUp() override {
    InGameTest::SetUp();
    sObjectDefinition& body = Sprite(900, 16, 16, 0xF0F0);
    for (auto [slot, x, owner, experience] : {std::tuple{1, 10, 1, 5}, {2, 12, 1, 9}, {3, 14, 2, 0}}) {
      cUnit& unit = AddSoldier(slot, x, 10, owner, experience);
      unit.animation = &body;
      unit.visibleFootprintCells = 1; // the world pass draws it on its cell
    }
    ShowWorld();
    for (int32_t i = 0; i < 4; ++i)
      Pass(); // a frame at least every 30 ms
  }
  // The screen rectangle the last frame drew a unit's sprite in.
  static std::vector<int32_t> Drawn(int32_t slot) {
    for (const DrawnUnit& drawn : gWorld.drawnUnits)
      if (drawn.unit == &gWorld.objekty.units[slot])
        return std::vector<int32_t>(drawn.destination, drawn.destination + 4);
    return {};
  }
};

TEST_F(RectangleSelectionTest, SpritesTouchingTheRectangleInAnyCornerOrderGiveTheLocalPlayersSoldiers) {
  const std::vector<int32_t> first = Drawn(1), second = Drawn(2), other = Drawn(3);
  ASSERT_EQ(first.size(), 4u) << "the frame drew the soldier";
  ASSERT_EQ(second.size(), 4u);
  ASSERT_EQ(other.size(), 4u);
  cGameOvl& list = gGame.Groups[11].Ovl;
  const auto run = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, int32_t unit) {
    list.Selection.clear();
    SelectInRect(gGame, list, x0, y0, x1, y1, flags, unit);
    return list.Selection;
  };
  using V = std::vector<int32_t>;
  // Touching at the sprites' edges, with the corners given either way round.
  EXPECT_EQ(run(first[2], first[3], first[2] + 40, first[3] + 40, kSelectAdd, 0), V{1});
  EXPECT_EQ(run(first[0] - 1, first[1] - 1, first[0] - 20, first[1] - 20, kSelectAdd, 0), V{});
  EXPECT_EQ(run(other[2], other[3], first[0], first[1], kSelectAdd, 0), (V{2, 1})) << "another player's is left";
  EXPECT_EQ(run(0, 0, 0, 0, kSelectAdd, 3), V{3}) << "unless it is the given unit";
  // The leading unit becomes the selection.
  run(other[2], other[3], first[0], first[1], kSelectAdd | kSelectLeading, 0);
  EXPECT_EQ(Selection(), "2");
}

} // namespace
