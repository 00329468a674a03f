// A game of skirmish1 on the built default content, played in this process through the program's
// own start-up and main loop: the headless backend plays the input, given a part at a time as a
// player would answer what the game shows, and the test reads the game between the loop's turns.
#include "fixtures/buildpaths.h"
#include "fixtures/checkpointfiles.h"
#include "fixtures/contentinput.h"
#include "fixtures/contentlogs.h"
#include "fixtures/programrun.h"
#include "fixtures/sanitizer.h"
#include "fixtures/tempdir.h"

#include "Kelmarod/game.h"
#include "Kelmarod/herotype.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/player.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/soldier.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efects.h"
#include "SGO/sgo.h"
#include "SGO/unithandle.h"
#include "SGO/units.h"
#include "SGO/worlddraw.h"
#include "papers2/book.h"
#include "papers2/combase.h"
#include "papers2/combutton.h"
#include "papers2/commovie.h"
#include "papers2/comtext.h"
#include "papers2/hintbox.h"
#include "papers2/interface/bookman.h"
#include "papers2/interface/bookmanrows.h"
#include "papers2/interface/desktop.h"
#include "papers2/interface/treepaper.h"
#include "papers2/interface/unitdesigner.h"
#include "papers2/interface/unitinfopaper.h"
#include "papers2/paper.h"
#include "main/mainloop.h"
#include "main/startup.h"
#include "natives/reports.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "platform/ui/inputscript.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "scripting/nativeargs.h"
#include "sound/sounddevice.h"
#include "sound/soundeffects.h"
#include "utils/dbgsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skirmishgame_tests {
namespace {

namespace fs = std::filesystem;

// The panel's buttons at 1024 x 768: a worker's first building page, the barracks on it, and the
// barracks' first and second soldier.
constexpr const char* kBuildPage = "765 715";
constexpr const char* kBarracksButton = "838 575";
constexpr const char* kTrainButton = "765 575";
constexpr const char* kSecondTrainButton = "838 575";
// The race 1 barracks, its soldiers, and the computer player's town hall (race 2).
constexpr int32_t kBarracks = 23, kSoldier = 63, kArcher = 64, kOwnHall = 21, kComputerHall = 25;
// The in-game menu's "Save" and "Load", the Save paper's "Save" and the Load paper's first saved
// game: every paper of the menus stands at (312, 204).
constexpr const char* kMenuSave = "508 312";
constexpr const char* kMenuLoad = "508 352";
constexpr const char* kPaperSave = "668 282";
constexpr const char* kFirstSavedGame = "423 287";

class SkirmishGame : public testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(buildpaths::kContentPack, dir.File("mok.dat"));
    fixtures::WritePlayerProfile(dir.Path());
    fs::create_directories(dir.File("SCRIPT/maps"));
    previous = fs::current_path();
    fs::current_path(dir.Path());
    dir.WriteFile("input.txt", "");
    ::setenv("MOK_VIDEO", "null", 1);
    ::setenv("MOK_AUDIO", "null", 1);
    ::setenv("MOK_CLOCK", "step:10", 1);
    ::setenv("MOK_REGISTRY", dir.File("registry.reg").c_str(), 1);
    ::setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(previous);
    ::unsetenv("MOK_SYNC_FILES");
  }

  // The start-up as the program runs it, up to the main loop. The input written for the run
  // follows a key that skips the start's videos (fixtures::kSkipIntro).
  void Start(std::string commandLine) {
    dir.WriteFile("input.txt", fixtures::kSkipIntro + dir.ReadFile("input.txt"));
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const std::optional<int> early = StartUp(nullptr, line.data(), 1);
    ASSERT_FALSE(early.has_value()) << "the start-up ended with " << *early;
    BeginMainLoop();
  }
  static platform::NullBackend& Backend() {
    return dynamic_cast<platform::NullBackend&>(platform::CurrentWindowBackend());
  }
  // Input from now on, in the input script's lines: each part after the one before.
  void Play(std::initializer_list<std::string> parts) {
    for (const std::string& text : parts) {
      platform::InputScript script;
      std::string error;
      ASSERT_TRUE(platform::ParseInputScript(text, &script, &error)) << error;
      Backend().PlayFromNow(script);
    }
  }
  void Play(const std::string& text) { Play({text}); }
  // Turns of the main loop until the condition holds or the clock has moved on by the time
  // given; false when the program quit first. The condition is looked at between turns.
  bool RunUntil(const std::function<bool()>& done, uint32_t ms) {
    const uint32_t end = platform::PreciseMs() + ms;
    while (!done()) {
      if (static_cast<int32_t>(platform::PreciseMs() - end) >= 0)
        return false;
      if (RunMainLoopTurn(&exitCode)) {
        quit = true;
        return false;
      }
    }
    return true;
  }
  void RunFor(uint32_t ms) { RunUntil([] { return false; }, ms); }
  // The rest of the run: the quit and the shutdown; the exit code.
  int32_t Finish() {
    Play("close\n");
    RunUntil([this] { return quit; }, 60000);
    const int32_t code = RunShutdown(exitCode);
    EXPECT_EQ(fixtures::ScriptErrors(dir.Path()), "");
    for (const std::string& key : fixtures::MissingTexts(dir.Path()))
      ADD_FAILURE() << "the language table lacks " << key;
    return code;
  }

  static int64_t Steps() { return gGame.Timers.MsClock / 40; }
  // The screen point of a cell in the current view, as the input script writes it.
  static std::string At(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    float sx = 0, sy = 0;
    CellToScreen(x, y, 0, 0, sx, sy);
    return std::to_string(static_cast<int>(sx) + dx) + " " + std::to_string(static_cast<int>(sy) + dy);
  }
  static std::string Click(const std::string& point, const char* button = "left") {
    return "at 100 mouse move " + point + "\nat 200 mouse down " + button + "\nat 300 mouse up " + button + "\n";
  }
  // A press of a button of the interface: the mouse rests on it for a few frames first, as a
  // player's does, so that the button has seen the mouse come over it.
  static std::string Press(const std::string& point) {
    return "at 100 mouse move " + point + "\nat 700 mouse down left\nat 800 mouse up left\n";
  }
  // A rectangle dragged from one screen point to another.
  static std::string Drag(const std::string& from, const std::string& to) {
    return "at 100 mouse move " + from + "\nat 200 mouse down left\nat 300 mouse move " + to + "\nat 400 mouse up left\n";
  }
  // The living units of a player: its soldiers of the person type given (0 any), or its buildings
  // of the type given.
  static int32_t Soldiers(int32_t player, int32_t type = 0) {
    int32_t n = 0;
    for (const cUnit& unit : gWorld.objekty.units) {
      const cSoldier* soldier = unit.soldier.Get();
      n += unit.inUse != 0 && unit.IsAlive() && soldier != nullptr && soldier->OwnerPlayer.Get() != nullptr &&
                   soldier->OwnerPlayer.Get()->ID == player && unit.building == nullptr &&
                   (type == 0 || (soldier->PersonRow != nullptr && soldier->PersonRow->Id == type))
               ? 1
               : 0;
    }
    return n;
  }
  static cUnit* Building(int32_t type) {
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.inUse != 0 && unit.IsAlive() && unit.building != nullptr && unit.building->buildingType != nullptr &&
          unit.building->buildingType->Id == type)
        return &unit;
    return nullptr;
  }

  // The worker at (9, 19) alone: its first building page, the barracks, a site by the hall, built
  // by the worker. Built, it has its type's hit points, no more. The raw material just after the
  // barracks was paid goes to rawAfterBarracks.
  void BuildBarracks() {
    Play({Click(At(9, 19)), Click(kBuildPage), Click(kBarracksButton), "at 100 mouse move " + At(15, 13) + "\n",
          Click(At(15, 14))});
    ASSERT_TRUE(RunUntil([] { return Building(kBarracks) != nullptr; }, 5000)) << "no barracks was placed";
    rawAfterBarracks = gGame.PlayerAt(1)->Surovina;
    ASSERT_TRUE(RunUntil([] { return Building(kBarracks)->building->currentInfo->buildPercent == 100; }, 200000))
        << "the barracks stands at " << int(Building(kBarracks)->building->currentInfo->buildPercent) << " %";
    const HouseInfo& built = *Building(kBarracks)->building->currentInfo;
    EXPECT_EQ(built.maxHitPoints, Building(kBarracks)->building->buildingType->Zivotu);
    EXPECT_EQ(built.hitPoints, built.maxHitPoints);
  }

  // A building (the barracks unless another type is given) selected by a click on its picture:
  // on its roof, or, where a person stands in front of the roof (the worker who built it),
  // beside it.
  void SelectBuilding(int32_t type = kBarracks) {
    const cUnit* building = Building(type);
    ASSERT_NE(building, nullptr);
    for (const auto& [dx, dy] : {std::pair{0, -24}, std::pair{0, -40}, std::pair{-24, -16}, std::pair{24, -16}}) {
      Play(Click(At(building->cellX, building->cellY, dx, dy)));
      ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
      RunFor(1000);
      const std::vector<int32_t>& selection = gGame.Overlay.Selection;
      if (selection.size() == 1 && selection.front() == static_cast<int32_t>(building->slotIndex))
        return;
    }
    FAIL() << "no click selected the building " << type;
  }

  // The screen point of an element's middle: a paper shows its native picture scaled to its
  // display size, except for its direct elements.
  static std::pair<int32_t, int32_t> ScreenMiddle(const cComBase& e) {
    const cPaper& paper = *e.paper;
    int32_t x = (e.rect.left + e.rect.right) / 2, y = (e.rect.top + e.rect.bottom) / 2;
    if (!e.direct && paper.NativeWidth() > 0 && paper.NativeHeight() > 0) {
      x = x * paper.displayWidth / paper.NativeWidth();
      y = y * paper.displayHeight / paper.NativeHeight();
    }
    return {paper.x + x, paper.y + y};
  }
  // The mouse rests on every shown element with a hint, on every paper, long enough for the hint
  // to show; the hints found without a name and a description are noted. Answers how many were
  // hovered.
  int32_t HoverEveryHint() {
    struct Spot {
      int32_t x, y;
      const cComBase* element;
    };
    std::vector<Spot> spots;
    for (cPaper* paper = gBook.firstPaper; paper != nullptr; paper = paper->next)
      for (const cComBase* e = paper->firstElement; e != nullptr; e = e->next)
        if (e->hint != nullptr && e->visible != 0 && e->deletePending == 0 && e->rect.Width() > 0 &&
            ScreenMiddle(*e).first >= 0 && ScreenMiddle(*e).first < 1024 && ScreenMiddle(*e).second >= 0 &&
            ScreenMiddle(*e).second < 768)
          spots.push_back({ScreenMiddle(*e).first, ScreenMiddle(*e).second, e});
    for (const Spot& spot : spots) {
      Play("at 100 mouse move " + std::to_string(spot.x) + " " + std::to_string(spot.y) + "\n");
      RunFor(800);
      if (spot.element->hint != nullptr && spot.element->hint->name.empty() && spot.element->hint->description.empty())
        emptyHints.push_back(std::to_string(spot.x) + ", " + std::to_string(spot.y));
      // A value after a label whose text is empty: ": 200" with nothing before it.
      if (spot.element->hint != nullptr && (spot.element->hint->description.find("<EGA(7)>: ") != std::string::npos ||
                                            spot.element->hint->description.rfind(": ", 0) == 0))
        unlabelledHints.push_back(spot.element->hint->description);
    }
    Play("at 100 mouse move 512 300\n");
    RunFor(300);
    return static_cast<int32_t>(spots.size());
  }

  // The current panel's slot button whose click runs the callback given; none when it has none.
  static const cComBase* SlotButton(SlotCallback callback, int32_t kind = -1, int32_t id = 0) {
    if (gDesktop->currentPanel == nullptr)
      return nullptr;
    for (const sBookManSlot& slot : gDesktop->currentPanel->slots)
      if (slot.button != nullptr && (kind < 0 ? slot.onClick == callback : slot.kind == kind && slot.id == id))
        return slot.button;
    return nullptr;
  }
  static std::string Point(const cComBase& e) {
    return std::to_string(ScreenMiddle(e).first) + " " + std::to_string(ScreenMiddle(e).second);
  }
  // A press of the element, with the time for the program to take it.
  void PressElement(const cComBase& e) {
    Play(Press(Point(e)));
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(1000);
  }
  // The papers of the book now, by their pointers.
  static std::vector<const cPaper*> Papers() {
    std::vector<const cPaper*> papers;
    for (const cPaper* paper = gBook.firstPaper; paper != nullptr; paper = paper->next)
      if (paper->closeRequest == 0)
        papers.push_back(paper);
    return papers;
  }
  // A key pressed and let go; the time for the program to take it.
  void Key(const std::string& key) {
    Play("at 100 key down " + key + "\nat 200 key up " + key + "\n");
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(1000);
  }

  // The living hero of the console player of the person type given; none.
  static cUnit* Hero(int32_t person) {
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr && unit.soldier->HeroRow != nullptr &&
          unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(1) && unit.soldier->PersonRow != nullptr &&
          unit.soldier->PersonRow->Id == person)
        return &unit;
    return nullptr;
  }
  static int32_t Distance(const cUnit& a, const cUnit& b) {
    return std::max(std::abs(a.cellX - b.cellX), std::abs(a.cellY - b.cellY));
  }
  // A cell three to six cells off the unit, with nothing on it and no soldier within two cells
  // of it, so that a click there aims at the ground and not at a unit's picture; the unit's own
  // cell when there is none.
  static std::pair<int32_t, int32_t> GroundNear(const cUnit& unit) {
    const auto clear = [](int32_t x, int32_t y) {
      if (!gWorld.mapa.IsInsideMap(x, y) || gWorld.mapa.Cell(x, y).contents.occupant != 0 ||
          gWorld.mapa.Cell(x, y).contents.thing != 0)
        return false;
      for (const cUnit& other : gWorld.objekty.units)
        if (other.inUse != 0 && other.IsAlive() && other.soldier.Get() != nullptr &&
            std::max(std::abs(other.cellX - x), std::abs(other.cellY - y)) <= 2)
          return false;
      return true;
    };
    for (int32_t r = 3; r <= 6; ++r)
      for (const auto& [dx, dy] : {std::pair{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, r}, {-r, r}, {r, -r}, {-r, -r}})
        if (clear(unit.cellX + dx, unit.cellY + dy))
          return {unit.cellX + dx, unit.cellY + dy};
    return {unit.cellX, unit.cellY};
  }
  // The living soldier of the player nearest to the unit, no hero, none inside a building and,
  // unless asked for, no worker; none.
  static cUnit* Nearest(int32_t player, const cUnit& to, bool workers = false) {
    cUnit* best = nullptr;
    for (cUnit& unit : gWorld.objekty.units)
      if (unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr && unit.building == nullptr &&
          unit.insideHolder == 0 &&
          unit.soldier->HeroRow == nullptr && unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(player) &&
          unit.soldier->PersonRow != nullptr && (workers || (unit.soldier->PersonRow->Type & 1) == 0) &&
          (best == nullptr || Distance(unit, to) < Distance(*best, to)))
        best = &unit;
    return best;
  }
  // The living persons of the console player of the race's person types.
  static int32_t OwnPersonsOfRace(int32_t race) {
    int32_t n = 0;
    for (const cUnit& unit : gWorld.objekty.units)
      n += unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr && unit.building == nullptr &&
                   unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(1) && unit.soldier->PersonRow != nullptr &&
                   unit.soldier->PersonRow->Race != nullptr && unit.soldier->PersonRow->Race->Id == race
               ? 1
               : 0;
    return n;
  }
  // The player's soldiers under the spell.
  static int32_t CursedSoldiers(int32_t player, int32_t spell = 2) {
    int32_t n = 0;
    for (const cUnit& unit : gWorld.objekty.units)
      n += unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr &&
                   unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(player) && unit.soldier->SpellActiveCount(spell) != 0
               ? 1
               : 0;
    return n;
  }
  // The active shots of the effect.
  static int32_t Shots(int32_t effect) {
    int32_t n = 0;
    const cShot* head = &gWorld.shots.shots[0];
    for (const cShot* shot = head->next; shot != head; shot = shot->next)
      n += shot->definition != nullptr && shot->definition->Id == effect ? 1 : 0;
    return n;
  }
  // The running timers of the hail, which drop its clouds.
  static int32_t HailTimers() {
    int32_t n = 0;
    for (const cGameTimer* timer = gGame.Timers.Timers; timer != nullptr; timer = timer->Next)
      n += timer->Active != 0 && timer->Callback == &KrupobitiPridejMrak ? 1 : 0;
    return n;
  }
  // The unit alone selected by a click on its picture (a few points tried), else by a rectangle
  // around it.
  void SelectUnit(const cUnit& unit) {
    const auto alone = [&] {
      return gGame.Overlay.Selection.size() == 1 && gGame.Overlay.Selection.front() == static_cast<int32_t>(unit.slotIndex);
    };
    for (const auto& [dx, dy] : {std::pair{0, -10}, std::pair{0, -20}, std::pair{0, -4}, std::pair{3, -14}}) {
      Play(Click(At(unit.cellX, unit.cellY, dx, dy)));
      ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
      RunFor(600);
      if (alone())
        return;
    }
    Play(Drag(At(unit.cellX, unit.cellY, -6, -40), At(unit.cellX, unit.cellY, 8, 8)));
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(600);
    ASSERT_FALSE(gGame.Overlay.Selection.empty()) << "the unit at " << unit.cellX << ", " << unit.cellY << " was not selected";
  }
  // A group of one (Ctrl with its digit) recalled with Alt and its digit: the unit selected and
  // the view centred on it.
  void StoreGroup(const cUnit& unit, char digit) {
    ASSERT_NO_FATAL_FAILURE(SelectUnit(unit));
    Play(std::string("at 100 key down ctrl\nat 200 key down ") + digit + "\nat 300 key up " + digit +
         "\nat 400 key up ctrl\n");
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(300);
  }
  void RecallGroup(const cUnit& unit, char digit) {
    Play(std::string("at 100 key down alt\nat 200 key down ") + digit + "\nat 300 key up " + digit +
         "\nat 400 key up alt\n");
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(300);
    ASSERT_EQ(gGame.Overlay.Selection.size(), 1u);
    ASSERT_EQ(gGame.Overlay.Selection.front(), static_cast<int32_t>(unit.slotIndex));
  }
  // The hero walks, by its panel's move button and a click a few cells at a time in the view
  // centred on it, toward the nearest soldier of the computer player until it is within the
  // distance of one; that soldier. (A right click on a cell with a thing that can be attacked,
  // a tree by the computer's workers, is an attack there, which a ranged hero makes from afar.)
  cUnit* WalkToEnemy(const cUnit& hero, char digit, int32_t distance) {
    for (int32_t hop = 0; hop < 30; ++hop) {
      cUnit* to = Nearest(2, hero, true);
      if (to == nullptr || !hero.IsAlive() || Distance(hero, *to) <= distance)
        return to;
      RecallGroup(hero, digit);
      const cComBase* move = SlotButton(nullptr, kSlotOrder, kOrderButtonMove);
      if (move == nullptr) {
        ADD_FAILURE() << "the hero's panel has no move button";
        return nullptr;
      }
      PressElement(*move);
      const int32_t x = hero.cellX + std::clamp(to->cellX - hero.cellX, -4, 4);
      const int32_t y = hero.cellY + std::clamp(to->cellY - hero.cellY, -4, 4);
      Play(Click(At(x, y)));
      RunUntil([] { return Backend().ScriptDone(); }, 5000);
      RunUntil([&] { return Distance(hero, *to) <= distance || (hero.cellX == x && hero.cellY == y); }, 30000);
    }
    return nullptr;
  }
  // The caster selected by its group, its panel's button of the spell pressed, then a click at
  // the target's point in the view centred on the caster. The caster first waits until its mana
  // and its time between casts allow the spell; the cast moves its next cast time on (a failure
  // unless asked for another try). A quick click follows the target's point within a few game
  // steps, for a target that walks.
  //
  // The cast takes the spell's mana in the step that moves the next cast time on, so the turn
  // of the main loop in which that time moves shows it: the mana fell by the spell's mana, less
  // what grew back in that turn (at most one point a mana period of the turn's game seconds,
  // and more than one near the hall, whose light shortens the period) and less a level up's rise
  // (which adds to the mana and its maximum alike).
  void CastAt(cUnit& caster, char digit, int32_t spell, const std::function<std::string()>& target,
              bool quick = false, bool lastTry = true) {
    const cSpellType* row = SpellTypeRow(spell);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(RunUntil(
        [&] {
          return caster.soldier->CurrentProps.properties[10] >= row->Mana &&
                 gGame.Timers.GameSecondClock >= caster.soldier->NextCastTime;
        },
        60000))
        << "the caster's mana stays at " << caster.soldier->CurrentProps.properties[10];
    ASSERT_NO_FATAL_FAILURE(RecallGroup(caster, digit));
    // The view may still be on its way to a caster that walked off since its last cast: the
    // target's point is taken once the caster's stays where it was a turn before.
    std::string shown;
    ASSERT_TRUE(RunUntil(
        [&] {
          const std::string now = At(caster.cellX, caster.cellY);
          return std::exchange(shown, now) == now;
        },
        5000));
    const cComBase* button = SlotButton(nullptr, kSlotSpell, spell);
    ASSERT_NE(button, nullptr) << "the caster's panel has no button of spell " << spell;
    ASSERT_NO_FATAL_FAILURE(PressElement(*button));
    const cSoldier& soldier = *caster.soldier;
    const int32_t next = soldier.NextCastTime;
    // Before the turn that moved the next cast time: the mana, its maximum, the game clock and
    // the mana period.
    struct Before {
      int32_t mana, top, clock, period;
    } before{};
    const auto cast = [&] {
      if (soldier.NextCastTime != next)
        return true;
      before = {soldier.CurrentProps.properties[10], soldier.BaseProps.properties[10], gGame.Timers.GameSecondClock,
                soldier.CurrentProps.properties[11]};
      return false;
    };
    cast();
    const std::string point = target();
    if (quick)
      Play("at 10 mouse move " + point + "\nat 20 mouse down left\nat 30 mouse up left\n");
    else
      Play({"at 100 mouse move " + point + "\n", Click(point)});
    // The unit the click was given, as the interface saw it under the cursor.
    int32_t hovered = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          hovered = gGame.Overlay.HoveredUnit;
          cast();
          return Backend().ScriptDone();
        },
        5000));
    Play("at 100 mouse move 600 80\n");
    const bool done = RunUntil(cast, 20000);
    EXPECT_TRUE(done || !lastTry) << "spell " << spell << " was not cast (command mode " << gGame.Overlay.CommandMode
                                  << ", the unit under the click " << hovered << ", the caster " << caster.slotIndex
                                  << ")";
    if (!done)
      return;
    const int32_t spent =
        before.mana - soldier.CurrentProps.properties[10] + (soldier.BaseProps.properties[10] - before.top);
    const int32_t period = std::max(std::min(std::abs(before.period), std::abs(soldier.CurrentProps.properties[11])), 1);
    const int32_t regained = (gGame.Timers.GameSecondClock - before.clock) / period + 1;
    EXPECT_LE(spent, row->Mana) << "spell " << spell << " took more than its mana";
    EXPECT_GE(spent, row->Mana - regained) << "spell " << spell << " took " << spent << " of its " << row->Mana
                                           << " mana (at most " << regained << " grew back in the turn)";
  }

  fixtures::TempDirectory dir;
  std::vector<std::string> emptyHints;
  std::vector<std::string> unlabelledHints;
  int32_t rawAfterBarracks = 0;
  fs::path previous;
  int32_t exitCode = 0;
  bool quit = false;
};


