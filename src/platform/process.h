// Process-wide control: the quit request that the main loop reads, and the fatal end.
#pragma once

namespace platform {

// Asks the main loop to end with the given exit code (the counterpart of a quit message).
void PostQuit(int code);
bool QuitPosted();
int QuitCode();
void ClearQuit();

// Ends the process at once with the code; no exit handler runs.
[[noreturn]] void FatalExit(int code);

} // namespace platform
