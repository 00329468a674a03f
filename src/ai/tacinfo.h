// The tactical record of the computer player: the words it keeps per tactical task, saved with
// its player.
#pragma once

#include "SGO/mapcoord.h"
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
  // Byte version 2 (1 and 2 are read, others throw -10): the kind, the serial, the cell as a
  // pair, the value, the last try, the site check, the town index, the value a second time, the
  // first sighting; version 2 adds the free-placement flag. A loaded serial raises the counter
  // past itself.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTacInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

  int32_t serial = 0;
  // 1 a building the map asks for, 2 a building the planner wishes, 3 a place to defend.
  int32_t kind = 0;
  // Where the building is to stand (or where the search for its site starts), or the place.
  MapCoord cell;
  // The building type of kinds 1 and 2, the weight of a place to defend.
  int32_t value = 0;
  // World updates: the last check of the site, the last time the site passed every check, and
  // the one from which the retry delay counts.
  uint32_t lastTry = 0;
  uint32_t siteOk = 0;
  uint32_t firstSeen = 0;
  // The town that asked for the building or that the place belongs to; 0 for any.
  int32_t townIndex = 0;
  // The cell only starts the search of the building's site.
  bool freePlacement = false;
  // Kept by the saved game's continuation, not the record's saved form: the record is the wish of its town's planning, which a new wish replaces; and
  // its validity window in world updates (the planner removes a record with a duration outside
  // start .. start + duration; a duration of 0 lasts).
  bool townWish = false;
  uint32_t start = 0;
  uint32_t duration = 0;
};

// The serial counter of the tactical records. A map load and the start of a game load set it to
// 1; each loaded record then raises it past its own serial.
void ResetSerialCounter();
// A saved game's counter after its records are loaded: never below a loaded record's serial + 1,
// so that the records made after the load are numbered as in the game that was saved.
void ContinueSerialCounter(int32_t counter);
// Gives the record the counter's value as its serial; the counter counts up.
void AssignNextSerial(cTacInfo& record);
