// The visual controllers that draw live shots and effects, one shared instance of each class
// held by the effect definitions. Each is a persistent class with a type tag and a version
// byte; Draw draws its shot on the display's back buffer.
#pragma once

#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <string>

class cShot;
class SerialArchive;

// The interface: no fields of its own.
class cVisualControler : public cRefCounted, public cSerializable {
public:
  // Draws the shot on the world view.
  virtual void Draw(cShot& shot) = 0;

  // One version byte 1; another value read throws -10.
  void Serialize(SerialArchive& archive) override;
  void Clear() override {}
};

// A standing or moving effect sprite with the shot's body object.
class cDefaultVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cDefaultVC"; }
  cSerializable* CreateInstance() override { return new cDefaultVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// A rotated missile sprite.
class cDefaultShotVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cDefaultShotVC"; }
  cSerializable* CreateInstance() override { return new cDefaultShotVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// The drops of the fire rain.
class cOhnivyDestVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cOhnivyDestVC"; }
  cSerializable* CreateInstance() override { return new cOhnivyDestVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// An arrow stretched between the previous and the current position.
class cArrowVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cArrowVC"; }
  cSerializable* CreateInstance() override { return new cArrowVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// An unscaled, unrotated missile with alpha blending.
class cTorpedoVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cTorpedoVC"; }
  cSerializable* CreateInstance() override { return new cTorpedoVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// A rocket whose frame follows its direction of travel on screen.
class cRachejtleVC : public cVisualControler {
public:
  void Draw(cShot& shot) override;
  std::string GetTypeName() override { return "cRachejtleVC"; }
  cSerializable* CreateInstance() override { return new cRachejtleVC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
};

// Registers one prototype of each of the six classes.
void RegisterVisualControlerPrototypes(SerialArchive& archive);
