// The unit information paper at 1024 x 768, opened by the soldier panel's information button:
// its layouts and adjust buttons, the designs its clicks send and the creation pass applies,
// the description texts, the ability grid with its tabs, and the perk and spell trees.
#include "panel_fixture.h"

#include "Kelmarod/unitdesign.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "net/directplayserver.h"
#include "papers2/interface/treepaper.h"
#include "papers2/interface/unitinfopaper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace paneltest;

// The long properties title shows that the tree's title is cut at 255 characters.
const std::string kLongTitle = "&" + std::string(299, 'p');

// The perk texts and the stats text take their words from two different keys: lPresnost gives
// "Accuracy" in the stats, lPresost gives "Aim" in a perk's effects. Both keys have to stay,
// spelled as they are, or the exact comparisons in the text tests stop matching. An "&" in a value
// marks the hot letter of a tab.
const std::string kInfoLanguage = "lOk=OK\n"
                                  "lZpet=Back\n"
                                  "lKouzla=&Spells\n"
                                  "lVlastnosti=" + kLongTitle + "\n"
                                  "lPridat=&Add\n"
                                  "lZvire=Animal\n"
                                  "lStroj=Machine\n"
                                  "lNemrtvy=Undead\n"
                                  "lRasa=Race\n"
                                  "lZkusenost=Experience\n"
                                  "lPlusBonusProti=Bonus against\n"
                                  "lStrojum=Machines\n"
                                  "lNemrtvym=Undead\n"
                                  "lDohled=Sight\n"
                                  "lPresnost=Accuracy\n"
                                  "lNosnost=Carrying\n"
                                  "lBody=Points\n"
                                  "lZraneniJedem=Poison\n"
                                  "lPotrebaBodu=Points needed\n"
                                  "lPresost=Aim\n"
                                  "lZiskaVliv=Gives\n";

// Fills the whole background picture, so a single pixel read away from texts and icons tells
// whether the paper itself was drawn there.
constexpr uint32_t kInfoColour = 0x806040;
// SetUp fills rows 1 to 11 of the perk table, since its loop stops before this number. A test that
// wants fewer perks sets the Id of the others to 0, which takes a row out of the tree.
constexpr int32_t kTreePerks = 12;
// Hero() gives a face of length 1 at speed 0 that starts here, so the portrait stays on this one
// frame and a pixel of it can be compared with a fixed expected value.
constexpr int32_t kFaceFrame = 3;
// The rows of the adjust table the tests click.
constexpr int32_t kAttackRow = 0, kAnimalsRow = 2, kDefenceRow = 5, kLivesRow = 7, kManaRow = 10,
                  kAccuracyRow = 11;

// Each test changes a soldier or a table row, opens the paper the way a player does, and then
// reads the global gUnitInfoPaper, gUnitDesign and gTreePaper. The helpers turn buttons, icons and
// lists into short strings, so that one comparison covers a whole layout and a failure prints it.
// The soldier's fields are the truth to compare with: a click reaches them only through a design
// request that a later pass applies.
class UnitInfoTest : public InGamePanelTest {
protected:
  void SetUp() override {
    dir.WriteFile("script/image/Informace.bmp", Picture(64, 64, kInfoColour));
    for (const char* name : {"mask-xicht", "delici_cara", "delici_cara2", "mask-perk"})
      dir.WriteFile(std::string("script/image/") + name + ".dds",
                    fixtures::WriteDds16(16, 8, true, std::vector<uint16_t>(16 * 8, 0)));
    dir.WriteFile("script/image/sub.bmp", Picture(20, 20, 0x202080));
    dir.WriteFile("script/image/add.bmp", Picture(20, 20, 0x208020));
    dir.WriteFile("script/image/button4.dds",
                  fixtures::WriteDds16(60, 60, false, std::vector<uint16_t>(60 * 60, 0x07E0)));
    dir.WriteFile("DATA/info.txt", kInfoLanguage);
    InGamePanelTest::SetUp();
    // Loaded after the base class's SetUp and without freeing gLang first: the expected texts also
    // use words that kInfoLanguage lacks, such as "Lives" and "Attack", so these entries must be
    // added to the ones already loaded.
    gLang.Load("DATA/info.txt", false);
    // The first number of an entry is the experience threshold, indexed by level. A hero at level
    // 1 with 150 points shows the next entry, "150/300"; level 2 is the last entry, so there the
    // header falls back to its own 300.
    ExperienceLevels = {{0, 0}, {100, 1}, {300, 1}};
    MakeTable(gGame.PerkTypes, gGame.PerkTypeCount, kTreePerks);
    for (int32_t id = 1; id < kTreePerks; ++id) {
      cPerkType& row = *gGame.PerkTypes[id];
      row.Id = id;
      row.Name = "Perk " + std::to_string(id);
      row.IkonFile = "house.bmp";
      row.HintPost = "About perk " + std::to_string(id);
      // One point is the default price of a perk, below the 3 points that Hero() hands out, so
      // perks are affordable unless a test raises the price or lowers the points.
      row.cena_bodu = 1;
      row.Rasy = 15;
    }
    for (int32_t id = 1; id < kSpells; ++id) {
      gGame.SpellTypes[id]->Name = "Spell " + std::to_string(id);
      // The spell tree does not offer spells of level 0, so a test of that tree has to raise this
      // value for each spell it wants listed.
      gGame.SpellTypes[id]->Uroven = 0;
    }
    // The loop includes row 4, unlike the perk loop above, because a perk text names "Aura 4"
    // through Id_Vliv.
    MakeTable(gGame.VlivTypes, gGame.VlivTypeCount, 4);
    for (int32_t id = 1; id <= 4; ++id) {
      gGame.VlivTypes[id]->Id = id;
      gGame.VlivTypes[id]->Name = "Aura " + std::to_string(id);
    }
    ShowBar();
  }
  void TearDown() override {
    // The network test sets a session and clears it near its end. An ASSERT that fails in between
    // leaves the test early, and without this line the base class would tear down, and the next
    // test would start, as if in a network game.
    gWorld.session = nullptr;
    InGamePanelTest::TearDown();
    // The design record is a global, so arrays that a test left allocated by ending with the paper
    // open would otherwise live on into the next test.
    gUnitDesign.Free();
  }

