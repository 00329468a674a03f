// Effect definitions and the shot table: every running effect instance (a projectile, an
// explosion, a marker, a trail puff, the body of a dead unit) lives in one record of cShots.
// The definitions are loaded from DATA/efects.dbf; starting, stepping and ending shots come
// with the shot code.
#pragma once

#include "SGO/efectsctrl.h"
#include "SGO/unithandle.h"
#include "SGO/visualcontroler.h"
#include "scripting/scriptvalue.h"
#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct sAnimDefinition;
struct sObjectDefinition;
struct ShotListBlock;
class cGameTimer;

// The source name under which the shot code records its check points.
inline constexpr const char* kEfectsSyncSource = "efects";

// One row of the effect table, slot n holding the row whose Id is n.
struct sEffectDefinition {
  int32_t Id = 0;
  sAnimDefinition* animation = nullptr;
  int32_t Rychlost = 0;
  int32_t Cas = 0;
  int32_t Vrstva = 0;
  int32_t next_id_ef = 0;
  float MizetRychl = 0;
  int32_t Hory_Circl = 0;
  int32_t Doly_Circl = 0;
  int32_t poison = 0;
  float vyska = 0;
  uint8_t loaded = 0;
  uint8_t Strela = 0;
  int32_t circUnitCopy = 0;
  int32_t Circ_strel = 0;
  int32_t Add_id_pol = 0;
  uint8_t Tam_Zpatky = 0;
  uint8_t Odzadu = 0;
  uint8_t Jen_Jednou = 0;
  uint8_t Zustat = 0;
  uint8_t fogFree = 0;
  uint8_t Exploziv = 0;
  int32_t dosah_expl = 0;
  uint8_t turnsToHeading = 0;
  int32_t EACH_A_COU = 0;
  int32_t Circ_unit = 0;
  int32_t traileff = 0;
  uint8_t noenter = 0;
  std::string soundName;
  uint8_t Each_Anim = 0;
  int32_t Alpha = 0;
  int32_t add_Person = 0;
  int32_t add_Build = 0;
  float arcAcceleration = 0;
  cRefPtr<cVisualControler> visualController;
  // The word that the world presets to 1 for definitions 8 to 12 and 25 before the table is
  // loaded.
  int32_t presetWord = 0;
  // Shots of this definition attached to a unit are drawn before the unit's sprite.
  uint8_t drawnUnderUnit = 0;
};

// The 256 effect definitions, slot n holding the row whose Id is n. A slot that no row filled
// stays as constructed.
struct cEfects {
  static constexpr int kCapacity = 256;

  // Fills the slots from the table, once at start-up after the animation table. A row whose id
  // lies outside 0..255 ends the loading (reported to the debugger output); the rows before it
  // stay loaded.
  void LoadAll(const char* fileName);

  sEffectDefinition definitions[kCapacity];
};

// One shot or live effect.
class cShot : public cSerializable {
public:
  cShot();
  ~cShot() override;
  cShot(const cShot&) = delete;
  cShot& operator=(const cShot&) = delete;

  std::string GetTypeName() override { return "cShot"; }
  // The saved form comes with the shot code; until then a shot is not persistent.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cShot; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Drops the timer, releases the action, returns the own fields to their constructed values
  // (links on itself, seed back to its start) and clears the flight. Does not unlink.
  void Clear() override;

  int32_t slot = 0;
  sEffectDefinition* definition = nullptr;
  sObjectDefinition* bodyObject = nullptr;
  int32_t bodyWordA = 0;
  int32_t bodyWordB = 0;
  uint8_t bodyFacing = 0;
  cShot* next = this;
  cShot* prev = this;
  int32_t damage = 0;
  UnitHandle source;
  float originX = -999.0f;
  float originY = -999.0f;
  float originHeight = 0;
  UnitHandle target;
  int32_t ownerIndex = 0;
  cPrimyLet flight;
  std::vector<uint32_t>* attachList = nullptr; // the attached-shot list of a unit
  ShotListBlock* cellBlock = nullptr;
  int32_t frame = 0;
  uint8_t backwards = 0;
  uint8_t followTerrain = 0;
  int32_t tag = 0;
  int32_t stepCount = 0;
  cGameTimer* timer = nullptr;
  float alpha = 0;
  uint8_t fogShade = 0;
  float tintR = 0;
  float tintG = 0;
  float tintB = 0;
  float tintA = 0;
  int32_t drawMode = 0;
  int32_t layer = 0;
  cRefPtr<cActionControler> action;
  uint8_t visible = 1;
  uint8_t alwaysVisible = 0;
  std::list<cRefPtr<cRefCounted>> deployers;
  int32_t seed = 16383;
  int32_t seedStart = 16383;
  int32_t thingDamage = 0;
  // The world drawing: a shot lying on a cell under an object is drawn before the object, and a
  // shot is drawn at most once in a frame (the display's frame counter when it last was).
  uint8_t underObjects = 0;
  uint32_t lastDrawnFrame = 0;

private:
  void ResetOwnFields();
};

// The shot table: record 0 is never a shot but the head of the circular list of active records.
class cShots : public cSerializable {
public:
  static constexpr int kCapacity = 2048;

  std::string GetTypeName() override { return "cShots"; }
  // The saved form comes with the shot code; until then the table is not persistent.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cShots; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Frees every record and empties the active list.
  void Clear() override;

  cShot shots[kCapacity];
  int32_t count = 0;
};
