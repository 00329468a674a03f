// Any payload into the session message dispatcher, on a server and on a client session that are
// connected to nothing (their sends fail quietly), with three computers known to each and a game
// of 16 players: from the server's own player and from a client on the server, from the server on
// the client. Whatever arrives, nothing is read or written past the payload, computer ids stay
// within the session's tables, and a message shorter than its subtype's fields changes nothing.
#include "fuzzsupport.h"

#include "Kelmarod/game.h"
#include "Kelmarod/player.h"
#include "SGO/sgo.h"
#include "net/directplayclient.h"
#include "net/directplayserver.h"
#include "net/dispatcher.h"
#include "net/packets.h"
#include "net/sessionmessages.h"

#include <vector>

namespace sessionmsg_fuzz {

using namespace net;
using namespace platform::net;

namespace {

constexpr DPNID kClientPlayer = kFirstPlayerId + 1;

// The game's players as every input starts with them: humans on computers 0 to 2 and the
// computer player.
void ResetPlayers() {
  for (int32_t slot = 1; slot < cGame::kPlayerSlots; ++slot) {
    cPlayer& player = *gGame.Players[slot];
    player.InUse = slot < 12 ? 1 : 0;
    player.AIEnabled = slot % 4 == 3 ? 1 : 0;
    player.ComputerId = slot % 4 == 3 ? 0 : slot % 3;
    player.Defeated = 0;
    player.NatezilSuroviny = player.NatezilZlata = 0;
  }
  gGame.LockStepRunning = false;
}

void Join(NetSession& session, uint8_t computer) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  session.OnComputerJoined({kFirstPlayerId + computer, computer, 0, "P"});
  session.GameComputers = session.ConnectedComputers;
}

void Check(NetSession& session) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  for (const auto& [id, computer] : session.ConnectedComputers)
    MOK_FUZZ_CHECK(id >= 0 && id <= kMaxComputerId);
  for (const NetEventRecord& record : session.PendingRelationTables)
    MOK_FUZZ_CHECK(record.data.size() == 256);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A start directory of its own: every event looks for MultiPlayer.scr there and finds none.
  fuzz::SetUp();
  gGame.PlayerCount = cGame::kPlayerSlots;
  gGame.Players = std::make_unique<cRefPtr<cPlayer>[]>(cGame::kPlayerSlots);
  for (int32_t slot = 0; slot < cGame::kPlayerSlots; ++slot)
    gGame.Players[slot] = AdoptRef(new cPlayer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  cRefPtr<DirectPlayServer> server = AdoptRef(new DirectPlayServer);
  cRefPtr<DirectPlayClient> client = AdoptRef(new DirectPlayClient);
  for (uint8_t computer = 0; computer < 3; ++computer) {
    Join(*server, computer);
    Join(*client, computer);
  }
  const bool wellFormed = IsWellFormedSessionMessage(data, size);
  for (int pass = 0; pass < 3; ++pass) {
    ResetPlayers();
    cRefPtr<NetSession> session = pass < 2 ? cRefPtr<NetSession>(server) : cRefPtr<NetSession>(client);
    gNetSession = session;
    gWorld.session = session.Get();
    // The exact size, so a handler that strays past the payload meets the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    const DPNID sender = pass == 0 ? server->GetLocalPlayerId() : pass == 1 ? kClientPlayer : kFirstPlayerId;
    DispatchNetEventsToScript(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()), &sender);
    Check(*session);
    if (!wellFormed) {
      MOK_FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), data));
      MOK_FUZZ_CHECK(!gGame.LockStepRunning);
    }
  }
  gNetSession = nullptr;
  gWorld.session = nullptr;
  return 0;
}

}  // namespace sessionmsg_fuzz
