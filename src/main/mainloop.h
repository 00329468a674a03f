// The main loop: every waiting window message first, then one idle pass (the network session,
// the sound, input, the game clock with the game step, triggers, the lock step, the creation
// requests and, at most every 30 ms, a frame), until the quit message; then the shutdown.
#pragma once

#include <cstdint>
#include <string>

// Runs the loop until the quit message and answers its code; gDisplay.IndependentCursorEnabled
// is set for exactly that time.
int32_t RunMainLoop();

// The loop in its steps: BeginMainLoop sets the loop's clocks and the display's own cursor;
// each turn takes the next waiting message or, when none waits, runs one idle pass. A turn
// answers true when it took the quit message, with the quit code in *exitCode and the display's
// own cursor off again.
void BeginMainLoop();
bool RunMainLoopTurn(int32_t* exitCode);

// One idle pass. The loop calls it whenever no message waits.
void RunIdlePass();

// The shutdown after the loop: the network session released, the marked player profiles
// written and the list emptied, the display's resources released, the video player closed,
// the path-search node pool freed and the timer services reset. Answers the exit code given.
int32_t RunShutdown(int32_t exitCode);

// The text of the lost-synchronisation notice for the computers listed.
std::string SyncLostText();
