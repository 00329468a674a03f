// The pause request and its sending.
#include "net/pauserequest.h"

#include "Kelmarod/game.h"
#include "SGO/sgo.h"
#include "net/netsession.h"
#include "net/packets.h"

namespace net {

std::array<uint8_t, kShortSessionMessageSize> BuildPauseRequest(bool on) {
  std::array<uint8_t, kShortSessionMessageSize> message{};
  message[0] = kPacketSessionMessage;
  message[1] = kSessionPauseRequest;
  message[4] = on ? 0 : 1;
  return message;
}

} // namespace net

void RequestPause(bool on) {
  if (!gWorld.IsNetworkGame()) {
    SetNetworkPause(on);
    return;
  }
  const auto message = net::BuildPauseRequest(on);
  gWorld.session->SendToServer(message.data(), static_cast<uint32_t>(message.size()), net::kSendSession);
}
