// Game timers: creation, the advance passes of both clocks, pause and progress, the script
// members, the check-point trace, the calendar and the saved forms of the manager and its timers.
#include "Kelmarod/gtimer.h"

#include "Kelmarod/memberglue.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "platform/debugoutput.h"
#include "scripting/memberids.h"
#include "scripting/nativevariable.h"
#include "scripting/scriptloader.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"
#include "utils/log.h"
#include "utils/prefetch.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <array>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Identities only need to differ among the timers alive at one time; 0 stands for "no timer"
// in saved data and is never handed out.
uint32_t sNextIdentity = 0;
uint32_t NewIdentity() {
  if (++sNextIdentity == 0)
    ++sNextIdentity;
  return sNextIdentity;
}
// A loaded timer keeps the identity it was saved with, so that the game saves again as it was
// loaded; the timers of the running game have all ended by then. Only an identity the file gave
// no timer, or gave an earlier timer of the same file too, is replaced by a fresh one; timers
// made later are numbered past every kept identity.
uint32_t LoadedIdentity(uint32_t saved, std::unordered_set<uint32_t>& kept) {
  if (saved == 0 || !kept.insert(saved).second)
    return NewIdentity();
  if (saved > sNextIdentity)
    sNextIdentity = saved;
  return saved;
}

// Division truncating toward zero; 0 for a zero divisor and the one quotient that overflows.
int32_t Div(int32_t a, int32_t b) {
  if (b == 0 || (b == -1 && a == INT32_MIN))
    return b == -1 ? a : 0;
  return a / b;
}

// A period below 1 would make the catch-up rule loop for ever and the aligned rule divide by
// zero; scripts pass any number, so it is raised to 1 and the script author told.
int32_t CheckedPeriod(int32_t period) {
  if (period >= 1)
    return period;
  char line[96];
  std::snprintf(line, sizeof line, "Timer s neplatnou periodou %d: pouzita perioda 1\n", period);
  LogWrite("scripterr.log", line);
  return 1;
}

[[noreturn]] void UnregisteredCallback(const char* text) {
  CrashSave();
  FatalError(text);
  __builtin_unreachable();
}

// The first index from on whose wake value has come at clock value now; the size when none has.
// Four values are compared at a time where the processor has the vector instructions.
size_t NextWake(const std::vector<int32_t>& wakes, size_t from, int32_t now) {
  const size_t size = wakes.size();
  const int32_t* values = wakes.data();
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi32(now);
  for (; from + 8 <= size; from += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + from));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + from + 4));
    const int later = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(low, limit))) |
                      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, limit))) << 4;
    if (later != 0xFF)
      return from + static_cast<size_t>(__builtin_ctz(~later & 0xFF));
  }
#endif
  while (from < size && values[from] > now)
    ++from;
  return from;
}

// The source tag of this file's check points.
constexpr const char* kTraceSource = __FILE__;

