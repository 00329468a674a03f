// The tactical record's serials and saved form.
#include "ai/tacinfo.h"

#include "utils/serialarchive.h"

namespace {
int32_t sSerialCounter = 1;
}

void AssignNextSerial(cTacInfo& record) {
  record.serial = sSerialCounter;
  sSerialCounter = static_cast<int32_t>(static_cast<uint32_t>(sSerialCounter) + 1u);
}

void ResetSerialCounter() { sSerialCounter = 1; }

int32_t cTacInfo::SerialCounter() { return sSerialCounter; }

void cTacInfo::Serialize(SerialArchive& archive) {
  uint8_t version = 2;
  archive.SerializeByte(version);
  if (archive.IsLoading() && (version < 1 || version > 2))
    throw -10;
  archive.SerializeDword(W1);
  archive.SerializeDword(serial);
  archive.SerializePair(W2, W3);
  archive.SerializeDword(W4);
  archive.SerializeDword(W5);
  archive.SerializeDword(W6);
  archive.SerializeDword(W8);
  archive.SerializeDword(W4);
  archive.SerializeDword(W7);
  if (version >= 2)
    archive.SerializeBool(W9);
  if (archive.IsLoading() && sSerialCounter <= serial)
    sSerialCounter = static_cast<int32_t>(static_cast<uint32_t>(serial) + 1u);
}
