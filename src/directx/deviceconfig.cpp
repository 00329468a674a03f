// The device table, the scoring of its rows, the mok.cfg overrides and the settings log.
#include "directx/deviceconfig.h"

#include "utils/config.h"
#include "utils/dbf.h"
#include "utils/log.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One setting: its mok.cfg key (the store holds keys in lower case), its table field, its
// log format and its member.
struct SettingRow {
  const char* key;
  const char* storeKey;
  const char* field;
  const char* logFormat;
  ConfigOption DeviceCapsRecord::*member;
};

// Both counts must agree with kSettings: the table code walks only the first kTableSettingCount
// rows, while the overrides and the log walk all of them.
constexpr int kSettingCount = 12;
constexpr int kTableSettingCount = 11; // FlipIndependentCursor has no table field

// Order matters here. Row i is bound to DeviceRow::settings[i] for i from 0 to 10, so the row with
// a null field has to stay last; a new setting with a table field goes before it and raises both
// counts.
const SettingRow kSettings[kSettingCount] = {
    {"HWTL", "hwtl", "HWTL", "HW T&L:%s\n", &DeviceCapsRecord::HWTL},
    {"BWButtons", "bwbuttons", "BWMODE", "B&W mode:%s\n", &DeviceCapsRecord::BWButtons},
    {"GuardBandSupported", "guardbandsupported", "GUARDBAND", "Guardband:%s\n",
     &DeviceCapsRecord::GuardBandSupported},
    {"GammaSupport", "gammasupport", "GammaMode", "Gamma:%s\n", &DeviceCapsRecord::GammaSupport},
    {"AlternativeColorizeMode", "alternativecolorizemode", "COLORIZE", "Colorize by replace:%s\n",
     &DeviceCapsRecord::AlternativeColorizeMode},
    {"BufferLockOnDesktops", "bufferlockondesktops", "LOCKDESK", "Desktops buffer locking:%s\n",
     &DeviceCapsRecord::BufferLockOnDesktops},
    {"LockOnTextureLoad", "lockontextureload", "LOCKTEXT", "Loaded textures locking:%s\n",
     &DeviceCapsRecord::LockOnTextureLoad},
    {"MultitexturedTerrain", "multitexturedterrain", "MULTITXTTE", "Multitextured terrains:%s\n",
     &DeviceCapsRecord::MultitexturedTerrain},
    {"UseAGP", "useagp", "UseAGP", "AGP use:%s\n", &DeviceCapsRecord::UseAGP},
    {"FullRedraw", "fullredraw", "FullRedraw", "Full redraw:%s\n", &DeviceCapsRecord::FullRedraw},
    {"ReserveVideoMemory", "reservevideomemory", "RESERVEMEM", "Video memory reservation:%s\n",
     &DeviceCapsRecord::ReserveVideoMemory},
    {"FlipIndependentCursor", "flipindependentcursor", nullptr, "Flip independent cursor:%s\n",
     &DeviceCapsRecord::FlipIndependentCursor},
};

// A value the table or a caller gives outside the four options counts as "default": the word
// tables have four entries, and no consumer knows what another value would mean.
ConfigOption ValidOption(int32_t value) {
  return value >= kConfigDefault && value <= kConfigLimited ? value : 0;
}

// One row of the table as the field map fills it.
struct DeviceRow {
  // A bit set that says which criteria the row uses: 1 for GUID, 2 for CHIPSET, 4 for DRIVER. A
  // row with 0 is skipped.
  int32_t MODE = 0;
  std::string GUID;
  std::string CHIPSET;
  std::string DRIVER;
  // In the order of kSettings, still unchecked; ValidOption is applied when a candidate is made.
  int32_t settings[kTableSettingCount] = {};
};

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Same length; a hexadecimal digit at each '0' of the template, the same character elsewhere.
bool MatchesTemplate(const std::string& text, const std::string& pattern) {
  // The loop indexes both strings with one counter, so unequal lengths must be turned away first.
  if (text.size() != pattern.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '0' ? !IsHexDigit(text[i]) : text[i] != pattern[i])
      return false;
  }
  return true;
}

