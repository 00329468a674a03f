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
#include "utils/fixedpool.h"
#include "utils/log.h"
#include "utils/serialarchive.h"
#include "utils/utils.h"

#include <algorithm>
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

void cGameTimers::SetCalendar(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second) {
  YearOffset = WrapSub(year, 100);
  Calendar = CalendarSeconds(100, month, day, hour, WrapAdd(minute, 1), WrapAdd(second, 1));
}

void cGameTimers::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t second) {
  SetCalendar(year, month, day, hour, minute, second);
  GameSecondClock = 0;
  MsClock = 0;
  CreatingLocalTimers = 0;
}

bool cGameTimers::IsNight() const { return kHourLightTable[Now().hour] == kHourLightTable[0]; }

// ---- cGameTimer --------------------------------------------------------------------------------

cGameTimer::cGameTimer() = default;

void* cGameTimer::operator new(size_t size) { return RecordPool<cGameTimer>::Allocate(size); }

void cGameTimer::operator delete(void* p, size_t size) { RecordPool<cGameTimer>::Release(p, size); }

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
  lastTimer = nullptr;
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
  cGameTimer* last = Timers != nullptr ? lastTimer : nullptr;
  if (Timers != nullptr && last == nullptr)
    for (last = Timers; last->Next != nullptr;)
      last = last->Next;
  (last != nullptr ? last->Next : Timers) = timer;
  timer->Next = nullptr;
  lastTimer = timer;
  timer->prevInList = last;
  timer->listOwner = this;
  const int clock = timer->OnMsClock != 0 ? 1 : 0;
  timer->clockEntry = static_cast<uint32_t>(clockTables[clock].size());
  clockTables[clock].push_back({timer, nullptr});
  clockWakes[clock].push_back(0);
  Refresh(timer);
}

inline void cGameTimers::Refresh(cGameTimer* timer) {
  ++tableEdits;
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
  else if (lastTimer == timer)
    lastTimer = timer->prevInList;
  timer->Next = nullptr;
  timer->prevInList = nullptr;
  const int clock = timer->OnMsClock != 0 ? 1 : 0;
  clockTables[clock][timer->clockEntry] = {nullptr, nullptr};
  clockWakes[clock][timer->clockEntry] = INT32_MAX;
  ++tableEdits;
  ++tableHoles[clock];
  timer->listOwner = nullptr;
  if (cUnit* unit = timer->Unit.Get())
    unit->timer = nullptr;
  timer->LeaveClock();
  timer->Release();
}

void cGameTimers::FireScript(cGameTimer* timer, bool catchUp) {
  cRefPtr<ScriptScript> script = OpenScriptFile(timer->ScriptFile);
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant result;
  ScriptConstant arguments[2];
  arguments[0].SetObject(timer);
  script->CallFunction(timer->FunctionName, &result, arguments);
  if (catchUp)
    platform::DebugOutput(("Musim spustit " + timer->ScriptFile + " " + timer->FunctionName + "\n").c_str());
}

inline void cGameTimers::Fire(cGameTimer* timer, bool catchUp) {
  if (!timer->ScriptFile.empty())
    FireScript(timer, catchUp);
  if (timer->Callback != nullptr)
    timer->Callback(timer);
}

// A hole in the table has no timer to ask for.
void cGameTimers::PrefetchVisit(const cGameTimer* timer) {
  if (timer != nullptr)
    __builtin_prefetch(&timer->Callback);
}

[[gnu::always_inline]] inline void cGameTimers::Visit(cGameTimer* timer, uint8_t msClock, int32_t now, bool recording) {
  if (timer->OnMsClock != msClock)
    return;
  if (!timer->Active) {
    Unlink(timer);
    return;
  }
  if (recording)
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

// The places of the set bits of each byte value, lowest first, the rest zero: a group of eight
// wake values is packed by its mask of due entries without a branch on each entry.
struct BitPlaces {
  uint8_t places[256][8] = {};
  uint8_t count[256] = {};
  constexpr BitPlaces() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned bit = 0; bit < 8; ++bit)
        if ((mask >> bit & 1u) != 0)
          places[mask][n++] = static_cast<uint8_t>(bit);
      count[mask] = static_cast<uint8_t>(n);
    }
  }
};
constexpr BitPlaces kBitPlaces;

