// The console player: the player who plays at this computer. The game object chooses it when a
// map is loaded; the world and the units read it through here.
#pragma once

class cPlayer;

extern cPlayer* gConsolePlayer;
