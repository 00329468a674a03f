// Pieces of the computer player's production pass: the priority of an upgrade for research,
// the key in which the person types are served, and the upkeep of the per-class and per-type
// production counts.
#pragma once

#include <cstdint>

class cUpgradeType;

// The research priority of an upgrade: fixed bands for the upgrades and spells the computer
// player wants most, then items, persons and the other spells, each band with a draw of the
// shared generator; an upgrade of none of them is worth its attack and defence bonus, at least 1.
int32_t RateUpgradePriority(const cUpgradeType& upgrade);

// The order in which the person types are served, highest first: their demand, then the class
// with the fewest persons ordered, then the type with the fewest, in 32-bit arithmetic that
// wraps.
int32_t ProductionServiceKey(int32_t demand, int32_t classCount, int32_t produced);

// Counts above 255: every non-zero count becomes count - min + 1, min over the non-zero ones.
void RenormaliseProductionCounts(int32_t* counts, int32_t n);

// The nine class counts brought within 4 of each other (when they lie further apart), and the
// class-7 count kept one above the lowest while the player has fewer than four workers.
void RebalanceClassCounts(int32_t (&counts)[9], int32_t workers);

class cPlayer;
struct EconomyState;

// Pass 2 after the budget and the survey: the demand per person type (recruiting groups, the
// worker shortage, the heroes offered), research, the production queues cleared of types nobody
// wants, and persons and heroes ordered while the production accounts last. Ends with
// PlannerPass 0.
void RunProductionPass(cPlayer& player, EconomyState& state);
// The research of the pass: the candidates of the player's towns by priority, started at idle
// buildings while the research accounts last.
void PlanResearch(cPlayer& player);
