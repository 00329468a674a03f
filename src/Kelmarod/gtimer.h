// Game timers: the timer manager with the two game clocks, the calendar and the registry of
// native callbacks by name, and the script-visible timer that fires a callback, a script
// function or both. Both are saved with the game.
#pragma once

#include "SGO/unithandle.h"
#include "scripting/bodkable.h"
#include "scripting/scriptrecord.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class SerialArchive;
class cGameTimer;
class cGameTimers;

// A native timer callback: called with the timer that fires, which carries in tag, Key, Unit
// and Text what its creator put there.
using cGameTimerCallback = void (*)(cGameTimer* timer);
// Asks the memory for what a callback will read when the timer fires, changing nothing: stage 0
// for the records the timer names, stage 1 for what those records point at (stage 0 has brought
// them near by then). A pass calls it for the due timers a few places ahead of the one it visits.
using cGameTimerPrefetch = void (*)(const cGameTimer* timer, int stage);

// The light percentage of each hour of the day; entry 24 continues hour 23 for interpolation.
inline constexpr int32_t kHourLightTable[25] = {70,  70,  70,  70,  70,  70,  80,  90,  100,
                                                100, 100, 100, 100, 100, 100, 100, 100, 100,
                                                100, 100, 90,  80,  70,  70,  70};

// The calendar broken down as the Gregorian calendar: month counted from 0, year since 1900.
struct CalendarTime {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 1;
  int32_t month = 0;
  int32_t year = 70;
};
// Seconds since 1970-01-01 00:00:00 without time zone to the broken-down form, and back; the
// way back carries fields outside their range into the next unit, as mktime does.
CalendarTime BreakDownCalendar(int32_t seconds);
// The hour of BreakDownCalendar(seconds), without working out the date.
inline int32_t CalendarHour(int32_t seconds) {
  int32_t rest = seconds % 86400;
  if (rest < 0)
    rest += 86400;
  return rest / 3600;
}
// Each game step moves the millisecond clock by 40 and the game-second clock by 8: a game second
// is 5 ms of the millisecond clock, on which lights and other timed effects run.
inline constexpr uint32_t kMsClockPerGameSecond = 5;
int32_t CalendarSeconds(int32_t yearSince1900, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second);

// One timer. Held by the manager's list (one reference) and by script values that hold it;
// units, shots and spell records keep plain pointers and find a loaded timer again by its
// identity.
class cGameTimer : public ScriptAutomaticBodkable {
public:
  cGameTimer();
  ~cGameTimer() override;
  // Records come from a pool of their own (see RecordPool).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  void Stop() {
    Active = 0;
    Rescheduled();
  }
  void Pause(int32_t now);
  void Resume(int32_t now);
  // Progress of the current run in percent at clock value now, not clamped.
  int32_t GetPercent(int32_t now) const;
  // Empties the member map and binds tag, Key, Count, CountMax, Text, Procent, GetUnit and
  // Release of this timer.
  void RegisterMembers();

  std::string GetTypeName() override;
  // The record: version 2, then the fields in the saved order; loading reads the identity into
  // SavedIdentity and registers the members again.
  void Serialize(SerialArchive& archive) override;
  // A timer as scripts and loaders see it before a record is read: kind 23, empty member map,
  // empty strings, no unit, inactive.
  cSerializable* CreateInstance() override;
  // Ends the timer and drops its unit and script function.
  void Clear() override;

  uint32_t Identity = 0;
  uint32_t SavedIdentity = 0;
  cGameTimer* Next = nullptr;
  // What a pass reads and writes of a timer it visits, while nothing records, lies in one
  // aligned cache line: the callback, the list owner, the times and counts, the table entry,
  // the flags and the script file (whose emptiness is its length, the second word of the
  // string), so that a visit waits for one line and the pass asks for only that one ahead.
  alignas(64) cGameTimerCallback Callback = nullptr;

private:
  // The manager whose list holds the timer.
  cGameTimers* listOwner = nullptr;

public:
  int32_t StartTime = 0;
  int32_t DueTime = 0;
  int32_t Count = 0;
  int32_t CountMax = 0;
  int32_t CycleStart = 0;
  int32_t Period = 0;

private:
  // The timer's entry in the manager's table of its clock.
  uint32_t clockEntry = 0;

