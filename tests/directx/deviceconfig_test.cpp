// The device settings: the table's criteria texts, the scores, the choice of a row, the
// mok.cfg overrides with their write-back, the log block and the forcing of a value.
#include "directx/deviceconfig.h"

#include "devicetable.h"
#include "fixtures/displaytest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::DdDeviceIdentifier;

// The software adapter's GUID as the table writes it, in upper and in lower case.
const char* const kGuid = "736B6F6D-7277-7361-7400-000000000001";
// Matches the same adapter as kGuid, so a row using it is chosen only if the letters a to f are
// read in either case.
const char* const kGuidLower = "736b6f6d-7277-7361-7400-000000000001";

class DeviceConfigTest : public DisplayTest {
protected:
  // Keeps the software adapter's GUID, so rows with kGuid match, but replaces the vendor, device
  // and driver with fixed values that the rows below can name. The driver version packs four
  // 16-bit words, highest first: 0006, 000E, 000A and 0FA0 read as 6, 14, 10 and 4000.
  DdDeviceIdentifier Identifier() const {
    DdDeviceIdentifier id = platform::DefaultAdapterSettings().identifier;
    id.vendorId = 0x1234;
    id.deviceId = 0x5678;
    id.driverVersion = 0x0006000E000A0FA0ull; // 6.14.10.4000
    return id;
  }

  // Writes the rows as the device table, then lets a fresh record look itself up for Identifier().
  // Nothing carries over from an earlier call in the same test except the log.
  DeviceCapsRecord Choose(const std::vector<DeviceRow>& rows) {
    WriteDeviceTable(rows);
    DeviceCapsRecord record;
    record.DeviceCapsDatabase(Identifier());
    return record;
  }

  // A row whose HWTL setting names it.
  static DeviceRow Row(int mode, std::string guid, std::string chipset, std::string driver, int tag) {
    // The mode is a bit set telling which criteria texts count: 1 for the GUID, 2 for the chipset
    // and 4 for the driver, so 7 uses all three.
    DeviceRow row{mode, std::move(guid), std::move(chipset), std::move(driver), {}};
    // The first setting is read into HWTL, so a test can tell from that one value which row was
    // chosen.
    row.settings[0] = tag;
    return row;
  }
};

// What a record holds when no row was chosen: no criteria, and each setting at default except
// BufferLockOnDesktops, which starts as yes.
void ExpectDefaults(const DeviceCapsRecord& r) {
  EXPECT_FALSE(r.hasGuid || r.hasChipset || r.hasDriver);
  EXPECT_EQ(r.BufferLockOnDesktops, kConfigYes);
  for (ConfigOption o : {r.HWTL, r.BWButtons, r.GuardBandSupported, r.GammaSupport, r.AlternativeColorizeMode,
                         r.LockOnTextureLoad, r.MultitexturedTerrain, r.UseAGP, r.FullRedraw,
                         r.ReserveVideoMemory, r.FlipIndependentCursor})
    EXPECT_EQ(o, kConfigDefault);
}

// The arguments are the text, the first position and the number of digits. In "1g" the g still
// takes up a digit place, so the result is 1 * 16 + 0 = 0x10. Eight digits fill the 32-bit result
// completely.
TEST(ParseHexFieldTest, ReadsDigitsOfEitherCaseAndCountsOthersAsZero) {
  EXPECT_EQ(ParseHexField("xx1aF", 2, 3), 0x1AFu);
  EXPECT_EQ(ParseHexField("1g", 0, 2), 0x10u);
  EXPECT_EQ(ParseHexField("FFFFFFFF", 0, 8), 0xFFFFFFFFu);
}