// The first mask 0..15 whose template of four parts (present ones given by the part text)
// the text matches, or -1.
int32_t PartMask(const std::string& text, const char* part) {
  // Bit i of the mask stands for part i. The three hyphens stay even where parts are missing, so
  // "0000ABCD--00000001-" matches mask 5 (parts 0 and 2) and "---" matches mask 0.
  for (int32_t mask = 0; mask < 16; ++mask) {
    std::string pattern;
    for (int i = 0; i < 4; ++i) {
      if (i > 0)
        pattern += '-';
      if (mask & (1 << i))
        pattern += part;
    }
    if (MatchesTemplate(text, pattern))
      return mask;
  }
  // Mask 0 is a valid answer, so failure needs a negative value.
  return -1;
}

void LogInvalid(const char* what, const std::string& text) {
  LogWrite("mok.log", what);
  LogWrite("mok.log", text);
  LogWrite("mok.log", "\n");
}

bool ParseGuid(const std::string& text, DeviceCapsRecord& row) {
  // ParseHexField reads without a length check and takes a non-digit as 0, so the whole text is
  // checked before a field is read.
  if (!MatchesTemplate(text, "00000000-0000-0000-0000-000000000000")) {
    LogInvalid("Invalid CFG database GUID string:", text);
    return false;
  }
  const char* t = text.c_str();
  // Each group starts one past a hyphen: 8 digits at 0, then 4 at 9 and 4 at 14. From 19 on the
  // digits are read in pairs, because data4 holds single bytes in text order and not a number.
  row.guid.data1 = ParseHexField(t, 0, 8);
  row.guid.data2 = static_cast<uint16_t>(ParseHexField(t, 9, 4));
  row.guid.data3 = static_cast<uint16_t>(ParseHexField(t, 14, 4));
  row.guid.data4[0] = static_cast<uint8_t>(ParseHexField(t, 19, 2));
  row.guid.data4[1] = static_cast<uint8_t>(ParseHexField(t, 21, 2));
  for (int i = 0; i < 6; ++i)
    row.guid.data4[2 + i] = static_cast<uint8_t>(ParseHexField(t, 24 + 2 * i, 2));
  row.hasGuid = true;
  return true;
}

bool ParseChipset(const std::string& text, DeviceCapsRecord& row) {
  const int32_t mask = PartMask(text, "00000000");
  if (mask < 0) {
    LogInvalid("Invalid CFG database ChipsetId string:", text);
    return false;
  }
  // A present part takes 8 digits and its separator, 9 characters; a missing one leaves only the
  // separator. For mask 5 the position goes 0, 9, 10, so part 2 is read at 10.
  int32_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (mask & (1 << i)) {
      row.chipset[i].value = ParseHexField(text.c_str(), at, 8);
      row.chipset[i].present = true;
      at += 9;
    } else {
      at += 1;
    }
  }
  row.hasChipset = true;
  return true;
}

bool ParseDriver(const std::string& text, DeviceCapsRecord& row) {
  const int32_t mask = PartMask(text, "00000000:00000000");
  if (mask < 0) {
    LogInvalid("Invalid CFG database DriverId string:", text);
    return false;
  }
  // The same walk as for the chipset, but a present part is "minimum:maximum" and a separator: 8 +
  // 1 + 8 + 1 = 18 characters, with the maximum 9 after the minimum.
  int32_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (mask & (1 << i)) {
      row.driver[i].minimum = ParseHexField(text.c_str(), at, 8);
      row.driver[i].maximum = ParseHexField(text.c_str(), at + 9, 8);
      row.driver[i].present = true;
      at += 18;
    } else {
      at += 1;
    }
  }
  row.hasDriver = true;
  return true;
}