public:
  uint8_t Active = 0;
  uint8_t Running = 0;
  uint8_t Aligned = 0;
  uint8_t OnMsClock = 0;
  std::string ScriptFile;
  std::string FunctionName;
  UnitHandle Unit;
  std::string Text;
  int32_t tag = 0;
  int32_t Key = 0;
  int32_t PeriodsCovered = 0;
  uint8_t Local = 0;
  // The clock the member Procent reads: the manager's clock of the timer while it is listed,
  // the value that clock had when the timer left the list afterwards.
  const int32_t* ownClock = nullptr;
  int32_t clockAtRemoval = 0;
  // The timer leaves its manager's list: a script value may keep it, and its progress then
  // stays where it was.
  void LeaveClock();
  // Moves the next firing; the way for code outside the manager to set DueTime.
  void SetDueTime(int32_t due) {
    DueTime = due;
    Rescheduled();
  }
  // Tells the manager whose list holds the timer that Active, Running or DueTime changed. The
  // manager's passes look only at the timers that are due or ended, so every change of those
  // three fields of a listed timer goes through here (Stop, Pause, Resume, SetDueTime, Clear).
  void Rescheduled();

private:
  friend class cGameTimers;
  // The previous timer in the list of the manager that holds the timer.
  cGameTimer* prevInList = nullptr;

  int32_t NativeProcent(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetUnit(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeRelease(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};

// A registered native callback: its name, its number in the order of registration (its
// identity in check points and the order in which names are searched) and its trace kind.
struct TimerCallbackEntry {
  cGameTimerCallback callback = nullptr;
  std::string name;
  int32_t number = 0;
  int32_t traceKind = 0; // 0: none
  cGameTimerPrefetch prefetch = nullptr; // null: nothing is asked for ahead
};

// The names of the program's native callbacks in the order of their registration at start-up,
// with the kind of check points their timers record (0: none).
struct TimerCallbackName {
  const char* name;
  int32_t traceKind;
};
inline constexpr int kTimerCallbackCount = 12;
extern const std::array<TimerCallbackName, kTimerCallbackCount> kTimerCallbackNames;

// The trace kind of a registered callback name; 0 for names that are not traced.
int32_t TimerTraceKind(const std::string& callbackName);

// The timer manager of the game object.
class cGameTimers : public cSerializable {
public:
  cGameTimers() = default;
  ~cGameTimers() override;
  cGameTimers(const cGameTimers&) = delete;
  cGameTimers& operator=(const cGameTimers&) = delete;

  // A callback registered before keeps its first name.
  void RegisterCallback(cGameTimerCallback callback, const std::string& name);
  const TimerCallbackEntry* FindCallback(cGameTimerCallback callback) const;
  const TimerCallbackEntry* FindCallbackByName(const std::string& name) const;
  // Gives a registered callback the prefetch of its timers' records; nothing for a callback
  // that is not registered.
  void SetCallbackPrefetch(cGameTimerCallback callback, cGameTimerPrefetch prefetch);

  // A timer on the game-second clock calling a registered callback; an unregistered callback
  // ends the program. A period below 1 is taken as 1.
  cGameTimer* CreateTimer(int32_t period, cGameTimerCallback callback, int32_t countLimit);
  // The same on the millisecond clock.
  cGameTimer* CreateTimerSecondClock(int32_t period, cGameTimerCallback callback, int32_t countLimit);
  // A timer on the game-second clock calling a function of a script file.
  cGameTimer* CreateScriptTimer(int32_t period, const std::string& scriptFile,
                                const std::string& functionName, int32_t countLimit);

  // Moves the calendar and the game-second clock, then fires that clock's due timers.
  void AdvanceGameTime(int32_t minutes, int32_t seconds);
  // Moves the millisecond clock, then fires its due timers.
  void AdvanceMsClock(int32_t milliseconds);
  // Ends every timer; they leave the list at the next pass of their clocks.
  void DeactivateAll();
  // The ended timers leave the list now instead of at the next pass.
  void RemoveInactive();
  // The same, unless a pass of a clock runs (a timer's callback ended the game), whose walk
  // removes them itself.
  void RemoveInactiveOutsidePass() {
    if (passDepth == 0)
      RemoveInactive();
  }
  // New timers are numbered on from the highest identity of the timers listed (from 1 when
  // none is), as in a fresh process.
  void RestartIdentities();
  // The last identity handed out, and its setting from a saved game's (never below an identity
  // in use): timers made after a load are numbered as in the game that was saved.
  static uint32_t LastIdentity();
  void ContinueIdentities(uint32_t last);
  // Records the timer's state as check points (nothing for local and untraced timers).
  void TraceTimerCallback(cGameTimer* timer);

  // Sets the calendar to the date and time (minute and second one above the values given) in
  // the year offset's scheme, and restarts both clocks.
  void SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
  // The calendar alone, the clocks left as they are.
  void SetCalendar(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
  // The date and time every game starts from (1 January 1200, 10:00), as the game tables' load
  // and a level's preparation set it: with the clocks restarted, or the calendar alone.
  void SetStartDate() { SetDateTime(1200, 1, 1, 10, 0, 0); }
  void SetStartCalendar() { SetCalendar(1200, 1, 1, 10, 0, 0); }
  CalendarTime Now() const { return BreakDownCalendar(Calendar); }
  // The year the game shows.
  int32_t ShownYear() const { return Now().year + YearOffset; }
  bool IsNight() const;

  // The first active timer whose saved identity is the one given; that saved identity is then
  // cleared, so each is claimed once. Null for 0 or when none matches.
  cGameTimer* ClaimTimer(uint32_t savedIdentity);
  // The value a holder of the timer writes into saved data (0 for none); saving a timer also
  // makes its identity its saved identity.
  static uint32_t TimerIdentity(const cGameTimer* timer);
  int32_t TimerCount() const;

  std::string GetTypeName() override;
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  void DestroyInstance(cSerializable* p) override;
  void Clear() override { DeactivateAll(); }

  std::vector<TimerCallbackEntry> Callbacks; // in order of registration
  int32_t Calendar = 0;
  int32_t MsClock = 0;
  std::string DateText;
  int32_t LightMode = 0;
  int32_t YearOffset = 0;
  int32_t GameSecondClock = 0;
  cGameTimer* Timers = nullptr;
  uint8_t CreatingLocalTimers = 0;

private:
  friend class cGameTimer;
  // What a pass needs to know of a listed timer without reading it: the clock value from which
  // the pass has work with it (its due time; the lowest value for an ended timer, which is
  // removed; the highest for a paused one, which only its Resume can change), and its callback
  // as of that value's last refresh (for the prefetch of the timers ahead). One table per clock,
  // in list order; a removed timer leaves a hole (no timer, the highest wake value) that the
  // outermost pass closes. The wake values are an array of their own, so that a pass finds its
  // next due timer by a scan of packed values.
  struct ClockEntry {
    cGameTimer* timer;
    cGameTimerCallback callback;
  };
  std::vector<ClockEntry> clockTables[2];
  std::vector<int32_t> clockWakes[2];
  uint32_t tableHoles[2] = {};
  uint32_t passDepth = 0;
  // The last timer of the list (null when the list is empty): a new timer is appended without a
  // walk over every listed one. Kept by Append, Unlink and the destructor, the only changes of
  // the list.
  cGameTimer* lastTimer = nullptr;
  // Raised by every change of a table entry (a refresh, an append, a removal), so that a pass
  // sees whether a visit changed more than its own timer's entry.
  uint64_t tableEdits = 0;
  // The entries each running pass visits, the outermost pass's first (see AdvancePass). An
  // entry place is left as it is when the list grows: the pass writes each place it reads.
  struct DuePlace {
    DuePlace() {} // NOLINT: no value is given on purpose
    uint32_t entry;
  };
  std::vector<DuePlace> dueStack;
  void CollectDue(int clock, size_t from, int32_t now, bool recording);
  void Refresh(cGameTimer* timer);
  void CloseHoles(int clock);
  // Asks for the line of a timer record that its visit reads.
  static void PrefetchVisit(const cGameTimer* timer);
  // The prefetch registered for a callback, null for none; the last answer is kept while the
  // registry stays as it was (its size and the count of prefetch changes).
  cGameTimerPrefetch PrefetchOf(cGameTimerCallback callback) const {
    if (callback != prefetchMemo.callback || prefetchMemo.registry != Callbacks.size() + prefetchChanges)
      LookUpPrefetch(callback);
    return prefetchMemo.prefetch;
  }
  void LookUpPrefetch(cGameTimerCallback callback) const;
  struct PrefetchMemo {
    cGameTimerCallback callback = nullptr;
    cGameTimerPrefetch prefetch = nullptr;
    size_t registry = 0;
  };
  mutable PrefetchMemo prefetchMemo;
  size_t prefetchChanges = 0;
  // The pass's work on one timer of its clock, as the whole list walk does it.
  void Visit(cGameTimer* timer, uint8_t msClock, int32_t now, bool recording);

  cGameTimer* NewTimer(int32_t period, uint8_t onMsClock);
  cGameTimer* CreateNativeTimer(int32_t period, cGameTimerCallback callback, int32_t countLimit,
                                uint8_t onMsClock);
  void Append(cGameTimer* timer);
  void AdvancePass(uint8_t msClock, int32_t now);
  void Fire(cGameTimer* timer, bool catchUp);
  void FireScript(cGameTimer* timer, bool catchUp);
  void Unlink(cGameTimer* timer);
};

// A counted reference through the object-pointer form of the archive: loading gives the
// reference the object read and releases the one it held.
template <typename T> SerialArchive& SerializeRefPtr(SerialArchive& archive, cRefPtr<T>& ref) {
  return SerializeTypedRef<T>(archive, ref);
}
