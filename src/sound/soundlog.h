// What the sound classes share for reporting: formatted lines in mok.log and the internal-error
// check, which makes the emergency save and lets the caller go on.
#pragma once

#include <cstdint>

// Appends a printf-formatted line to mok.log at the current nesting.
void SoundLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The name of a sound call's result code for the log, "Unknown" when it has none.
const char* SoundResultName(uint32_t code);
// An inconsistency that should not happen: the emergency save runs, then the caller goes on.
void SoundInternalError();
