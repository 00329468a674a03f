// The tactical record of the computer player: the words it keeps per tactical task, saved with
// its player.
#pragma once

#include "utils/serializable.h"

#include <cstdint>
#include <string>

class cTacInfo : public cSerializable {
public:
  // Every field 0; the computer player gives a new record its serial with AssignNextSerial.
  cTacInfo() = default;
  // Copies every field; the computer player's containers copy records this way.
  cTacInfo(const cTacInfo&) = default;
  cTacInfo& operator=(const cTacInfo&) = default;

  // The counter's value: the serial the next record gets.
  static int32_t SerialCounter();

  std::string GetTypeName() override { return "cTacInfo"; }
  // Byte version 2 (1 and 2 are read, others throw -10): W1, the serial, W2 and W3 as a pair,
  // W4, W5, W6, W8, W4 a second time, W7; version 2 adds W9. A loaded serial raises the counter
  // past itself.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  int32_t serial = 0;
  int32_t W1 = 0;
  int32_t W2 = 0;
  int32_t W3 = 0;
  int32_t W4 = 0;
  int32_t W5 = 0;
  int32_t W6 = 0;
  int32_t W7 = 0;
  int32_t W8 = 0;
  bool W9 = false;
  // The record's validity window in world updates, not saved: the planner removes a record
  // with a duration outside start .. start + duration; a duration of 0 lasts.
  uint32_t start = 0;
  uint32_t duration = 0;
};

// The serial counter of the tactical records. A map load and the start of a game load set it to
// 1; each loaded record then raises it past its own serial.
void ResetSerialCounter();
// Gives the record the counter's value as its serial; the counter counts up.
void AssignNextSerial(cTacInfo& record);
