// The computer player's two tables of tuning numbers: the attack coefficients of each attacker
// class against each defender class at three ranges (loaded with the game tables into the game
// object), read through an interpolation over the distance, and the building coefficients, a
// (low, high) pair per race and building tag bit, built after the building types are loaded.
#pragma once

#include <cstdint>

// Races 1 to 4 index the building table; row 0 stays all zero.
inline constexpr int32_t kAiCoefficientRaces = 5;
inline constexpr int32_t kAiTagBits = 32;

struct AiBuildingCoefficient {
  float low = 0.0f;
  float high = 0.0f;
};
extern AiBuildingCoefficient gAiBuildingCoefficients[kAiCoefficientRaces][kAiTagBits];

class cGame;

// The pairs of race 1 (0.1, 1.0, with the tag bits' own pairs), copied to races 2 to 4; then
// every building type of the game's table lets its required types inherit the weight of its
// bits, in table order.
void InitAiCoefficientTable(const cGame& game);

// The coefficient of the attacker row against the defender column at the distance fraction x:
// kind 0 reads the D values, kind 1 the P values, linear from near to middle up to 0.3, middle
// to far up to 0.6, then falling from far to 0 at 1.0. Any other kind, or a cell outside the
// table, gives 1.0.
float InterpolateAiCoefficient(float x, int32_t attacker, int32_t defender, int32_t kind);
// The same over one cell of the table (near, middle, far), for a caller that has found the cell.
inline float InterpolateAiCoefficientCell(float x, const float* cell) {
  const float nearValue = cell[0], middle = cell[1], farValue = cell[2];
  if (x <= 0.3f)
    return (middle - nearValue) * x * 3.3333333f + nearValue;
  if (x <= 0.6f)
    return (farValue - middle) * (x - 0.3f) * 3.3333333f + middle;
  return farValue - 2.5f * farValue * (x - 0.6f);
}
