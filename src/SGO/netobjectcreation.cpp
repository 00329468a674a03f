// The creation queue: requests queued by this computer, the lists of the step per computer, and
// their execution in one fixed order.
#include "SGO/netobjectcreation.h"

#include "SGO/mapservices.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/sgo.h"
#include "utils/dbgsync.h"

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
  creator->owner = gMapServices.townOwner != nullptr ? gMapServices.townOwner(town) : 0;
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
  if (auto* soldierCallback = dynamic_cast<NetSoldierCallback*>(completion))
    soldierCallback->scriptCallback = name;
  QueueRequest(creator.Get(), completion);
  return 0;
}