// A game against the computer player: the workers fell wood and bring it home, a barracks placed
// by one of them is built, it trains a soldier, and the soldiers sent onto the computer player's
// hall wound it; the computer player gathers and trains meanwhile.
TEST_F(SkirmishGame, TheWorkersGatherBuildABarracksThatTrainsAndTheSoldiersWoundTheComputersHall) {
  // The menus' clicks into skirmish1, then the fastest speed.
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  // -T for Shift+O, which uncovers the map, so that the computer's hall can be clicked at once.
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  cPlayer& player = *gGame.PlayerAt(1);
  cPlayer& computer = *gGame.PlayerAt(2);
  const int32_t computerRaw = computer.Surovina, computerUnits = Soldiers(2);

  // Two workers, the second added with Shift, sent to a tree by the right button.
  Play({Click(At(10, 19)), "at 100 key down shift\n", Click(At(11, 19)), "at 100 key up shift\n",
        Click(At(17, 25), "right")});
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 3000));
  EXPECT_EQ(gGame.Overlay.Selection.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(BuildBarracks());
  EXPECT_TRUE(RunUntil([&] { return player.Surovina > rawAfterBarracks; }, 200000))
      << "no wood came home: raw material " << player.Surovina;

  // The barracks selected by a click on its roof, its first soldier trained.
  const int32_t soldiers = Soldiers(1, kSoldier);
  Play({Click(At(Building(kBarracks)->cellX, Building(kBarracks)->cellY, 0, -24)), Click(kTrainButton)});
  EXPECT_TRUE(RunUntil([&] { return Soldiers(1, kSoldier) > soldiers; }, 60000)) << "the barracks trained no soldier";

  // The two soldiers of the start, the second added with Shift (a rectangle around them could
  // take in a worker come back from the building site); the map uncovered (Shift+O), the view
  // brought to the computer's town by a click on the minimap, and a right click on its hall.
  cUnit* hall = Building(kComputerHall);
  ASSERT_NE(hall, nullptr);
  const int32_t hallPoints = hall->building->currentInfo->hitPoints;
  Play({Click(At(15, 19)), "at 100 key down shift\n", Click(At(16, 19)), "at 100 key up shift\n",
        "at 100 key down shift\nat 200 key down O\nat 300 key up O\nat 400 key up shift\n", Click("155 600")});
  EXPECT_TRUE(RunUntil([] { return gGame.Overlay.Selection.size() == 2 && Backend().ScriptDone(); }, 5000));
  RunFor(500);
  // Both take the order, the soldier (melee) as the archer (ranged): each walks off its cell.
  std::vector<std::pair<const cUnit*, std::pair<int32_t, int32_t>>> sent;
  for (const int32_t slot : gGame.Overlay.Selection)
    sent.push_back({&gWorld.objekty.units[slot], {gWorld.objekty.units[slot].cellX, gWorld.objekty.units[slot].cellY}});
  Play(Click(At(hall->cellX, hall->cellY), "right"));
  for (const auto& start : sent) {
    const cUnit& unit = *start.first;
    EXPECT_TRUE(RunUntil([&] { return std::pair{unit.cellX, unit.cellY} != start.second; }, 20000))
        << "the " << unit.soldier->PersonRow->Id << " at " << start.second.first << ", " << start.second.second
        << " stays";
  }
  EXPECT_TRUE(RunUntil([&] { return hall->building->currentInfo->hitPoints < hallPoints; }, 400000))
      << "the computer's hall was not hit";

  // Meanwhile the computer player's workers brought wood home (counted when the game has played
  // two minutes, 3,000 steps, unless the attack took longer), and it trains within ten minutes
  // (15,000 steps; when it starts depends on the course the match's random numbers give it).
  RunUntil([] { return Steps() >= 3000; }, 400000);
  EXPECT_GT(computer.Surovina, computerRaw) << "the computer player gathered nothing";
  RunUntil([&] { return Soldiers(2) > computerUnits || Steps() >= 15000; }, 1000000);
  EXPECT_GT(Soldiers(2), computerUnits) << "the computer player trained no unit";
  EXPECT_EQ(Finish(), 0);
}