TEST(DeviceMatchTest, ScoresEachCriterion) {
  DdDeviceIdentifier id = platform::DefaultAdapterSettings().identifier;
  id.vendorId = 0x10DE;
  id.driverVersion = 0x0006000E000A0FA0ull; // build 4000
  DeviceCapsRecord guid;
  guid.hasGuid = true;
  guid.guid = GuidFromBytes(id.deviceGuid);
  EXPECT_EQ(guid.Match(id), 0x10000u);
  // Flipping one bit of the last byte is enough to lose the whole score, as there is no partial
  // match of a GUID.
  guid.guid.data4[7] ^= 1;
  EXPECT_EQ(guid.Match(id), 0u);

  DeviceCapsRecord vendor;
  vendor.hasChipset = true;
  vendor.chipset[0] = {true, 0x10DE};
  EXPECT_EQ(vendor.Match(id), 256u);
  // The vendor id still matches here, but its 256 points are dropped because the second id does
  // not.
  vendor.chipset[1] = {true, 1};
  EXPECT_EQ(vendor.Match(id), 0u) << "one failed id fails the row";

  struct Range {
    uint32_t minimum, maximum, score;
  };
  // The driver build is 4000 and both ends of a range are inclusive. A match earns 4096 plus a
  // bonus that shrinks as the range widens: 256 for an exact build (4352), 144 for a width of 1,
  // 128 for 15 or 16, 112 for 255 or 256, down to 16 for the full 32-bit range. The last range
  // starts at 4001, misses the build and scores 0.
  const Range ranges[] = {{4000, 4000, 4352},       {4000, 4001, 4096 + 144},   {3990, 4005, 4096 + 128},
                          {3990, 4006, 4096 + 128}, {3900, 4155, 4096 + 112},   {3900, 4156, 4096 + 112},
                          {0, 65535, 4096 + 80},    {0, 0xFFFFFFFF, 4096 + 16}, {4001, 4100, 0}};
  for (const Range& r : ranges) {
    DeviceCapsRecord build;
    build.hasDriver = true;
    build.driver[3] = {true, r.minimum, r.maximum};
    EXPECT_EQ(build.Match(id), r.score) << r.minimum << ".." << r.maximum;
  }
  DeviceCapsRecord none;
  none.hasChipset = none.hasDriver = true;
  EXPECT_EQ(none.Match(id), 0u) << "criteria without parts score nothing";
}

TEST_F(DeviceConfigTest, TablesWithoutUsableRowsGiveTheDefaults) {
  ExpectDefaults(Choose({}));
  // Mode 0 enables no criterion, so the row is not used even though its GUID text would match the
  // adapter.
  ExpectDefaults(Choose({Row(0, kGuid, "", "", 1)}));
  // Only the chipset criterion, with no part: the row scores 0 and is never chosen.
  ExpectDefaults(Choose({Row(2, "", "---", "", 1)}));
}

TEST_F(DeviceConfigTest, TheHighestScoreWinsAndTheLaterRowOnTies) {
  // An exact driver build (4352) beats the vendor id (256), whatever their order.
  EXPECT_EQ(Choose({Row(4, "", "", "---00000FA0:00000FA0", 1), Row(2, "", "00001234---", "", 2)}).HWTL, 1);
  // The same two rows in reverse order, which shows that the score decides here and not the
  // position.
  EXPECT_EQ(Choose({Row(2, "", "00001234---", "", 2), Row(4, "", "", "---00000FA0:00000FA0", 1)}).HWTL, 1);
  // Both rows score 256 for the same vendor, so the later one, tagged 3, replaces the earlier.
  EXPECT_EQ(Choose({Row(2, "", "00001234---", "", 1), Row(2, "", "00001234---", "", 3)}).HWTL, 3);
  // The GUID outweighs every chipset id together.
  EXPECT_EQ(Choose({Row(1, kGuid, "", "", 3), Row(2, "", "00001234-00005678--", "", 1)}).HWTL, 3);
}

