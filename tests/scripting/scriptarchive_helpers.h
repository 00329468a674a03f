// Helpers of the script tests: byte builders for expected records, and save/load runs of a
// SerialArchive over a file in a private temporary directory.
#pragma once

#include "fixtures/serialbytes.h"
#include "fixtures/tempdir.h"
#include "scripting/scriptobject.h"
#include "scripting/scriptrecord.h"
#include "scripting/scriptvalue.h"
#include "utils/serialarchive.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace scripttest {

// Holds a new object (count 1) in a counted pointer that then owns its only reference.
template <typename T> cRefPtr<T> Adopt(T* object) {
  cRefPtr<T> ref = object;
  object->Release();
  return ref;
}

// Plain values, without the constant mark unless asked for.
inline ScriptConstant I(int32_t value, bool mark = false) { return ScriptConstant(value, mark); }
inline ScriptConstant S(const std::string& text) {
  ScriptConstant v;
  v.SetString(text);
  return v;
}
inline ScriptConstant F(float value) {
  ScriptConstant v;
  v.SetFloat(value);
  return v;
}

using fixtures::Bytes;
using fixtures::Str;
using fixtures::U32;

// The ScriptObject part of a record.
inline std::string ObjectPart(int32_t offset, uint32_t kind, const std::string& text = "") {
  return Bytes({1}) + U32(static_cast<uint32_t>(offset)) + U32(kind) + Str(text);
}

using fixtures::ArchiveRunner;

// A plain script object of the tests that counts its destructions; its record is one version
// byte and the ScriptObject part.
class Probe : public ScriptObject {
public:
  inline static int sDestroyed = 0;
  ~Probe() override { ++sDestroyed; }
  std::string GetTypeName() override { return "Probe"; }
  void Serialize(SerialArchive& archive) override {
    SerializeScriptVersion(archive);
    ScriptObject::Serialize(archive);
  }
  cSerializable* CreateInstance() override { return CreateScriptInstance<Probe>(); }
};

} // namespace scripttest
