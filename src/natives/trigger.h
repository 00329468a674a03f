// Map triggers: a condition on the running game, a script function to call when it holds, and
// the one manager that holds every trigger of the map by the number the script gave it. The
// main loop runs two passes, one every game step and one every second of wall time; unit deaths
// and new soldiers wake the event triggers at once.
#pragma once

#include "scripting/scriptvalue.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class SerialArchive;
class cUnit;

// The trigger's flags.
constexpr uint32_t kTriggerFlagOnChange = 1;         // fire only when the test result changes
constexpr uint32_t kTriggerFlagTestWhileDisabled = 2; // a disabled trigger is tested (some kinds)
constexpr uint32_t kTriggerFlagKeep = 4;             // stays in the table when its count is spent

// The base of the trigger kinds. It is persistent and counted; its own prototype makes nothing.
class Trigger : public cRefCounted, public cSerializable {
public:
  Trigger() = default;

  // The condition tests of the two passes; the slot of the pass the kind does not take part in
  // gives the last result unchanged.
  virtual bool TestPerFrame() { return lastResult; }
  virtual bool TestPerSecond() { return lastResult; }
  // Whether TriggerFlagTestWhileDisabled lets the disabled trigger be tested.
  virtual bool GateWhileDisabled() const { return false; }
  virtual bool UsesSecondPass() const { return false; }
  virtual bool UsesFramePass() const { return false; }
  // Calls the function with the id and a copy of the value.
  virtual void Fire();
  // The name under which the manager's record of fired triggers counts this trigger: its class
  // name, with the mode for the kinds that have modes.
  virtual std::string RecordName() { return GetTypeName(); }

  // The firing step: the function is called while fires are left (count above 0, or -1 for
  // unlimited); a count that falls to 0 without TriggerFlagKeep answers true, and the trigger
  // leaves the table. The trigger is held for the length of the call, so that a function that
  // removes it does not destroy it under the call.
  static bool Execute(const cRefPtr<Trigger>& trigger);

  std::string GetTypeName() override { return "Trigger"; }
  // The base record: version 1, then the fields (a wrong version throws -10).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return nullptr; }
  void DestroyInstance(cSerializable* p) override;
  // Id, flags and count 0, the flags false but deleted, both names empty, the value Integer 0.
  void Clear() override;

  // The names and the value first: the fields the passes read on every test come last, next
  // to the kinds' own, so that a per-step test reads one or two cache lines of the trigger.
  std::string scriptFile;
  std::string function;
  ScriptConstant value;
  uint32_t serial = 0;
  uint32_t id = 0;
  bool enabled = true;
  bool deleted = false;
  uint32_t flags = 0;
  int32_t count = -1;
  bool lastResult = false;
  bool pending = false;
  bool fullCall = false;

protected:
  // Opens the script file and calls the function with the values; nothing when either name is
  // empty, the emergency save when the script cannot be opened. The result is dropped.
  void CallFunction(std::vector<ScriptConstant> values) const;
  // The id and a copy of the value, with which a full call begins.
  std::vector<ScriptConstant> IdAndValue() const;
  // The kinds' records: version 1 (else -10), then the base record.
  void SerializeKindHeader(SerialArchive& archive);
};

// A place of the manager's table: the id the trigger is filed under, the passes its kind takes
// part in (bit 0 the per-step pass, bit 1 the per-second pass), read when it was filed so that a
// pass skips the others' triggers without a call, the kind's per-step test when the pass runs it
// in place (TriggerFrameTest), and the trigger.
struct TriggerEntry {
  uint32_t id = 0;
  uint8_t passes = 0;
  uint8_t frameTest = 0;
  cRefPtr<Trigger> trigger;
};

// The one table of triggers, ordered by id; triggers of one id keep the order they were added in.
// The table is a vector, which the passes walk by index: a trigger added while a walk runs moves
// the walk's place along with the entries after it, so an id at or after the walk's is still
// reached in this walk and a smaller one in the next.
class TriggerManager : public cSerializable {
public:
  // Numbers the trigger (the serial wraps past 4294967295 to 1) and inserts it after those of
  // its id.
  void Add(const cRefPtr<Trigger>& trigger);
  void Enable(uint32_t id, bool enabled);
  void EnableAll(bool enabled);
  // Removes the triggers of the id, or all of them. While a pass or an event walk runs they are
  // only marked, and the outermost walk removes them when it ends.
  void Delete(uint32_t id);
  void Clear() override;
  // One pass over the table: the per-second pass (true) or the per-step pass (false).
  void Check(bool perSecond);
  // The event walks of the new soldier and the destroyed unit.
  void OnSoldierCreated(cUnit& unit);
  void OnUnitDestroyed(cUnit& unit);

  // The first trigger of the id that is not marked deleted, or null.
  Trigger* Find(uint32_t id) const;
  size_t Size() const { return table.size(); }
  // Only the mark that a removal waits; the manager has no second container.
  void ClearCleanupPending() { cleanupPending = false; }
  // One call of a trigger's function, counted under the trigger's record name.
  void NoteFired(const Trigger& trigger);

  std::string GetTypeName() override { return "TriggerManager"; }
  // Version 1, the entries (id and the trigger as an object pointer), cleanup pending. Loading
  // empties the table first and keeps the next serial.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new TriggerManager; }
  void DestroyInstance(cSerializable* p) override { delete p; }

  uint32_t nextSerial = 0;
  std::vector<TriggerEntry> table;
  // The calls of trigger functions since the table was last emptied, by record name. Emptying
  // the table (a map's unload, DeleteTriggers, a load) writes them to mok.log as one line
  // "Triggers fired: NAME=COUNT ..." and starts again, so that a mission's log shows what drove
  // it. Not saved with the game.
  std::map<std::string, uint32_t> fired;
  bool cleanupPending = false;
  bool passUnderWay = false;

private:
  // Files the trigger after the triggers of its id.
  void Insert(uint32_t id, const cRefPtr<Trigger>& trigger);
  // The places of the id's triggers.
  std::pair<size_t, size_t> Range(uint32_t id) const;
  // Calls f for every trigger of the table that is not marked deleted, by index, as a walk.
  void Walk(const std::function<void(Trigger&)>& f);
  // Every trigger removed, or marked while a walk runs.
  void RemoveAll();
  // Removes the marked triggers once no walk runs any more.
  void EndWalk();

  // The passes and event walks under way, nested through the functions they call, and the place
  // each has reached.
  int32_t walkDepth = 0;
  std::vector<size_t*> walkPlaces;
};

extern TriggerManager gTriggerManager;

// The two passes as the main loop runs them: the per-step pass, then the per-second pass when
// the millisecond clock reads more than 1000 ms past the last per-second pass, or less than it
// (the clock went back); the reading is then remembered in lastSecondPass.
void RunTriggerPasses(uint32_t nowMs, uint32_t& lastSecondPass);
