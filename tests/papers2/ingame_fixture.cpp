/*
 * Builds a running game around a test: display, window, captured sound, fonts, world, desktop,
 * script globals and a user-played console player, then takes it apart again. Input helpers queue
 * window messages and call Pass, which dispatches them, moves the clock and runs one idle pass of
 * the main loop. Other helpers put units, sprites and scripts into the global game state that the
 * loop works on. The reading helpers turn that state, the log of script calls or the pixels of a
 * surface into plain strings and numbers for a test to compare. SetUp must come first, since the
 * helpers use the window, console player and hero row it makes.
 */
#include "ingame_fixture.h"

#include "Kelmarod/newgame.h"

#include "Kelmarod/herotype.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/efects.h"
#include "SGO/maphooks.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "directx/cursor.h"
#include "directx/devicetable.h"
#include "directx/display.h"
#include "directx/font.h"
#include "directx/texture.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/displaytest.h"
#include "fixtures/texturewriters.h"
#include "main/gamesteptimer.h"
#include "main/mainloop.h"
#include "main/mainwindow.h"
#include "main/mainwndproc.h"
#include "markuptest.h"
#include "natives/nativetable.h"
#include "natives/registry.h"
#include "papers2/book.h"
#include "papers2/guiinstall.h"
#include "platform/audio/audiodevice.h"
#include "platform/runtimerandom.h"
#include "platform/ui/messagequeue.h"
#include "platform/ui/nullbackend.h"
#include "platform/ui/window.h"
#include "scripting/parser.h"
#include "sound/soundeffects.h"
#include "sound/soundstream.h"
#include "sound/soundsystem.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscope.h"
#include "utils/appservices.h"
#include "utils/inputstate.h"

#include <algorithm>
#include <cstring>

