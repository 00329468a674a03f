// The display device settings: twelve four-valued options that say which fragile Direct3D
// features the program may use on the adapter in use. Display creation chooses them afresh
// from the device table "data\devices.dbf" by matching its rows against the adapter's
// identifier, lets mok.cfg override them, writes them back there and logs them.
#pragma once

#include "platform/video/ddtypes.h"

#include <cstddef>
#include <cstdint>

// The value of every setting: the index of an option word of mok.cfg.
using ConfigOption = int32_t;
enum : ConfigOption {
  kConfigDefault = 0,
  kConfigYes = 1,
  kConfigNo = 2,
  kConfigLimited = 3,
};

// A device GUID as the platform lays it out: 32-bit, two 16-bit parts and 8 bytes.
struct DeviceGuid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

// The GUID of the 16 bytes of an identifier (little-endian words), and its bytes again.
DeviceGuid GuidFromBytes(const uint8_t bytes[16]);
void GuidToBytes(const DeviceGuid& guid, uint8_t bytes[16]);

// One chipset id a row checks.
struct DeviceIdCriterion {
  bool present = false;
  uint32_t value = 0;
};

// One part of the driver version a row checks, with its inclusive range.
struct DriverRangeCriterion {
  bool present = false;
  uint32_t minimum = 0;
  uint32_t maximum = 0;
};

// The chosen row's match criteria and the twelve settings.
struct DeviceCapsRecord {
  // Rows are scored against the identifier; 0 means the row does not fit.
  uint32_t Match(const platform::DdDeviceIdentifier& identifier) const;
  // Reads the device table and replaces the whole record with the best row or the defaults.
  void DeviceCapsDatabase(const platform::DdDeviceIdentifier& identifier);
  // Takes the settings from mok.cfg unless the user disabled that, then writes them all back
  // and saves the file.
  void ApplyDeviceConfigOverrides();
  // The settings to mok.log under "Configuration info override:".
  void LogDeviceConfig() const;

  bool hasGuid = false;
  DeviceGuid guid;
  bool hasChipset = false;
  // Vendor, device, subsystem and revision.
  DeviceIdCriterion chipset[4];
  bool hasDriver = false;
  // Product, version, sub-version and build of the driver version.
  DriverRangeCriterion driver[4];

  ConfigOption HWTL = kConfigDefault;
  ConfigOption BWButtons = kConfigDefault;
  ConfigOption GuardBandSupported = kConfigDefault;
  ConfigOption GammaSupport = kConfigDefault;
  ConfigOption AlternativeColorizeMode = kConfigDefault;
  ConfigOption BufferLockOnDesktops = kConfigYes;
  ConfigOption LockOnTextureLoad = kConfigDefault;
  ConfigOption MultitexturedTerrain = kConfigDefault;
  ConfigOption UseAGP = kConfigDefault;
  ConfigOption FullRedraw = kConfigDefault;
  ConfigOption ReserveVideoMemory = kConfigDefault;
  ConfigOption FlipIndependentCursor = kConfigDefault;
};

// The value of count hexadecimal characters from the position; a character that is no digit
// adds 0.
uint32_t ParseHexField(const char* text, int32_t position, int32_t count);

// Turns a setting into a forced value of the target (size bytes, 1 to 4, of the value,
// lowest first): "yes" forces yesValue, "no" forces noValue, and the message is logged when
// the target changes; "default" and "limited" (and any other value) change nothing.
void ApplyConfigFlag(ConfigOption option, size_t size, void* target, uint32_t yesValue,
                     const char* yesMessage, uint32_t noValue, const char* noMessage);

// The log word of a setting ("Default", "ON", "OFF", "Limited"); a value outside 0-3 reads as
// "Default".
const char* ConfigOptionLogWord(ConfigOption option);