// What the capture output mixed since a point of it: each channel's level (root mean square) and
// the level of their difference, which only sounds placed off the view's middle make.
struct Level {
  double left = 0, right = 0, difference = 0;
};
Level LevelSince(size_t from) {
  const std::vector<int16_t>& samples = platform::CapturedAudio();
  Level level;
  size_t frames = 0;
  for (size_t i = from & ~size_t{1}; i + 1 < samples.size(); i += 2, ++frames) {
    const double l = samples[i], r = samples[i + 1];
    level.left += l * l;
    level.right += r * r;
    level.difference += (l - r) * (l - r);
  }
  if (frames == 0)
    return level;
  level.left = std::sqrt(level.left / frames);
  level.right = std::sqrt(level.right / frames);
  level.difference = std::sqrt(level.difference / frames);
  return level;
}

// The view's origin and size in cells, as the placed sounds take it.
struct View {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
View CurrentView() {
  View view;
  GetSoundViewServices().getView(view.x, view.y, view.width, view.height);
  return view;
}

// A match of skirmish1 heard through the capture output on the stepped clock. The music is
// turned down (its master volume, as an options menu would) while the effects are measured: the
// hall's first report, the own hall's sound when it is selected (an IMA ADPCM file) and a
// soldier's answer to his selection are heard; the soldiers' blows on the computer's hall are
// louder on the right with the hall at the view's right edge, and not heard at all with the view
// in a far corner of the map; at the end, the computer's hall felled, the victory's call (IMA
// ADPCM too) plays and the match's music gives way to the victory's. No file the match opened
// is missing or failed to decode.
TEST_F(SkirmishGame, TheSoundsOfAMatchFollowTheirPlaceAndTheMusicChangesAtTheEnd) {
  ::setenv("MOK_AUDIO", "capture", 1);
  platform::SetAudioSettings(platform::AudioSettingsFromVariable("capture"));
  // At 800 x 600 (the menus at (200, 120): "Single player", then skirmish1), where the view is
  // narrow enough for a fight to be out of its hearing.
  dir.WriteFile("mok.cfg", "UseSound=yes\nResolution=0\n");
  dir.WriteFile("input.txt", std::string("at 3000 mouse move 400 260\nat 3100 mouse down left\nat 3200 mouse up left\n"
                                         "at 3600 mouse move 400 240\nat 3700 mouse down left\nat 3800 mouse up left\n") +
                                 fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  gSoundDevice.SetMusicVolume(0.0f);
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  EXPECT_EQ(gGame.MusicPlaylist, (std::list<std::string>{"music/lidskazrada01.wav", "music/lidskazrada02.wav"}));
  constexpr double kHeard = 100.0; // of 32767
  size_t mark = platform::CapturedAudio().size();
  RunFor(1500);
  EXPECT_NE(gGameReports.definitions[9].lastSound, kReportNever) << "the hall's first report played no sound";
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the hall's report was not heard";
  RunFor(1500);

  // The own hall selected plays its sound, an IMA ADPCM file converted as it plays.
  mark = platform::CapturedAudio().size();
  ASSERT_NO_FATAL_FAILURE(SelectBuilding(kOwnHall));
  EXPECT_NE(FindSoundIndexByName("Sound\\radnice1.wav"), -1) << "the hall's sound did not load";
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the hall's sound was not heard";

  // A soldier selected answers.
  mark = platform::CapturedAudio().size();
  Play(Click(At(15, 19)));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 3000));
  RunFor(600);
  EXPECT_EQ(gGame.Overlay.Selection.size(), 1u);
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the soldier's answer was not heard";

  // Both soldiers on the computer's hall: the map uncovered (Shift+O), the view on the hall.
  cUnit* hall = Building(kComputerHall);
  ASSERT_NE(hall, nullptr);
  const int32_t hallPoints = hall->building->currentInfo->hitPoints;
  Play({"at 100 key down shift\n", Click(At(16, 19)), "at 100 key up shift\n",
        "at 100 key down shift\nat 200 key down O\nat 300 key up O\nat 400 key up shift\n"});
  ASSERT_TRUE(RunUntil([] { return gGame.Overlay.Selection.size() == 2 && Backend().ScriptDone(); }, 5000));
  gWorld.zoom.CenterOn(hall->cellX, hall->cellY);
  RunFor(500);
  Play(Click(At(hall->cellX, hall->cellY), "right"));
  ASSERT_TRUE(RunUntil([&] { return hall->building->currentInfo->hitPoints < hallPoints; }, 400000))
      << "the computer's hall was not hit";

