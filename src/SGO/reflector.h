// Light sources: use-counted objects started by their first user, and the circular reflector
// whose light uncovers the fog around a point that value sources give for the game time.
#pragma once

#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>

// The base of every parameter source: a small array of floats that may depend on the game
// time. Its saved part is one version byte; it cannot be made from saved data itself.
class cParametrSource : public cSerializable, public cRefCounted {
public:
  std::string GetTypeName() override { return "cParametrSource"; }
  // The version byte 1; any other byte read back throws -10.
  void Serialize(SerialArchive& archive) override;
  // None: each concrete source makes its own.
  cSerializable* CreateInstance() override { return nullptr; }
  // Destroys the object through its counted part; nothing for none.
  void DestroyInstance(cSerializable* p) override;
  void Clear() override {}
  // Sets out[0..max) to 0 and fills the first values it holds.
  virtual void GetValues(uint32_t time, int32_t max, float* out) = 0;
  virtual int32_t GetCount() = 0;
  // A new source of the same class with the same contents, held by the one reference it is
  // born with.
  virtual cParametrSource* Clone() = 0;
};

// Always the same values.
class cStaticParametrSource : public cParametrSource {
public:
  static constexpr int32_t kMaxValues = 10;
  std::string GetTypeName() override { return "cStaticParametrSource"; }
  // The base part, a version byte 1, the count and that many floats.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cStaticParametrSource; }
  // The count 0.
  void Clear() override;
  void GetValues(uint32_t time, int32_t max, float* out) override;
  int32_t GetCount() override { return count; }
  cParametrSource* Clone() override;

  int32_t count = 0;
  float values[kMaxValues] = {};
};

// The start values until the start time, the end values from the end time, a straight line
// between.
class cTwoFrameParametrSource : public cParametrSource {
public:
  static constexpr int32_t kMaxValues = 10;
  std::string GetTypeName() override { return "cTwoFrameParametrSource"; }
  // The base part, a version byte 1, the count, that many (start, end) pairs of floats, the
  // start time and the end time.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cTwoFrameParametrSource; }
  // The count and both times 0.
  void Clear() override;
  void GetValues(uint32_t time, int32_t max, float* out) override;
  int32_t GetCount() override { return count; }
  cParametrSource* Clone() override;

  int32_t count = 0;
  float startValues[kMaxValues] = {};
  float endValues[kMaxValues] = {};
  uint32_t startTime = 0;
  uint32_t endTime = 0;
};

// An effect-like object with a use count: the first user starts it.
class cReflector : public cRefCounted {
public:
  static constexpr int32_t kSources = 20;

  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // False when the light has gone out.
  virtual bool Update() = 0;

  bool started = false;
  int32_t users = 0;
  // Source 0 gives the position (x, y in cells), source 1 the radius.
  cRefPtr<cParametrSource> sources[kSources];

protected:
  // The saved part: a version byte 1 (else -10), started as a 4-byte bool, users, the slot count
  // (20; any other count read back fails as damage, -1) and each slot as an object pointer, an
  // empty name for an empty slot. Loading releases the sources first.
  void SerializeReflector(SerialArchive& archive);
  // No users, not started, no sources.
  void ClearReflector();
  void ReleaseSources();
};

// Uses count + 1; the first user starts the object. Start's result, else the new count.
int32_t AddRefAndStart(cReflector& object);
// Update while started; true for an object not started.
bool UpdateIfStarted(cReflector& object);

// A light circle: keeps the fog uncovered over its circle and moves it as its sources change.
class cCircularReflector : public cReflector, public cSerializable {
public:
  std::string GetTypeName() override { return "cCircularReflector"; }
  // A version byte 1, the reflector's part, then the circle: x, y and the radius.
  void Serialize(SerialArchive& archive) override;
  // A new reflector: no sources, not started, no users, no circle.
  cSerializable* CreateInstance() override { return new cCircularReflector; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // The reflector's part cleared, the circle's x and radius 0.
  void Clear() override;
  bool Start() override;
  void Stop() override;
  bool Update() override;

  // The circle uncovered last; radius 0 when none.
  int32_t x = 0;
  int32_t y = 0;
  int32_t r = 0;

private:
  // Position and radius at the current game time.
  void Read(float& px, float& py, float& radius);
  void MoveTo(int32_t nx, int32_t ny, int32_t nr);
};
