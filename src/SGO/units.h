// The unit record: everything that lives on the map and acts (a person, a building or a plain
// object), with its embedded sub-records. One record per slot of the world's unit table; the
// soldier and building parts hang on it as owned objects. The unit machine, movement, combat
// and persistence come with their own code; this is the record, its construction and Clear.
#pragma once

#include "SGO/efectsctrl.h"
#include "SGO/unithandle.h"
#include "scripting/bodkable.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cHouse;
class cSoldier;
class cGameTimer;
class cTacticalGroup;
class cAStar;
struct sObjectDefinition;

// The sub-cell offset of a unit's picture.
struct UnitShadowableInfo {
  int32_t x = 0;
  int32_t y = 0;
};

// The ten scratch words in which a handler keeps its progress between steps.
struct UCISO {
  uint32_t w[10] = {};
};

// One order, command or micro-operation.
struct UnitMicroOp {
  uint8_t code = 0;
  uint32_t argA = 0;
  uint32_t argB = 0;
  uint32_t argC = 0;
  uint8_t requeued = 0;
  UCISO state;

  void Clear() { *this = UnitMicroOp(); }
};

// A queue of orders or commands: the running record and a growable ring of waiting ones.
struct UnitControlInfo {
  uint8_t active = 0;
  UnitMicroOp running;
  std::unique_ptr<UnitMicroOp[]> ring;
  int32_t capacity = 0;
  int32_t head = 0;
  int32_t count = 0;
  uint8_t interrupt = 0;
  uint8_t stopIdle = 0;
  uint8_t locked = 0;
  uint8_t immediate = 0;
  uint32_t level = 0; // 0 command queue, 1 order queue
  cUnit* owner = nullptr;

  // The persistence Clear: flags off, running code and arguments 0, ring freed; level and
  // owner kept.
  void Reset();
};

// The four micro-operation request slots of a unit.
struct AAOModifA {
  struct Slot {
    int32_t requestState = 0;
    UnitMicroOp request;
    int32_t requestValue = 0;
  };
  uint32_t lastTick = 0;
  Slot slots[4];

  void Clear() { *this = AAOModifA(); }
};

// Something that a unit did somewhere at some time.
struct TimedInfo {
  uint32_t time = 0;
  UnitHandle unit;
  int32_t cellX = 0;
  int32_t cellY = 0;
  int32_t word = 0;
};

// The computer-player behaviour of a unit, with its behaviour mode.
struct AICommand {
  // The static row of a behaviour mode.
  struct ModeRow {
    uint8_t modeFlagA;
    uint8_t modeFlagB;
    float modeRange1;
    float modeRange2;
    uint8_t modeFlagC;
    float modeRange3;
    uint8_t foreign;
    uint8_t modeFlagD;
    uint8_t modeByte;
    int32_t modeValue;
  };
  static const ModeRow kModeTable[7];

  uint32_t mode = 0;
  ModeRow row{};
  uint32_t settingValue = 0;
  float limit = 0;
  uint8_t orderFlag = 0;
  int32_t pairX = 0, pairY = 0;
  UnitHandle target;
  UnitHandle attackTarget;
  UnitHandle handleC;
  UnitHandle lastAttacker;
  TimedInfo lastAttack;
  TimedInfo recordB;
  TimedInfo unseenMelee;
  TimedInfo unseenBlocker;
  TimedInfo unseenShot;
  uint8_t bytes[4] = {};
  uint8_t attackNoMove = 0;
  uint8_t attackByte = 0;
  UnitHandle loneHandle;
  int32_t pairs[2][2] = {};
  cUnit* unit = nullptr;
  uint32_t words[3] = {};
  uint8_t orderChanged = 0;
  std::string name;
  cRefPtr<cRefCounted> references[2];

  // Copies the mode's row; a unit whose soldier part belongs to a player other than the
  // console player gets foreign set (never cleared here).
  void SetMode(uint32_t newMode);
  void SetOrderFlag(uint8_t b) { orderFlag = b; }
  void SetSettingValue(uint32_t v) { settingValue = v; }
  // References released, limit 16777215, name empty, mode 4, every handle emptied, the pairs,
  // words, bytes and flags cleared, setting value 1.
  void Reset();
};

// The script properties of a unit: names to script values, ordered byte by byte.
using UnitPropertyMap = std::map<std::string, ScriptConstant>;

// The serial counter of unit handles; a saved map being read sets it back to 1.
extern uint32_t gUnitHandleSerial;

// Bit 0 of cUnit::flags: the unit is alive.
constexpr uint32_t kUnitAlive = 1;
// Bit 1 of cUnit::flags: a building out of sight shows the look it had when it was last seen.
constexpr uint32_t kUnitFrozenLook = 2;

class cUnit : public ScriptAutomaticBodkable {
public:
  cUnit();
  ~cUnit() override;

  std::string GetTypeName() override { return "cUnit"; }
  // The saved form comes with the unit code; until then a unit is not persistent.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Returns the record to an empty slot: not alive, parts destroyed, unlinked from its list,
  // queues, route, behaviour and the per-life words cleared.
  void Clear() override;
  void ClearMembers() override;

