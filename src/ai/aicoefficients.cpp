// The computer player's coefficient tables.
#include "ai/aicoefficients.h"

#include "Kelmarod/game.h"
#include "Kelmarod/racetypes.h"
#include "Kelmarod/tablerow.h"

AiBuildingCoefficient gAiBuildingCoefficients[kAiCoefficientRaces][kAiTagBits];

namespace {

struct TagPair {
  int32_t bit;
  float low, high;
};

// The tag bits that weigh other than (0.1, 1.0).
constexpr TagPair kTagPairs[] = {
    {0, 10.0f, 10.0f}, {3, 1.0f, 6.0f},   {4, 1.0f, 7.0f},   {7, 1.0f, 5.0f},   {8, 1.0f, 5.0f},
    {9, 8.0f, 8.0f},   {10, 0.95f, 4.8f}, {11, 3.7f, 5.7f},  {12, 2.0f, 7.8f},  {13, 0.5f, 2.0f},
    {14, 0.5f, 2.0f},  {15, 0.5f, 2.0f},  {16, 0.85f, 4.3f}, {17, 0.9f, 4.5f},  {18, 0.85f, 4.3f},
    {19, 0.9f, 4.5f},  {20, 0.5f, 2.0f},  {21, 0.5f, 2.0f},
};

// A required type's bits take half the way toward a heavier bit of the type that requires it:
// bit by bit of the type, the first required type's bits, then the second's.
void Inherit(const cGame& game, AiBuildingCoefficient (&race)[kAiTagBits], const cBuildingType& type) {
  const cBuildingType* required[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t id = i == 0 ? type.Id_B_ex1 : type.Id_B_ex2;
    if (id != 0)
      required[i] = RowAt(game.BuildingTypes, game.BuildingTypeCount, id);
  }
  for (int32_t b = 0; b < kAiTagBits; ++b) {
    if ((type.tag >> b & 1u) == 0)
      continue;
    for (const cBuildingType* other : required) {
      if (other == nullptr)
        continue;
      for (int32_t b2 = 0; b2 < kAiTagBits; ++b2) {
        if ((other->tag >> b2 & 1u) == 0 || !(race[b2].high < race[b].high))
          continue;
        race[b2].high = (race[b2].high + race[b].high) * 0.5f;
        race[b2].low = (race[b].low + race[b2].low) * 0.5f;
      }
    }
  }
}

} // namespace

void InitAiCoefficientTable(const cGame& game) {
  for (auto& race : gAiBuildingCoefficients)
    for (AiBuildingCoefficient& pair : race)
      pair = AiBuildingCoefficient();
  AiBuildingCoefficient(&first)[kAiTagBits] = gAiBuildingCoefficients[1];
  for (AiBuildingCoefficient& pair : first)
    pair = {0.1f, 1.0f};
  for (const TagPair& pair : kTagPairs)
    first[pair.bit] = {pair.low, pair.high};
  for (int32_t race = 2; race < kAiCoefficientRaces; ++race)
    for (int32_t bit = 0; bit < kAiTagBits; ++bit)
      gAiBuildingCoefficients[race][bit] = first[bit];

  for (int32_t id = 1; id < game.BuildingTypeCount; ++id) {
    const cBuildingType* type = RowAt(game.BuildingTypes, game.BuildingTypeCount, id);
    if (type == nullptr || type->Id == 0)
      continue;
    // A type of no race or of one beyond the four has no row of the table to raise.
    const int32_t race = type->Race != nullptr ? type->Race->Id : 0;
    if (race < 1 || race >= kAiCoefficientRaces)
      continue;
    Inherit(game, gAiBuildingCoefficients[race], *type);
  }
}

float InterpolateAiCoefficient(float x, int32_t attacker, int32_t defender, int32_t kind) {
  if (kind != 0 && kind != 1)
    return 1.0f;
  if (attacker < 0 || attacker >= kAttackerTypes || defender < 0 || defender >= sAttackCoefficients::kDefenderTypes)
    return 1.0f;
  const sAttackCoefficients& row = gGame.AttackCoefficients[attacker];
  return InterpolateAiCoefficientCell(x, kind == 0 ? row.D[defender] : row.P[defender]);
}
