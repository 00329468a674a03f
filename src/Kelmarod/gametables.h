// Loading and freeing the game rule tables: the sizing pass (count = largest Id + 1, count + 1
// default rows), the filling pass in the fixed order with its loading-screen steps, and the
// bounded look-ups through which rows refer to other tables.
#pragma once

#include <cstdint>
#include <string>

class cGame;
class DbfTable;
struct cRaceType;
struct sObjectDefinition;

// Work the table loading hands to code above or beside it. An unset call does nothing.
struct RuleTableServices {
  // The loading screen's progress bar; an empty text keeps the text shown.
  void (*showLoadingProgress)(int32_t percent, const char* text) = nullptr;
};
extern RuleTableServices gRuleTableServices;

// Rows whose Id is above this are not loaded (one log line each), so a damaged table cannot ask
// for an array of billions of rows.
inline constexpr int32_t kMaxRuleTableId = 100000;

// Loads every table into the game object; called once at start-up.
void LoadAllGameTables(cGame& game);
// The filling pass of the row tables, after the sizing pass.
void LoadGameTables(cGame& game);

// The count a table file asks for: its largest accepted Id + 1 (1 for a table without rows).
int32_t SizeRuleTable(const char* fileName);
// Calls fill (table, id) for every row of the file, deleted rows included, in file order.
template <typename Fill> void ForEachTableRow(const char* fileName, Fill fill);

// One log line for a reference outside its table; the reference then gives slot 0 or none.
void LogIndexOutOfRange(const char* function, const char* column, int32_t value);
// The race record of an Id, none (with a log line) outside the race table.
cRaceType* RaceAt(cGame& game, int32_t id, const char* function);
// The map-object definition of an index, none (with a log line) outside the definition table.
sObjectDefinition* ObjectDefinitionAt(int32_t index, const char* function, const char* column);

// A character or memo field's text, trailing blanks removed; empty for none.
std::string TableText(DbfTable& table, const char* column);
// A logical column as the byte 1 or 0 that the rows keep.
uint8_t TableFlag(DbfTable& table, const char* column);

#include "utils/dbf.h"

template <typename Fill> void ForEachTableRow(const char* fileName, Fill fill) {
  DbfTable table;
  table.Open(fileName);
  table.First();
  while (!table.Eof()) {
    int32_t id = table.GetInt("Id");
    fill(table, id);
    table.Next();
  }
  table.Close();
}