namespace {

// These globals outlive a test, so both SetUp and TearDown reset them: a key or button left down
// by one test would otherwise still be down in the next. The application is marked active, not
// zeroed like the rest.
void ClearInput() {
  std::memset(gKeyDown, 0, sizeof gKeyDown);
  gLastChar = gSkipVideo = gPausePressed = 0;
  gMouseButtons = gMousePrevButtons = gMouseDoubleClick = 0;
  gMouseWheel = 0;
  gMouseX = gMouseY = 0;
  gAppActive = 1;
}

// Packs a position as mouse messages carry it in lParam, y in the high 16 bits and x in the low.
// Point(5, 3) gives 0x00030005. The masks keep a negative x out of y's half: Point(-1, 2) gives
// 0x0002FFFF.
intptr_t Point(int32_t x, int32_t y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

// The log's global comes before the test's variables, its two functions after the test's own.
const char* const kScriptVariables = "variable calls := \"\";\n";
const char* const kScriptFunctions = "function Log(t) { calls := calls + t + \";\"; return 0; }\n"
                                     "function Calls() { return calls; }\n";

} // namespace

void InGameTest::SetUp() {
  ResetDisplay();
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  // SurfacePixel decodes this 5-6-5 layout with fixed shifts, so another format here needs a
  // change there too.
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  WriteDisplayCreationFiles(dir);
  platform::AudioSettings audio;
  audio.output = platform::AudioOutput::Capture;
  platform::SetAudioSettings(audio);
  platform::ClearCapturedAudio();
  gui.Start();
  RuntimeSrand(1);
  platform::ResetWindowSystem();
  platform::SetWindowBackend(std::make_unique<platform::NullBackend>());
  // A failed ASSERT leaves SetUp at once; the test body is then skipped, but TearDown still runs.
  ASSERT_TRUE(platform::RegisterWindowClass(
      platform::WindowClass{"Main", &MainWndProc, platform::CS_VREDRAW | platform::CS_HREDRAW | platform::CS_DBLCLKS}));
  const ScreenSize size = Screen();
  window = platform::CreateWindow("Main", "Main", 0, 0, 0, size.width, size.height);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(gDisplay.CreateWindowedDisplay(nullptr, size.width, size.height), 0);
  // The sound as the main window starts it, on the capture output.
  gSoundOn = true;
  // Takes the window made above, so it cannot move ahead of CreateWindow.
  ASSERT_TRUE(InitSoundSystem(window, true));
  GetSoundDevice().SetMusicVolume(1.0f);
  GetSoundDevice().SetEffectsVolume(1.0f);
  gRequestedWidth = size.width;
  gRequestedHeight = size.height;
  SetTransparentColor();
  WriteMarkupFontPages(dir);
  // The world started as the start-up starts it, on its own terrain data and view pictures: the
  // order picture holds the selection rings (white, opaque).
  dir.WriteFile("DATA/teren.dat", std::string(SGO::kTerrainDataBytes, '\0'));
  // Every texel is 0xFFFF, so the top four bits, which Sprite clears to make a texel transparent,
  // are all set.
  dir.WriteFile("PICTURES/order.dds", fixtures::WriteDds16(256, 128, true, std::vector<uint16_t>(256 * 128, 0xFFFF)));
  dir.WriteFile("PICTURES/dosah20.dds", fixtures::WriteDds16(64, 64, true, std::vector<uint16_t>(64 * 64, 0xFFFF)));
  dir.WriteFile("PICTURES/curSpell.dds", fixtures::WriteDds16(64, 64, true, std::vector<uint16_t>(64 * 64, 0xFFFF)));
  fixtures::DbfBuilder sounds;
  sounds.AddField("ID", 'N', 5).AddField("SOUBOR", 'C', 40);
  sounds.Write(dir.File("DATA/zvuky.dbf"));
  gWorld.Init();
  LoadFonts();
  LoadPeopleFonts("clovek");
  gDisplay.BackBuffer.guardBandUsable = true;
  gBook.Init(&gDisplay.BackBuffer);
  Markup().style.defaultFont = Markup().currentFont = MarkupFont8x14();
  SetEmergencySaver({[] { return false; }, nullptr});
  RegisterScriptGlobals();
  RegisterGameTimerCallbacks(gGame.Timers);
  InstallGui();
  // The interface as a map load resets it.
  CallHook(gMapLoadHooks.resetInterface);
  gDarkening = 1.0f;
  ClearInput();
  // What a game owns starts as a map load starts it (the calendar, the update count, the
  // generators and marks), whatever the test before played.
  ResetGameOwnedState();
  CreateGameStepTimer();
  // The main loop starts as the program starts it: its last frame now (an earlier test's loop
  // drew its last frame at another time of its own clock).
  BeginMainLoop();

  map.DefinePersonType(1);
  console = &map.AddPlayer(1);
  console->Control.flag = 0; // played by the user
  gGame.ConsolePlayer = console;
  // One row serves all heroes of the test. The fixture owns it: AddSoldier only hands out the
  // pointer, and TearDown deletes it.
  heroRow = new cHeroType;
}

// Runs roughly against the order of SetUp: pointers into the test's objects are dropped first,
// then the desktop and script go, then sound, fonts, world and display, and the window system
// after them.
void InGameTest::TearDown() {
  gGame.MapReady = false;
  gWorld.drawnUnits.clear();
  gWorld.drawnBuildings.clear();
  // An id given to Sprite twice is listed twice. The blank definition stored after the first
  // Release is what the second round then releases.
  for (int32_t id : definedSprites) {
    gWorld.objekty.definitions[id].Release();
    gWorld.objekty.definitions[id] = sObjectDefinition();
  }
  // Soldiers may still point to the shared hero row, so their pointers are cleared before the
  // delete below; otherwise they would dangle in the global unit table.
  for (int32_t slot = 1; slot < cGame::kUnitRecords; ++slot)
    if (gWorld.objekty.units[slot].soldier != nullptr && gWorld.objekty.units[slot].soldier->HeroRow == heroRow)
      gWorld.objekty.units[slot].soldier->HeroRow = nullptr;
  delete heroRow;
  for (Skupina& group : gGame.Groups) {
    group.Defined = false;
    group.Ovl.Selection.clear();
  }
  gGame.Overlay.Selection.clear();
  gGame.Overlay.CommandMode = 0;
  gGame.LastRecalledGroup = -1;
  gGame.ConsolePlayer = nullptr;
  gGame.StopState = 0;
  gGame.ClockTimers[0] = nullptr;
  gPendingNetCreations.clear();
  gBook.Clear();
  script = nullptr;
  ReleaseScriptGlobals();
  InstallNativeBody("NewPapper", nullptr);
  SetEmergencySaver({});
  ClearInput();
  Markup().currentFont = Markup().style.defaultFont = nullptr;
  gBook.renderTarget = nullptr;
  StopAllSounds(true);
  ShutdownSoundSystem();
  gWorld.soundTable.entries.clear();
  gSoundOn = true;
  FreeFonts();
  // The world gives its view textures back before the display frees every texture, as the
  // program's shutdown does.
  gWorld.ReleaseResources();
  gDisplay.ReleaseResources();
  platform::ResetWindowSystem();
  gui.Stop();
  platform::SetAudioSettings(platform::AudioSettings{});
  ResetDisplay();
}

// Only queues the message; the window procedure sees it at the next Pass. A failed ASSERT here
// ends Post alone, and the calling test goes on.
void InGameTest::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  ASSERT_TRUE(platform::PostMessage(window, message, wParam, lParam));
}

