// The unit record: everything that lives on the map and acts (a person, a building or a plain
// object), with its embedded sub-records. One record per slot of the world's unit table; the
// soldier and building parts hang on it as owned objects. The unit machine, movement, combat
// and persistence come with their own code; this is the record, its construction and Clear.
#pragma once

#include "Kelmarod/restore.h"
#include "SGO/efectsctrl.h"
#include "SGO/mapcoord.h"
#include "SGO/soldierchanges.h"
#include "SGO/unithandle.h"
#include "scripting/bodkable.h"
#include "scripting/scriptvalue.h"

#include <algorithm>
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
class cPlayer;
struct cDamageInfo;
struct sObjectDefinition;

// The number of records of the unit table that saved data may name: slots 0 to 1001 (slot 0
// the null unit, 1000 and 1001 the probe units of the path search).
constexpr int32_t kUnitTableSlots = 1002;
// A unit's footprint list holds at most this many cells.
constexpr int32_t kUnitFootprintCells = 150;

// The sub-cell offset of a unit's picture.
struct UnitShadowableInfo : public cSerializable {
  std::string GetTypeName() override { return "UnitShadowableInfo"; }
  // Version 1, x, y.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitShadowableInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { x = y = 0; }

  int32_t x = 0;
  int32_t y = 0;
};

// The ten scratch words w[0] to w[9] in which a handler keeps its progress between steps: w[0]
// the handler's progress (0 not started), w[2] the idle command's waiting mark, w[9] the ticket
// of the micro-operation the handler waits for.
struct UCISO : public cSerializable {
  std::string GetTypeName() override { return "UCISO"; }
  // Version 1, then the words in the order 0, 1, 2, 4, 3, 5, 6, 7, 8, 9.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UCISO; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { *this = UCISO(); }
  // Copies the ten words.
  void Assign(const UCISO& source) { std::copy(source.w, source.w + 10, w); }

  uint32_t w[10] = {};
};

// One order, command or micro-operation: a code, three arguments and the handler's scratch words.
struct UnitMicroOp : public cSerializable {
  std::string GetTypeName() override { return "UnitMicroOp"; }
  // Version 1, code (1 byte), A, B, C, requeued (4-byte bool), the scratch words embedded.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitMicroOp; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // Code, arguments, requeued and scratch words 0.
  void Clear() override { Set(0, 0, 0, 0); }

  // A new record in place: the code and arguments, requeued 0, scratch words zero.
  void Set(uint8_t newCode, uint32_t a, uint32_t b, uint32_t c);
  // Copies code, arguments, requeued and the scratch words into the destination.
  void CopyTo(UnitMicroOp& destination) const;

  uint8_t code = 0;
  uint32_t argA = 0;
  uint32_t argB = 0;
  uint32_t argC = 0;
  uint8_t requeued = 0;
  UCISO state;
};

struct UnitControlInfo;
// A handler of an order or command: (unit, queue, record, phase 0 run, 1 interrupted,
// 2 discarded); true ends its level's work for this update.
using UnitQueueHandler = bool (*)(cUnit& unit, UnitControlInfo& queue, UnitMicroOp& record, int32_t phase);
// The handler tables by unit kind and code; an empty entry has no handler. The order and command
// code fills them once at start-up.
constexpr int32_t kUnitKinds = 4;
constexpr int32_t kUnitQueueCodes = 31;
extern UnitQueueHandler gUnitCommandTable[kUnitKinds][kUnitQueueCodes];
extern UnitQueueHandler gUnitOrderTable[kUnitKinds][kUnitQueueCodes];

// A queue of orders or commands: the running record and a growable ring of waiting ones, oldest
// at head.
struct UnitControlInfo : public cSerializable {
  UnitControlInfo() = default;
  UnitControlInfo(const UnitControlInfo&) = delete;
  UnitControlInfo& operator=(const UnitControlInfo&) = delete;

