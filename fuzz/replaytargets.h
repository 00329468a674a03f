// The fuzz targets of the replay program: each target's entry points under names of their own
// (the build renames them per file, fuzz/CMakeLists.txt) and the folders of its checked-in inputs.
#pragma once

#include <cstddef>
#include <cstdint>

struct ReplayTarget {
  const char* name;
  // Null when the target has no initialiser.
  int (*initialize)(int* argc, char*** argv);
  int (*testOneInput)(const uint8_t* data, size_t size);
  const char* corpusFolder;
  const char* regressionsFolder;
};

// Written by the build.
extern const ReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;
