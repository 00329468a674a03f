// The unit designer at 1024 x 768, opened by a building panel's design button: the items the
// player may use of the building's race in their columns, the combination's rules (a design
// picture must exist, two-handed weapons, weapon and shield in either order), the texts, the
// slots kept in the player's "ARM" variables, and the designer's close.
#include "panel_fixture.h"

#include "fixtures/nativecalls.h"

#include "Kelmarod/herotype.h"
#include "Kelmarod/propertymap.h"
#include "papers2/commovie.h"
#include "papers2/interface/unitdesigner.h"
#include "papers2/interface/unitinfopaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paneltest;

constexpr uint32_t kTagUnitDesign = 0x400, kTagSoldierVariables = 0x10;
constexpr int32_t kHall = 60;
constexpr int32_t kItems = 30;
// The items: an armour, a sword, a shield, a buckler that is weapon and shield, a two-handed
// axe, item 25 (a weapon by its tag) and a sword of the elves.
constexpr int32_t kMail = 1, kSword = 2, kShield = 3, kBuckler = 4, kAxe = 5, kRightOnly = 25, kElvenSword = 6;
// The person types the designs stand for.
constexpr int32_t kGuard = 3, kAxeman = 4;

const std::string kDesignerLanguage = "lPridat=Add\n"
                                      "lZrusit=Remove\n"
                                      "lOk=OK\n"
                                      "lBezZbroje=No armour\n"
                                      "lUtok=Attack\n"
                                      "lObrana=Defence\n"
                                      "lRychlost=Speed\n"
                                      "lPlusBonusProti=Bonus against\n"
                                      "lHumanoidum=Humans\n"
                                      "lZviratum=Animals\n"
                                      "lStrojum=Machines\n"
                                      "lNemrtvym=Undead\n";

class UnitDesignerTest : public InGamePanelTest {
protected:
  void SetUp() override {
    dir.WriteFile("script/image/NavrhJednotky.bmp", Picture(780, 540, 0x604020));
    for (const char* name : {"mask-xicht", "mask-navrh", "mask-zbrane", "mask-zbraneB"})
      dir.WriteFile(std::string("script/image/") + name + ".dds",
                    fixtures::WriteDds16(16, 16, true, std::vector<uint16_t>(16 * 16, 0)));
    dir.WriteFile("script/image/button4.dds",
                  fixtures::WriteDds16(60, 120, false, std::vector<uint16_t>(60 * 120, 0x07E0)));
    // The design pictures that exist. The fixture folder holds the pictures folder in both
    // spellings; the designer looks a picture up by one and the book opens it by the other.
    for (const char* folder : {"pictures", "PICTURES"})
      for (const char* name : {"clovek", "clovek+M", "clovek+M+S", "clovek+M+S+H", "clovek+X", "clovek+S",
                               "clovek+B", "clovek+Z", "clovek+S+B"})
        dir.WriteFile(std::string(folder) + "/clovek/navrh/" + name + ".bmp", Picture(40, 60, 0x406080));
    InGamePanelTest::SetUp();
    ShowBar();
    dir.WriteFile("DATA/designer.txt", std::string(kLanguage) + kDesignerLanguage);
    gLang.Free();
    gLang.Load("DATA/designer.txt", false);

    MakeTable(gGame.ItemTypes, gGame.ItemTypeCount, kItems);
    console->ItemStates.Allocate(kItems + 1);
    struct Item {
      int32_t id;
      const char* name;
      const char* code;
      uint32_t tag;
      int32_t hands;
    };
    for (const Item& item : {Item{kMail, "Mail", "M", 2, 1}, Item{kSword, "Sword", "S", 1, 1},
                             Item{kShield, "Shield", "H", 4, 1}, Item{kBuckler, "Buckler", "B", 1 | 4, 1},
                             Item{kAxe, "Axe", "X", 1, 2}, Item{kRightOnly, "Spike", "Z", 1, 1},
                             Item{kElvenSword, "Leaf", "L", 1, 1}}) {
      cItemType& row = *gGame.ItemTypes[item.id];
      row.Id = item.id;
      row.Name = item.name;
      row.text = item.code;
      row.Tag = item.tag;
      row.ruce = item.hands;
      row.IkonFile = "house.bmp";
      row.Race = item.id == kElvenSword ? &elves : &humans;
      console->ItemStates.Set(item.id, 3);
    }
    cItemType& sword = *gGame.ItemTypes[kSword];
    sword.UtoC = 4;
    sword.Utoc_human = 3;
    sword.CENA = 12;
    gGame.ItemTypes[kMail]->OBRC = 5;
    gGame.ItemTypes[kMail]->OBRC_strel = 2;
    humans.UtoC = 1;
    humans.ObrC = 2;
    humans.Cas = 3;
    humans.Cena = 10;
    // The guard wears mail with the shield and the sword in the other order.
    for (const auto& [id, arm, wea, shi] : std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{
             {kGuard, kMail, kShield, kSword}, {kAxeman, 0, kAxe, 0}}) {
      cPersonType& person = *map.PersonRow(id);
      person.Race = &humans;
      person.Id_itm_arm = arm;
      person.Id_itm_wea = wea;
      person.Id_itm_shi = shi;
      person.IkonFile = "house.bmp";
      person.Xicht_Pos = 2;
      person.Xicht_Len = 3;
      person.Xicht_FPS = 6;
    }
    BuildingType(kHall).tag = kTagUnitDesign | kTagSoldierVariables;
    Building(20, 10, 30, kHall);
    ClickCell(10, 30);
  }
  void TearDown() override {
    gUnitDesigner.CloseUnitDesigner();
    InGamePanelTest::TearDown();
  }

