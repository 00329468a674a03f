// Operating-system version from uname.
#include "platform/osversion.h"

#include <cstdio>
#include <cstring>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
namespace {
void CopyCut(char* out, size_t capacity, const char* text) {
  size_t length = strnlen(text, capacity - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}
} // namespace

bool QueryOsVersion(OsVersionInfo& info) {
  info = OsVersionInfo{};
  utsname names{};
  if (uname(&names) != 0)
    return false;
  info.platformId = kPlatformOther;
  unsigned major = 0, minor = 0;
  if (std::sscanf(names.release, "%u.%u", &major, &minor) >= 1) {
    info.major = major;
    info.minor = minor;
  }
  // Both texts are cut to their buffers, as the version call's own fields are.
  CopyCut(info.servicePack, sizeof info.servicePack, names.version);
  CopyCut(info.systemName, sizeof info.systemName, names.sysname);
  return true;
}

int ProcessorCount() {
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

} // namespace platform
