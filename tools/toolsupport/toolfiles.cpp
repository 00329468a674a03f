// File names and whole-file reads of the command-line tools.
#include "toolsupport/toolfiles.h"

#include "platform/files.h"

#include <cstdio>

std::string AbsoluteToolPath(const std::string& path) {
  if (!path.empty() && path[0] == '/')
    return path;
  return platform::CurrentDirectory() + "/" + path;
}

bool ReadWholeDiskFile(const std::string& path, std::string& out) {
  FILE* file = platform::OpenFile("/", path, "rb");
  if (file == nullptr)
    return false;
  out.clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    out.append(buffer, n);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}
