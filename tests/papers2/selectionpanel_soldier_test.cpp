// The panel of one selected soldier at 1024 x 768, driven by the selection and the main loop:
// its title, level and experience bar, attack, defence and mana; the icons of what acts on it;
// and, for a carrier, the places of its hold with their clicks.
#include "panel_fixture.h"

#include "Kelmarod/experience.h"
#include "SGO/unitaffectorimpl.h"
#include "SGO/unitboard.h"
#include "fixtures/audio/audiofixtures.h"
#include "sound/soundeffects.h"
#include "papers2/combar.h"
#include "papers2/interface/uniticons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paneltest;

constexpr int32_t kInfluences = 13;
constexpr int32_t kCapacitySlot = 9;

class SoldierPanelTest : public InGamePanelTest {
protected:
  void SetUp() override {
    for (int32_t id = 1; id <= kInfluences; ++id)
      dir.WriteFile("PICTURES/vliv" + std::to_string(id) + ".bmp", Picture(18, 18, 0x804020));
    for (int32_t id = 1; id <= 3; ++id)
      dir.WriteFile("PICTURES/spell" + std::to_string(id) + ".bmp", Picture(18, 18, 0x204080));
    InGamePanelTest::SetUp();
    MakeTable(gGame.VlivTypes, gGame.VlivTypeCount, kInfluences);
    for (int32_t id = 1; id <= kInfluences; ++id) {
      gGame.VlivTypes[id]->Id = id;
      gGame.VlivTypes[id]->IkonFile = "vliv" + std::to_string(id) + ".bmp";
    }
    for (int32_t id = 1; id <= 3; ++id)
      gGame.SpellTypes[id]->IkonFile = "spell" + std::to_string(id) + ".bmp";
    ExperienceLevels = {{0, 0}, {100, 1}, {300, 1}};
    ShowBar();
  }
  cBookManOneSoldier& One() {
    EXPECT_EQ(PanelName(), "cBookManOneSoldier");
    return *static_cast<cBookManOneSoldier*>(Panel());
  }
  // Passes into the next second, whose first frame refreshes the influences and passengers.
  void NextSecond() {
    for (int32_t i = 0; i < 400; ++i) {
      const int32_t before = gGameClock.framesThisSecond;
      Pass();
      if (gGameClock.framesThisSecond < before)
        break;
    }
  }
  static void Influence(cUnit& unit, int32_t kind) {
    auto change = AdoptRef(new cChangeSoldiersProperty);
    change->influence = gGame.VlivTypes[kind].Get();
    unit.affectors.push_back(cRefPtr<cRefCounted>(change.Get()));
  }
  static void ActiveSpell(cUnit& unit, int32_t spell) {
    cSoldier& soldier = *unit.soldier;
    if (!soldier.SpellActive)
      soldier.SpellActive = std::make_unique<int32_t[]>(static_cast<size_t>(soldier.SpellCount));
    soldier.SpellActive[spell] = 1;
  }
  // The nine influence cells, the picture's file or "." for an empty cell.
  std::string Cells() {
    std::string text;
    for (const cComPicture* icon : One().influenceIcons) {
      if (!text.empty())
        text += " ";
      text += icon != nullptr && icon->image != nullptr ? icon->image->name : std::string(".");
    }
    return text;
  }
  // The screen point of a point of the panel paper's layout.
  static std::pair<int32_t, int32_t> PanelPoint(int32_t x, int32_t y) {
    const cPaper* paper = gDesktop->PanelPaper();
    const float sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
    const float sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
    return {paper->x + static_cast<int32_t>(static_cast<float>(x) * sx),
            paper->y + static_cast<int32_t>(static_cast<float>(y) * sy)};
  }
  static int32_t X0() { return gDesktop->panelTextRect[0]; }
  static int32_t Y0() { return gDesktop->panelTextRect[1]; }
  // A carrier with room for the capacity, holding the given soldiers.
  cUnit& Carrier(int32_t slot, int32_t capacity, std::initializer_list<int32_t> passengers) {
    cUnit& carrier = Soldier(slot, 30, 30);
    carrier.soldier->CurrentProps.properties[kCapacitySlot] = capacity;
    carrier.soldier->BaseProps.properties[kCapacitySlot] = capacity;
    int32_t x = 10;
    for (int32_t passenger : passengers) {
      cUnit& unit = Soldier(passenger, x, 10);
      x += 2;
      carrier.HoldUnit(unit);
    }
    return carrier;
  }
  // The places of the hold: the passenger's slot counted from base, "." empty, "-" none.
  static std::string Places(const cBookManOneSoldier& panel, int32_t base = 0) {
    std::string text;
    for (const UnitIconSlot& icon : panel.passengerIcons) {
      if (!text.empty())
        text += " ";
      text += icon.button == nullptr  ? "-"
              : icon.unit == nullptr ? "."
                                     : std::to_string(static_cast<int32_t>(icon.unit->slotIndex) - base);
    }
    return text;
  }
};

