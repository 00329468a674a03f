// Persistence of the shot trajectory record.
#include "utils/shottrajectory.h"

#include "utils/serialarchive.h"

void ShotTrajectory::Serialize(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
  archive.SerializeDword(startHeight);
  archive.SerializeDword(endHeight);
  archive.SerializeDword(initialVerticalSpeed);
  archive.SerializeDword(baseHeight);
  archive.SerializeDword(acceleration);
  archive.SerializeDword(duration);
  archive.SerializeDword(heightScale);
}
