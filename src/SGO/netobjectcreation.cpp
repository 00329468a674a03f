// The creation queue: requests queued by this computer, the lists of the step per computer, and
// their execution in one fixed order.
#include "SGO/netobjectcreation.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/mapservices.h"
#include "Kelmarod/upgraderequest.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/sgo.h"
#include "scripting/scriptloader.h"
#include "scripting/scriptscript.h"
#include "scripting/scriptvalue.h"
#include "utils/appservices.h"
#include "utils/dbgsync.h"
#include "utils/log.h"
#include "utils/serialarchive.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>

// Carries requests for new objects from the computer that queued them to the step in which they
// run. A request waits in the pending list until WriteNetCreationRequests puts it into the
// outgoing tick message and moves it to this computer's list for the step. ReadNetCreationRequests
// fills the lists of the other computers from their messages and drops what a computer may not ask
// for. ExecutePendingNetObjectCreations then takes the lists and runs them, so the write and the
// reads have to come first. The queues are globals, and SaveNetCreationQueues stores them in the
// same list format as the message.
uint32_t gLocalComputerId = 0;
std::list<cRefPtr<NOC>> gPendingNetCreations;
std::map<uint32_t, std::list<cRefPtr<NOC>>> gNetCreationsByComputer;

cRefPtr<NOC> NetObjectCreateRequest(NetObjectSpec* creator, NetObjectSpec* callback) {
  cRefPtr<NOC> request = AdoptRef(new NOC);
  // The stamp is a default: QueueNetRequest may put another computer's id over it before the
  // request is queued.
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

std::map<int32_t, cRefPtr<NetObjectSpec>> gNetCreatorKinds;
std::map<int32_t, cRefPtr<NetObjectSpec>> gNetCallbackKinds;

// A class accepted here also needs its prototype in NetCreationReader; with only one of the two,
// ReadObject answers the name with -2.
bool IsCreatorClass(const std::string& name) {
  return name == "NSld" || name == "NCH" || name == "NU" || name == "NW" || name == "NS";
}

bool IsCallbackClass(const std::string& name) { return name == "NHL" || name == "NHV" || name == "NHF"; }

namespace {

bool IsRequestClass(const std::string& name) { return name == "NOC"; }

// An object pointer whose class must be one of the allowed ones: the empty name is none, any
// other class (or one the archive has no prototype of) is damage (-2).
template <typename T> cRefPtr<T> ReadObject(SerialArchive& archive, bool (*allowed)(const std::string&)) {
  std::string name;
  archive.SerializeString(name);
  if (name.empty())
    return nullptr;
  // The name is tested before the lookup, so a registered class in the wrong role fails as well. A
  // request can therefore not sit in a creator's or callback's place, which keeps requests from
  // nesting.
  cSerializable* prototype = allowed(name) ? archive.FindPrototype(name) : nullptr;
  if (prototype == nullptr)
    throw -2;
  cSerializable* object = prototype->CreateInstance();
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) {
    // No counted reference holds the object yet, so the prototype that made it has to destroy it.
    prototype->DestroyInstance(object);
    throw -2;
  }
  // From here the reference owns the object, so a throw while its fields load still releases it.
  cRefPtr<T> held = AdoptRef(typed);
  try {
    object->Serialize(archive);
  } catch (int) {
    // Half-loaded contents are let go before the error travels on; NS, for one, frees its design
    // and target in Clear.
    object->Clear();
    throw;
  }
  return held;
}

void WriteObject(SerialArchive& archive, cSerializable* object) { archive.SerializeObjectPtr(object); }

void WriteRequestObject(SerialArchive& archive, NetObjectSpec* object) {
  // A creator or callback is not a cSerializable by its base class, so Persistent supplies that
  // side of it; a missing one goes out as a null pointer.
  WriteObject(archive, object != nullptr ? &object->Persistent() : nullptr);
}

// The outgoing tick message as an archive's file: the bytes go where the world's message buffer
// makes room for them.
class NetMessageWriteStream final : public SerialFileBuffer {
public:
  uint8_t* Reserve(int32_t n) override {
    // The place holds only until the next reservation, because ReserveMessage may move the whole
    // message into a larger buffer. It returns null when the message would outgrow a 32-bit size.
    uint8_t* place = gWorld.ReserveMessage(n);
    if (place == nullptr)
      throw 0;
    return place;
  }
  void Advance(int32_t n) override { gWorld.CommitMessage(n); }
};

// The incoming tick message as an archive's file: a value the rest of the message cannot hold
// is short data (-1), never read past the message's end.
class NetMessageReadStream final : public SerialFileBuffer {
public:
  uint8_t* Reserve(int32_t n) override {
    int32_t granted = 0;
    const uint8_t* place = gWorld.ReadMessage(n, &granted);
    // With 3 bytes left, a 4-byte value is granted 3 and throws. A read of no bytes passes even at
    // the end of the message, where ReadMessage returns null.
    if (n > 0 && (place == nullptr || granted < n))
      throw -1;
    // A loading archive only reads through the place.
    return const_cast<uint8_t*>(place);
  }
  void Advance(int32_t n) override { gWorld.SkipRead(n); }
  int32_t Remaining() const override {
    // Asking for the largest count makes ReadMessage grant exactly what is left, 0 when there is
    // no message.
    int32_t granted = 0;
    gWorld.ReadMessage(INT_MAX, &granted);
    return granted;
  }
};

SerialArchive& NetCreationWriter() {
  // The stream keeps no position of its own; that lives in gWorld, so one stream and archive serve
  // message after message.
  static NetMessageWriteStream stream;
  static SerialArchive writer(&stream, 0, 0);
  return writer;
}

// The one prototype of each class the tick message may carry, in the order the reader knows them.
SerialArchive& NetCreationReader() {
  static NetMessageReadStream stream;
  static NOC request;
  static NSld soldier;
  static NHL fromHouse;
  static NHV fromScript;
  static NCH building;
  static NHF placed;
  static NU upgrade;
  static NW wall;
  static NS design;
  static SerialArchive reader(&stream, 1, 0);
  // The initializer of a static runs once, so the prototypes are registered on the first call
  // only. They are statics declared before the reader and thus outlive it.
  static const bool registered = [] {
    for (cSerializable* prototype : std::initializer_list<cSerializable*>{
             &request, &soldier, &fromHouse, &fromScript, &building, &placed, &upgrade, &wall, &design})
      reader.RegisterPrototype(prototype);
    return true;
  }();
  (void)registered;
  return reader;
}

// A list of requests: a u32 count and each request as an object pointer.
void SerializeRequestList(SerialArchive& archive, std::list<cRefPtr<NOC>>& requests) {
  // When loading, this size is overwritten by the count from the archive.
  uint32_t count = static_cast<uint32_t>(requests.size());
  archive.SerializeDword(count);
  if (!archive.IsLoading()) {
    for (cRefPtr<NOC>& request : requests)
      WriteObject(archive, request.Get());
    return;
  }
  requests.clear();
  for (uint32_t i = 0; i < count; ++i) {
    cRefPtr<NOC> request = ReadObject<NOC>(archive, IsRequestClass);
    // A creator or callback may be absent, but a list entry may not:
    // ExecutePendingNetObjectCreations dereferences every entry without a test.
    if (!request)
      throw -2;
    requests.push_back(std::move(request));
  }
}

} // namespace

