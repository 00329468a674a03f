// Creation blocks of a tick message as a peer sends them, read as computer 2's on a small world
// of open ground with a player and a walker, then carried out. A read either fails with one of
// the reading codes (short data -1, a misplaced or unknown class -2, a bad version -10), leaving
// that computer with no requests, or gives requests of computer 2 with creators and callbacks in
// their places, which written again read back to the same bytes. What they make is simulated by
// computer 2. The same input is also read as one request in the compact form.
#include "fuzzsupport.h"

#include "Kelmarod/upgraderequest.h"
#include "SGO/netobjectcreation.h"
#include "SGO/netobjectcreationspeci.h"
#include "SGO/personrecords.h"
#include "SGO/sgo.h"
#include "SGO/units.h"
#include "fixtures/walkworld.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"

#include <initializer_list>
#include <list>
#include <string>

namespace netcreation_fuzz {

namespace {

constexpr uint32_t kSender = 2;
constexpr const char* kCompactInput = "compact.bin";

fixtures::WalkWorld* gWalkWorld = nullptr;
int32_t gFirstFree = 0;

// The block as the incoming message: a tick header, then the bytes.
std::string gMessage;

// Reads the bytes as the sender's block; the code thrown, or 1.
int ReadBlock(const std::string& block) {
  gMessage = std::string(SGO::kTickHeaderBytes, '\0') + block;
  gWorld.SetIncoming(reinterpret_cast<const uint8_t*>(gMessage.data()), static_cast<int32_t>(gMessage.size()));
  try {
    ReadNetCreationRequests(kSender);
  } catch (int code) {
    MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
    return code;
  }
  return 1;
}

// The sender's list written as a block by this computer.
std::string WriteBlock(const std::list<cRefPtr<NOC>>& requests) {
  gPendingNetCreations = requests;
  gWorld.ResetOutgoing();
  gWorld.ReserveMessage(0);
  WriteNetCreationRequests(gLocalComputerId);
  gNetCreationsByComputer.erase(gLocalComputerId);
  return std::string(reinterpret_cast<const char*>(gWorld.outBuffer.get()) + SGO::kTickHeaderBytes,
                     static_cast<size_t>(gWorld.outPosition - SGO::kTickHeaderBytes));
}

// The compact form: a request read from the file, written again and read back alike.
void CompactRoundTrip() {
  cRefPtr<SerialFileBuffer> buffer = new SerialFileBuffer;
  buffer->Release();
  MOK_FUZZ_CHECK(buffer->Open(kCompactInput, 1));
  NOC request;
  bool read = false;
  {
    SerialArchive archive(buffer.Get(), 1, 0);
    try {
      ReadNetCreationCompact(request, archive);
      read = true;
    } catch (int code) {
      MOK_FUZZ_CHECK(code == -1 || code == -2 || code == -10);
    }
  }
  buffer->Close();
  if (!read)
    return;
  const auto save = [](NOC& r) {
    cRefPtr<fuzz::MemorySaveBuffer> out = new fuzz::MemorySaveBuffer;
    out->Release();
    SerialArchive archive(out.Get(), 0, 0);
    WriteNetCreationCompact(r, archive);
    return out->bytes;
  };
  const std::string saved = save(request);
  fuzz::WriteFile(kCompactInput, saved);
  cRefPtr<SerialFileBuffer> again = new SerialFileBuffer;
  again->Release();
  MOK_FUZZ_CHECK(again->Open(kCompactInput, 1));
  NOC reread;
  {
    SerialArchive archive(again.Get(), 1, 0);
    ReadNetCreationCompact(reread, archive);
  }
  again->Close();
  MOK_FUZZ_CHECK(save(reread) == saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  // A script callback that cannot be opened makes an emergency save, which here writes nothing.
  SetEmergencySaver({[] { return true; }, [](const char*) {}});
  gWalkWorld = new fixtures::WalkWorld(48, 48);
  gFirstFree = gWorld.freeSlotCursor;
  for (NetObjectSpec* prototype : std::initializer_list<NetObjectSpec*>{new NSld, new NCH, new NU, new NW, new NS})
    RegisterNetCreatorKind(AdoptRef(prototype).Get());
  for (NetObjectSpec* prototype : std::initializer_list<NetObjectSpec*>{new NHL, new NHV, new NHF})
    RegisterNetCallbackKind(AdoptRef(prototype).Get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  gLocalComputerId = 0;
  const std::string block(reinterpret_cast<const char*>(data), size);
  if (ReadBlock(block) != 1) {
    MOK_FUZZ_CHECK(gNetCreationsByComputer[kSender].empty());
  } else {
    const std::list<cRefPtr<NOC>> requests = gNetCreationsByComputer[kSender];
    for (const cRefPtr<NOC>& r : requests) {
      MOK_FUZZ_CHECK(r && r->computerId == kSender);
      MOK_FUZZ_CHECK(!r->creator || IsCreatorClass(r->creator->GetTypeName()));
      MOK_FUZZ_CHECK(!r->callback || IsCallbackClass(r->callback->GetTypeName()));
    }
    // Written again, the requests read back to the same bytes.
    const std::string written = WriteBlock(requests);
    MOK_FUZZ_CHECK(ReadBlock(written) == 1);
    MOK_FUZZ_CHECK(WriteBlock(gNetCreationsByComputer[kSender]) == written);
    gNetCreationsByComputer[kSender] = requests;
    fuzz::RunGuarded([] { ExecutePendingNetObjectCreations(); });
    MOK_FUZZ_CHECK(gNetCreationsByComputer.empty());
    for (const cUnit& unit : gWorld.objekty.units)
      if (unit.soldier != nullptr && unit.IsAlive() && unit.slotIndex < cObjekty::kFirstProbeSlot)
        MOK_FUZZ_CHECK((unit.netWord >> 28) == kSender);
  }
  gNetCreationsByComputer.clear();
  gPendingNetCreations.clear();
  gWorld.SetIncoming(nullptr, 0);
  gWorld.objekty.RemoveAllUnits();
  gWorld.freeSlotCursor = gFirstFree;
  gGame.Overlay.CommandMode = 0;

  fuzz::WriteFile(kCompactInput, data, size);
  CompactRoundTrip();
  return 0;
}

}  // namespace netcreation_fuzz
