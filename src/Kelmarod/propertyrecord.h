// The common part of the records that scripts annotate and profiles keep (stored heroes, level
// records, profiles): the modified flag, the property map with its two members, and the frame
// of their versioned saved forms.
#pragma once

#include "Kelmarod/propertymap.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <string>

class cPropertyRecord : public ScriptAutomaticBodkable {
public:
  // Empties the member map and registers the record's members again.
  virtual void RegisterMembers() = 0;

  // The property map for program code; setting marks the record modified.
  void SetPropertyValue(const std::string& name, const ScriptConstant& value);
  bool FindPropertyValue(const std::string& name, ScriptConstant* out) const;

  bool Modified = true;    // set by creation and changes, cleared by a load
  PropertyMap propertyMap; // the values scripts keep in the record

protected:
  // u32 version: the current one when saving. Loading refuses (-10) a version below 1 before
  // anything else is read.
  static int32_t SerializeVersion(SerialArchive& archive, int32_t current);
  // After the fields of the version: loading refuses (-10) a later version than the current one,
  // read whole, and otherwise registers the members again and clears Modified.
  void EndLoad(SerialArchive& archive, int32_t version, int32_t current);

  // The members GetProperty (name) and SetProperty (name, value); SetProperty marks the record.
  int32_t NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
};
