// The check and repair of the registry entries through which the system's AVI file layer finds
// its file and stream handlers: each key's default value is read, compared with what it should
// be, and, when the user agrees, created or written again. Everything goes through the
// program's own registry store.
#pragma once

#include "platform/registry.h"

#include <initializer_list>
#include <string>
#include <vector>

// A key path: the names of the keys under a root, outermost first.
using KeyPath = std::vector<std::string>;
KeyPath MakeKeyPath(std::initializer_list<const char*> names);

// Opens the root, then each key of the path under the one before, closing that one each time;
// false, with no key left open, at the first key that cannot be opened. The caller closes the
// key answered.
bool OpenKeyPath(platform::HKEY root, const KeyPath& path, platform::HKEY* key);
// The same walk, making the keys that are missing.
bool CreateKeyPath(platform::HKEY root, const KeyPath& path, platform::HKEY* key);
// The key's default value up to its first zero byte, read into 999 bytes; false when the key
// cannot be opened or the value cannot be read (a longer one included).
bool ReadKeyDefaultValue(platform::HKEY root, const KeyPath& path, std::string* text);
// Writes the text and its zero as the key's default string value, the key opened (Write) or
// made when missing (Create).
bool WriteKeyDefaultValue(platform::HKEY root, const std::string& text, const KeyPath& path);
bool CreateKeyDefaultValue(platform::HKEY root, const std::string& text, const KeyPath& path);

// Checks the fourteen entries; with the user's agreement, writes the wrong ones again or
// creates the missing ones. True when they were right or were all written; false when the user
// declined or a write failed.
bool RepairVideoCodecRegistry();