  // The hall at the view's right edge (it stands near the map's right border, so the view can
  // bring it no farther left than the middle): the blows sound louder on the right.
  View view = CurrentView();
  gWorld.zoom.CenterOn(hall->cellX - view.width / 2 + 2, hall->cellY);
  view = CurrentView();
  ASSERT_GT(hall->cellX - view.x, view.width * 3 / 4) << "the view cannot bring the hall to its right edge";
  RunFor(500);
  mark = platform::CapturedAudio().size();
  RunFor(4000);
  const Level edge = LevelSince(mark);
  EXPECT_GT(edge.right, kHeard) << "the fight was not heard";
  EXPECT_GT(edge.right, 1.2 * edge.left) << "the fight at the right edge is not louder on the right";

  // The view in the corner of the map farthest from the hall (skirmish1 is 64 x 64 cells; the
  // view goes no farther than the map's border): the fight goes on unheard, and what may still
  // sound (a report) sounds the same on both sides.
  const int32_t farX = hall->cellX < 32 ? 63 : 0, farY = hall->cellY < 32 ? 63 : 0;
  gWorld.zoom.CenterOn(farX, farY);
  RunFor(500);
  mark = platform::CapturedAudio().size();
  RunFor(4000);
  EXPECT_TRUE(hall->building->currentInfo->hitPoints < hallPoints && hall->IsAlive());
  EXPECT_LT(LevelSince(mark).difference, 1.0) << "a fight far outside the view was heard";

  // The end: the music up again, the cursor on the computer's hall and Shift+U, a blow of the
  // cheat mode greater than the hall's hit points.
  gSoundDevice.SetMusicVolume(1.0f);
  gWorld.zoom.CenterOn(hall->cellX, hall->cellY);
  RunFor(300);
  Play("at 100 mouse move " + At(hall->cellX, hall->cellY) +
       "\nat 200 key down shift\nat 300 key down U\nat 400 key up U\nat 500 key up shift\n");
  ASSERT_TRUE(RunUntil([] { return gGame.MusicPlaylist == std::list<std::string>{"music/morvanthal.wav"}; }, 20000))
      << "the victory's music did not start";
  EXPECT_NE(FindSoundIndexByName("Sound/vitezstvi.wav"), -1) << "the victory's call was not played";
  mark = platform::CapturedAudio().size();
  RunFor(2000);
  EXPECT_GT(LevelSince(mark).left, kHeard) << "the victory's music was not heard";
  EXPECT_EQ(Finish(), 0);
  platform::SetAudioSettings(platform::AudioSettingsFromVariable("null"));
  // Every sound and music file the match opened was there and decoded.
  const std::vector<std::string> leftOut = fixtures::LeftOutFiles(buildpaths::kContentReadme);
  for (const std::string& file : fixtures::MissingFiles(dir.Path()))
    EXPECT_TRUE(fixtures::IsLeftOut(file, leftOut)) << file << " is missing or did not decode";
}

// Six persons queued in the barracks, four soldiers and two archers: all of them come out,
// though the persons made first stand on the cells in front of the barracks' faces.
TEST_F(SkirmishGame, SixPersonsQueuedInTheBarracksAllComeOut) {
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  ASSERT_NO_FATAL_FAILURE(BuildBarracks());
  const int32_t soldiers = Soldiers(1, kSoldier), archers = Soldiers(1, kArcher);
  // The barracks selected, then presses, each more than the double click's time after the one
  // before, until four soldiers and two archers have been asked for (a press the panel does not
  // take as a training is pressed again).
  ASSERT_NO_FATAL_FAILURE(SelectBuilding());
  const cHouse& barracks = *Building(kBarracks)->building;
  int32_t asked = 0;
  for (int32_t press = 0; press < 12 && asked < 6; ++press) {
    const size_t before = barracks.productionQueue.size();
    const int32_t madeBefore = Soldiers(1, kSoldier) + Soldiers(1, kArcher);
    Play({"at 600 mouse move 700 500\n", Click(asked < 4 ? kTrainButton : kSecondTrainButton)});
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    asked += static_cast<int32_t>(barracks.productionQueue.size() + Soldiers(1, kSoldier) + Soldiers(1, kArcher)) -
             static_cast<int32_t>(before) - madeBefore;
  }
  ASSERT_EQ(asked, 6) << "the barracks took no six trainings";
  // (A press the panel did not take at once may come through later: at least four soldiers.)
  EXPECT_TRUE(RunUntil(
      [&] {
        return barracks.productionQueue.empty() && Soldiers(1, kSoldier) - soldiers >= 4 &&
               Soldiers(1, kArcher) - archers == 2;
      },
      200000))
      << "soldiers made " << Soldiers(1, kSoldier) - soldiers << ", archers " << Soldiers(1, kArcher) - archers
      << ", left in the queue " << barracks.productionQueue.size();
  EXPECT_EQ(Finish(), 0);
}

// The unit designer through its paper, as a player clicks it: the town hall's design button
// opens it over the paused game with the race's two soldiers in its first slots and the items
// of race 1 the player may use (the coat, the sword and the shield; the two-handed sword needs
// its research); the coat and the sword make the swordsman design, whose face and texts show,
// and the shield after them is refused (that is the knight's equipment, which has no design
// picture), which also leaves no design until the sword is chosen again. "Add" keeps the design in the third slot (ARM20), OK closes the paper, and the
// barracks offer the design at that place and train it: the swordsman comes out with his
// person type's values.
TEST_F(SkirmishGame, AUnitDesignedInTheTownHallsDesignerIsTrainedInTheBarracks) {
  constexpr int32_t kDesign = 68, kCoat = 1, kSword = 3, kShield = 6, kTwoHanded = 4;
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  cPlayer& player = *gGame.PlayerAt(1);
  ASSERT_NO_FATAL_FAILURE(BuildBarracks());

  ASSERT_NO_FATAL_FAILURE(SelectBuilding(kOwnHall));
  const cComBase* design = SlotButton(&OnUnitDesignButton);
  ASSERT_NE(design, nullptr) << "the town hall's panel has no design button";
  ASSERT_NO_FATAL_FAILURE(PressElement(*design));
  cUnitDesigner& designer = gUnitDesigner;
  ASSERT_TRUE(designer.IsOpen()) << "the design button opened no designer";
  EXPECT_EQ(designer.SlotType(0, 0), kSoldier);
  EXPECT_EQ(designer.SlotType(1, 0), kArcher);
  EXPECT_EQ(designer.SlotType(2, 0), 0);
  EXPECT_EQ(designer.selectedColumn, 2) << "the first free slot is not selected";
  EXPECT_EQ(designer.selectedRow, 0);
  // The item buttons by the item in their word's low half.
  const auto item = [](cComButton* const* buttons, int32_t places, int32_t id) -> cComButton* {
    for (int32_t i = 0; i < places; ++i)
      if (buttons[i] != nullptr && static_cast<int32_t>(ButtonWord(buttons[i]) & 0xFFFFu) == id)
        return buttons[i];
    return nullptr;
  };
  cComButton* coat = item(designer.armourButtons, cUnitDesigner::kArmourPlaces, kCoat);
  cComButton* sword = item(designer.weaponButtons, cUnitDesigner::kWeaponPlaces, kSword);
  cComButton* shield = item(designer.armourButtons, cUnitDesigner::kArmourPlaces, kShield);
  ASSERT_NE(coat, nullptr) << "the designer lists no coat";
  ASSERT_NE(sword, nullptr) << "the designer lists no sword";
  ASSERT_NE(shield, nullptr) << "the designer lists no shield";
  EXPECT_EQ(item(designer.weaponButtons, cUnitDesigner::kWeaponPlaces, kTwoHanded), nullptr)
      << "the two-handed sword is listed before its research";
  const int64_t steps = Steps();
  ASSERT_NO_FATAL_FAILURE(PressElement(*coat));
  EXPECT_EQ(designer.armour, kCoat);
  EXPECT_EQ(designer.designType, 0) << "the coat alone stands for a person type";
  ASSERT_NO_FATAL_FAILURE(PressElement(*sword));
  EXPECT_EQ(designer.weapon, kSword);
  EXPECT_EQ(designer.designType, kDesign) << "the coat and the sword do not make the swordsman";
  EXPECT_NE(designer.itemListText->MarkupText.find(ItemTypeRow(kSword)->Name), std::string::npos)
      << designer.itemListText->MarkupText;
  EXPECT_EQ(designer.face->movie.reader, &gBook.facesMovie) << "the design shows no face";
  // The refused click keeps the items and leaves no design type; the sword taken away and
  // chosen again makes the design once more.
  ASSERT_NO_FATAL_FAILURE(PressElement(*shield));
  EXPECT_EQ(designer.shield, 0) << "the knight's equipment was taken as a design";
  EXPECT_EQ(designer.armour, kCoat);
  EXPECT_EQ(designer.weapon, kSword);
  EXPECT_EQ(designer.designType, 0);
  ASSERT_NO_FATAL_FAILURE(PressElement(*sword));
  EXPECT_EQ(designer.weapon, 0);
  ASSERT_NO_FATAL_FAILURE(PressElement(*sword));
  EXPECT_EQ(designer.designType, kDesign);
  EXPECT_EQ(Steps(), steps) << "the game ran under the designer";
  ASSERT_NO_FATAL_FAILURE(PressElement(*designer.addButton));
  ScriptConstant kept;
  ASSERT_TRUE(GetScriptVariable(player.ScriptVariables, "ARM20", &kept)) << "Add kept no design";
  EXPECT_EQ(ReadIntegerArg(kept), kDesign);
  EXPECT_EQ(designer.SlotType(2, 0), kDesign);
  const cComButton* ok = nullptr;
  for (const cComBase* e = designer.paper->firstElement; e != nullptr; e = e->next)
    if (const auto* button = dynamic_cast<const cComButton*>(e); button != nullptr && button->OnClick == &OnDesignerOk)
      ok = button;
  ASSERT_NE(ok, nullptr);
  ASSERT_NO_FATAL_FAILURE(PressElement(*ok));
  EXPECT_FALSE(designer.IsOpen());

  ASSERT_NO_FATAL_FAILURE(SelectBuilding(kBarracks));
  const cComBase* train = SlotButton(nullptr, kSlotPerson, kDesign);
  ASSERT_NE(train, nullptr) << "the barracks do not offer the design";
  const cComBase* soldierButton = SlotButton(nullptr, kSlotPerson, kSoldier);
  ASSERT_NE(soldierButton, nullptr) << "the barracks no longer offer their soldier";
  EXPECT_NE(Point(*train), Point(*soldierButton));
  const int32_t money = player.Penize;
  ASSERT_NO_FATAL_FAILURE(PressElement(*train));
  EXPECT_EQ(player.Penize, money - PersonTypeRow(kDesign)->base.properties[6]) << "the training took another price";
  ASSERT_TRUE(RunUntil([] { return Soldiers(1, kDesign) > 0; }, 200000)) << "no swordsman came out";
  for (const cUnit& unit : gWorld.objekty.units)
    if (unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr && unit.soldier->PersonRow != nullptr &&
        unit.soldier->PersonRow->Id == kDesign) {
      EXPECT_EQ(unit.soldier->OwnerPlayer.Get(), &player);
      EXPECT_EQ(unit.soldier->BaseProps.properties[0], PersonTypeRow(kDesign)->base.properties[0]);
    }
  EXPECT_EQ(Finish(), 0);
}

