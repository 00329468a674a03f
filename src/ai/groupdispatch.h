// The tactical group passes of the computer-player tick: the group pass turns the states the
// strategic planner gives its groups into commands and pulls groups home when the enemy is
// strong; the reaction pass answers fighting near a group with a clear-area command; the
// review pass runs the groups' upkeep, learns caution from their damage and removes emptied
// groups, striking with a spell where one was lost.
#pragma once

#include "SGO/mapcoord.h"

#include <cstdint>

class cPlayer;
class cTacticalGroup;

// Every group of every player, in list order.
void AiGroupPass();
// The groups of the player that are not busy clearing an area.
void AiClearAreaReactionPass(cPlayer* player);
// Every group: the player's own run their upkeep; the damage ratios and the emptied groups.
void AiGroupReviewPass(cPlayer* player);
// The player's spell strike at the hostile units around the cell where a group was lost: from
// the last of its type-161 buildings, when the enemy there outweighs its own.
void StrikeAtLostGroup(cPlayer& player, MapCoord centre);

// Appends to the group an open form-up command that gathers a new attack group: new units of the
// player join under a typed join rule until the player's army size is reached, within its
// time-out; the group becomes an attack group.
void AppendAttackGroupForm(cTacticalGroup& group, const cPlayer& player);

// The time-out of a forming group of the target size: the integer part of the exact product
// size x 0.1f x 216000.0f (21600 per unit of size).
uint32_t FormingTimeOut(int32_t targetSize);
