// Log lines and the internal-error check of the sound classes.
#include "sound/soundlog.h"

#include "platform/audio/audiodevice.h"
#include "utils/appservices.h"
#include "utils/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void SoundLog(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  // A line longer than 511 characters is cut, since vsnprintf writes at most sizeof line bytes
  // with the closing zero; a long file name loses its tail without overrunning the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  LogWrite("mok.log", line);
}

const char* SoundResultName(uint32_t code) {
  const char* name = platform::AudioResultName(code);
  return name ? name : "Unknown";
}

void SoundInternalError() { CrashSave(); }
