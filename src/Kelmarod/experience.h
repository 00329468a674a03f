// The two plain numeric rule tables: the experience levels of soldiers and heroes, and the
// computer player's attack coefficients of each attacker type against each defender type at
// three distances.
#pragma once

#include <cstdint>
#include <vector>

class cGame;

struct sExperienceLevel {
  int32_t Zkusenost = 0; // experience needed for the level
  int32_t Body = 0;      // points the level gives
};

// Indexed by level, largest "Level" + 1 entries; empty before loading.
extern std::vector<sExperienceLevel> ExperienceLevels;

struct sAttackCoefficients {
  static constexpr int32_t kDefenderTypes = 7;
  // By defender type and distance band (near, middle, far).
  float D[kDefenderTypes][3] = {};
  float P[kDefenderTypes][3] = {};
  uint8_t IgnoresDefence = 0;
};
inline constexpr int32_t kAttackerTypes = 5;

// From "data/exper.dbf"; a row with a negative level is skipped with a log line.
void LoadExperienceLevels();
// Every value 0, then D and P 1.0 for defender types 0 to 4.
void ResetAttackCoefficients(sAttackCoefficients (&table)[kAttackerTypes]);
// The defaults, then "DATA/AIDPCOEF.dbf" and "DATA/AITCOEF.dbf"; rows whose attacker or defender
// type lies outside the table are skipped with a log line.
void LoadAttackCoefficients(sAttackCoefficients (&table)[kAttackerTypes]);

