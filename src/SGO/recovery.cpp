// The world's recovery after a lost display device, and the release of its resources at
// shutdown.
#include "SGO/guihooks.h"
#include "SGO/sgo.h"
#include "directx/cursor.h"
#include "directx/display.h"
#include "directx/font.h"
#include "platform/debugoutput.h"
#include "sound/sounddevice.h"
#include "sound/videoplayer.h"

#include <string>

namespace {

constexpr int32_t kTextureStages = 8;

// Every font, the race's two between the others; one that fails does not stop the others.
bool LoadAllFonts() {
  bool loaded = LoadFontsBeforeRace();
  // The call stands left of the && so that it runs even after an earlier failure; swapped, a
  // failed first set would skip the race's fonts.
  loaded = LoadRaceFonts(0) && loaded;
  return LoadFontsAfterRace() && loaded;
}

// A Direct3D device holds a reference to each bound texture, and the target's two lists hold their
// own. All are dropped, so that freeing the textures afterwards can really release them.
void UnbindTextures(RenderTarget& target) {
  if (target.device)
    for (uint32_t stage = 0; stage < kTextureStages; ++stage)
      target.device->SetTexture(stage, nullptr);
  for (platform::DdSurfacePtr& texture : target.sentTexture)
    texture = nullptr;
  for (platform::DdSurfacePtr& texture : target.wantedTexture)
    texture = nullptr;
}

// A surface that exists and cannot be restored fails; one that does not exist has nothing to
// restore.
bool RestoreSurface(const platform::DdSurfacePtr& surface) { return !surface || surface->Restore() >= 0; }

} // namespace

// Works in a fixed order: unbind and free what can be made again, restore the surfaces, then
// rebuild buffers, fonts, cursors and textures. A false return leaves the work half done; a new
// call starts from the beginning.
bool SGO::Regenerate() {
  cachedViewPosition[0] = cachedViewPosition[1] = -9999;
  // Stays true on every failing return and is cleared only at the end.
  gDisplay.RegenerationRequested = true;
  platform::DebugOutput("Starting regeneration\n");

  UnbindTextures(gDisplay.BackBuffer);
  UnbindTextures(renderTarget);

  gDisplay.FreeAllTiles();
  gDisplay.FreeSpareTiles();
  if (gWorldGuiHooks.freeImageList != nullptr)
    gWorldGuiHooks.freeImageList();
  littleMap.ReleaseSurface();
  FreeFonts();
  // The cursor pictures are made again by their restore callbacks (where set); their textures
  // go.
  for (cCursor* cursor : gCursorPictures) {
    cursor->Restore();
    gDisplay.FreeOwnedTexture(cursor->texture);
  }
  // The VertexBuffer objects stay in their slots, so the loop below normally calls Create on the
  // same ones and allocates only for empty slots.
  for (cRefPtr<VertexBuffer>& buffer : vertexBuffers)
    if (buffer)
      buffer->Release();

  if (!RestoreSurface(gDisplay.Primary.surface))
    return false;
  // The back buffer and its depth buffer are restored here only in full screen; in a window they
  // are left alone.
  if (gDisplay.FullScreen &&
      (!RestoreSurface(gDisplay.BackBuffer.surface) || !RestoreSurface(gDisplay.BackBuffer.zBuffer)))
    return false;
  if (!RestoreSurface(renderTarget.surface) || !RestoreSurface(renderTarget.zBuffer))
    return false;
  if (!RestoreSurface(gDisplay.CursorBackground.surface))
    return false;
  // A closed video player is skipped, so its surface cannot make the recovery fail.
  if (!gVideoPlayer.closed && !RestoreSurface(gVideoPlayer.surface.surface))
    return false;

  if (gDisplay.UseVertexBuffers) {
    using namespace platform;
    // Without hardware transformation the vertices are processed by the CPU, so the buffers are
    // put in system memory.
    const uint32_t memory = UseHardwareTnL ? 0 : D3DVBCAPS_SYSTEMMEMORY;
    struct BufferKind {
      int32_t count;
      uint32_t caps;
      uint32_t format;
      int32_t size;
    };
    // The last number is the size of one vertex in bytes and belongs to the format before it;
    // change the two together.
    const BufferKind kinds[4] = {
        {kTerrainVertexCount, D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP, 0x2c4, 40},
        {kTerrainVertexCount, D3DVBCAPS_WRITEONLY, 0x2c2, 36},
        {2400, D3DVBCAPS_WRITEONLY, 0x104, 24},
        {2400, D3DVBCAPS_WRITEONLY, 0x102, 20},
    };
    for (int32_t i = 0; i < 4; ++i) {
      if (!vertexBuffers[i])
        vertexBuffers[i] = AdoptRef(new VertexBuffer);
      if (vertexBuffers[i]->Create(kinds[i].count, kinds[i].caps | memory, kinds[i].format, kinds[i].size) < 0)
        return false;
    }
  }

  if (!LoadAllFonts())
    return false;
  if (!LoadRaceCursors(-1))
    return false;
  ReloadViewTextures();
  if (walls.textures[0] != nullptr)
    walls.Reload();
  // A little map that does not exist is no failure; only a failed recreation is.
  if (littleMap.Exists() && !littleMap.RecreateSurface())
    return false;

  gDisplay.BackBuffer.FlushState(true);
  renderTarget.FlushState(true);
  if (gWorldGuiHooks.loadDefaultSkins != nullptr && !gWorldGuiHooks.loadDefaultSkins())
    return false;

  gDisplay.RegenerationRequested = false;
  platform::DebugOutput("Regeneration completed\n");
  return true;
}

// Unlike Regenerate, this drops the vertex buffer references themselves and rebuilds nothing.
void SGO::ReleaseResources() {
  lightSources.clear();
  for (cRefPtr<VertexBuffer>& buffer : vertexBuffers)
    buffer = nullptr;
  drawnUnits.clear();
  drawnBuildings.clear();
  shots.Clear();
  terrainTextures.Release();
  // This also removes all units, which happens while the map is still there; mapa is reset further
  // down.
  objekty.Release();
  anims.Release();
  littleMap.ReleaseAll();
  gDisplay.FreeOwnedTexture(orderTexture);
  gDisplay.FreeOwnedTexture(rangeTexture);
  gDisplay.FreeOwnedTexture(spellTexture);
  walls.Release();
  if (speechSound) {
    // The channel is stopped while the sound is still held, before its reference is dropped.
    StopSoundChannel(speechSound.Get());
    speechSound = nullptr;
  }
  mapa.Reset();
  ReleaseMessageBuffers();
}
