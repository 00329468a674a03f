// The session message dispatcher: each received session message becomes its effect on this
// computer (the session's tables, the start, pauses, defeats, the end of the game, relation
// tables for the lock step, relays, ping answers) and the events of the script MultiPlayer.scr;
// and the session step of the main loop that feeds it.
#pragma once

#include "platform/net/dptypes.h"
#include "scripting/arrays.h"
#include "scripting/scriptvalue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net {

using platform::net::DPNID;

// One received session message (byte 0 is 4) from the computer whose player id is *sender. The
// handlers may change the payload in place (relays and answers carry the change). A payload
// shorter than its subtype's fields is dropped; on the server the subtypes only its own player
// may send are dropped from anybody else.
void DispatchNetEventsToScript(uint8_t* payload, uint32_t size, const DPNID* sender);

// The chat line and the alliance message, routed by the chat and alliance protocol.
void DispatchChatMessage(uint8_t* payload, uint32_t size, DPNID sender);
void DispatchAllianceMessage(uint8_t* payload, uint32_t size, DPNID sender);

// Values of the events' arguments: an Integer, a String, an Object of the array, and an array
// of Integers of the bytes.
ScriptConstant EventInteger(int32_t value);
ScriptConstant EventText(std::string text);
ScriptConstant EventArray(ScriptNormalArray* array);
cRefPtr<ScriptNormalArray> EventIntegerArray(const uint8_t* bytes, size_t count);

// Calls the function of MultiPlayer.scr (loaded anew) with the values; without the script an
// emergency save and no call. The result read as an integer (0 for a value of no number kind,
// and without the script).
int32_t RaiseScriptEvent(const char* function, const std::vector<ScriptConstant>& values);

// The main loop's network pass: on the server the slot table after joins and leaves, then the
// queued session messages oldest first, the joined and left events, and a lost client session.
// In a pass whose mouse release the papers have still to take, the messages and events wait for
// the next pass, so that the release reaches the buttons the player saw.
void NetSessionStep();
// Ends the program as GameExit does, with a log line: a network game whose session is lost can
// take no further step.
void EndLostGame();

} // namespace net