  // A hero of the player at level 2 with 3 points, attack 10, lives 50 of 100, accuracy 30
  // and no mana, whose face is one frame of the faces movie.
  cUnit& Hero(int32_t slot, int32_t x, int32_t y) {
    cUnit& unit = Soldier(slot, x, y);
    cSoldier& soldier = *unit.soldier;
    // Every hero made here shares the one row of hero type 1, so an excluded perk or spell written
    // into HeroRow counts for all heroes of the test, not just for the one it was set through.
    soldier.HeroRow = gGame.HeroTypes[1].Get();
    soldier.HeroRow->Id = 1;
    soldier.PerkCount = gGame.PerkTypeCount;
    // make_unique clears the array, so a new hero has no perks. Entries count how often a perk was
    // taken and are indexed by perk id, which must stay below PerkTypeCount.
    soldier.Perks = std::make_unique<int32_t[]>(static_cast<size_t>(gGame.PerkTypeCount));
    soldier.Uroven = 2;
    soldier.Zkusenost = 150;
    soldier.Bodu = 3;
    // Base and current values start equal, so the texts show no difference until a test changes
    // one side. The tests address the values by index: 0 attack, 2 lives, 10 mana, 15 accuracy, 17
    // bonus against animals, 20 defence against shots, 21 carrying.
    for (sProperties* block : {&soldier.BaseProps, &soldier.CurrentProps}) {
      block->properties[0] = 10;
      block->properties[15] = 30;
    }
    // For lives the base block holds the maximum and the current block what is left, so this hero
    // is at half health.
    soldier.BaseProps.properties[2] = 100;
    soldier.CurrentProps.properties[2] = 50;
    soldier.FacePos = kFaceFrame;
    soldier.FaceLen = 1;
    soldier.FaceFps = 0;
    return unit;
  }
  // The unit selected alone and its information button clicked.
  void OpenInfo(int32_t slot) {
    // Selecting comes first because the button belongs to the panel of the selected soldier. Tests
    // call this again while the paper is open, after changing the soldier's values, to get a paper
    // built from the new ones.
    Select({slot});
    ClickSlot(3, 1);
    Pass();
  }
  static cPaper* InfoPaper() { return gUnitInfoPaper.paper; }
  // A click inside the element of the paper.
  void ClickOn(const cPaper* paper, const cComBase* element, int32_t dx = 4, int32_t dy = 4) {
    // Element positions are relative to their paper, so the paper's own position is added to reach
    // screen coordinates. A failing ASSERT here returns from this helper only; the calling test
    // goes on, so it needs its own ASSERT before it uses the paper.
    ASSERT_NE(paper, nullptr);
    ASSERT_NE(element, nullptr);
    Click(paper->x + element->x + dx, paper->y + element->y + dy);
    Pass();
  }
  void ClickAdjust(int32_t row, bool plus) {
    const cUnitInfoPaper::AdjustPair& pair = gUnitInfoPaper.adjustButtons[row];
    ClickOn(InfoPaper(), plus ? pair.plus : pair.minus);
  }
  // Each row's pair: "--" no buttons, else "-" or "_" for a shown or hidden minus, "+" or "_"
  // for the plus.
  static std::string Buttons() {
    // A row takes two characters and a space, so row n starts at character 3 * n: row 11,
    // accuracy, starts at 33. Buttons that exist but are hidden are told apart from missing ones,
    // because a hidden button can appear after the next click while a missing one means the row
    // cannot be adjusted.
    std::string text;
    for (const cUnitInfoPaper::AdjustPair& pair : gUnitInfoPaper.adjustButtons) {
      if (!text.empty())
        text += " ";
      // The minus stands for the pair: when it is null the plus is not looked at.
      if (pair.minus == nullptr) {
        text += "--";
        continue;
      }
      text += pair.minus->visible ? "-" : "_";
      text += pair.plus->visible ? "+" : "_";
    }
    return text;
  }
  // The frames' y of the ability grid, in slot order.
  static std::string FrameRows() {
    // Icons stand four to a row, so the repeated numbers show how many icons each row holds as
    // well as where it lies.
    std::string text;
    for (const cUnitInfoPaper::IconSlot& slot : gUnitInfoPaper.iconSlots)
      if (slot.frame != nullptr)
        text += std::to_string(slot.frame->y) + " ";
    return text;
  }
  static std::string Abilities() {
    // Writes "kind:id" for each icon in display order and skips empty places. In the tests kind 5
    // is a perk, 9 a restore and 4 a spell.
    std::string text;
    for (const AbilityIcon& icon : AbilityIconList)
      if (icon.kind != kAbilityNone)
        text += std::to_string(icon.kind) + ":" + std::to_string(icon.id) + " ";
    return text;
  }
  // The design requests this computer has queued and not yet written, oldest first.
  static std::vector<const NS*> QueuedDesigns() {
    // Requests of other kinds may wait in the same queue; the cast leaves them out. The returned
    // pointers are borrowed from the queue, so read them before the pass that carries the requests
    // out.
    std::vector<const NS*> designs;
    for (const cRefPtr<NOC>& request : gPendingNetCreations)
      if (const auto* design = dynamic_cast<const NS*>(request->creator.Get()))
        designs.push_back(design);
    return designs;
  }
  // The entries of the open tree's list, by row.
  static std::string Offered() {
    // A rebuilt list can still hold old entries that wait for deletion, and these are skipped, or
    // a perk could be listed twice. "no tree" keeps a tree that never opened distinct from one
    // that offers nothing, which gives an empty string.
    std::string text;
    if (gTreePaper.listPaper == nullptr)
      return "no tree";
    for (const cComBase* element = gTreePaper.listPaper->firstElement; element != nullptr; element = element->next)
      if (const auto* button = dynamic_cast<const cComButton*>(element); button != nullptr && !button->deletePending)
        text += std::to_string(reinterpret_cast<uintptr_t>(button->UserData)) + " ";
    return text;
  }
  static cComButton* Entry(int32_t id) {
    // Needs an open tree, since the list paper is used without a check. The result is null when
    // the id is not offered, which ClickOn then reports.
    for (cComBase* element = gTreePaper.listPaper->firstElement; element != nullptr; element = element->next)
      if (auto* button = dynamic_cast<cComButton*>(element);
          button != nullptr && reinterpret_cast<uintptr_t>(button->UserData) == static_cast<uintptr_t>(id))
        return button;
    return nullptr;
  }
  // The button of the paper with the click action.
  static cComButton* ButtonWithAction(const cPaper* paper, cComButton::ButtonCallback action) {
    // A null paper gives a null button instead of a crash, so the failure shows up in ClickOn's
    // assertion. With several matching buttons the first in the paper's element order is returned.
    for (cComBase* element = paper != nullptr ? paper->firstElement : nullptr; element != nullptr;
         element = element->next)
      if (auto* button = dynamic_cast<cComButton*>(element); button != nullptr && button->OnClick == action)
        return button;
    return nullptr;
  }
  static bool InBook(const cPaper* paper) {
    // Only addresses are compared and the argument is never followed, so a test may pass a paper
    // that has been closed and perhaps deleted. A paper that is still linked but has asked to
    // close already counts as gone.
    for (const cPaper* p = gBook.firstPaper; p != nullptr; p = p->next)
      if (p == paper && !p->closeRequest)
        return true;
    return false;
  }
};

