// The program's start on the default content: mok as a child process, headless, on a copy of
// the built run folder (with a mok.cfg, so no settings dialog) and an input script that skips
// the pack's logo videos and its intro with a released key each and closes the window, which
// the main loop then takes, timed from the spawn to its exit on one core. (A close during a logo
// is taken by that movie, and the intro and the game then run on without a window: a start-up
// closed at the first look at the queue never ends once the pack has the intro videos.) The peer is the least any start of this pack must do, in a process of its own as well:
// mount the same mok.dat, read every entry whole through the file layer and decode every BMP
// and DDS entry into memory with the project's own loaders.
#include "directx/display.h"
#include "directx/surface.h"
#include "directx/texture.h"
#include "fixtures/tempdir.h"
#include "platform/video/dddevice.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/stream.h"
#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

// Both processes run on the core the benchmark runs on.
void StayOnThisCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0)
    return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// The run folder as make run makes it, with a mok.cfg and the compiled scripts of a first start.
class RunFolder {
public:
  RunFolder() {
    std::error_code error;
    fs::copy_file(MOK_CONTENT_PACK, dir.File("mok.dat"), error);
    fs::create_directories(dir.File("PROFILES"), error);
    fs::create_directories(dir.File("SCRIPT/build"), error);
    dir.WriteFile("mok.cfg", "UseSound=no\nResolution=1\n");
    dir.WriteFile("input.txt", "key down a\nkey up a\nkey down a\nkey up a\nclose\n");
    ok = !error && StartProgram() == 0 && dir.Exists("SCRIPT/index.cps");
  }
  // Runs mok to its end; its exit status.
  int StartProgram() const {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.Path().c_str()) != 0)
        _exit(120);
      StayOnThisCore();
      setenv("MOK_VIDEO", "null", 1);
      setenv("MOK_AUDIO", "null", 1);
      setenv("MOK_CLOCK", "step:10", 1);
      setenv("MOK_INPUT", dir.File("input.txt").c_str(), 1);
      setenv("MOK_REGISTRY", dir.File("registry.reg").c_str(), 1);
      execl(MOK_PROGRAM_PATH, MOK_PROGRAM_PATH, "-W", static_cast<char*>(nullptr));
      _exit(121);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
      return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fixtures::TempDirectory dir;
  bool ok = false;
};

// The peer's work in its own process: every entry read whole, every picture decoded.
int ReadAndDecodeThePack(const std::string& folder) {
  StayOnThisCore();
  StartDirectory = folder;
  if (!gDataArchive.Mount("mok.dat", 0))
    return 2;
  auto device = std::make_unique<platform::DdDevice>();
  device->SetCooperativeLevel(nullptr, platform::DDSCL_NORMAL);
  device->SetVideoMemory(1u << 30, 0);
  gDisplay.UseDevice(std::move(device), kPixelFormatR5G6B5);
  gDisplay.CreateStagingSurfaces();
  std::vector<std::string> names;
  for (const auto& [name, entry] : gDataArchive.View())
    names.push_back(name);
  std::vector<char> bytes;
  int decoded = 0;
  for (const std::string& name : names) {
    Stream* stream = OpenFileStream(name, 0);
    if (stream == nullptr)
      return 3;
    bytes.resize(static_cast<size_t>(std::max(stream->Size(), 0)));
    const int32_t read = stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Release();
    if (read != static_cast<int32_t>(bytes.size()))
      return 4;
    const std::string lower = fs::path(name).extension().string();
    if (lower == ".bmp" || lower == ".BMP") {
      cSurface surface;
      if (surface.LoadBMP(name.c_str(), platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY, true) !=
          platform::DD_OK)
        return 5;
      surface.Release();
      ++decoded;
    } else if (lower == ".dds" || lower == ".DDS") {
      cTexture* texture = gDisplay.CreateTexture(name.c_str(), nullptr);
      texture->packing = false;
      LoadTexture(texture);
      if (!texture->firstTile)
        return 6;
      ++decoded;
    }
  }
  gDisplay.ReleaseTextures();
  return decoded > 0 ? 0 : 7;
}

// The middle one of the runs' times (the mean of the two middle ones for an even count).
double Median(std::vector<double> times) {
  if (times.empty())
    return 0;
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

double PeerMs(const std::string& folder, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0)
    _exit(ReadAndDecodeThePack(folder));
  int status = 0;
  ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_StartUp(benchmark::State& state) {
  GlobalStateScope scope(state);
  RunFolder folder;
  if (!folder.ok)
    return SkipRun(state, "mok did not start on a copy of the run folder");
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = folder.StartProgram();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("mok ended with an error");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
  }
  state.counters["median_ms"] = Median(times);
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartUpPeerReadAndDecode(benchmark::State& state) {
  GlobalStateScope scope(state);
  RunFolder folder;
  if (!folder.ok)
    return SkipRun(state, "mok did not start on a copy of the run folder");
  std::vector<double> times;
  for (auto _ : state) {
    bool ok = false;
    const double ms = PeerMs(folder.dir.Path(), ok);
    if (!ok) {
      state.SkipWithError("the pack could not be read and decoded");
      break;
    }
    state.SetIterationTime(ms / 1000.0);
    times.push_back(ms);
  }
  state.counters["median_ms"] = Median(times);
}
BENCHMARK(BM_StartUpPeerReadAndDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace bench