TEST_F(DeviceConfigTest, CriteriaTextsAreParsedIntoTheRecord) {
  // A chipset text has four 8-digit fields and a driver text four minimum:maximum ranges,
  // separated by dashes; an empty field sets no condition. This driver text limits the second word
  // to 14..15 and the fourth to 1..65535. Version 6.14.10.4000 meets both, so the row is chosen
  // and its parsed parts can be checked.
  DeviceRow row = Row(7, kGuidLower, "00001234-00005678--", "-0000000E:0000000F--00000001:0000FFFF", 2);
  // Neighbouring values differ, so a setting read from the column next to its own would show a
  // wrong number.
  row.settings = {1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  const DeviceCapsRecord r = Choose({row});
  EXPECT_TRUE(r.hasGuid && r.hasChipset && r.hasDriver);
  EXPECT_EQ(r.guid.data1, 0x736B6F6Du);
  EXPECT_EQ(r.guid.data4[7], 1);
  EXPECT_TRUE(r.chipset[0].present && r.chipset[1].present);
  EXPECT_FALSE(r.chipset[2].present || r.chipset[3].present);
  EXPECT_EQ(r.chipset[1].value, 0x5678u);
  EXPECT_FALSE(r.driver[0].present || r.driver[2].present);
  EXPECT_EQ(r.driver[1].minimum, 0xEu);
  EXPECT_EQ(r.driver[1].maximum, 0xFu);
  EXPECT_EQ(r.driver[3].maximum, 0xFFFFu);
  EXPECT_EQ(r.HWTL, 1);
  EXPECT_EQ(r.BufferLockOnDesktops, 2);
  EXPECT_EQ(r.ReserveVideoMemory, 3);
  EXPECT_EQ(r.FlipIndependentCursor, 0);
  // A text whose MODE bit is clear is not looked at.
  EXPECT_EQ(Choose({Row(2, "{not a guid}", "00001234---", "junk", 3)}).HWTL, 3);
  EXPECT_EQ(Log(), "");
}

TEST_F(DeviceConfigTest, CriteriaMayBeMemoTexts) {
  // The second argument stores the criteria as memo fields. The second row, with GUID and exact
  // build, has to beat the first row's 256 for its tag 2 to appear.
  WriteDeviceTable({Row(2, "", "00001234---", "", 1), Row(5, kGuidLower, "", "---00000FA0:00000FA0", 2)}, true);
  DeviceCapsRecord record;
  record.DeviceCapsDatabase(Identifier());
  EXPECT_EQ(record.HWTL, 2) << Log();
  // The record keeps the criteria of the row it took, so matching it again gives that row's score:
  // 65536 + 4352 = 69888.
  EXPECT_EQ(record.Match(Identifier()), 0x10000u + 4352u);
}

TEST_F(DeviceConfigTest, BadCriteriaTextsAreLoggedAndTheirRowsSkipped) {
  // Only the first row is well formed. The others fail on the braces around the GUID, a chipset
  // field of 4 digits instead of 8, and a dash where the range needs a colon. Each is logged with
  // its text and passed over, and the lookup goes on.
  const DeviceCapsRecord r = Choose({
      Row(2, "", "00001234---", "", 1),
      Row(1, "{736B6F6D-7277-7361-7400-000000000001}", "", "", 2),
      Row(2, "", "1234---", "", 2),
      Row(4, "", "", "---00000FA0-00000FA0", 2),
  });
  EXPECT_EQ(r.HWTL, 1);
  EXPECT_EQ(Log(), "Invalid CFG database GUID string:{736B6F6D-7277-7361-7400-000000000001}\n"
                   "Invalid CFG database ChipsetId string:1234---\n"
                   "Invalid CFG database DriverId string:---00000FA0-00000FA0\n");
}

TEST_F(DeviceConfigTest, SettingsOutsideTheFourOptionsReadAsDefault) {
  DeviceRow row = Row(2, "", "00001234---", "", 7);
  row.settings[5] = 9;
  const DeviceCapsRecord r = Choose({row});
  EXPECT_EQ(r.HWTL, kConfigDefault);
  // The chosen row's 9 turns into default, not into the yes this setting has when no row is
  // chosen.
  EXPECT_EQ(r.BufferLockOnDesktops, kConfigDefault);
  EXPECT_STREQ(ConfigOptionLogWord(7), "Default");
}

// The key lines of the written mok.cfg, in file order.
std::string KeyLines(const std::string& file) {
  std::string lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find('\n', at);
    std::string line = file.substr(at, end - at);
    // Blank lines and lines starting with ';' are left out, so the tests compare just the
    // key=value lines.
    if (!line.empty() && line[0] != ';')
      lines += line + "\n";
    // On a last line without a newline, find gives npos: substr then takes the rest of the text,
    // and the position moves to the end so that the loop stops.
    at = end == std::string::npos ? file.size() : end + 1;
  }
  return lines;
}

TEST_F(DeviceConfigTest, WithoutMokCfgTheTableHoldsAndNoIsWrittenBack) {
  DeviceCapsRecord r;
  r.HWTL = kConfigNo;
  // The loaded flag is not set here as it is in the next test, so this value must not replace the
  // record's no.
  TheConfig.values["hwtl"] = "yes";
  r.ApplyDeviceConfigOverrides();
  EXPECT_EQ(r.HWTL, kConfigNo);
  // The write-back covers each setting, not just changed ones, in a fixed order and with the
  // record's current values. BufferLockOnDesktops appears as yes because that is its starting
  // value.
  EXPECT_EQ(KeyLines(dir.ReadFile("mok.cfg")), "DeviceCfgFileEnabled=no\n"
                                               "HWTL=no\n"
                                               "BWButtons=default\n"
                                               "GuardBandSupported=default\n"
                                               "GammaSupport=default\n"
                                               "AlternativeColorizeMode=default\n"
                                               "BufferLockOnDesktops=yes\n"
                                               "MultitexturedTerrain=default\n"
                                               "LockOnTextureLoad=default\n"
                                               "UseAGP=default\n"
                                               "ReserveVideoMemory=default\n"
                                               "FullRedraw=default\n"
                                               "FlipIndependentCursor=default\n");
}