  std::string GetTypeName() override { return "UnitControlInfo"; }
  // Version 1, owner slot + 1, running, active, count and the waiting records oldest first, the
  // four flags, level. Loading makes room for count + 3 records with head 0.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new UnitControlInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Reset(); }
  // Flags off, the running record cleared (code, arguments, scratch words), ring freed; level
  // and owner kept.
  void Reset();

  // The waiting record i, 0 the oldest.
  UnitMicroOp& Waiting(int32_t i) { return ring[(head + i) % capacity]; }
  // A new record at the tail (Push2 is the same), or, while immediate, handed to its handler
  // with phase 2 at once; the new count, or the handler's answer.
  int32_t Push(uint8_t code, uint32_t a, uint32_t b, uint32_t c);
  int32_t Push2(uint8_t code, uint32_t a, uint32_t b, uint32_t c) { return Push(code, a, b, c); }
  // The same in front of the oldest.
  int32_t PushInFront(uint8_t code, uint32_t a, uint32_t b, uint32_t c);
  // A copy of the whole record at the tail (or handed on while immediate).
  int32_t Enqueue(const UnitMicroOp& record);
  // A copy at the tail, or in front, whatever immediate says.
  void Append(const UnitMicroOp& record);
  int32_t PushFront(const UnitMicroOp& record);
  // The running record marked requeued and queued again at the back or in front (or handed on
  // while immediate); 0.
  int32_t RequeueRunning();
  int32_t RequeueRunningInFront();
  // Unless locked: the waiting records of a soldier handed to their handlers with phase 2,
  // oldest first; then the queue is empty. The running record stays.
  void AbortAll();
  // The running record while active, else the oldest waiting one; false when neither exists.
  bool GetCurrent(UnitMicroOp& out) const;
  // A running record other than the idle command, or anything waiting.
  bool HasCommands() const { return (active && running.code != 0) || count > 0; }
  int32_t GetUnitKind() const;
  void SetInterrupt(bool value) { interrupt = value ? 1 : 0; }
  uint8_t SetStopIdle(uint8_t value) { return stopIdle = value; }
  uint8_t SetInterruptFlag(uint8_t value) { return interrupt = value; }
  uint8_t SetLocked(uint8_t value) { return locked = value; }
  uint8_t SetImmediate(uint8_t value) { return immediate = value; }
  // Room for n records (0: 5), the waiting ones moved to 0 .. count - 1 in queue order.
  void Grow(int32_t n);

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

private:
  // Makes room for one more record when the ring is full.
  void Reserve();
  int32_t Insert(const UnitMicroOp& record, bool front);
};

// Hands a record to the handler of its queue's table outside the per-step run, with phase 2;
// kind -1 takes the owner's kind. 0 without an owner or a handler.
int32_t DispatchUnitCommand(UnitControlInfo& queue, UnitMicroOp& record, int32_t kind);

// The four micro-operation request slots of a unit.
struct AAOModifA : public cSerializable {
  struct Slot {
    int32_t requestState = 0;
    UnitMicroOp request;
    int32_t requestValue = 0;
  };

  std::string GetTypeName() override { return "AAOModifA"; }
  // Version 1, then per slot the state, the request embedded and the value.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new AAOModifA; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { *this = AAOModifA(); }

  uint32_t lastTick = 0;
  Slot slots[4];
};

// Something that a unit did somewhere at some time.
struct TimedInfo : public cSerializable {
  std::string GetTypeName() override { return "TimedInfo"; }
  // Version 1, the handle, time, cell, word.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new TimedInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { unit.Reset(); }

  uint32_t time = 0;
  UnitHandle unit;
  int32_t cellX = 0;
  int32_t cellY = 0;
  int32_t word = 0;
};

// The computer-player behaviour of a unit, with its behaviour mode.
struct AICommand : public cSerializable {
  // The static row of a behaviour mode.
  struct ModeRow {
    uint8_t GuardPost;
    uint8_t DefendFlag;
    float EngageRange;
    float LeashRange;
    uint8_t SeekAll;
    float AssistRadius;
    uint8_t TargetBuildings;
    uint8_t PursueAssigned;
    uint8_t modeByte;
    int32_t NextMode;
  };
  static const ModeRow kModeTable[7];

