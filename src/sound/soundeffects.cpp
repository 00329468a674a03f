// Sound effects by id and by file name, and the mixer of sounds placed on the map.
#include "sound/soundeffects.h"

#include "platform/clock.h"
#include "platform/debugoutput.h"
#include "platform/runtimerandom.h"
#include "sound/sounddevice.h"
#include "sound/soundlog.h"
#include "utils/appservices.h"
#include "utils/dataarchive.h"
#include "utils/dbf.h"
#include "utils/stream.h"

#include <algorithm>
#include <cmath>

// Each loaded sound gets a rising index and is entered in the device's table and in two caches, by
// name and by index, where the players look it up. The mixer plays a clone of the cached stream
// for each placed sound and keeps it in its instances. UpdateSoundInstances has to be called
// regularly: it follows the view with volume and pan, drops finished sounds and starts waiting
// loops as buffers come free. The view and the grid distances come from optional callbacks.
// gSoundOn is checked by the plain players, not by the mixer.
bool gSoundOn = true;
// LoadSoundFile raises this before using it, so the first sound gets 1 and 0 is left to mean no
// sound, as in GetSoundVariantIndex.
int32_t gLastSoundIndex = 0;
std::map<std::string, SoundNameCacheEntry> gSoundNameCache;
std::map<int32_t, cRefPtr<SoundStream>> gSoundIndexCache;
SoundInstanceMixer gSoundInstanceMixer;

namespace {

SoundViewServices gViewServices;

struct ViewRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

ViewRect CurrentView() {
  // Without a getView callback the view stays empty at the origin, and distances are measured from
  // (0, 0).
  ViewRect view;
  if (gViewServices.getView)
    gViewServices.getView(view.x, view.y, view.width, view.height);
  return view;
}

} // namespace

void SetSoundViewServices(const SoundViewServices& services) { gViewServices = services; }
const SoundViewServices& GetSoundViewServices() { return gViewServices; }

// ---- the sound table ----

void SoundTable::LoadSoundTable(const char* tableName) {
  // Rows that share an ID are all kept and become the variants of that sound. Clearing makes a
  // second load replace the entries, but sounds loaded earlier remain in the caches and the
  // device.
  entries.clear();
  DbfTable table;
  table.Open(tableName);
  table.First();
  while (!table.Eof()) {
    SoundTableEntry entry;
    entry.id = table.GetInt("ID");
    char file[256] = "";
    table.GetString("SOUBOR", file);
    entry.file = file;
    // The cache key is the bare file name without the folder, so lookups by name must leave the
    // folder out. A row with no file is still stored and counts as a variant; a failed load stores
    // -1.
    if (!entry.file.empty())
      entry.soundIndex = LoadSoundFile(entry.file, "Sound\\" + entry.file, 0, 0, 0x10);
    entries.emplace(entry.id, entry);
    table.Next();
  }
  table.Close();
}

const SoundTableEntry* SoundTable::FindSoundVariant(int32_t id, int32_t choice) const {
  if (id == 0)
    return nullptr;
  const auto [first, end] = entries.equal_range(id);
  if (first == end)
    return nullptr;
  const auto count = static_cast<int32_t>(std::distance(first, end));
  if (count == 1)
    return &first->second;
  // A nonzero choice is reproducible: with 3 variants, 7 gives 7 % 3 = 1, the second one. Zero
  // draws at random, so PickSoundFile and GetSoundVariantIndex agree for certain only when given
  // the same nonzero choice. The returned pointer lasts until the table is loaded again.
  const int32_t r = choice != 0 ? choice : SoundRand();
  return &std::next(first, r % count)->second;
}

std::string SoundTable::PickSoundFile(int32_t id, int32_t choice) const {
  const SoundTableEntry* entry = FindSoundVariant(id, choice);
  return entry ? entry->file : std::string();
}

int32_t SoundTable::GetSoundVariantIndex(int32_t id, int32_t choice) const {
  const SoundTableEntry* entry = FindSoundVariant(id, choice);
  return entry ? entry->soundIndex : 0;
}

// ---- loading and the caches ----

