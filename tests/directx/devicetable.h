// The display device table for tests: rows of criteria texts and the eleven settings, written
// as "data/devices.dbf" with the DBF fixture builder.
#pragma once

#include "fixtures/dbfbuilder.h"

#include <array>
#include <string>
#include <vector>

struct DeviceRow {
  int mode = 0;
  std::string guid;
  std::string chipset;
  std::string driver;
  // HWTL, BWMODE, GUARDBAND, GammaMode, COLORIZE, LOCKDESK, LOCKTEXT, MULTITXTTE, UseAGP,
  // FullRedraw, RESERVEMEM.
  std::array<int, 11> settings{};
};

// With memoTexts the three criteria are memo fields, their texts in "data/devices.fpt".
inline void WriteDeviceTable(const std::vector<DeviceRow>& rows, bool memoTexts = false) {
  // dBASE stores field names in upper case.
  static const char* const kSettingFields[11] = {"HWTL",     "BWMODE",     "GUARDBAND", "GAMMAMODE",
                                                 "COLORIZE", "LOCKDESK",   "LOCKTEXT",  "MULTITXTTE",
                                                 "USEAGP",   "FULLREDRAW", "RESERVEMEM"};
  fixtures::DbfBuilder table;
  table.AddField("MODE", 'N', 3);
  for (const char* field : {"GUID", "CHIPSET", "DRIVER"})
    table.AddField(field, memoTexts ? 'M' : 'C', memoTexts ? 10 : 80);
  for (const char* field : kSettingFields)
    table.AddField(field, 'N', 2);
  fixtures::FptBuilder memo;
  for (const DeviceRow& row : rows) {
    std::vector<std::string> values{std::to_string(row.mode)};
    for (const std::string* text : {&row.guid, &row.chipset, &row.driver})
      values.push_back(memoTexts ? fixtures::MemoPointer(memo.Add(*text), 10) : *text);
    for (int value : row.settings)
      values.push_back(std::to_string(value));
    table.AddRecord(values);
  }
  table.Write("data/devices.dbf");
  if (memoTexts)
    memo.Write("data/devices.fpt");
}
