// Pause requests: in a local game the pause takes effect at once; in a network game it is a
// session message to the server, and every computer pauses when the server relays it.
#pragma once

#include <array>
#include <cstdint>

namespace net {

// Session messages: category 4, the subtype at byte 1; the short form is 16 bytes.
inline constexpr uint8_t kSessionPauseRequest = 6;
inline constexpr size_t kShortSessionMessageSize = 16;

// The pause request: byte 4 is 0 to ask for the pause and 1 to ask to resume.
std::array<uint8_t, kShortSessionMessageSize> BuildPauseRequest(bool on);

} // namespace net

// Pauses (on) or resumes the game: SetNetworkPause outside a network game, else the request
// sent to the server (guaranteed), which pauses nobody until the server hands it on.
void RequestPause(bool on);