TEST_F(DeviceConfigTest, AnEnablingKeyLetsEachSettingBeOverridden) {
  struct Case {
    const char* enabled; // null: the key is absent
    const char* writtenBack;
    bool overrides;
  };
  // Only "no" turns the overrides off. An absent key and an unknown word such as "maybe" both
  // count as yes and are written back as "yes", while "default" and "limited" enable the overrides
  // and keep their own word.
  const Case cases[] = {{nullptr, "yes", true},       {"yes", "yes", true}, {"default", "default", true},
                        {"limited", "limited", true}, {"no", "no", false},  {"maybe", "yes", true}};
  for (const Case& c : cases) {
    // The call writes its results back into these values, so without clearing them the next case
    // would start with the previous one's keys.
    TheConfig.values.clear();
    TheConfig.loaded = 1;
    if (c.enabled)
      TheConfig.values["devicecfgfileenabled"] = c.enabled;
    // The capital letter checks that words are read in either case; the write-back below is in
    // lower case.
    TheConfig.values["hwtl"] = "No";
    TheConfig.values["gammasupport"] = "limited";
    TheConfig.values["fullredraw"] = "sometimes";
    DeviceCapsRecord r;
    r.FullRedraw = kConfigYes;
    r.ApplyDeviceConfigOverrides();
    EXPECT_EQ(r.HWTL, c.overrides ? kConfigNo : kConfigDefault) << c.writtenBack;
    EXPECT_EQ(r.GammaSupport, c.overrides ? kConfigLimited : kConfigDefault);
    EXPECT_EQ(r.FullRedraw, kConfigYes) << "an invalid word keeps the table's value";
    EXPECT_EQ(TheConfig.values["devicecfgfileenabled"], c.writtenBack);
    EXPECT_EQ(TheConfig.values["fullredraw"], "yes");
    // With overrides off, the record's own value replaces what the configuration held, so "No"
    // becomes "default".
    EXPECT_EQ(TheConfig.values["hwtl"], c.overrides ? "no" : "default");
  }
  // The log gathers the messages of all the cases, so the test looks for each message within it
  // and does not compare the whole text.
  EXPECT_NE(Log().find("Invalid value in config file for key:fullredraw\n"), std::string::npos);
  EXPECT_NE(Log().find("Invalid value in config file for key:devicecfgfileenabled\n"), std::string::npos);
}

TEST_F(DeviceConfigTest, TheLogBlockNamesEverySettingOneLevelDeeper) {
  DeviceCapsRecord r;
  r.HWTL = kConfigYes;
  r.GuardBandSupported = kConfigNo;
  r.GammaSupport = kConfigLimited;
  r.FlipIndependentCursor = kConfigNo;
  r.LogDeviceConfig();
  // The block is indented by raising the nesting level, which has to be back at 0 afterwards or
  // later log lines would be indented too.
  EXPECT_EQ(LogNestingLevel, 0);
  EXPECT_EQ(Log(), "Configuration info override:\n"
                   "\tHW T&L:ON\n"
                   "\tB&W mode:Default\n"
                   "\tGuardband:OFF\n"
                   "\tGamma:Limited\n"
                   "\tColorize by replace:Default\n"
                   "\tDesktops buffer locking:ON\n"
                   "\tLoaded textures locking:Default\n"
                   "\tMultitextured terrains:Default\n"
                   "\tAGP use:Default\n"
                   "\tFull redraw:Default\n"
                   "\tVideo memory reservation:Default\n"
                   "\tFlip independent cursor:OFF\n");
}

// The arguments are the option, the target's size in bytes, the target, then the value and log
// text for yes and the same pair for no. Default and limited leave the target alone.
TEST_F(DeviceConfigTest, ApplyConfigFlagForcesAndLogsOnlyChanges) {
  int32_t wide = 0;
  bool narrow = true;
  ApplyConfigFlag(kConfigDefault, 4, &wide, 1, "on\n", 2, "off\n");
  ApplyConfigFlag(kConfigLimited, 4, &wide, 1, "on\n", 2, "off\n");
  EXPECT_EQ(wide, 0);
  ApplyConfigFlag(kConfigYes, 4, &wide, 1, "on\n", 2, "off\n");
  EXPECT_EQ(wide, 1);
  // The target already holds 1, so nothing is written and "again" must not show up in the log.
  ApplyConfigFlag(kConfigYes, 4, &wide, 1, "again\n", 2, "off\n");
  ApplyConfigFlag(kConfigNo, 4, &wide, 1, "on\n", 2, "off\n");
  EXPECT_EQ(wide, 2);
  // A size of 1 makes the call write a single byte, as the bool needs; a 4-byte write would run
  // past it.
  ApplyConfigFlag(kConfigNo, 1, &narrow, 1, "on\n", 0, "narrow off\n");
  EXPECT_FALSE(narrow);
  // An option outside the known four forces nothing, so neither "nine" text is logged.
  ApplyConfigFlag(9, 1, &narrow, 1, "nine\n", 0, "nine\n");
  EXPECT_EQ(Log(), "on\noff\nnarrow off\n");
}

} // namespace
