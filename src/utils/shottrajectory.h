// The record of a shot's eased ballistic height curve and its persistence. The shots own it and
// give it its set-up and height function.
#pragma once

#include "utils/serializable.h"

class ShotTrajectory : public cSerializable {
public:
  float startHeight = 0;
  float endHeight = 0;
  float initialVerticalSpeed = 0;
  float baseHeight = 0;
  float acceleration = 0;
  float duration = 0;
  float heightScale = 0;

  std::string GetTypeName() override { return "ShotTrajectory"; }
  // One version byte (1), then the seven fields; another version throws -10.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new ShotTrajectory; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}
};
