// The common frame of script classes: construction, naming, description and the ScriptObject
// part of every record.
#include "scripting/scriptobject.h"

#include "scripting/scriptrecord.h"
#include "utils/serialarchive.h"

// Gives script objects their shared naming and record handling: SetName stores the name already in
// parentheses, so a description is plain concatenation, as in "Script object(foo)", and Serialize
// passes its fields in one fixed order for both saving and loading.
std::string ScriptObject::Describe() { return "Script object" + text; }

void ScriptObject::SetName(const std::string& name) {
  if (name.empty())
    text.clear();
  else
    text = "(" + name + ")";
}

std::string ScriptObject::GetTypeName() { return "ScriptObject"; }

void ScriptObject::Serialize(SerialArchive& archive) {
  SerializeScriptVersion(archive);
  archive.SerializeDword(sourceOffset);
  archive.SerializeDword(kindCode);
  std::string name = text;
  // Works on a copy, so saving leaves the object's text untouched.
  archive.SerializeString(name);
  if (archive.IsLoading())
    text = std::move(name);
}

cSerializable* ScriptObject::CreateInstance() { return CreateScriptInstance<ScriptObject>(); }

void ScriptObject::DestroyInstance(cSerializable* p) { delete p; }

void ScriptObject::Clear() {}
