// The game-flow natives: dropping the map, running a function of another script, leaving the
// program, the game clock and the scripted stop mode, the console player, new soldiers and the
// selected soldier's script.
#pragma once

#include "scripting/bodkable.h"

struct cRaceType;

// The in-game desktop as these natives reach it; the in-game interface fills it in. Unset, no
// desktop exists: it has no main bar, and there is nothing to reset or build.
struct DesktopHooks {
  void (*reset)() = nullptr;
  // Whether the desktop's main bar is there.
  bool (*mainBarPresent)() = nullptr;
  // The stop mode's arrows in place of the bar, and the main bar of a race.
  void (*buildBarArrows)() = nullptr;
  void (*buildMainBar)(const cRaceType* race) = nullptr;
};
extern DesktopHooks gDesktopHooks;

// DestroyMap (): the desktop reset, then the map unloaded. No result.
int32_t NativeDestroyMap(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// Run (script file, function, values...): the function of the script called with the values and
// one unspecified value after them; its result. A script that cannot be loaded ends the
// program after an emergency save.
int32_t NativeRun(ScriptCallContext* context, ScriptConstant* result,
                  const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// GameExit (): Integer 1; the main loop ends after this pass. GameTurn (): Integer 1 after an
// emergency save of a running game. GameInitBoj (): Integer 1.
int32_t NativeGameExit(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGameTurn(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeGameInitBoj(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// GameSpeed ([period]): sets the game-step period (0 pauses, another resumes a paused game)
// and answers it; without a number, the period while the game runs and 0 while it is paused.
int32_t NativeGameSpeed(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// TahovyRezim (): Integer 1 in turn mode, else 0.
int32_t NativeTahovyRezim(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// SetSTOP ([on]): enters the stop mode (the view zooms in, the display extras go, the game runs
// at 40 ms a step) or leaves it (the view zooms back, everything comes back). No result.
int32_t NativeSetSTOP(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// GetConsolePlayer (): Object, the console player (without an object when there is none).
// SetConsolePlayer (player index, [mode]): another console player, its sight and the relations
// of the players by their sides. No result.
int32_t NativeGetConsolePlayer(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
int32_t NativeSetConsolePlayer(ScriptCallContext* context, ScriptConstant* result,
                               const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// NewSoldier ([x, y, person type, player, direction, callback]): Integer 0; requests a soldier
// on the first free cell of a growing random spread around (x, y). The callback
// "script:function:parameter" is called once the soldier stands.
int32_t NativeNewSoldier(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
// ReselectUnit (): slot 0 leaves the selection, and the first selected soldier's script runs
// its "main". No result.
int32_t NativeReselectUnit(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