// The entries from `from` on that a pass at clock value now visits, appended to dueStack in
// table order: those whose wake value has come (due or ended timers; a hole's value is the
// highest, which only a clock at its very end reaches, and the pass passes over holes), or
// while check points are recorded every entry. Eight wake values are compared at a time where
// the processor has the vector instructions.
void cGameTimers::CollectDue(int clock, size_t from, int32_t now, bool recording) {
  const size_t size = clockTables[clock].size();
  if (from >= size)
    return;
  const size_t base = dueStack.size();
  // Room for every entry, and for the eight places each group writes whether due or not.
  dueStack.resize(base + (size - from) + 8);
  DuePlace* out = dueStack.data() + base;
  size_t n = 0;
  size_t k = from;
  if (recording) {
    for (; k < size; ++k)
      out[n++].entry = static_cast<uint32_t>(k);
  } else {
    const int32_t* values = clockWakes[clock].data();
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(now);
    const __m128i zero = _mm_setzero_si128();
    for (; k + 8 <= size; k += 8) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + 4));
      const unsigned later =
          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(low, limit))) |
                                _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(high, limit))) << 4);
      const unsigned come = ~later & 0xFFu;
      // The places of the due entries as eight 32-bit indexes, stored whole; only as many of
      // them count as the mask has bits.
      const __m128i places = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitPlaces.places[come])), zero);
      const __m128i first = _mm_set1_epi32(static_cast<int32_t>(k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_add_epi32(_mm_unpacklo_epi16(places, zero), first));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 4),
                       _mm_add_epi32(_mm_unpackhi_epi16(places, zero), first));
      n += kBitPlaces.count[come];
    }
#endif
    for (; k < size; ++k)
      if (values[k] <= now)
        out[n++].entry = static_cast<uint32_t>(k);
  }
  dueStack.resize(base + n);
}

// The pass takes the timers of its clock in list order, as a walk of the whole list would,
// but passes over those that its table shows waiting for a later due time or paused: for them
// the walk would only record their check points, and while nothing records it has nothing to do.
//
// A pass over many due timers (a step of every live shot) is bound by the memory latency of the
// records each visit reads for the first time: the timer, the records its callback works on and
// what they point at. So the pass lists its due entries before its visits and asks for them
// ahead: the line of the timer record that a visit reads eight due entries before its visit
// (the first eight at once), and through the prefetch its callback registers, the callback's
// records four entries before (stage 0) and what they point at two before (stage 1). The list
// is only good while no visit changes the table beyond its own timer's entry (counted by
// tableEdits) and the recording stays as it was: otherwise the pass lists again from the entry
// after the one it visited, as timers appended by the visits are reached at the end of the table
// and a visit may change any entry. Passes that the visits start list their entries after the
// outer pass's in dueStack and take them away again.
void cGameTimers::AdvancePass(uint8_t msClock, int32_t now) {
  constexpr size_t kTimerAhead = 8;
  constexpr size_t kStageAhead[2] = {4, 2};
  const int clock = msClock != 0 ? 1 : 0;
  ++passDepth;
  // Whether check points are recorded changes only through what the visits call.
  bool recording = SyncPointLog::Recording();
  const size_t base = dueStack.size();
  size_t next = base;
  const auto list = [&](size_t from) {
    dueStack.resize(base);
    CollectDue(clock, from, now, recording);
    next = base;
    const size_t end = std::min(dueStack.size(), base + kTimerAhead);
    for (size_t j = base; j < end; ++j)
      PrefetchVisit(clockTables[clock][dueStack[j].entry].timer);
  };
  list(0);
  while (next < dueStack.size()) {
    const std::vector<ClockEntry>& table = clockTables[clock];
    const size_t listed = dueStack.size();
    if (next + kTimerAhead < listed)
      PrefetchVisit(table[dueStack[next + kTimerAhead].entry].timer);
    for (int stage = 0; stage < 2; ++stage) {
      if (next + kStageAhead[stage] >= listed)
        continue;
      // A hole has neither timer nor callback.
      const ClockEntry& entry = table[dueStack[next + kStageAhead[stage]].entry];
      if (entry.callback == nullptr)
        continue;
      if (const cGameTimerPrefetch prefetch = PrefetchOf(entry.callback))
        prefetch(entry.timer, stage);
    }
    const size_t i = dueStack[next++].entry;
    cGameTimer* timer = table[i].timer;
    if (timer == nullptr)
      continue;
    const uint64_t editsBefore = tableEdits;
    Visit(timer, msClock, now, recording);
    const bool nowRecording = SyncPointLog::Recording();
    // A visit that changed only its own timer's entry made one edit.
    if (tableEdits != editsBefore + 1 || nowRecording != recording) {
      recording = nowRecording;
      list(i + 1);
    }
  }
  dueStack.resize(base);
  if (--passDepth == 0) {
    CloseHoles(0);
    CloseHoles(1);
  }
}

// The timers of one pass mostly share their callback, so the last answer is kept, for as long
// as no callback is registered or given another prefetch.
void cGameTimers::LookUpPrefetch(cGameTimerCallback callback) const {
  const TimerCallbackEntry* entry = FindCallback(callback);
  prefetchMemo = {callback, entry != nullptr ? entry->prefetch : nullptr, Callbacks.size() + prefetchChanges};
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

void cGameTimers::RestartIdentities() {
  uint32_t highest = 0;
  for (const cGameTimer* timer = Timers; timer != nullptr; timer = timer->Next)
    highest = std::max(highest, timer->Identity);
  sNextIdentity = highest;
}

uint32_t cGameTimers::LastIdentity() { return sNextIdentity; }

void cGameTimers::ContinueIdentities(uint32_t last) {
  RestartIdentities();
  sNextIdentity = std::max(sNextIdentity, last);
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
