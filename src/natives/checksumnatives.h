// The data checksum natives: a number that changes when the game's rule tables or a map's files
// change, so that scripts can tell whether two installations work with the same data. Plain
// wrapping 32-bit sums that detect damage and differences.
#pragma once

#include "scripting/bodkable.h"

#include <cstdint>
#include <string>
#include <vector>

// One column of a table as the checksum reads it: its kind (0 integer, 1 text, 2 logical, the
// codes of the table reader's field map), its name, and a slot of each kind for the current row.
struct sChecksumField {
  int32_t kind = 0;
  std::string name;
  int32_t integer = 0;
  std::string text;
  uint8_t logical = 0;
};

// The checksum of a table's rows over the columns given; 0 when a row cannot be read, and
// 4294967295 for a sum of 0, so that 0 always means failure.
uint32_t DbfChecksum(const std::string& tableName, std::vector<sChecksumField>& fields);
// The checksum over every column of types C and M (text), L (logical) and N (integer), in field
// order; columns of other types take no part. 0 when the table cannot be opened or has no
// fields.
uint32_t ChecksumDbfFile(const std::string& tableName);

// CalculateDataFileChecksum (): the sum of the checksums of the thirteen rule tables, or
// Integer 0 as soon as one of them gives 0. Arguments are not evaluated.
int32_t NativeCalculateDataFileChecksum(ScriptCallContext* context, ScriptConstant* result,
                                        const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