// The bonus of a driver range: an exact version counts most, a wide range least.
uint32_t ClosenessBonus(uint32_t minimum, uint32_t maximum) {
  // Equal ends are handled first because the logarithm of a zero width is not finite. Otherwise
  // each doubling of the width costs 4: width 1 gives 144, width 16 gives 128, and the widest
  // 32-bit range still gives 16.
  if (minimum == maximum)
    return 256;
  const double width = static_cast<double>(maximum - minimum);
  return static_cast<uint32_t>(std::trunc(144.0 - 4.0 * std::log2(width)));
}

} // namespace

DeviceGuid GuidFromBytes(const uint8_t b[16]) {
  DeviceGuid g;
  // The bytes are widened before the shift, since a byte promoted to a signed int could overflow
  // when shifted by 24.
  g.data1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  g.data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  g.data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  std::memcpy(g.data4, b + 8, 8);
  return g;
}

void GuidToBytes(const DeviceGuid& g, uint8_t b[16]) {
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<uint8_t>(g.data1 >> (8 * i));
  b[4] = static_cast<uint8_t>(g.data2);
  b[5] = static_cast<uint8_t>(g.data2 >> 8);
  b[6] = static_cast<uint8_t>(g.data3);
  b[7] = static_cast<uint8_t>(g.data3 >> 8);
  std::memcpy(b + 8, g.data4, 8);
}

// The caller guarantees that count characters exist from the position. Letters of either case
// count, so "1F" gives 1 * 16 + 15 = 31; beyond 8 digits the highest ones are lost.
uint32_t ParseHexField(const char* text, int32_t position, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    const char c = text[position + i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    value = value * 16 + digit;
  }
  return value;
}

const char* ConfigOptionLogWord(ConfigOption option) {
  static const char* const kWords[4] = {"Default", "ON", "OFF", "Limited"};
  // ValidOption keeps the index within the four words.
  return kWords[ValidOption(option)];
}

// Every criterion present must hold, or the score is 0 at once. The weights rank the kinds: a GUID
// gives 65536, more than all the rest together (at most 4 * 256 + 4 * 4352 = 18432), and one
// driver part gives at least 4112, more than four chipset ids (1024). A record without criteria
// also scores 0.
uint32_t DeviceCapsRecord::Match(const platform::DdDeviceIdentifier& id) const {
  uint32_t score = 0;
  if (hasGuid) {
    uint8_t bytes[16];
    GuidToBytes(guid, bytes);
    if (std::memcmp(bytes, id.deviceGuid, 16) != 0)
      return 0;
    score = 0x10000;
  }
  if (hasChipset) {
    // The order must be that of the chipset parts in the table text.
    const uint32_t ids[4] = {id.vendorId, id.deviceId, id.subSysId, id.revision};
    for (int i = 0; i < 4; ++i) {
      if (!chipset[i].present)
        continue;
      if (chipset[i].value != ids[i])
        return 0;
      score += 256;
    }
  }
  if (hasDriver) {
    for (int i = 0; i < 4; ++i) {
      if (!driver[i].present)
        continue;
      // Part 0 is the highest 16 bits of the version and part 3 the lowest: 0x0004000E000A1234
      // gives 4, 14, 10 and 4660.
      const uint32_t part = static_cast<uint32_t>((id.driverVersion >> (16 * (3 - i))) & 0xFFFF);
      if (part < driver[i].minimum || part > driver[i].maximum)
        return 0;
      score += 4096 + ClosenessBonus(driver[i].minimum, driver[i].maximum);
    }
  }
  return score;
}

