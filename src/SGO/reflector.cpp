// Value sources, the use count of light sources and the circular reflector.
#include "SGO/reflector.h"

#include "SGO/mapservices.h"
#include "SGO/sgo.h"

#include <algorithm>

// The saved forms of the value sources and the light sources come with the world's saved form.
void cStaticParametrSource::Serialize(SerialArchive&) { throw -10; }
void cTwoFrameParametrSource::Serialize(SerialArchive&) { throw -10; }
void cCircularReflector::Serialize(SerialArchive&) { throw -10; }

void cStaticParametrSource::GetValues(uint32_t, int32_t max, float* out) {
  std::fill_n(out, std::max(max, 0), 0.0f);
  const int32_t n = std::clamp(std::min(count, max), 0, kMaxValues);
  std::copy_n(values, n, out);
}

void cTwoFrameParametrSource::GetValues(uint32_t time, int32_t max, float* out) {
  std::fill_n(out, std::max(max, 0), 0.0f);
  const int32_t n = std::clamp(std::min(count, max), 0, kMaxValues);
  if (time <= startTime) {
    std::copy_n(startValues, n, out);
  } else if (time >= endTime) {
    std::copy_n(endValues, n, out);
  } else {
    const float f = static_cast<float>(time - startTime) / static_cast<float>(endTime - startTime);
    for (int32_t i = 0; i < n; ++i)
      out[i] = (endValues[i] - startValues[i]) * f + startValues[i];
  }
}

int32_t AddRefAndStart(cReflector& object) {
  ++object.users;
  if (!object.started && object.users >= 1) {
    const bool result = object.Start();
    object.started = true;
    return result ? 1 : 0;
  }
  return object.users;
}

bool UpdateIfStarted(cReflector& object) { return object.started ? object.Update() : true; }

void cCircularReflector::Read(float& px, float& py, float& radius) {
  const uint32_t now = GameTimeMs();
  float position[2] = {0, 0};
  if (sources[0])
    sources[0]->GetValues(now, 2, position);
  px = position[0];
  py = position[1];
  radius = 0;
  if (sources[1])
    sources[1]->GetValues(now, 1, &radius);
}

void cCircularReflector::MoveTo(int32_t nx, int32_t ny, int32_t nr) {
  gWorld.mapa.UncoverArea(x, y, r, nx, ny, nr, nr + 2, 0, 0, 0);
  x = nx;
  y = ny;
  r = nr;
}

bool cCircularReflector::Start() {
  float px, py, radius;
  Read(px, py, radius);
  if (radius < 0.1f)
    radius = 0;
  // Revealed from no circle.
  x = y = r = 0;
  MoveTo(static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(radius));
  return true;
}

bool cCircularReflector::Update() {
  float px, py, radius;
  Read(px, py, radius);
  if (radius == 0.0f)
    return false;
  if (radius < 0.1f)
    radius = 0;
  const int32_t nx = static_cast<int32_t>(px), ny = static_cast<int32_t>(py),
                nr = static_cast<int32_t>(radius);
  if (nx != x || ny != y || nr != r)
    MoveTo(nx, ny, nr);
  return true;
}

void cCircularReflector::Stop() {
  gWorld.mapa.UncoverArea(x, y, r, 0, 0, 0, 0, 0, 0, 0);
  x = y = r = 0;
}
