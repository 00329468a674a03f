// Placed sounds: one update of 300 looping sounds on the map as the view scrolls (distances,
// volume and pan of the playing ones, range stops, the restart queue sorted nearest first),
// against a brute-force rebuild that recomputes every instance and builds the set and a fully
// sorted list afresh each time.
#include "benchmarks.h"

#include "fixtures/audio/audiofixtures.h"
#include "fixtures/manualclock.h"
#include "platform/audio/audiodevice.h"
#include "platform/clock.h"
#include "sound/soundeffects.h"
#include "sound/soundsystem.h"

#include "globalstate.h"
#include "skip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace bench {
namespace {

constexpr int32_t kInstances = 300;

int32_t gViewX = 0;
void BenchView(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = gViewX;
  y = 0;
  width = 40;
  height = 30;
}

// The sound system on the null output with 300 looping sounds spread over 120 x 90 cells.
class PlacedSounds {
public:
  PlacedSounds() {
    mClock.Set(1000);
    mPrevious = platform::SetClockSource(&mClock);
    platform::SetAudioSettings(platform::AudioSettings{platform::AudioOutput::Null, {}, {}});
    SoundViewServices view;
    view.getView = BenchView;
    SetSoundViewServices(view);
    gViewX = 0;
    mReady = InitSoundSystem(nullptr, true);
    const std::string wav = fixtures::PcmWav(2, 44100, fixtures::TestTone(22050, 2));
    std::ofstream(WorkDirectory() + "/placed.wav", std::ios::binary).write(wav.data(), wav.size());
    mReady = mReady && LoadSoundFile("placed.wav", "placed.wav", 0, 1, 8) > 0;
    // Farthest first: each new sound is nearer than those playing and takes a buffer from the
    // farthest, which stays recorded since it loops (a farther one would be refused).
    std::vector<std::pair<int32_t, int32_t>> cells;
    uint32_t seed = 99;
    for (int32_t i = 0; i < kInstances; ++i) {
      seed = seed * 214013u + 2531011u;
      const auto x = static_cast<int32_t>(seed >> 16) % 120 - 40;
      seed = seed * 214013u + 2531011u;
      cells.emplace_back(x, static_cast<int32_t>(seed >> 16) % 90 - 30);
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
      return gSoundInstanceMixer.SquaredDistance(a.first, a.second) >
             gSoundInstanceMixer.SquaredDistance(b.first, b.second);
    });
    for (const auto& [x, y] : cells) {
      if (mReady)
        PlaySoundAt("placed.wav", x, y, true, 0.0f, false);
    }
    mReady = mReady && gSoundInstanceMixer.instances.size() == kInstances;
  }
  ~PlacedSounds() {
    StopAllSounds(true);
    ShutdownSoundSystem();
    SetSoundViewServices(SoundViewServices{});
    platform::SetClockSource(mPrevious);
  }
  PlacedSounds(const PlacedSounds&) = delete;
  PlacedSounds& operator=(const PlacedSounds&) = delete;

  bool Ready() const { return mReady; }
  // The next 100 ms step, with the view one column on, back and forth over 40 columns.
  void Step() {
    mClock.Set(mClock.coarse + 100);
    ++mStep;
    gViewX = mStep % 80 < 40 ? mStep % 40 : 40 - mStep % 40;
  }

private:
  fixtures::ManualClock mClock;
  platform::ClockSource* mPrevious = nullptr;
  bool mReady = false;
  int32_t mStep = 0;
};

void BM_PlacedSoundsUpdate(benchmark::State& state) {
  GlobalStateScope scope(state);
  PlacedSounds sounds;
  if (!sounds.Ready()) {
    SkipRun(state, "the sound system did not start");
    return;
  }
  for (auto _ : state) {
    sounds.Step();
    gSoundInstanceMixer.UpdateSoundInstances();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

// Everything recomputed: each instance's distance, volume and pan, a new set of all instances and
// a full sort of them by distance, then the same stops, volumes and restarts.
void BM_PlacedSoundsRebuild(benchmark::State& state) {
  GlobalStateScope scope(state);
  PlacedSounds sounds;
  if (!sounds.Ready()) {
    SkipRun(state, "the sound system did not start");
    return;
  }
  SoundInstanceMixer& mixer = gSoundInstanceMixer;
  struct Entry {
    float distance;
    float volume;
    float pan;
    const SoundInstance* instance;
  };
  std::vector<Entry> all;
  for (auto _ : state) {
    sounds.Step();
    all.clear();
    for (const SoundInstance& instance : mixer.instances) {
      Entry e{mixer.SquaredDistance(instance.x, instance.y), 0.0f, 0.0f, &instance};
      mixer.ComputeVolumePan(instance.x, e.distance, instance.range, e.volume, e.pan);
      all.push_back(e);
    }
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    SoundInstanceMixer::Instances rebuilt;
    int32_t free = gSoundDevice.CountFreeBuffers(kFreeStereo | kFree44100);
    for (const Entry& e : all) {
      const SoundInstance& instance = *e.instance;
      const bool inRange = instance.range == 0.0f || e.distance < instance.range * instance.range;
      SoundStream* stream = instance.stream.Get();
      if (stream->IsPlaying()) {
        if (inRange) {
          stream->owner->SetVolume(e.volume);
          stream->owner->SetPan(e.pan);
        } else {
          stream->StopIfPlaying();
        }
      } else if (inRange && free > 0) {
        --free;
        gSoundDevice.PlayStream(stream, e.volume, e.pan, 0.0f, true, 0);
      }
      rebuilt.insert(instance);
    }
    mixer.instances.swap(rebuilt);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}

BENCHMARK(BM_PlacedSoundsUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacedSoundsRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
