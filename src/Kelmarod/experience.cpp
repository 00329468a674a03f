// Experience levels and attack coefficients from their tables.
#include "Kelmarod/experience.h"

#include "utils/dbf.h"
#include "utils/log.h"

#include <string>

std::vector<sExperienceLevel> ExperienceLevels;

namespace {

// Records the table, the column and the rejected value. The loaders then go on with the next row,
// so one bad row does not stop a load.
void LogSkippedRow(const char* file, const char* column, int32_t value) {
  LogWrite("mok.log", std::string("game.cpp ") + file + " index mimo rozsah " + column + " " +
                          std::to_string(value) + "\n");
}

} // namespace

// Reads the table twice: once to find the largest level, once to fill the entries. Levels 0, 1 and
// 3 give four entries, with entry 2 left at zeros. If a level occurs twice, the later row wins.
void LoadExperienceLevels() {
  DbfTable table;
  table.Open("data/exper.dbf");
  // Starting at 0 leaves one zeroed entry even when the table has no rows.
  int32_t largest = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    int32_t level = table.GetInt("Level");
    // The cap keeps one absurd level from causing a huge allocation. Such a row is above largest
    // in the second pass, so it is logged and skipped there.
    if (level > largest && level <= 100000)
      largest = level;
  }
  ExperienceLevels.assign(static_cast<size_t>(largest) + 1, sExperienceLevel());
  for (table.GoTo(1); !table.Eof(); table.Next()) {
    int32_t level = table.GetInt("Level");
    if (level < 0 || level > largest) {
      LogSkippedRow("exper.dbf", "Level", level);
      continue;
    }
    ExperienceLevels[level].Zkusenost = table.GetInt("Zkusenost");
    ExperienceLevels[level].Body = table.GetInt("Body");
  }
  table.Close();
}

// Defender types 5 and 6 keep coefficients of 0 until a table row gives them others.
void ResetAttackCoefficients(sAttackCoefficients (&table)[kAttackerTypes]) {
  for (sAttackCoefficients& record : table) {
    record = sAttackCoefficients();
    for (int32_t d = 0; d < 5; ++d)
      for (int32_t band = 0; band < 3; ++band)
        record.D[d][band] = record.P[d][band] = 1.0f;
  }
}

// Resets first, so pairs without a row hold the defaults and nothing survives from an earlier
// load.
void LoadAttackCoefficients(sAttackCoefficients (&table)[kAttackerTypes]) {
  ResetAttackCoefficients(table);

  // One buffer for the row being read: the bindings point into it, and its values must be copied
  // out before the next read.
  struct DistanceRow {
    int32_t attacker, defender;
    float d[3], p[3];
  } row{};
  DbfTable file;
  DbfFieldMap map;
  map.Bind("TYPUTOCNIK", kDbfInt, &row, &row.attacker);
  map.Bind("TYPOBRANCE", kDbfInt, &row, &row.defender);
  map.Bind("DNEAR", kDbfHundreds, &row, &row.d[0]);
  map.Bind("DMIDDLE", kDbfHundreds, &row, &row.d[1]);
  map.Bind("DFAR", kDbfHundreds, &row, &row.d[2]);
  map.Bind("PNEAR", kDbfHundreds, &row, &row.p[0]);
  map.Bind("PMIDDLE", kDbfHundreds, &row, &row.p[1]);
  map.Bind("PFAR", kDbfHundreds, &row, &row.p[2]);
  file.Open("DATA/AIDPCOEF.dbf");
  map.table = &file;
  // The first read asks for record 1 and the later ones pass -1. The continue statements pass
  // through that step too, so a skipped row does not stall the loop.
  for (int32_t record = 1; map.ReadRecord(record, &row); record = -1) {
    if (row.attacker < 0 || row.attacker >= kAttackerTypes) {
      LogSkippedRow("AIDPCOEF.dbf", "TYPUTOCNIK", row.attacker);
      continue;
    }
    if (row.defender < 0 || row.defender >= sAttackCoefficients::kDefenderTypes) {
      LogSkippedRow("AIDPCOEF.dbf", "TYPOBRANCE", row.defender);
      continue;
    }
    // A row sets all three distance bands of its pair, and a repeated pair overwrites the earlier
    // values.
    for (int32_t band = 0; band < 3; ++band) {
      table[row.attacker].D[row.defender][band] = row.d[band];
      table[row.attacker].P[row.defender][band] = row.p[band];
    }
  }
  file.Close();

  // The second table is keyed by attacker alone: its flag applies to the attacker type as a whole,
  // not to a single defender or distance.
  struct DefenceRow {
    int32_t attacker;
    uint8_t ignores;
  } flags{};
  DbfTable flagFile;
  DbfFieldMap flagMap;
  flagMap.Bind("TYPUTOCNIK", kDbfInt, &flags, &flags.attacker);
  flagMap.Bind("IGNORESDEF", kDbfBool, &flags, &flags.ignores);
  flagFile.Open("DATA/AITCOEF.dbf");
  flagMap.table = &flagFile;
  for (int32_t record = 1; flagMap.ReadRecord(record, &flags); record = -1) {
    if (flags.attacker < 0 || flags.attacker >= kAttackerTypes) {
      LogSkippedRow("AITCOEF.dbf", "TYPUTOCNIK", flags.attacker);
      continue;
    }
    table[flags.attacker].IgnoresDefence = flags.ignores;
  }
  flagFile.Close();
}