cRefPtr<SoundStream> OpenSoundStream(Stream* file, const std::string& path, int32_t group, int32_t mode) {
  // The match is case-sensitive and looks anywhere in the path; every other name goes to the
  // compressed reader.
  if (path.find(".ogg") != std::string::npos) {
    cRefPtr<SoundStreamOgg> ogg = AdoptRef(new SoundStreamOgg);
    ogg->group = group;
    ogg->mode = mode;
    return ogg->Open(file) ? cRefPtr<SoundStream>(ogg.Get()) : nullptr;
  }
  cRefPtr<SoundStreamCompressed> wav = AdoptRef(new SoundStreamCompressed(group, mode));
  return wav->Open(file) ? cRefPtr<SoundStream>(wav.Get()) : nullptr;
}

std::string PreferOggTwin(const std::string& name) {
  // Swaps the last three characters and keeps the dot, so "step.wav" becomes "step.ogg"; the name
  // is expected to end in a three-letter extension.
  const std::string twin = name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "ogg";
  if (FileExists(twin))
    return twin;
  const std::string line = "Not exist " + twin + "\n";
  platform::DebugOutput(line.c_str());
  return name;
}

int32_t LoadSoundFile(const std::string& name, const std::string& path, int32_t group, int32_t mode,
                      uint32_t channelFlags) {
  // The number is taken before the file is opened, so a failed load leaves a gap and no index is
  // given out twice here.
  const int32_t index = ++gLastSoundIndex;
  cRefPtr<Stream> file = AdoptRef(OpenFileStream(path, 0));
  if (!file) {
    SoundLog("Open failed:\"%s\"\n", path.c_str());
    CrashSave();
    return -1;
  }
  cRefPtr<SoundStream> sound = OpenSoundStream(file.Get(), path, group, mode);
  if (!sound) {
    SoundLog("Init failed:\"%s\"\n", path.c_str());
    CrashSave();
    return -1;
  }
  sound->channelFlags = channelFlags;
  gSoundDevice.SetSound(index, sound.Get());
  // emplace does not replace: if the name was loaded before, it keeps leading to the first index,
  // and the new one is reached by index only.
  gSoundNameCache.emplace(name, SoundNameCacheEntry{index, sound});
  gSoundIndexCache.emplace(index, sound);
  return index;
}

SoundStream* FindSoundByName(const std::string& fileName) {
  const auto found = gSoundNameCache.find(fileName);
  return found == gSoundNameCache.end() ? nullptr : found->second.stream.Get();
}

int32_t FindSoundIndexByName(const std::string& fileName) {
  const auto found = gSoundNameCache.find(fileName);
  return found == gSoundNameCache.end() ? -1 : found->second.soundIndex;
}

SoundStream* FindSoundById(int32_t soundIndex) {
  const auto found = gSoundIndexCache.find(soundIndex);
  return found == gSoundIndexCache.end() ? nullptr : found->second.Get();
}

// ---- the plain players ----

bool PlaySoundById(const std::string& fileName, float volume, float pan, float fadeInSeconds) {
  if (fileName.empty())
    return true;
  if (!gSoundOn)
    return false;
  int32_t index = FindSoundIndexByName(fileName);
  // Loads on first use. A failed load enters nothing in the cache, so the next call for the same
  // name tries the file again.
  if (gSoundNameCache.find(fileName) == gSoundNameCache.end())
    index = LoadSoundFile(fileName, fileName, 0, 1, 2);
  if (index == -1)
    return false;
  return gSoundDevice.PlaySound(index, volume, pan, fadeInSeconds, false, 0) == kPlayStarted;
}

bool PlaySoundAt(const std::string& fileName, int32_t x, int32_t y, bool loop, float range, bool unique) {
  if (!gSoundOn)
    return false;
  // Unlike PlaySoundById this does not load: the sound must already be in the name cache.
  const int32_t index = FindSoundIndexByName(fileName);
  if (index == -1)
    return false;
  return gSoundInstanceMixer.PlaySoundInstance(x, y, index, loop, range, unique);
}

