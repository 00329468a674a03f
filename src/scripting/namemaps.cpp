// The functions map and the variables map of a script.
#include "scripting/namemaps.h"

#include "utils/serialarchive.h"

bool ScriptNameMap::Add(const std::string& name, ScriptObject* object) {
  // The counted reference is made first and released again when the name is taken, so an
  // object held by nobody else goes with it.
  cRefPtr<ScriptObject> ref(object);
  return entries.emplace(name, std::move(ref)).second;
}

ScriptObject* ScriptNameMap::Find(const std::string& name) const {
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : it->second.Get();
}

void ScriptNameMap::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  ScriptObject::Serialize(archive);
  SerializeObjectMapEntries(archive, entries);
}

ScriptFunctionsMap::ScriptFunctionsMap() { kindCode = kKindFunctionsMap; }
ScriptFunctionsMap::~ScriptFunctionsMap() = default;
std::string ScriptFunctionsMap::Describe() { return "Functions map" + text; }
std::string ScriptFunctionsMap::GetTypeName() { return "ScriptFunctionsMap"; }
cSerializable* ScriptFunctionsMap::CreateInstance() { return CreateScriptInstance<ScriptFunctionsMap>(); }

ScriptVariablesMap::ScriptVariablesMap() { kindCode = kKindVariablesMap; }
ScriptVariablesMap::~ScriptVariablesMap() = default;
std::string ScriptVariablesMap::Describe() { return "Variables map" + text; }
std::string ScriptVariablesMap::GetTypeName() { return "ScriptVariablesMap"; }
cSerializable* ScriptVariablesMap::CreateInstance() { return CreateScriptInstance<ScriptVariablesMap>(); }
