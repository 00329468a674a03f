// The sending of the pause request.
#include "net/pauserequest.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "net/netsession.h"
#include "net/packets.h"

// Changes the pause state here only outside a network game; otherwise it just sends the request
// and returns without waiting.
void RequestPause(bool on) {
  if (!gWorld.IsNetworkGame()) {
    SetNetworkPause(on);
    return;
  }
  const auto message = net::BuildPauseRequest(on);
  gWorld.session->SendToServer(message.data(), static_cast<uint32_t>(message.size()), net::kSendSession);
}
