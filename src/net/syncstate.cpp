// The lost-synchronisation state's one definition.
#include "net/syncstate.h"

uint8_t gSyncLost = 0;
std::set<int32_t> gSyncLostComputers;
