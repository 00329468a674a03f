// Animation keys of named objects read from VRML97 text: the cycle interval of each object's
// time sensor and the timed positions of its position interpolator, sampled by interpolation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "utils/refcounted.h"

// One timed position.
struct MotionKey {
  float time = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// The animation of one object: its name, the cycle interval of its time sensor (as written in
// the file, 1.0 when it has none) and its position keys in the order of the file.
class MotionPath : public cRefCounted {
public:
  MotionPath() = default;
  MotionPath(const MotionPath&) = delete;
  MotionPath& operator=(const MotionPath&) = delete;
  MotionPath(MotionPath&&) = default;
  MotionPath& operator=(MotionPath&&) = default;

  const std::string& Name() const { return mName; }
  void SetName(std::string name) { mName = std::move(name); }
  float CycleInterval() const { return mCycleInterval; }
  void SetCycleInterval(float seconds) { mCycleInterval = seconds; }

  int32_t KeyCount() const { return mKeyCount; }
  // Null when the path has no keys.
  const MotionKey* Keys() const { return mKeys.get(); }
  MotionKey& Key(int32_t index) { return mKeys[static_cast<size_t>(index)]; }
  const MotionKey& Key(int32_t index) const { return mKeys[static_cast<size_t>(index)]; }
  // Replaces the keys by count keys with every field 0 (none for a count of 0 or less).
  void AllocateKeys(int32_t count);

  // The position at time t, the keys taken as sorted by time: all zeros without keys; the first
  // or the last key as stored outside their span; else the key found by binary search, or the
  // interpolation between the two keys around t.
  MotionKey Sample(float t) const;
  // The linear interpolation at t between keys a and b; a key index outside the keys gives the
  // first or the last key instead.
  MotionKey Interpolate(int32_t a, int32_t b, float t) const;

private:
  std::string mName;
  float mCycleInterval = 1.0f;
  int32_t mKeyCount = 0;
  std::unique_ptr<MotionKey[]> mKeys;
};

// What ExtractVrmlNode takes from the text around a marker.
struct VrmlNode {
  std::string name;           // the run of non-blanks right before the marker
  std::string body;           // the text between the node's braces, nested braces included
  const char* next = nullptr; // just past the closing brace, or the end of the text
};

// Reads the node whose marker stands at `marker` inside the zero-terminated `text`: the name
// before the marker (never reaching before the start of the text) and the body of the first
// brace pair after it. An unclosed body runs to the end of the text.
VrmlNode ExtractVrmlNode(const char* text, const char* marker);

// The paths of all objects of a VRML text, by object name. The set owns its paths.
class MotionPathSet {
public:
  // Reads every "-TIMER TimeSensor" node and then every "-POS-INTERP PositionInterpolator" node
  // of the text, each into the entry of its object; a later node for the same object overwrites
  // what it sets. A null text reads nothing.
  void Parse(const char* text);

  // The path of the object, or null.
  MotionPath* Find(const std::string& name);
  const MotionPath* Find(const std::string& name) const;

  const std::map<std::string, MotionPath>& Paths() const { return mPaths; }

private:
  MotionPath& Entry(const std::string& name);

  std::map<std::string, MotionPath> mPaths;
};
