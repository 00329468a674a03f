// The clock, calendar and timer natives: the computer's calendar time, the game calendar read
// field by field and set, and script timers that call a function of a script at intervals.
#pragma once

#include "scripting/bodkable.h"

// SystemTime (): Integer, whole seconds since 1970-01-01 00:00 UTC from the system clock.
// Arguments are not evaluated.
int32_t NativeSystemTime(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// GetTimeMin, GetTimeHour, GetTimeDay (1-31), GetTimeMonth (0 for January), GetTimeYear: the
// fields of the game calendar, which no time zone of the computer enters. Arguments are not
// evaluated.
int32_t NativeGetTimeMin(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGetTimeHour(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGetTimeDay(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGetTimeMonth(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGetTimeYear(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// SetTime (year 1200, month 1, day 1, hour 0, minute 0): sets the game calendar, the month
// counted from 0 (so the default is 1 February); the minute reads back one higher. Integer 1.
int32_t NativeSetTime(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// AddTimer (unit slot 0, total time 0, period 0, script file "", function ""): a script timer of
// the game-second clock that calls the function of the script file every period, total time /
// period times (0: without end), tied to the unit of the slot; the timer as an Object. A period
// of 0 or less makes no timer and gives Integer 0. A slot outside 0 to 999 ties no unit, and
// only a living unit keeps the timer in its record.
int32_t NativeAddTimer(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