void DeviceCapsRecord::DeviceCapsDatabase(const platform::DdDeviceIdentifier& identifier) {
  DeviceRow row;
  DbfFieldMap map;
  // The map keeps filling this one row object, so the loop has to copy what it wants to keep into
  // a candidate.
  map.Bind("MODE", kDbfInt, &row, &row.MODE);
  map.Bind("GUID", kDbfString, &row, &row.GUID);
  map.Bind("CHIPSET", kDbfString, &row, &row.CHIPSET);
  map.Bind("DRIVER", kDbfString, &row, &row.DRIVER);
  for (int i = 0; i < kTableSettingCount; ++i)
    map.Bind(kSettings[i].field, kDbfInt, &row, &row.settings[i]);

  DbfTable table;
  table.Open("data\\devices.dbf");
  map.table = &table;
  table.First();

  bool found = false;
  uint32_t bestScore = 0;
  DeviceCapsRecord best;
  while (map.ReadRecord(0, &row)) {
    // Moving on before the row is judged lets every continue below skip it without reading the
    // same record again.
    table.Next();
    if (row.MODE == 0)
      continue;
    // A fresh record for each row, so that no criterion of an earlier row carries over.
    DeviceCapsRecord candidate;
    // The text is parsed only when its bit is set; a malformed text then drops the whole row,
    // while one in an unused field does no harm.
    if ((row.MODE & 1) && !ParseGuid(row.GUID, candidate))
      continue;
    if ((row.MODE & 2) && !ParseChipset(row.CHIPSET, candidate))
      continue;
    if ((row.MODE & 4) && !ParseDriver(row.DRIVER, candidate))
      continue;
    for (int i = 0; i < kTableSettingCount; ++i)
      candidate.*kSettings[i].member = ValidOption(row.settings[i]);
    candidate.FlipIndependentCursor = kConfigDefault;
    const uint32_t score = candidate.Match(identifier);
    // Among equal highest scores the row read last wins.
    if (!found || score >= bestScore) {
      // A row scoring 0 can also get here while nothing better is known; the test of bestScore
      // after the loop discards it.
      found = true;
      bestScore = score;
      best = candidate;
    }
  }
  // Without a fitting row the record becomes a fresh one, in which BufferLockOnDesktops is Yes and
  // the other settings are Default.
  table.Close();
  *this = found && bestScore != 0 ? best : DeviceCapsRecord{};
}

// Must run after DeviceCapsDatabase, which replaces the whole record and would wipe out the
// overrides.
void DeviceCapsRecord::ApplyDeviceConfigOverrides() {
  ConfigOption enabled = kConfigNo;
  if (TheConfig.loaded)
    enabled = TheConfig.GetOption("devicecfgfileenabled", kConfigYes);
  // The current value goes in as the fallback, so the choice from the table can stand where the
  // file has none.
  if (enabled != kConfigNo)
    for (const SettingRow& s : kSettings)
      this->*s.member = ValidOption(TheConfig.GetOption(s.storeKey, this->*s.member));
  TheConfig.SetOption("devicecfgfileenabled", enabled);
  // The values in effect are stored, whether they came from the table or from the file.
  for (const SettingRow& s : kSettings)
    TheConfig.SetOption(s.storeKey, ValidOption(this->*s.member));
  TheConfig.Save();
}

void DeviceCapsRecord::LogDeviceConfig() const {
  LogWrite("mok.log", "Configuration info override:\n");
  // The nesting level is shared by the log, so the decrement below must balance it.
  ++LogNestingLevel;
  for (const SettingRow& s : kSettings)
    LogPrintf("mok.log", s.logFormat, ConfigOptionLogWord(this->*s.member));
  --LogNestingLevel;
}

void ApplyConfigFlag(ConfigOption option, size_t size, void* target, uint32_t yesValue,
                     const char* yesMessage, uint32_t noValue, const char* noMessage) {
  if (option != kConfigYes && option != kConfigNo)
    return;
  const uint32_t value = option == kConfigYes ? yesValue : noValue;
  const char* message = option == kConfigYes ? yesMessage : noMessage;
  // The candidate holds four bytes, so a larger size would read past its end.
  if (size > 4)
    size = 4;
  // Built by shifts, so the lowest byte comes first on any host; with size 1 a value of 0x0102
  // writes just 0x02.
  uint8_t candidate[4];
  for (size_t i = 0; i < 4; ++i)
    candidate[i] = static_cast<uint8_t>(value >> (8 * i));
  // A target that already has the value is left alone, and nothing is logged.
  if (std::memcmp(target, candidate, size) == 0)
    return;
  std::memcpy(target, candidate, size);
  LogWrite("mok.log", message);
}
