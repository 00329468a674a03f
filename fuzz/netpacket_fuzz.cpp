// The transports' handlers on any payload from a peer: the input goes to a client and to a
// server as the layer's receive record (and as connect data and a connect answer), after a
// few computers have joined. Whatever arrives, no computer id beyond 15 is filed, no computer
// holds more than its share of ticks, and nothing is read past the payload.
#include "fuzzsupport.h"

#include "net/directplayclient.h"
#include "net/directplayserver.h"

#include <vector>

namespace netpacket_fuzz {

using namespace net;
using namespace platform::net;

namespace {

void Feed(NetSession& session, PFNDPNMESSAGEHANDLER handler, const std::vector<uint8_t>& bytes, DPNID sender) {
  DPNMSG_RECEIVE receive;
  receive.dpnidSender = sender;
  receive.pReceiveData = bytes.data();
  receive.dwReceiveDataSize = static_cast<uint32_t>(bytes.size());
  handler(&session, DPN_MSGID_RECEIVE, &receive);
}

void CheckComputers(NetSession& session) {
  std::lock_guard<std::recursive_mutex> hold(session.Lock());
  for (const auto& [id, computer] : session.ConnectedComputers) {
    MOK_FUZZ_CHECK(id >= 0 && id <= kMaxComputerId);
    MOK_FUZZ_CHECK(computer->tickMessages.size() <= NetComputer::kMaxStoredTicks);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LeaveCrashesToTheFuzzer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16))
    return 0;
  // The exact size, so a reader that strays past the payload meets the sanitizer.
  const std::vector<uint8_t> bytes(data, data + size);

  cRefPtr<DirectPlayClient> client(new DirectPlayClient);
  client->Release();
  cRefPtr<DirectPlayServer> server(new DirectPlayServer);
  server->Release();
  {
    std::lock_guard<std::recursive_mutex> hold(server->Lock());
    server->mFreeComputerIds = {1, 2, 3};
  }
  for (uint32_t i = 0; i < 3; ++i) {
    const auto joined = BuildPlayerJoined({kFirstPlayerId + i, static_cast<uint8_t>(i), 0, "P"});
    Feed(*client, &DirectPlayClient::MessageHandler, std::vector<uint8_t>(joined.begin(), joined.end()), kFirstPlayerId);
    DPNMSG_CREATE_PLAYER create;
    create.dpnidPlayer = kFirstPlayerId + i;
    create.pvPlayerContext = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    DirectPlayServer::MessageHandler(server.Get(), DPN_MSGID_CREATE_PLAYER, &create);
  }

  Feed(*client, &DirectPlayClient::MessageHandler, bytes, kFirstPlayerId);
  Feed(*server, &DirectPlayServer::MessageHandler, bytes, kFirstPlayerId + 1);

  DPNMSG_INDICATE_CONNECT indicate;
  indicate.pvUserConnectData = bytes.empty() ? nullptr : bytes.data();
  indicate.dwUserConnectDataSize = static_cast<uint32_t>(bytes.size());
  DirectPlayServer::MessageHandler(server.Get(), DPN_MSGID_INDICATE_CONNECT, &indicate);
  DPNMSG_RETURN_BUFFER giveBack;
  giveBack.pvBuffer = indicate.pvReplyData;
  DirectPlayServer::MessageHandler(server.Get(), DPN_MSGID_RETURN_BUFFER, &giveBack);

  DPNMSG_CONNECT_COMPLETE complete;
  complete.pvApplicationReplyData = bytes.empty() ? nullptr : bytes.data();
  complete.dwApplicationReplyDataSize = static_cast<uint32_t>(bytes.size());
  DirectPlayClient::MessageHandler(client.Get(), DPN_MSGID_CONNECT_COMPLETE, &complete);
  const uint8_t id = client->GetLocalComputerId();
  MOK_FUZZ_CHECK(id <= kMaxComputerId);

  CheckComputers(*client);
  CheckComputers(*server);
  return 0;
}

}  // namespace netpacket_fuzz
