// The campaign and episode papers at 1024 x 768, opened by a script through the natives, with
// clicks, hovering and keys through the main loop's idle passes. The project's "globfunc.scr" of
// the test records every choice handed to it as a tip of the notes list.
#include "ingame_fixture.h"

#include "Kelmarod/notes.h"
#include "directx/display.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/cursorset.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/nativecalls.h"
#include "fixtures/texturewriters.h"
#include "fixtures/video/avifixture.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/interface/campaignpaper.h"
#include "papers2/paper.h"
#include "platform/ui/messages.h"
#include "scripting/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Picture(int32_t width, int32_t height, uint32_t colour) {
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.pixels.assign(static_cast<size_t>(width * height), colour);
  return fixtures::WriteBmp(layout);
}

const char* const kLanguage = "lZpet=Back\n"
                              "lEpozida0=&Dawn\n"
                              "lEpozida1=&Hills\n"
                              "lEpozida2=Ri&ver\n"
                              "lEpozida3=Forest\n"
                              "lEpozida4=&Towers\n";

// Each choice the papers hand on leaves a tip named after the function.
const char* const kGlobalScript =
    "function PaperSinglePlayer() { AddTip(\"PaperSinglePlayer\", \"\"); return 0; }\n"
    "function VyberMapy() { AddTip(\"VyberMapy\", \"\"); return 0; }\n"
    "function Epizoda2() { AddTip(\"Epizoda2\", \"\"); return 0; }\n"
    "function RunMapLevel(map) { AddTip(\"RunMapLevel\", map + 1); return 0; }\n";

// The opening script keeps the paper objects the natives give, as a menu script does.
const char* const kMenuScript = "variable kept;\n"
                                "variable second;\n"
                                "function Campaign(e) { kept := CampaignPaper(e); return 0; }\n"
                                "function Episode(e, n) { kept := EpizodePaper(e, n); return 0; }\n"
                                "function Map(label, value) { AddMap(label, value); return 0; }\n"
                                "function Twice() { kept := CampaignPaper(1); second := CampaignPaper(2); return 0; }\n";

constexpr int32_t kCampaignWidth = 800, kCampaignHeight = 560;
constexpr int32_t kTileWidth = 206, kTileHeight = 230;

class CampaignPaperTest : public InGameTest {
protected:
  ScreenSize Screen() const override { return {1024, 768}; }