TEST_F(SoldierPanelTest, TheSoldierViewShowsTitleAttackDefenceAndMana) {
  cUnit& soldier = Soldier(5, 10, 20);
  soldier.soldier->CurrentProps.properties[1] = 7;
  Select({5});
  cBookManOneSoldier& panel = One();
  ASSERT_NE(panel.titleText, nullptr);
  EXPECT_EQ(panel.titleText->MarkupText, "Footman") << "a soldier without a name: the type name alone";
  EXPECT_EQ(panel.attackText->MarkupText, "5");
  EXPECT_EQ(panel.attackText->visible, 1);
  EXPECT_EQ(panel.defenceText->MarkupText, " 7");
  // No mana: neither bar nor text.
  EXPECT_EQ(panel.manaBar->visible, 0);
  EXPECT_EQ(panel.manaText->visible, 0);

  soldier.soldier->CurrentProps.properties[1] = 12;
  soldier.soldier->CurrentProps.properties[0] = 0;
  Pass();
  EXPECT_EQ(panel.defenceText->MarkupText, "12");
  EXPECT_EQ(panel.attackIcon->visible, 0) << "attack 0 shows neither icon nor number";
  EXPECT_EQ(panel.attackText->visible, 0);
  soldier.soldier->CurrentProps.properties[0] = 9;
  Pass();
  EXPECT_EQ(panel.attackIcon->visible, 1);
  EXPECT_EQ(panel.attackText->MarkupText, "9");

  // Mana gained shows with the next change of the mana.
  soldier.soldier->BaseProps.properties[10] = 50;
  Pass();
  EXPECT_EQ(panel.manaBar->visible, 0);
  soldier.soldier->CurrentProps.properties[10] = 20;
  Pass();
  EXPECT_EQ(panel.manaBar->visible, 1);
  EXPECT_EQ(panel.manaBar->Maximum, 50);
  EXPECT_EQ(panel.manaBar->Value, 20);
  EXPECT_EQ(panel.manaText->MarkupText, "Mana: 20");
  EXPECT_EQ(panel.manaText->visible, 1);

  // A named soldier: its name and its type's.
  cUnit& named = Soldier(6, 14, 20);
  named.soldier->Name = "Rolf";
  Select({6});
  EXPECT_EQ(One().titleText->MarkupText, "Rolf - Footman");
  EXPECT_EQ(One().attackText->MarkupText, "5");
  EXPECT_EQ(One().manaBar->visible, 0) << "the other soldier has no mana";
}

TEST_F(SoldierPanelTest, TheExperienceBarRunsFromTheLevelToTheNextAndAtTheLastLevelEndsThere) {
  cUnit& soldier = Soldier(5, 10, 20);
  soldier.soldier->Uroven = 1;
  soldier.soldier->Zkusenost = 150;
  Select({5});
  cBookManOneSoldier& panel = One();
  EXPECT_EQ(panel.experienceBar->Minimum, 100);
  EXPECT_EQ(panel.experienceBar->Maximum, 300);
  EXPECT_EQ(panel.experienceBar->Value, 150);
  EXPECT_EQ(panel.levelText->MarkupText, "Level: 1");
  // The last level of the table: no next threshold, the bar ends at its own.
  soldier.soldier->Uroven = 2;
  soldier.soldier->Zkusenost = 420;
  Pass();
  EXPECT_EQ(panel.experienceBar->Minimum, 300);
  EXPECT_EQ(panel.experienceBar->Maximum, 300);
  EXPECT_EQ(panel.experienceBar->Value, 420);
  EXPECT_EQ(panel.levelText->MarkupText, "Level: 2");
  for (int32_t i = 0; i < 4; ++i)
    Pass();
}