TEST_F(UnitInfoTest, TheHeroPaperIsCentredBetweenTheBarsPausesAndShowsTheFaceThroughItsHole) {
  Hero(5, 10, 20);
  OpenInfo(5);
  cPaper* paper = InfoPaper();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->NativeWidth(), 635);
  EXPECT_EQ(paper->NativeHeight(), 460);
  const int32_t top = gDesktop->barPapers[cDesktop::kBarTopLeft]->displayHeight;
  const int32_t bottom = gDesktop->barPapers[cDesktop::kBarBottomLeft]->displayHeight;
  // Integer division drops the half pixel: 1024 - 635 = 389, so x is 194. Vertically the paper is
  // centred in the space that the two bars leave, hence the upper bar's height in front.
  EXPECT_EQ(paper->x, (1024 - 635) / 2);
  EXPECT_EQ(paper->y, top + (768 - 460 - bottom - top) / 2);
  EXPECT_NE(paper->flags & kPaperPausing, 0u) << "a local game pauses";
  EXPECT_EQ(gDesktop->enabled, 0);
  ASSERT_NE(gUnitInfoPaper.spellsTab, nullptr);
  EXPECT_EQ(gUnitInfoPaper.itemsText, nullptr);

  for (int i = 0; i < 4; ++i)
    Pass();
  EXPECT_EQ(ShownPixel(paper->x + 62 + 3, paper->y + 56 + 3), OnScreen(fixtures::RawPixel(0, 0, kFaceFrame)))
      << "the portrait (the face's frame stretched to 90 x 100), drawn under the paper, shows through the "
         "keyed rectangle";
  EXPECT_EQ(ShownPixel(paper->x + 20, paper->y + 300), OnScreen(kInfoColour));

  // OK gives the desktop back and chooses the panel anew.
  ClickOn(paper, ButtonWithAction(paper, &OnUnitInfoOk), 10, 5);
  EXPECT_FALSE(gUnitInfoPaper.IsOpen());
  EXPECT_FALSE(InBook(paper));
  EXPECT_EQ(gDesktop->enabled, 1);
  EXPECT_FALSE(gUnitDesign.perkUses.IsSet()) << "OK frees the record's arrays";
  ASSERT_NE(Panel(), nullptr);
  EXPECT_EQ(Panel()->unit, &gWorld.objekty.units[5]);
}

// The two optional rows share the space from y 265 down. Accuracy alone moves up to 265, the place
// of mana; with both, mana keeps 265 and accuracy goes 22 pixels lower to 287. The base values
// decide: Hero() leaves the current accuracy at 30 in the second case, and the row still has no
// buttons.
TEST_F(UnitInfoTest, TheAdjustRowsFollowManaAndAccuracy) {
  const struct {
    int32_t mana, accuracy;
    int32_t manaY, accuracyY; // 0: no buttons
  } cases[] = {{0, 30, 0, 265}, {20, 0, 265, 0}, {20, 30, 265, 287}};
  for (const auto& c : cases) {
    cUnit& unit = Hero(5, 10, 20);
    unit.soldier->BaseProps.properties[10] = c.mana;
    unit.soldier->BaseProps.properties[15] = c.accuracy;
    OpenInfo(5);
    const auto y = [](int32_t row) {
      const cComButton* minus = gUnitInfoPaper.adjustButtons[row].minus;
      return minus != nullptr ? minus->y : 0;
    };
    EXPECT_EQ(y(kManaRow), c.manaY) << c.mana << " " << c.accuracy;
    EXPECT_EQ(y(kAccuracyRow), c.accuracyY) << c.mana << " " << c.accuracy;
    EXPECT_EQ(gUnitInfoPaper.adjustButtons[kAttackRow].plus->x, 526);
    EXPECT_EQ(gUnitInfoPaper.adjustButtons[kAttackRow].minus->x, 468);
    // The next case reuses slot 5, so the paper is closed and a pass run before the soldier under
    // it is replaced.
    gUnitInfoPaper.Close();
    Pass();
  }
}

TEST_F(UnitInfoTest, PlusAndMinusSpendAndGiveBackThroughTheDesignRequest) {
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  hero.Bodu = 1;
  OpenInfo(5);
  // One point: the cost-2 rows (attack, defence) and the free humanoid row show no plus.
  EXPECT_EQ(Buttons(), "__ __ _+ _+ _+ __ _+ _+ _+ _+ -- _+");

  hero.Bodu = 3;
  OpenInfo(5);
  EXPECT_EQ(Buttons(), "_+ __ _+ _+ _+ _+ _+ _+ _+ _+ -- _+");
  // Attack costs 2, so 3 points leave 1. That is too little for a second plus, and the plus of
  // defence, which also costs 2, disappears with it, while the rows that cost 1 keep theirs.
  ClickAdjust(kAttackRow, true);
  EXPECT_EQ(hero.BaseProps.properties[0], 11) << "the creation pass applied the design";
  EXPECT_EQ(hero.Bodu, 1);
  EXPECT_EQ(Buttons(), "-_ __ _+ _+ _+ __ _+ _+ _+ _+ -- _+") << "a minus after a plus; one point left";
  ClickAdjust(kAttackRow, false);
  EXPECT_EQ(hero.BaseProps.properties[0], 10);
  EXPECT_EQ(hero.Bodu, 3) << "the minus gives back exactly what the plus took";
  EXPECT_EQ(Buttons(), "_+ __ _+ _+ _+ _+ _+ _+ _+ _+ -- _+");

  // Accuracy reaching 100 hides its plus.
  hero.BaseProps.properties[15] = 95;
  OpenInfo(5);
  // One click adds 5 to accuracy, so starting at 95 reaches the limit exactly. Only the last row
  // is compared, the one that begins at character 33.
  ClickAdjust(kAccuracyRow, true);
  EXPECT_EQ(hero.BaseProps.properties[15], 100);
  EXPECT_EQ(Buttons().substr(33), "-_");
}

