// Cursor pictures and the program's twelve cursors.
#include "directx/cursor.h"

#include "directx/display.h"
#include "directx/font.h"
#include "directx/globalorder.h"
#include "directx/texture.h"
#include "platform/clock.h"

#include <string>

// Loads BMP strips into the cursor surfaces and tells the display which cursor to show.
// SetTransparentColor has to run before the pictures load, because LoadBMP keys each one with the
// colour held at that moment. The two table-driven loaders pass their rows to cCursor::LoadBMP,
// while SelectCursor and StartArrowPress touch only the cursor fields of gDisplay.
uint32_t gTransparentColor = 0;

// One priority for the group: built in this order right after the display, destroyed in the
// reverse order right before it.
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrow;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorLupa;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorBota;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorAttack;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorZakaz;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorZakaz2;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorHodiny;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowDown;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowClick;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorMapa;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowNoClick;
MOK_GLOBAL_ORDER(MOK_CURSORS_ORDER) cCursor gCursorArrowNo;

// Keep this in step with the definitions above and with kCursorPictureCount; a missing entry would
// leave a null pointer at the end for the loops to trip over.
cCursor* const gCursorPictures[kCursorPictureCount] = {
    &gCursorArrow,  &gCursorLupa,       &gCursorBota,       &gCursorAttack, &gCursorZakaz,        &gCursorZakaz2,
    &gCursorHodiny, &gCursorArrowDown,  &gCursorArrowClick, &gCursorMapa,   &gCursorArrowNoClick, &gCursorArrowNo,
};

int32_t gCursorRace = 1;

namespace {

constexpr const char* kCursorFolder = "PICTURES/CURSORS/";

// One row of a loading table. The file name is only borrowed, so its string must outlive the load.
struct CursorFile {
  cCursor* cursor;
  const char* file;
  int32_t hotSpotX;
  int32_t hotSpotY;
  int8_t frames;
  bool pingPong;
  int32_t delay;
};

bool LoadCursorFile(const CursorFile& entry) {
  const std::string name = std::string(kCursorFolder) + entry.file;
  return entry.cursor->LoadBMP(name.c_str(), entry.hotSpotX, entry.hotSpotY, entry.frames, entry.pingPong,
                               entry.delay);
}

} // namespace

bool LoadRaceCursors(int32_t race) {
  // Zero or less keeps the current race, which reloads its arrows. A value above 4 is stored all
  // the same and then stops at the next test.
  if (race > 0)
    gCursorRace = race;
  if (gCursorRace < 1 || gCursorRace > 4)
    return true;
  struct Spot {
    int32_t x, y;
  };
  // Per race: the hot spot of the three arrows, the "no" picture and its hot spot. The "noclick"
  // picture is the barbarian one for every race, and the first race shows the elves' "no".
  struct RaceCursors {
    Spot arrows;
    const char* no;
    Spot noSpot;
  };
  static constexpr RaceCursors kRaces[] = {
      {{1, 1}, "elf-arrow-no.bmp", {-4, -3}},
      {{10, 10}, "barbar-arrow-no.bmp", {15, 15}},
      {{1, 1}, "trpaslik-arrow-no.bmp", {-3, -3}},
      {{2, 1}, "elf-arrow-no.bmp", {-4, -3}},
  };
  // The range test above keeps the index between 0 and 3.
  const RaceCursors& r = kRaces[gCursorRace - 1];
  const std::string name = RaceName(gCursorRace);
  // These strings are named variables because the table below holds pointers into them until the
  // last file is loaded.
  const std::string click = name + "-arrow-click.bmp";
  const std::string down = name + "-arrow-down.bmp";
  const std::string arrow = name + "-arrow.bmp";
  const CursorFile files[] = {
      {&gCursorArrowClick, click.c_str(), r.arrows.x, r.arrows.y, 8, true, 16},
      {&gCursorArrowDown, down.c_str(), r.arrows.x, r.arrows.y, 1, false, 0},
      {&gCursorArrow, arrow.c_str(), r.arrows.x, r.arrows.y, 1, false, 0},
      {&gCursorArrowNoClick, "barbar-arrow-noclick.bmp", 15, 15, 16, true, 333},
      {&gCursorArrowNo, r.no, r.noSpot.x, r.noSpot.y, 1, false, 0},
  };
  bool loaded = true;
  // The load stands before the && so that it runs even after an earlier failure; the other way
  // round, one bad file would skip the rest.
  for (const CursorFile& entry : files)
    loaded = LoadCursorFile(entry) && loaded;
  return loaded;
}