// The computer's hall, seen by the two soldiers of the start and left in the fog when they walk
// back west: a right click on its remembered picture is an attack, and they wound it.
TEST_F(SkirmishGame, AnAttackOnAHallLeftInTheFogWoundsIt) {
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start(""));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  cUnit* hall = Building(kComputerHall);
  ASSERT_NE(hall, nullptr);
  const MapCell& hallCell = gWorld.mapa.Cell(hall->cellX, hall->cellY);
  ASSERT_EQ(hallCell.explored, 0);
  // The soldiers in a rectangle; a click on the minimap brings the view to the computer's town.
  Play({Drag(At(15, 19, -6, -40), At(16, 19, 8, 8)), Click("155 600")});
  ASSERT_TRUE(RunUntil([] { return gGame.Overlay.Selection.size() == 2 && Backend().ScriptDone(); }, 5000));
  RunFor(500);
  const cUnit& lead = gWorld.objekty.units[gGame.Overlay.Selection.front()];
  Play(Click(At(43, 15), "right"));
  ASSERT_TRUE(RunUntil([&] { return hallCell.fogged == 0; }, 200000)) << "the soldiers never saw the hall";
  Play(Click(At(25, 15), "right"));
  ASSERT_TRUE(RunUntil([&] { return lead.cellX < 28 && hallCell.fogged != 0; }, 200000))
      << "the soldiers did not leave the hall in the fog: at " << lead.cellX << ", " << lead.cellY;
  RunFor(1000);
  ASSERT_NE(hallCell.fogged, 0);
  ASSERT_EQ(gGame.Overlay.Selection.size(), 2u);
  const int32_t hitPoints = hall->building->info[0].hitPoints;
  // The mouse left at the screen's edge has scrolled the view: the minimap brings it back.
  Play(Click("155 600"));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(500);
  Play(Click(At(hall->cellX, hall->cellY, 0, -30), "right"));
  EXPECT_TRUE(RunUntil([&] { return hall->building->info[0].hitPoints < hitPoints; }, 200000))
      << "the hall in the fog was not attacked";
  EXPECT_EQ(Finish(), 0);
}