// A click raises the maximum by 30 and scales the lives along with it. 50 of 100 becomes 65 of
// 130; 33 of 100 would be 42.9 of 130 and is cut to 42. With 0 of 0 there is no share to keep and
// nothing to divide by, so the soldier gets the whole new maximum of 30.
TEST_F(UnitInfoTest, MoreLivesKeepTheSoldiersShareOfThem) {
  const struct {
    int32_t lives, maximum, expectedLives, expectedMaximum;
  } cases[] = {{50, 100, 65, 130}, {33, 100, 42, 130}, {0, 0, 30, 30}};
  for (const auto& c : cases) {
    cUnit& unit = Hero(5, 10, 20);
    unit.soldier->BaseProps.properties[2] = c.maximum;
    unit.soldier->CurrentProps.properties[2] = c.lives;
    OpenInfo(5);
    ClickAdjust(kLivesRow, true);
    EXPECT_EQ(unit.soldier->BaseProps.properties[2], c.expectedMaximum) << c.lives << "/" << c.maximum;
    EXPECT_EQ(unit.soldier->CurrentProps.properties[2], c.expectedLives) << c.lives << "/" << c.maximum;
    gUnitInfoPaper.Close();
    Pass();
  }
}

// Each request carries the complete design and not a difference. Two clicks on the animals row,
// each worth 2 for one point, give a first request with 2 and 2 points left, and a second with 4
// and 1 point left. The second therefore has to build on the record and not on the soldier, who
// still has 0 until the requests run.
TEST_F(UnitInfoTest, InANetworkGameClicksQueueWholeDesignsAndThePaperDoesNotPause) {
  cUnit& unit = Hero(5, 10, 20);
  cRefPtr<net::DirectPlayServer> session = AdoptRef(new net::DirectPlayServer);
  gWorld.session = session.Get();
  OpenInfo(5);
  ASSERT_TRUE(gUnitInfoPaper.IsOpen());
  EXPECT_EQ(InfoPaper()->flags & kPaperPausing, 0u);
  ClickAdjust(kAnimalsRow, true);
  ClickAdjust(kAnimalsRow, true);
  const std::vector<const NS*> designs = QueuedDesigns();
  ASSERT_EQ(designs.size(), 2u);
  EXPECT_EQ(designs[0]->design.properties.properties[17], 2);
  EXPECT_EQ(designs[0]->design.points, 2);
  EXPECT_EQ(designs[1]->design.properties.properties[17], 4) << "the second request holds both clicks";
  EXPECT_EQ(designs[1]->design.points, 1);
  EXPECT_EQ(unit.soldier->BaseProps.properties[17], 0) << "nothing changes before the requests run";

  // Without a session the game is local again, and the next pass carries out both waiting requests
  // in order; the later one holds the final state.
  gWorld.session = nullptr;
  Pass();
  EXPECT_EQ(unit.soldier->BaseProps.properties[17], 4);
  EXPECT_EQ(unit.soldier->Bodu, 1);
}

// A soldier without a hero row gets the smaller layout, 510 by 400, with a list of items in place
// of the adjust buttons, tabs and ability grid. Item id 0 means none: armour 2, weapon 0 and
// shield 3 give two lines, with no empty line between them and no break after the last.
TEST_F(UnitInfoTest, TheOrdinaryPaperListsItsItemsAndHasNoButtons) {
  cPersonType& person = *map.PersonRow(1);
  person.Id_itm_arm = 2;
  person.Id_itm_wea = 0;
  person.Id_itm_shi = 3;
  gGame.ItemTypes[2]->Id = 2;
  gGame.ItemTypes[2]->Name = "Leather";
  gGame.ItemTypes[3]->Id = 3;
  gGame.ItemTypes[3]->Name = "Buckler";
  Soldier(5, 10, 20);
  OpenInfo(5);
  cPaper* paper = InfoPaper();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->NativeWidth(), 510);
  EXPECT_EQ(paper->NativeHeight(), 400);
  ASSERT_NE(gUnitInfoPaper.itemsText, nullptr);
  EXPECT_EQ(gUnitInfoPaper.itemsText->MarkupText, "Leather<BR>Buckler");
  EXPECT_EQ(Buttons(), "-- -- -- -- -- -- -- -- -- -- -- --");
  EXPECT_EQ(gUnitInfoPaper.spellsTab, nullptr);
  EXPECT_EQ(gUnitInfoPaper.propertiesTab, nullptr);
  EXPECT_EQ(FrameRows(), "");
}

