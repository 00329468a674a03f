// The persistence interface: the five operations through which the serialisation archive
// names, writes, reads, creates and destroys an object.
#pragma once

#include <string>

class SerialArchive;

// In a reference-counted persistent class this is the second base, right after cRefCounted;
// a persistent class without a count has it as its first base.
class cSerializable {
public:
  virtual ~cSerializable() = default;
  // The class name: the type tag in saved data and the key of the prototype registry.
  virtual std::string GetTypeName() = 0;
  // Loads or saves, as the archive's direction says.
  virtual void Serialize(SerialArchive& archive) = 0;
  // A new default instance of the receiver's concrete class.
  virtual cSerializable* CreateInstance() = 0;
  // Destroys the object whose interface is p (null does nothing); the receiver is not used.
  virtual void DestroyInstance(cSerializable* p) = 0;
  // Drops what the object holds before it is destroyed or loaded again.
  virtual void Clear() = 0;
};
