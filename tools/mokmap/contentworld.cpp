// The world of mokmap's commands: the software display without a window and the start-up's share
// of the game's content, found in the current directory as the game finds it in its folder.
#include "commands.h"

#include "Kelmarod/game.h"
#include "Kelmarod/gametables.h"
#include "Kelmarod/timercallbacks.h"
#include "SGO/sgo.h"
#include "directx/display.h"
#include "directx/surface.h"
#include "platform/video/dddevice.h"
#include "scripting/language.h"
#include "sound/soundeffects.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"

#include <memory>

namespace {

constexpr const char* kLanguageTexts = "DATA/!cesky.txt";

} // namespace

bool StartWorldOnContent(int32_t width, int32_t height) {
  // The software display without a window: its frames go to the null presenter.
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  device->SetVideoMemory(1u << 30, 0);
  gDisplay.UseDevice(std::move(device), kPixelFormatX8R8G8B8);
  gDisplay.Width = width;
  gDisplay.Height = height;
  gSoundOn = false;
  // The back buffer, a render target of the screen's size, which the frame draws into.
  RenderTarget& screen = gDisplay.BackBuffer;
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = width;
  desc.height = height;
  desc.caps.caps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_3DDEVICE;
  if (gDisplay.DirectDraw->CreateSurface(desc, screen.surface) != platform::DD_OK ||
      screen.Create(width, height, false) != 0)
    return false;

  // The start-up's share: the world, the named timer callbacks and, in the order of the game's
  // first resources, the definitions of things and units, the animations, the effects and the
  // game rules, whose building and person rows make the map's records into units. Content that
  // holds no such table leaves it out (a map of ground and things needs none of the rules).
  SGO& world = gWorld;
  world.Start();
  RegisterGameTimerCallbacks(gGame.Timers);
  if (FileExists("DATA/objects.dbf"))
    world.objekty.Load("PICTURES/", "DATA/objects.dbf");
  if (FileExists("DATA/anims.dbf"))
    world.anims.Load("DATA/anims.dbf");
  if (FileExists("DATA/efects.dbf"))
    world.efects.LoadAll("DATA/efects.dbf");
  // The language table comes before the rules, as at the game's start-up: the rows' names are
  // the game's texts, and a soldier whose name is his type's (a hero's) is saved under that name,
  // not under the untranslated key, which the map loader would look up with a second "l".
  if (FileExists(kLanguageTexts))
    gLang.Load(kLanguageTexts, false);
  if (FileExists("DATA/races.dbf"))
    LoadAllGameTables(gGame);
  return true;
}
