// The registry store: keys and values in the .reg text file, with the result codes of the
// system's calls for a missing key or value, a buffer too small, and a damaged line.
#include "platform/registry.h"

#include "fixtures/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace platform;

// Each test runs on a fixture object of its own, so it gets its own directory, and MOK_REGISTRY
// sends the store to a file inside it. Keys written by one test are therefore not seen by the
// next. The tests work from both sides: through the registry calls, and through the text of the
// file by way of `dir`.
class RegistryTest : public testing::Test {
protected:
  void SetUp() override { ::setenv("MOK_REGISTRY", dir.File("sub/registry.reg").c_str(), 1); }
  void TearDown() override { ::unsetenv("MOK_REGISTRY"); }

  // Built before SetUp and destroyed after TearDown, so the variable is gone before the directory
  // it points into.
  fixtures::TempDirectory dir;
};

TEST_F(RegistryTest, FilePathFollowsTheEnvironment) {
  EXPECT_EQ(RegistryFilePath(), dir.File("sub/registry.reg"));
  ::unsetenv("MOK_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/somewhere", 1);
  // The second answer differs within one process, so the path has to be worked out from the
  // environment at each call; a path cached at first use would fail here.
  EXPECT_EQ(RegistryFilePath(), "/somewhere/mok/registry.reg");
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RegistryTest, MissingFileKeyAndValue) {
  HKEY key = 0;
  // Opening must not create: the create call below still has to report the key as new.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK", &key), ERROR_FILE_NOT_FOUND);
  bool created = false;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK", &key, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // Checked while the key is still open: creating a key reaches the file at once, without waiting
  // for RegCloseKey.
  EXPECT_TRUE(dir.Exists("sub/registry.reg"));
  uint32_t type = 0;
  uint8_t data[8];
  uint32_t size = sizeof data;
  EXPECT_EQ(RegQueryValueEx(key, "Version", &type, data, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The handle value is kept on purpose after the close. No other key is opened before the next
  // two calls, so the number cannot have been given out again.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueEx(key, "Version", &type, data, &size), ERROR_INVALID_HANDLE);
  // A key opens without regard to case, and a sub key needs its own section.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software/KORVO TEAM/mok", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK\\Deeper", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Korvo team\\MOK", &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK", &key), ERROR_SUCCESS);
  // Least significant byte first: 05 00 01 00 is 0x00010005, which the file must show as
  // dword:00010005.
  const uint8_t version[4] = {0x05, 0x00, 0x01, 0x00};
  EXPECT_EQ(RegSetValueEx(key, "Version", REG_DWORD, version, 4), ERROR_SUCCESS);
  const char text[] = "a \"quoted\" C:\\path";
  // A null name addresses the default value, written as @ in the file. `sizeof text` counts the
  // terminating zero, 19 bytes in all.
  EXPECT_EQ(RegSetValueEx(key, nullptr, REG_SZ, reinterpret_cast<const uint8_t*>(text), sizeof text), ERROR_SUCCESS);
  const uint8_t blob[3] = {0, 0xFF, 7};
  EXPECT_EQ(RegSetValueEx(key, "Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
  // A type number without a form of its own keeps its number in the file, as hex(7), so it can be
  // read back unchanged.
  EXPECT_EQ(RegSetValueEx(key, "Odd", 7, blob, 3), ERROR_SUCCESS);
  RegCloseKey(key);

  const std::string file = dir.ReadFile("sub/registry.reg");
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Korvo team\\MOK]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Version\"=dword:00010005\n"), std::string::npos) << file;
  // Without the C++ escapes the line reads @="a \"quoted\" C:\\path": quotes and backslashes each
  // gain a backslash.
  EXPECT_NE(file.find("@=\"a \\\"quoted\\\" C:\\\\path\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Blob\"=hex:00,ff,07\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Odd\"=hex(7):00,ff,07\n"), std::string::npos) << file;

  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK", &key), ERROR_SUCCESS);
  uint32_t type = 0;
  uint8_t data[64] = {};
  uint32_t size = sizeof data;
  // Stored as "Version": value names, like keys, match without regard to case.
  ASSERT_EQ(RegQueryValueEx(key, "version", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(data, version, 4), 0);
  // The default value, its size counting the terminating zero; a short buffer says how much
  // it needs, no buffer answers the size alone.
  size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "", &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);
  // The size goes in as the room available and comes back as the bytes needed or used, so it is
  // set again before a query that needs more room.
  size = sizeof data;
  ASSERT_EQ(RegQueryValueEx(key, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), text);
  size = sizeof data;
  ASSERT_EQ(RegQueryValueEx(key, "Odd", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(size, 3u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestStands) {
  // Good lines stand between and after the damaged ones, so a reader that gave up at the first
  // fault would lose Version, Long and the .avi key. Version has only five digits and is still
  // valid, while the nine of Broken are too many for a dword. The lines end in \r\n here, whereas
  // the store itself writes \n.
  dir.WriteFile("sub/registry.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                    "[HKEY_CURRENT_USER\\Software\\Korvo team\\MOK]\r\n"
                                    "\"Broken\"=dword:123456789\r\n"
                                    "\"Unclosed=\"x\"\r\n"
                                    "\"Hex\"=hex:0g\r\n"
                                    "garbage\r\n"
                                    "\"Version\"=dword:10005\r\n"
                                    "\"Long\"=hex:01,02,\\\r\n"
                                    "  03\r\n"
                                    "[HKEY_NOWHERE\\Key]\r\n"
                                    "\"Lost\"=dword:00000001\r\n"
                                    "[HKEY_CLASSES_ROOT\\.avi]\r\n"
                                    "@=\"avifile\"\r\n");
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Korvo team\\MOK", &key), ERROR_SUCCESS);
  uint32_t type = 0;
  uint8_t data[999];
  uint32_t size = sizeof data;
  EXPECT_EQ(RegQueryValueEx(key, "Broken", &type, data, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(key, "Hex", &type, data, &size), ERROR_FILE_NOT_FOUND);
  // `size` is not reset after the two failed lookups, so this also relies on a missing value
  // leaving enough room in it for four bytes.
  ASSERT_EQ(RegQueryValueEx(key, "Version", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16, 0x10005);
  size = sizeof data;
  ASSERT_EQ(RegQueryValueEx(key, "Long", &type, data, &size), ERROR_SUCCESS);
  // 01,02 from the first line and 03 from the next: the trailing backslash joins them into one
  // value.
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(data[2], 3);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ".avi", &key), ERROR_SUCCESS);
  size = sizeof data;
  ASSERT_EQ(RegQueryValueEx(key, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "avifile");
  RegCloseKey(key);
}

TEST_F(RegistryTest, AStringOfTheLongestBufferFits) {
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Test", &key), ERROR_SUCCESS);
  const std::string text(998, 'x');
  // 998 characters and the terminating zero fill the 999-byte buffer exactly.
  ASSERT_EQ(RegSetValueEx(key, "Path", REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()), 999), ERROR_SUCCESS);
  uint8_t data[999];
  uint32_t size = sizeof data;
  uint32_t type = 0;
  ASSERT_EQ(RegQueryValueEx(key, "Path", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 999u);
  const std::string longer(999, 'y');
  // Setting the same name replaces the value. One character more makes 1000 bytes, one past the
  // buffer, and the query must answer that full size.
  ASSERT_EQ(RegSetValueEx(key, "Path", REG_SZ, reinterpret_cast<const uint8_t*>(longer.c_str()), 1000),
            ERROR_SUCCESS);
  size = sizeof data;
  EXPECT_EQ(RegQueryValueEx(key, "Path", &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 1000u);
  RegCloseKey(key);
}

} // namespace
