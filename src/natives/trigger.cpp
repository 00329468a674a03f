// The trigger base, its firing step and saved record, and the trigger manager with its passes,
// its deferred removal and its saved form. The event walks are with the kinds they serve.
#include "natives/trigger.h"

#include "natives/triggerkinds.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"
#include "utils/log.h"
#include "utils/serialarchive.h"

#include <algorithm>

TriggerManager gTriggerManager;

namespace {

void RequireVersionOne(SerialArchive& archive) {
  uint32_t version = 1;
  archive.SerializeDword(version);
  if (version != 1)
    throw -10;
}

} // namespace

void Trigger::Fire() { CallFunction(IdAndValue()); }

bool Trigger::Execute(const cRefPtr<Trigger>& trigger) {
  const cRefPtr<Trigger> held = trigger;
  if (held->count > 0 || held->count == -1)
    held->Fire();
  if (held->count > 0) {
    --held->count;
    if (held->count == 0 && (held->flags & kTriggerFlagKeep) == 0)
      return true;
  }
  return false;
}

void Trigger::CallFunction(std::vector<ScriptConstant> values) const {
  gTriggerManager.NoteFired(*this);
  if (scriptFile.empty() || function.empty())
    return;
  const cRefPtr<ScriptScript> script = OpenScriptFile(scriptFile);
  if (!script) {
    CrashSave();
    return;
  }
  // The values end with an unspecified one.
  values.emplace_back();
  ScriptConstant result;
  script->CallFunction(function, &result, values.data());
}

std::vector<ScriptConstant> Trigger::IdAndValue() const {
  std::vector<ScriptConstant> values(2);
  values[0].SetInt(static_cast<int32_t>(id));
  values[1] = value;
  return values;
}

void Trigger::Serialize(SerialArchive& archive) {
  RequireVersionOne(archive);
  archive.SerializeDword(id);
  archive.SerializeBool(enabled);
  archive.SerializeDword(flags);
  archive.SerializeDword(count);
  archive.SerializeBool(lastResult);
  archive.SerializeBool(pending);
  archive.SerializeString(scriptFile);
  archive.SerializeString(function);
  archive.SerializeObject(value);
  archive.SerializeBool(deleted);
  archive.SerializeDword(serial);
  archive.SerializeBool(fullCall);
}

void Trigger::SerializeKindHeader(SerialArchive& archive) {
  RequireVersionOne(archive);
  Trigger::Serialize(archive);
}

void Trigger::DestroyInstance(cSerializable* p) {
  if (auto* trigger = dynamic_cast<Trigger*>(p))
    trigger->Release();
}

void Trigger::Clear() {
  id = 0;
  flags = 0;
  count = 0;
  enabled = lastResult = pending = fullCall = false;
  deleted = true;
  scriptFile.clear();
  function.clear();
  value = ScriptConstant();
  value.SetInt(0);
}

std::pair<size_t, size_t> TriggerManager::Range(uint32_t id) const {
  const auto first = std::lower_bound(table.begin(), table.end(), id,
                                      [](const TriggerEntry& e, uint32_t key) { return e.id < key; });
  const auto last = std::upper_bound(first, table.end(), id,
                                     [](uint32_t key, const TriggerEntry& e) { return key < e.id; });
  return {static_cast<size_t>(first - table.begin()), static_cast<size_t>(last - table.begin())};
}

void TriggerManager::Insert(uint32_t id, const cRefPtr<Trigger>& trigger) {
  const size_t at = Range(id).second;
  const auto passes = static_cast<uint8_t>((trigger->UsesFramePass() ? 1 : 0) | (trigger->UsesSecondPass() ? 2 : 0));
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), TriggerEntry{id, passes, FrameTestOf(*trigger), trigger});
  // A walk at or after the new place has its entry one further on now.
  for (size_t* place : walkPlaces)
    if (at <= *place)
      ++*place;
}

