// Pause requests: in a local game the pause takes effect at once; in a network game it is a
// session message to the server, and every computer pauses when the server hands it on.
#pragma once

#include "net/sessionmessages.h"

// Pauses (on) or resumes the game: SetNetworkPause outside a network game, else the request
// sent to the server (guaranteed), which pauses nobody until the server hands it on.
void RequestPause(bool on);
