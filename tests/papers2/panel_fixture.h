// The selection panels' test fixture at 1024 x 768: the main bar built by the script native,
// the rule tables the panels read, units placed and selected through the game's own selection
// (buildings by a click on the map), and the slots, their places and their clicks.
#pragma once

#include "ingame_fixture.h"

#include "Kelmarod/experience.h"
#include "Kelmarod/game.h"
#include "Kelmarod/gtimer.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/propertymap.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/restore.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/spelltype.h"
#include "Kelmarod/town.h"
#include "Kelmarod/upgrade.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/unitmachine.h"
#include "SGO/unitorders.h"
#include "SGO/units.h"
#include "directx/display.h"
#include "main/mainloop.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/cursorset.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/texturewriters.h"
#include "fixtures/video/avifixture.h"
#include "natives/reports.h"
#include "papers2/book.h"
#include "papers2/combutton.h"
#include "papers2/compicture.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/image.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/desktop.h"
#include "papers2/paper.h"
#include "platform/debugoutput.h"
#include "platform/ui/messages.h"
#include "scripting/nativeargs.h"
#include "scripting/language.h"
#include "utils/inputstate.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <tuple>
#include <string>
#include <vector>


namespace paneltest {


// Builds a bitmap of a single flat colour and returns the bytes of the file, ready for
// dir.WriteFile. A solid picture lets a test judge a whole area of the screen by any one pixel
// inside it.
inline std::string Picture(int32_t width, int32_t height, uint32_t colour) {
  fixtures::BmpLayout layout;
  layout.width = width;
  layout.height = height;
  // The product is worked out in int32_t and widened afterwards, so both sizes must be positive
  // and their product must fit; the largest picture here, 1280 x 280, needs 358400 pixels.
  layout.pixels.assign(static_cast<size_t>(width * height), colour);
  return fixtures::WriteBmp(layout);
}

// A colour as the R5G6B5 screen shows it.
inline uint32_t OnScreen(uint32_t rgb) {
  // Keeps the top 5, 6 and 5 bits of red, green and blue and stretches each back to 0..255 with
  // integer division. For 0x404040 red is 8 * 255 / 31 = 65, green is 16 * 255 / 63 = 64 and blue
  // is 65, giving 0x414041, so a screen pixel must be compared with this result and not with the
  // colour written into the picture.
  const uint32_t r = (rgb >> 19 & 31) * 255 / 31, g = (rgb >> 10 & 63) * 255 / 63, b = (rgb >> 3 & 31) * 255 / 31;
  return r << 16 | g << 8 | b;
}

// These three colours stay different after the rounding in OnScreen, so a pixel tells the bare
// bar, the move icon and a house.bmp icon apart.
inline constexpr uint32_t kPanelColour = 0x404040;
inline constexpr uint32_t kMoveIconColour = 0x20C020;
inline constexpr uint32_t kBuildingIconColour = 0xC02020;
// The bars' frames are clear, their fill opaque green in ARGB 4444.
inline constexpr int32_t kBarFrameWidth = 313;
inline constexpr uint16_t kFillPixel = 0xF0F0;
// The same green as kFillPixel with each 4-bit channel widened to 8 bits. Channels that are 0 or
// 255 pass through OnScreen unchanged.
inline constexpr uint32_t kFillColour = 0x00FF00;
// The active-spell film: opaque blue in ARGB 4444.
inline constexpr uint16_t kOverlayPixel = 0xF00F;
inline constexpr uint32_t kOverlayColour = 0x0000FF;

// The texts of the language file the tests load.
inline constexpr const char* kLanguage = "lnPresun=&Move\n"
                                  "lhPresun=Move the selected units\n"
                                  "lrPresun=Click where to go\n"
                                  "lnObrana=&Defend\n"
                                  "lhObrana=Hold the ground\n"
                                  "lnPatrol=&Patrol\n"
                                  "lCena=Price\n"
                                  "lZl=gold\n"
                                  "lDrevo=Wood\n"
                                  "lKosti=Bones\n"
                                  "lZelezo=Iron\n"
                                  "lKorinky=Roots\n"
                                  "lPopulace=People\n"
                                  "lLPostavViceDomu=Build more houses\n"
                                  "lMana=Mana\n"
                                  "lLevel=Level\n"
                                  "lMusisPostavit=First build\n"
                                  "lNesmiBytPostaven=Not with\n"
                                  "lMusisVynalezt=First research\n"
                                  "lLimitJednotekVycerpan=No more units\n"
                                  "lMusisMitVesnici=Needs a village\n"
                                  "lMusisMitMesto=Needs a town\n"
                                  "lUtok=Attack\n"
                                  "lObrana=Defence\n"
                                  "lZivotu=Lives\n"
                                  "lRychlost=Speed\n"
                                  "lDostrel=Range\n"
                                  "lZviratum=Animals\n"
                                  "lHumanoidum=Humans\n"
                                  "lProtiStrelam=vs shots\n"
                                  "lPostavitOnlyOne=Only one\n"
                                  "lVylepsiVsechny=Upgrades all\n"
                                  "lStrelce=Archers\n"
                                  "lVojaky=Soldiers\n"
                                  "lZadejCiloveMistoProSeslaiKouzla=Choose the target\n";

// The game's rule tables that the fixture's map does not keep aside, given back at the end.
struct KeptTables {
  // The initialisers do the saving: constructing the object copies the counts and moves the tables
  // out, which leaves the pointers in gGame null while the counts there keep their old values
  // until SetUp replaces them.
  int32_t heroCount = gGame.HeroTypeCount;
  std::unique_ptr<cRefPtr<cHeroType>[]> heroes = std::move(gGame.HeroTypes);
  int32_t itemCount = gGame.ItemTypeCount;
  std::unique_ptr<cRefPtr<cItemType>[]> items = std::move(gGame.ItemTypes);
  int32_t upgradeCount = gGame.UpgradeTypeCount;
  std::unique_ptr<cRefPtr<cUpgradeType>[]> upgrades = std::move(gGame.UpgradeTypes);
  int32_t perkCount = gGame.PerkTypeCount;
  std::unique_ptr<cRefPtr<cPerkType>[]> perks = std::move(gGame.PerkTypes);
  int32_t restoreCount = gGame.RestoreTypeCount;
  std::unique_ptr<cRefPtr<cRestoreType>[]> restores = std::move(gGame.RestoreTypes);
  // SetUp below builds no new table for this one, so a test that wants influence rows of its own
  // can make them with MakeTable; the destructor puts the old table back either way.
  int32_t influenceCount = gGame.VlivTypeCount;
  std::unique_ptr<cRefPtr<cVlivType>[]> influences = std::move(gGame.VlivTypes);
  // Copied and not moved, as are the map flags, so a test starts with the values that were in
  // force and may change them freely.
  std::vector<sExperienceLevel> levels = ExperienceLevels;
  int32_t mapFlags = gGame.MapFlags;
  // Each move assignment also frees the table the test was using. A further global table replaced
  // in SetUp needs both a member above and a line here, unless the map fixture already keeps it,
  // or its rows would leak into the next test.
  ~KeptTables() {
    gGame.VlivTypeCount = influenceCount;
    gGame.VlivTypes = std::move(influences);
    ExperienceLevels = levels;
    gGame.HeroTypeCount = heroCount;
    gGame.HeroTypes = std::move(heroes);
    gGame.ItemTypeCount = itemCount;
    gGame.ItemTypes = std::move(items);
    gGame.UpgradeTypeCount = upgradeCount;
    gGame.UpgradeTypes = std::move(upgrades);
    gGame.PerkTypeCount = perkCount;
    gGame.PerkTypes = std::move(perks);
    gGame.RestoreTypeCount = restoreCount;
    gGame.RestoreTypes = std::move(restores);
    gGame.MapFlags = mapFlags;
  }
};

// Replaces a rule table with default-built rows. The array has n + 1 entries and all of them are
// filled, so an id equal to the count can still be indexed: for 25 restores the rows are 0 to 25
// and the count is 25.
template <typename Row> void MakeTable(std::unique_ptr<cRefPtr<Row>[]>& rows, int32_t& count, int32_t n) {
  count = n;
  rows = std::make_unique<cRefPtr<Row>[]>(static_cast<size_t>(n + 1));
  for (int32_t id = 0; id <= n; ++id)
    rows[id] = AdoptRef(new Row);
}

// A test normally calls ShowBar, places units with Soldier or Building, selects them with Select
// or ClickCell, then reads the panel through Grid or SlotAt and presses its buttons with
// ClickSlot. SetUp prepares the files and tables but does not bring up the bar, so the panel
// helpers have nothing to work on before ShowBar.
class InGamePanelTest : public InGameTest {
protected:
  using InGameTest::InGameTest;
  // These values serve as the table counts, and the arrays indexed by id are made one entry
  // larger.
  static constexpr int32_t kBuildingTypes = 200;
  static constexpr int32_t kSpells = 43;
  static constexpr int32_t kPerks = 6;
  static constexpr int32_t kUpgrades = 220;
  static constexpr int32_t kRestores = 25;
  static constexpr int32_t kHeroes = 6;

