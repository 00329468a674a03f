// The common part of annotated records: property access, the property members and the version
// frame of their saved forms.
#include "Kelmarod/propertyrecord.h"

#include "utils/serialarchive.h"

void cPropertyRecord::SetPropertyValue(const std::string& name, const ScriptConstant& value) {
  SetScriptVariable(propertyMap, name, value);
  Modified = true;
}

bool cPropertyRecord::FindPropertyValue(const std::string& name, ScriptConstant* out) const {
  return GetScriptVariable(propertyMap, name, out);
}

int32_t cPropertyRecord::SerializeVersion(SerialArchive& archive, int32_t current) {
  int32_t version = current;
  archive.SerializeDword(version);
  if (archive.IsLoading() && version < 1)
    throw -10;
  return version;
}

void cPropertyRecord::EndLoad(SerialArchive& archive, int32_t version, int32_t current) {
  if (!archive.IsLoading())
    return;
  if (version > current)
    throw -10;
  RegisterMembers();
  Modified = false;
}

int32_t cPropertyRecord::NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  return GetPropertyNative(propertyMap, context, result, arguments, PropertyArguments::kAtMost);
}

int32_t cPropertyRecord::NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  if (SetPropertyNative(propertyMap, context, result, arguments, PropertyArguments::kAtMost))
    Modified = true;
  return 0;
}
