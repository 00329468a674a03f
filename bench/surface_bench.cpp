// Surface creation on the software DirectDraw device: 100,000 tile surfaces of 16 x 16 made one
// after another and kept, with every tenth released again as the texture pools do, against the
// same with 1,000. The figure is the time per creation, which must not grow with the number of
// surfaces that exist (the device keeps a list of them for loss and eviction).
#include "platform/video/dddevice.h"

#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {
namespace {

void BM_SurfaceCreation(benchmark::State& state) {
  GlobalStateScope scope(state);
  const auto count = static_cast<size_t>(state.range(0));
  platform::SurfaceDesc desc;
  desc.flags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT;
  desc.width = desc.height = 16;
  desc.caps.caps = platform::DDSCAPS_TEXTURE | platform::DDSCAPS_SYSTEMMEMORY;
  std::vector<platform::DdSurfacePtr> surfaces;
  surfaces.reserve(count);
  for (auto _ : state) {
    state.PauseTiming();
    platform::DdDevice device;
    device.SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
    surfaces.clear();
    state.ResumeTiming();
    for (size_t i = 0; i < count; ++i) {
      platform::DdSurfacePtr surface;
      if (device.CreateSurface(desc, surface) != platform::DD_OK) {
        SkipRun(state, "a surface could not be made");
        return;
      }
      surfaces.push_back(std::move(surface));
      if (i % 10 == 9)
        surfaces[i - 5].reset();
    }
    state.PauseTiming();
    surfaces.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_SurfaceCreation)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
