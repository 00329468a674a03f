// The pixel fixture of the world drawing tests: the software device's back buffer as the
// display's render target, a 40 x 80 test map on the world, one-colour sprite definitions, shots
// recorded at their visual controller, and pixels read back as 8-bit colours.
#pragma once

#include "SGO/worlddraw.h"

#include "SGO/drawlist.h"
#include "SGO/mapthings.h"
#include "SGO/objekty.h"
#include "directx/texturetest.h"
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/referenceraster.h"
#include "fixtures/testmap.h"
#include "fixtures/texturewriters.h"
#include "platform/audio/audiodevice.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"
#include "utils/roundingguard.h"
#include "utils/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace worlddrawtest {


using fixtures::OnWorldMap;
using fixtures::TestMap;
using Part = TestMap::Part;

// The shots the pass draws, in order (through their visual controller).
inline std::vector<cShot*> gDrawnShots;
// Called while a shot is drawn, to look at the screen at that moment.
inline void (*gOnShot)(cShot&) = nullptr;

// The shots the pass hands to their visual controller, in order.
class RecordingVC : public cVisualControler {
public:
  void Draw(cShot& shot) override {
    gDrawnShots.push_back(&shot);
    if (gOnShot != nullptr)
      gOnShot(shot);
  }
  std::string GetTypeName() override { return "RecordingVC"; }
  cSerializable* CreateInstance() override { return new RecordingVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

constexpr uint16_t kWhite = 0xFFFF, kRed = 0xFF00, kGreen = 0xF0F0, kBlue = 0xF00F;

struct Rgb {
  int r, g, b;
};

class WorldDrawTest : public TextureTest {
protected:
  static constexpr int kW = 160;
  static constexpr int kH = 96;

  void SetUp() override {
    TextureTest::SetUp();
    using namespace platform;
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kW;
    desc.height = kH;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(gDisplay.DirectDraw->CreateSurface(desc, rt().surface), DD_OK);
    ASSERT_EQ(rt().Create(kW, kH, true), 0);
    gDisplay.Width = kW;
    gDisplay.Height = kH;
    gDisplay.FrameCounter = 1;
    ClearScreen();
    ASSERT_EQ(rt().BeginScene(), D3D_OK);

    saved = {gWorld.zoom, gWorld.viewOrigin[0], gWorld.viewOrigin[1], gWorld.visibleCells[0],
             gWorld.visibleCells[1], gWorld.cachedViewPosition[0], gWorld.cachedViewPosition[1],
             {gVisibleCellRect[0], gVisibleCellRect[1], gVisibleCellRect[2], gVisibleCellRect[3]}};
    gWorld.zoom.tileWidth = 32;
    gWorld.zoom.tileHeight = 16;
    gWorld.zoom.heightStep = 4;
    gWorld.viewOrigin[0] = gWorld.viewOrigin[1] = 0;
    gWorld.visibleCells[0] = 5;
    gWorld.visibleCells[1] = 10;
    gWorld.originX = gWorld.originY = 0;
    gWorld.cachedViewPosition[0] = gWorld.cachedViewPosition[1] = 0;
    gWorld.mapa.ViewRefreshFlag = 0;
    gWorld.mouseCellX = gWorld.mouseCellY = 0;
    gWorld.consoleRaceSense = 0;
    gDisplay.WorldRenderLevel = 12;
    gGame.SpotSwitch = 1;
    gGame.HoverHighlight = 0;
    gGame.Overlay.CommandMode = 0;
    effect.visualController = AdoptRef(new RecordingVC);
    gDrawnShots.clear();
    gOnShot = nullptr;
    gWallRecordCount = 0;
    ViewUnchangedFlag = 0;
  }

  void TearDown() override {
    if (rt().inScene)
      rt().EndScene();
    for (int32_t id : defined) {
      gWorld.objekty.definitions[id].Release();
      gWorld.objekty.definitions[id] = sObjectDefinition();
    }
    gWorld.zoom = saved.zoom;
    gWorld.viewOrigin[0] = saved.viewColumn;
    gWorld.viewOrigin[1] = saved.viewRow;
    gWorld.visibleCells[0] = saved.columns;
    gWorld.visibleCells[1] = saved.rows;
    gWorld.cachedViewPosition[0] = saved.cachedColumn;
    gWorld.cachedViewPosition[1] = saved.cachedRow;
    std::copy(saved.visibleCellRect, saved.visibleCellRect + 4, gVisibleCellRect);
    gWorld.drawnUnits.clear();
    gWorld.drawnBuildings.clear();
    gWorld.consoleRaceSense = 0;
    for (cShot& shot : gWorld.shots.shots)
      shot.Clear();
    gGame.SpotSwitch = 1;
    gGame.HoverHighlight = 1;
    gGame.Overlay.CommandMode = 0;
    gWallRecordCount = 0;
    gSpotBatch.count = 0;
    gDisplay.WorldRenderLevel = 12;
    gDisplay.Width = gDisplay.Height = 0;
    TextureTest::TearDown();
  }

  static RenderTarget& rt() { return gDisplay.BackBuffer; }

  // A definition whose frames are w x h pictures of one colour each (ARGB 4444), stacked in one
  // file as the object table's pictures are.
  sObjectDefinition& Sprite(int32_t id, int32_t kind, int16_t w, int16_t h, std::vector<uint16_t> colours,
                            int16_t relX = 0, int16_t relY = 0) {
    // A definition made again in a loop gives its earlier frames back first.
    gWorld.objekty.definitions[id].Release();
    sObjectDefinition& def = map.Define(id, kind, false);
    defined.push_back(id);
    const auto n = static_cast<int32_t>(colours.size());
    std::vector<uint16_t> pixels;
    for (int32_t f = 0; f < n; ++f)
      pixels.insert(pixels.end(), static_cast<size_t>(w * h), colours[f]);
    const std::string name = "obj" + std::to_string(id) + ".dds";
    dir.WriteFile(name, fixtures::WriteDds16(w, h * n, true, pixels));
    def.Width = w;
    def.Height = h;
    def.Relat_X = relX;
    def.Relat_Y = relY;
    def.Anim_Count = static_cast<int8_t>(n);
    def.frames = new cTexture*[n];
    for (int32_t f = 0; f < n; ++f) {
      const platform::DdRect rect{0, h * f, w, h * f + h};
      def.frames[f] = gDisplay.CreateTexture(name.c_str(), &rect);
      def.frames[f]->packing = false;
    }
    return def;
  }

  // A wall texture of 128 x 128 in tiles of 64, as the wall loader makes them: white, or with
  // texels that change at every step.
  cTexture* MakeWallTexture(bool patterned = false) {
    std::vector<uint16_t> texels(128 * 128, kWhite);
    if (patterned)
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
          texels[y * 128 + x] = static_cast<uint16_t>(0xF000 | ((x * 5) & 15) << 8 | ((y * 3) & 15) << 4 | ((x ^ y) & 15));
    dir.WriteFile("wall.dds", fixtures::WriteDds16(128, 128, true, texels));
    cTexture* t = gDisplay.CreateTexture("wall.dds", nullptr);
    t->tileWidthOverride = t->tileHeightOverride = 64;
    t->packing = false;
    return t;
  }

  // Black pixels and the far depth everywhere.
  static void ClearScreen() {
    std::fill(rt().surface->Bits(), rt().surface->Bits() + rt().surface->Pitch() * kH, uint8_t{0});
    rt().device->Clear(0, nullptr, platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  }

  void SeeAll() {
    for (int32_t y = 0; y < map->H; ++y)
      for (int32_t x = 0; x < map->W; ++x) {
        map->SightGrid[cMapa::GridIndex(x, y)] = 1;
        map.Cell(x, y).explored = 1;
      }
  }

  void Frame() {
    gWorld.drawnUnits.clear();
    gWorld.drawnBuildings.clear();
    gWorld.DrawWorld();
  }

  static Rgb Pixel(int x, int y) {
    const uint8_t* row = rt().surface->Bits() + y * rt().surface->Pitch();
    const uint16_t p = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
    return {((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
  }

  // A shot of the table lying on a cell, entered in the cell's shot list as a landing shot is:
  // the map's reset then empties the list, which a later test's map would otherwise still hold.
  cShot& LyingShot(int32_t slot, int32_t x, int32_t y, sEffectDefinition* definition = nullptr) {
    cShot& shot = gWorld.shots.shots[slot];
    shot.slot = slot;
    shot.definition = definition != nullptr ? definition : &effect;
    shot.layer = 2;
    shot.flight.x = static_cast<float>(x) + 0.5f;
    shot.flight.y = static_cast<float>(y) + 0.5f;
    UpdateShotCellLink(-1, -1, x, y, &shot);
    return shot;
  }

  TestMap map{40, 80, OnWorldMap{}};
  std::vector<int32_t> defined;
  sEffectDefinition effect;
  struct Saved {
    cZoom zoom;
    int32_t viewColumn, viewRow, columns, rows, cachedColumn, cachedRow;
    // The drawn cell rectangle a frame leaves: the units' moves near it clear the view flag.
    int32_t visibleCellRect[4];
  } saved;
};

} // namespace worlddrawtest
