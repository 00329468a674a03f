// The registry: keys holding named values under three roots, kept per user in one text file in
// the .reg export form ("[HKEY_CURRENT_USER\Software\...]", "\"Version\"=dword:00010005",
// "@=\"text\"", "hex:" bytes). The calls answer with the result codes of the system's own
// registry functions, so the program tests them as it would there.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Result codes.
enum : int32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_MORE_DATA = 234,
};

// Value types.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
};

// The file: MOK_REGISTRY when set, else registry.reg in the folder "mok" of the user's
// configuration folder (XDG_CONFIG_HOME, or ~/.config).
std::string RegistryFilePath();

// Opens an existing key under a root (or under an open key); ERROR_FILE_NOT_FOUND when the key
// does not exist, which includes a missing file.
int32_t RegOpenKeyEx(HKEY root, const char* subKey, HKEY* result);
// Opens the key, making it (and the file) when it does not exist; created tells which.
int32_t RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result, bool* created = nullptr);
// Reads a value (null or empty name: the key's default value). With no data buffer only the
// type and size are answered; a buffer smaller than the value gives ERROR_MORE_DATA with the
// size needed. Strings count their terminating zero.
int32_t RegQueryValueEx(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size);
// Writes a value and the file; a string's size counts its terminating zero.
int32_t RegSetValueEx(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size);
int32_t RegCloseKey(HKEY key);

} // namespace platform