  AICommand() = default;
  AICommand(const AICommand&) = delete;
  AICommand& operator=(const AICommand&) = delete;

  std::string GetTypeName() override { return "AICommand"; }
  // Version 1 and the fields in their saved order (PursueAssigned twice, the second read wins); the
  // three words become 0 and the two references are released both ways.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new AICommand; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override { Reset(); }

  // Copies the mode's row; a unit whose soldier part belongs to a player other than the
  // console player gets TargetBuildings set (never cleared here).
  void SetMode(uint32_t newMode);
  void SetOrderFlag(uint8_t b) { orderFlag = b; }
  void SetRestoreUsePolicy(uint32_t v) { RestoreUsePolicy = v; }
  // References released, limit 16777215, name empty, mode 4, every handle emptied, the pairs,
  // words, bytes and flags cleared, setting value 1.
  void Reset();

  uint32_t mode = 0;
  ModeRow row{};
  uint32_t RestoreUsePolicy = 0;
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
  // The patrol flag, the escort flag, and the two drop flags that a dropped soldier keeps
  // until the world update has lifted it to its altitude.
  static constexpr int32_t kPatrolByte = 0;
  static constexpr int32_t kEscortByte = 1;
  static constexpr int32_t kDropByte = 2;
  void SetDropFlags(uint8_t value) { bytes[kDropByte] = bytes[kDropByte + 1] = value; }
  uint8_t bytes[4] = {};
  uint8_t attackNoMove = 0;
  uint8_t attackByte = 0;
  UnitHandle loneHandle;
  int32_t pairs[2][2] = {};
  cUnit* unit = nullptr;
  // The computer player's micro-operations: the tick of the last pass past its throttle, the
  // passes since the last full scan, and the game time of the last spell order it gave.
  uint32_t MicroPassStamp = 0;
  uint32_t MicroPassCounter = 0;
  uint32_t LastSpellOrderTime = 0;
  uint8_t orderChanged = 0;
  std::string name;
  cRefPtr<cRefCounted> references[2];
};

// The script properties of a unit: names to script values, ordered byte by byte.
using UnitPropertyMap = std::map<std::string, ScriptConstant>;

// What the computer player's target choice notes of a unit as seen from the unit scanning it:
// ten 32-bit fields, cleared by the computer-player tick for every unit it collects.
struct TargetDistanceRecord {
  float distance = 0;
  float enemyNetAttack = 0;
  float coefficientA = 0;
  float ownNetAttack = 0;
  float coefficientB = 0;
  float termA = 0;
  float termB = 0;
  uint32_t spare = 0;
  float destinationDistance = 0;
  float filledBy = 0;
};
static_assert(sizeof(TargetDistanceRecord) == 40);

// Bit 0 of cUnit::flags: the unit is alive.
constexpr uint32_t kUnitAlive = 1;
// Bit 1 of cUnit::flags: a building out of sight shows the look it had when it was last seen.
constexpr uint32_t kUnitFrozenLook = 2;

class cTacCmdClearArea;

class cUnit : public ScriptAutomaticBodkable {
public:
  cUnit();
  ~cUnit() override;

  std::string GetTypeName() override { return "cUnit"; }
  // Saves version 7; loads versions 1 to 7, each field from the version that introduced it.
  // A live unit in the slot is removed and released first.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Returns the record to an empty slot: not alive, restores stopped and destroyed, parts
  // destroyed, unlinked from its list,
  // queues, route, behaviour, script properties and the per-life words cleared.
  void Clear() override;
  void ClearMembers() override;
  // Takes the unit out of the soldier or building list it is in (a head moves to the next).
  void UnlinkFromList();

  bool IsAlive() const { return (flags & kUnitAlive) != 0; }
  sObjectDefinition* CurrentAnimation() const { return animationInUse ? *animationInUse : nullptr; }
  void SetMoveParameter(float f) { moveParameter = f; }
  // The kind that chooses the unit's handlers: 2 a flyer, 1 a person type with Smer24, 3 a
  // building, 0 without an animation record or with a 1 x 1 footprint, else 1.
  int32_t GetUnitKind() const;
  // "Id:<slot> Addr:<record address, low 32 bits in hex>", and " Name:" with the person type's
  // name for a soldier.
  std::string DescribeForDebug() const;