void NOC::Serialize(SerialArchive& archive) {
  SerializeExactVersion(archive, 1);
  archive.SerializeDword(computerId);
  archive.SerializeDword(tick);
  if (!archive.IsLoading()) {
    WriteRequestObject(archive, creator.Get());
    WriteRequestObject(archive, callback.Get());
    return;
  }
  // Both objects are read into locals first, so a throw in the second leaves the request's old
  // creator and callback in place. The computer id and step have already been replaced by then.
  cRefPtr<NetObjectSpec> readCreator = ReadObject<NetObjectSpec>(archive, IsCreatorClass);
  cRefPtr<NetObjectSpec> readCallback = ReadObject<NetObjectSpec>(archive, IsCallbackClass);
  creator = std::move(readCreator);
  callback = std::move(readCallback);
}

void WriteNetCreationRequests(uint32_t computerId) {
  // The bytes are written before the move below, which takes the entries out of the pending list.
  SerializeRequestList(NetCreationWriter(), gPendingNetCreations);
  if (computerId != gLocalComputerId)
    return;
  gNetCreationsByComputer[computerId] = std::move(gPendingNetCreations);
  // A moved-from list is valid but its contents are unspecified, so it is emptied explicitly.
  gPendingNetCreations.clear();
}

namespace {

// True only for a slot in use, not run by the AI, whose computer id lies in 0 to 15, the range
// that fits the four id bits of a network word. A player on computer 3 gives true when asked for
// computer 5 and false for computer 3.
bool PlayerOfAnotherHuman(const cPlayer* player, uint32_t computerId) {
  return player != nullptr && player->InUse && player->AIEnabled == 0 && player->ComputerId >= 0 &&
         player->ComputerId < 16 && static_cast<uint32_t>(player->ComputerId) != computerId;
}

} // namespace