template <typename Field> void Bind(cGameTimer* timer, MemberName name, Field* field) {
  cRefPtr<ScriptObject> variable = AdoptRef<ScriptObject>(new ScriptNativeVariable(field));
  timer->RegisterScriptMember(cRefPtr<ScriptObject>(MemberId(name)), variable);
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

const std::array<TimerCallbackName, kTimerCallbackCount> kTimerCallbackNames = {{
    {"DeActivateSpell", 1},
    {"KrupobitiPridejMrak", 2},
    {"DestPridejMrak", 3},
    {"OhnivyDest", 4},
    {"KillShot", 5},
    {"KillUnit", 6},
    {"UpgradeResearched", 0},
    {"UnitBuildingCompleted", 0},
    {"ShotTest", 7},
    {"AffectorsPass", 8},
    {"RestoreRedy", 0},
    {"NextMinute", 0},
}};

int32_t TimerTraceKind(const std::string& callbackName) {
  for (const TimerCallbackName& entry : kTimerCallbackNames)
    if (callbackName == entry.name)
      return entry.traceKind;
  return 0;
}

// ---- Calendar ----------------------------------------------------------------------------------

CalendarTime BreakDownCalendar(int32_t seconds) {
  int64_t days = FloorDiv(seconds, 86400);
  int64_t rest = int64_t{seconds} - days * 86400;
  CalendarTime t;
  t.hour = static_cast<int32_t>(rest / 3600);
  t.minute = static_cast<int32_t>(rest % 3600 / 60);
  t.second = static_cast<int32_t>(rest % 60);
  // The inverse of DaysFromCivil.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  t.day = static_cast<int32_t>(d);
  t.month = static_cast<int32_t>(m - 1);
  t.year = static_cast<int32_t>(y - 1900);
  return t;
}

int32_t CalendarSeconds(int32_t yearSince1900, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second) {
  int64_t year = int64_t{yearSince1900} + 1900 + FloorDiv(month, 12);
  int64_t monthInYear = month - FloorDiv(month, 12) * 12;
  int64_t days = DaysFromCivil(year, monthInYear + 1, 1) + (int64_t{day} - 1);
  int64_t total = days * 86400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  // Only dates that fit 32-bit seconds are meaningful; others keep their low 32 bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(total)));
}

void cGameTimers::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second) {
  YearOffset = WrapSub(year, 100);
  Calendar = CalendarSeconds(100, month, day, hour, WrapAdd(minute, 1), WrapAdd(second, 1));
  GameSecondClock = 0;
  MsClock = 0;
  CreatingLocalTimers = 0;
}

bool cGameTimers::IsNight() const { return kHourLightTable[Now().hour] == kHourLightTable[0]; }

// ---- cGameTimer --------------------------------------------------------------------------------

cGameTimer::cGameTimer() = default;

cGameTimer::~cGameTimer() { ClearMembers(); }

void cGameTimer::LeaveClock() {
  if (ownClock != nullptr) {
    clockAtRemoval = *ownClock;
    ownClock = &clockAtRemoval;
  }
}

void cGameTimer::Rescheduled() {
  if (listOwner != nullptr)
    listOwner->Refresh(this);
}

void cGameTimer::Pause(int32_t now) {
  Running = 0;
  StartTime = now;
  Rescheduled();
}

void cGameTimer::Resume(int32_t now) {
  Running = 1;
  int32_t remaining = WrapSub(DueTime, StartTime);
  StartTime = now;
  DueTime = WrapAdd(now, remaining);
  CycleStart = WrapSub(DueTime, Period);
  Rescheduled();
}

int32_t cGameTimer::GetPercent(int32_t now) const {
  int32_t m = CountMax != 0 ? CountMax : 1;
  int32_t numerator = Running ? WrapAdd(WrapSub(WrapMul(Count, Period), CycleStart), now)
                              : WrapAdd(WrapSub(WrapMul(WrapAdd(Count, 1), Period), DueTime), StartTime);
  return Div(WrapMul(numerator, 100), WrapMul(Period, m));
}

int32_t cGameTimer::NativeProcent(ScriptCallContext*, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>&, uint32_t) {
  result->AssignInt(GetPercent(ownClock != nullptr ? *ownClock : 0));
  return 0;
}

int32_t cGameTimer::NativeGetUnit(ScriptCallContext*, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>&, uint32_t) {
  *result = ScriptConstant(cRefPtr<ScriptObject>(Unit.Get()), false);
  return 0;
}

int32_t cGameTimer::NativeRelease(ScriptCallContext*, ScriptConstant* result,
                                  const cRefPtr<ScriptExpressionList>&, uint32_t) {
  Stop();
  result->AssignInt(0);
  return 0;
}

void cGameTimer::RegisterMembers() {
  ClearMembers();
  Bind(this, "tag", &tag);
  Bind(this, "Key", &Key);
  Bind(this, "Count", &Count);
  Bind(this, "CountMax", &CountMax);
  Bind(this, "Text", &Text);
  RegisterNativeMember(this, "Procent", &cGameTimer::NativeProcent);
  RegisterNativeMember(this, "GetUnit", &cGameTimer::NativeGetUnit);
  RegisterNativeMember(this, "Release", &cGameTimer::NativeRelease);
}

