// The trigger base, its firing step and saved record, and the trigger manager with its passes,
// its deferred removal and its saved form. The event walks are with the kinds they serve.
#include "natives/trigger.h"

#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"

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

void TriggerManager::Add(const cRefPtr<Trigger>& trigger) {
  if (!trigger)
    return;
  if (++nextSerial == 0)
    nextSerial = 1;
  trigger->serial = nextSerial;
  // A multimap puts a new entry after the entries of its key.
  table.emplace(trigger->id, trigger);
}

void TriggerManager::Enable(uint32_t id, bool enabled) {
  const auto [first, last] = table.equal_range(id);
  for (auto it = first; it != last; ++it)
    it->second->enabled = enabled;
}

void TriggerManager::EnableAll(bool enabled) {
  for (auto& entry : table)
    entry.second->enabled = enabled;
}

void TriggerManager::Delete(uint32_t id) {
  const auto [first, last] = table.equal_range(id);
  if (walkDepth > 0) {
    for (auto it = first; it != last; ++it) {
      it->second->deleted = true;
      cleanupPending = true;
    }
    return;
  }
  table.erase(first, last);
}

void TriggerManager::RemoveAll() {
  if (walkDepth > 0) {
    for (auto& entry : table)
      entry.second->deleted = true;
    cleanupPending = !table.empty() || cleanupPending;
    return;
  }
  table.clear();
  cleanupPending = false;
}

void TriggerManager::Clear() { RemoveAll(); }

void TriggerManager::EndWalk() {
  if (--walkDepth > 0 || !cleanupPending)
    return;
  for (auto it = table.begin(); it != table.end();)
    it = it->second->deleted ? table.erase(it) : std::next(it);
  cleanupPending = false;
}

void TriggerManager::Check(bool perSecond) {
  const bool outerPass = !passUnderWay;
  passUnderWay = true;
  ++walkDepth;
  for (auto it = table.begin(); it != table.end();) {
    const cRefPtr<Trigger> trigger = it->second;
    Trigger& t = *trigger;
    if (t.deleted) {
      cleanupPending = true;
      ++it;
      continue;
    }
    if (!(perSecond ? t.UsesSecondPass() : t.UsesFramePass())) {
      ++it;
      continue;
    }
    if (!t.enabled && !((t.flags & kTriggerFlagTestWhileDisabled) != 0 && t.GateWhileDisabled())) {
      ++it;
      continue;
    }
    bool result = perSecond ? t.TestPerSecond() : t.TestPerFrame();
    if (result == t.lastResult && (t.flags & kTriggerFlagOnChange) != 0) {
      result = false;
    } else {
      t.lastResult = result;
      if (result && !t.enabled)
        t.pending = true;
    }
    if (t.enabled && (t.pending || result)) {
      t.pending = false;
      if (Trigger::Execute(trigger) && !t.deleted) {
        // Leaves at once; nothing below this walk holds a place in the table.
        if (walkDepth == 1) {
          it = table.erase(it);
          continue;
        }
        t.deleted = true;
        cleanupPending = true;
      }
    }
    ++it;
  }
  if (outerPass)
    passUnderWay = false;
  EndWalk();
}

Trigger* TriggerManager::Find(uint32_t id) const {
  const auto [first, last] = table.equal_range(id);
  for (auto it = first; it != last; ++it)
    if (!it->second->deleted)
      return it->second.Get();
  return nullptr;
}

void TriggerManager::Serialize(SerialArchive& archive) {
  RequireVersionOne(archive);
  if (!archive.IsLoading()) {
    auto entries = static_cast<uint32_t>(table.size());
    archive.SerializeDword(entries);
    for (auto& [key, trigger] : table) {
      uint32_t id = key;
      archive.SerializeDword(id);
      cSerializable* saved = trigger.Get();
      archive.SerializeObjectPtr(saved);
    }
    archive.SerializeBool(cleanupPending);
    return;
  }
  RemoveAll();
  uint32_t entries = 0;
  archive.SerializeDword(entries);
  // An entry takes its id and at least a class name's length word and zero.
  if (entries > static_cast<uint32_t>(archive.Remaining()) / 9)
    throw -1;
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
    table.emplace(id, AdoptRef(trigger));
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
