// The timer services (source choice by measured precision), the OS version code and the game
// clock with its countdown timers.
#include "utils/timer.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/osversion.h"
#include "utils/appservices.h"
#include "utils/log.h"

namespace {

enum : int32_t {
  kSourceTickCount = 1,
  kSourceMultimedia = 2,
};

uint8_t sInitialised = 0;
int32_t sSource = kSourceTickCount;

// Times wrap round after 2^32 ms, so a time is due when its signed distance to now is not
// positive; comparing the values themselves breaks once the counter passes 2^31.
bool DueBy(uint32_t end, uint32_t now) { return static_cast<int32_t>(end - now) <= 0; }

// Counters the original let wrap, wrapped without signed overflow.
void Increment(int32_t& value) { value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

// Average step of the precise clock over up to 10 advances, rounded up; -1 when fewer than two
// advances are seen within a second of the tick count.
int32_t MeasurePrecision() {
  const uint32_t t0 = platform::CoarseMs();
  uint32_t previous = platform::PreciseMs();
  int32_t advances = 0;
  uint64_t sum = 0;
  for (;;) {
    // Leaves when the tick count is before t0 or more than 1000 ms past it; the unsigned
    // distance stays right when t0 + 1000 wraps.
    if (platform::CoarseMs() - t0 > 1000u)
      break;
    uint32_t reading = platform::PreciseMs();
    if (static_cast<int32_t>(reading - previous) > 0) {
      sum += reading - previous;
      ++advances;
    }
    previous = reading;
    if (advances == 10)
      break;
  }
  if (advances < 2)
    return -1;
  return static_cast<int32_t>(static_cast<double>(sum) / advances + 0.99999);
}

void Finish(GameTimer* timer) {
  timer->active = 0;
  timer->running = 0;
  timer->permission[0] = 0;
  timer->permission[1] = 0;
}

// Moves the timer on by one period, keeping its length.
void NextPeriod(GameTimer* timer) {
  uint32_t period = timer->end - timer->start;
  timer->start = timer->end;
  timer->end += period;
}

} // namespace

void InitTimerServices() {
  if (sInitialised)
    return;
  LogWrite("mok.log", "Initializing timer services\n");
  ++LogNestingLevel;
  sSource = kSourceTickCount;
  uint32_t minPeriod = 0, maxPeriod = 0;
  if (platform::PreciseTimerCaps(minPeriod, maxPeriod)) {
    int32_t measured = MeasurePrecision();
    char line[128];
    std::snprintf(line, sizeof line, "Multimedia timers precision Min:%u Max:%u Measured:%d\n", minPeriod,
                  maxPeriod, measured);
    LogWrite("mok.log", line);
    int32_t threshold = (GetOSVersionCode() & kOSNTFamily) ? 10 : 55;
    // A precise clock that was not seen to advance twice is not trusted: the tick count stays
    // (measured is -1 then, which the thresholds alone would take).
    if (measured > 0 && measured < threshold)
      sSource = kSourceMultimedia;
  }
  sInitialised = 1;
  LogWrite("mok.log",
           sSource == kSourceTickCount ? "Using GetTickCount() function\n" : "Using multimedia timers\n");
  --LogNestingLevel;
}

uint32_t GetTimeMs() {
  if (!sInitialised)
    InitTimerServices();
  return sSource == kSourceMultimedia ? platform::PreciseMs() : platform::CoarseMs();
}

void ResetTimerServices() { sInitialised = 0; }

uint32_t OSVersionCodeFor(uint32_t platformId, uint32_t major, uint32_t minor) {
  if (platformId == platform::kPlatformWin9x) {
    if (major < 4)
      return kOSWin9xOld;
    if (major == 4 && minor == 0)
      return kOSWin95;
    return kOSWin98;
  }
  if (platformId == platform::kPlatformNT) {
    if (major < 4)
      return kOSNTOld;
    if (major == 4)
      return kOSNT4;
    if (major == 5)
      return minor == 0 ? kOSWin2000 : kOSWinXP;
    return kOSAfterXP;
  }
  return kOSOther;
}

uint32_t GetOSVersion(uint32_t& major, uint32_t& minor, uint32_t& build, char* servicePack) {
  major = 0;
  minor = 0;
  build = 0;
  servicePack[0] = '\0';
  platform::OsVersionInfo info;
  if (!platform::QueryOsVersion(info))
    return kOSOther;
  major = info.major;
  minor = info.minor;
  build = info.build;
  std::snprintf(servicePack, 128, "%s", info.servicePack);
  return OSVersionCodeFor(info.platformId, info.major, info.minor);
}

uint32_t GetOSVersionCode() {
  uint32_t major, minor, build;
  char servicePack[128];
  return GetOSVersion(major, minor, build, servicePack);
}

const char* GetOSVersionName(uint32_t code) {
  switch (code) {
  case kOSWin95:
    return "Windows 95";
  case kOSWin98:
    return "Windows 98";
  case kOSNT4:
    return "Windows NT4";
  case kOSWin2000:
    return "Windows 2000";
  case kOSWinXP:
    return "Windows XP";
  case kOSAfterXP:
    return "Windows >XP";
  default:
    return "";
  }
}

// ---------------------------------------------------------------------------------------------

GameClock gGameClock;

void GameTimer::Stop() { Finish(this); }

void GameTimer::Pause(int32_t reason) {
  if (reason != 0 && reason != 1) {
    CrashSave();
    return;
  }
  permission[reason] = 0;
  running = 0;
}

void GameTimer::Resume(int32_t reason) {
  if (reason != 0 && reason != 1) {
    CrashSave();
    return;
  }
  permission[reason] = 1;
  if (!permission[1 - reason])
    return;
  running = 1;
  uint32_t now = gGameClock.now;
  start += now - end;
  end = now;
}

GameClock::~GameClock() { Reset(); }

void GameClock::Reset() {
  while (GameTimer* timer = firstTimer) {
    firstTimer = timer->next;
    delete timer;
  }
  now = 0;
  fps = 0;
  framesThisSecond = 0;
  currentSecond = 0;
}

GameTimer* GameClock::AddTimer(uint32_t period, GameTimerCallback callback, int32_t limit) {
  // A period of 0 would never move the due time past now, and the catch-up loop would not end.
  if (period == 0)
    period = 1;
  GameTimer* timer = new GameTimer();
  now = GetTimeMs();
  timer->callback = callback;
  timer->active = 1;
  timer->start = now;
  timer->end = now + period;
  timer->limit = limit;
  timer->running = 1;
  timer->permission[0] = 1;
  timer->permission[1] = 1;
  GameTimer** link = &firstTimer;
  while (*link)
    link = &(*link)->next;
  *link = timer;
  return timer;
}

void GameClock::Tick() {
  uint32_t t = GetTimeMs();
  int32_t second = static_cast<int32_t>(t) / 1000;
  now = t;
  if (second == currentSecond) {
    Increment(framesThisSecond);
  } else {
    fps = framesThisSecond;
    currentSecond = second;
    framesThisSecond = 1;
  }
  RunTimers();
}

void GameClock::RunTimers() {
  // now is read afresh in the loops: a callback that adds a timer moves it to the real time.
  GameTimer** link = &firstTimer;
  while (GameTimer* timer = *link) {
    if (!timer->active) {
      *link = timer->next;
      delete timer;
      continue;
    }
    if (!timer->coalesce) {
      while (DueBy(timer->end, now)) {
        if (!timer->active || !timer->running)
          break;
        Increment(timer->count);
        if (timer->callback)
          timer->callback(timer);
        NextPeriod(timer);
        if (timer->count == timer->limit)
          Finish(timer);
      }
    } else {
      timer->firedThisPass = 0;
      while (DueBy(timer->end, now)) {
        if (!timer->active || !timer->running)
          break;
        Increment(timer->firedThisPass);
        NextPeriod(timer);
        Increment(timer->count);
        if (timer->count == timer->limit) {
          // The last period's callback is the only one of the pass.
          if (timer->callback)
            timer->callback(timer);
          timer->firedThisPass = 0;
          Finish(timer);
        }
      }
      if (timer->firedThisPass != 0 && timer->callback)
        timer->callback(timer);
    }
    link = &timer->next;
  }

  // A compensating timer is pushed back by at most the time this pass took, and never to a due
  // time more than 20 ms after the end of the pass.
  uint32_t realNow = GetTimeMs();
  uint32_t passTime = realNow - now;
  for (GameTimer* timer = firstTimer; timer; timer = timer->next) {
    if (!timer->compensate || static_cast<int32_t>(timer->end - (realNow + 20u)) >= 0)
      continue;
    uint32_t delay = realNow - timer->end + 20u;
    if (passTime < delay)
      delay = passTime;
    if (delay != 0) {
      timer->start += delay;
      timer->end += delay;
    }
  }
}