TEST_F(SoldierPanelTest, TheInfluenceCellsListPropertyChangesThenSpells) {
  cUnit& soldier = Soldier(5, 10, 20);
  for (int32_t kind : {3, 12, 4, 3, 5})
    Influence(soldier, kind);
  ActiveSpell(soldier, 2);
  Select({5});
  NextSecond();
  cBookManOneSoldier& panel = One();
  // Each kind once, never kind 12, invisibility only while invisible; spells after them.
  EXPECT_EQ(Cells(), "PICTURES/VLIV3.BMP PICTURES/VLIV5.BMP PICTURES/SPELL2.BMP . . . . . .");
  EXPECT_EQ(panel.influenceFrame->visible, 1);
  EXPECT_EQ(panel.influenceIcons[1]->x, X0() + 131 + 22);
  EXPECT_EQ(panel.influenceIcons[1]->y, Y0() + 76);
  // Invisible to others; its own player still sees it and keeps it selected.
  gGame.Relations[1][1] = kRelationAllied;
  soldier.soldier->CurrentProps.invisible = 1;
  soldier.soldier->BaseProps.invisible = 1;
  NextSecond();
  EXPECT_EQ(Cells(), "PICTURES/VLIV3.BMP PICTURES/VLIV4.BMP PICTURES/VLIV5.BMP PICTURES/SPELL2.BMP . . . . .");
  EXPECT_EQ(panel.influenceIcons[3]->x, X0() + 131);
  EXPECT_EQ(panel.influenceIcons[3]->y, Y0() + 76 + 22);

  // Eleven entries: the first nine, influences before spells.
  soldier.affectors.clear();
  for (int32_t kind : {1, 2, 6, 7, 8, 9, 10, 11})
    Influence(soldier, kind);
  ActiveSpell(soldier, 1);
  ActiveSpell(soldier, 3);
  NextSecond();
  EXPECT_EQ(Cells(), "PICTURES/VLIV1.BMP PICTURES/VLIV2.BMP PICTURES/VLIV6.BMP PICTURES/VLIV7.BMP PICTURES/VLIV8.BMP "
                     "PICTURES/VLIV9.BMP PICTURES/VLIV10.BMP PICTURES/VLIV11.BMP PICTURES/SPELL1.BMP");

  // Nothing acting on it: the frame goes.
  soldier.affectors.clear();
  soldier.soldier->SpellActive.reset();
  NextSecond();
  EXPECT_EQ(Cells(), ". . . . . . . . .");
  EXPECT_EQ(panel.influenceFrame->visible, 0);
  EXPECT_EQ(panel.observerIcon, nullptr);
}

TEST_F(SoldierPanelTest, AnObserverShowsItsIconWhileNothingActsOnIt) {
  cUnit& observer = Soldier(5, 10, 20);
  ASSERT_NE(observer.AttachAura(4), nullptr);
  Select({5});
  NextSecond();
  cBookManOneSoldier& panel = One();
  ASSERT_NE(panel.observerIcon, nullptr);
  EXPECT_EQ(panel.observerIcon->x, X0() + 129);
  EXPECT_EQ(panel.observerIcon->y, Y0() + 77);
  EXPECT_EQ(panel.observerIcon->visible, 1);
  EXPECT_EQ(panel.influenceFrame->visible, 0);
  Influence(observer, 6);
  NextSecond();
  EXPECT_EQ(panel.observerIcon->visible, 0);
  EXPECT_EQ(panel.influenceFrame->visible, 1);
}

TEST_F(SoldierPanelTest, TheHoldShowsOnePlacePerSeatUpToTen) {
  struct Case {
    int32_t capacity;
    std::vector<int32_t> passengers;
    std::string places;
  };
  // Each case on slots of its own: the carrier at base, its passengers after it.
  int32_t base = 20;
  for (const Case& c : {Case{8, {1, 2, 3}, "1 2 3 . . . . . - -"}, Case{10, {1}, "1 . . . . . . . . ."},
                        Case{12, {1, 2}, "1 2 . . . . . . . ."}, Case{3, {1}, "1 . . - - - - - - -"}}) {
    SCOPED_TRACE(c.capacity);
    base += 20;
    gGame.SelectUnit(0, true);
    Pass();
    std::vector<int32_t> passengers;
    for (int32_t offset : c.passengers)
      passengers.push_back(base + offset);
    cUnit& carrier = Soldier(base, 30, 30);
    carrier.soldier->CurrentProps.properties[kCapacitySlot] = c.capacity;
    int32_t x = 10;
    for (int32_t slot : passengers) {
      cUnit& passenger = Soldier(slot, x, 10);
      x += 2;
      carrier.HoldUnit(passenger);
    }
    Select({base});
    cBookManOneSoldier& panel = One();
    EXPECT_EQ(Places(panel, base), c.places);
    EXPECT_EQ(panel.titleText, nullptr) << "no soldier view";
    const IconGrid grid = PanelIconGrid(std::min(c.capacity, 10), 10, 2);
    const UnitIconSlot* places = panel.passengerIcons;
    if (c.capacity >= 5) {
      // Two rows filled column by column.
      EXPECT_EQ(places[0].button->x, X0() + grid.gapX);
      EXPECT_EQ(places[0].button->y, Y0() + grid.gapY);
      EXPECT_EQ(places[1].button->x, X0() + grid.gapX);
      EXPECT_EQ(places[1].button->y, Y0() + 2 * grid.gapY + grid.size);
      EXPECT_EQ(places[2].button->x, X0() + 2 * grid.gapX + grid.size);
      EXPECT_EQ(places[2].button->y, Y0() + grid.gapY);
    } else {
      // A small hold: one row inside the panel rectangle.
      for (int32_t i = 0; i < c.capacity; ++i) {
        EXPECT_EQ(places[i].button->y, Y0() + grid.gapY);
        EXPECT_EQ(places[i].button->x, X0() + grid.gapX + i * (grid.gapX + grid.size));
        EXPECT_LE(places[i].button->x + grid.size, gDesktop->panelTextRect[2]);
        EXPECT_LE(places[i].button->y + grid.size, gDesktop->panelTextRect[3]);
      }
    }
    if (c.capacity == 10) {
      EXPECT_EQ(places[0].size, 52);
      EXPECT_EQ(places[0].button->x, X0() + 10);
      EXPECT_EQ(places[0].button->y, Y0() + 26);
      EXPECT_EQ(places[1].button->x, X0() + 10);
      EXPECT_EQ(places[1].button->y, Y0() + 104);
      EXPECT_EQ(places[2].button->x, X0() + 72);
      EXPECT_EQ(places[2].button->y, Y0() + 26);
    }
  }
}

