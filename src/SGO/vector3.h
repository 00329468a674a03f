// Three 32-bit floats, for terrain normals.
#pragma once

#include <cmath>

struct Vector3 {
  float x = 0, y = 0, z = 0;

  Vector3() = default;
  Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
  // The unit vector in the same direction; the zero vector stays zero.
  Vector3 Normalized() const {
    float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f)
      return {0, 0, 0};
    return {x / length, y / length, z / length};
  }
};