bool LoadCommandCursors() {
  // The two zakaz rows read the same file into separate cursors, so each holds its own surface.
  const CursorFile files[] = {
      {&gCursorHodiny, "hodiny.bmp", 18, 18, 8, false, 333}, {&gCursorLupa, "lupa.bmp", 10, 8, 1, false, 0},
      {&gCursorBota, "bota.bmp", 10, 15, 1, false, 0},       {&gCursorAttack, "attack.bmp", 12, 12, 1, false, 0},
      {&gCursorZakaz, "zakaz.bmp", 18, 15, 8, true, 333},    {&gCursorZakaz2, "zakaz.bmp", 18, 15, 8, true, 333},
      {&gCursorMapa, "mapa.bmp", 16, 12, 16, false, 100},
  };
  bool loaded = true;
  for (const CursorFile& entry : files)
    loaded = LoadCursorFile(entry) && loaded;
  return loaded;
}

void SetTransparentColor() {
  gTransparentColor = rGBToColor(gDisplay.BackBuffer.pixelFormat, 255, 0, 255, 255);
}

bool cCursor::LoadBMP(const char* name, int32_t hotSpotXValue, int32_t hotSpotYValue, int8_t frames,
                      bool pingPongFlag, int32_t delay) {
  // The old picture goes first, so a failed load leaves the cursor without one while its frame
  // sizes and hot spot keep their former values.
  ReleaseSurfaceTexture();
  if (cSurface::LoadBMP(name, platform::DDSCAPS_OFFSCREENPLAIN, false) != platform::DD_OK)
    return false;
  SetColorKey(static_cast<int32_t>(gTransparentColor));
  frameWidth = width;
  if (frames >= 1) {
    // Whole division: a strip 256 high with 8 frames gives 32 each, and rows left over at the
    // bottom belong to no frame.
    frameHeight = height / frames;
    frameCount = frames;
  } else {
    frameHeight = height;
    frameCount = 1;
  }
  hotSpotX = hotSpotXValue;
  hotSpotY = hotSpotYValue;
  pingPong = pingPongFlag;
  frameDelay = delay;
  return true;
}

void cCursor::GetFrameRect(int8_t index, platform::DdRect* rect) const {
  // Frame 3 of height 32 covers rows 96 to 128, the end not included. The index is not checked, so
  // it must stay below frameCount.
  const int32_t top = index * frameHeight;
  *rect = platform::DdRect{0, top, frameWidth, top + frameHeight};
}

bool cCursor::LoadCursorTexture(const char* name, int32_t hotSpotXValue, int32_t hotSpotYValue, int8_t frames,
                                bool pingPongFlag, int32_t delay) {
  ReleaseSurfaceTexture();
  texture = gDisplay.CreateTexture(name, nullptr);
  if (texture == nullptr)
    return false;
  LoadTexture(texture);
  // The texture object can exist without a loaded tile, which counts as failure; it stays held
  // until ReleaseSurfaceTexture runs.
  if (!texture->firstTile)
    return false;
  frameWidth = texture->loadedWidth;
  // The count is settled before the height is divided by it, so the divisor is at least 1.
  frameCount = frames >= 1 ? frames : 1;
  frameHeight = texture->loadedHeight / frameCount;
  hotSpotX = hotSpotXValue;
  hotSpotY = hotSpotYValue;
  pingPong = pingPongFlag;
  frameDelay = delay;
  return true;
}

void cCursor::ReleaseSurfaceTexture() {
  if (surface)
    Release();
  gDisplay.FreeOwnedTexture(texture);
}

bool IsArrowCursor(const cCursor* cursor) {
  return cursor == &gCursorArrow || cursor == &gCursorArrowDown || cursor == &gCursorArrowClick;
}

void SelectCursor(cCursor* cursor) {
  gDisplay.Cursor = cursor;
  gDisplay.CursorFrame = 0;
  gDisplay.CursorSwitchFrame = 0;
  // Clearing the next cursor drops a change still pending from StartArrowPress, which would
  // otherwise replace the cursor just selected.
  gDisplay.NextCursor = nullptr;
}

void StartArrowPress() {
  gDisplay.CursorFrame = 0;
  gDisplay.Cursor = &gCursorArrowClick;
  // The click strip has eight frames of 16 ms, so the switch at frame 7 comes after about 7 * 16 =
  // 112 ms.
  gDisplay.CursorSwitchFrame = 7;
  gDisplay.NextCursor = &gCursorArrowDown;
  // Restarts the frame clock, so that time already spent on the previous cursor does not shorten
  // the first click frame.
  gDisplay.CursorFrameTime = static_cast<int32_t>(platform::PreciseMs());
}
