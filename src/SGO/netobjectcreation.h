// Creation requests: changes that must happen at the same step and in the same order on every
// computer (a new soldier, a new building) are queued as requests, each a creator with an
// optional completion callback, and executed together. A local game runs them once per
// main-loop pass.
#pragma once

#include "utils/refcounted.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class cUnit;

// The common base of creators and callbacks.
class NetObjectSpec : public cRefCounted {
public:
  virtual std::string GetTypeName() const = 0;
  // On a creator: makes the object on this computer and returns the unit made, or null.
  virtual cUnit* Create(uint32_t computerId, bool isLocal) {
    (void)computerId;
    (void)isLocal;
    return nullptr;
  }
  // On a callback: finishes the work on the unit made, or reacts to its absence.
  virtual void OnCreated(bool isLocal, cUnit* unit) {
    (void)isLocal;
    (void)unit;
  }
};

// The base of the callbacks that finish a new soldier; they carry the script callback that the
// soldier request names.
class NetSoldierCallback : public NetObjectSpec {
public:
  std::string scriptCallback;
};

// A creation request: the computer that made it, the game step it was made in, the creator and
// the callback.
class NOC : public cRefCounted {
public:
  uint32_t computerId = 0;
  uint32_t tick = 0;
  cRefPtr<NetObjectSpec> creator;
  cRefPtr<NetObjectSpec> callback;
};

// The computer this program plays on; 0 in a local game.
extern uint32_t gLocalComputerId;
// This computer's requests in queue order.
extern std::list<cRefPtr<NOC>> gPendingNetCreations;
// The requests to execute in this step, per computer.
extern std::map<uint32_t, std::list<cRefPtr<NOC>>> gNetCreationsByComputer;

// A new request with a reference count of 1, stamped with the local computer and the game step.
cRefPtr<NOC> NetObjectCreateRequest(NetObjectSpec* creator, NetObjectSpec* callback);
// Appends a counted reference to the pending list.
void QueueNetObjectCreation(NOC* request);
// The local computer's pending requests become its list for this step and the pending list
// empties. The encoding of the list into the tick message comes with the network step.
void WriteNetCreationRequests(uint32_t computerId);
// Runs every request of the step, by computer id and then in queue order, and empties the lists.
void ExecutePendingNetObjectCreations();
// The step of a local game: the requests queued so far are executed at once.
void RunLocalNetObjectCreations();

// Calls the script callback of a soldier request, "script:function:parameter", with the
// integers (first, parameter, last); a script that cannot be opened makes an emergency save.
void CallCreationScript(const std::string& callback, int32_t first, int32_t last);

// Requests of a new building (owner: the town's) and of a new soldier. Both return 0.
int32_t NetRequestCreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t a,
                                 uint8_t b, NetObjectSpec* completion);
int32_t NetRequestNewSoldier(int32_t x, int32_t y, int32_t personType, int32_t owner, uint8_t facing,
                             uint8_t a, uint8_t b, cRefCounted* scriptObject, uint32_t word,
                             NetObjectSpec* completion, bool force, const std::string& name);