TEST_F(SoldierPanelTest, APassengerClickLetsItOutAndBoardingRebuildsThePanel) {
  cUnit& carrier = Carrier(5, 8, {6, 7, 8});
  Select({5});
  cBookManOneSoldier& panel = One();
  ASSERT_EQ(Places(panel), "6 7 8 . . . . . - -");
  NextSecond();
  // A click on an empty place gives no order.
  const UnitIconSlot& empty = panel.passengerIcons[4];
  auto point = PanelPoint(empty.button->x + 20, empty.button->y + 20);
  Click(point.first, point.second);
  EXPECT_EQ(Orders(5), "");
  // A carrier without a footprint has no cell below it to search: its passengers are drawn in
  // black and white, and a click on them does nothing.
  point = PanelPoint(panel.passengerIcons[1].button->x + 20, panel.passengerIcons[1].button->y + 20);
  EXPECT_EQ(panel.passengerIcons[1].button->Active, 0);
  Click(point.first, point.second);
  EXPECT_EQ(Orders(5), "");
  // Two cells wide: there is room, and a click on the second passenger makes the carrier stop
  // and let that one out.
  carrier.animation = &map.Define(951, 0, false, 2, 2);
  NextSecond();
  ASSERT_EQ(panel.passengerIcons[1].button->Active, 1) << "there is room below the carrier";
  carrier.orders.Push(18, 40 | 40 << 16, 0, 4);
  Click(point.first, point.second);
  EXPECT_EQ(Orders(5), "16(4,1,0) 27(" + std::to_string(7 + 0x8000) + ",0,0) ") << "the walk given before is stopped";

  // Boarding rebuilds the view at once.
  cUnit& more = Soldier(9, 20, 10);
  carrier.HoldUnit(more);
  Pass();
  EXPECT_NE(Places(One()).find("9"), std::string::npos) << Places(One());

  // The last passenger out: the soldier view.
  carrier.heldUnits.clear();
  Pass();
  EXPECT_EQ(Places(One()), "- - - - - - - - - -");
  ASSERT_NE(One().titleText, nullptr);
  EXPECT_EQ(One().titleText->MarkupText, "Footman");
}

TEST_F(SoldierPanelTest, TheVoiceIsTheFirstOwnUnitsAcknowledgement) {
  dir.WriteFile("ack.wav", fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2)));
  gWorld.soundTable.entries.insert({77, SoundTableEntry{77, "ack.wav", -1}});
  map.PersonRow(1)->Sid_Ack = 77;
  Soldier(5, 10, 20);
  Soldier(6, 12, 20);
  Soldier(7, 14, 20, 2);
  Soldier(8, 16, 20, 2);
  for (const auto& [selection, voice] : std::vector<std::pair<std::vector<int32_t>, bool>>{
           {{5}, true}, {{5, 6}, true}, {{7}, false}, {{7, 8}, false}}) {
    StopAllSounds(false);
    gGame.SelectUnit(0, true);
    Pass();
    bool first = true;
    for (int32_t slot : selection) {
      gGame.SelectUnit(slot, first);
      first = false;
    }
    Pass();
    EXPECT_EQ(SoundsPlaying(), voice ? std::vector<std::string>{"ack.wav"} : std::vector<std::string>{})
        << selection.size() << " from " << selection.front();
  }
}

} // namespace

