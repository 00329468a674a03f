// The tactical record's serials and saved form.
#include "ai/tacinfo.h"

#include "utils/serialarchive.h"

namespace {
int32_t sSerialCounter = 1;
}

void AssignNextSerial(cTacInfo& record) {
  record.serial = sSerialCounter;
  // Counted as unsigned, so that the step past the largest value wraps instead of overflowing.
  sSerialCounter = static_cast<int32_t>(static_cast<uint32_t>(sSerialCounter) + 1u);
}

void ResetSerialCounter() { sSerialCounter = 1; }

void ContinueSerialCounter(int32_t counter) {
  // Only ever raises the counter. The unsigned comparison ranks a counter that has wrapped to
  // negative above the positive ones.
  if (static_cast<uint32_t>(counter) > static_cast<uint32_t>(sSerialCounter))
    sSerialCounter = counter;
}

int32_t cTacInfo::SerialCounter() { return sSerialCounter; }

void cTacInfo::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (archive.IsLoading() && (version < 1 || version > 2))
    throw -10;
  archive.SerializeDword(kind);
  archive.SerializeDword(serial);
  archive.SerializePair(cell.x, cell.y);
  archive.SerializeDword(value);
  archive.SerializeDword(lastTry);
  archive.SerializeDword(siteOk);
  archive.SerializeDword(townIndex);
  // On loading, this second copy overwrites the first.
  archive.SerializeDword(value);
  archive.SerializeDword(firstSeen);
  if (version >= 2)
    archive.SerializeBool(freePlacement);
  // With the counter at 3, a loaded serial 7 moves it to 8, while a loaded serial 2 leaves it
  // alone.
  if (archive.IsLoading() && sSerialCounter <= serial)
    sSerialCounter = static_cast<int32_t>(static_cast<uint32_t>(serial) + 1u);
}
