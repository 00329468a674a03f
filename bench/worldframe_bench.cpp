// One whole frame of the game world (SGO::Frame) at 1024 x 768 on the software display in the
// game's 16-bit format (R5G6B5, the format of the rasteriser's specialised spans): a full
// screen of terrain in patches of four ground kinds with transitions on a third of the blocks
// (the share is the counter transition_share), 300 map things and 200 selected soldiers
// with their rings and bars, over a terrain layer that is copied (the view did not move),
// redrawn whole (as each animated-water step forces) or redrawn for a one-column scroll. The
// rasteriser draws it with its specialised spans and, as the peer, with its generic path, which
// gives the same bytes. Items are frames.
#include "Kelmarod/game.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/terraintextures.h"
#include "directx/display.h"
#include "directx/texture.h"
#include "fixtures/displaytest.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "platform/video/dddevice.h"
#include "sound/soundeffects.h"
#include "globalstate.h"
#include "groundsets.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench {
namespace {

using namespace platform;
using fixtures::TestMap;

constexpr int32_t kW = 1024, kH = 768;
constexpr int32_t kMapW = 64, kMapH = 200;
constexpr int32_t kThings = 300, kSoldiers = 200;
constexpr int32_t kThingId = 700, kBodyId = 701;

// The display with its 1024 x 768 back buffer, the world started on it over a private folder,
// a map of ground patches, things and soldiers in view; everything goes back when it ends.
struct FrameScene {
  FrameScene() {
    auto device = std::make_unique<DdDevice>();
    device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    device->SetVideoMemory(1u << 30, 0);
    gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
    gDisplay.Width = kW;
    gDisplay.Height = kH;
    gSoundOn = false;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kW;
    desc.height = kH;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    RenderTarget& rt = gDisplay.BackBuffer;
    if (gDisplay.DirectDraw->CreateSurface(desc, rt.surface) != DD_OK || rt.Create(kW, kH, true) != 0)
      return;
    dir.WriteFile("DATA/teren.dat", std::string(SGO::kTerrainDataBytes, '\0'));
    // The view's pictures, which the world makes resident when it starts: the soldiers' rings
    // come from the order picture (a missing one would be looked for on disk at every ring).
    dir.WriteFile("PICTURES/order.dds", fixtures::WriteDds16(128, 128, true, Pattern(128, 128, 0xF0F8)));
    dir.WriteFile("PICTURES/dosah20.dds", fixtures::WriteDds16(64, 64, true, Pattern(64, 64, 0x80F0)));
    dir.WriteFile("PICTURES/curSpell.dds", fixtures::WriteDds16(64, 64, true, Pattern(64, 64, 0x8F00)));
    gWorld.Init();
    gWorld.zoom.ApplyZoom(44, 22);
    gWorld.fogLit = 1.0f;
    gWorld.fogDim = 0.4f;
    map = std::make_unique<TestMap>(kMapW, kMapH, fixtures::OnWorldMap{});
    InstallGroundSets(dir);
    std::minstd_rand random(20261216);
    LayGroundPatches(*map, kMapW, kMapH);
    Sprite(kThingId, 0, 32, 40, 16, 36);
    sObjectDefinition& body = Sprite(kBodyId, 3, 40, 48, 20, 44);
    map->DefinePersonType(1, false, false, &body);
    cPlayer& player = map->AddPlayer(1);
    gGame.ConsolePlayer = &player;
    SetView(4, 16);
    const int32_t* face = gWorld.viewRects[0];
    (void)face;
    const auto inView = [&](int32_t& x, int32_t& y) {
      for (;;) {
        x = 4 + static_cast<int32_t>(random() % 22);
        y = 18 + static_cast<int32_t>(random() % 60);
        const MapCell& cell = map->Cell(x, y);
        if (cell.contents.thing == 0 && cell.contents.occupant == 0)
          return;
      }
    };
    for (int i = 0; i < kThings; ++i) {
      int32_t x = 0, y = 0;
      inView(x, y);
      gWorld.mapa.InsertVec(x, y, kThingId, 0);
    }
    for (int32_t i = 0; i < kSoldiers; ++i) {
      int32_t x = 0, y = 0;
      inView(x, y);
      const int32_t slot = 100 + i;
      cUnit& unit = map->PlaceUnit(slot, x, y, &body, TestMap::Part::Soldier, 1);
      unit.slotIndex = static_cast<uint32_t>(slot);
      // The person type has the standing picture of this facing only.
      unit.direction = 0;
      unit.visibleFootprintCells = 1;
      unit.soldier->OwnerPlayer = &player;
      unit.soldier->CurrentProps.properties[2] = 30 + i % 60;
      unit.soldier->BaseProps.properties[2] = 100;
      map->JoinWorldList(unit);
      gGame.Overlay.Selection.push_back(slot);
    }
    gGame.Timers.Calendar = 12 * 3600;
    ready = true;
  }
  ~FrameScene() {
    gGame.Overlay.Selection.clear();
    gGame.ConsolePlayer = nullptr;
    gGame.Timers.Calendar = 0;
    for (int32_t id : {kThingId, kBodyId}) {
      gWorld.objekty.definitions[id].Release();
      gWorld.objekty.definitions[id] = sObjectDefinition();
    }
    map.reset();
    gWorld.terrainTextures.Release();
    gWorld.renderTarget.Release();
    ResetDisplay();
    gSoundOn = true;
  }