  // Occupancy (unitcells.cpp). Mode 1 takes the unit's id off the live occupant of its cells,
  // mode 2 off the remembered occupant, each cell that carried it lowering the matching count.
  void MarkOnMap(int32_t mode);
  // Copies the live contents of the unit's cells on the world's map into what the console
  // player remembers of them (a building: its whole footprint, walked clamped to the map).
  void RefreshFootprintCells();
  // A building's cells remembered and marked explored; nothing for other units.
  void MarkBuildingFootprint();

  // Sight and relations (unitsight.cpp). Moves the unit's circles on the fog grids from the
  // old centre to the new one (reveal) or takes them away; -1 stands for the unit's centre.
  void UpdateSight(bool reveal, int32_t oldX, int32_t oldY, int32_t newX, int32_t newY);
  // Whether the unit's sight counts for the console player.
  bool RelationToConsole() const;
  // Whether the viewer can see this unit.
  bool CanSee(const cUnit& viewer) const;
  // The soldier part's player, else the player of the building part's town, else none.
  cPlayer* GetOwner() const;
  // The size radius that spells and effects use.
  float GetRadius() const;
  // What the unit can attack and what kind of target it is: 1 ground, 2 air, 4 sea.
  uint32_t GetAttackClasses() const;
  int32_t GetTargetClass() const;
  // The larger of the animation record's footprint sides.
  int8_t GetFootprintSize() const;
  // The centre the sight circles use: a building part's position, else the unit's cell.
  void GetCentre(int32_t& x, int32_t& y) const;
  // Bit 0: the command queue, bit 1: the order queue, each aborted and interrupted.
  void AbortQueues(uint32_t mask);
  // Reach (unitreach.cpp): whether the unit can strike the target in melee now, and the
  // direction 0..7 in which the target lies (255 none).
  bool IsInMeleeReach(const cUnit& target, uint8_t& direction) const;
  // Orders (unitorders.cpp): a move order of flags 2, replacing unless the queue is kept, and
  // nothing while the game runs in turns; an order 13 step to the cell.
  bool MoveToCell(int32_t x, int32_t y, int32_t unused, bool keepQueue);
  bool PushStepToCell(int32_t x, int32_t y, int32_t unused);

  // Creation (unitcreate.cpp). The unit's own generator: one step, then the 15-bit draw; n of 0
  // gives 0 without a step.
  int32_t NextRandom();
  int32_t NextRandom(int32_t n) { return n != 0 ? NextRandom() % n : 0; }
  // Wipes what the slot's previous occupant left and raises the serial; seed steps (slot mod
  // 30) for soldiers and buildings, none for plain objects.
  void ResetSlot(int32_t slot, bool soldier, bool stepSeed);
  // A person of a person row in the slot; false (the slot left free) when it cannot stand at
  // the cell or the row is not in the table.
  bool Create(int32_t x, int32_t y, int32_t slot, int32_t personType, int32_t owner, uint8_t dir, uint8_t frame,
              bool noSight, bool heroCheck, cRefCounted* group, int32_t groupTag);
  // A hero of a hero row, rebuilt from its player's stored data when a "HEROn" variable names it.
  bool CreateHero(int32_t x, int32_t y, int32_t slot, int32_t heroRow, int32_t owner, uint8_t dir,
                  uint8_t frame, bool noSight, cRefCounted* group, int32_t groupTag);
  // A building of a building row in the slot, for a town (whose player owns it): its part, its
  // mine, its footprint stamped over what stood there, its sight unless noSight, and, when
  // construct, a building site. The row must be one of the table.
  void CreateBuilding(int32_t x, int32_t y, int32_t slot, int32_t buildingType, int32_t town, bool noSight,
                      bool construct);
  // Auras (unitauras.cpp): the aura of a row of the influence table attached (null for a row
  // outside the table), every aura of an influence id removed, and whether one is there.
  cRefCounted* AttachAura(int32_t influenceRow);
  void RemovePropertyDeployers(int32_t influenceId);
  bool HasPropertyDeployer(int32_t influenceId) const;
  // Buildings that turn into units (buildingconversion.cpp), called on a finished building,
  // which is removed: debris over the footprint's edges and a flying soldier of person type 2
  // (BuildingDestroyedShots) or 21 (BuildingDestroyedShots2) at its centre, or an effect of
  // definition 42 (BuildingDestroyedShots3) or 91 (BuildingDestroyedShots4) at the centre that
  // makes the unit when it ends. A unit without a building part is left alone.
  void BuildingDestroyedShots();
  void BuildingDestroyedShots2();
  void BuildingDestroyedShots3();
  void BuildingDestroyedShots4();
  // Duels (unitduel.cpp): the commands of one staged blow of the attacker at the defender,
  // pushed in front of both command queues.
  static void SetUpDuel(cUnit& attacker, cUnit& defender);
  // Restores (restore.cpp). The list built anew from the restore table (rows of the unit's
  // type whose needs the owner has available), every restore started, every restore stopped
  // and destroyed, and the ready restores of spell or building rows started again.
  void SetupRestores();
  void StartRestores();
  void ClearRestores();
  void RestartSpellRestores();
  void RestartBuildingRestores();
  // A plain map object of an object definition.
  void CreateObject(int32_t x, int32_t y, sObjectDefinition* definition, int32_t slot, uint8_t dir, uint8_t frame);