std::string cGameTimer::GetTypeName() { return "cGameTimer"; }

void cGameTimer::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (archive.IsLoading() && version != 2)
    throw -10;
  SerializeFlag(archive, Active);
  SerializeFlag(archive, Running);
  archive.SerializeString(ScriptFile);
  archive.SerializeString(FunctionName);
  archive.SerializeString(Text);
  archive.SerializeDword(StartTime);
  archive.SerializeDword(DueTime);
  archive.SerializeDword(Count);
  archive.SerializeDword(CountMax);
  archive.SerializeDword(tag);
  archive.SerializeDword(Key);
  SerializeFlag(archive, Aligned);
  archive.SerializeDword(PeriodsCovered);
  Unit.Serialize(archive);
  SerializeFlag(archive, OnMsClock);
  archive.SerializeDword(Period);
  archive.SerializeDword(CycleStart);
  if (archive.IsLoading()) {
    archive.SerializeDword(SavedIdentity);
    // A damaged or hand-made file must not bring a period that stalls the advance pass.
    if (Period < 1)
      Period = 1;
    RegisterMembers();
    Rescheduled();
  } else {
    archive.SerializeDword(Identity);
    SavedIdentity = Identity;
  }
}

cSerializable* cGameTimer::CreateInstance() {
  cGameTimer* timer = new cGameTimer;
  timer->Identity = NewIdentity();
  timer->SetRefCount(0);
  return timer;
}

void cGameTimer::Clear() {
  Active = 0;
  Unit.Reset();
  FunctionName.clear();
  ScriptFile.clear();
  Rescheduled();
}

// ---- cGameTimers: registry ---------------------------------------------------------------------

cGameTimers::~cGameTimers() {
  // The manager ends with the program, when the unit layer may be gone already: the timers are
  // only let go, without a word to their units.
  while (Timers != nullptr) {
    cGameTimer* timer = Timers;
    Timers = timer->Next;
    timer->Next = nullptr;
    timer->prevInList = nullptr;
    timer->listOwner = nullptr;
    timer->LeaveClock();
    timer->Release();
  }
}

void cGameTimers::RegisterCallback(cGameTimerCallback callback, const std::string& name) {
  if (FindCallback(callback) != nullptr)
    return;
  TimerCallbackEntry entry;
  entry.callback = callback;
  entry.name = name;
  entry.number = static_cast<int32_t>(Callbacks.size()) + 1;
  entry.traceKind = TimerTraceKind(name);
  Callbacks.push_back(std::move(entry));
}

const TimerCallbackEntry* cGameTimers::FindCallback(cGameTimerCallback callback) const {
  for (const TimerCallbackEntry& entry : Callbacks)
    if (entry.callback == callback)
      return &entry;
  return nullptr;
}

void cGameTimers::SetCallbackPrefetch(cGameTimerCallback callback, cGameTimerPrefetch prefetch) {
  for (TimerCallbackEntry& entry : Callbacks)
    if (entry.callback == callback)
      entry.prefetch = prefetch;
  ++prefetchChanges;
}

const TimerCallbackEntry* cGameTimers::FindCallbackByName(const std::string& name) const {
  for (const TimerCallbackEntry& entry : Callbacks)
    if (entry.name == name)
      return &entry;
  return nullptr;
}

// ---- cGameTimers: creation ---------------------------------------------------------------------

cGameTimer* cGameTimers::NewTimer(int32_t period, uint8_t onMsClock) {
  int32_t now = onMsClock ? MsClock : GameSecondClock;
  period = CheckedPeriod(period);
  cGameTimer* timer = new cGameTimer;
  timer->Identity = NewIdentity();
  timer->Local = CreatingLocalTimers;
  timer->Active = 1;
  timer->StartTime = now;
  timer->CycleStart = now;
  timer->Period = period;
  timer->DueTime = WrapAdd(now, period);
  timer->Running = 1;
  timer->OnMsClock = onMsClock;
  timer->ownClock = onMsClock ? &MsClock : &GameSecondClock;
  timer->RegisterMembers();
  return timer;
}

