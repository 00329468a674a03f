// The program's one millisecond time source, the operating-system version code, and the game
// clock that the main loop ticks to count frames and run its countdown timers.
#pragma once

#include <cstdint>

// Chooses between the tick count and the multimedia timer once and logs the choice; later
// calls do nothing until ResetTimerServices.
void InitTimerServices();
// The current time in ms from the chosen source; initialises the services on first use. The
// value wraps round after 2^32 ms: compare times by their signed difference.
uint32_t GetTimeMs();
// Sends the timer services back to their start state; the next GetTimeMs measures and logs
// again.
void ResetTimerServices();

// OS codes. Bit 0x80 marks the NT family.
enum : uint32_t {
  kOSOther = 0,
  kOSWin9xOld = 1,
  kOSWin95 = 10,
  kOSWin98 = 11,
  kOSNTOld = 0x81,
  kOSNT4 = 0x82,
  kOSWin2000 = 0x83,
  kOSWinXP = 0x84,
  kOSAfterXP = 0x8C,
  kOSNTFamily = 0x80,
};

// Sets the outputs to 0 and the text to empty, then fills them with the version numbers, the
// build number and the service-pack text of the system. servicePack holds at least 128 bytes.
// Returns the OS code.
uint32_t GetOSVersion(uint32_t& major, uint32_t& minor, uint32_t& build, char* servicePack);
// The OS code alone.
uint32_t GetOSVersionCode();
// The OS code for a platform id (platform::kPlatformWin9x, kPlatformNT, other) and version.
uint32_t OSVersionCodeFor(uint32_t platformId, uint32_t major, uint32_t minor);
// The name the start-up log gives an OS code; empty for the codes that have none.
const char* GetOSVersionName(uint32_t code);

struct GameTimer;
using GameTimerCallback = void (*)(GameTimer* timer);

// A countdown timer of the game clock. Made by GameClock::AddTimer and owned by the clock's
// list: it is deleted at the first pass after it stopped being active, and its owner must not
// touch it after that pass.
struct GameTimer {
  GameTimer* next = nullptr;
  // 0: finished; the next pass unlinks and deletes the timer.
  uint8_t active = 0;
  // The timer fires only while set.
  uint8_t running = 0;
  // Run permission for pause reason 0 and pause reason 1.
  uint8_t permission[2] = {0, 0};
  // 0: one callback for every elapsed period (catch-up); 1: at most one callback a pass, with
  // the number of elapsed periods in firedThisPass.
  uint8_t coalesce = 0;
  // 1: the time spent inside a pass is not charged to this timer.
  uint8_t compensate = 0;
  int32_t firedThisPass = 0;
  // Start and end (due time) of the current period; the period is end - start.
  uint32_t start = 0;
  uint32_t end = 0;
  // Periods completed so far.
  int32_t count = 0;
  // The timer finishes by itself when count reaches it; 0 means never.
  int32_t limit = 0;
  // The owner's word, usually the owning object; the callback reads it.
  void* user = nullptr;
  GameTimerCallback callback = nullptr;

  // Finishes the timer: it never fires again and is deleted at the next pass.
  void Stop();
  // Withdraws the run permission of a pause reason (0 or 1); the timer keeps its times.
  void Pause(int32_t reason);
  // Gives back the permission of a pause reason; once both are given the timer runs again and
  // is due at once, with its period kept.
  void Resume(int32_t reason);
};

// The millisecond game clock: the time of the last tick for everybody to read, frames per
// second, and the list of countdown timers in the order they were added.
struct GameClock {
  GameTimer* firstTimer = nullptr;
  // Time of the last tick (AddTimer refreshes it too); the current game time.
  uint32_t now = 0;
  // Frames counted in the last whole second.
  int32_t fps = 0;
  // Frames counted so far in the current second; 1 marks the first frame of a new second.
  int32_t framesThisSecond = 0;
  // The number of the current second, t / 1000.
  int32_t currentSecond = 0;

  constexpr GameClock() = default;
  ~GameClock();
  GameClock(const GameClock&) = delete;
  GameClock& operator=(const GameClock&) = delete;

  // Appends a new timer, due period ms from now (a period of 0 counts as 1 ms). The caller
  // then sets user, coalesce and compensate as it needs.
  GameTimer* AddTimer(uint32_t period, GameTimerCallback callback, int32_t limit);
  // Once per idle pass of the main loop: takes the time, counts the frame, runs the timers.
  void Tick();
  // One pass over the timers at the time now.
  void RunTimers();
  // Deletes every timer and returns the clock to its start state.
  void Reset();
};

extern GameClock gGameClock;