  // The unit machine (unitmachine.cpp). One world update of the unit; true while it is busy.
  bool Tick();
  // Runs the command level (0) or the order level (1) for this update.
  bool RunCommandLevel(int32_t kind, int32_t level);
  // A request for a micro-operation (code -1 cancels the running one); the new ticket.
  uint32_t PostMicroOp(int32_t code, uint32_t a, uint32_t b, uint32_t c);
  // Replaces the running micro-operation at once (255: none); the ticket unchanged.
  uint32_t SetMicroOpNow(uint8_t code, uint32_t a, uint32_t b, uint32_t c);
  // Whether no micro-operation runs or a later request replaced the one of the ticket.
  bool MicroOpFinished(uint32_t ticket) const { return microOp.code > 254 || microOpSerial != ticket; }
  // Ends the running micro-operation: code 255, arguments, flag and scratch words 0.
  void EndMicroOp();
  // A blocked step or a failed search: blockedFrame gets the drawn frame, blockedStep the game
  // step's stamp (BlockedStepNow).
  void MarkBlocked();
  // The stamp of the current game step as blockedStep holds it (never 0).
  static uint32_t BlockedStepNow();
  // Goes on with a pending path search within this update's budgets.
  void ContinuePathSearch();

  // Script natives of the unit (unitmembers.cpp): the named property map (one argument
  // for GetProperty, two for SetProperty, Integer 0 otherwise), the unit's game timer (or
  // Integer 0), the importance and the sight-circle mode (0 to 2 stored, the value answered;
  // the sight redrawn in every case), and a plain hit of the given amount.
  int32_t NativeGetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetProperty(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetTimer(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetImportance(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetVisCicleMode(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeDamage(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // A move to the cell (Integer 1); death through a killing hit, or with an argument removal at
  // once without dying; the attack-without-moving flag (its value answered).
  int32_t NativeMoveTo(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSmrt(ScriptCallContext* context, ScriptConstant* result,
                     const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetAttackNoMove(ScriptCallContext* context, ScriptConstant* result,
                                const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // The member lookup builds the member map first when membersBuilt is clear: the move, the
  // members of the soldier or building part, then those every unit has.
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;
  void BuildScriptMembers();

  // Damage (unitdamage.cpp). Every hit reaches a unit here: the descriptor's amount against the
  // unit, the statistics, the damage memory, experience, reports and blood; a soldier brought
  // to its death threshold is forced down (command 11). Null: only the threshold test.
  void TakeDamage(cDamageInfo* damage);

  // Dying and removal (unitremove.cpp). Remove takes the unit out of the world (it is dead from
  // then on and its handles stale), with the units it carries; Delete takes it off the
  // remembered layer; Release frees what it holds. The slot is given back later, by the
  // slot-release step.
  void Remove();
  void Delete();
  void Release();

  // Carrying (unitboard.cpp). HoldUnit takes the unit inside this carrier: off the map, out of
  // sight and out of the selection. ReleaseHeldUnit lets one of this carrier's passengers out
  // onto a free cell near it; false when the unit is not aboard or no cell is free.
  void HoldUnit(cUnit& unit);
  bool ReleaseHeldUnit(cUnit& unit);

  // Animation (unitanim.cpp). Picks the definition for the controller's state or the standing
  // one for the facing; the rectangle {0, 0, width, height}, and the frame's picture number when
  // asked.
  void SelectAnimation(int32_t rect[4], int32_t* frameOut = nullptr);
  // The ground picture of a flying soldier: rectangle, picture number and offset, and the
  // definition the picture belongs to when asked.
  void GetDrawFrame(int32_t rect[4], int32_t& frameOut, int32_t offset[2],
                    const sObjectDefinition** definitionOut = nullptr) const;

  uint32_t netWord = 0;
  uint8_t inUse = 0;
  // A client's acknowledgement of the slot's dead unit has gone to the server.
  uint8_t freeAckSent = 0;
  uint8_t creationByte = 0;
  uint32_t randomSeed = 16383;
  uint32_t initialSeed = 16383;
  uint32_t slotIndex = 0;
  uint32_t liveCellCount = 0;
  uint32_t rememberedCellCount = 0;
  // Saved and loaded beside the two cell counts; nothing of the game reads it (it keeps its place
  // in the unit record of the saved game).
  uint32_t cellCountWord = 0;
  uint32_t lastHitFrame = 0;
  // The world update count of the last hit, which the computer player's alarm reads (the frame
  // above is for drawing only).
  uint32_t lastHitUpdate = 0;
  cTacticalGroup* tacticalGroup = nullptr;
  uint32_t visCircleMode = 0;
  std::list<UnitHandle> heldUnits;
  sObjectDefinition* animation = nullptr;
  sObjectDefinition* baseAnimation = nullptr;
  sObjectDefinition** animationInUse = &animation;
  UnitShadowableInfo offsetA;
  UnitShadowableInfo offsetB;
  UnitShadowableInfo* offsetInUse = &offsetA;
  int32_t cellX = 0;
  int32_t cellY = 0;
  // A cell pair saved beside the unit's cell; a person placed from the map's records sets it to 0,
  // nothing else writes or reads it (the computer player's `behaviour.pairX` is another field).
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
  // Saved and loaded with the frames; nothing of the game reads or writes it beyond that.
  uint32_t frameWord = 0;
  uint8_t frameByte = 0;
  uint8_t scaledSight = 0;
  uint8_t downed = 0;
  cGameTimer* timer = nullptr;
  UnitControlInfo commands;
  UnitControlInfo orders;
  UnitMicroOp microOp;
  uint32_t microOpSerial = 0;
  AAOModifA requests;
  // Saved and loaded after the order queue, set to 0 by a creation in the slot; nothing reads it.
  uint32_t pathWord = 0;
  cAStar* pathObject = nullptr;
  uint32_t blockedFrame = 0;
  // The game step (+ 1, 0 for never) of the last blocked step or failed search, which the
  // command level reads to wait before it plans again: the drawn frame count above is the
  // process's own (a menu or a load draws frames without steps), and a decision of the game may
  // not depend on it.
  uint32_t blockedStep = 0;
  uint32_t blockedWords[2] = {};
  float pathBudget = 0;
  uint32_t aiRefreshCounter = 99999;
  UnitPropertyMap properties;
  AICommand behaviour;
  float animationTime = 0;
  void* animationController = nullptr; // one of the person type's ten controllers
  int32_t footprint[kUnitFootprintCells][2] = {};
  uint32_t footprintCount = 0;
  cPrimyLet flight;
  std::vector<uint32_t> attachedShots; // ids of shots; each listed shot points at this list
  uint8_t seen = 0;
  uint32_t visibleFootprintCells = 0;
  uint32_t sightRadius = 0;
  uint32_t sightRadius2 = 0;
  uint8_t spellCastDone = 0;
  cUnit* prevInList = nullptr;
  uint32_t lastDrawnFrame = 0;
  // The index of the unit's entry in the draw list of the current frame; only a hint, taken when
  // that entry's cell and definition are the unit's.
  int32_t drawListSlot = -1;
  uint32_t lastBloodFrame = 0;
  // The game step's stamp (BlockedStepNow) of the unit's last blood, which decides the pause
  // before the next: the blood takes a record of the shot table, which the game's own shots are
  // given from in order, so a pause counted in the process's drawn frames would give the game's
  // shots other records in another process or after a load.
  uint32_t lastBloodStep = 0;
  uint32_t serial = 1;
  // The four words saved after the serial: a creation sets the first two to 0 and clearing the
  // slot all four; nothing of the game reads them.
  uint32_t serialWords[4] = {};
  uint32_t orderMarker[4] = {};
  // Saved and loaded after the properties (from the record's version 2), set to 0 with the order
  // marker when the slot is cleared; nothing reads it.
  uint32_t markerWord = 0;
  // What the fading reads of a listed unit (the list walk, its life, the soldier part and the
  // drawn alpha) shares one cache line. Writes of the soldier part and of the drawn alpha and
  // its target are noted (see NotedField): the fading visits only the units that still fade.
  alignas(64) cUnit* nextInList = nullptr;
  NotedField<cSoldier*> soldier = nullptr; // owned
  uint32_t flags = 0;
  NotedField<float> drawAlphaTarget = 255.0f;
  NotedField<float> drawAlpha = 255.0f;
  uint32_t drawAlphaTime = 0;
  // The fading's last reading of whether the soldier part is invisible, kept while the part and
  // the count of soldier changes are those it was read with (a change of invisibility raises
  // the count); the fading reads the part again only when either moved.
  struct InvisibilityMemo {
    const cSoldier* part = nullptr;
    uint32_t changes = 0;
    bool invisible = false;
  } invisibilityMemo;
  // What the computer player's tick reads of every unit it collects and walks (the collection,
  // the seen-players age and the first tests of the micro-operations, which end there for most
  // units) shares the next cache line: the tick visits every unit in every tick.
  alignas(64) cHouse* building = nullptr; // owned
  uint32_t AiDriven = 1;
  uint32_t importance = 0;
  // The computer player's ticks since it last worked out which players see the unit (the bytes
  // of flags16 by player index).
  int32_t SeenPlayersAge = 0;
  uint8_t lifted = 1;
  // Set while a shot impact throws the unit through the air, cleared when it lands.
  uint8_t airborne = 0;
  // Set by the command machine when an order record starts; the micro-operations clear it.
  uint8_t NewOrderFlag = 0;
  uint8_t insideHolder = 0;
  // The distance record the computer player's target choice fills each tick.
  TargetDistanceRecord targetDistance;
  // What else the target choice reads and marks of every candidate, on the next line: by player
  // index, whether the player sees the unit (the computer player's seen-players bytes); and the
  // target choice's marks, none of them in the unit's saved form (the saved game's continuation
  // keeps them): the bonus the unit has as a target for every friend it attacked (reset when it
  // is listed as an enemy), whether it is in the current pass's enemy list, and the melee
  // scanner that found it next to itself in the current pass.
  alignas(64) uint8_t flags16[16] = {};
  float ThreatBonus = 0;
  uint8_t ListedAsEnemy = 0;
  cUnit* AdjacentScanner = nullptr;
  uint32_t lastArrivalTime = 0;
  uint32_t arrivalWord = 0;
  UnitHandle summoner;
  // 1 once a spell converted or transformed the soldier.
  uint32_t conversionWord = 0;
  int32_t invulnerable = 0;
  float flightRamp = 0;
  float moveParameter = 2000.0f;
  // The move parameter kept while a script's stop mode holds the units (2000, as the parameter,
  // until the first stop saves it).
  float savedMoveParameter = 2000.0f;
  std::list<cRefPtr<cRefCounted>> affectors;
  std::list<cRefPtr<cRefCounted>> deployers;
  // The unit's restores in restore row order; the list owns them.
  std::list<cRefPtr<cRestore>> restores;
  UnitMicroOp forcedCommand;
  uint8_t flags10[10] = {};
  uint32_t orderTargets[4] = {};
  uint8_t firstTick = 1;
  // Set once the unload has emptied the free slot, until a unit is made in it, loaded into it or
  // it is cleared: the next unload has nothing to empty there.
  uint8_t releasedClean = 0;
  uint8_t membersBuilt = 0;
  int32_t syncCounter = 1;
  uint32_t syncWord = 1;
  // The drawing's fade windows in game milliseconds (start, end; equal values: no window) and
  // the darkening a machine shows while the unit update asks for it.
  uint32_t fadeIn[2] = {};
  uint32_t fadeOut[2] = {};
  uint8_t darkened = 0;
  // What a map file gives a unit besides its parts: the sight value, the cell the unit is to
  // move to once the game runs (with its flag), and two bytes the map keeps for it.
  float sightValue = 0;
  int32_t pendingMoveX = 0, pendingMoveY = 0;
  uint8_t pendingMove = 0;
  uint8_t mapByte1 = 0, mapByte2 = 0;
  // The world drawing: a unit whose order lines are hidden still walks its path through its
  // orders; a building shows its hit-point bar only with its show-bar flag.
  uint8_t hideOrderLines = 0;
  uint8_t showBar = 1;
  // A building: the computer player's clear-area command that last chose it as a target; the
  // command clears its marks when it ends. Kept by the saved game's continuation.
  cTacCmdClearArea* clearAreaMark = nullptr;
  // A storehouse or mine: the game-second time at which the computer player last sent its
  // owner's soldiers away from around it. Kept by the saved game's continuation.
  int32_t clearingStamp = 0;
  // The computer player's scratch values of a building, written by its workforce survey: the
  // workers going there, damage over hit points, construction over its length. And a worker's
  // idle point, where the builder assignment leaves it. Kept by the saved game's continuation.
  float AiAssignedWorkers = 0;
  float AiDamageRatio = 0;
  float AiBuildRatio = 0;
  MapCoord AiIdlePoint;
  // The marks above and the target choice's back to those of a fresh slot (a new occupant, a new
  // game).
  void ForgetUnsavedMarks();
  // An empty slot as a fresh process has it: those marks, the generator, the serial and every
  // other field a saved game does not carry (a new game, before a map or a saved game fills it).
  void ForgetSlotState();

private:
  void TakeSoldierDamage(cDamageInfo& damage);
  void TakeBuildingDamage(cDamageInfo& damage);
};

// The handle's unit (UnitHandle::Get), inline for the passes that test many handles a step.
inline cUnit* ResolvedUnit(const UnitHandle& handle) {
  cUnit* unit = handle.unit;
  if (unit == nullptr || unit->serial != handle.serial || !unit->IsAlive())
    return nullptr;
  return unit;
}

// The unit's cell.
inline MapCoord CellOf(const cUnit& unit) { return {unit.cellX, unit.cellY}; }

// The hit points at or below which a soldier goes down: the race's share of its maximum, at
// most half its type's base hit points; machines their own share; flyers and ships 0.
int32_t GetDeathThreshold(const cUnit& unit);

// The free-cell walk of the one-soldier panel: up to n tries of FindFreeCellNear with the running
// row counter, the start stepped south and the counter raised by 2 after each failure; the index
// of the try that found a cell (in out), n when none did, 0 for n below 1.
int32_t WalkGridColumn(int32_t x, int32_t y, int32_t& row, const cUnit& unit, int32_t n, MapCoord& out);
// Whether the console player shares the vision of the player (none: false).
bool ConsoleSharesVisionOf(const cPlayer* owner);