void TriggerManager::Add(const cRefPtr<Trigger>& trigger) {
  if (!trigger)
    return;
  if (++nextSerial == 0)
    nextSerial = 1;
  trigger->serial = nextSerial;
  Insert(trigger->id, trigger);
}

void TriggerManager::Enable(uint32_t id, bool enabled) {
  const auto [first, last] = Range(id);
  for (size_t i = first; i < last; ++i)
    table[i].trigger->enabled = enabled;
}

void TriggerManager::EnableAll(bool enabled) {
  for (TriggerEntry& entry : table)
    entry.trigger->enabled = enabled;
}

void TriggerManager::Delete(uint32_t id) {
  const auto [first, last] = Range(id);
  if (walkDepth > 0) {
    for (size_t i = first; i < last; ++i) {
      table[i].trigger->deleted = true;
      cleanupPending = true;
    }
    return;
  }
  table.erase(table.begin() + static_cast<std::ptrdiff_t>(first), table.begin() + static_cast<std::ptrdiff_t>(last));
}

void TriggerManager::RemoveAll() {
  if (walkDepth > 0) {
    for (TriggerEntry& entry : table)
      entry.trigger->deleted = true;
    cleanupPending = !table.empty() || cleanupPending;
    return;
  }
  table.clear();
  cleanupPending = false;
}

void TriggerManager::Clear() {
  if (!fired.empty()) {
    std::string line;
    for (const auto& [name, count] : fired)
      line += " " + name + "=" + std::to_string(count);
    LogPrintf("mok.log", "Triggers fired:%s\n", line.c_str());
    fired.clear();
  }
  RemoveAll();
}

void TriggerManager::NoteFired(const Trigger& trigger) {
  // The class name is asked through the persistence interface, which does not promise to leave
  // the object alone; no kind changes anything in it.
  ++fired[const_cast<Trigger&>(trigger).RecordName()];
}

void TriggerManager::EndWalk() {
  walkPlaces.pop_back();
  if (--walkDepth > 0 || !cleanupPending)
    return;
  std::erase_if(table, [](const TriggerEntry& entry) { return entry.trigger->deleted; });
  cleanupPending = false;
}

void TriggerManager::Walk(const std::function<void(Trigger&)>& f) {
  size_t place = 0;
  ++walkDepth;
  walkPlaces.push_back(&place);
  for (; place < table.size(); ++place) {
    // The call may add to the table; the trigger is held for it.
    const cRefPtr<Trigger> held = table[place].trigger;
    if (!held->deleted)
      f(*held);
  }
  EndWalk();
}