  cUnitDesigner& Open() {
    ClickSlot(0, 0);
    EXPECT_TRUE(gUnitDesigner.IsOpen());
    return gUnitDesigner;
  }
  // The OK button: the paper's button that closes the designer.
  static cComButton* FirstOk() {
    for (cComBase* element = gUnitDesigner.paper->firstElement; element != nullptr; element = element->next)
      if (auto* button = dynamic_cast<cComButton*>(element); button != nullptr && button->OnClick == &OnDesignerOk)
        return button;
    return nullptr;
  }
  // A click on a button of the designer's paper.
  void Press(const cComButton* button) {
    ASSERT_NE(button, nullptr);
    const cPaper& paper = *gUnitDesigner.paper;
    Click(paper.x + button->x + button->Width / 2, paper.y + button->y + button->Height / 2);
  }
  static uint32_t Word(const cComButton* button) { return ButtonWord(button); }
  // The item ids of a column's buttons.
  template <size_t N> static std::vector<int32_t> Column(cComButton* const (&buttons)[N]) {
    std::vector<int32_t> ids;
    for (const cComButton* b : buttons)
      if (b != nullptr)
        ids.push_back(static_cast<int32_t>(Word(b) & 0xFFFF));
    return ids;
  }
  static cComButton* ItemButton(int32_t item, int32_t column) {
    for (cComButton* b : gUnitDesigner.weaponButtons)
      if (b != nullptr && static_cast<int32_t>(Word(b)) == (item | column << 16))
        return b;
    for (cComButton* b : gUnitDesigner.armourButtons)
      if (b != nullptr && static_cast<int32_t>(Word(b)) == (item | column << 16))
        return b;
    return nullptr;
  }
  static cComButton* Slot(int32_t column, int32_t row) { return gUnitDesigner.slotButtons[row + 3 * column]; }
  static std::string Combination() {
    const cUnitDesigner& d = gUnitDesigner;
    return std::to_string(d.armour) + "/" + std::to_string(d.weapon) + "/" + std::to_string(d.shield) + "=" +
           std::to_string(d.designType);
  }
  std::string Variable(const std::string& name) const {
    ScriptConstant value;
    if (!GetScriptVariable(console->ScriptVariables, name, &value))
      return "-";
    return std::to_string(ReadIntegerArg(value));
  }
  static bool AddActive() { return gUnitDesigner.addButton != nullptr && gUnitDesigner.addButton->OnClick != nullptr; }
  static bool RemoveActive() {
    return gUnitDesigner.removeButton != nullptr && gUnitDesigner.removeButton->OnClick != nullptr;
  }
};