  void SetUp() override {
    dir.WriteFile("script/image/campaign.bmp", Picture(kCampaignWidth, kCampaignHeight, 0x203040));
    dir.WriteFile("script/image/kampan0.dds",
                  fixtures::WriteDds16(kTileWidth, kTileHeight, true, std::vector<uint16_t>(kTileWidth * kTileHeight, 0)));
    dir.WriteFile("script/image/kampan1.dds",
                  fixtures::WriteDds16(kTileWidth, kTileHeight, true, std::vector<uint16_t>(kTileWidth * kTileHeight, 0)));
    // Three frames of 40: the menu buttons are 40 high.
    dir.WriteFile("script/image/button4.dds",
                  fixtures::WriteDds16(60, 120, false, std::vector<uint16_t>(60 * 120, 0x07E0)));
    dir.WriteFile("pictures/ksichtis.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 12)));
    fixtures::DbfBuilder faces;
    faces.AddField("FILENAME", 'C', 40).AddField("XICHT_POS", 'N', 6).AddField("XICHT_FPS", 'N', 4).AddField("XICHT_LEN", 'N', 4);
    faces.Write(dir.File("DATA/ksichtis.dbf"));
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write(dir.File("DATA/names.dbf"));
    dir.WriteFile("DATA/campaign.txt", kLanguage);
    dir.WriteFile("globfunc.scr", kGlobalScript);
    fixtures::WriteCursorSet(dir);
    InGameTest::SetUp();
    gLang.Load("DATA/campaign.txt", false);
    LoadScript(kMenuScript);
  }
  void TearDown() override {
    CampaignPaper::Close();
    Pass();
    gNotes.Reset();
    InGameTest::TearDown();
  }

  static cPaper* Open() { return CampaignPaper::OpenPaper(); }
  static std::vector<cComButton*> Buttons(const cPaper& paper) {
    std::vector<cComButton*> buttons;
    for (cComBase* e = paper.firstElement; e != nullptr; e = e->next)
      if (auto* button = dynamic_cast<cComButton*>(e); button != nullptr && !button->deletePending)
        buttons.push_back(button);
    return buttons;
  }
  // The names the global script was handed, in order.
  static std::vector<std::string> Choices() {
    std::vector<std::string> names;
    for (const cNote* note = gNotes.infoList.get(); note != nullptr; note = note->next.get())
      names.push_back(note->caption + (note->text.empty() ? "" : "(" + note->text + ")"));
    return names;
  }
  void ClickButton(const cPaper& paper, const cComButton& button) {
    Click(paper.x + button.x + button.Width / 2, paper.y + button.y + button.Height / 2);
  }
  static std::string NormalLabel(const cComButton& tile) {
    for (cComBase* child : tile.NormalChildren)
      if (auto* text = dynamic_cast<cComText*>(child))
        return text->MarkupText;
    return "?";
  }
};

TEST_F(CampaignPaperTest, LockedTilesAreGreyAndDarkAndOnlyBackWorks) {
  CallScript("Campaign", {fixtures::Int(-1)});
  cPaper* paper = Open();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->x, (1024 - kCampaignWidth) / 2);
  EXPECT_EQ(paper->y, (768 - kCampaignHeight) / 2);
  EXPECT_NE(paper->flags & kPaperPausing, 0u);
  const std::vector<cComButton*> buttons = Buttons(*paper);
  ASSERT_EQ(buttons.size(), 7u);
  const int32_t places[6][2] = {{46, 45}, {288, 40}, {529, 45}, {46, 295}, {288, 255}, {529, 295}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(buttons[i]->x, places[i][0]) << i;
    EXPECT_EQ(buttons[i]->y, places[i][1]) << i;
    EXPECT_EQ(buttons[i]->Width, kTileWidth);
    EXPECT_EQ(buttons[i]->OnClick, nullptr) << i;
  }
  // Grey labels with the hot letter in brown; a label without "&" as it is, a missing text as
  // its key.
  EXPECT_EQ(NormalLabel(*buttons[0]), "<EGA(7)><EGA(6)>D<EGA(7)>awn");
  EXPECT_EQ(NormalLabel(*buttons[3]), "Forest");
  EXPECT_EQ(NormalLabel(*buttons[5]), "lEpozida5");
  EXPECT_EQ(buttons[0]->HotKeys[0], 'D');
  // A click on a locked tile does nothing; the back button closes and hands on.
  ClickButton(*paper, *buttons[1]);
  EXPECT_EQ(Open(), paper);
  EXPECT_TRUE(Choices().empty());
  EXPECT_EQ(buttons[6]->x, 260);
  EXPECT_EQ(buttons[6]->y, 480);
  ClickButton(*paper, *buttons[6]);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"PaperSinglePlayer"}));
}

TEST_F(CampaignPaperTest, ALockedFaceIsDarkerThanAReachableOne) {
  CallScript("Campaign", {fixtures::Int(0)});
  cPaper* paper = Open();
  ASSERT_NE(paper, nullptr);
  for (int i = 0; i < 3; ++i)
    Pass();
  DrawDesktop();
  const auto faceAt = [&](int tile) {
    const int32_t places[2][2] = {{46, 45}, {288, 40}};
    return ScreenPixel(paper->x + places[tile][0] + 35 + 68, paper->y + places[tile][1] + 35 + 73);
  };
  const uint32_t open = faceAt(0), locked = faceAt(1);
  const auto sum = [](uint32_t rgb) { return (rgb >> 16 & 255) + (rgb >> 8 & 255) + (rgb & 255); };
  EXPECT_GT(sum(open), 0u);
  // Black at opacity 200 leaves about a fifth of the face.
  EXPECT_LT(sum(locked) * 3, sum(open)) << std::hex << open << " " << locked;
}