void cGameTimers::Append(cGameTimer* timer) {
  cGameTimer** link = &Timers;
  cGameTimer* last = nullptr;
  while (*link != nullptr) {
    last = *link;
    link = &last->Next;
  }
  *link = timer;
  timer->prevInList = last;
  timer->listOwner = this;
  const int clock = timer->OnMsClock != 0 ? 1 : 0;
  timer->clockEntry = static_cast<uint32_t>(clockTables[clock].size());
  clockTables[clock].push_back({timer, nullptr});
  clockWakes[clock].push_back(0);
  Refresh(timer);
}

void cGameTimers::Refresh(cGameTimer* timer) {
  const int clock = timer->OnMsClock != 0 ? 1 : 0;
  clockTables[clock][timer->clockEntry].callback = timer->Callback;
  clockWakes[clock][timer->clockEntry] = !timer->Active ? INT32_MIN : !timer->Running ? INT32_MAX : timer->DueTime;
}

void cGameTimers::CloseHoles(int clock) {
  if (tableHoles[clock] == 0)
    return;
  std::vector<ClockEntry>& table = clockTables[clock];
  std::vector<int32_t>& wakes = clockWakes[clock];
  size_t kept = 0;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].timer != nullptr) {
      table[i].timer->clockEntry = static_cast<uint32_t>(kept);
      wakes[kept] = wakes[i];
      table[kept++] = table[i];
    }
  table.resize(kept);
  wakes.resize(kept);
  tableHoles[clock] = 0;
}

cGameTimer* cGameTimers::CreateNativeTimer(int32_t period, cGameTimerCallback callback, int32_t countLimit,
                                           uint8_t onMsClock) {
  if (FindCallback(callback) == nullptr)
    UnregisteredCallback("Pokus o vytvoreni timeru s neregistrovanym callbackem");
  cGameTimer* timer = NewTimer(period, onMsClock);
  timer->CountMax = countLimit;
  timer->Callback = callback;
  Append(timer);
  TraceTimerCallback(timer);
  return timer;
}

cGameTimer* cGameTimers::CreateTimer(int32_t period, cGameTimerCallback callback, int32_t countLimit) {
  return CreateNativeTimer(period, callback, countLimit, 0);
}

cGameTimer* cGameTimers::CreateTimerSecondClock(int32_t period, cGameTimerCallback callback,
                                                int32_t countLimit) {
  return CreateNativeTimer(period, callback, countLimit, 1);
}

cGameTimer* cGameTimers::CreateScriptTimer(int32_t period, const std::string& scriptFile,
                                           const std::string& functionName, int32_t countLimit) {
  cGameTimer* timer = NewTimer(period, 0);
  timer->CountMax = countLimit;
  timer->ScriptFile = scriptFile;
  timer->FunctionName = functionName;
  Append(timer);
  TraceTimerCallback(timer);
  return timer;
}

// ---- cGameTimers: passes -----------------------------------------------------------------------

void cGameTimers::AdvanceGameTime(int32_t minutes, int32_t seconds) {
  int32_t step = WrapAdd(WrapMul(minutes, 60), seconds);
  Calendar = WrapAdd(Calendar, step);
  GameSecondClock = WrapAdd(GameSecondClock, step);
  AdvancePass(0, GameSecondClock);
}

void cGameTimers::AdvanceMsClock(int32_t milliseconds) {
  MsClock = WrapAdd(MsClock, milliseconds);
  AdvancePass(1, MsClock);
}

void cGameTimers::DeactivateAll() {
  for (cGameTimer* timer = Timers; timer != nullptr; timer = timer->Next) {
    timer->Active = 0;
    timer->Rescheduled();
  }
}

