// The desktop's natives: DesktopInit, DesktopDisable, DesktopEnabled and DesktopTime, and the
// hooks through which the game library below reaches the desktop. The GUI's install sets both.
#pragma once

#include "scripting/bodkable.h"

// DesktopInit ([race, with bar]): the desktop reset, then the main bar of the race (2 unless a
// number is given) or, with bar 0, the cut-scene strips. No result.
int32_t NativeDesktopInit(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// DesktopDisable (), DesktopEnabled (): the desktop's buttons stop (start) taking input.
int32_t NativeDesktopDisable(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeDesktopEnabled(ScriptCallContext* context, ScriptConstant* result,
                             const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// DesktopTime ([days]): with days, a countdown of that many game days on the desktop and its
// timer as the result; without, the clock shown goes and its timer stops (Integer 0).
int32_t NativeDesktopTime(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

// Points the game library's hooks into the desktop and installs the four native bodies.
void InstallDesktop();