// The console player's heroes on skirmish1, each step through the program's own panels and
// papers: the hall of heroes is built after the barracks and hires both heroes of race 1 as
// they are offered, the hall researches the light and the barracks the forging, whose +2 the
// soldier of the start gets. Every spell of race 1 is cast from the heroes' panels at a target
// the test sets (an own wounded soldier, an own soldier, the ground by the heroes, the computer
// player's soldiers) and its effect is read in the game: hit points, the spell on the soldier
// and its attack, the summoned spirit, the light's and the hail's effects, the converted
// person's owner. The cheat key Shift+J gives the mage experience, and its points are spent in
// the unit information paper. The game is saved through the in-game menu with the heroes, the
// strength running on a soldier, the spirit and the master forging under way, plays on, and is
// loaded through the menu again, after which the heroes cast on; a new process loads the saved
// file from the main menu and follows the check points of the game here never loaded.
TEST_F(SkirmishGame, TheConsolePlayersHeroesCastEverySpellSpendPointsAndResearchUpgrades) {
  constexpr int32_t kHall = 24, kKnight = 65, kMage = 66, kSpirit = 6;
  // The game steps after the save that the loaded game is compared over.
  constexpr int64_t kOn = 1000;
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  // The game's check points go to files in the run folder.
  ::setenv("MOK_SYNC_FILES", ".", 1);
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  cPlayer& player = *gGame.PlayerAt(1);
  // Money and raw material for the hall, two heroes and two researches: Shift+M, the mouse
  // over no unit.
  Play("at 100 mouse move 600 80\nat 200 key down shift\n");
  for (int32_t i = 0; i < 8; ++i)
    Play("at 50 key down M\nat 100 key up M\n");
  Play("at 100 key up shift\n");
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(500);
  ASSERT_GE(player.Penize, 1500);
  ASSERT_NO_FATAL_FAILURE(BuildBarracks());

  // A worker of the start, its build pages searched for the hall of heroes, a site by the town.
  const cUnit* worker = nullptr;
  for (const cUnit& unit : gWorld.objekty.units)
    if (worker == nullptr && unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr &&
        unit.soldier->OwnerPlayer.Get() == &player && unit.soldier->PersonRow != nullptr &&
        unit.soldier->PersonRow->Id == 61)
      worker = &unit;
  ASSERT_NE(worker, nullptr);
  ASSERT_NO_FATAL_FAILURE(SelectUnit(*worker));
  const cComBase* hallButton = nullptr;
  for (SlotCallback page : {&OnBuildPage1, &OnBuildPage2}) {
    if (hallButton != nullptr)
      break;
    if (SlotButton(&OnCancelButton) != nullptr) {
      ASSERT_NO_FATAL_FAILURE(PressElement(*SlotButton(&OnCancelButton)));
    }
    const cComBase* pageButton = SlotButton(page);
    ASSERT_NE(pageButton, nullptr);
    ASSERT_NO_FATAL_FAILURE(PressElement(*pageButton));
    hallButton = SlotButton(nullptr, kSlotBuilding, kHall);
  }
  ASSERT_NE(hallButton, nullptr) << "no build page offers the hall of heroes";
  const std::string hallPoint = Point(*hallButton);
  for (const auto& [x, y] : {std::pair{8, 15}, std::pair{18, 10}, std::pair{11, 17}, std::pair{19, 16}}) {
    if (Building(kHall) != nullptr)
      break;
    if (gGame.Overlay.CommandMode == 0) {
      ASSERT_NO_FATAL_FAILURE(SelectUnit(*worker));
      if (SlotButton(nullptr, kSlotBuilding, kHall) == nullptr && SlotButton(&OnBuildPage1) != nullptr) {
        ASSERT_NO_FATAL_FAILURE(PressElement(*SlotButton(&OnBuildPage1)));
      }
      if (SlotButton(nullptr, kSlotBuilding, kHall) != nullptr) {
        ASSERT_NO_FATAL_FAILURE(PressElement(*SlotButton(nullptr, kSlotBuilding, kHall)));
      }
    } else {
      Play(Press(hallPoint));
      ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    }
    Play({"at 100 mouse move " + At(x, y) + "\n", Click(At(x, y))});
    RunUntil([] { return Building(24) != nullptr; }, 3000);
  }
  ASSERT_NE(Building(kHall), nullptr) << "the hall of heroes was not placed";
  ASSERT_TRUE(RunUntil([] { return Building(24)->building->currentInfo->buildPercent == 100; }, 300000))
      << "the hall of heroes stands at " << int(Building(kHall)->building->currentInfo->buildPercent) << " %";

  // The hall's panel offers a hero when the hall's offer holds one: both heroes of race 1 are
  // hired as they come, each for its price.
  for (int32_t round = 0; round < 200 && (Hero(kKnight) == nullptr || Hero(kMage) == nullptr); ++round) {
    ASSERT_NO_FATAL_FAILURE(SelectBuilding(kHall));
    const cComBase* hire = nullptr;
    int32_t offered = 0;
    if (gDesktop->currentPanel != nullptr)
      for (const sBookManSlot& slot : gDesktop->currentPanel->slots)
        if (slot.button != nullptr && slot.kind == kSlotHero) {
          hire = slot.button;
          offered = slot.id;
        }
    if (hire == nullptr) {
      RunFor(3000);
      continue;
    }
    const cHeroType* row = HeroTypeRow(offered);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Person, nullptr);
    EXPECT_EQ(row->Race != nullptr ? row->Race->Id : 0, 1) << "the hall offered a hero of another race";
    const int32_t money = player.Penize;
    ASSERT_NO_FATAL_FAILURE(PressElement(*hire));
    const int32_t person = row->Person->Id;
    EXPECT_TRUE(RunUntil([&] { return Hero(person) != nullptr; }, 20000)) << "hero " << offered << " did not come out";
    EXPECT_EQ(player.Penize, money - row->Cena);
  }
  cUnit* knight = Hero(kKnight);
  cUnit* mage = Hero(kMage);
  ASSERT_NE(knight, nullptr) << "the knight was never hired";
  ASSERT_NE(mage, nullptr) << "the mage was never hired";
  // Each hero a group of its own, which selects it and brings the view to it.
  ASSERT_NO_FATAL_FAILURE(StoreGroup(*mage, '1'));
  ASSERT_NO_FATAL_FAILURE(StoreGroup(*knight, '2'));

  // The research of the light in the hall and of the forging in the barracks; the forging's +2
  // reaches the soldier of the start.
  cUnit* soldier = nullptr;
  for (cUnit& unit : gWorld.objekty.units)
    if (soldier == nullptr && unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr &&
        unit.soldier->OwnerPlayer.Get() == &player && unit.soldier->PersonRow != nullptr &&
        unit.soldier->PersonRow->Id == kSoldier)
      soldier = &unit;
  ASSERT_NE(soldier, nullptr);
  const int32_t attack = soldier->soldier->BaseProps.properties[0];
  for (const auto& [building, upgrade] : {std::pair{kHall, 15}, std::pair{kBarracks, 10}}) {
    ASSERT_NO_FATAL_FAILURE(SelectBuilding(building));
    const cComBase* research = SlotButton(nullptr, kSlotUpgrade, upgrade);
    ASSERT_NE(research, nullptr) << "building " << building << " offers no research " << upgrade;
    ASSERT_NO_FATAL_FAILURE(PressElement(*research));
    const int32_t id = upgrade;
    EXPECT_TRUE(RunUntil([&] { return player.UpgradeStates.Get(id) == kStateAvailable; }, 300000))
        << "research " << upgrade << " stands at " << player.UpgradeStates.Get(id);
  }
  EXPECT_EQ(soldier->soldier->BaseProps.properties[0], attack + 2) << "the forging did not reach the soldier";

  // The spells at home. The soldier is wounded (Shift+D over it) for the knight's healing.
  ASSERT_NO_FATAL_FAILURE(RecallGroup(*knight, '2'));
  const int32_t full = soldier->soldier->CurrentProps.properties[2];
  Play("at 100 mouse move " + At(soldier->cellX, soldier->cellY, 0, -10) + "\nat 600 key down shift\n");
  for (int32_t i = 0; i < 20; ++i)
    Play("at 50 key down D\nat 100 key up D\n");
  Play("at 100 key up shift\n");
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 10000));
  RunFor(300);
  const int32_t wounded = soldier->soldier->CurrentProps.properties[2];
  ASSERT_LT(wounded, full) << "Shift+D did not wound the soldier";
  ASSERT_NO_FATAL_FAILURE(CastAt(*knight, '2', 1, [&] { return At(soldier->cellX, soldier->cellY, 0, -10); }));
  EXPECT_TRUE(RunUntil([&] { return soldier->soldier->CurrentProps.properties[2] > wounded; }, 20000))
      << "the healing left the soldier at " << soldier->soldier->CurrentProps.properties[2];

  const int32_t strength = soldier->soldier->CurrentProps.properties[0];
  ASSERT_NO_FATAL_FAILURE(CastAt(*knight, '2', 12, [&] { return At(soldier->cellX, soldier->cellY, 0, -10); }));
  EXPECT_TRUE(RunUntil([&] { return soldier->soldier->SpellActiveCount(12) != 0; }, 20000)) << "no strength on the soldier";
  EXPECT_GT(soldier->soldier->CurrentProps.properties[0], strength);

  const int32_t spirits = Soldiers(1, kSpirit);
  ASSERT_NO_FATAL_FAILURE(CastAt(*mage, '1', 5, [&] { return At(mage->cellX + 2, mage->cellY + 1); }));
  EXPECT_TRUE(RunUntil([&] { return Soldiers(1, kSpirit) > spirits; }, 200000)) << "no spirit of the console player came";

  ASSERT_NO_FATAL_FAILURE(CastAt(*knight, '2', 31, [&] {
    const auto [x, y] = GroundNear(*knight);
    return At(x, y);
  }));
  EXPECT_TRUE(RunUntil([] { return Shots(140) > 0; }, 20000)) << "the light does not shine";

  // The hail on the ground by the mage: a timer drops its clouds.
  ASSERT_NO_FATAL_FAILURE(CastAt(*mage, '1', 4, [&] { return At(mage->cellX + 3, mage->cellY); }));
  EXPECT_TRUE(RunUntil([] { return HailTimers() > 0; }, 20000)) << "no hail timer runs";

  // The game saved through the in-game menu (F10, "Save", the name, the paper's "Save") with the
  // heroes, the strength running on the soldier, the spirit and the master forging under way,
  // then loaded through its "Load": the heroes with their levels, experience, points, values
  // and mana, the spell on the soldier, the spirit and the research are there again.
  ASSERT_NO_FATAL_FAILURE(CastAt(*knight, '2', 12, [&] { return At(soldier->cellX, soldier->cellY, 0, -10); }));
  ASSERT_TRUE(RunUntil([&] { return soldier->soldier->SpellActiveCount(12) != 0; }, 20000))
      << "no strength on the soldier";
  ASSERT_GT(Soldiers(1, kSpirit), 0) << "no spirit when the game is saved";
  // The speed down to its start ("-" three times), so that the research is still under way when
  // the paper saves the game.
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(Key("0x6D"));
  ASSERT_NO_FATAL_FAILURE(SelectBuilding(kBarracks));
  const cComBase* forging = SlotButton(nullptr, kSlotUpgrade, 11);
  ASSERT_NE(forging, nullptr) << "the barracks offer no master forging";
  ASSERT_NO_FATAL_FAILURE(PressElement(*forging));
  ASSERT_EQ(player.UpgradeStates.Get(11), kStateResearching);
  struct Kept {
    int32_t level, experience, points, mana;
    std::vector<int32_t> base;
  };
  const auto keep = [](const cUnit& hero) {
    const cSoldier& s = *hero.soldier;
    return Kept{s.Uroven, s.Zkusenost, s.Bodu, s.CurrentProps.properties[10],
                std::vector<int32_t>(std::begin(s.BaseProps.properties), std::end(s.BaseProps.properties))};
  };
  const Kept knightKept = keep(*knight), mageKept = keep(*mage);
  const int32_t soldiersKept = Soldiers(1), spiritsKept = Soldiers(1, kSpirit);
  const uint32_t soldierSlot = soldier->slotIndex;
  const int64_t savedAt = Steps();
  ASSERT_NO_FATAL_FAILURE(Key("F10"));
  Play(Press(kMenuSave));
  // The name a character a tenth of a second: the edit box takes the last of each pass.
  std::string name;
  const std::string typed = "hrdinove";
  for (size_t i = 0; i < typed.size(); ++i)
    name += "at " + std::to_string(100 * (i + 1)) + " char " + typed[i] + "\n";
  Play(name);
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(500);
  Play(Press(kPaperSave));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  // The paper saved the game at its press, at most this step.
  const int64_t saved = Steps();
  RunFor(1000);
  ASSERT_TRUE(fs::exists(dir.File("PROFILES/Player/hrdinove.sav"))) << "the Save paper wrote no file";
  // The game never loaded goes on at the fastest speed without an order for kOn steps and
  // more: the strength runs out, the forging ends and its +3 reaches the soldier. A new process
  // that loads the file must follow its check points over these steps (at the end).
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(Key("0x6B"));
  ASSERT_TRUE(RunUntil([&] { return Steps() > saved + kOn + 10; }, 120000));
  EXPECT_EQ(soldier->soldier->SpellActiveCount(12), 0) << "the strength did not run out";
  EXPECT_EQ(player.UpgradeStates.Get(11), kStateAvailable) << "the master forging did not finish";
  EXPECT_EQ(soldier->soldier->BaseProps.properties[0], attack + 5) << "the master forging did not reach the soldier";
  ASSERT_NO_FATAL_FAILURE(Key("F10"));
  Play(Press(kMenuLoad));
  Play(Press(kFirstSavedGame));
  const int64_t beforeLoad = Steps();
  ASSERT_TRUE(RunUntil([&] { return Backend().ScriptDone() && Steps() < beforeLoad; }, 20000))
      << "the load did not take the game back to the save";
  RunFor(1000);
  EXPECT_LT(Steps(), beforeLoad) << "the loaded game's clock";
  EXPECT_GE(Steps(), savedAt);
  cPlayer& loaded = *gGame.PlayerAt(1);
  EXPECT_EQ(Soldiers(1), soldiersKept) << "the console player's soldiers after the load";
  EXPECT_GT(Soldiers(2), 0) << "the computer player's soldiers after the load";
  EXPECT_EQ(Soldiers(1, kSpirit), spiritsKept) << "the spirit after the load";
  EXPECT_EQ(loaded.UpgradeStates.Get(11), kStateResearching) << "the master forging after the load";
  knight = Hero(kKnight);
  mage = Hero(kMage);
  ASSERT_NE(knight, nullptr) << "the knight is gone after the load";
  ASSERT_NE(mage, nullptr) << "the mage is gone after the load";
  for (const auto& [hero, kept] : {std::pair{knight, knightKept}, std::pair{mage, mageKept}}) {
    const Kept now = keep(*hero);
    EXPECT_EQ(now.level, kept.level);
    EXPECT_EQ(now.experience, kept.experience);
    EXPECT_EQ(now.points, kept.points);
    EXPECT_EQ(now.base, kept.base);
    EXPECT_NEAR(now.mana, kept.mana, 10) << "the hero's mana after the load";
    EXPECT_NE(hero->soldier->HeroRow, nullptr);
  }
  ASSERT_LT(soldierSlot, gWorld.objekty.units.size());
  soldier = &gWorld.objekty.units[soldierSlot];
  ASSERT_TRUE(soldier->inUse != 0 && soldier->IsAlive() && soldier->soldier.Get() != nullptr);
  EXPECT_NE(soldier->soldier->SpellActiveCount(12), 0) << "the strength on the soldier is gone after the load";
  // The loaded units are the player's to command again: each hero a group of its own, as before.
  ASSERT_NO_FATAL_FAILURE(StoreGroup(*mage, '1'));
  ASSERT_NO_FATAL_FAILURE(StoreGroup(*knight, '2'));
  // At the fastest speed again the loaded research ends and its +3 reaches the soldier, after
  // the forging's +2.
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(Key("0x6B"));
  EXPECT_TRUE(RunUntil([&] { return gGame.PlayerAt(1)->UpgradeStates.Get(11) == kStateAvailable; }, 300000))
      << "the master forging did not finish after the load";
  EXPECT_EQ(soldier->soldier->BaseProps.properties[0], attack + 5) << "the master forging did not reach the soldier";

  // Points: Shift+J over the mage gives it levels; the unit information paper's first plus
  // button that shows spends them on its row's property.
  for (int32_t tries = 0; tries < 5 && mage->soldier->Bodu == 0; ++tries) {
    ASSERT_NO_FATAL_FAILURE(RecallGroup(*mage, '1'));
    Play("at 20 mouse move " + At(mage->cellX, mage->cellY, 0, -10) +
         "\nat 40 key down shift\nat 50 key down J\nat 120 key up J\nat 130 key up shift\n");
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(300);
  }
  const int32_t points = mage->soldier->Bodu;
  ASSERT_GT(points, 0) << "the mage got no points";
  ASSERT_NO_FATAL_FAILURE(RecallGroup(*mage, '1'));
  const cComBase* info = SlotButton(nullptr, kSlotOrder, kOrderButtonInfo);
  ASSERT_NE(info, nullptr) << "the mage's panel has no information button";
  ASSERT_NO_FATAL_FAILURE(PressElement(*info));
  ASSERT_TRUE(gUnitInfoPaper.IsOpen());
  int32_t row = -1;
  for (int32_t r = 0; r < kAdjustRows && row < 0; ++r)
    if (gUnitInfoPaper.adjustButtons[r].plus != nullptr && gUnitInfoPaper.adjustButtons[r].plus->visible != 0)
      row = r;
  ASSERT_GE(row, 0) << "the paper shows no plus button";
  const int32_t property = AdjustCostTable[row].property;
  const int32_t before = mage->soldier->BaseProps.properties[property];
  ASSERT_NO_FATAL_FAILURE(PressElement(*gUnitInfoPaper.adjustButtons[row].plus));
  EXPECT_TRUE(RunUntil([&] { return mage->soldier->Bodu == points - AdjustCostTable[row].cost; }, 5000))
      << "the points stand at " << mage->soldier->Bodu;
  EXPECT_EQ(mage->soldier->BaseProps.properties[property], before + AdjustCostTable[row].step);
  // The properties tab opens the perk tree, whose add button takes the perk it selected for the
  // points the perk's row asks, and closes back into the information paper.
  ASSERT_NE(gUnitInfoPaper.propertiesTab, nullptr);
  ASSERT_NE(gUnitInfoPaper.propertiesTab->OnClick, nullptr) << "the mage's paper offers no perk tree";
  ASSERT_NO_FATAL_FAILURE(PressElement(*gUnitInfoPaper.propertiesTab));
  ASSERT_TRUE(gTreePaper.IsOpen()) << "the properties tab opened no perk tree";
  const int32_t perk = gTreePaper.selectedPerk;
  ASSERT_GT(perk, 0) << "the tree selected no perk";
  ASSERT_NE(gTreePaper.addButton, nullptr);
  ASSERT_EQ(gTreePaper.addButton->OnClick, &OnPerkAdd) << "the mage cannot take perk " << perk;
  const int32_t unspent = mage->soldier->Bodu, taken = mage->soldier->Perks[perk];
  ASSERT_NO_FATAL_FAILURE(PressElement(*gTreePaper.addButton));
  EXPECT_TRUE(RunUntil([&] { return mage->soldier->Perks[perk] == taken + 1; }, 5000)) << "perk " << perk << " not taken";
  EXPECT_EQ(mage->soldier->Bodu, unspent - gGame.PerkTypes[perk]->cena_bodu);
  EXPECT_FALSE(gTreePaper.IsOpen());
  ASSERT_TRUE(gUnitInfoPaper.IsOpen()) << "the tree did not close back into the information paper";
  const cComButton* ok = nullptr;
  for (const cComBase* e = gUnitInfoPaper.paper->firstElement; e != nullptr; e = e->next)
    if (const auto* button = dynamic_cast<const cComButton*>(e); button != nullptr && button->OnClick == &OnUnitInfoOk)
      ok = button;
  ASSERT_NE(ok, nullptr);
  ASSERT_NO_FATAL_FAILURE(PressElement(*ok));

  // The computer player's soldiers (the map uncovered, Shift+O): the knight walks up to one and
  // converts it, then the mage walks up to one and casts the bolt at it and the curse on its
  // group.
  Play("at 100 key down shift\nat 200 key down O\nat 300 key up O\nat 400 key up shift\n");
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  const UnitHandle knightHandle = knight, mageHandle = mage;
  cUnit* converted = WalkToEnemy(*knight, '2', 4);
  ASSERT_NE(converted, nullptr) << "the knight met no soldier of the computer player (it has " << Soldiers(2)
                                << " persons; the knight stands at " << knight->cellX << ", " << knight->cellY << ")";
  ASSERT_EQ(knightHandle.Get(), knight) << "the knight died on the way";
  // The converted person (the one under the click, which may have stepped in front of the
  // chosen one) is of race 2 and now the console player's. It is the nearest person of the
  // computer player within the spell's reach with no building within two cells (a click by a
  // building may find the building's picture); the click a quick one on its cell (a worker
  // walks). A click that finds no person casts nothing, and the knight tries again, up to three
  // times, at the person chosen then.
  const auto apart = [](const cUnit& unit) {
    for (int32_t dy = -2; dy <= 2; ++dy)
      for (int32_t dx = -2; dx <= 2; ++dx) {
        const int32_t x = unit.cellX + dx, y = unit.cellY + dy;
        if (!gWorld.mapa.IsInsideMap(x, y))
          continue;
        const int32_t slot = std::abs(static_cast<int32_t>(gWorld.mapa.Cell(x, y).contents.occupant));
        if (slot != 0 && static_cast<size_t>(slot) < gWorld.objekty.units.size() &&
            gWorld.objekty.units[slot].building != nullptr)
          return false;
      }
    return true;
  };
  const int32_t ownRace2 = OwnPersonsOfRace(2);
  bool convertedOne = false;
  for (int32_t attempt = 0; attempt < 3 && !convertedOne; ++attempt) {
    if (attempt != 0)
      converted = WalkToEnemy(*knight, '2', 4);
    ASSERT_NE(converted, nullptr);
    const auto choose = [&] {
      for (cUnit& unit : gWorld.objekty.units)
        if (unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr && unit.building == nullptr &&
            unit.soldier->HeroRow == nullptr && unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(2) &&
            Distance(*knight, unit) <= 5 && apart(unit) &&
            (!converted->IsAlive() || !apart(*converted) || Distance(*knight, unit) < Distance(*knight, *converted)))
          converted = &unit;
      return converted->IsAlive() && apart(*converted) && Distance(*knight, *converted) <= 5;
    };
    // The persons about walk (a worker between its work and the hall): when none stands apart
    // within the reach, the knight waits a little for one.
    RunUntil(choose, 5000);
    ASSERT_NO_FATAL_FAILURE(CastAt(
        *knight, '2', 39, [&] { return At(converted->cellX, converted->cellY); }, true, attempt == 2));
    convertedOne = RunUntil([&] { return OwnPersonsOfRace(2) > ownRace2; }, 5000);
  }
  EXPECT_TRUE(convertedOne) << "the conversion gave the console player no person of the computer player";
  cUnit* enemy = WalkToEnemy(*mage, '1', 7);
  ASSERT_NE(enemy, nullptr) << "the mage met no soldier of the computer player";
  ASSERT_EQ(mageHandle.Get(), mage) << "the mage died on the way";
  // The bolt at the nearest soldier of the computer player (a worker when no soldier is in the
  // bolt's reach), clicked quickly (a worker walks), with its lives as the click aims at it (a
  // wounded one heals while the mage waits for its time between casts). A missile aimed at the
  // ground where the soldier stood, the soldier having walked on, hits nothing: the mage tries
  // again, up to three times.
  bool hit = false;
  for (int32_t attempt = 0; attempt < 3 && !hit; ++attempt) {
    enemy = Nearest(2, *mage);
    if (enemy == nullptr || Distance(*mage, *enemy) > 8)
      enemy = Nearest(2, *mage, true);
    ASSERT_NE(enemy, nullptr);
    const UnitHandle enemyHandle = enemy;
    int32_t enemyLives = 0;
    ASSERT_NO_FATAL_FAILURE(CastAt(
        *mage, '1', 9,
        [&] {
          // The soldier may have fallen since it was chosen: the click then goes where it stood.
          if (const cUnit* unit = enemyHandle.Get(); unit != nullptr && unit->soldier.Get() != nullptr)
            enemyLives = unit->soldier->CurrentProps.properties[2];
          return At(enemy->cellX, enemy->cellY);
        },
        true, attempt == 2));
    hit = RunUntil(
        [&] {
          const cUnit* unit = enemyHandle.Get();
          return unit == nullptr || unit->soldier->CurrentProps.properties[2] < enemyLives;
        },
        5000);
  }
  EXPECT_TRUE(hit) << "the bolt did not hit";
  cUnit* cursed = WalkToEnemy(*mage, '1', 6);
  ASSERT_NE(cursed, nullptr);
  // The curse at a soldier of the computer's group by the mage (a worker, nearer, may stand
  // apart from it), clicked quickly on the soldier's own cell. (A click on an empty cell aims at
  // the lone soldier next to it: when the caster, come up to the group, stood next to the cell
  // clicked, the curse was aimed at the caster itself and refused, no enemy being within its
  // circle of it.) The spell checks its circle again at its frame: when the one soldier in it
  // has fallen or walked off by then, nothing is cast, and the mage tries again, up to three
  // times, at the soldier nearest then.
  for (int32_t attempt = 0; attempt < 3 && CursedSoldiers(2) == 0; ++attempt) {
    if (cUnit* soldierThere = Nearest(2, *mage); soldierThere != nullptr && Distance(*mage, *soldierThere) <= 7)
      cursed = soldierThere;
    else
      cursed = WalkToEnemy(*mage, '1', 6);
    ASSERT_NE(cursed, nullptr);
    ASSERT_NO_FATAL_FAILURE(CastAt(*mage, '1', 2, [&] { return At(cursed->cellX, cursed->cellY); }, true, attempt == 2));
    RunUntil([&] { return CursedSoldiers(2) > 0; }, 5000);
  }
  EXPECT_GT(CursedSoldiers(2), 0) << "the curse marked none of the computer's soldiers";

  EXPECT_EQ(Finish(), 0);
  // Each cast played its spell's sound: no file is missing but those the README leaves out.
  const std::vector<std::string> leftOut = fixtures::LeftOutFiles(buildpaths::kContentReadme);
  for (const std::string& file : fixtures::MissingFiles(dir.Path()))
    EXPECT_TRUE(fixtures::IsLeftOut(file, leftOut)) << file << " is missing and not listed as left out";

  // The saved game in a new process: the main menu's "Load" and the first saved game, the
  // fastest speed, then no input. From the load on its check points are those of the game here
  // never loaded, for kOn steps: the heroes, the strength on the soldier to its end, the spirit,
  // the forging to its end, the computer player. The check points here end as the program's
  // exit ends them (the last block written).
  StartSyncFiles("");
  const std::string later = dir.File("later");
  fs::create_directories(later + "/PROFILES/Player");
  fs::create_directories(later + "/SCRIPT/maps");
  fs::copy_file(buildpaths::kContentPack, later + "/mok.dat");
  for (const char* file : {"PROFILES/Player/config.pro", "PROFILES/Player/hrdinove.sav", "mok.cfg"})
    if (fs::exists(dir.File(file)))
      fs::copy_file(dir.File(file), later + "/" + file);
  std::ofstream(later + "/input.txt") << fixtures::kSkipIntro
                                      << "at 3000 mouse move 508 287\nat 3100 mouse down left\nat 3200 mouse up left\n"
                                      << "at 3600 mouse move " << kFirstSavedGame
                                      << "\nat 3700 mouse down left\nat 3800 mouse up left\n"
                                      << fixtures::kFastestSpeed << "at " << 6600 + 5 * kOn + 4000 << " close\n";
  const std::vector<std::string> env = {"MOK_VIDEO=null", "MOK_AUDIO=null", "MOK_CLOCK=step:5:1", "MOK_SYNC_FILES=.",
                                        "MOK_REGISTRY=" + later + "/registry.reg", "MOK_INPUT=" + later + "/input.txt"};
  ASSERT_EQ(fixtures::ExitStatusWithin(fixtures::StartProgram(buildpaths::kMokProgram, later, {"-T"}, env),
                                       fixtures::kSanitized ? 1500 : 300),
            0);
  EXPECT_EQ(fixtures::ScriptErrors(later), "");
  const fixtures::CheckPoints never = fixtures::ReadCheckPoints(dir.Path()), resumed = fixtures::ReadCheckPoints(later);
  const std::optional<size_t> load = resumed.LoadedStep();
  ASSERT_TRUE(load.has_value()) << "the loaded game never ran";
  const std::optional<size_t> same = never.StepAt(resumed.Clock(*load));
  ASSERT_TRUE(same.has_value()) << "the game here never reached the saved step";
  ASSERT_GE(resumed.steps.size() - *load, static_cast<size_t>(kOn)) << "the loaded game did not play on";
  EXPECT_EQ(fixtures::AgreeingSteps(resumed, *load, never, *same, kOn), static_cast<size_t>(kOn));
}