TEST_F(UnitInfoTest, TheDescriptionTexts) {
  cPersonType& person = *map.PersonRow(1);
  person.Typ_anima = 1; // an animal with a race shows the animal line alone
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  hero.Uroven = 1;
  // Attack prints the base value and then the distance to the current one: 10 and 12 become "10"
  // and "+2". Defence against shots is 3 in both blocks below and so shows no distance. Lives
  // print the base value alone, although this hero has only 50 of his 100.
  hero.CurrentProps.properties[0] = 12;
  hero.BaseProps.properties[20] = 3;
  hero.CurrentProps.properties[20] = 3;
  hero.BaseProps.properties[10] = 20;
  hero.BaseProps.properties[21] = 5;
  hero.BaseProps.poisonDamage = 4;
  OpenInfo(5);
  EXPECT_EQ(gUnitInfoPaper.headerText->MarkupText,
            "Footman<BR><FONT(10x18)>Animal<BR>Level:    1<BR>Experience: <BR>150/300");
  EXPECT_EQ(gUnitInfoPaper.attackText->MarkupText,
            "Attack:      10<EGA(4)>  +2<FONT(7x13)><BR><EGA(0)>Bonus against<BR>"
            "<RELA(-4,0)>   - Humans:              0<FONT(7x13)><EGA(0)><BR>"
            "<RELA(-4,0)>   - Animals:             0<FONT(7x13)><EGA(0)><BR>"
            "<RELA(-4,0)>   - Machines:            0<FONT(7x13)><EGA(0)><BR>"
            "<RELA(-4,0)>   - Undead:              0<FONT(7x13)><EGA(0)><FONT(12x22)><BR>"
            "Defence:      0<FONT(7x13)><EGA(0)><BR>"
            "<RELA(-4,0)>   - vs shots:           +3<BR>");
  // Mana, accuracy, carrying and points: four optional lines leave the poison out.
  EXPECT_EQ(gUnitInfoPaper.statsText->MarkupText,
            "Lives:      100<BR>Speed:        0<EGA(0)><BR>Sight:        0<EGA(0)><BR>"
            "Mana:        20<BR>Accuracy:    30<EGA(0)><BR>Carrying:     5<BR>"
            "<EGA(1)>Points:       3<BR>");

  // At the last level the header shows that level's own threshold.
  hero.Uroven = 2;
  hero.Zkusenost = 350;
  // Without a name of his own the hero's title is his type, "Footman". Once he has one, the name
  // takes the title and the type moves to the line below.
  hero.Name = "Ulric";
  Pass();
  EXPECT_EQ(gUnitInfoPaper.headerText->MarkupText,
            "Ulric<BR><FONT(10x18)>Footman<BR>Animal<BR>Level:    2<BR>Experience: <BR>350/300");
}

TEST_F(UnitInfoTest, ThePoisonLineNeedsRoomAndThePointsLineOutlivesThePoints) {
  // A soldier with mana and accuracy only (two optional lines) shows its poison.
  cUnit& soldier = Soldier(5, 10, 20);
  // The poison is 4 here as in the test above; only the number of optional lines before it
  // differs.
  soldier.soldier->BaseProps.properties[10] = 20;
  soldier.soldier->BaseProps.poisonDamage = 4;
  OpenInfo(5);
  EXPECT_EQ(gUnitInfoPaper.statsText->MarkupText,
            "Lives:      120<BR>Speed:        0<EGA(0)><BR>Sight:        0<EGA(0)><BR>"
            "Mana:        20<BR>Accuracy:     0<EGA(0)><BR>"
            "<FONT(7x13)><EGA(0)><RELA(-4,-10)> Poison:                  4<BR>");
  gUnitInfoPaper.Close();
  Pass();

  // A type that does not shoot has no accuracy line; a hero spending its last point keeps the
  // points line for one rebuild.
  map.PersonRow(1)->TypyUtoku = 1;
  cUnit& unit = Hero(6, 14, 20);
  unit.soldier->Bodu = 1;
  OpenInfo(6);
  const std::string kept = gUnitInfoPaper.statsText->MarkupText;
  EXPECT_EQ(kept.find("Accuracy"), std::string::npos);
  EXPECT_NE(kept.find("<EGA(1)>Points:       1<BR>"), std::string::npos);
  ClickAdjust(kAnimalsRow, true);
  EXPECT_EQ(unit.soldier->Bodu, 0);
  EXPECT_NE(gUnitInfoPaper.statsText->MarkupText.find("<EGA(1)>Points:       0<BR>"), std::string::npos)
      << "the rebuild after the last point still shows the line";
  // A changed property makes the next pass build the texts again. This is the second build since
  // the last point was spent, and the first that finds no points before it starts, so the line
  // goes.
  unit.soldier->BaseProps.properties[3] = 4;
  Pass();
  EXPECT_EQ(gUnitInfoPaper.statsText->MarkupText.find("Points"), std::string::npos);
}

TEST_F(UnitInfoTest, ThePaperClosesWhenItsSoldierIsNoLongerShown) {
  Hero(5, 10, 20);
  Hero(6, 14, 20);
  OpenInfo(5);
  cPaper* paper = InfoPaper();
  ASSERT_NE(paper, nullptr);
  // The paper belongs to the soldier in the panel. Selecting another one does not close it at
  // once; the pass that follows notices the change.
  gGame.SelectUnit(6, true);
  Pass();
  EXPECT_FALSE(gUnitInfoPaper.IsOpen()) << "the panel now shows another soldier";
  EXPECT_FALSE(InBook(paper));

  // A panel released for a group closes the paper, and so does the desktop's reset.
  OpenInfo(5);
  ASSERT_TRUE(gUnitInfoPaper.IsOpen());
  Select({5, 6});
  EXPECT_EQ(PanelName(), "cBookManMultiSoldier");
  EXPECT_FALSE(gUnitInfoPaper.IsOpen());
  OpenInfo(5);
  ASSERT_TRUE(gUnitInfoPaper.IsOpen());
  Call("DesktopInit(1, 1)");
  EXPECT_FALSE(gUnitInfoPaper.IsOpen());
}

// The number of icons picks the spacing, and rows hold four each. Three icons make one row at 274;
// 2 + 2 + 2 = 6 make two rows 85 pixels apart; 4 + 2 + 4 = 10 make three rows 59 apart. The frame
// starts 2 pixels left of its icon, at 45 against 47.
TEST_F(UnitInfoTest, TheAbilityGridGrowsInThreeSizeClasses) {
  const struct {
    int32_t perks, restores, spells;
    const char* frames;
  } cases[] = {{3, 0, 0, "274 274 274 "},
               {2, 2, 2, "250 250 250 250 335 335 "},
               {4, 2, 4, "238 238 238 238 297 297 297 297 356 356 "}};
  for (const auto& c : cases) {
    cUnit& unit = Hero(5, 10, 20);
    for (int32_t i = 1; i <= c.perks; ++i)
      unit.soldier->Perks[i] = 1;
    for (int32_t i = 1; i <= c.restores; ++i)
      unit.restores.push_back(AdoptRef(new cRestore(&unit, gGame.RestoreTypes[i].Get())));
    for (int32_t i = 1; i <= c.spells; ++i)
      unit.soldier->SpellAvailable[i] = 1;
    OpenInfo(5);
    EXPECT_EQ(FrameRows(), c.frames) << c.perks << " " << c.restores << " " << c.spells;
    const cUnitInfoPaper::IconSlot& first = gUnitInfoPaper.iconSlots[0];
    EXPECT_EQ(first.icon->x, 47);
    EXPECT_EQ(first.frame->x, 45);
    ASSERT_NE(first.icon->hint, nullptr);
    gUnitInfoPaper.Close();
    Pass();
  }
}