void cGameTimers::RemoveInactive() {
  cGameTimer* timer = Timers;
  while (timer != nullptr) {
    cGameTimer* next = timer->Next;
    if (!timer->Active)
      Unlink(timer);
    timer = next;
  }
}

void cGameTimers::Unlink(cGameTimer* timer) {
  cGameTimer* next = timer->Next;
  if (timer->prevInList != nullptr)
    timer->prevInList->Next = next;
  else
    Timers = next;
  if (next != nullptr)
    next->prevInList = timer->prevInList;
  timer->Next = nullptr;
  timer->prevInList = nullptr;
  const int clock = timer->OnMsClock != 0 ? 1 : 0;
  clockTables[clock][timer->clockEntry].timer = nullptr;
  clockWakes[clock][timer->clockEntry] = INT32_MAX;
  ++tableHoles[clock];
  timer->listOwner = nullptr;
  if (cUnit* unit = timer->Unit.Get())
    unit->timer = nullptr;
  timer->LeaveClock();
  timer->Release();
}

void cGameTimers::Fire(cGameTimer* timer, bool catchUp) {
  if (!timer->ScriptFile.empty()) {
    cRefPtr<ScriptScript> script = OpenScriptFile(timer->ScriptFile);
    if (!script) {
      CrashSave();
    } else {
      ScriptConstant result;
      ScriptConstant arguments[2];
      arguments[0].SetObject(timer);
      script->CallFunction(timer->FunctionName, &result, arguments);
      if (catchUp)
        platform::DebugOutput(
            ("Musim spustit " + timer->ScriptFile + " " + timer->FunctionName + "\n").c_str());
    }
  }
  if (timer->Callback != nullptr)
    timer->Callback(timer);
}

// The pass takes the timers of its clock in list order, as a walk of the whole list would,
// but passes over those that its table shows waiting for a later due time or paused: for them
// the walk would only record their check points, and while nothing records it has nothing to do.
void cGameTimers::AdvancePass(uint8_t msClock, int32_t now) {
  const int clock = msClock != 0 ? 1 : 0;
  ++passDepth;
  // Whether check points are recorded changes only through what the visits call.
  bool recording = SyncPointLog::Recording();
  // Timers appended by the calls of this pass are reached at the end of the table, and the
  // visits may change any entry, so the next due entry is sought anew after each visit.
  for (size_t i = 0;; ++i) {
    if (!recording)
      i = NextWake(clockWakes[clock], i, now);
    if (i >= clockTables[clock].size())
      break;
    cGameTimer* timer = clockTables[clock][i].timer;
    if (timer == nullptr)
      continue;
    PrefetchAhead(clock, i, now, recording);
    Visit(timer, msClock, now);
    recording = SyncPointLog::Recording();
  }
  if (--passDepth == 0) {
    CloseHoles(0);
    CloseHoles(1);
  }
}

// A pass over many due timers (a step of every live shot) is bound by the memory latency of
// the records each visit reads for the first time: the timer, the records its callback works
// on and what they point at. Asking for them a few timers ahead lets them arrive in parallel.
// The distances keep each stage behind the one that brings its addresses near.
void cGameTimers::PrefetchAhead(int clock, size_t i, int32_t now, bool recording) const {
  constexpr size_t kTimerAhead = 8;
  constexpr size_t kStageAhead[2] = {4, 2};
  const std::vector<ClockEntry>& table = clockTables[clock];
  const std::vector<int32_t>& wakes = clockWakes[clock];
  // The entry of a later timer that the pass will visit, as far as its table shows now.
  const auto due = [&](size_t k) -> const ClockEntry* {
    if (k >= table.size())
      return nullptr;
    return table[k].timer != nullptr && (wakes[k] <= now || recording) ? &table[k] : nullptr;
  };
  if (const ClockEntry* entry = due(i + kTimerAhead))
    PrefetchObject(entry->timer);
  // The callback comes from the table: reading it from a timer not yet near would wait for it.
  for (int stage = 0; stage < 2; ++stage) {
    const ClockEntry* entry = due(i + kStageAhead[stage]);
    if (entry == nullptr || entry->callback == nullptr)
      continue;
    if (const cGameTimerPrefetch prefetch = PrefetchOf(entry->callback))
      prefetch(entry->timer, stage);
  }
}