// A process that ends with its game still up (a whole-program test failing midway, a scenario
// program's early end) runs the exit's destructors over it: the book's faces movie, which decodes
// the soldier's face on the unit information paper, closes its decompressor there, and the
// process ends with its own code. (It ended on a segmentation fault or a double free.)
TEST_F(SkirmishGame, AProcessEndingInAGameWhoseInformationPaperShowsAFaceEndsWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  EXPECT_EXIT(
      {
        Start("");
        RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000);
        RunFor(3000);
        cUnit* soldier = nullptr;
        for (cUnit& unit : gWorld.objekty.units)
          if (soldier == nullptr && unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr &&
              unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(1) && unit.soldier->PersonRow != nullptr &&
              unit.soldier->PersonRow->Id == kSoldier)
            soldier = &unit;
        if (soldier == nullptr)
          std::exit(2);
        SelectUnit(*soldier);
        const cComBase* info = SlotButton(nullptr, kSlotOrder, kOrderButtonInfo);
        if (info == nullptr)
          std::exit(3);
        PressElement(*info);
        RunFor(1000);
        // The face was decoded: its decompressor is open.
        std::exit(gUnitInfoPaper.IsOpen() && gBook.facesMovie.decompressor != 0 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

// A whole match on skirmish1 through the menus, in which every hint of the desktop, of the panel
// of the worker who built the barracks and of its two build pages, of the barracks' panel and of
// a soldier's is shown, the unit information paper, the game menu, the speed and the video menu
// are opened and closed, and the player's own hall falls (Shift+U in cheat mode): no
// text the interface asks for is missing from the language table, no hint is left without words,
// and no file is missing but those the content's README lists as left out.
TEST_F(SkirmishGame, AMatchThatShowsEveryPaperAndHintMissesNoTextAndNoFile) {
  dir.WriteFile("input.txt", std::string(fixtures::kStartSkirmish1) + fixtures::kFastestSpeed);
  ASSERT_NO_FATAL_FAILURE(Start("-T"));
  ASSERT_TRUE(RunUntil([] { return gGame.PlayerCount > 2 && Steps() > 0; }, 30000)) << "skirmish1 did not start";
  RunFor(3000);
  ASSERT_NO_FATAL_FAILURE(BuildBarracks());
  Play("at 100 mouse move " + At(12, 12) + "\n");
  RunFor(1000);
  int32_t hovered = HoverEveryHint();
  // The worker's two build pages, each with its buildings' hints and cost hints, and the cancel
  // button back to the orders.
  for (SlotCallback page : {&OnBuildPage1, &OnBuildPage2}) {
    const cComBase* pageButton = SlotButton(page);
    ASSERT_NE(pageButton, nullptr) << "the worker's panel has no build page button";
    ASSERT_NO_FATAL_FAILURE(PressElement(*pageButton));
    ASSERT_NE(SlotButton(&OnCancelButton), nullptr) << "the build page did not open";
    hovered += HoverEveryHint();
    ASSERT_NO_FATAL_FAILURE(PressElement(*SlotButton(&OnCancelButton)));
    EXPECT_EQ(SlotButton(&OnCancelButton), nullptr) << "the cancel button left the build page open";
  }
  // The barracks' panel with its training buttons' hints.
  Play("at 100 mouse move " + At(12, 12) + "\n");
  RunFor(1000);
  ASSERT_NO_FATAL_FAILURE(SelectBuilding());
  ASSERT_NE(gDesktop->currentPanel, nullptr);
  int32_t trainings = 0;
  for (const sBookManSlot& slot : gDesktop->currentPanel->slots)
    trainings += slot.button != nullptr && slot.kind == kSlotPerson ? 1 : 0;
  EXPECT_GE(trainings, 2) << "the barracks' panel offers no soldier and archer";
  hovered += HoverEveryHint();
  // A training's hint names its price by the language table's label, then the raw material by
  // the race's.
  for (const sBookManSlot& slot : gDesktop->currentPanel->slots)
    if (slot.button != nullptr && slot.kind == kSlotPerson && slot.button->hint != nullptr) {
      const std::string& cost = slot.button->hint->description;
      if (slot.moneyCost != 0) {
        EXPECT_NE(cost.find(LangText("lCena") + ": <EGA("), std::string::npos) << cost;
      }
      if (slot.rawMaterialCost != 0) {
        EXPECT_NE(cost.find(GetResourceName(0) + ": <EGA("), std::string::npos) << cost;
      }
      EXPECT_TRUE(slot.moneyCost != 0 || slot.rawMaterialCost != 0) << "a training without a price";
    }
  // The game menu (its button on the top bar), the speed menu and the video menu from it, each
  // closed by its way back; then the speed menu from its own button, closed by Esc.
  const size_t papersBefore = Papers().size();
  ASSERT_NO_FATAL_FAILURE(PressElement(*gDesktop->menuButton));
  ASSERT_GT(Papers().size(), papersBefore) << "the menu button opened no paper";
  hovered += HoverEveryHint();
  // "Continue", the menu's first entry, closes it.
  constexpr const char* kContinue = "512 274";
  Play(Press(kContinue));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(1000);
  EXPECT_EQ(Papers().size(), papersBefore) << "the game menu's Continue left it open";
  // The speed menu's way back closes it; the video menu's leads back to the game menu, whose
  // Continue then closes that.
  for (const auto& [entry, backToMenu] : {std::pair{"512 394", false}, std::pair{"512 434", true}}) {
    ASSERT_NO_FATAL_FAILURE(PressElement(*gDesktop->menuButton));
    Play(Press(entry));
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(1000);
    ASSERT_GT(Papers().size(), papersBefore) << "the game menu's entry at " << entry << " opened no paper";
    hovered += HoverEveryHint();
    Play(Press("512 494"));
    ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
    RunFor(1000);
    if (backToMenu) {
      ASSERT_GT(Papers().size(), papersBefore) << "the way back of the menu from " << entry << " closed the game menu";
      Play(Press(kContinue));
      ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
      RunFor(1000);
    }
    EXPECT_EQ(Papers().size(), papersBefore) << "the way back of the menu from " << entry << " left it open";
  }
  ASSERT_NO_FATAL_FAILURE(PressElement(*gDesktop->speedButton));
  ASSERT_GT(Papers().size(), papersBefore) << "the speed button opened no paper";
  hovered += HoverEveryHint();
  ASSERT_NO_FATAL_FAILURE(Key("esc"));
  EXPECT_EQ(Papers().size(), papersBefore) << "Esc left the speed menu open";
  Play("at 100 mouse move " + At(12, 12) + "\n");
  RunFor(1000);
  // A soldier of the start, its panel, and the unit information paper from its order button.
  const cUnit* soldier = nullptr;
  for (const cUnit& unit : gWorld.objekty.units)
    if (soldier == nullptr && unit.inUse != 0 && unit.IsAlive() && unit.soldier.Get() != nullptr &&
        unit.soldier->OwnerPlayer.Get() == gGame.PlayerAt(1) && unit.soldier->PersonRow != nullptr &&
        unit.soldier->PersonRow->Id == kSoldier)
      soldier = &unit;
  ASSERT_NE(soldier, nullptr);
  Play(Drag(At(soldier->cellX, soldier->cellY, -6, -40), At(soldier->cellX, soldier->cellY, 8, 8)));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(500);
  hovered += HoverEveryHint();
  const cBookMan* panel = gDesktop->currentPanel;
  ASSERT_NE(panel, nullptr) << "selected " << gGame.Overlay.Selection.size() << " soldier at " << soldier->cellX << ", " << soldier->cellY << " screen " << At(soldier->cellX, soldier->cellY);
  const cComBase* info = nullptr;
  for (const sBookManSlot& slot : panel->slots)
    if (slot.button != nullptr && slot.kind == kSlotOrder && slot.id == kOrderButtonInfo)
      info = slot.button;
  ASSERT_NE(info, nullptr) << "the soldier's panel has no information button";
  const std::string infoPoint = std::to_string(ScreenMiddle(*info).first) + " " + std::to_string(ScreenMiddle(*info).second);
  Play(Press(infoPoint));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(1000);
  ASSERT_TRUE(gUnitInfoPaper.IsOpen()) << "the information button at " << infoPoint << " opened no paper";
  hovered += HoverEveryHint();
  // Its OK button closes it.
  const cComButton* ok = nullptr;
  for (const cComBase* e = gUnitInfoPaper.paper->firstElement; e != nullptr; e = e->next)
    if (const auto* button = dynamic_cast<const cComButton*>(e); button != nullptr && button->OnClick == &OnUnitInfoOk)
      ok = button;
  ASSERT_NE(ok, nullptr) << "the information paper has no OK button";
  Play(Press(std::to_string(ScreenMiddle(*ok).first) + " " + std::to_string(ScreenMiddle(*ok).second)));
  ASSERT_TRUE(RunUntil([] { return Backend().ScriptDone(); }, 5000));
  RunFor(1000);
  EXPECT_FALSE(gUnitInfoPaper.IsOpen()) << "its OK button did not close the information paper";
  EXPECT_GT(hovered, 8) << "too few hints were found to hover";

  // The end: the blow on the console player's own hall, the defeat paper naming the winner, and
  // its button back to the menu.
  cUnit* hall = Building(kOwnHall);
  ASSERT_NE(hall, nullptr);
  Play("at 100 mouse move " + At(hall->cellX, hall->cellY) + "\n");
  RunFor(1000);
  Play("at 100 key down shift\nat 200 key down U\nat 300 key up U\nat 400 key up shift\n");
  ASSERT_TRUE(RunUntil([&] { return !hall->IsAlive(); }, 20000)) << "the hall did not fall";
  RunFor(3000);
  hovered += HoverEveryHint();
  Play(Press("512 424"));
  EXPECT_TRUE(RunUntil([] { return gGame.PlayerCount == 0 || gWorld.mapa.W == 0; }, 20000)) << "the paper's button did not lead back";
  RunFor(2000);
  EXPECT_EQ(Finish(), 0);

  for (const std::string& point : emptyHints)
    ADD_FAILURE() << "the hint at " << point << " has neither a name nor a text";
  for (const std::string& text : unlabelledHints)
    ADD_FAILURE() << "a hint shows a value without its label: " << text;
  const std::vector<std::string> leftOut = fixtures::LeftOutFiles(buildpaths::kContentReadme);
  for (const std::string& file : fixtures::MissingFiles(dir.Path()))
    EXPECT_TRUE(fixtures::IsLeftOut(file, leftOut)) << file << " is missing and not listed as left out";
}

} // namespace

}  // namespace skirmishgame_tests