TEST_F(UnitDesignerTest, TheItemsOfTheRaceStandInTheirColumns) {
  cUnitDesigner& d = Open();
  ASSERT_NE(d.paper, nullptr);
  EXPECT_EQ(gDesktop->enabled, 0);
  EXPECT_NE(d.paper->flags & kPaperPausing, 0u);
  // The buckler is in both columns; item 25 only on the right; the elves' sword nowhere.
  EXPECT_EQ(Column(d.weaponButtons), (std::vector<int32_t>{kSword, kBuckler, kAxe}));
  EXPECT_EQ(Column(d.armourButtons), (std::vector<int32_t>{kMail, kShield, kBuckler, kRightOnly}));
  EXPECT_EQ(d.weaponButtons[1]->x, 348 + 17);
  EXPECT_EQ(d.weaponButtons[1]->y, 57 + 68 + 16);
  EXPECT_EQ(d.armourButtons[3]->x, 647 + 17);
  // Eleven slots; nothing chosen shows the race's bare picture and no armour.
  int32_t slots = 0;
  for (const cComButton* slot : d.slotButtons)
    slots += slot != nullptr;
  EXPECT_EQ(slots, 11);
  EXPECT_EQ(Slot(3, 2), nullptr);
  ASSERT_NE(d.designPicture->image, nullptr);
  EXPECT_EQ(d.designPicture->image->name, "PICTURES/CLOVEK/NAVRH/CLOVEK.BMP");
  EXPECT_EQ(d.itemListText->MarkupText, "No armour<BR>");
  EXPECT_EQ(d.LoadDesignerRacePortrait(), 0);
  EXPECT_FALSE(AddActive());
  EXPECT_FALSE(RemoveActive());
}

TEST_F(UnitDesignerTest, ClicksBuildTheCombinationByItsRules) {
  Open();
  Press(ItemButton(kMail, 2));
  EXPECT_EQ(Combination(), "1/0/0=0");
  Press(ItemButton(kSword, 1));
  EXPECT_EQ(Combination(), "1/2/0=0");
  // The shield completes the guard, whose weapon and shield are the other way round.
  Press(ItemButton(kShield, 2));
  EXPECT_EQ(Combination(), "1/2/3=3");
  EXPECT_TRUE(AddActive());
  EXPECT_EQ(gUnitDesigner.face->movie.firstFrame, 2);
  EXPECT_EQ(gUnitDesigner.face->movie.lastFrame, 4);
  EXPECT_EQ(gUnitDesigner.itemListText->MarkupText, "Mail<BR>Sword<BR>Shield<BR>");
  EXPECT_EQ(gUnitDesigner.designPicture->image->name, "PICTURES/CLOVEK/NAVRH/CLOVEK+M+S+H.BMP");
  // The same item again takes it away; a combination without a picture is undone.
  Press(ItemButton(kShield, 2));
  EXPECT_EQ(Combination(), "1/2/0=0");
  EXPECT_FALSE(AddActive());
  Press(ItemButton(kBuckler, 1));
  EXPECT_EQ(Combination(), "1/2/0=0") << "no picture for mail with the buckler";
  Press(ItemButton(kMail, 2));
  // The buckler is the weapon from the left column and the shield from the right.
  Press(ItemButton(kBuckler, 2));
  EXPECT_EQ(Combination(), "0/2/4=0");
  // A two-handed weapon empties the shield place, also when it goes again.
  Press(ItemButton(kSword, 1));
  Press(ItemButton(kBuckler, 2));
  EXPECT_EQ(Combination(), "0/0/0=0");
  Press(ItemButton(kAxe, 1));
  EXPECT_EQ(Combination(), "0/5/0=4");
  Press(ItemButton(kAxe, 1));
  EXPECT_EQ(Combination(), "0/0/0=0");
  EXPECT_EQ(gUnitDesigner.face->movie.reader, nullptr);
}

TEST_F(UnitDesignerTest, TheStatsAndTheHoverTextShowTheSums) {
  Open();
  Press(ItemButton(kMail, 2));
  Press(ItemButton(kSword, 1));
  // The race's base values plus the items'; a bonus of 3 is "+3", 0 is 0.
  EXPECT_EQ(gUnitDesigner.statsText->MarkupText,
            "Attack:      5 (+3,0,0,0)<BR>Defence:     7 (+2)<BR>Speed:       3<BR>Price:      22<BR>Wood:        0<BR>");
  // The sword under the mouse: its non-zero values, the bonus padded to four.
  const cComButton* sword = ItemButton(kSword, 1);
  Mouse(platform::WM_MOUSEMOVE, 0, gUnitDesigner.paper->x + sword->x + 5, gUnitDesigner.paper->y + sword->y + 5);
  EXPECT_EQ(gUnitDesigner.hoverText->MarkupText,
            "Sword<BR>Attack:      4<FONT(7x13)><BR>Bonus against<BR> - Humans:        +3<FONT(10x18)><BR>"
            "Price:      12<BR>");
  Mouse(platform::WM_MOUSEMOVE, 0, gUnitDesigner.paper->x + 5, gUnitDesigner.paper->y + 5);
  EXPECT_EQ(gUnitDesigner.hoverText->MarkupText, "");
  // The mail's defence with its line against missiles.
  const cComButton* mail = ItemButton(kMail, 2);
  Mouse(platform::WM_MOUSEMOVE, 0, gUnitDesigner.paper->x + mail->x + 5, gUnitDesigner.paper->y + mail->y + 5);
  EXPECT_EQ(gUnitDesigner.hoverText->MarkupText,
            "Mail<BR>Defence:     5<FONT(7x13)><BR> - vs shots:      +2<FONT(10x18)><BR>");
}