  sObjectDefinition& Sprite(int32_t id, int32_t kind, int16_t w, int16_t h, int16_t relX, int16_t relY) {
    sObjectDefinition& def = gWorld.objekty.definitions[id];
    def.id = id;
    def.kind = kind;
    def.Size_LT = def.Size_RT = 1;
    const std::string name = "obj" + std::to_string(id) + ".dds";
    dir.WriteFile(name, fixtures::WriteDds16(w, h, true, Pattern(w, h, 0xF48C)));
    def.Width = w;
    def.Height = h;
    def.Relat_X = relX;
    def.Relat_Y = relY;
    def.Anim_Count = 1;
    def.frames = new cTexture*[1];
    def.frames[0] = gDisplay.CreateTexture(name.c_str(), nullptr);
    return def;
  }

  fixtures::TempDirectory dir;
  std::unique_ptr<TestMap> map;
  bool ready = false;
};

// Arguments: the rasteriser's path (0 best, 1 generic) and the terrain layer (0 copied, 1 redrawn
// whole, 2 redrawn after a one-column scroll).
void BM_WorldFrame(benchmark::State& state) {
  GlobalStateScope scope(state);
  FrameScene scene;
  if (!scene.ready) {
    SkipRun(state, "the scene could not be made");
    return;
  }
  RenderTarget& rt = gDisplay.BackBuffer;
  const auto usePath = [&](Rasterizer::Path path) {
    rt.device->SetRasterPath(path);
    gWorld.renderTarget.device->SetRasterPath(path);
  };
  // The whole frame, terrain layer redrawn, must give the generic path's bytes.
  const auto frameBytes = [&](Rasterizer::Path path) {
    usePath(path);
    gWorld.cachedViewPosition[0] = -9999;
    gWorld.Frame();
    const DdSurface& back = *rt.surface;
    return std::vector<uint8_t>(back.Bits(), back.Bits() + static_cast<size_t>(back.Pitch()) * back.Height());
  };
  const auto path = static_cast<Rasterizer::Path>(state.range(0));
  if (path != Rasterizer::Path::Generic && frameBytes(path) != frameBytes(Rasterizer::Path::Generic)) {
    SkipRun(state, "the frame's bytes differ from the generic path's");
    return;
  }
  usePath(path);
  const int64_t layer = state.range(1);
  gWorld.Frame(); // the layer drawn once, the draw list built
  state.counters["transition_share"] =
      static_cast<double>(gWorld.terrainStats.overlayBlocks) / std::max(gWorld.terrainStats.litBlocks, 1);
  int32_t column = 4;
  for (auto _ : state) {
    if (layer == 1)
      gWorld.cachedViewPosition[0] = -9999;
    if (layer == 2) {
      column = column == 4 ? 5 : 4;
      SetView(column, 16);
    }
    gWorld.Frame();
    benchmark::ClobberMemory();
  }
  rt.device->SetRasterPath(Rasterizer::Path::Best);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldFrame)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"path", "layer"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace bench
