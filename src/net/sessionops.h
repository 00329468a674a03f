// The lobby and game operations of the session: player slots, the computer player's slots, the
// start, relations, alliances, state, defeats, the end of the game, pings, chat and kicking.
// Each builds one session message and sends it, or changes the server's tables; those marked
// server answer false on a client and send nothing. They assume a session (gNetSession).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace net {

// Server: starts the game (the lobby closes, computers without a slot are disconnected).
bool NetSendStartGameImpl();
// Takes (or gives up) a slot 1..15 for this computer: a request on a client, the table itself on
// the server, which plays one slot only.
bool NetTakePlayerImpl(int32_t slot, bool take);
// Server: frees slot 1..15, only when the computer player holds it if onlyComputerPlayer.
bool NetRemovePlayerImpl(int32_t slot, bool onlyComputerPlayer);
// Server: gives slot 1..15 to the computer player.
bool NetSetComputerPlayerImpl(int32_t slot);
// Server: asks its own dispatcher to set the relation of a towards b (both 1..15): relation 0
// hostile, 1 neutral, others allied, with the pair's flag, and b towards a when bothWays.
bool NetSetRelationImpl(int32_t a, int32_t b, int32_t relation, int32_t flag, bool bothWays);
// The computer of a player played by a human on the network, or -1.
int32_t NetPlayerIdToComputerIdImpl(int32_t player);
// The first player (1..) played by a human on that computer, or -1.
int32_t NetComputerIdToPlayerIdImpl(int32_t computer);
// Alliance requests to the server: ask, break, answer (accept or refuse) the player's computer.
bool NetCreateAllianceImpl(int32_t player);
bool NetBreakAllianceImpl(int32_t player);
bool NetSendAllianceReplyImpl(int32_t player, bool accept);
// Whether the game's relation of a towards b is allied (both 1..players - 1).
bool NetExistsAllianceImpl(int32_t a, int32_t b);
// This computer's lobby state; sent only when its low byte changed. Always true.
bool NetSetStateImpl(uint32_t state);
// Server: the player is defeated, on every computer.
bool NetPlayerDefeatedImpl(int32_t player);
// Server: a ping with the game's millisecond clock.
bool NetPingImpl();
// Server: the end of the game with the scripts' 16 result words and every player's totals.
bool NetGameFinishedImpl(const std::array<uint32_t, 16>& results);
// Server: the observer message mode, 0 or 1.
bool NetSetObserverMessageModeImpl(int32_t mode);
bool NetGetObserverMessageModeImpl();
// A chat line to the server, which routes it: to everybody, or to the computers whose bytes of
// recipients (16, or null) are not 0. Always true.
bool NetSendMessageImpl(const std::string& text, const uint8_t* recipients, bool toAll);
// Server: disconnects the computer; false for a computer id nobody has.
bool NetKickImpl(int32_t computer);

// Server: sends the slot table and the relations to every computer, itself included.
void BroadcastSlotTable();

} // namespace net