// The timers of one pass mostly share their callback, so the last answer is kept, for as long
// as no callback is registered or given another prefetch.
cGameTimerPrefetch cGameTimers::PrefetchOf(cGameTimerCallback callback) const {
  if (callback != prefetchMemo.callback || prefetchMemo.registry != Callbacks.size() + prefetchChanges) {
    const TimerCallbackEntry* entry = FindCallback(callback);
    prefetchMemo = {callback, entry != nullptr ? entry->prefetch : nullptr, Callbacks.size() + prefetchChanges};
  }
  return prefetchMemo.prefetch;
}

void cGameTimers::Visit(cGameTimer* timer, uint8_t msClock, int32_t now) {
  if (timer->OnMsClock != msClock)
    return;
  if (!timer->Active) {
    Unlink(timer);
    return;
  }
  TraceTimerCallback(timer);
  // The list's reference keeps the timer alive through its own calls.
  if (timer->Aligned) {
    // A paused timer does not fire, in this mode as in the other.
    if (timer->DueTime <= now && timer->Running) {
      timer->Count = WrapAdd(timer->Count, 1);
      int32_t q = Div(WrapSub(now, timer->CycleStart), timer->Period);
      timer->PeriodsCovered = q;
      int32_t start = WrapAdd(timer->CycleStart, WrapMul(q, timer->Period));
      timer->StartTime = start;
      timer->CycleStart = start;
      timer->DueTime = WrapAdd(start, timer->Period);
      Fire(timer, false);
      if (timer->CountMax != 0 && timer->Count >= timer->CountMax)
        timer->Active = 0;
    }
  } else if (timer->DueTime <= now) {
    do {
      if (!timer->Active || !timer->Running)
        break;
      timer->StartTime = WrapAdd(timer->CycleStart, timer->Period);
      timer->CycleStart = timer->StartTime;
      timer->DueTime = WrapAdd(timer->DueTime, timer->Period);
      timer->Count = WrapAdd(timer->Count, 1);
      Fire(timer, true);
      if (timer->Count == timer->CountMax)
        timer->Active = 0;
    } while (timer->DueTime <= now);
  }
  if (timer->listOwner == this)
    Refresh(timer);
}

void cGameTimers::TraceTimerCallback(cGameTimer* timer) {
  if (timer->Local || timer->Callback == nullptr || !SyncPointLog::Recording())
    return;
  const TimerCallbackEntry* entry = FindCallback(timer->Callback);
  if (entry == nullptr || entry->traceKind == 0)
    return;
  const int32_t kind = entry->traceKind;
  SyncPointLog& log = gSyncLog;
  // The callback's registry number stands for it: the same on every computer, unlike its address.
  log.RecordValue(kTraceSource, 221, static_cast<uint32_t>(entry->number));
  log.RecordBool(kTraceSource, 222, timer->Active);
  log.RecordBool(kTraceSource, 223, timer->Running);
  log.RecordInt(kTraceSource, 224, timer->StartTime);
  log.RecordInt(kTraceSource, 225, timer->DueTime);
  log.RecordInt(kTraceSource, 226, timer->Count);
  log.RecordInt(kTraceSource, 227, timer->CountMax);
  log.RecordInt(kTraceSource, 228, timer->CycleStart);
  log.RecordInt(kTraceSource, 229, timer->Period);
  if (kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 8)
    log.RecordInt(kTraceSource, 232, timer->tag);
  // The tag of a shot's timer is its slot; it comes from saved data too, so it is checked.
  if (kind == 7 && timer->tag > 0 && timer->tag < cShots::kCapacity) {
    const cShot& shot = gWorld.shots.shots[timer->tag];
    if (shot.slot != 0) {
      log.RecordInt(kTraceSource, 238, shot.definition != nullptr ? shot.definition->Id : 0);
      log.RecordFloat(kTraceSource, 239, shot.flight.x);
      log.RecordFloat(kTraceSource, 240, shot.flight.y);
    }
  }
  log.RecordInt(kTraceSource, 243, timer->Key);
  log.RecordBool(kTraceSource, 244, timer->Aligned);
  log.RecordBool(kTraceSource, 245, timer->OnMsClock);
}