// The hero has 5 perks, 3 restores and 6 spells, 14 abilities for 12 places. Perks are placed
// first, then restores, then spells, so spells 5 and 6 are the ones left out.
TEST_F(UnitInfoTest, OverTwelveAbilitiesPerksComeFirstAndTheSumDecidesARebuild) {
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  for (int32_t i = 1; i <= 5; ++i)
    hero.Perks[i] = 1;
  for (int32_t i = 1; i <= 3; ++i)
    unit.restores.push_back(AdoptRef(new cRestore(&unit, gGame.RestoreTypes[i + 10].Get())));
  for (int32_t i = 1; i <= 6; ++i)
    hero.SpellAvailable[i] = 1;
  OpenInfo(5);
  EXPECT_EQ(Abilities(), "5:1 5:2 5:3 5:4 5:5 9:11 9:12 9:13 4:1 4:2 4:3 4:4 ");
  // The sum covers the shown icons only: perks 1 to 5 give 15, restores 11 to 13 give 36 and
  // spells 1 to 4 give 10. Spells 5 and 6 found no place and do not count.
  EXPECT_EQ(gUnitInfoPaper.iconChecksum, 15 + 36 + 10);
  ASSERT_NE(gUnitInfoPaper.spellsTab, nullptr);
  EXPECT_EQ(gUnitInfoPaper.spellsTab->OnClick, &OnSpellsTab) << "perk 1 opens the spells";
  EXPECT_EQ(gUnitInfoPaper.propertiesTab->OnClick, &OnPropertiesTab);

  gUnitInfoPaper.Close();
  Pass();

  // Another hero's spells 1 and 4 traded for 2 and 3: the same sum, no rebuild; a new spell
  // changes the sum, and the grid is built again with the record reloaded.
  cUnit& other = Hero(6, 14, 20);
  cSoldier& second = *other.soldier;
  second.SpellAvailable[1] = second.SpellAvailable[4] = 1;
  OpenInfo(6);
  cComPicture* icon = gUnitInfoPaper.iconSlots[0].icon;
  ASSERT_NE(icon, nullptr);
  // 1 + 4 and 2 + 3 both give 5, so the pass sees no change: it keeps the icons and also leaves
  // the design record as it was, which is why spell 2 still reads 0 there. Adding spell 5 makes
  // the sum 10, and the reload then brings in spells 2 and 3 as well.
  second.SpellAvailable[1] = second.SpellAvailable[4] = 0;
  second.SpellAvailable[2] = second.SpellAvailable[3] = 1;
  Pass();
  EXPECT_EQ(gUnitInfoPaper.iconSlots[0].icon, icon) << "an equal sum does not rebuild";
  EXPECT_EQ(gUnitDesign.spellLevels.values[2], 0);
  second.SpellAvailable[5] = 1;
  Pass();
  EXPECT_NE(gUnitInfoPaper.iconSlots[0].icon, icon);
  EXPECT_EQ(gUnitDesign.spellLevels.values[5], 1);
  EXPECT_EQ(gUnitDesign.spellLevels.values[2], 1);
}

TEST_F(UnitInfoTest, TabsWithoutTheirConditionHaveNoAction) {
  cUnit& unit = Hero(5, 10, 20);
  // Hero() starts at level 2, which would give the properties tab its action. Both tabs are still
  // made for this hero; only their click action is missing, so the test looks at OnClick and not
  // at the pointers.
  unit.soldier->Uroven = 1;
  OpenInfo(5);
  EXPECT_EQ(FrameRows(), "") << "no abilities";
  EXPECT_EQ(gUnitInfoPaper.iconChecksum, 0);
  ASSERT_NE(gUnitInfoPaper.spellsTab, nullptr);
  EXPECT_EQ(gUnitInfoPaper.spellsTab->OnClick, nullptr) << "no perk 1";
  ASSERT_NE(gUnitInfoPaper.propertiesTab, nullptr);
  EXPECT_EQ(gUnitInfoPaper.propertiesTab->OnClick, nullptr) << "level 1";
  // Opening the paper for another hero leaves nothing of the old one.
  cUnit& other = Hero(6, 14, 20);
  other.soldier->Perks[1] = 1;
  OpenInfo(6);
  // The new paper's tab, made for a hero with perk 1 (a freed button's address may come back).
  ASSERT_NE(gUnitInfoPaper.spellsTab, nullptr);
  EXPECT_NE(gUnitInfoPaper.spellsTab->OnClick, nullptr) << "perk 1";
  EXPECT_EQ(gUnitInfoPaper.iconSlots[0].frame->paper, InfoPaper());
  EXPECT_EQ(FrameRows(), "274 ");
}

// The trees are reached through the tabs of the information paper, so a hero needs perk 1 for the
// spell tree and a level above 1 for the perk tree; otherwise the tab has no action and no tree
// opens.
class TreeTest : public UnitInfoTest {
protected:
  void OpenTree(int32_t slot, bool spells) {
    OpenInfo(slot);
    ASSERT_TRUE(gUnitInfoPaper.IsOpen());
    ClickOn(InfoPaper(), spells ? gUnitInfoPaper.spellsTab : gUnitInfoPaper.propertiesTab, 10, 5);
    Pass();
  }
};

