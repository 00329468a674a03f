// The name maps of a script's declarations: functions by name and variables by name, both
// script objects so that they travel through the archive like every other node.
#pragma once

#include "scripting/scriptobject.h"
#include "scripting/scriptrecord.h"

#include <string>

// What the two maps share: one bytewise-ordered entry per name, where the first entry of a name
// wins. The map does not check its values' class; the compiler puts ScriptScriptFunction or
// ScriptScriptVariable objects in.
class ScriptNameMap : public ScriptObject {
public:
  // Inserts (name, counted reference). When the name is present nothing changes and the map
  // keeps no reference to object. Answers whether the entry was made.
  bool Add(const std::string& name, ScriptObject* object);
  // The object under the name, null when the name is absent (or stored with a null reference).
  ScriptObject* Find(const std::string& name) const;

  // Version byte 1, the ScriptObject part, then the entries.
  void Serialize(SerialArchive& archive) override;

  ScriptObjectMap entries;
};

// Function name to the ScriptScriptFunction defined under it.
class ScriptFunctionsMap : public ScriptNameMap {
public:
  ScriptFunctionsMap();
  ~ScriptFunctionsMap() override;

  std::string Describe() override;
  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;
};

// Variable name to the ScriptScriptVariable declared under it.
class ScriptVariablesMap : public ScriptNameMap {
public:
  ScriptVariablesMap();
  ~ScriptVariablesMap() override;

  std::string Describe() override;
  std::string GetTypeName() override;
  cSerializable* CreateInstance() override;
};