// ---- cGameTimers: identities -------------------------------------------------------------------

cGameTimer* cGameTimers::ClaimTimer(uint32_t savedIdentity) {
  if (savedIdentity == 0)
    return nullptr;
  for (cGameTimer* timer = Timers; timer != nullptr; timer = timer->Next)
    if (timer->Active && timer->SavedIdentity == savedIdentity) {
      timer->SavedIdentity = 0;
      return timer;
    }
  return nullptr;
}

uint32_t cGameTimers::TimerIdentity(const cGameTimer* timer) {
  return timer != nullptr ? timer->Identity : 0;
}

int32_t cGameTimers::TimerCount() const {
  int32_t n = 0;
  for (const cGameTimer* timer = Timers; timer != nullptr; timer = timer->Next)
    ++n;
  return n;
}

// ---- cGameTimers: persistence ------------------------------------------------------------------

std::string cGameTimers::GetTypeName() { return "cGameTimers"; }

void cGameTimers::Serialize(SerialArchive& archive) {
  if (!archive.IsLoading()) {
    uint8_t version = 1;
    int32_t count = TimerCount();
    archive.SerializeByte(version);
    archive.SerializeDword(LightMode);
    archive.SerializeDword(YearOffset);
    archive.SerializeDword(GameSecondClock);
    archive.SerializeDword(count);
    for (cGameTimer* timer = Timers; timer != nullptr; timer = timer->Next) {
      std::string name;
      if (timer->Callback != nullptr) {
        const TimerCallbackEntry* entry = FindCallback(timer->Callback);
        if (entry == nullptr)
          UnregisteredCallback("Pokus o ulozeni timeru s neregistrovanym callbackem");
        name = entry->name;
      }
      archive.SerializeString(name);
      archive.SerializeObject(*timer);
    }
    return;
  }

  int8_t version = 0;
  archive.SerializeByte(version);
  if (version <= 0)
    throw -10;
  int32_t count = 0;
  archive.SerializeDword(LightMode);
  archive.SerializeDword(YearOffset);
  archive.SerializeDword(GameSecondClock);
  archive.SerializeDword(count);
  // The millisecond clock is not saved, but the loaded timers of shots are due on the clock of
  // the saved game. Both clocks start at 0 together and only the game step moves them, by 40 ms
  // and 8 game seconds, so the saved game's millisecond clock was five times its game-second
  // clock; left as it was, loaded shots would stand still or fire a thousand times at once.
  MsClock = WrapMul(GameSecondClock, 5);
  DeactivateAll();
  std::unordered_set<uint32_t> keptIdentities;
  for (int32_t i = 0; i < count; ++i) {
    cRefPtr<cGameTimer> timer = AdoptRef(new cGameTimer);
    std::string name;
    archive.SerializeString(name);
    if (!name.empty()) {
      const TimerCallbackEntry* entry = FindCallbackByName(name);
      if (entry == nullptr)
        UnregisteredCallback("Pokus o nacteni timeru s neregistrovanym callbackem");
      timer->Callback = entry->callback;
    }
    archive.SerializeObject(*timer);
    timer->Identity = LoadedIdentity(timer->SavedIdentity, keptIdentities);
    timer->ownClock = timer->OnMsClock ? &MsClock : &GameSecondClock;
    timer->AddRef(); // the list's reference
    Append(timer.Get());
  }
  if (version != 1)
    throw -10;
}

cSerializable* cGameTimers::CreateInstance() { return new cGameTimers; }

void cGameTimers::DestroyInstance(cSerializable* p) { delete p; }
