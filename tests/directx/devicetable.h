// The display device table for tests: rows of criteria texts and the eleven settings, written
// as "data/devices.dbf" with the DBF fixture builder.
#pragma once

#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/texturewriters.h"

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

// What a display creation reads: the device table without rows and the two textures of the
// world drawing, loaded with the tile pools.
inline void WriteDisplayCreationFiles(fixtures::TempDirectory& dir) {
  WriteDeviceTable({});
  dir.WriteFile("PICTURES/flek.dds",
                fixtures::WriteDds16(128, 128, true, std::vector<uint16_t>(128 * 128, 0xF00F)));
  dir.WriteFile("PICTURES/line.dds",
                fixtures::WriteDds16(32, 32, true, std::vector<uint16_t>(32 * 32, 0xFFFF)));
}
