// Creation requests: changes that must happen at the same step and in the same order on every
// computer (a new soldier, a new building) are queued as requests, each a creator with an
// optional completion callback, and executed together. A local game runs them once per
// main-loop pass.
#pragma once

#include "utils/refcounted.h"
#include "utils/serializable.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class SerialArchive;
class cUnit;

// The common base of creators and callbacks. Every concrete class is persistent as well: its
// saved form (version byte 1, then its fields) is what the tick message and the game stream
// carry; the compact form of NetSerialize leaves the version out.
class NetObjectSpec : public cRefCounted {
public:
  virtual std::string GetTypeName() const = 0;
  // The number of the class in its role: creators NSld 1, NCH 2, NU 3, NW 4, NS 5; callbacks
  // NHL 1, NHV 2, NHF 3.
  virtual int32_t GetKindId() const = 0;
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
  // Whether the computer that made the request may make it: a computer speaks only for the
  // players it plays and their units (a computer player's, the map's own and a free player's
  // belong to no human's computer and pass).
  virtual bool SpeaksFor(uint32_t computerId) const {
    (void)computerId;
    return true;
  }
  // The compact form's fields, in both directions.
  virtual void NetSerialize(SerialArchive& archive) = 0;
  // A new object of the same class as a fresh instance leaves it, with a count of 1.
  virtual NetObjectSpec* Clone() const = 0;
  // The persistence interface of the object.
  virtual cSerializable& Persistent() = 0;
};

// Whether a player index, or a unit's owner, is a human player that another computer than the
// one given plays (see SpeaksFor).
bool PlayedElsewhere(int64_t playerIndex, uint32_t computerId);
bool OwnedElsewhere(const cUnit* unit, uint32_t computerId);

// The base of the callbacks that finish a new soldier; they carry the script callback that the
// soldier request names.
class NetSoldierCallback : public NetObjectSpec {
public:
  std::string scriptCallback;
};

// A creation request: the computer that made it, the game step it was made in, the creator and
// the callback.
class NOC : public cRefCounted, public cSerializable {
public:
  std::string GetTypeName() override { return "NOC"; }
  // Version byte 1 (another throws -10), the computer id, the step, then the creator and the
  // callback as object pointers (the empty name for none). Loading takes in the creator's place
  // only a creator class and in the callback's only a callback class; anything else, another
  // request included, is damage (-2).
  void Serialize(SerialArchive& archive) override;
  cSerializable* CreateInstance() override { return new NOC; }
  void DestroyInstance(cSerializable* p) override { delete p; }
  void Clear() override {}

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
// Writes this computer's creation block into the outgoing message: the u32 count of the pending
// requests, then each as an object pointer. The local computer's pending requests then become
// its list for the step and the pending list empties.
void WriteNetCreationRequests(uint32_t computerId);
// Reads one other computer's creation block from the incoming message into its list for the
// step (the local computer's list was put in place by the write). A block that runs short
// throws -1, an unknown or misplaced class -2 and another version -10, leaving that computer
// with no requests; a request that names another computer than the message's is dropped.
void ReadNetCreationRequests(uint32_t computerId);
// Runs one request: a check point, the creator (local when the request is this computer's)
// and then the callback with what it made. The creator's result.
cUnit* ExecuteNetCreation(NOC& request);
// Runs every request of the step, by computer id and then in queue order, and empties the lists.
void ExecutePendingNetObjectCreations();
// The step of a local game: the outgoing buffer starts again, the block is written and read as
// computer 0's, and the requests queued so far are executed at once.
void RunLocalNetObjectCreations();

// The classes a creator or a callback may be, by name.
bool IsCreatorClass(const std::string& name);
bool IsCallbackClass(const std::string& name);

// Whether a script callback "script:function:parameter" may be called: a plain ".scr" name
// inside the script folder (letters, digits, '_', '-' and '/' between names, no "..") and a
// function name that is an identifier. Requests come from peers; any other callback is empty.
bool IsSafeCreationCallback(const std::string& callback);

// The compact encoding of requests by kind ids, which the running program does not use.
void RegisterNetCreatorKind(NetObjectSpec* prototype);
void RegisterNetCallbackKind(NetObjectSpec* prototype);
// A new object of the registered kind; null for kind 0 or an unknown kind.
cRefPtr<NetObjectSpec> MakeNetCreator(int32_t kind);
cRefPtr<NetObjectSpec> MakeNetCallback(int32_t kind);
extern std::map<int32_t, cRefPtr<NetObjectSpec>> gNetCreatorKinds;
extern std::map<int32_t, cRefPtr<NetObjectSpec>> gNetCallbackKinds;
// The computer id, the step, the two kinds as bytes (0 for none), then the creator's and the
// callback's compact fields. Reading makes both through the registries (an unknown kind is
// damage, -2) and replaces the request's references.
void WriteNetCreationCompact(NOC& request, SerialArchive& archive);
void ReadNetCreationCompact(NOC& request, SerialArchive& archive);
// Both queues into an archive or back: the pending list as a count and object pointers, then
// the step's lists as a count of computers and per computer its id, a count and the requests.
// Loading empties each queue before it fills it.
void SaveNetCreationQueues(SerialArchive& archive);

// Calls the script callback of a soldier request, "script:function:parameter", with the
// integers (first, parameter, last); a script that cannot be opened makes an emergency save.
void CallCreationScript(const std::string& callback, int32_t first, int32_t last);

// A new request of the creator and its completion (none: null) queued on this computer. The
// request names creatorComputer as the computer that made it; -1 names this computer.
void QueueNetRequest(NetObjectSpec* creator, NetObjectSpec* completion, int64_t creatorComputer = -1);

// Requests of a new building (owner: the town's) and of a new soldier. Both return 0. A building
// asked for by a player's interface names the player's computer as its creator (creatorComputer);
// -1 names this computer.
int32_t NetRequestCreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t a,
                                 uint8_t b, NetObjectSpec* completion, int64_t creatorComputer = -1);
int32_t NetRequestNewSoldier(int32_t x, int32_t y, int32_t personType, int32_t owner, uint8_t facing,
                             uint8_t a, uint8_t b, cRefCounted* scriptObject, uint32_t word,
                             NetObjectSpec* completion, bool force, const std::string& name);