TEST_F(UnitDesignerTest, DesignsFillTheSlotsRowByRowAndRemoveEmptiesOne) {
  Open();
  Press(ItemButton(kAxe, 1));
  ASSERT_TRUE(AddActive());
  for (int i = 0; i < 5; ++i)
    Press(gUnitDesigner.addButton);
  EXPECT_EQ((std::vector<std::string>{Variable("ARM00"), Variable("ARM10"), Variable("ARM20"), Variable("ARM30"),
                                      Variable("ARM01"), Variable("ARM11")}),
            (std::vector<std::string>{"4", "4", "4", "4", "4", "-"}));
  EXPECT_EQ(Word(Slot(2, 0)) >> 16, static_cast<uint32_t>(kAxeman));
  // A filled slot selected: Remove empties it and keeps it selected, so Add fills it again.
  Press(Slot(1, 0));
  EXPECT_EQ(Combination(), "0/5/0=4");
  EXPECT_TRUE(RemoveActive());
  EXPECT_FALSE(AddActive());
  Press(gUnitDesigner.removeButton);
  EXPECT_EQ(Variable("ARM10"), "0");
  EXPECT_EQ(Combination(), "0/0/0=0");
  EXPECT_EQ(gUnitDesigner.selectedColumn, 1);
  EXPECT_EQ(gUnitDesigner.selectedRow, 0);
  Press(ItemButton(kAxe, 1));
  Press(gUnitDesigner.addButton);
  EXPECT_EQ(Variable("ARM10"), "4");
  EXPECT_EQ(Variable("ARM11"), "-");
  // A slot variable holding a number in a String reads as that number.
  SetScriptVariable(console->ScriptVariables, "ARM21", fixtures::Text("3 guards"));
  gUnitDesigner.LoadDesignerSlots();
  EXPECT_EQ(Word(Slot(2, 1)) >> 16, static_cast<uint32_t>(kGuard));

  // OK closes the designer and gives the desktop back.
  Press(FirstOk());
  EXPECT_FALSE(gUnitDesigner.IsOpen());
  EXPECT_EQ(gDesktop->enabled, 1);
  // The panel offers each stored design at its slot's place (person slots of kind 6).
  RunFor(2);
  EXPECT_EQ(Grid(), "6:4 6:4 6:4 6:4 / 6:4 . 6:3 . / . . . 0:7");
}

TEST_F(UnitDesignerTest, TheDesignerGoesWithTheSelectionAndWithTheDesktop) {
  Open();
  gGame.Overlay.Selection.clear();
  RunFor(50);
  EXPECT_FALSE(gUnitDesigner.IsOpen());
  ClickCell(10, 30);
  Open();
  gDesktop->Reset();
  EXPECT_FALSE(gUnitDesigner.IsOpen());
}

TEST_F(UnitDesignerTest, CapsOnTheColumnsAndAnOpeningWithoutABuilding) {
  // Eight weapons permitted: seven are listed, the seventh at its own place, the hover text
  // further right.
  for (int32_t id = 10; id < 16; ++id) {
    cItemType& row = *gGame.ItemTypes[id];
    row.Id = id;
    row.Tag = 1 | 2;
    row.Race = &humans;
    row.IkonFile = "house.bmp";
    console->ItemStates.Set(id, 3);
  }
  cUnitDesigner& d = Open();
  EXPECT_EQ(Column(d.weaponButtons).size(), 7u);
  EXPECT_EQ(d.weaponButtons[6]->x, 416 + 17);
  EXPECT_EQ(d.weaponButtons[6]->y, 397 + 16);
  EXPECT_EQ(Column(d.armourButtons).size(), 6u);
  EXPECT_EQ(d.hoverText->x, 500);
  d.CloseUnitDesigner();
  // A soldier first in the selection: the designer opens without items, and clicks are refused.
  Soldier(30, 20, 20);
  Select({30, 20});
  d.BuildUnitDesignerPaper();
  ASSERT_TRUE(d.IsOpen());
  EXPECT_TRUE(Column(d.weaponButtons).empty());
  EXPECT_TRUE(Column(d.armourButtons).empty());
  EXPECT_EQ(d.LoadDesignerRacePortrait(), -1);
}

} // namespace
