// The main loop: every waiting window message first, then one idle pass (the network session,
// the sound, input, the game clock with the game step, triggers, the lock step, the creation
// requests and, at most every 30 ms, a frame), until the quit message; then the shutdown.
#pragma once

#include <cstdint>
#include <string>

// Calls of the loop into parts of the program still to come; each does nothing while unset.
struct MainLoopHooks {
  // The network session's queues and events (a session exists).
  void (*sessionStep)() = nullptr;
  // The network lock step.
  void (*netGameStep)() = nullptr;
  // The timed network messages: drawn in a network game, else forgotten.
  void (*drawNetMessages)() = nullptr;
  void (*clearNetMessages)() = nullptr;
  // The start and the release of what depends on the display: the network session layer's
  // install and the layout of the timed network messages (at most
  // `count`, the right edge, the top, the seconds each stays, right-aligned).
  void (*installSessionLayer)() = nullptr;
  void (*layoutNetMessages)(int32_t count, int32_t right, int32_t top, int32_t seconds, bool rightAligned) = nullptr;
};
extern MainLoopHooks gMainLoopHooks;

// Runs the loop until the quit message and answers its code; gDisplay.IndependentCursorEnabled
// is set for exactly that time.
int32_t RunMainLoop();

// One idle pass. The loop calls it whenever no message waits.
void RunIdlePass();

// The shutdown after the loop: the network session released, the marked player profiles
// written and the list emptied, the display's resources released, the video player closed,
// the path-search node pool freed and the timer services reset. Answers the exit code given.
int32_t RunShutdown(int32_t exitCode);

// The text of the lost-synchronisation notice for the computers listed.
std::string SyncLostText();
