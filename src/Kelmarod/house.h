// The building part of a unit: building type, town, construction and health state, production
// queue, rally point and the soldiers tied to it; construction, the refresh after every change,
// change of type, the saved form, the door and exit cells, person production (production.cpp)
// and the script members (buildingmembers.cpp). Damage, fires and the explosion are in
// housedamage.cpp.
#pragma once

#include "SGO/mapcoord.h"
#include "SGO/unithandle.h"
#include "scripting/bodkable.h"
#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <string>

class cBuildingType;
class cGameTimer;
class cPlayer;
class cShot;
class cSoldier;
class cTown;
class cUnit;

// The construction and health state of a building; record 1 of a house is the state as the
// console player last saw it.
class HouseInfo : public cSerializable {
public:
  std::string GetTypeName() override { return "HouseInfo"; }
  // Version 2 (1 and 2 read, else -10): progress byte, damage, counter, both hit-point fields,
  // mana, maximum mana, the accumulator's bits, town id + 1, and from version 2 the mark (-1
  // for version 1). An unknown town fails the load (-10).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new HouseInfo; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  // No town, mark -1.
  void Clear() override;

  uint8_t buildPercent = 0;
  cTown* town = nullptr;
  int32_t damage = 0;
  int32_t buildCounter = 0;
  int32_t maxHitPoints = 0;
  int32_t hitPoints = 0;
  int32_t mana = 0;
  int32_t maxMana = 0;
  int32_t mark = -1;
  float hitPointsAccum = 0;
};

class cHouse : public ScriptAutomaticBodkable {
public:
  cHouse();
  ~cHouse() override;
  // Records come from a pool of their own (see RecordPool).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  std::string GetTypeName() override { return "cHouse"; }
  // Version 3 (1 to 3 read, else -10). A building type or unit slot the game does not have
  // fails the load (-10); a group member beyond the unit table loads empty.
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override;
  // Both info records cleared, town reference and group released, type, unit, commander and
  // group members forgotten, exploded and both flags false.
  void Clear() override;
  void ClearMembers() override;

  // The owner: the player of the live record's town; none without one.
  cPlayer* Owner() const;

  // Construction. The start turns the building into a site (counter 1); a step adds 60 to the
  // counter of an unfinished building and grows its hit points with it; the refresh picks the
  // picture and sight for the progress and, once finished, does the work of a finished
  // building (production blocks, barracks persons, restores, the completion report).
  void StartConstruction();
  void ConstructionStep();
  void UpdateBuilding(bool quiet);
  // Turns the building into another type (a row of the building table; an unknown row changes
  // nothing), keeping its health ratio; a finished building stays finished.
  void ChangeType(int32_t typeId);
  // Completes construction at once; the hit points stay as they are.
  void FinishConstruction();

  // Damage (housedamage.cpp). A negative amount repairs; the damage stays within 0 and the
  // maximum hit points, the fires follow it (one per 60 points), and full damage explodes the
  // building unless the death is quiet. Type 89 takes nothing. A new fire takes over the flight
  // of the shot that hit, when there is one.
  void DamageBuilding(int32_t amount, bool quietDeath, cShot* hitShot);
  // Once: the owner's losses, the soldiers inside removed, debris, fragments and sounds over the
  // footprint, the building taken off the map and its unit removed, and a ruin. The building
  // part may be freed by the removal.
  void ExplodeBuilding();

  // Doors and exits (doors.cpp). The door cell on the footprint's edge and the front cell d
  // steps outward (d 0 means 3); false when no face has a door, the door then the last cell
  // tried. The exits are three cells in front of the door; the random exit one of them.
  bool GetDoorCell(int32_t personType, MapCoord& door, MapCoord& front, int32_t d) const;
  bool GetExitCells(int32_t personType, MapCoord& door, MapCoord (&exits)[3], int32_t d) const;
  bool GetRandomExitCell(int32_t personType, MapCoord& door, MapCoord& exit, int32_t d) const;

