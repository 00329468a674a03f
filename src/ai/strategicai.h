// The strategic planner of the computer player. Each call plans for one player and runs one of
// three passes, in the rotation military (0), economy (1), production (2); a pass acts only
// through unit orders, production, research, building requests and the tactical groups.
#pragma once

class cPlayer;

// One planner call for the player, from the computer-player tick: nothing for a player this
// computer does not simulate, an inactive one, or one that waits for its requested building;
// else the upkeep (the unit limit, the heavy-loss flag, the soldiers cleared away from the
// storehouses and mines before an economy pass, the expired tactical records), then the pass
// that the player's PlannerPass names, for a computer player with a race.
void StrategicAi(cPlayer* player);

// Pass 0: the strength of the enemies and of the own groups, the places worth attacking (enemy
// bases, mine sites, places where the player was attacked) and defending (the defence records),
// the states and objectives of the player's groups, and one new attack group per town of the
// player when none of its groups is gathering. Ends with PlannerPass 1.
void RunMilitaryPass(cPlayer& player);
