// One whole in-game frame as the main loop makes it, at 1024 x 768 and 1280 x 1024 on the software
// display (5-6-5), on a 128 x 128 map, the size of the pack's two-player map. The scene is the
// interface frame's (the human main bar with its minimap, the group panel of a 100-soldier
// selection with its 24 unit icons, ten hero icons, the work icon and an order button's hint),
// over a world of ground patches in four kinds with their transitions: the 100 selected soldiers
// of the local player face 100 soldiers of a second player across a strip where 100 arrows are in
// the air, with their rings and hit-point bars, and the fog over the far columns (explored but not
// seen) and the far rows (never explored). The other 800 soldiers of the scene stand out of view.
// A frame is the idle pass's interface part (the desktop's refresh, Book::Input, UpdateMouse,
// Book::UpdateDirty), the world frame (SGO::Frame), the papers drawn (Book::Draw) and the
// presentation (cDisplay::Present: the hint and the cursor drawn, the back buffer blitted onto the
// primary and shown by the SDL presenter through its software renderer in a window of SDL's dummy
// video driver), while the mouse moves from one unit icon to the next. Still: the view stays;
// scrolling: the view moves one column back and forth, so the terrain layer is drawn again each
// frame; the water moving: the view stays while the ground of the fourth kind is water whose
// picture moves on every frame (the game moves it on every second step of 40 ms and asks for the
// layer again; on a quiet machine a frame is due every 30 ms), and with the full-redraw option
// the same draws the whole window each time, as the layer did for every water frame before it
// kept its blocks. The figure is the frame; the counters give each stage's share of it (world, interface,
// presentation) and the frames per second. The peer is a plain blit of the finished frame into the
// back buffer. Goal: at least 60 frames a second at 1024 x 768 and 45 at 1280 x 1024, on one core.
#include "SGO/efects.h"
#include "SGO/objekty.h"
#include "SGO/sgo.h"
#include "SGO/visualcontroler.h"
#include "platform/video/sdl/sdlpresenter.h"
#include "groundsets.h"
#include "interfacescene.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kMapSide = 128;
constexpr int32_t kBodyId = 701, kShotEffect = 202, kShots = 100, kEnemies = 100, kEnemyPlayer = 2;
// The first slot of the scene's busy workers, which become the enemy soldiers.
constexpr int32_t kFirstEnemySlot = kFirstSlot + kSelected + kShownHeroes + kIdleWorkers;
constexpr int32_t kViewColumn = 20, kViewRow = 30;

