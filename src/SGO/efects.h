// Effect definitions and the shot table: every running effect instance (a projectile, an
// explosion, a marker, a trail puff, the body of a dead unit) lives in one record of cShots.
// The definitions are loaded from DATA/efects.dbf (efects.cpp); the table's starts, copies,
// removals and saved form are in shots.cpp.
#pragma once

#include "Kelmarod/gtimer.h"
#include "SGO/efectsctrl.h"
#include "SGO/unithandle.h"
#include "SGO/visualcontroler.h"
#include "scripting/scriptvalue.h"
#include "utils/refcounted.h"
#include "utils/lazyarray.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct sAnimDefinition;
struct sObjectDefinition;
struct ShotListBlock;
class cUnit;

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

  // Ends the record at once: its action, deployers and controller go, it leaves its cell's
  // list, its unit's attach list and the active list, its timer stops and its slot is free.
  void Remove();
  // Whether the record is as Remove leaves it, so that a Remove would change nothing. Inline:
  // every unload asks it of all 2,048 records.
  bool Removed() const {
    return slot == 0 && next == this && prev == this && !action && deployers.empty() && !flight.controller &&
           cellBlock == nullptr && attachList == nullptr && !timer;
  }
  // Draws the record through its definition's visual controller when the local player may see
  // it: through fog when it is fog-free and visible, or always visible, else where the
  // visibility grid marks its cell.
  void Draw();
  // Whether the unit sees the record: the local player's soldiers and buildings by the
  // visibility grid, the others by twice their daylight-scaled sight.
  bool IsSeenByUnit(const cUnit& unit) const;
  // A new step timer ("ShotTest" on the millisecond clock) of the period, carrying the slot;
  // the one the record had stops.
  void StartTimer(int32_t period);

  std::string GetTypeName() override { return "cShot"; }
  // Version 1 and the fields in their saved order. Loading refuses (-1) indexes outside their
  // tables, gives a loaded timer the record's slot and starts the record's generator and step
  // count afresh; the attach list is not saved and loads empty.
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
  // Counted, so that stopping it stays safe after the timer list has let it go.
  cRefPtr<cGameTimer> timer;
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
  static constexpr int32_t kFreshSeed = 16383;
  int32_t seed = kFreshSeed;
  int32_t seedStart = kFreshSeed;
  int32_t thingDamage = 0;
  // The world drawing: a shot lying on a cell under an object is drawn before the object, and a
  // shot is drawn at most once in a frame (the display's frame counter when it last was).
  uint8_t underObjects = 0;
  uint32_t lastDrawnFrame = 0;

private:
  friend class cShots;
  void ResetOwnFields();
  // The record's index in its table, fixed when the table is made; not saved.
  int32_t tableIndex = 0;
};

// The shot table: record 0 is never a shot but the head of the circular list of active records.
class cShots : public cSerializable {
public:
  static constexpr int kCapacity = 2048;

  cShots();

  // Starting a shot of an effect definition (0..255; null for any other id or a full table,
  // which the debugger output reports). The normal form: from cell (x, y) toward the target,
  // projectiles on a normal track with the four drawing offsets, the draw flag making the
  // sprite follow the terrain, layer -1 taking the definition's Vrstva.
  cShot* AddShot(int32_t x, int32_t y, int32_t definition, int32_t targetX, int32_t targetY, int32_t offsetX0,
                 int32_t offsetY0, int32_t offsetX1, int32_t offsetY1, uint8_t drawFlag, int32_t layer,
                 int32_t thingDamage);
  // The ballistic form: projectiles on an arc from the start height to the target height.
  cShot* AddShot(float x, float y, int32_t definition, float targetX, float targetY, float startHeight,
                 float targetHeight, int32_t arcValue, int32_t thingDamage);
  // The falling form: straight down from the start height (arg5 the target height, arg6 the
  // drawing offset of the fall).
  cShot* AddShot(float x, float y, int32_t definition, float startHeight, float arg5, int32_t arg6,
                 int32_t thingDamage);
  // The orbiting form: around the unit at the radius (-1: the definition's Circ_unit).
  cShot* AddShot(cUnit* unit, int32_t definition, int32_t radius);
  // A still shot that this computer alone shows (the interface's markers, a script's effect):
  // the normal form at the cell aimed at itself, both offset pairs (offsetX, offsetY), made with
  // the game's local timer mark, so that its timers stay out of the shared game's, and in the
  // last free record rather than the first, so that the shared game's shots take the same
  // records on every computer of a network game.
  cShot* AddOwnShot(int32_t x, int32_t y, int32_t definition, int32_t layer, int32_t offsetX = 0,
                    int32_t offsetY = 0);
  // A copy of the record in a free slot (a trail), joining the source's attach list; null when
  // the table is full or the record has no definition of the table.
  cShot* CloneShot(const cShot& source);
  // One step of the shot in the slot, as its timer fires (shotstep.cpp): the fades, the flight
  // with its hit of a unit or the ground, the area property, the action, the trail puff, the
  // animation with the definitions' frame actions and its wrap. A slot outside the table or
  // a free record only counts the step.
  void ProcessShot(int32_t slot);
  // Ends the shot in the slot (shotend.cpp): its follow-up effect starts where it was, then a
  // staying definition keeps the record (its timer stopped unless it fades) and answers minus
  // the follow-up's slot; any other is removed, runs its impact action and answers the
  // follow-up's slot (0 for none). A slot that holds no shot answers 0.
  int32_t EndShot(int32_t slot);
  // Removes all records and empties the active list.
  void RemoveAll();
  // The first active record whose flight lies on the cell; null when none.
  cShot* FindAtCell(int32_t x, int32_t y);

  std::string GetTypeName() override { return "cShots"; }
  // Version 1, the record count 2048 and every record; a load links the used records at the
  // head of the active list in ascending slot order and refuses (-1) any other count.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new cShots; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // The same as RemoveAll.
  void Clear() override;

  // Made at its first use, each record numbered with its index.
  LazyArray<cShot, kCapacity> shots{&NumberRecords};

private:
  // Set while AddOwnShot takes its record.
  bool takingOwnRecord = false;
  static void NumberRecords(cShot* shots);
  // The first free record from slot 1 (with takingOwnRecord the last one) with its own fields
  // reset, or null when all are used.
  cShot* TakeFreeRecord();
  // Steps 1 to 6 of every start: the record of a free slot, linked, with its timer and its
  // animation, alpha and flight scale set; null (reported) when the table is full.
  cShot* StartRecord(int32_t definition, bool scaledPeriod);
  // What every start but the orbiting one ends with: terrain circles, the sound and the layer.
  void FinishStart(cShot& shot, int32_t layer);
  void LinkAtHead(cShot& shot);
  // What a trail copy and a follow-up take over of the record they come from.
  static void CopyShotState(cShot& copy, const cShot& source);
  // The frame actions of the step (shotstep.cpp).
  void RunFrameActions(cShot& shot);
  void StartTowerShot(cShot& shot);
  void Quake(cShot& shot);
  // The follow-up of an ending record in a free slot; 0 when none was made.
  int32_t StartFollowUp(cShot& ending);
};

