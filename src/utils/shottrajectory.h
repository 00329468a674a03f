// The eased ballistic height curve of a flying object: its set-up from the two heights, the
// flight time and the gravity, its height at a time of the flight, and its saved form.
#pragma once

#include "utils/serializable.h"

#include <cstdint>

class ShotTrajectory : public cSerializable {
public:
  // The constants of the easing, as the 32-bit floats the curve is computed with: the offset of
  // the eased time is one unit in the last place above 0.75 and the term taken from it four
  // units above the float nearest to 0.225.
  static constexpr float kEaseOffset = 0.75000006f;
  static constexpr float kEaseFactor = 0.4f;
  static constexpr float kEaseTerm = 0.22500005f;

  float startHeight = 0;
  float endHeight = 0;
  float launchSpeed = 0;
  float baseHeight = 0;
  float gravity = 0;
  float duration = 0;
  float scale = 1.0f;

  // The curve from h0 to h1 in T steps under the gravity a; the scale is left as it is. A flight
  // of no time has no launch speed: its curve stays at h0.
  void Init(float h0, float h1, float T, float a);
  // The height at time t, clamped to the flight's time.
  float GetHeight(float t) const;

  std::string GetTypeName() override { return "ShotTrajectory"; }
  // One version byte (1), then the seven fields; another version throws -10.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new ShotTrajectory; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};