TEST_F(CampaignPaperTest, AReachableEpisodeHandsItsFunctionOnAndItsFacePlaysWhileHovered) {
  CallScript("Campaign", {fixtures::Int(2)});
  cPaper* paper = Open();
  ASSERT_NE(paper, nullptr);
  const std::vector<cComButton*> buttons = Buttons(*paper);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(buttons[i]->OnClick != nullptr, i <= 2) << i;
  EXPECT_EQ(NormalLabel(*buttons[2]), "<EGA(15)>Ri<EGA(14)>v<EGA(15)>er");
  // Hovering the tile plays its face; leaving stops it.
  const auto* tile = static_cast<const EpisodeTile*>(buttons[0]->UserData);
  ASSERT_NE(tile, nullptr);
  ASSERT_NE(tile->face, nullptr);
  EXPECT_EQ(tile->face->Paused, 1);
  Mouse(platform::WM_MOUSEMOVE, 0, paper->x + 100, paper->y + 100);
  EXPECT_EQ(tile->face->Paused, 0);
  EXPECT_EQ(tile->face->direct, 1);
  Mouse(platform::WM_MOUSEMOVE, 0, paper->x + 400, paper->y + 500);
  EXPECT_EQ(tile->face->Paused, 1);
  EXPECT_EQ(tile->face->direct, 0);
  // Episode 2 closes the paper and calls Epizoda2.
  ClickButton(*paper, *buttons[2]);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"Epizoda2"}));
}

TEST_F(CampaignPaperTest, TheEpisodePaperFillsItsRowsAndHandsOnTheMapNumber) {
  CallScript("Episode", {fixtures::Int(2), fixtures::Int(3)});
  cPaper* paper = Open();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->NativeWidth(), 630);
  EXPECT_EQ(paper->NativeHeight(), 510);
  for (const char* label : {"First", "Second", "Third"})
    CallScript("Map", {fixtures::Text(label), fixtures::Text(std::string(label) == "Second" ? "7" : "1")});
  const std::vector<cComButton*> buttons = Buttons(*paper);
  ASSERT_EQ(buttons.size(), 4u);
  // Row step (510 - 80) / 4 = 107; the first row at 107 - 20 + 40; the back button beside the
  // last row.
  EXPECT_EQ((std::vector<int32_t>{buttons[1]->x, buttons[1]->y, buttons[2]->y, buttons[3]->y}),
            (std::vector<int32_t>{320, 127, 234, 341}));
  EXPECT_EQ(buttons[0]->x, 50);
  EXPECT_EQ(buttons[0]->y, 341);
  // The title without its "&".
  bool titled = false;
  for (cComBase* e = paper->firstElement; e != nullptr; e = e->next)
    if (auto* text = dynamic_cast<cComText*>(e))
      titled = titled || text->MarkupText == "River";
  EXPECT_TRUE(titled);
  // The second map's button hands 7 to RunMapLevel as an Integer (the script adds 1).
  ClickButton(*paper, *buttons[2]);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Choices(), (std::vector<std::string>{"RunMapLevel(8)"}));
  // Escape presses the back button.
  CallScript("Episode", {fixtures::Int(0), fixtures::Int(1)});
  ASSERT_NE(Open(), nullptr);
  Key(platform::VK_ESCAPE, 27);
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(Choices().back(), "VyberMapy");
}

TEST_F(CampaignPaperTest, BadRowCountsMapsWithoutAPaperAndASecondPaperAreSafe) {
  // No paper: AddMap does nothing.
  CallScript("Map", {fixtures::Text("Nowhere"), fixtures::Int(1)});
  EXPECT_EQ(Open(), nullptr);
  // A row count of -1 lays out as one row.
  CallScript("Episode", {fixtures::Int(1), fixtures::Int(-1)});
  cPaper* paper = Open();
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(Buttons(*paper)[0]->y, (510 - 80) / 2 - 20 + 40);
  // A second campaign paper closes the first.
  CallScript("Twice");
  cPaper* second = Open();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, paper);
  EXPECT_EQ(paper->closeRequest, 1);
  int32_t open = 0;
  Pass();
  for (cPaper* p = gBook.firstPaper; p != nullptr; p = p->next)
    open += p->closeRequest == 0 && (p->flags & kPaperPausing) != 0;
  EXPECT_EQ(open, 1);
}

} // namespace