// Each row below breaks one rule, so the list shows which rule failed by the id that appears or is
// missing. Price is not one of them: perks 1 and 10 cost 3 and 5, more than the 2 points at hand,
// and are offered all the same. It only steers the first choice, which falls on perk 6 at cost 1.
TEST_F(TreeTest, ThePerkTreeOffersByItsEightRules) {
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  hero.Bodu = 2;
  map.PersonRow(1)->TypyUtoku = 2;
  const auto perk = [](int32_t id) -> cPerkType& { return *gGame.PerkTypes[id]; };
  perk(1).cena_bodu = 3;
  perk(2).Id = 0;                       // no perk
  perk(3).Rasy = 2;                     // another race
  perk(4).Uroven = 5;                   // a higher level
  perk(5).Only_one = 1;                 // taken once already
  hero.Perks[5] = 1;
  hero.Perks[6] = 2;                    // taken twice, may be taken again
  // The effect shrinks with every earlier use: 20 % halved twice, for the two times it was taken,
  // gives the 5 % in the effect text.
  perk(6).RepeatPercent = 50;
  perk(6).pUtoC = 20;
  hero.HeroRow->Perks[0] = 7;           // the hero's excluded perk
  perk(8).id_ex_perk = 9;               // needs perk 9 first
  perk(9).not_shots = 1;                // not for shooting units
  perk(10).cena_bodu = 5;
  perk(11).Id = 0;
  OpenTree(5, false);
  ASSERT_TRUE(gTreePaper.IsOpen());
  EXPECT_FALSE(gUnitInfoPaper.IsOpen()) << "the tab closes the information paper";
  EXPECT_EQ(gTreePaper.mainPaper->NativeWidth(), 560);
  EXPECT_EQ(Offered(), "1 6 10 ");
  // 2 points among costs 3, 1 and 5: the second.
  EXPECT_EQ(gTreePaper.selectedPerk, 6);
  EXPECT_EQ(Entry(6)->Latched, 1);
  EXPECT_EQ(gTreePaper.effectText->MarkupText, "<EGA(0)>Points needed:<EGA(4)> 1<BR><BR><EGA(0)>Attack:<EGA(0)>  +5 %<BR>")
      << "a repeat factor of 50 after two uses shows a quarter";
  EXPECT_EQ(gTreePaper.descriptionText->MarkupText, "About perk 6");
  EXPECT_EQ(gTreePaper.addButton->OnClick, &OnPerkAdd);
  EXPECT_EQ(gDesktop->enabled, 0);
  // The title: cut at 255 characters, the hot-letter mark gone, in capitals.
  const cComText* title = nullptr;
  for (const cComBase* e = gTreePaper.mainPaper->firstElement; e != nullptr; e = e->next)
    if (const auto* text = dynamic_cast<const cComText*>(e); text != nullptr && text->x == 90 && text->y == 60)
      title = text;
  ASSERT_NE(title, nullptr);
  // The source text is "&" and 299 letters, 300 characters. The cut to 255 comes first and leaves
  // the mark and 254 letters; then the mark is removed. Done in the other order, 255 letters would
  // remain.
  EXPECT_EQ(title->MarkupText, std::string(254, 'P'));

  // A race-3 soldier never gets row 1; once perk 9 is taken, perk 8 is offered.
  ClickOn(gTreePaper.mainPaper, ButtonWithAction(gTreePaper.mainPaper, &OnTreeBack), 10, 5);
  EXPECT_FALSE(gTreePaper.IsOpen());
  ASSERT_TRUE(gUnitInfoPaper.IsOpen()) << "back returns to the information paper";
  EXPECT_EQ(hero.Bodu, 2) << "back spends nothing";
  EXPECT_TRUE(QueuedDesigns().empty());
  cRaceType third;
  third.Id = 3;
  map.PersonRow(1)->Race = &third;
  perk(1).Rasy = 4;
  // The type no longer shoots, so perk 9 is allowed again. It stays in the list although taken
  // once, since Only_one is not set, and having it opens perk 8.
  map.PersonRow(1)->TypyUtoku = 0;
  hero.Perks[9] = 1;
  ClickOn(InfoPaper(), gUnitInfoPaper.propertiesTab, 10, 5);
  Pass();
  EXPECT_EQ(Offered(), "6 8 9 10 ");
  // The row points to a race that lives on this test's stack. It must be put back before the test
  // returns, or TearDown would run with a pointer to a destroyed object.
  map.PersonRow(1)->Race = &humans;
}

// When no offered perk can be paid for, the choice falls on the last entry of the list, here 5,
// and the add button is drawn without an action.
TEST_F(TreeTest, WithoutPointsTheLastPerkIsChosenAndCannotBeAdded) {
  cUnit& unit = Hero(5, 10, 20);
  unit.soldier->Bodu = 0;
  for (int32_t id = 1; id < kTreePerks; ++id)
    gGame.PerkTypes[id]->Id = id == 3 || id == 5 ? id : 0;
  gGame.PerkTypes[3]->cena_bodu = 3;
  gGame.PerkTypes[5]->cena_bodu = 5;
  OpenTree(5, false);
  EXPECT_EQ(Offered(), "3 5 ");
  EXPECT_EQ(gTreePaper.selectedPerk, 5);
  ASSERT_NE(gTreePaper.addButton, nullptr);
  EXPECT_EQ(gTreePaper.addButton->OnClick, nullptr);
  // Selecting the other one rebuilds the add button and latches only that entry.
  cComButton* oldAdd = gTreePaper.addButton;
  ClickOn(gTreePaper.listPaper, Entry(3), 20, 5);
  EXPECT_EQ(gTreePaper.selectedPerk, 3);
  EXPECT_NE(gTreePaper.addButton, oldAdd);
  EXPECT_EQ(Entry(3)->Latched, 1);
  EXPECT_EQ(Entry(5)->Latched, 0);
}

// The perk adds 50 % to the base attack, 10 to 15, and costs 2 of the 3 points. Adding sends the
// design, closes the tree and opens the information paper again, whose tabs are then made from the
// changed soldier.
TEST_F(TreeTest, AddingAPerkSendsTheDesignAndReopensThePaper) {
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  for (int32_t id = 2; id < kTreePerks; ++id)
    gGame.PerkTypes[id]->Id = 0;
  cPerkType& first = *gGame.PerkTypes[1];
  first.pUtoC = 50;
  first.cena_bodu = 2;
  first.Id_Vliv = 2;
  OpenTree(5, false);
  ASSERT_NE(gTreePaper.addButton, nullptr);
  ClickOn(gTreePaper.mainPaper, gTreePaper.addButton, 10, 5);
  Pass();
  EXPECT_FALSE(gTreePaper.IsOpen());
  EXPECT_TRUE(gUnitInfoPaper.IsOpen());
  EXPECT_EQ(hero.Perks[1], 1);
  EXPECT_EQ(hero.BaseProps.properties[0], 15);
  EXPECT_EQ(hero.Bodu, 1);
  // The reopened paper follows: perk 1 now opens the spells.
  EXPECT_EQ(gUnitInfoPaper.spellsTab->OnClick, &OnSpellsTab);
}

