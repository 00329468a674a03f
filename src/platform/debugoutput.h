// Debugger output: lines meant for a developer watching the program. They go to an installed
// sink, and to stderr when the environment sets MOK_DEBUG_OUTPUT=1.
#pragma once

namespace platform {

using DebugOutputSink = void (*)(const char* text);

void DebugOutput(const char* text);

// Installs a sink (null removes it) and returns the previous one.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

} // namespace platform
