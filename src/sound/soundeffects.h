// Sound effects: the table of sound ids and their variant files (DATA/zvuky.dbf), the loader that
// registers a file as a sound index and keeps it in the two caches, the plain players, and the
// mixer of sounds placed on the map, whose volume and pan follow their distance from the view
// centre. Everything runs on the main thread.
#pragma once

#include "sound/soundstream.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

// What placed sounds need of the world, set by its owner at start-up. Without a view the view
// is an empty rectangle at cell 0, 0; without a grid step the plain coordinate difference is used.
struct SoundViewServices {
  // The view origin and size, in map cells.
  void (*getView)(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = nullptr;
  // The step between two cells of the map grid.
  void (*gridDelta)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t& dx, int32_t& dy) = nullptr;
};
void SetSoundViewServices(const SoundViewServices& services);
const SoundViewServices& GetSoundViewServices();

// Sound is on: the start-up clears it when the configuration or the -S switch turns sound off
// or the sound system cannot start; the playing and stopping operations then do nothing.
extern bool gSoundOn;

// One variant of a sound id: a row of the sound table.
struct SoundTableEntry {
  int32_t id = 0;
  std::string file;
  int32_t soundIndex = -1;
};

// Sound ids and their variants; equal ids keep the order of the table's rows.
class SoundTable {
public:
  // Reads the table (columns ID and SOUBOR) and loads every file it names from "Sound\".
  void LoadSoundTable(const char* tableName);
  // A variant of the id: the choice-th (modulo their count), or for choice 0 one drawn from the
  // sound's own generator (SoundRand), which the game never draws from. None for id 0 or an id
  // without rows.
  const SoundTableEntry* FindSoundVariant(int32_t id, int32_t choice) const;
  // The chosen variant's file name, empty for none.
  std::string PickSoundFile(int32_t id, int32_t choice) const;
  // The chosen variant's sound index, 0 for none.
  int32_t GetSoundVariantIndex(int32_t id, int32_t choice) const;

  std::multimap<int32_t, SoundTableEntry> entries;
};

// The last sound index handed out; the next load takes the one after it.
extern int32_t gLastSoundIndex;

struct SoundNameCacheEntry {
  int32_t soundIndex = -1;
  cRefPtr<SoundStream> stream;
};
// Loaded sounds by the file name they were loaded under (case-sensitive) and by sound index.
extern std::map<std::string, SoundNameCacheEntry> gSoundNameCache;
extern std::map<int32_t, cRefPtr<SoundStream>> gSoundIndexCache;

// A sound stream over an opened file: Ogg Vorbis when ".ogg" is anywhere in the path, else WAV;
// null when the file does not decode (or plays at no rate the device has).
cRefPtr<SoundStream> OpenSoundStream(Stream* file, const std::string& path, int32_t group, int32_t mode);
// The Ogg Vorbis twin of a sound file (the name's last three characters replaced by "ogg") when
// it exists; otherwise the debugger hears "Not exist " and the twin's name, and the name stays.
std::string PreferOggTwin(const std::string& name);

// Opens a WAV or (".ogg" anywhere in the path) Ogg Vorbis file as a sound, registers it in the
// device under a new sound index and caches it; -1 when it cannot be opened or decoded (the
// index stays used).
int32_t LoadSoundFile(const std::string& name, const std::string& path, int32_t group, int32_t mode,
                      uint32_t channelFlags);
// Plays a sound by file name, loading it on first use; true for an empty name.
bool PlaySoundById(const std::string& fileName, float volume, float pan, float fadeInSeconds);
// Plays an already loaded sound at a map cell; range 0 is the default range, a negative range
// no limit.
bool PlaySoundAt(const std::string& fileName, int32_t x, int32_t y, bool loop, float range, bool unique);
// The cached stream (no reference added) or sound index of a name or index.
SoundStream* FindSoundByName(const std::string& fileName);
int32_t FindSoundIndexByName(const std::string& fileName);
SoundStream* FindSoundById(int32_t soundIndex);
// Stops every placed sound and then the device's sounds (and the music when asked).
void StopAllSounds(bool stopMusic);

// One sound placed on the map, playing a clone of its cached stream.
struct SoundInstance {
  int32_t x = 0;
  int32_t y = 0;
  int32_t soundIndex = 0;
  // A looping instance stays recorded while it is out of range or stopped.
  bool loop = false;
  // The squared-distance limit is range squared; 0 means no limit.
  float range = 0.0f;
  cRefPtr<SoundStream> stream;
};

// By x, then y, then sound index.
struct SoundInstanceOrder {
  bool operator()(const SoundInstance& a, const SoundInstance& b) const {
    if (a.x != b.x)
      return a.x < b.x;
    if (a.y != b.y)
      return a.y < b.y;
    return a.soundIndex < b.soundIndex;
  }
};

class SoundInstanceMixer {
public:
  using Instances = std::multiset<SoundInstance, SoundInstanceOrder>;

  SoundInstanceMixer();

  bool PlaySoundInstance(int32_t x, int32_t y, int32_t soundIndex, bool loop, float range, bool unique);
  // Volume from the distance and range, pan from the column's offset from the view centre.
  void ComputeVolumePan(int32_t x, float squaredDistance, float range, float& volume, float& pan) const;
  // Stops the playing instance farthest from the view, if it is at least that far.
  bool StealFarthestSoundInstance(float squaredDistance);
  // At most every 100 ms: new volumes and pans, out-of-range sounds stopped, and looping ones
  // in range restarted nearest first, as many as there are free buffers.
  void UpdateSoundInstances();
  void StopAllSoundInstances();
  void SetPositionalSoundsSuspended(bool value) { suspended = value; }
  // dx² + dy² of the grid step from the view centre to the cell.
  float SquaredDistance(int32_t x, int32_t y) const;

  Instances instances;
  uint32_t lastUpdate = 0;
  float defaultRange = 30.0f;
  std::deque<std::pair<float, Instances::iterator>> startQueue;
  bool suspended = false;
};

extern SoundInstanceMixer gSoundInstanceMixer;