TEST_F(TreeTest, ATreeWhoseSoldierIsGoneClosesWithoutAPaperForIt) {
  cUnit& unit = Hero(5, 10, 20);
  OpenTree(5, false);
  ASSERT_TRUE(gTreePaper.IsOpen());
  cComButton* back = ButtonWithAction(gTreePaper.mainPaper, &OnTreeBack);
  const cPaper* tree = gTreePaper.mainPaper;
  // The soldier vanishes while the tree is open. The button and paper are looked up before that,
  // and Back has to notice that there is nobody to show: it closes the tree and gives the desktop
  // back without reopening the information paper or sending a design.
  unit.Clear();
  ClickOn(tree, back, 10, 5);
  EXPECT_FALSE(gTreePaper.IsOpen());
  EXPECT_FALSE(gUnitInfoPaper.IsOpen());
  EXPECT_EQ(gDesktop->enabled, 1);
  EXPECT_TRUE(QueuedDesigns().empty());
}

// A price of 0 drops the "Points needed" heading, so each text starts with the effects. A bonus
// against animals alone still needs the word "Attack" above it, but without colon or value; with a
// general bonus that heading carries the number. Fields beginning with b print plain numbers and
// those beginning with p print per cent.
TEST_F(TreeTest, PerkTextsShowTheirHeadingsOnlyWhenNeeded) {
  Hero(5, 10, 20);
  OpenTree(5, false);
  ASSERT_TRUE(gTreePaper.IsOpen());
  const struct {
    void (*setUp)(cPerkType&);
    const char* text;
  } cases[] = {
      {[](cPerkType& r) { r.cena_bodu = 0; r.bUtoC_Anim = 4; },
       "<EGA(0)>Attack<BR><EGA(0)> - Animals:<EGA(0)>  +4<BR>"},
      {[](cPerkType& r) { r.cena_bodu = 0; r.pUtoC = 10; r.pUtoC_Anim = 5; },
       "<EGA(0)>Attack:<EGA(0)> +10 %<BR><EGA(0)> - Animals:<EGA(0)>  +5 %<BR>"},
      {[](cPerkType& r) { r.cena_bodu = 0; r.bObrC_Stre = -2; r.pPresnost = 5; r.poison_dmg = 3; r.Id_Vliv = 4; },
       "<EGA(0)>Defence<BR><EGA(0)> - vs shots:<EGA(0)>  -2<BR><EGA(0)>Aim:<EGA(0)>  +5 %<BR>"
       "<EGA(0)>Poison:<EGA(0)>  +3 <BR><EGA(0)>Gives:<EGA(0)><BR> Aura 4 <BR>"},
  };
  for (const auto& c : cases) {
    // A new row for each case, so that no value set by the case before shows up in the next text.
    gGame.PerkTypes[2] = AdoptRef(new cPerkType);
    cPerkType& row = *gGame.PerkTypes[2];
    row.Id = 2;
    c.setUp(row);
    EXPECT_EQ(gTreePaper.BuildPerkText(2), c.text);
  }
}

// Mana works like the price in the perk tree: it does not keep a spell out of the list. Spell 8
// needs 15 mana against a base of 10 and is still offered, but its cost is coloured and it cannot
// be added.
TEST_F(TreeTest, TheSpellTreeOffersByItsFiveRulesAndTeachesForPointsAlone) {
  cUnit& unit = Hero(5, 10, 20);
  cSoldier& hero = *unit.soldier;
  hero.Perks[1] = 1;
  hero.BaseProps.properties[10] = 10;
  const auto spell = [](int32_t id) -> cSpellType& { return *gGame.SpellTypes[id]; };
  for (int32_t id = 1; id <= 8; ++id) {
    spell(id).Uroven = 1;
    spell(id).Rasy = 1;
    spell(id).cena_bodu = 1;
  }
  spell(2).Id = 0;            // no spell
  hero.SpellAvailable[3] = 1; // learnt
  spell(4).Uroven = 0;        // never offered here
  spell(5).Uroven = 9;        // a higher level
  spell(6).Rasy = 2;          // another race
  hero.HeroRow->Spells[0] = 7;
  spell(8).Mana = 15;
  spell(1).Mana = 5;
  spell(1).Cena = 40;
  spell(1).Cena_Surov = 7;
  OpenTree(5, true);
  ASSERT_TRUE(gTreePaper.IsOpen());
  EXPECT_EQ(Offered(), "1 8 ");
  EXPECT_EQ(gTreePaper.selectedSpell, 1);
  EXPECT_EQ(gTreePaper.effectText->MarkupText,
            "<EGA(0)>Points needed:<EGA(4)> 1<BR><BR><EGA(0)>Mana:<EGA(0)>   5<BR>"
            "<EGA(0)>Price:<EGA(0)>  40 gold<BR><EGA(0)>Wood:<EGA(0)>   7<BR>");
  ClickOn(gTreePaper.listPaper, Entry(8), 20, 5);
  EXPECT_EQ(gTreePaper.selectedSpell, 8);
  EXPECT_EQ(gTreePaper.effectText->MarkupText,
            "<EGA(0)>Points needed:<EGA(4)> 1<BR><BR><EGA(0)>Mana:<EGA(4)>  15<BR>")
      << "a mana cost above the base mana in colour 4";
  // The hero has 3 points and the spell costs 1, so it is the mana alone that takes the action
  // away.
  EXPECT_EQ(gTreePaper.addButton->OnClick, nullptr);

  ClickOn(gTreePaper.listPaper, Entry(1), 20, 5);
  // Taken before the click, because the spell's text names 40 gold and 7 wood; learning it must
  // lower the points from 3 to 2 and leave both of these stocks as they are.
  const int32_t money = console->Penize, raw = console->Surovina;
  ClickOn(gTreePaper.mainPaper, gTreePaper.addButton, 10, 5);
  Pass();
  EXPECT_EQ(hero.SpellAvailable[1], 1);
  EXPECT_EQ(hero.Bodu, 2);
  EXPECT_EQ(console->Penize, money) << "money and raw material are shown, not paid";
  EXPECT_EQ(console->Surovina, raw);
  EXPECT_TRUE(gUnitInfoPaper.IsOpen());
  EXPECT_FALSE(gTreePaper.IsOpen());
}

} // namespace
