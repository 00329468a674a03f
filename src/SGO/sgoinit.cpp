// The world's start-up: what the world needs before the first map, from its sound table to
// the terrain surface with its render target and the terrain vertex buffer.
#include "SGO/sgo.h"

#include "directx/display.h"
#include "directx/texture.h"
#include "sound/sounddevice.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The terrain surface reaches this far beyond the view on the right and at the bottom, so that
// the terrain layer holds the tiles that scrolling brings in.
constexpr int32_t kTerrainExtraWidth = 160;
constexpr int32_t kTerrainExtraHeight = 224;

constexpr const char* kTerrainDataFolder = "DATA/";
constexpr const char* kTerrainDataName = "teren.dat";

// Creates a view texture by name into its slot, kept loaded through every texture swap. A
// texture the slot held before is given back to the display.
void CreateViewTexture(cTexture*& slot, const char* name) {
  gDisplay.FreeOwnedTexture(slot);
  slot = gDisplay.CreateTexture(name, nullptr);
  slot->resident = true;
  LoadTexture(slot);
}

} // namespace

void SGO::Init() {
  if (gSoundOn)
    soundTable.LoadSoundTable("DATA/zvuky.dbf");
  ConnectSoundView();
  if (speechSound) {
    StopSoundChannel(speechSound.Get());
    speechSound = nullptr;
  }

  fogLit = 1.0f;
  fogDim = 0.4f;
  walls.Load();
  mapa.InitMapWorkBuffers();
  ResetViewFace();
  terrainTextures.ClearTileSets();
  objekty.ResetSlots();

  // The terrain surface with a render target of its own.
  const int32_t* face = viewRects[0];
  const int32_t width = face[2] - face[0] + kTerrainExtraWidth;
  const int32_t height = face[3] - face[1] + kTerrainExtraHeight;
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = static_cast<uint32_t>(width);
  desc.height = static_cast<uint32_t>(height);
  desc.caps.caps = platform::DDSCAPS_3DDEVICE | platform::DDSCAPS_OFFSCREENPLAIN;
  renderTarget.surface.reset();
  if (!gDisplay.DirectDraw ||
      gDisplay.DirectDraw->CreateSurface(desc, renderTarget.surface) != platform::DD_OK ||
      !renderTarget.surface) {
    FatalError("display CreateBack Surface failed");
    return;
  }
  // The restore callback makes the surface again with these caps.
  renderTarget.caps = desc.caps.caps;
  renderTarget.Create(width, height, false);
  cachedViewPosition[0] = -9999;
  renderTarget.FillRect(0, nullptr);
  platform::PixelFormatDesc format;
  renderTarget.surface->GetPixelFormat(format);
  renderTarget.pixelFormat = PixelFormatFromMasks(format);
  SetupCallbacks(&renderTarget);
  renderTarget.SetRestoreCallback(RestoreAndFill, nullptr, 0);

  const std::string path = std::string(kTerrainDataFolder) + kTerrainDataName;
  Stream* stream = OpenFileStream(path, 0);
  if (stream == nullptr) {
    char text[300];
    std::snprintf(text, sizeof text, "Nemohu nahrat soubor %s ", path.c_str());
    FatalError(text);
    return;
  }
  // A short file leaves zeros after what it held.
  std::fill(terrainData.begin(), terrainData.end(), uint8_t{0});
  stream->Read(terrainData.data(), kTerrainDataBytes);
  stream->Release();

  CreateViewTexture(orderTexture, "PICTURES/order.dds");
  CreateViewTexture(rangeTexture, "PICTURES/dosah20.dds");
  CreateViewTexture(spellTexture, "PICTURES/curSpell.dds");
  animationPhase = 0;

  using namespace platform;
  const bool screenVertices = gDisplay.BackBuffer.guardBandUsable;
  const int slot = screenVertices ? kTerrainScreenVertices : kTerrainWorldVertices;
  const uint32_t vertexFormat =
      (screenVertices ? D3DFVF_XYZRHW : D3DFVF_XYZ) | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
  const uint32_t bufferCaps =
      screenVertices ? D3DVBCAPS_WRITEONLY | D3DVBCAPS_DONOTCLIP : D3DVBCAPS_WRITEONLY;
  vertexBuffers[slot] = AdoptRef(new VertexBuffer);
  vertexBuffers[slot]->Create(kTerrainVertexCount, bufferCaps, vertexFormat, screenVertices ? 40 : 36);
}

void SGO::Start() {
  Init();
  const int32_t w = TileSizeForResolution();
  zoom.ApplyZoom(w, w / 2);
  terrainTextures.LoadTerrainTextures(kTerrainFolder);
}

void SGO::ReloadViewTextures() {
  for (cTexture* texture : {orderTexture, rangeTexture, spellTexture})
    if (texture != nullptr)
      LoadTexture(texture);
}
