// Name scopes: lookups along the parent chain, inserts that never overwrite, and the record.
#include "scripting/scriptscope.h"

#include "utils/serialarchive.h"

ScriptMemoryManager gScriptGlobals;

namespace {

// The entry of the first scope along the chain whose table (chosen by `table`) has the name.
template <typename Table>
cRefPtr<ScriptObject>& FindAlongChain(const ScriptMemoryManager* scope, cRefPtr<ScriptObject>& out,
                                      const std::string& name, Table table) {
  for (; scope != nullptr; scope = scope->parent) {
    const ScriptObjectMap& map = table(*scope);
    auto it = map.find(name);
    if (it != map.end()) {
      out = it->second;
      return out;
    }
  }
  out = nullptr;
  return out;
}

} // namespace

ScriptMemoryManager::ScriptMemoryManager(ScriptMemoryManager* parentScope) : parent(parentScope) {}

ScriptMemoryManager::~ScriptMemoryManager() = default;

cRefPtr<ScriptObject>& ScriptMemoryManager::FindName(cRefPtr<ScriptObject>& out,
                                                     const std::string& name) const {
  return FindAlongChain(this, out, name,
                        [](const ScriptMemoryManager& s) -> const ScriptObjectMap& { return s.names; });
}

cRefPtr<ScriptObject>& ScriptMemoryManager::FindStringName(cRefPtr<ScriptObject>& out,
                                                           const std::string& name) const {
  return FindAlongChain(this, out, name,
                        [](const ScriptMemoryManager& s) -> const ScriptObjectMap& { return s.stringNames; });
}

cRefPtr<ScriptObject>& ScriptMemoryManager::FindQualifiedName(cRefPtr<ScriptObject>& out,
                                                              const std::string& outerKey,
                                                              const std::string& name) const {
  for (const ScriptMemoryManager* scope = this; scope != nullptr; scope = scope->parent) {
    auto outer = scope->qualifiedNames.find(outerKey);
    if (outer == scope->qualifiedNames.end())
      continue;
    auto inner = outer->second.find(name);
    if (inner != outer->second.end()) {
      out = inner->second;
      return out;
    }
  }
  out = nullptr;
  return out;
}

bool ScriptMemoryManager::AddName(const std::string& name, const cRefPtr<ScriptObject>& object) {
  return names.try_emplace(name, object).second;
}

bool ScriptMemoryManager::AddStringName(const std::string& name, const cRefPtr<ScriptObject>& object) {
  return stringNames.try_emplace(name, object).second;
}

bool ScriptMemoryManager::AddQualifiedName(const std::string& outerKey, const std::string& name,
                                           const cRefPtr<ScriptObject>& object) {
  return qualifiedNames[outerKey].try_emplace(name, object).second;
}

void ScriptMemoryManager::RemoveName(const std::string& name) { names.erase(name); }

std::string ScriptMemoryManager::GetTypeName() { return "ScriptMemoryManager"; }

void ScriptMemoryManager::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  SerializeObjectMapEntries(archive, names);
  SerializeObjectMapEntries(archive, stringNames);
  uint32_t count = static_cast<uint32_t>(qualifiedNames.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (auto& [outerKey, inner] : qualifiedNames) {
      archive.SerializeStringOut(outerKey);
      SerializeObjectMapEntries(archive, inner);
    }
    return;
  }
  qualifiedNames.clear();
  for (uint32_t i = 0; i < count; ++i) {
    std::string outerKey;
    ScriptObjectMap inner;
    archive.SerializeString(outerKey);
    SerializeObjectMapEntries(archive, inner);
    qualifiedNames.emplace(std::move(outerKey), std::move(inner));
  }
}

cSerializable* ScriptMemoryManager::CreateInstance() {
  ScriptMemoryManager* scope = new ScriptMemoryManager(nullptr);
  scope->SetRefCount(0);
  return scope;
}

void ScriptMemoryManager::DestroyInstance(cSerializable* p) { delete p; }

void ScriptMemoryManager::Clear() {}