void TriggerManager::Check(bool perSecond) {
  const bool outerPass = !passUnderWay;
  passUnderWay = true;
  size_t place = 0;
  ++walkDepth;
  walkPlaces.push_back(&place);
  // Entries leave the table only below (or are marked, while a walk runs), so the table holds
  // each trigger for its tests; Execute holds the one it fires.
  const uint8_t pass = perSecond ? 2 : 1;
  // The walk runs on `at` and the table's bounds held in locals. Only a call out of the pass (a
  // kind's own test or gate, a fired function) can add to the table and so move the walk's
  // place: `place` is written before each such call and the three are read again after it.
  size_t at = 0;
  TriggerEntry* entries = table.data();
  size_t size = table.size();
  const auto reread = [&] {
    at = place;
    entries = table.data();
    size = table.size();
  };
  while (at < size) {
    const TriggerEntry& entry = entries[at];
    Trigger& t = *entry.trigger;
    if ((entry.passes & pass) == 0) {
      cleanupPending = cleanupPending || t.deleted;
      ++at;
      continue;
    }
    if (t.deleted) {
      cleanupPending = true;
      ++at;
      continue;
    }
    bool result = false;
    if (!perSecond && entry.frameTest == kFrameTestUnitGone) {
      // The exact class, whose gate lets a disabled trigger be tested when its flags ask.
      if (!t.enabled && (t.flags & kTriggerFlagTestWhileDisabled) == 0) {
        ++at;
        continue;
      }
      result = static_cast<UnitDestroyedTrigger&>(t).UnitGone();
    } else if (!perSecond && entry.frameTest == kFrameTestPlayerSums) {
      // The exact class, whose gate keeps a disabled trigger untested.
      if (!t.enabled) {
        ++at;
        continue;
      }
      result = static_cast<IsPlayerChangeMany&>(t).SumsChanged();
    } else {
      place = at;
      const bool gated = !t.enabled && !((t.flags & kTriggerFlagTestWhileDisabled) != 0 && t.GateWhileDisabled());
      if (!gated)
        result = perSecond ? t.TestPerSecond() : t.TestPerFrame();
      reread();
      if (gated) {
        ++at;
        continue;
      }
    }
    // A false result of a trigger with no fire waiting only leaves the last result false, with
    // or without TriggerFlagOnChange: the step of nearly every trigger on nearly every pass.
    if (!result && !t.pending) {
      t.lastResult = false;
      ++at;
      continue;
    }
    if (result == t.lastResult && (t.flags & kTriggerFlagOnChange) != 0) {
      result = false;
    } else {
      t.lastResult = result;
      if (result && !t.enabled)
        t.pending = true;
    }
    if (t.enabled && (t.pending || result)) {
      t.pending = false;
      // The function may add triggers, which moves this one's place.
      place = at;
      const cRefPtr<Trigger> fired = entries[at].trigger;
      const bool spent = Trigger::Execute(fired);
      reread();
      if (spent && !t.deleted) {
        // Leaves at once when no other walk runs; else the outermost one removes it.
        if (walkDepth == 1) {
          table.erase(table.begin() + static_cast<std::ptrdiff_t>(at));
          entries = table.data();
          size = table.size();
          continue;
        }
        t.deleted = true;
        cleanupPending = true;
      }
    }
    ++at;
  }
  if (outerPass)
    passUnderWay = false;
  EndWalk();
}

Trigger* TriggerManager::Find(uint32_t id) const {
  const auto [first, last] = Range(id);
  for (size_t i = first; i < last; ++i)
    if (!table[i].trigger->deleted)
      return table[i].trigger.Get();
  return nullptr;
}

void TriggerManager::Serialize(SerialArchive& archive) {
  RequireVersionOne(archive);
  if (!archive.IsLoading()) {
    auto entries = static_cast<uint32_t>(table.size());
    archive.SerializeDword(entries);
    for (TriggerEntry& entry : table) {
      uint32_t id = entry.id;
      archive.SerializeDword(id);
      cSerializable* saved = entry.trigger.Get();
      archive.SerializeObjectPtr(saved);
    }
    archive.SerializeBool(cleanupPending);
    return;
  }
  RemoveAll();
  uint32_t entries = 0;
  archive.SerializeDword(entries);
  // An entry takes its id and at least a class name's length word and zero.
  archive.RequireCount(entries, 9, -1);
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t id = 0;
    archive.SerializeDword(id);
    cSerializable* loaded = nullptr;
    archive.SerializeObjectPtr(loaded);
    if (loaded == nullptr)
      continue;
    auto* trigger = dynamic_cast<Trigger*>(loaded);
    if (trigger == nullptr) {
      loaded->DestroyInstance(loaded);
      throw -2;
    }
    Insert(id, AdoptRef(trigger));
  }
  bool pendingCleanup = false;
  archive.SerializeBool(pendingCleanup);
  cleanupPending = cleanupPending || pendingCleanup;
}

void RunTriggerPasses(uint32_t nowMs, uint32_t& lastSecondPass) {
  gTriggerManager.Check(false);
  const auto since = static_cast<int32_t>(nowMs - lastSecondPass);
  if (since < 0 || since > 1000) {
    gTriggerManager.Check(true);
    lastSecondPass = nowMs;
  }
}
