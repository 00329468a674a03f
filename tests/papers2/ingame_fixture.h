// The harness of the in-game interface's tests: the program's window procedure and message queue
// on the null window backend, the software display (1280 x 1024, or the size a derived fixture
// gives), the font set, the GUI installed as the start-up installs it, the manual clock behind
// the process and game clocks, the sound system on the capture audio output, the runtime's random numbers seeded
// with 1, and a 64 x 64 world with the local player in slot 1. Input goes in as window messages
// and reaches the interface through the main loop's idle pass; the tests read back the state it
// leaves: the selection and groups, the units' order records, the shots, the pending creations,
// the screen's pixels and the calls of the test's script.
#pragma once

#include "fixtures/tempdir.h"
#include "fixtures/testmap.h"
#include "guitest.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
struct Window;
}

class InGameTest : public testing::Test {
protected:
  InGameTest() = default;
  // A world of side x side cells in place of 64 x 64.
  explicit InGameTest(int32_t side) : map{side, side, fixtures::OnWorldMap{}} {}

  struct ScreenSize {
    int32_t width, height;
  };
  // The screen the fixture plays on; a derived fixture gives 1024 x 768 or 800 x 600.
  virtual ScreenSize Screen() const { return {1280, 1024}; }

  void SetUp() override;
  void TearDown() override;

  // ---- input, as the window procedure receives it ----
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // The waiting messages dispatched, then one idle pass 10 ms on.
  void Pass();
  // Moves the clock and the game clock on.
  void Advance(uint32_t ms);
  // Mouse messages at (x, y), each followed by a pass: a move, the press and the release of the
  // left (0) or right (1) button.
  void Click(int32_t x, int32_t y, int32_t button = 0);
  // One mouse message at (x, y) with its key flags (MK_ values), then a pass.
  void Mouse(uint32_t message, uint32_t keyFlags, int32_t x, int32_t y);
  // The left button pressed at the first point, moved to the second and released there.
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // A key pressed and released (each message followed by a pass), its character typed between
  // the two when it has one.
  void Key(uint32_t vk, char typed = 0);

  // ---- the world ----
  // A live soldier of the player in a slot (person type 1) at (x, y) with its experience, joined
  // to the world's soldier list; a hero when asked.
  cUnit& AddSoldier(int32_t slot, int32_t x, int32_t y, int32_t ownerSlot, int32_t experience = 0,
                    bool hero = false);
  // A definition of one frame of w x h pixels of one colour (ARGB 4444), for a unit's animation;
  // with disc, the pixels outside the frame's inscribed disc are clear (alpha 0).
  sObjectDefinition& Sprite(int32_t id, int16_t w, int16_t h, uint16_t colour, bool disc = false);
  // The whole map seen and explored, the view at its top-left corner with tiles of 32 x 16, and
  // the map marked as loaded, so that the main loop's frames draw the world.
  void ShowWorld();
  // A building of a town in a slot, with its anchor at (x, y), joined to the building list.
  cUnit& AddBuilding(int32_t slot, int32_t x, int32_t y, int32_t townId);

  // ---- the test's script ----
  // Compiles the script text (its variables first, as every script) with the global "calls" and
  // the function Log (text), which appends the text and a ";" to it. Fixture functions call Log
  // with their name and arguments.
  void LoadScript(const std::string& text);
  ScriptConstant CallScript(const std::string& function, std::vector<ScriptConstant> values = {});
  // What the script's functions logged.
  std::string ScriptCalls();

  // ---- what the interface leaves ----
  // The selection's slots, then each defined group "g:slots" and each listed unit's membership
  // bytes.
  static std::string Selection();
  static std::string Groups();
  // A unit's order records "code(a,b,c)" from the first.
  static std::string Orders(int32_t slot);
  // The live shots of the world by definition and cell.
  static std::string Shots();
  // The network creations waiting, by the requested object's class name.
  static std::string PendingCreations();
  // The names of the loaded sounds that are playing now (the sound runs on the capture output).
  static std::vector<std::string> SoundsPlaying();
  // A pixel of the back buffer after the desktop's last drawing, as 0xRRGGBB.
  static uint32_t ScreenPixel(int32_t x, int32_t y);
  // A pixel of the last frame the main loop showed (the primary surface), as 0xRRGGBB. Between
  // frames the papers render their changes on the back buffer, so only this one is what the
  // player sees.
  static uint32_t ShownPixel(int32_t x, int32_t y);
  // The desktop drawn into the back buffer now.
  static void DrawDesktop();

  fixtures::TempDirectory dir;
  GuiClock gui;
  platform::Window* window = nullptr;
  fixtures::TestMap map{64, 64, fixtures::OnWorldMap{}};
  cPlayer* console = nullptr;
  cHeroType* heroRow = nullptr;
  cRefPtr<ScriptScript> script;
  uint32_t time = 1000;
  std::vector<int32_t> definedSprites;
};
