// The animation key reader: the input as VRML text, parsed into paths, then every path sampled at
// its keys, between them and outside them, as a caller of the paths would.
#include "fuzzsupport.h"

#include "utils/motionpathset.h"

#include <cmath>
#include <limits>
#include <string>

namespace motionpath_fuzz {

namespace {

void CheckSample(const MotionPath& path, float t) {
  const MotionKey key = path.Sample(t);
  if (path.KeyCount() == 0)
    MOK_FUZZ_CHECK(key.time == 0.0f && key.x == 0.0f && key.y == 0.0f && key.z == 0.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes a zero-terminated text; a zero byte of the input ends it early.
  const std::string text(reinterpret_cast<const char*>(data), size);
  MotionPathSet set;
  set.Parse(text.c_str());

  for (const auto& [name, path] : set.Paths()) {
    MOK_FUZZ_CHECK(path.Name() == name);
    MOK_FUZZ_CHECK(set.Find(name) == &path);
    MOK_FUZZ_CHECK((path.KeyCount() == 0) == (path.Keys() == nullptr));
    const float infinity = std::numeric_limits<float>::infinity();
    for (float t : {-infinity, infinity, std::numeric_limits<float>::quiet_NaN(), 0.0f, path.CycleInterval()})
      CheckSample(path, t);
    for (int32_t i = 0; i < path.KeyCount(); ++i) {
      const float time = path.Key(i).time;
      CheckSample(path, time);
      CheckSample(path, std::nextafter(time, infinity));
      CheckSample(path, std::nextafter(time, -infinity));
      if (i + 1 < path.KeyCount())
        CheckSample(path, time / 2 + path.Key(i + 1).time / 2);
      // Neighbours on both sides, the first and last included.
      (void)path.Interpolate(i - 1, i, time);
      (void)path.Interpolate(i, i + 1, time);
    }
  }
  return 0;
}

}  // namespace motionpath_fuzz
