// Construction, destruction and clearing of unit records and their behaviour sub-record, the
// unit kind and the debug description.
#include "SGO/units.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/persontype.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "SGO/soldierchanges.h"
#include "ai/pathpool.h"

#include <cstdio>

uint32_t gSoldierChanges = 0;

const AICommand::ModeRow AICommand::kModeTable[7] = {
    {0, 0, 99999.0f, 99999.0f, 1, 99999.0f, 1, 0, 0, -1},
    {0, 0, 30.0f, 80.0f, 0, 50.0f, 0, 0, 0, -1},
    {1, 0, 4.0f, 40.0f, 0, 5.0f, 0, 0, 0, -1},
    {1, 0, 99999.0f, 30.0f, 0, 50.0f, 0, 0, 0, -1},
    {0, 1, 99999.0f, 40.0f, 0, 40.0f, 0, 0, 0, -1},
    {0, 0, 99999.0f, 40.0f, 0, 30.0f, 0, 1, 0, 0},
    {0, 0, 4.0f, 40.0f, 0, 5.0f, 1, 0, 0, -1},
};

void AICommand::SetMode(uint32_t newMode) {
  mode = newMode;
  if (newMode < 7)
    row = kModeTable[newMode];
  if (unit != nullptr && unit->soldier != nullptr && unit->soldier->OwnerPlayer != gGame.ConsolePlayer)
    row.TargetBuildings = 1;
}

void AICommand::Reset() {
  references[0] = nullptr;
  references[1] = nullptr;
  limit = 16777215.0f;
  name.clear();
  for (auto& pair : pairs)
    pair[0] = pair[1] = 0;
  MicroPassStamp = MicroPassCounter = LastSpellOrderTime = 0;
  orderFlag = 0;
  RestoreUsePolicy = 1;
  SetMode(4);
  target.Reset();
  attackTarget.Reset();
  handleC.Reset();
  lastAttacker.Reset();
  loneHandle.Reset();
  for (TimedInfo* info : {&lastAttack, &recordB, &unseenMelee, &unseenBlocker, &unseenShot})
    info->unit.Reset();
  for (uint8_t& byte : bytes)
    byte = 0;
  attackNoMove = attackByte = 0;
  orderChanged = 0;
}

cUnit::cUnit() {
  commands.level = 0;
  commands.owner = this;
  orders.level = 1;
  orders.owner = this;
  microOp.code = 255;
  behaviour.unit = this;
  behaviour.Reset();
}

cUnit::~cUnit() {
  ClearMembers();
  delete building;
  delete soldier;
  // The slot owns the search object it holds; at exit the pool may already be gone.
  delete pathObject;
}

cSerializable* cUnit::CreateInstance() { return CreateScriptInstance<cUnit>(); }

void cUnit::ClearMembers() {
  membersBuilt = 0;
  ScriptAutomaticBodkable::ClearMembers();
}

void cUnit::Clear() {
  releasedClean = 0;
  flags = 0;
  ClearRestores();
  invulnerable = 0;
  AiDriven = 1;
  // The script properties belong to this life too: a later unit of the slot starts without them.
  properties.clear();
  // The auras and attached affectors belong to this life: a later unit of the slot starts
  // without them.
  affectors.clear();
  deployers.clear();
  // So are the shots attached to it: a shot still naming this list lets go of it, and a later
  // unit of the slot starts with none.
  for (const uint32_t id : attachedShots)
    if (id < static_cast<uint32_t>(cShots::kCapacity) && gWorld.shots.shots[id].attachList == &attachedShots)
      gWorld.shots.shots[id].attachList = nullptr;
  attachedShots.clear();
  delete soldier;
  soldier = nullptr;
  if (building != nullptr) {
    // The building's own handles to this unit must not outlive the slot's life.
    if (building->target.unit == this)
      building->target.Reset();
    delete building;
    building = nullptr;
  }
  UnlinkFromList();
  membersBuilt = 0;
  ReleasePathObject(pathObject);
  visCircleMode = 0;
  for (uint8_t& flag : flags16)
    flag = 0;
  behaviour.Reset();
  route.clear();
  route.shrink_to_fit();
  routePosition = 0;
  routeRemaining = 0;
  foundPath.clear();
  foundPath.shrink_to_fit();
  foundPathPosition = 0;
  foundPathLength = 0;
  commands.Reset();
  orders.Reset();
  pathBudget = 0;
  downed = 0;
  airborne = 0;
  insideHolder = 0;
  summoner.Reset();
  conversionWord = 0;
  lastArrivalTime = 0;
  for (uint32_t& word : serialWords)
    word = 0;
  orderMarker[0] = orderMarker[1] = 0;
  markerWord = 0;
  lastDrawnFrame = 0;
  heldUnits.clear();
  hideOrderLines = 0;
  showBar = 1;
  NewOrderFlag = 0;
  ForgetUnsavedMarks();
}

int32_t cUnit::GetUnitKind() const {
  const cPersonType* row = soldier != nullptr ? soldier->PersonRow : nullptr;
  if (row != nullptr && row->Air_unit == 1)
    return 2;
  if (row != nullptr && row->Smer24 != 0)
    return 1;
  if (building != nullptr)
    return 3;
  const sObjectDefinition* shape = CurrentAnimation();
  if (shape == nullptr)
    return 0;
  // A record without a size covers one cell, as the footprint marks take it.
  return shape->Size_LT <= 1 && shape->Size_RT <= 1 ? 0 : 1;
}

std::string cUnit::DescribeForDebug() const {
  char text[64];
  std::snprintf(text, sizeof text, "Id:%d Addr:%X", static_cast<int32_t>(slotIndex),
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
  std::string line = text;
  if (soldier != nullptr && soldier->PersonRow != nullptr)
    line += " Name:" + soldier->PersonRow->Name;
  return line;
}

void cUnit::UnlinkFromList() {
  NoteSoldierChange();
  if (gWorld.soldierListHead == this)
    gWorld.soldierListHead = nextInList;
  if (gWorld.buildingListHead == this)
    gWorld.buildingListHead = nextInList;
  if (prevInList != nullptr)
    prevInList->nextInList = nextInList;
  if (nextInList != nullptr)
    nextInList->prevInList = prevInList;
  prevInList = nextInList = nullptr;
}