// SDL's dummy video driver and software renderer while the scene lives; what was set before comes
// back after.
class DummyVideo {
public:
  DummyVideo() {
    Keep("SDL_VIDEODRIVER", "dummy");
    Keep("SDL_RENDER_DRIVER", "software");
  }
  ~DummyVideo() {
    for (const auto& [name, value] : mKept)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  DummyVideo(const DummyVideo&) = delete;
  DummyVideo& operator=(const DummyVideo&) = delete;

private:
  void Keep(const char* name, const char* value) {
    const char* old = std::getenv(name);
    mKept.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> mKept;
};

struct StageTimes {
  double world = 0, interface = 0, presentation = 0;
};

class WholeFrameScene : public InterfaceScene {
public:
  WholeFrameScene(int32_t width, int32_t height) : InterfaceScene(kMapSide, {width, height}) {
    if (!ready)
      return;
    ready = false;
    InstallGroundSets(dir);
    LayGroundPatches(map, kMapSide, kMapSide);
    gWorld.fogLit = 1.0f;
    gWorld.fogDim = 0.4f;
    // The fog: the columns right of the enemy line explored but out of sight, the rows below the
    // fight never explored.
    for (int32_t y = 0; y < kMapSide; ++y)
      for (int32_t x = 0; x < kMapSide; ++x) {
        if (x >= kViewColumn + 26)
          gWorld.mapa.SightGrid[cMapa::GridIndex(x, y)] = 0;
        if (y >= kViewRow + 62) {
          gWorld.mapa.SightGrid[cMapa::GridIndex(x, y)] = 0;
          map.Cell(x, y).explored = 0;
        }
      }
    SetView(kViewColumn, kViewRow);

    // Every soldier stands in one standing picture of 40 x 48 (opaque inside its disc).
    sObjectDefinition& body = Sprite(kBodyId, 40, 48, static_cast<uint16_t>(0xF48C), true);
    body.kind = 3;
    body.Size_LT = body.Size_RT = 1;
    body.Relat_X = 20;
    body.Relat_Y = 44;
    for (int32_t type : {1, kWorkerType, kHeroType})
      map.DefinePersonType(type, false, false, &body);
    // The selection faces the enemy across four columns; the rest leave the view.
    cPlayer& enemy = map.AddPlayer(kEnemyPlayer);
    int32_t away = 0;
    for (int32_t i = 0; i < kLiveUnits; ++i) {
      cUnit& unit = gWorld.objekty.units[kFirstSlot + i];
      const int32_t slot = kFirstSlot + i;
      unit.animation = &body;
      unit.direction = 0;
      unit.visibleFootprintCells = 1;
      if (i < kSelected) {
        Move(unit, slot, kViewColumn + 2 + i % 10, kViewRow + 12 + i / 10 * 4);
      } else if (slot >= kFirstEnemySlot && slot < kFirstEnemySlot + kEnemies) {
        const int32_t n = slot - kFirstEnemySlot;
        unit.soldier->OwnerPlayer = &enemy;
        unit.soldier->PersonRow = map.PersonRow(1);
        Move(unit, slot, kViewColumn + 16 + n % 10, kViewRow + 12 + n / 10 * 4);
      } else {
        Move(unit, slot, away % kMapSide, kMapSide - 8 + away / kMapSide);
        ++away;
      }
    }

    // 100 arrows in the air between the lines, each between a soldier and the enemy opposite.
    arrowTexture = CreateArrowTexture();
    arrow.id = kShotEffect;
    arrow.frameCount = 1;
    arrow.width = arrow.height = 16;
    arrow.frames = &arrowTexture;
    sEffectDefinition& effect = gWorld.efects.definitions[kShotEffect];
    effect = sEffectDefinition();
    effect.Id = kShotEffect;
    effect.loaded = 1;
    effect.Strela = 1;
    effect.Rychlost = 12;
    effect.Cas = 40;
    effect.Alpha = 255;
    effect.Vrstva = 2;
    effect.animation = &arrow;
    effect.visualController = AdoptRef(new cDefaultVC);
    for (int32_t i = 0; i < kShots; ++i) {
      const auto x0 = static_cast<float>(kViewColumn + 11), x1 = static_cast<float>(kViewColumn + 16);
      const auto y = static_cast<float>(kViewRow + 12 + i / 10 * 4 + i % 4);
      cShot* shot = gWorld.shots.AddShot(x0, y, kShotEffect, x1, y, 20.0f, 0.0f, 0, 0);
      if (shot == nullptr) {
        problem = "the shot table did not take the arrows";
        return;
      }
      shot->flight.x = x0 + static_cast<float>(1 + i % 4);
      shot->flight.height = static_cast<float>(12 + i % 9);
    }
    // The mouse over the first unit icon; the first frames draw what the scene changed.
    for (int i = 0; i < 2; ++i)
      Frame(iconPoints[0], nullptr);
    if (gGameClock.framesThisSecond == 1)
      Pass();

    // The SDL presenter on a window of the dummy video driver, for the frames to come.
    auto presenter = platform::SdlPresenter::Create("mok bench");
    if (!presenter) {
      problem = "SDL's dummy video driver did not start";
      return;
    }
    sdl = presenter.get();
    gDisplay.Screen = std::move(presenter);
    Frame(iconPoints[0], nullptr);
    if (sdl->SdlWindow() == nullptr) {
      problem = "the SDL presenter opened no window";
      return;
    }
    // What the scene must show: the shots drawn (the frame without them differs), soldiers drawn.
    const std::vector<uint8_t> withShots = ScreenBytes();
    gWorld.drawnUnits.clear();
    for (int32_t i = 0; i < 2; ++i)
      Frame(iconPoints[0], nullptr);
    const size_t drawnSoldiers = gWorld.drawnUnits.size();
    if (drawnSoldiers < static_cast<size_t>(kSelected + kEnemies) * 9 / 10) {
      problem = "only " + std::to_string(drawnSoldiers) + " soldiers drawn";
      return;
    }
    sEffectDefinition kept = effect;
    effect.visualController = nullptr;
    Frame(iconPoints[0], nullptr);
    const bool shotsDrawn = ScreenBytes() != withShots;
    effect = kept;
    if (!shotsDrawn) {
      problem = "the arrows in the air are not drawn";
      return;
    }
    ready = true;
  }
  ~WholeFrameScene() override {
    gWorld.shots.RemoveAll();
    gWorld.efects.definitions[kShotEffect] = sEffectDefinition();
    gDisplay.Screen.reset();
    gWorld.terrainTextures.Release();
  }

  // One frame in the main loop's order; with times, each stage's seconds are added to them.
  static void Frame(const std::pair<int32_t, int32_t>& mouse, StageTimes* times) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    Input(mouse);
    const auto t1 = Clock::now();
    gWorld.Frame();
    const auto t2 = Clock::now();
    gBook.Draw();
    const auto t3 = Clock::now();
    gDisplay.Present();
    const auto t4 = Clock::now();
    if (times != nullptr) {
      const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
      times->interface += seconds((t1 - t0) + (t3 - t2));
      times->world += seconds(t2 - t1);
      times->presentation += seconds(t4 - t3);
    }
  }

  std::vector<uint8_t> ScreenBytes() const {
    const platform::DdSurface& back = *gDisplay.BackBuffer.surface;
    return {back.Bits(), back.Bits() + static_cast<size_t>(back.Pitch()) * back.Height()};
  }

  platform::SdlPresenter* sdl = nullptr;

private:
  void Move(cUnit& unit, int32_t slot, int32_t x, int32_t y) {
    MapCell& from = map.Cell(unit.cellX, unit.cellY);
    if (from.contents.occupant == slot)
      from.contents.occupant = 0;
    unit.cellX = x;
    unit.cellY = y;
    map.Cell(x, y).contents.occupant = static_cast<int16_t>(slot);
  }
  cTexture* CreateArrowTexture() {
    dir.WriteFile("arrow.dds", fixtures::WriteDds16(16, 16, true, Pattern(16, 16, 0xFA50)));
    return gDisplay.CreateTexture("arrow.dds", nullptr);
  }

  DummyVideo video;
  sAnimDefinition arrow;
  cTexture* arrowTexture = nullptr;
};

// The ground of the fourth kind made water of eight frames (its four pictures twice), moving
// while the scope lives; with the full-redraw option when asked.
class MovingWater {
public:
  explicit MovingWater(bool fullRedraw) {
    sTerrainLargeSet& set = gWorld.terrainTextures.largeSets[kWaterKind];
    for (int i = 0; i < cTerrainTextures::kFrames; ++i)
      set.frames[i] = set.large[i % 4];
    set.animated = true;
    gWorld.terrainTextures.animateWater = true;
    gDisplay.AnimatedTerrain = true;
    gDisplay.FullRedrawOption = fullRedraw ? 1 : 0;
    gWorld.cachedViewPosition[0] = -9999;
  }
  ~MovingWater() {
    sTerrainLargeSet& set = gWorld.terrainTextures.largeSets[kWaterKind];
    for (cTexture*& frame : set.frames)
      frame = nullptr;
    set.animated = false;
    gWorld.terrainTextures.animateWater = false;
    gDisplay.AnimatedTerrain = mAnimated;
    gDisplay.FullRedrawOption = mFullRedraw;
  }
  MovingWater(const MovingWater&) = delete;
  MovingWater& operator=(const MovingWater&) = delete;
  // The water's next frame, and the layer asked for again as the game step asks for it.
  static void Step() {
    gWorld.terrainTextures.waterPhase += 1.0f;
    gWorld.cachedViewPosition[0] = -999;
  }

private:
  static constexpr int32_t kWaterKind = 4;
  bool mAnimated = gDisplay.AnimatedTerrain;
  int32_t mFullRedraw = gDisplay.FullRedrawOption;
};

// Arguments: the screen's width and height, and the mode: 0 still, 1 scrolling, 2 the water
// moving, 3 the water moving with the full-redraw option.
void BM_WholeFrame(benchmark::State& state) {
  GlobalStateScope scope(state);
  WholeFrameScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  const bool scrolling = state.range(2) == 1;
  std::optional<MovingWater> water;
  if (state.range(2) >= 2) {
    water.emplace(state.range(2) == 3);
    for (int i = 0; i < 2; ++i)
      WholeFrameScene::Frame(scene.iconPoints[0], nullptr);
  }
  StageTimes times;
  size_t next = 0;
  int32_t column = kViewColumn;
  for (auto _ : state) {
    if (scrolling) {
      column = column == kViewColumn ? kViewColumn + 1 : kViewColumn;
      SetView(column, kViewRow);
    }
    if (water)
      MovingWater::Step();
    WholeFrameScene::Frame(scene.iconPoints[next], &times);
    next = (next + 1) % scene.iconPoints.size();
  }
  const double whole = times.world + times.interface + times.presentation;
  if (whole > 0) {
    state.counters["world_share"] = times.world / whole;
    state.counters["interface_share"] = times.interface / whole;
    state.counters["presentation_share"] = times.presentation / whole;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeFrame)
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 2})
    ->Args({1024, 768, 3})
    ->Args({1280, 1024, 0})
    ->Args({1280, 1024, 1})
    ->Args({1280, 1024, 2})
    ->Args({1280, 1024, 3})
    ->ArgNames({"w", "h", "scroll"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: the finished frame kept as a picture and blitted whole into the back buffer.
void BM_WholeFrameBlit(benchmark::State& state) {
  GlobalStateScope scope(state);
  WholeFrameScene scene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  if (!scene.ready) {
    SkipRun(state, scene.problem.c_str());
    return;
  }
  WholeFrameScene::Frame(scene.iconPoints[0], nullptr);
  TimeScreenBlit(state);
}
BENCHMARK(BM_WholeFrameBlit)
    ->Args({1024, 768})
    ->Args({1280, 1024})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
} // namespace bench
