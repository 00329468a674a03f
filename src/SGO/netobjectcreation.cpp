// The creation queue: requests queued by this computer, the lists of the step per computer, and
// their execution in one fixed order.
#include "SGO/netobjectcreation.h"

#include "Kelmarod/game.h"
#include "SGO/mapservices.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"

#include <cstdlib>

uint32_t gLocalComputerId = 0;
std::list<cRefPtr<NOC>> gPendingNetCreations;
std::map<uint32_t, std::list<cRefPtr<NOC>>> gNetCreationsByComputer;

cRefPtr<NOC> NetObjectCreateRequest(NetObjectSpec* creator, NetObjectSpec* callback) {
  cRefPtr<NOC> request = AdoptRef(new NOC);
  request->computerId = gLocalComputerId;
  request->tick = gWorld.gameStep;
  request->creator = creator;
  request->callback = callback;
  return request;
}

void QueueNetObjectCreation(NOC* request) {
  if (request != nullptr)
    gPendingNetCreations.emplace_back(request);
}

void WriteNetCreationRequests(uint32_t computerId) {
  if (computerId != gLocalComputerId)
    return;
  gNetCreationsByComputer[computerId] = std::move(gPendingNetCreations);
  gPendingNetCreations.clear();
}

void ExecutePendingNetObjectCreations() {
  // A creation may queue further requests; they belong to the next step.
  std::map<uint32_t, std::list<cRefPtr<NOC>>> step = std::move(gNetCreationsByComputer);
  gNetCreationsByComputer.clear();
  for (auto& [computer, requests] : step)
    for (cRefPtr<NOC>& request : requests) {
      gSyncLog.RecordMark(__FILE__, __LINE__);
      if (!request->creator)
        continue;
      const bool isLocal = request->computerId == gLocalComputerId;
      cUnit* unit = request->creator->Create(request->computerId, isLocal);
      if (request->callback)
        request->callback->OnCreated(isLocal, unit);
    }
}

void RunLocalNetObjectCreations() {
  WriteNetCreationRequests(gLocalComputerId);
  ExecutePendingNetObjectCreations();
}

void CallCreationScript(const std::string& callback, int32_t first, int32_t last) {
  const size_t nameEnd = callback.find(':');
  const std::string scriptName = callback.substr(0, nameEnd);
  std::string function, parameter;
  if (nameEnd != std::string::npos) {
    const size_t functionEnd = callback.find(':', nameEnd + 1);
    function = callback.substr(nameEnd + 1, functionEnd == std::string::npos ? std::string::npos
                                                                             : functionEnd - nameEnd - 1);
    if (functionEnd != std::string::npos)
      parameter = callback.substr(functionEnd + 1);
  }
  cRefPtr<ScriptScript> script = OpenScriptFile(scriptName);
  if (!script) {
    CrashSave();
    return;
  }
  ScriptConstant result;
  ScriptConstant arguments[3] = {ScriptConstant(first, false),
                                 ScriptConstant(static_cast<int32_t>(std::atoi(parameter.c_str())), false),
                                 ScriptConstant(last, false)};
  script->CallFunction(function, &result, arguments);
}

namespace {

// Wraps the creator and its completion in a request and queues it; the caller's references
// go when it returns.
void QueueRequest(NetObjectSpec* creator, NetObjectSpec* completion) {
  cRefPtr<NOC> request = NetObjectCreateRequest(creator, completion);
  QueueNetObjectCreation(request.Get());
}

} // namespace

int32_t NetRequestCreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t a,
                                 uint8_t b, NetObjectSpec* completion) {
  cRefPtr<NCH> creator = AdoptRef(new NCH);
  creator->x = x;
  creator->y = y;
  creator->buildingType = buildingType;
  creator->town = static_cast<uint8_t>(town);
  creator->a = a;
  creator->b = b;
  creator->owner = TownOwnerSlot(town);
  QueueRequest(creator.Get(), completion);
  return 0;
}

int32_t NetRequestNewSoldier(int32_t x, int32_t y, int32_t personType, int32_t owner, uint8_t facing,
                             uint8_t a, uint8_t b, cRefCounted* scriptObject, uint32_t word,
                             NetObjectSpec* completion, bool force, const std::string& name) {
  cRefPtr<NSld> creator = AdoptRef(new NSld);
  creator->x = x;
  creator->y = y;
  creator->personType = personType;
  creator->owner = static_cast<uint8_t>(owner);
  creator->facing = facing;
  creator->a = a;
  creator->b = b;
  creator->scriptObject = scriptObject;
  creator->word = word;
  creator->force = force ? 1 : 0;
  creator->name = name;
  creator->grouping = gGame.UnitCreation;
  if (auto* soldierCallback = dynamic_cast<NetSoldierCallback*>(completion))
    soldierCallback->scriptCallback = name;
  QueueRequest(creator.Get(), completion);
  return 0;
}