  bool IsAlive() const { return (flags & kUnitAlive) != 0; }
  sObjectDefinition* CurrentAnimation() const { return animationInUse ? *animationInUse : nullptr; }
  void SetMoveParameter(float f) { moveParameter = f; }
  // Copies the live contents of the unit's cells on the world's map into what the console
  // player remembers of them (a building: its whole footprint, walked clamped to the map).
  void RefreshFootprintCells();

  uint32_t netWord = 0;
  uint8_t inUse = 0;
  uint8_t creationByte = 0;
  uint32_t randomSeed = 16383;
  uint32_t initialSeed = 16383;
  uint32_t flags = 0;
  uint32_t slotIndex = 0;
  uint32_t liveCellCount = 0;
  uint32_t rememberedCellCount = 0;
  uint32_t cellCountWord = 0;
  uint32_t lastHitFrame = 0;
  cTacticalGroup* tacticalGroup = nullptr;
  uint32_t visCircleMode = 0;
  uint8_t insideHolder = 0;
  std::list<UnitHandle> heldUnits;
  sObjectDefinition* animation = nullptr;
  sObjectDefinition* baseAnimation = nullptr;
  sObjectDefinition** animationInUse = &animation;
  UnitShadowableInfo offsetA;
  UnitShadowableInfo offsetB;
  UnitShadowableInfo* offsetInUse = &offsetA;
  int32_t cellX = 0;
  int32_t cellY = 0;
  int32_t pairX = 0, pairY = 0;
  int32_t finalGoalX = 0;
  int32_t finalGoalY = 0;
  uint8_t direction = 0;
  uint8_t prevDirection = 0;
  uint8_t directionByte = 0;
  uint32_t reloadCountdown = 0;
  // The route being walked: step directions ended by 255, the index of the next one, the steps
  // left.
  uint32_t routeState = 0;
  std::vector<uint8_t> route;
  uint32_t routePosition = 0;
  int32_t routeRemaining = 0;
  // The result of the last path search.
  uint32_t searchState = 0;
  std::vector<uint8_t> foundPath;
  uint32_t foundPathPosition = 0;
  int32_t foundPathLength = 0;
  int32_t foundPathGoalX = 0;
  int32_t foundPathGoalY = 0;
  uint8_t frame = 0;
  uint8_t prevFrame = 0;
  uint32_t frameWord = 0;
  uint8_t frameByte = 0;
  uint8_t scaledSight = 0;
  uint8_t downed = 0;
  cGameTimer* timer = nullptr;
  std::list<cRefPtr<cRefCounted>> references;
  UnitControlInfo commands;
  UnitControlInfo orders;
  UnitMicroOp microOp;
  uint32_t microOpSerial = 0;
  AAOModifA requests;
  uint32_t pathWord = 0;
  cAStar* pathObject = nullptr;
  uint32_t blockedFrame = 0;
  uint32_t blockedWords[2] = {};
  float pathBudget = 0;
  uint8_t flags16[16] = {};
  uint32_t aiRefreshCounter = 99999;
  UnitPropertyMap properties;
  AICommand behaviour;
  float animationTime = 0;
  void* animationController = nullptr; // one of the person type's ten controllers
  int32_t footprint[150][2] = {};
  uint32_t footprintCount = 0;
  cHouse* building = nullptr;  // owned
  cSoldier* soldier = nullptr; // owned
  cPrimyLet flight;
  uint8_t lifted = 1;
  std::list<uint32_t> attachedShots;
  uint8_t seen = 0;
  uint32_t visibleFootprintCells = 0;
  uint32_t sightRadius = 0;
  uint32_t sightRadius2 = 0;
  uint8_t spellCastDone = 0;
  cUnit* nextInList = nullptr;
  cUnit* prevInList = nullptr;
  uint32_t lastDrawnFrame = 0;
  // The index of the unit's entry in the draw list of the current frame; only a hint, taken when
  // that entry's cell and definition are the unit's.
  int32_t drawListSlot = -1;
  uint32_t lastBloodFrame = 0;
  uint32_t serial = 1;
  uint32_t serialWords[4] = {};
  uint32_t orderMarker[4] = {};
  uint32_t markerWord = 0;
  float drawAlphaTarget = 255.0f;
  float drawAlpha = 255.0f;
  uint32_t drawAlphaTime = 0;
  uint32_t lastArrivalTime = 0;
  uint32_t arrivalWord = 0;
  UnitHandle summoner;
  int32_t invulnerable = 0;
  uint32_t aiEnabled = 1;
  uint32_t importance = 0;
  float flightRamp = 0;
  float moveParameter = 2000.0f;
  float moveFloat = 2000.0f;
  std::list<cRefPtr<cRefCounted>> affectors;
  std::list<cRefPtr<cRefCounted>> deployers;
  UnitMicroOp forcedCommand;
  uint8_t flags10[10] = {};
  uint32_t orderTargets[4] = {};
  uint8_t firstTick = 1;
  uint8_t tickByte = 0;
  uint8_t membersBuilt = 0;
  int32_t syncCounter = 1;
  uint32_t syncWord = 1;
};
