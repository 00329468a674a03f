// The shot trajectory's curve and persistence.
#include "utils/shottrajectory.h"

#include "utils/serialarchive.h"

void ShotTrajectory::Init(float h0, float h1, float T, float a) {
  startHeight = h0;
  endHeight = h1;
  baseHeight = h0;
  gravity = a;
  duration = T;
  // A zero time would divide by zero and carry infinities into every height of the flight.
  launchSpeed = T != 0.0f ? (T * T * a * 0.5f + (h1 - h0)) / T : 0.0f;
}

float ShotTrajectory::GetHeight(float t) const {
  if (t < 0.0f)
    t = 0.0f;
  if (t > duration)
    t = duration;
  float u = duration != 0.0f ? t / duration : 0.0f;
  u = u + kEaseOffset;
  const float tau = (u * u * kEaseFactor - kEaseTerm) * duration;
  return (tau * launchSpeed - tau * tau * gravity * 0.5f + baseHeight) * scale;
}

void ShotTrajectory::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  archive.SerializeDword(startHeight);
  archive.SerializeDword(endHeight);
  archive.SerializeDword(launchSpeed);
  archive.SerializeDword(baseHeight);
  archive.SerializeDword(gravity);
  archive.SerializeDword(duration);
  archive.SerializeDword(scale);
}