// One turn of the main loop. The queue is emptied first, including messages that handlers post
// meanwhile, so the idle pass sees their full effect. The messages are handled before the clock
// moves by 10 ms, the idle pass after it.
void InGameTest::Pass() {
  platform::Msg message;
  while (platform::PeekMessage(&message, platform::PM_REMOVE)) {
    platform::TranslateMessage(&message);
    platform::DispatchMessage(&message);
  }
  Advance(10);
  RunIdlePass();
}

// Moves the interface's clock and the fixture's own time together; advancing just one would set
// them apart.
void InGameTest::Advance(uint32_t ms) {
  gui.Advance(ms);
  time += ms;
}

// Button 1 is the right one, any other value the left. Move, press and release get a pass of their
// own, so the loop sees the button down for one pass, and a click takes 30 ms of test time.
void InGameTest::Click(int32_t x, int32_t y, int32_t button) {
  const bool right = button == 1;
  Post(platform::WM_MOUSEMOVE, 0, Point(x, y));
  Pass();
  Post(right ? platform::WM_RBUTTONDOWN : platform::WM_LBUTTONDOWN, right ? platform::MK_RBUTTON : platform::MK_LBUTTON,
       Point(x, y));
  Pass();
  Post(right ? platform::WM_RBUTTONUP : platform::WM_LBUTTONUP, 0, Point(x, y));
  Pass();
}

void InGameTest::Mouse(uint32_t message, uint32_t keyFlags, int32_t x, int32_t y) {
  Post(message, keyFlags, Point(x, y));
  Pass();
}

// The pointer jumps from start to end in a single move with the button held, with no points
// between. Four passes make it 40 ms.
void InGameTest::Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Post(platform::WM_MOUSEMOVE, 0, Point(x0, y0));
  Pass();
  Post(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, Point(x0, y0));
  Pass();
  Post(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, Point(x1, y1));
  Pass();
  Post(platform::WM_LBUTTONUP, 0, Point(x1, y1));
  Pass();
}

// The key press and its character arrive in the same pass, the release in the next. With typed 0
// no character is posted, as for keys that give no text.
void InGameTest::Key(uint32_t vk, char typed) {
  Post(platform::WM_KEYDOWN, vk, 0);
  if (typed != 0)
    Post(platform::WM_CHAR, static_cast<uint8_t>(typed), 0);
  Pass();
  Post(platform::WM_KEYUP, vk, 0);
  Pass();
}

// An owner not yet in the game is added first, so a test can name any player slot. Soldiers that
// aren't heroes get a null hero row.
cUnit& InGameTest::AddSoldier(int32_t slot, int32_t x, int32_t y, int32_t ownerSlot, int32_t experience, bool hero) {
  if (!gGame.Players[ownerSlot])
    map.AddPlayer(ownerSlot);
  cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Soldier, 1);
  unit.soldier->OwnerPlayer = gGame.Players[ownerSlot].Get();
  unit.soldier->UnitPtr = &unit;
  unit.soldier->Zkusenost = experience;
  unit.soldier->HeroRow = hero ? heroRow : nullptr;
  map.JoinWorldList(unit);
  return unit;
}

cUnit& InGameTest::AddBuilding(int32_t slot, int32_t x, int32_t y, int32_t townId) {
  // Buildings with the same town id share one town; it is made on first use.
  cTown& town = gGame.Towns[townId] ? *gGame.Towns[townId] : map.AddTown(townId, 1);
  cUnit& unit = map.PlaceUnit(slot, x, y, nullptr, fixtures::TestMap::Part::Building);
  unit.building->info[0].town = &town;
  unit.building->position[0] = x;
  unit.building->position[1] = y;
  map.JoinWorldList(unit);
  return unit;
}

