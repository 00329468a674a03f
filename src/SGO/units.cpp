// Construction, destruction and clearing of unit records and their behaviour sub-record.
#include "SGO/units.h"

#include "Kelmarod/game.h"
#include "Kelmarod/house.h"
#include "Kelmarod/soldier.h"
#include "SGO/sgo.h"
#include "ai/pathpool.h"

uint32_t gUnitHandleSerial = 1;

const AICommand::ModeRow AICommand::kModeTable[7] = {
    {0, 0, 99999.0f, 99999.0f, 1, 99999.0f, 1, 0, 0, -1},
    {0, 0, 30.0f, 80.0f, 0, 50.0f, 0, 0, 0, -1},
    {1, 0, 4.0f, 40.0f, 0, 5.0f, 0, 0, 0, -1},
    {1, 0, 99999.0f, 30.0f, 0, 50.0f, 0, 0, 0, -1},
    {0, 1, 99999.0f, 40.0f, 0, 40.0f, 0, 0, 0, -1},
    {0, 0, 99999.0f, 40.0f, 0, 30.0f, 0, 1, 0, 0},
    {0, 0, 4.0f, 40.0f, 0, 5.0f, 1, 0, 0, -1},
};

void UnitControlInfo::Reset() {
  active = interrupt = stopIdle = locked = immediate = 0;
  running.code = 0;
  running.argA = running.argB = running.argC = 0;
  ring.reset();
  capacity = head = count = 0;
}

void AICommand::SetMode(uint32_t newMode) {
  mode = newMode;
  if (newMode < 7)
    row = kModeTable[newMode];
  if (unit != nullptr && unit->soldier != nullptr && unit->soldier->OwnerPlayer != gGame.ConsolePlayer)
    row.foreign = 1;
}

void AICommand::Reset() {
  references[0] = nullptr;
  references[1] = nullptr;
  limit = 16777215.0f;
  name.clear();
  for (auto& pair : pairs)
    pair[0] = pair[1] = 0;
  for (uint32_t& word : words)
    word = 0;
  orderFlag = 0;
  settingValue = 1;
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

void cUnit::Serialize(SerialArchive&) {
  // The unit's saved form comes with the unit code.
  throw -10;
}

cSerializable* cUnit::CreateInstance() { return CreateScriptInstance<cUnit>(); }

void cUnit::ClearMembers() {
  membersBuilt = 0;
  ScriptAutomaticBodkable::ClearMembers();
}

void cUnit::Clear() {
  flags = 0;
  invulnerable = 0;
  aiEnabled = 1;
  cUnit*& soldierHead = gWorld.soldierListHead;
  cUnit*& buildingHead = gWorld.buildingListHead;
  if (soldierHead == this)
    soldierHead = nextInList;
  if (buildingHead == this)
    buildingHead = nextInList;
  delete soldier;
  soldier = nullptr;
  if (building != nullptr) {
    // The building's own handles to this unit must not outlive the slot's life.
    if (building->target.unit == this)
      building->target.Reset();
    delete building;
    building = nullptr;
  }
  if (prevInList != nullptr)
    prevInList->nextInList = nextInList;
  if (nextInList != nullptr)
    nextInList->prevInList = prevInList;
  prevInList = nextInList = nullptr;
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
  insideHolder = 0;
  summoner.Reset();
  lastArrivalTime = 0;
  for (uint32_t& word : serialWords)
    word = 0;
  orderMarker[0] = orderMarker[1] = 0;
  markerWord = 0;
  lastDrawnFrame = 0;
  heldUnits.clear();
}
