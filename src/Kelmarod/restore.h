// Restores: the repeatable actions a unit offers on its panel. Each costs money and raw
// materials, may create a person, cast a spell or yield money and raw materials, and then cools
// down on a game timer. A unit holds one per row of "DATA/restore.dbf" that applies to it.
#pragma once

#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <string>

class cGameTimer;
class cRestoreType;
class cUnit;

class cRestore : public ScriptAutomaticBodkable {
public:
  cRestore();
  cRestore(cUnit* owner, cRestoreType* restoreRow);
  ~cRestore() override;

  std::string GetTypeName() override { return "cRestore"; }
  // Byte version 2 (1 and 2 read alike, else -10), row Id + 1, unit slot + 1, the active timer's
  // save identity (0 for none), ready and auto as bools. Loading takes the first active loaded
  // timer of that identity; a row or unit outside its table fails as damage (-1).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cRestore; }
  // Row, unit and timer none, both flags false; a running timer is not stopped.
  void Clear() override;

  // Starts the cooldown: ready at once for a row without one, else a timer unless one runs.
  void Start();
  // Uses the restore with (x, y) as the target cell of its spell. The multiplier is the
  // interface's (10 with Ctrl on one of the race rows, RestoreMultiplier); a tenfold purchase
  // the owner cannot pay falls back to one. Timers and the computer player pass 1.
  void Execute(int32_t x, int32_t y, int32_t multiplier = 1);
  // Not ready, no unit, the timer stopped and dropped.
  void Stop();
  // The cooldown ended (the work of the timer callback "RestoreRedy").
  void CooldownEnded();

  cRestoreType* row = nullptr;
  cUnit* unit = nullptr;
  cRefPtr<cGameTimer> timer;
  uint8_t ready = 0;
  uint8_t autoUse = 0;
};

// The multiplier the unit panel passes to Execute for a click: 10 while Ctrl is held, for a
// restore of the console player on one of the rows 13 to 20; else 1.
int32_t RestoreMultiplier(const cRestore& restore, bool ctrlHeld);

// The restore of a unit whose cooldown timer this is; null when none holds it.
cRestore* FindRestoreOfTimer(const cGameTimer* timer);
