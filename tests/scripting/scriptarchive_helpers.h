// Helpers of the script tests: byte builders for expected records, and save/load runs of a
// SerialArchive over a file in a private temporary directory.
#pragma once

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

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

inline std::string U32(uint32_t v) {
  return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

// An archive string: u32 length, the characters, a zero byte.
inline std::string Str(const std::string& text) {
  return U32(static_cast<uint32_t>(text.size())) + text + std::string(1, '\0');
}

// The ScriptObject part of a record.
inline std::string ObjectPart(int32_t offset, uint32_t kind, const std::string& text = "") {
  return Bytes({1}) + U32(static_cast<uint32_t>(offset)) + U32(kind) + Str(text);
}

// Runs passes over saving and loading archives on a file of a private temporary directory.
class ArchiveRunner {
public:
  // Runs the function on a saving archive and returns the bytes written.
  template <typename F> std::string Save(F pass) {
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    EXPECT_TRUE(buffer->Open("out.bin", 0));
    {
      SerialArchive archive(buffer.Get(), 0, 0);
      pass(archive);
    }
    buffer->Close();
    return mDir.ReadFile("out.bin");
  }

  // Runs the function on a loading archive over the bytes, with the prototypes registered
  // first; returns the integer thrown, or 1 when nothing was thrown.
  template <typename F>
  int Load(const std::string& bytes, const std::vector<cSerializable*>& prototypes, F pass) {
    mDir.WriteFile("in.bin", bytes);
    cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
    buffer->Release();
    EXPECT_TRUE(buffer->Open("in.bin", 1));
    int result = 1;
    {
      SerialArchive archive(buffer.Get(), 1, 0);
      for (cSerializable* prototype : prototypes)
        archive.RegisterPrototype(prototype);
      try {
        pass(archive);
      } catch (int code) {
        result = code;
      }
    }
    buffer->Close();
    return result;
  }

private:
  fixtures::TempDirectory mDir;
};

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
