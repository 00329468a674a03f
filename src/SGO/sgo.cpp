// The world object's construction and the globals beside it.
#include "SGO/sgo.h"

#include "SGO/guihooks.h"
#include "SGO/mapcoord.h"

// Builds the one world and ties the sound code to its view. ConnectSoundView records the world and
// installs callbacks that read its view afresh at each call. The destructor takes them out again
// if they belong to this world, so that no sound asks a destroyed world for its view.
SGO gWorld;
WorldGuiHooks gWorldGuiHooks;

uint8_t ViewUnchangedFlag = 0;
int32_t gVisibleCellRect[4] = {};

namespace {

// The world whose view the placed sounds follow.
const SGO* gSoundViewWorld = nullptr;

void SoundView(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  // Without a connected world the caller's four values stay untouched.
  if (gSoundViewWorld == nullptr)
    return;
  x = gSoundViewWorld->viewOrigin[0];
  y = gSoundViewWorld->viewOrigin[1];
  width = gSoundViewWorld->visibleCells[0];
  height = gSoundViewWorld->visibleCells[1];
}

} // namespace

SGO::SGO() {
  zoom.world = this;
  for (int id : {8, 9, 10, 11, 12, 25})
    efects.definitions[id].presetWord = 1;
}

SGO::~SGO() {
  if (gSoundViewWorld == this) {
    gSoundViewWorld = nullptr;
    SetSoundViewServices(SoundViewServices{});
  }
  for (int i = 3; i >= 0; --i)
    vertexBuffers[i] = nullptr;
}

void SGO::ConnectSoundView() {
  gSoundViewWorld = this;
  SoundViewServices view;
  view.getView = SoundView;
  view.gridDelta = GridDelta;
  SetSoundViewServices(view);
}