  ScreenSize Screen() const override { return {1024, 768}; }

  // The order matters: the files are written first so that the base fixture starts with them in
  // place, and the tables come after it because they are filled through the map and the console
  // player. Writing before the base SetUp relies on dir being usable as soon as the fixture is
  // constructed.
  void SetUp() override {
    const std::string folder = "script/1280x1024/";
    dir.WriteFile(folder + "human1.bmp", Picture(1280, 80, 0x2080C0));
    dir.WriteFile(folder + "human2.bmp", Picture(1280, 280, kPanelColour));
    for (const char* button : {"-speed0.bmp", "-speed1.bmp", "-menu0.bmp", "-menu1.bmp"})
      dir.WriteFile(folder + "human" + button, Picture(40, 30, 0x808080));
    dir.WriteFile("pictures/den-noc.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 48)));
    dir.WriteFile("pictures/ksichtis.avi", fixtures::WriteAvi(fixtures::RawAvi(8, 8, 24, 12)));
    // Every icon the panels show.
    for (const char* icon : {"arrow", "attack", "Obrana", "Patrol", "info", "work", "postavit", "postavit2",
                             "Okupation", "Convertion", "Vylodit", "cancel", "navrh-jednotky"})
      dir.WriteFile(std::string("script/ikony/") + icon + ".bmp", Picture(66, 66, 0x606060));
    // The one order icon with a colour of its own; the others are the same grey, so a pixel can
    // confirm this icon but not tell the rest apart.
    dir.WriteFile("script/ikony/presun.bmp", Picture(66, 66, kMoveIconColour));
    // The building panel's icons, frames, bars and pictures.
    for (const char* icon : {"point", "UtocneCislo", "Populace", "Kosti", "Zelezo", "Zlato", "ObranneCislo"})
      dir.WriteFile(std::string("script/ikony/") + icon + ".bmp", Picture(55, 55, 0x505050));
    dir.WriteFile("PICTURES/vliv/pozorovatel.bmp", Picture(55, 55, 0x505050));
    // Pixels of value 0 have no alpha, so the frames are invisible and whatever lies under them
    // can be read from the screen.
    for (const char* frame : {"ramecek", "ramecek2"})
      dir.WriteFile(std::string("script/ikony/") + frame + ".dds",
                    fixtures::WriteDds16(55, 55, true, std::vector<uint16_t>(55 * 55, 0)));
    for (const char* frame : {"progress-zkusenost", "progress-vycvik"})
      dir.WriteFile(std::string("script/progress/") + frame + ".dds",
                    fixtures::WriteDds16(kBarFrameWidth, 40, true, std::vector<uint16_t>(kBarFrameWidth * 40, 0)));
    for (const char* frame : {"progress-mana"})
      dir.WriteFile(std::string("script/progress/") + frame + ".dds",
                    fixtures::WriteDds16(kBarFrameWidth, 36, true, std::vector<uint16_t>(kBarFrameWidth * 36, 0)));
    // These fills and the two written below share one green, so a pixel shows how far a bar is
    // filled but not which fill picture was used.
    for (const char* fill : {"fialova", "modra"})
      dir.WriteFile(std::string("script/progress/") + fill + ".dds",
                    fixtures::WriteDds16(64, 16, true, std::vector<uint16_t>(64 * 16, kFillPixel)));
    dir.WriteFile("script/ikony/Vlivy.dds", fixtures::WriteDds16(70, 70, true, std::vector<uint16_t>(70 * 70, 0)));
    dir.WriteFile("script/progress/zelena.dds", fixtures::WriteDds16(64, 16, true, std::vector<uint16_t>(64 * 16, kFillPixel)));
    dir.WriteFile("script/progress/oranzova.dds", fixtures::WriteDds16(64, 16, true, std::vector<uint16_t>(64 * 16, kFillPixel)));
    for (const char* picture : {"hromadna-vyroba", "progres-up", "progres-down"})
      dir.WriteFile(std::string("script/image/") + picture + ".dds",
                    fixtures::WriteDds16(32, 8, true, std::vector<uint16_t>(32 * 8, 0)));
    dir.WriteFile("PICTURES/house.bmp", Picture(66, 66, kBuildingIconColour));
    // The film is 66 wide and 66 * 33 = 2178 high, 33 square frames one under another. They are
    // all the same blue, so a test need not know which frame is showing.
    dir.WriteFile("script/image/aktivni-kouzlo.dds",
                  fixtures::WriteDds16(66, 66 * 33, true, std::vector<uint16_t>(66 * 66 * 33, kOverlayPixel)));
    fixtures::WriteCursorSet(dir);
    // The names table gets its two columns but no records.
    fixtures::DbfBuilder names;
    names.AddField("NAME", 'C', 31).AddField("TYP_RACE", 'N', 2);
    names.Write(dir.File("DATA/names.dbf"));
    dir.WriteFile("DATA/panel.txt", kLanguage);
    InGameTest::SetUp();
    ShowWorld();
    // Texts loaded earlier are dropped first, so the labels and hints come from kLanguage.
    gLang.Free();
    gLang.Load("DATA/panel.txt", false);

    // The rule tables: ids up to 199 building types, 42 spells, 5 perks, 219 upgrades, 24
    // restores and 5 heroes.
    gGame.BuildingTypeCount = kBuildingTypes;
    // The entries start out null. BuildingType() defines a row on first use, so a test has to go
    // through it, or through Building(), before reading a type from the table.
    gGame.BuildingTypes = std::make_unique<cRefPtr<cBuildingType>[]>(kBuildingTypes + 1);
    // Stops below kSpells, so ids 1 to 42 are defined, while the arrays indexed by spell have 44
    // entries.
    for (int32_t id = 1; id < kSpells; ++id)
      map.DefineSpell(id, id);
    MakeTable(gGame.PerkTypes, gGame.PerkTypeCount, kPerks);
    MakeTable(gGame.UpgradeTypes, gGame.UpgradeTypeCount, kUpgrades);
    MakeTable(gGame.RestoreTypes, gGame.RestoreTypeCount, kRestores);
    MakeTable(gGame.HeroTypes, gGame.HeroTypeCount, kHeroes);
    MakeTable(gGame.ItemTypes, gGame.ItemTypeCount, 10);
    // The console player, person type 1 and the building types all point to this same humans
    // object. The elves are attached to nothing here and are there for a test that needs a second
    // race.
    humans.Id = 1;
    elves.Id = 4;
    console->Race = &humans;
    // Enough for modest prices; a test about an order that cannot be paid for has to lower these
    // or raise the price.
    console->Penize = 1000;
    console->Surovina = 1000;
    console->BuildStates.Allocate(kBuildingTypes + 1);
    console->PersonStates.Allocate(fixtures::TestMap::kPersonTypes + 1);
    console->SpellStates.Allocate(kSpells + 1);
    console->UpgradeStates.Allocate(kUpgrades + 1);
    // Person type 1 is the one prepared here, and it is the default of Soldier(). A test that
    // passes another type has to fill in that row's race, name and icon itself.
    map.PersonRow(1)->Race = &humans;
    map.PersonRow(1)->Name = "Footman";
    map.PersonRow(1)->IkonFile = "house.bmp";
    // Spells, restores, upgrades, buildings and person type 1 share one icon picture, so it is the
    // kind and id in Grid(), not the colour, that tell their buttons apart.
    for (int32_t id = 1; id < kSpells; ++id)
      gGame.SpellTypes[id]->IkonFile = "house.bmp";
    // MakeTable leaves the rows without ids, so they are numbered here, from 1 up to and including
    // the count. The perk, hero and item rows stay as constructed.
    for (int32_t id = 1; id <= kRestores; ++id) {
      gGame.RestoreTypes[id]->Id = id;
      gGame.RestoreTypes[id]->IkonFile = "house.bmp";
    }
    for (int32_t id = 1; id <= kUpgrades; ++id) {
      gGame.UpgradeTypes[id]->Id = id;
      gGame.UpgradeTypes[id]->IkonFile = "house.bmp";
    }
    // With the clock well above zero, a test can set a start time up to 1000 back without going
    // negative.
    gGame.Timers.GameSecondClock = 1000;
  }
  // The desktop, selection, reports and texts are globals that outlive the test, so they are
  // cleared by hand before the base fixture shuts down. The rule tables go back later, when the
  // kept member is destroyed, and so are still in place during this whole function.
  void TearDown() override {
    gDesktop->Reset();
    gGame.Overlay.CommandMode = 0;
    gGame.Overlay.Selection.clear();
    gGame.BuildingSelected = 0;
    gGameReports.Clear();
    gLang.Free();
    InGameTest::TearDown();
  }

  // Counts each pass as 10 ms and rounds up: 25 ms takes three passes, 0 takes none.
  void RunFor(uint32_t ms) {
    for (uint32_t spent = 0; spent < ms; spent += 10)
      Pass();
  }
  // Takes a statement without its closing semicolon and drops the result. LoadScript replaces the
  // fixture's current script, so the old one is held and put back, and a test's own script stays
  // loaded across the call.
  void Call(const std::string& statement) {
    cRefPtr<ScriptScript> kept = script;
    LoadScript("function Run() { " + statement + "; return 0; }\n");
    CallScript("Run");
    script = kept;
  }
  // The human main bar, slid in.
  void ShowBar() {
    Call("DesktopInit(1, 1)");
    // Sixty passes, time for the bar to reach its place; clicking earlier could miss, since the
    // buttons move with it.
    RunFor(600);
  }

  // A soldier of the player with the spell and perk arrays of the tables.
  cUnit& Soldier(int32_t slot, int32_t x, int32_t y, int32_t owner = 1, int32_t personType = 1) {
    cUnit& unit = AddSoldier(slot, x, y, owner);
    cSoldier& soldier = *unit.soldier;
    soldier.PersonRow = map.PersonRow(personType);
    soldier.SpellCount = kSpells + 1;
    // make_unique zeroes both arrays, so the soldier starts with no spell or perk until the test
    // sets the entry for its id.
    soldier.SpellAvailable = std::make_unique<int32_t[]>(kSpells + 1);
    soldier.PerkCount = kPerks + 1;
    soldier.Perks = std::make_unique<int32_t[]>(kPerks + 1);
    // Property 2 stands at 35 now against a base of 120, so a panel that showed the wrong one of
    // the two would be noticed.
    soldier.CurrentProps.properties[2] = 35;
    soldier.BaseProps.properties[2] = 120;
    soldier.CurrentProps.properties[0] = 5;
    return unit;
  }
  // A finished building of the type in town 1, and its click on the map.
  cUnit& Building(int32_t slot, int32_t x, int32_t y, int32_t type) {
    cUnit& unit = AddBuilding(slot, x, y, 1);
    cBuildingType& row = BuildingType(type);
    unit.building->buildingType = &row;
    unit.building->unit = &unit;
    // The counter is copied from the type's build time at this moment, so a test that changes Doba
    // should do it before placing the building, or raising it would leave the building unfinished.
    unit.building->info[0].buildCounter = row.Doba;
    unit.building->info[0].hitPoints = 300;
    // The row is shared, so this sets the full hit points for every building of the type and
    // overwrites a value the test gave it earlier. The building itself is left damaged, at 300 of
    // 400.
    row.Zivotu = 400;
    // Set by hand so that the building counts as seen, with one of its cells in view, without
    // waiting for the game to work that out.
    unit.seen = 1;
    unit.visibleFootprintCells = 1;
    return unit;
  }
  cBuildingType& BuildingType(int32_t id) {
    // Defines the row when the entry is empty or carries another id; later calls return the same
    // row with any changes the test made to it. The id must lie within the table, 0 to 200. Type
    // 12 gets the short name "&House 12" and the name "House 12".
    if (!gGame.BuildingTypes[id] || gGame.BuildingTypes[id]->Id != id) {
      cBuildingType& row = map.DefineBuildingType(id, nullptr);
      row.Race = &humans;
      row.IkonFile = "house.bmp";
      row.ShortName = "&House " + std::to_string(id);
      row.Name = "House " + std::to_string(id);
    }
    return *gGame.BuildingTypes[id];
  }
  // Passes true with the first slot and false with the rest, so {3, 5} becomes SelectUnit(3, true)
  // and SelectUnit(5, false). An empty list makes no selection call at all. The closing pass gives
  // the desktop a chance to react before the panel is read.
  void Select(std::initializer_list<int32_t> slots) {
    bool first = true;
    for (int32_t slot : slots) {
      gGame.SelectUnit(slot, first);
      first = false;
    }
    Pass();
  }
  // A click on the map cell with the left button.
  void ClickCell(int32_t x, int32_t y) {
    float px = 0, py = 0;
    // Fills px and py by reference. The cell has to be in view and clear of the bars, since the
    // click goes to whatever is at that screen point.
    gWorld.MapToScreen(x, y, 0, 0, px, py);
    Click(static_cast<int32_t>(px), static_cast<int32_t>(py));
    Pass();
  }

  // Null when no panel is up, which PanelName reports as "none" and Grid as "no panel".
  cBookMan* Panel() const { return gDesktop->currentPanel; }
  std::string PanelName() const { return Panel() != nullptr ? Panel()->GetName() : "none"; }
  // The slots row by row, "kind:id" for a button and "." for an empty place.
  std::string Grid() const {
    if (Panel() == nullptr)
      return "no panel";
    std::string text;
    for (int32_t row = 0; row < cBookMan::kRows; ++row) {
      if (row != 0)
        text += " / ";
      for (int32_t column = 0; column < cBookMan::kColumns; ++column) {
        // The slots are stored column by column, three to a column, while the text is built row by
        // row: column 2, row 1 is slot 7. Rows are separated by " / ", so a lone button of kind 1
        // and id 5 in the first place gives a text that starts with "1:5 .".
        const sBookManSlot& slot = Panel()->slots[3 * column + row];
        if (column != 0)
          text += " ";
        text += slot.button != nullptr ? std::to_string(slot.kind) + ":" + std::to_string(slot.id) : ".";
      }
    }
    return text;
  }
  // Refers to the live slot of the panel current at the time of the call, so a panel must be up,
  // and the reference should be fetched again after the selection changes.
  sBookManSlot& SlotAt(int32_t column, int32_t row) const { return Panel()->slots[3 * column + row]; }
  // The screen point inside the slot's button: the panel paper is scaled from its layout size.
  std::pair<int32_t, int32_t> SlotPoint(int32_t column, int32_t row, int32_t dx = 30, int32_t dy = 30) const {
    const cPaper* paper = gDesktop->PanelPaper();
    // The ratio of the size on screen to the layout size; the two axes are worked out separately.
    const float sx = static_cast<float>(paper->displayWidth) / static_cast<float>(paper->NativeWidth());
    const float sy = static_cast<float>(paper->displayHeight) / static_cast<float>(paper->NativeHeight());
    // The grid holds the column x positions from index 0 and the row y positions from index 4,
    // both in layout units. The offset is added before scaling: a column at 100 with dx 30 and a
    // scale of 0.8 lands 104 pixels right of the paper's left edge.
    return {paper->x + static_cast<int32_t>(static_cast<float>(gDesktop->orderButtonGrid[column] + dx) * sx),
            paper->y + static_cast<int32_t>(static_cast<float>(gDesktop->orderButtonGrid[4 + row] + dy) * sy)};
  }
  // Does not check that the place holds a button, and unlike ClickCell adds no pass of its own
  // after the click.
  void ClickSlot(int32_t column, int32_t row, int32_t button = 0) {
    const auto point = SlotPoint(column, row);
    Click(point.first, point.second, button);
  }

  cRaceType humans, elves;
  // Declared after the races so that it is destroyed before them: the test's tables are released
  // while the race objects their rows may point to still exist.
  KeptTables kept;
};

} // namespace paneltest