  // Person production (production.cpp). The front of the queue is in production; its timer sits
  // in the unit's timer slot, marked kProductionMarker. Setting the queue keeps the running
  // production when the new first entry is the front, and restarts it otherwise; a foreign timer
  // in the slot is stopped after an emergency save.
  static constexpr uint32_t kProductionMarker = 0x87654321u;
  void SetProductionQueue(std::list<int32_t>& entries);
  // Whether the unit's timer slot holds a production timer.
  bool HasProductionTimer() const;
  // 0 free, 1 not enough housing, 2 the owner's unit limit; housing and population -1 are
  // computed from the owner. 0 as well without a production timer, town or owner.
  int32_t GetProductionBlock(int32_t housing, int32_t population) const;
  // Pauses the production timer under a block (telling the console player once per block with
  // report 3 or 16) and resumes it when the block clears.
  void UpdateProductionBlock(int32_t housing, int32_t population);

  cBuildingType* buildingType = nullptr;
  cUnit* unit = nullptr;
  int32_t tag = 0;
  int32_t money = 0;
  int32_t rawMaterial = 0;
  int32_t stockStep = 0;
  int32_t mineRecord = 0;
  int32_t rallyPoint[2] = {};
  UnitHandle target;
  cRefPtr<cRefCounted> group;
  bool exploded = false;
  int32_t position[2] = {};
  int32_t cornerWest[2] = {};
  int32_t cornerEast[2] = {};
  int32_t cornerNorth[2] = {};
  HouseInfo info[2];
  HouseInfo* currentInfo = &info[0];
  cSoldier* myGroup[12] = {};
  cSoldier* commander = nullptr;
  std::list<int32_t> productionQueue;
  int32_t lastCreated = 0;
  int32_t lastWorkerVisit = 0;
  bool completionReported = false;
  bool membersRegistered = false;
  cRefPtr<ScriptObject> townRef;

  // The member lookup fills the member map first when it is empty (after creation, loading, a
  // change of type or a forced completion).
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;
  // Empties the member map and registers the building's members, bound to its type row, race
  // row, unit and itself as they are now.
  void RegisterMembers();

  // The building's natives (buildingmembers.cpp): a hero at the door, the commander, selection,
  // the soldiers of the group, the commander's escape, change of type, the rally point or its
  // picking, the town, the owner, the type row and forced completion.
  int32_t NativeNewVelitel(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeVelitel(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSelectUnit(ScriptCallContext* context, ScriptConstant* result,
                           const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetSoldierInMyGroup(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetSoldierInMyGroup(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeVelitelEscape(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeChangeBuild(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetTarget(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetTown(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetTown(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetPlayer(ScriptCallContext* context, ScriptConstant* result,
                          const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetBuild(ScriptCallContext* context, ScriptConstant* result,
                         const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeDokonciBudovu(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // Vybuch: the explosion; no result.
  int32_t NativeVybuch(ScriptCallContext* context, ScriptConstant* result,
                       const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  // The production natives of the building's members: NewUnit, SetProductionQuene and
  // GetProductionQuene.
  int32_t NativeNewUnit(ScriptCallContext* context, ScriptConstant* result,
                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSetProductionQuene(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeGetProductionQuene(ScriptCallContext* context, ScriptConstant* result,
                                   const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

  // A new production timer for the person type, in the unit's timer slot.
  void StartProductionTimer(int32_t personType);

private:
  // Stops whatever timer the slot holds (a foreign one after an emergency save) and empties it.
  void StopSlotTimer();

  // The end of a change of type or a forced completion: the refresh, the sight drawn anew,
  // the members and the world's view.
  void RefreshAfterChange();
};

// Whether a mine building can take workers: alive, not destroyed, of a mine type (kind bit 1 a
// raw-material mine on thing 233, else bit 0 a money mine on thing 232) standing on that thing,
// and finished when finishedRequired.
bool IsMineWorkable(const cUnit* unit, bool finishedRequired);
// A live mine building that is not destroyed, finished or not, on its deposit or not.
bool MineHasFreePlace(const cUnit* unit);
// A live mine building, not destroyed, whose cell no longer holds its deposit thing.
bool MineIsExhausted(const cUnit* unit);
// What the building's deposit still holds: its first amount, else its second; 0 for a unit that
// is no building or a building without a deposit.
int32_t GetMineRemaining(const cUnit* unit);

// A building makes one person of the type at its door (a 1 x 1 person) or at a free cell near
// it, through a creation request with its walking record; nothing when no cell is free or the
// building has no owner. Only the computer that simulates the building asks, so that every
// production makes one person in a network game. The building's group is let go. Always 0.
int32_t CreatePerson(cUnit& building, int32_t personType);