bool PlayedElsewhere(int64_t playerIndex, uint32_t computerId) {
  // The wide parameter keeps an unsigned index such as 0xFFFFFFFF large instead of turning it into
  // -1. Index 0 and indexes past the slots count as nobody else's.
  if (playerIndex <= 0 || playerIndex >= cGame::kPlayerSlots)
    return false;
  return PlayerOfAnotherHuman(gGame.PlayerAt(static_cast<int32_t>(playerIndex)), computerId);
}

bool OwnedElsewhere(const cUnit* unit, uint32_t computerId) {
  return unit != nullptr && PlayerOfAnotherHuman(unit->GetOwner(), computerId);
}

void ReadNetCreationRequests(uint32_t computerId) {
  SerialArchive& reader = NetCreationReader();
  if (computerId == gLocalComputerId)
    return;
  std::list<cRefPtr<NOC>>& requests = gNetCreationsByComputer[computerId];
  // The old list goes before anything is read, and the new one is moved in only after the whole
  // block has been read and filtered, so a throw leaves this list empty.
  requests.clear();
  std::list<cRefPtr<NOC>> read;
  SerializeRequestList(reader, read);
  // A computer speaks only for itself, its players and their units: another request is not
  // carried out, with one line that names the computer.
  read.remove_if([computerId](const cRefPtr<NOC>& request) {
    // The filter runs after the complete block is parsed, so a dropped request does not disturb
    // the read position. In a message from computer 2, a request stamped 1 is dropped, and so is
    // one stamped 2 whose creator or callback does not speak for 2. An absent creator or callback
    // raises no objection.
    const bool own = request->computerId == computerId && (!request->creator || request->creator->SpeaksFor(computerId)) &&
                     (!request->callback || request->callback->SpeaksFor(computerId));
    if (!own)
      LogPrintf("mok.log", "network: creation request %s from computer %u dropped: not its to make\n",
                request->creator ? request->creator->GetTypeName().c_str() : "-", computerId);
    return !own;
  });
  requests = std::move(read);
}

cUnit* ExecuteNetCreation(NOC& request) {
  // The mark comes before the test for a creator, so a request without one is recorded too.
  gSyncLog.RecordMark(__FILE__, __LINE__);
  if (!request.creator)
    return nullptr;
  const bool isLocal = request.computerId == gLocalComputerId;
  cUnit* unit = request.creator->Create(request.computerId, isLocal);
  // The callback also runs when the unit is null, because that is how it learns of a failed
  // creation: NHF then marks the player's building request as refused. A request without a creator
  // never gets this far.
  if (request.callback)
    request.callback->OnCreated(isLocal, unit);
  return unit;
}

void ExecutePendingNetObjectCreations() {
  // A creation may queue further requests; they belong to the next step.
  std::map<uint32_t, std::list<cRefPtr<NOC>>> step = std::move(gNetCreationsByComputer);
  gNetCreationsByComputer.clear();
  // The map walks its keys in ascending order, so computer 0's requests run before computer 1's in
  // whatever order their blocks were read. The local map keeps the requests alive until all have
  // run.
  for (auto& [computer, requests] : step)
    for (cRefPtr<NOC>& request : requests)
      ExecuteNetCreation(*request);
}

void RunLocalNetObjectCreations() {
  // Without this the block of each pass would be appended behind that of the pass before.
  gWorld.ResetOutgoing();
  WriteNetCreationRequests(gLocalComputerId);
  // Returns without reading, since the write has just put the local list in place.
  ReadNetCreationRequests(gLocalComputerId);
  ExecutePendingNetObjectCreations();
}

void RegisterNetCreatorKind(NetObjectSpec* prototype) {
  // A later prototype with the same kind id replaces the earlier one.
  if (prototype != nullptr)
    gNetCreatorKinds[prototype->GetKindId()] = prototype;
}