void StopAllSounds(bool stopMusic) {
  if (!gSoundOn)
    return;
  // The mixer has to forget its instances as well; if only the device were stopped, the next
  // update would start the looping ones again.
  gSoundInstanceMixer.StopAllSoundInstances();
  gSoundDevice.StopAll(stopMusic);
}

// ---- the positional mixer ----

SoundInstanceMixer::SoundInstanceMixer() : lastUpdate(platform::CoarseMs()) {}

float SoundInstanceMixer::SquaredDistance(int32_t x, int32_t y) const {
  const ViewRect view = CurrentView();
  const int32_t cx = view.x + view.width / 2;
  const int32_t cy = view.y + view.height / 2;
  int32_t dx = x - cx;
  int32_t dy = y - cy;
  // The pixel differences above are the fallback; with a gridDelta callback the distance is in the
  // units it delivers, and ranges are compared in those same units.
  if (gViewServices.gridDelta)
    gViewServices.gridDelta(cx, cy, x, y, dx, dy);
  // In 64 bits: cells far off the map must not overflow.
  return static_cast<float>(int64_t{dx} * dx + int64_t{dy} * dy);
}

void SoundInstanceMixer::ComputeVolumePan(int32_t x, float squaredDistance, float range, float& volume,
                                          float& pan) const {
  const ViewRect view = CurrentView();
  const int32_t half = view.width / 2;
  // Pan follows the horizontal pixel offset from the view's centre. Taking the 5-pixel dead zone
  // off both sides makes it grow from zero without a jump.
  int32_t offset = x - view.x - half;
  if (offset > -5 && offset < 5)
    offset = 0;
  else if (offset >= 5)
    offset -= 5;
  else
    offset += 5;
  // A view no wider than the dead zone has no room for pan: its edges count as the view's edges.
  const int32_t span = half - 5;
  float p = span > 0 ? static_cast<float>(offset) / static_cast<float>(span)
                     : static_cast<float>((offset > 0) - (offset < 0));
  p = std::clamp(p, -1.0f, 1.0f);
  // Keeps the pan within about a third of full: p = 1 gives sin(2.815), about 0.32, p = -1 about
  // -0.32, and the centre almost 0. In a view 800 wide the right edge has p = 395 / 395 = 1.
  pan = static_cast<float>(std::sin(3.14 - static_cast<double>(p) * 0.65 / 2.0));
  // Full volume holds for the first 4 units, then falls linearly: a squared distance of 196 gives
  // d = 14 - 4 = 10, and with range 20 the volume is 0.5.
  const float d = std::sqrt(squaredDistance) - 4.0f;
  if (range == 0.0f || d <= 0.0f)
    volume = 1.0f;
  else if (d >= range)
    volume = 0.0f;
  else
    volume = 1.0f - d / range;
}

bool SoundInstanceMixer::PlaySoundInstance(int32_t x, int32_t y, int32_t soundIndex, bool loop, float range,
                                           bool unique) {
  // Zero asks for the default range, while a negative range becomes 0, which from here on means
  // heard everywhere at full volume.
  if (range == 0.0f)
    range = defaultRange;
  else if (range < 0.0f)
    range = 0.0f;
  if (unique) {
    const SoundInstance key{x, y, soundIndex, false, 0.0f, nullptr};
    if (instances.find(key) != instances.end())
      return true;
  }
  SoundStream* cached = FindSoundById(soundIndex);
  if (!cached)
    return false;
  // Each instance needs its own stream, so that one sound can play at several places with separate
  // volume and pan.
  cRefPtr<SoundStream> clone = AdoptRef(cached->Clone());
  if (!clone)
    return false;
  // One playback at a time: the clone keeps its buffer, and starting it again restarts it.
  clone->mode = 1;
  const float distance = SquaredDistance(x, y);
  float volume = 0.0f, pan = 0.0f;
  ComputeVolumePan(x, distance, range, volume, pan);
  int32_t result = gSoundDevice.PlayStream(clone.Get(), volume, pan, 0.0f, loop, 0);
  if (result == kPlayStartFailed)
    return false;
  if (result == kPlayNoBuffer) {
    // One buffer is freed and the start is tried once more. If no playing instance is at least as
    // far away as the new sound, it is given up, looping or not.
    if (!StealFarthestSoundInstance(distance))
      return false;
    result = gSoundDevice.PlayStream(clone.Get(), volume, pan, 0.0f, loop, 0);
    // A looping sound that cannot start now is started by a later update.
    if (result != kPlayStarted && !loop)
      return false;
  }
  // A looping sound can be stored here although the call returns false, so false does not mean
  // that it was forgotten.
  instances.insert(SoundInstance{x, y, soundIndex, loop, range, clone});
  return result == kPlayStarted;
}

