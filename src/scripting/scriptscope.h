// Name scopes of the script language (ScriptMemoryManager), chained through a parent link, and
// the global scope gScriptGlobals.
#pragma once

#include "scripting/scriptobject.h"
#include "scripting/scriptrecord.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <map>
#include <string>

// A scope maps names to script objects. It is counted and persistent but not a script object.
// No table ever overwrites: the first entry of a name stays until the table is emptied.
class ScriptMemoryManager : public cRefCounted, public cSerializable {
public:
  using QualifiedMap = std::map<std::string, ScriptObjectMap>;

  explicit ScriptMemoryManager(ScriptMemoryManager* parentScope = nullptr);
  ~ScriptMemoryManager() override;
  ScriptMemoryManager(const ScriptMemoryManager&) = delete;
  ScriptMemoryManager& operator=(const ScriptMemoryManager&) = delete;

  // Lookups write into out and return it; null means "not found". A name stored with a null
  // reference answers null and hides the same name in the parents.
  cRefPtr<ScriptObject>& FindName(cRefPtr<ScriptObject>& out, const std::string& name) const;
  cRefPtr<ScriptObject>& FindStringName(cRefPtr<ScriptObject>& out, const std::string& name) const;
  // A scope has the entry only when its qualified table holds both the outer key and the name
  // under it; otherwise the parent is asked.
  cRefPtr<ScriptObject>& FindQualifiedName(cRefPtr<ScriptObject>& out, const std::string& outerKey,
                                           const std::string& name) const;

  // Enter into this scope only, unless the name is already there; answer whether it was.
  bool AddName(const std::string& name, const cRefPtr<ScriptObject>& object);
  bool AddStringName(const std::string& name, const cRefPtr<ScriptObject>& object);
  bool AddQualifiedName(const std::string& outerKey, const std::string& name,
                        const cRefPtr<ScriptObject>& object);
  void RemoveName(const std::string& name);

  // Empty one table, releasing what it held (used by linking and the shutdown release).
  void ClearNames() { names.clear(); }
  void ClearStringNames() { stringNames.clear(); }

  std::string GetTypeName() override;
  // u8 version 1, the name table, the string-name table, the qualified table; no parent link.
  void Serialize(SerialArchive& archive) override;
  // An empty scope without parent, count 0.
  cSerializable* CreateInstance() override;
  void DestroyInstance(cSerializable* p) override;
  void Clear() override;

  // Destruction releases stringNames, then qualifiedNames, then names (reverse field order).
  ScriptObjectMap names;
  QualifiedMap qualifiedNames;
  // Names looked up when the left side of a member access is a string.
  ScriptObjectMap stringNames;
  // Not counted and never freed by the scope; null for the global scope and unlinked scopes.
  ScriptMemoryManager* parent = nullptr;
};

// The global scope: no parent, alive from static initialisation to exit.
extern ScriptMemoryManager gScriptGlobals;