void RegisterNetCallbackKind(NetObjectSpec* prototype) {
  if (prototype != nullptr)
    gNetCallbackKinds[prototype->GetKindId()] = prototype;
}

namespace {

// Null stands both for "none" and for an unknown kind, so a caller that must tell them apart
// compares the kind with 0 itself, as ReadNetCreationCompact does.
cRefPtr<NetObjectSpec> MakeKind(const std::map<int32_t, cRefPtr<NetObjectSpec>>& kinds, int32_t kind) {
  if (kind == 0)
    return nullptr;
  auto found = kinds.find(kind);
  return found != kinds.end() ? AdoptRef(found->second->Clone()) : nullptr;
}

} // namespace

cRefPtr<NetObjectSpec> MakeNetCreator(int32_t kind) { return MakeKind(gNetCreatorKinds, kind); }
cRefPtr<NetObjectSpec> MakeNetCallback(int32_t kind) { return MakeKind(gNetCallbackKinds, kind); }

void WriteNetCreationCompact(NOC& request, SerialArchive& archive) {
  archive.SerializeDword(request.computerId);
  archive.SerializeDword(request.tick);
  // The kinds go ahead of the fields because the reader must make the objects before it can load
  // them. The cast to a byte holds for the kinds in use, 1 to 5.
  uint8_t creatorKind = request.creator ? static_cast<uint8_t>(request.creator->GetKindId()) : 0;
  uint8_t callbackKind = request.callback ? static_cast<uint8_t>(request.callback->GetKindId()) : 0;
  archive.SerializeByte(creatorKind);
  archive.SerializeByte(callbackKind);
  if (request.creator)
    request.creator->NetSerialize(archive);
  if (request.callback)
    request.callback->NetSerialize(archive);
}

void ReadNetCreationCompact(NOC& request, SerialArchive& archive) {
  archive.SerializeDword(request.computerId);
  archive.SerializeDword(request.tick);
  uint8_t creatorKind = 0, callbackKind = 0;
  archive.SerializeByte(creatorKind);
  archive.SerializeByte(callbackKind);
  cRefPtr<NetObjectSpec> creator = MakeNetCreator(creatorKind);
  cRefPtr<NetObjectSpec> callback = MakeNetCallback(callbackKind);
  // An unknown kind has fields of unknown length, so nothing after it could be read correctly.
  if ((creatorKind != 0 && !creator) || (callbackKind != 0 && !callback))
    throw -2;
  if (creator)
    creator->NetSerialize(archive);
  if (callback)
    callback->NetSerialize(archive);
  // The old references are replaced only once both objects have loaded completely.
  request.creator = std::move(creator);
  request.callback = std::move(callback);
}

void SaveNetCreationQueues(SerialArchive& archive) {
  // An archive that loads needs the prototypes of the request classes registered, or the first
  // request in it throws -2.
  SerializeRequestList(archive, gPendingNetCreations);
  uint32_t computers = static_cast<uint32_t>(gNetCreationsByComputer.size());
  archive.SerializeDword(computers);
  if (!archive.IsLoading()) {
    for (auto& [computer, requests] : gNetCreationsByComputer) {
      // The map's key is const and SerializeDword takes a reference it may change, so a copy is
      // passed.
      uint32_t id = computer;
      archive.SerializeDword(id);
      SerializeRequestList(archive, requests);
    }
    return;
  }
  gNetCreationsByComputer.clear();
  for (uint32_t i = 0; i < computers; ++i) {
    uint32_t id = 0;
    archive.SerializeDword(id);
    std::list<cRefPtr<NOC>> requests;
    SerializeRequestList(archive, requests);
    // If an id occurs twice in the archive, the later list replaces the earlier.
    gNetCreationsByComputer[id] = std::move(requests);
  }
}