bool SoundInstanceMixer::StealFarthestSoundInstance(float squaredDistance) {
  auto candidate = instances.end();
  float farthest = 0.0f;
  for (auto it = instances.begin(); it != instances.end(); ++it) {
    if (!it->stream->IsPlaying())
      continue;
    const float distance = SquaredDistance(it->x, it->y);
    // Among equal distances the later instance wins.
    if (distance >= squaredDistance && (candidate == instances.end() || distance >= farthest)) {
      candidate = it;
      farthest = distance;
    }
  }
  if (candidate == instances.end())
    return false;
  // A stopped loop stays in the set and can come back in a later update; a one-shot sound is over
  // and is removed.
  candidate->stream->StopIfPlaying();
  if (!candidate->loop)
    instances.erase(candidate);
  return true;
}

void SoundInstanceMixer::UpdateSoundInstances() {
  // Within 100 ms of the last update, the same millisecond included, nothing is done; a tick
  // count below the last update's (the clock went back) lets the update run.
  const uint32_t now = platform::CoarseMs();
  if (now >= lastUpdate && now - lastUpdate < 100)
    return;
  lastUpdate = now;
  // The queue holds iterators into instances, and those of the last pass may have been erased
  // since. Instances queued in this pass are not erased before the starts below.
  startQueue.clear();
  for (auto it = instances.begin(); it != instances.end();) {
    const float distance = SquaredDistance(it->x, it->y);
    // Squared values are compared, which saves the root. The cut is at the plain range, without
    // the 4 units that ComputeVolumePan allows.
    const bool inRange = it->range == 0.0f || distance < it->range * it->range;
    SoundStream* stream = it->stream.Get();
    if (stream->IsPlaying()) {
      if (inRange) {
        float volume = 0.0f, pan = 0.0f;
        ComputeVolumePan(it->x, distance, it->range, volume, pan);
        // The owner is used only after IsPlaying has answered yes.
        stream->owner->SetVolume(volume);
        stream->owner->SetPan(pan);
      } else {
        stream->StopIfPlaying();
        if (!it->loop) {
          it = instances.erase(it);
          continue;
        }
      }
    } else if (!it->loop) {
      // A one-shot sound that no longer plays has finished; dropping it here releases its clone.
      it = instances.erase(it);
      continue;
    } else if (inRange) {
      startQueue.emplace_back(distance, it);
    }
    ++it;
  }
  const int32_t free = gSoundDevice.CountFreeBuffers(kFreeStereo | kFree44100);
  std::sort(startQueue.begin(), startQueue.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // The nearest loops go first: with 2 free buffers and squared distances 9, 100 and 25, those at
  // 9 and 25 start. The clamp matters because a negative count would turn into a huge size_t.
  const size_t starts = std::min(static_cast<size_t>(std::max(free, 0)), startQueue.size());
  for (size_t i = 0; i < starts; ++i) {
    const auto& [distance, it] = startQueue[i];
    float volume = 0.0f, pan = 0.0f;
    ComputeVolumePan(it->x, distance, it->range, volume, pan);
    // Suspension holds back only these starts; the pass above still runs. A start that fails is
    // not reported, and the loop is queued again by the next update.
    if (!suspended)
      gSoundDevice.PlayStream(it->stream.Get(), volume, pan, 0.0f, it->loop, 0);
  }
}

void SoundInstanceMixer::StopAllSoundInstances() {
  // Stopping everything also lifts a suspension, so loops added afterwards can be started by the
  // updates.
  suspended = false;
  for (const SoundInstance& instance : instances) {
    if (instance.stream->IsPlaying())
      instance.stream->StopIfPlaying();
  }
  instances.clear();
}