// Replaces whatever the id's definition held with a one-frame picture of a single colour, and
// notes the id so that TearDown releases it.
sObjectDefinition& InGameTest::Sprite(int32_t id, int16_t w, int16_t h, uint16_t colour, bool disc) {
  gWorld.objekty.definitions[id].Release();
  sObjectDefinition& definition = map.Define(id, 0, false);
  definedSprites.push_back(id);
  const std::string name = "sprite" + std::to_string(id) + ".dds";
  std::vector<uint16_t> pixels(static_cast<size_t>(w * h), colour);
  if (disc)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Measures from the texel's centre in units of the picture's size, so the disc touches all
        // four edges and becomes an ellipse when w and h differ. In a 4 x 4 picture texel (0,0)
        // gives 0.281 and is cleared, while (1,0) gives 0.156 and stays.
        const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f;
        const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) - 0.5f;
        if (dx * dx + dy * dy > 0.25f)
          pixels[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(colour & 0x0FFF); // clear
      }
  dir.WriteFile(name, fixtures::WriteDds16(w, h, true, pixels));
  definition.Width = w;
  definition.Height = h;
  definition.Anim_Count = 1;
  definition.frames = new cTexture*[1];
  definition.frames[0] = gDisplay.CreateTexture(name.c_str(), nullptr);
  definition.frames[0]->packing = false;
  return definition;
}

// Puts the view at the map's origin with the whole map seen, so screen positions in a test follow
// from map positions alone. MapReady is set last, once the view is complete.
void InGameTest::ShowWorld() {
  map.SeeWholeMap();
  const ScreenSize size = Screen();
  gWorld.zoom.SetFace(0, 0, size.width, size.height);
  gWorld.zoom.SetZoom(32, 16);
  gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
  gWorld.originX = gWorld.originY = 0;
  gGame.MapReady = true;
}

void InGameTest::LoadScript(const std::string& text) {
  // The variable takes one line ahead of the test's text, so line n of the text is line n + 1 of
  // the compiled script.
  const std::string whole = kScriptVariables + text + kScriptFunctions;
  script = CompileScript("ingame.scr", whole.c_str(), &gScriptGlobals, "");
  ASSERT_TRUE(script) << "the test's script does not compile";
}

// Needs a script from LoadScript. The blank value added at the end means values.data() points to a
// real element even when the test passes no arguments.
ScriptConstant InGameTest::CallScript(const std::string& function, std::vector<ScriptConstant> values) {
  ScriptConstant result;
  values.emplace_back();
  EXPECT_EQ(script->CallFunction(function, &result, values.data()), kScriptNormal) << function;
  return result;
}

// After Log("a") and Log("b") this gives "a;b;". Reading doesn't empty the log, so later calls add
// to it. A result that isn't a string gives "?".
std::string InGameTest::ScriptCalls() {
  const ScriptConstant calls = CallScript("Calls");
  return calls.type == kValueString ? calls.stringValue : "?";
}

std::string InGameTest::Selection() {
  std::string text;
  for (int32_t slot : gGame.Overlay.Selection)
    text += (text.empty() ? "" : ",") + std::to_string(slot);
  return text;
}

// Shows both records of group membership, so a test can catch them disagreeing: the groups' own
// lists before the bar, the marks on the units after it. Units 5 and 9 in group 2 give "2:5,9, |
// 5:2 9:2"; with no group defined the text is just "|".
std::string InGameTest::Groups() {
  std::string text;
  std::vector<int32_t> members;
  for (int32_t group = 0; group < cGame::kControlGroups; ++group) {
    if (!gGame.Groups[group].Defined)
      continue;
    text += std::to_string(group) + ":";
    for (int32_t slot : gGame.Groups[group].Ovl.Selection) {
      text += std::to_string(slot) + ",";
      if (std::find(members.begin(), members.end(), slot) == members.end())
        members.push_back(slot);
    }
    text += " ";
  }
  std::sort(members.begin(), members.end());
  text += "|";
  for (int32_t slot : members) {
    text += " " + std::to_string(slot) + ":";
    // A listed slot outside the unit table is still printed, but without marks, as reading them
    // would index past the table.
    if (slot > 0 && slot < cGame::kUnitRecords)
      for (int32_t group = 0; group < 10; ++group)
        if (gWorld.objekty.units[slot].flags10[group] != 0)
          text += std::to_string(group);
  }
  return text;
}

// The running order comes first, then the waiting ones by index, as "code(a,b,c) " with a trailing
// space. A unit with neither gives an empty string.
std::string InGameTest::Orders(int32_t slot) {
  UnitControlInfo& orders = gWorld.objekty.units[slot].orders;
  std::string text;
  const auto record = [&](const UnitMicroOp& op) {
    text += std::to_string(op.code) + "(" + std::to_string(op.argA) + "," + std::to_string(op.argB) + "," +
            std::to_string(op.argC) + ") ";
  };
  if (orders.active && orders.running.code != 0)
    record(orders.running);
  for (int32_t i = 0; i < orders.count; ++i)
    record(orders.Waiting(i));
  return text;
}

