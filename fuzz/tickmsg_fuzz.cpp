// A whole tick message as one computer's, applied by the lock step on a small world of workers:
// on a server as computer 1's (its unit records and creation block; the lists it may carry are
// not read), and on a client as the server's (the departed and freed lists taken too). The
// sessions are connected to nothing: their sends fail quietly. Whatever arrives, the tick is
// made, only the sender can be marked out of step, the lists keep within their limit and name
// unit slots only, no living unit is left in a slot not its own, and the same message on the
// same world gives the same checksum every time.
#include "fuzzsupport.h"

#include "Kelmarod/game.h"
#include "SGO/netobjectcreation.h"
#include "SGO/sgo.h"
#include "SGO/worldupdate.h"
#include "fixtures/workworld.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/lockstep.h"
#include "net/packets.h"
#include "net/sessionlayer.h"
#include "net/syncstate.h"
#include "utils/appservices.h"

#include <array>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace tickmsg_fuzz {

using namespace net;
using namespace platform::net;

namespace {

constexpr uint32_t kTick = 5;

// Player 1 plays on computer 0, player 2 on computer 1: each has workers, player 1 a storehouse
// too, so that either sender has units its records may name.
std::unique_ptr<fixtures::WorkWorld> MakeWorld() {
  auto world = std::make_unique<fixtures::WorkWorld>(48, 48);
  // As a map load leaves them: every slot unused before.
  for (int32_t slot = 0; slot < cObjekty::kFirstProbeSlot; ++slot)
    gWorld.objekty.units[slot].serial = 1;
  world->map.AddPlayer(2).ComputerId = 1;
  world->Worker(10, 10, 1);
  world->Worker(14, 10, 1);
  world->Worker(20, 20, 2);
  world->Worker(24, 20, 2);
  world->Building(fixtures::WorkWorld::kStoreType, 30, 30);
  // The level start every game goes through, and its clocks from 0.
  gGame.PrepareLevel();
  gGame.Timers.Calendar = gGame.Timers.MsClock = gGame.Timers.GameSecondClock = 0;
  return world;
}

void Join(NetSession& session, uint8_t computer) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  session.OnComputerJoined({kFirstPlayerId + computer, computer, 0, "P"});
}

// A client the transport has told it was accepted as computer 1.
cRefPtr<DirectPlayClient> AcceptedClient() {
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  const std::array<uint8_t, kConnectAnswerSize> answer = BuildConnectAnswer({kConnectAccepted, 1});
  DPNMSG_CONNECT_COMPLETE complete;
  complete.pvApplicationReplyData = answer.data();
  complete.dwApplicationReplyDataSize = static_cast<uint32_t>(answer.size());
  DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_CONNECT_COMPLETE, &complete);
  MOK_FUZZ_CHECK(client->GetLocalComputerId() == 1);
  return client;
}

// One step of the session with the bytes as the sender's message of the last tick; the checksum
// of the tick made.
uint32_t Step(const cRefPtr<NetSession>& session, int32_t sender, const uint8_t* data, size_t size) {
  gSyncLost = 0;
  gSyncLostComputers.clear();
  gTickChecksums.clear();
  gDepartedUnits.clear();
  gFreedSlots.clear();
  gLocalComputerId = session->GetLocalComputerId();
  {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    Join(*session, 0);
    Join(*session, 1);
    session->GameComputers = session->ConnectedComputers;
    NetBuffer& message = session->FindPlayer(sender)->tickMessages[kTick - 1];
    message.data.assign(data, data + size);
  }
  gNetSession = session;
  gWorld.session = session.Get();
  gWorld.gameStep = kTick;
  gGame.LockStepRunning = true;
  gNetTickDue = 1;
  fuzz::RunGuarded([] { NetGameStep(); });
  MOK_FUZZ_CHECK(gWorld.gameStep == kTick + 1);
  MOK_FUZZ_CHECK(gSyncLostComputers.empty() || (gSyncLostComputers.size() == 1 && *gSyncLostComputers.begin() == sender));
  MOK_FUZZ_CHECK(gDepartedUnits.size() <= kStepListLimit && gFreedSlots.size() <= kStepListLimit);
  for (const std::vector<uint16_t>* list : {&gDepartedUnits, &gFreedSlots})
    for (const uint16_t slot : *list)
      MOK_FUZZ_CHECK(slot >= 1 && slot < cObjekty::kFirstProbeSlot);
  for (size_t slot = 0; slot < std::size(gWorld.objekty.units); ++slot) {
    const cUnit& unit = gWorld.objekty.units[slot];
    if (unit.IsAlive())
      MOK_FUZZ_CHECK(unit.slotIndex == slot);
  }
  MOK_FUZZ_CHECK(gTickChecksums.count(static_cast<int32_t>(kTick)) == 1);
  const uint32_t checksum = gTickChecksums[static_cast<int32_t>(kTick)];

  gGame.LockStepRunning = false;
  gNetTickDue = 0;
  gNetSession = nullptr;
  gWorld.session = nullptr;
  gNetCreationsByComputer.clear();
  gPendingNetCreations.clear();
  gWorld.SetIncoming(nullptr, 0);
  return checksum;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  // A script callback that cannot be opened makes an emergency save, which here writes nothing.
  SetEmergencySaver({[] { return true; }, [](const char*) {}});
  // The program's session layer, so that the step records its check points as in a game.
  InstallSessionLayer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192)
    return 0;
  fuzz::SetUp();
  // The exact size, so a reader that strays past the message meets the sanitizer.
  const std::vector<uint8_t> bytes(data, data + size);
  for (int pass = 0; pass < 2; ++pass) {
    uint32_t checksums[2] = {};
    for (uint32_t& checksum : checksums) {
      const std::unique_ptr<fixtures::WorkWorld> world = MakeWorld();
      const cRefPtr<NetSession> session =
          pass == 0 ? cRefPtr<NetSession>(AdoptRef(new DirectPlayServer)) : cRefPtr<NetSession>(AcceptedClient());
      checksum = Step(session, pass == 0 ? 1 : 0, bytes.data(), bytes.size());
      gWorld.ReleaseMessageBuffers();
    }
    MOK_FUZZ_CHECK(checksums[0] == checksums[1]);
  }
  return 0;
}

}  // namespace tickmsg_fuzz
