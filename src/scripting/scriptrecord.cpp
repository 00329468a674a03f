// The record frame and the container routines of script objects.
#include "scripting/scriptrecord.h"

#include "scripting/scriptvalue.h"

void SerializeScriptVersion(SerialArchive& archive) {
  uint8_t version = 1;
  archive.SerializeByte(version);
  if (version != 1)
    throw -10;
}

SerialArchive& SerializeObjectRef(SerialArchive& archive, cRefPtr<ScriptObject>& ref) {
  return SerializeTypedRef<ScriptObject>(archive, ref);
}

SerialArchive& SerializeExpressionRef(SerialArchive& archive, cRefPtr<ScriptExpression>& ref) {
  return SerializeTypedRef<ScriptExpression>(archive, ref);
}

SerialArchive& SerializeExpressionRefList(SerialArchive& archive, ScriptExpressionRefList& list) {
  return SerializeRefSequence<ScriptExpression>(archive, list, ScriptRefRule::kRequired);
}

SerialArchive& SerializeNameList(SerialArchive& archive, std::list<std::string>& names) {
  uint32_t count = static_cast<uint32_t>(names.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (std::string& name : names)
      archive.SerializeString(name);
    return archive;
  }
  archive.RequireCount(count, 5, -1); // a string record is at least its length and end
  names.clear();
  for (uint32_t i = 0; i < count; ++i) {
    names.emplace_back();
    archive.SerializeString(names.back());
  }
  return archive;
}

SerialArchive& SerializeSlotMap(SerialArchive& archive, std::map<std::string, uint32_t>& slots) {
  uint32_t count = static_cast<uint32_t>(slots.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& [name, slot] : slots) {
      archive.SerializeStringOut(name);
      archive.SerializeDword(slot);
    }
    return archive;
  }
  slots.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    uint32_t slot = 0;
    archive.SerializeString(name);
    archive.SerializeDword(slot);
    slots.emplace(std::move(name), slot);
  }
  return archive;
}

SerialArchive& SerializeIndexedExpressionList(SerialArchive& archive, ScriptIndexedExpressionList& list) {
  uint32_t count = static_cast<uint32_t>(list.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& [slot, expression] : list) {
      archive.SerializeDword(slot);
      SerializeTypedRef<ScriptExpression>(archive, expression, ScriptRefRule::kRequired);
    }
    return archive;
  }
  list.clear();
  for (uint32_t i = 0; i < count; ++i) {
    list.emplace_back();
    archive.SerializeDword(list.back().first);
    SerializeTypedRef<ScriptExpression>(archive, list.back().second, ScriptRefRule::kRequired);
  }
  return archive;
}

SerialArchive& SerializeObjectMapEntries(SerialArchive& archive, ScriptObjectMap& entries) {
  uint32_t count = static_cast<uint32_t>(entries.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& [name, object] : entries) {
      archive.SerializeStringOut(name);
      SerializeObjectRef(archive, object);
    }
    return archive;
  }
  entries.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    cRefPtr<ScriptObject> object;
    archive.SerializeString(name);
    SerializeObjectRef(archive, object);
    // emplace keeps an existing entry; the second object then goes with `object`.
    entries.emplace(std::move(name), std::move(object));
  }
  return archive;
}

SerialArchive& SerializeFunctionsMapEntries(SerialArchive& archive, ScriptObjectMap& entries) {
  return SerializeObjectMapEntries(archive, entries);
}

SerialArchive& SerializeVariablesMapEntries(SerialArchive& archive, ScriptObjectMap& entries) {
  return SerializeObjectMapEntries(archive, entries);
}