std::string InGameTest::Shots() {
  std::string text;
  for (const cShot& shot : gWorld.shots.shots)
    if (!shot.Removed() && shot.definition != nullptr)
      text += std::to_string(shot.definition->Id) + " ";
  return text;
}

std::string InGameTest::PendingCreations() {
  std::string text;
  for (const cRefPtr<NOC>& request : gPendingNetCreations)
    text += (request->creator ? request->creator->GetTypeName() : std::string("-")) + " ";
  return text;
}

namespace {

// A failed lock gives 0xFFFFFFFF, which no real pixel can equal, since colours end at 0xFFFFFF.
uint32_t SurfacePixel(cSurface& surface, int32_t x, int32_t y) {
  platform::SurfaceLock lock;
  if (surface.Lock(&lock, nullptr) != platform::DD_OK)
    return 0xFFFFFFFFu;
  const uint32_t p = surface.GetPixelLocked(x, y);
  surface.Unlock();
  // R5G6B5, as the fixture's display is made.
  const auto r = static_cast<uint8_t>((p >> 11 & 31) * 255 / 31);
  // Green has six bits, the others five. The division rounds down: a green of 32 becomes 129, so
  // tests should compare with scaled values, not the colour first asked for.
  const auto g = static_cast<uint8_t>((p >> 5 & 63) * 255 / 63);
  const auto b = static_cast<uint8_t>((p & 31) * 255 / 31);
  return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

} // namespace

uint32_t InGameTest::ScreenPixel(int32_t x, int32_t y) { return SurfacePixel(gDisplay.BackBuffer, x, y); }

uint32_t InGameTest::ShownPixel(int32_t x, int32_t y) {
  // The primary surface is the desktop's, of its own size and format: read through its lock.
  platform::SurfaceLock lock;
  if (gDisplay.Primary.Lock(&lock, nullptr) != platform::DD_OK)
    return 0xFFFFFFFFu;
  const platform::PixelFormatDesc& format = lock.desc.pixelFormat;
  // The clip's corner shifts the test's window position to a position on the desktop.
  const int32_t px = x + gDisplay.Primary.clip.left, py = y + gDisplay.Primary.clip.top;
  const uint32_t bytes = format.rgbBitCount / 8;
  uint32_t p = 0;
  const bool inside = px >= 0 && py >= 0 && static_cast<uint32_t>(px) < lock.desc.width &&
                      static_cast<uint32_t>(py) < lock.desc.height && bytes >= 1 && bytes <= 4;
  // Joins the pixel's bytes lowest first, which works for depths of one to four bytes. A position
  // off the surface skips the read and ends as 0xFFFFFFFF, after the unlock.
  if (inside)
    for (uint32_t i = 0; i < bytes; ++i)
      p |= static_cast<uint32_t>(lock.bits[static_cast<size_t>(py) * static_cast<size_t>(lock.desc.pitch) +
                                           static_cast<size_t>(px) * bytes + i])
           << (8 * i);
  gDisplay.Primary.Unlock();
  if (!inside)
    return 0xFFFFFFFFu;
  // Scales a channel of any width to 0..255. For mask 0x07E0 the shift is 5 and top is 63, so
  // pixel 0x0400 gives 32 * 255 / 63 = 129. The zero test comes first because the loop below needs
  // a set bit to stop at.
  const auto channel = [p](uint32_t mask) {
    if (mask == 0)
      return 0u;
    uint32_t shift = 0;
    while ((mask >> shift & 1) == 0)
      ++shift;
    const uint32_t top = mask >> shift;
    return (p >> shift & top) * 255 / top;
  };
  return channel(format.rBitMask) << 16 | channel(format.gBitMask) << 8 | channel(format.bBitMask);
}

std::vector<std::string> InGameTest::SoundsPlaying() {
  std::vector<std::string> names;
  // Entries without a stream are skipped, and names come in the cache's own order, not the order
  // of starting.
  for (auto& [name, entry] : gSoundNameCache)
    if (entry.stream && entry.stream->IsPlaying())
      names.push_back(name);
  return names;
}

// Updates and draws the desktop alone: unlike Pass, it dispatches no messages and leaves the clock
// where it is.
void InGameTest::DrawDesktop() {
  gBook.UpdateDirty();
  gBook.Draw();
}