// Splits the text at its first two colons and tests the script path and function name; the
// parameter is not looked at. "units/guard-1.scr:OnMade:7" passes, while "a.scr" fails for want of
// a colon and "a.scr:7up" because the function begins with a digit.
bool IsSafeCreationCallback(const std::string& callback) {
  const size_t nameEnd = callback.find(':');
  if (nameEnd == std::string::npos)
    return false;
  const std::string_view script(callback.data(), nameEnd);
  const size_t functionEnd = callback.find(':', nameEnd + 1);
  // In "a.scr:Go:5" the colons are at 5 and 8, giving 8 - 5 - 1 = 2 characters, "Go". Without a
  // second colon the end of the text takes its place.
  const std::string_view function(callback.data() + nameEnd + 1,
                                  (functionEnd == std::string::npos ? callback.size() : functionEnd) - nameEnd - 1);
  // The cast matters because isalnum is undefined for negative values, which a plain char may
  // hold.
  const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  if (function.empty() || std::isdigit(static_cast<unsigned char>(function.front())) != 0)
    return false;
  for (char c : function)
    if (!letter(c))
      return false;
  // Names of letters, digits, '_' and '-' between single slashes, the last one ending ".scr".
  constexpr std::string_view kSuffix = ".scr";
  // A bare ".scr" has no name in front of the suffix and is refused.
  if (script.size() <= kSuffix.size())
    return false;
  // Only the script's side is lowered, so ".SCR" is accepted as well.
  for (size_t i = 0; i < kSuffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(script[script.size() - kSuffix.size() + i])) != kSuffix[i])
      return false;
  // With the suffix cut off, a dot left in the path is refused, which rules out "../a.scr" and
  // also "a.b.scr".
  const std::string_view path = script.substr(0, script.size() - kSuffix.size());
  // True while the current name has no character yet. A slash met in that state means a leading or
  // doubled slash, as in "/a.scr" or "a//b.scr".
  bool atNameStart = true;
  for (char c : path) {
    if (c == '/') {
      if (atNameStart)
        return false;
      atNameStart = true;
    } else if (letter(c) || c == '-') {
      atNameStart = false;
    } else {
      return false;
    }
  }
  // Still true here when the path ends in a slash, as in "a/.scr", where the last name is empty.
  return !atNameStart;
}

void CallCreationScript(const std::string& callback, int32_t first, int32_t last) {
  // A callback that is not a plain script of the script folder and a function name is none.
  if (!IsSafeCreationCallback(callback))
    return;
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
  // "a.scr:Go:5" calls Go(first, 5, last). A missing parameter or one that does not start with a
  // number becomes 0 through atoi. The script's result is not used.
  ScriptConstant arguments[3] = {ScriptConstant(first, false),
                                 ScriptConstant(static_cast<int32_t>(std::atoi(parameter.c_str())), false),
                                 ScriptConstant(last, false)};
  script->CallFunction(function, &result, arguments);
}

// The caller's references to the creator and its completion go when it returns.
void QueueNetRequest(NetObjectSpec* creator, NetObjectSpec* completion, int64_t creatorComputer) {
  cRefPtr<NOC> request = NetObjectCreateRequest(creator, completion);
  // The 64-bit type lets -1 stand beside the full range of 32-bit ids. The id set here decides
  // later whether the creation counts as local and which computer the new unit is stamped with.
  if (creatorComputer >= 0)
    request->computerId = static_cast<uint32_t>(creatorComputer);
  QueueNetObjectCreation(request.Get());
}

int32_t NetRequestCreateBuilding(int32_t x, int32_t y, int32_t buildingType, int32_t town, uint8_t a,
                                 uint8_t b, NetObjectSpec* completion, int64_t creatorComputer) {
  cRefPtr<NCH> creator = AdoptRef(new NCH);
  creator->x = x;
  creator->y = y;
  creator->buildingType = buildingType;
  creator->town = static_cast<uint8_t>(town);
  creator->a = a;
  creator->b = b;
  // The owner is taken when the request is queued and travels with it; NCH::Create tests the
  // placement for that owner and does not ask the town again.
  creator->owner = TownOwnerSlot(town);
  QueueNetRequest(creator.Get(), completion, creatorComputer);
  // The 0 says only that the request is queued; whether a building was made is reported to the
  // completion.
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
  // The switch is captured now because the soldier is made later: NSld::Create sets this value
  // around the creation of the unit and then restores the one it found.
  creator->grouping = gGame.UnitCreation;
  // The cast gives null for an absent completion or one of another kind, and both are left alone.
  // The creator keeps the same text, since it calls the script itself, with zeros, when it finds
  // no free place.
  if (auto* soldierCallback = dynamic_cast<NetSoldierCallback*>(completion))
    soldierCallback->scriptCallback = name;
  QueueNetRequest(creator.Get(), completion);
  return 0;
}
