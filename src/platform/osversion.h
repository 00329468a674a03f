// The operating system's name and version, in the shape the program's start-up log and crash
// report expect.
#pragma once

#include <cstdint>

namespace platform {

enum : uint32_t {
  kPlatformWin9x = 1,
  kPlatformNT = 2,
  kPlatformOther = 3,
};

struct OsVersionInfo {
  uint32_t platformId = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  char servicePack[128] = {};
  char systemName[64] = {};
};

// Fills info from uname; false when the system cannot be asked.
bool QueryOsVersion(OsVersionInfo& info);

// Number of processors online.
int ProcessorCount();

} // namespace platform
