// The registry file: read whole at every call, so that two processes and a user's editor see
// one store, and written whole through a temporary file renamed over it, so that a failed write
// leaves the previous file. A line that cannot be read is skipped; the rest of the file stands.
#include "platform/registry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// A value as the callers see it: raw bytes with a type. Text forms exist only in the file;
// ParseValueLine turns them into these bytes and ValueLine turns them back.
struct RegistryValue {
  std::string name; // empty: the key's default value
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

struct RegistryKey {
  std::string name; // the root's name, '\', the path
  std::vector<RegistryValue> values;
};

using RegistryStore = std::vector<RegistryKey>;

// Guards the handle table and each load-change-save sequence within this process. The Reg
// functions take it and the helpers expect it held; it is not recursive, so one Reg function must
// not call another.
std::mutex gRegistryLock;
// A handle stands for a full key name, not for a RegistryKey, because the store is loaded afresh
// by each call and no pointer into it outlives the call.
std::map<HKEY, std::string> gOpenKeys;
HKEY gNextHandle = 1;

const char* RootName(HKEY root) {
  switch (root) {
  case HKEY_CLASSES_ROOT:
    return "HKEY_CLASSES_ROOT";
  case HKEY_CURRENT_USER:
    return "HKEY_CURRENT_USER";
  case HKEY_LOCAL_MACHINE:
    return "HKEY_LOCAL_MACHINE";
  default:
    return nullptr;
  }
}

// Key and value names compare without regard to case. The casts matter because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A key path with '/' read as '\', no doubled, leading or trailing separators.
std::string CleanPath(const char* path) {
  // For example, "/Software//App/" becomes "Software\App": the first slash meets an empty result,
  // the doubled one meets a separator already there, and the last is popped after the loop. A null
  // path counts as empty.
  std::string out;
  for (const char* p = path ? path : ""; *p; ++p) {
    const char c = *p == '/' ? '\\' : *p;
    if (c == '\\' && (out.empty() || out.back() == '\\'))
      continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\')
    out.pop_back();
  return out;
}

// The full name of a sub key of a root or an open key; empty when the handle names neither.
std::string FullKeyName(HKEY parent, const char* subKey) {
  // Reads gOpenKeys, so the caller holds the lock. An empty result can only mean a bad handle,
  // since the base name is never empty; an empty sub key gives the parent itself.
  std::string base;
  if (const char* root = RootName(parent)) {
    base = root;
  } else {
    auto it = gOpenKeys.find(parent);
    if (it == gOpenKeys.end())
      return std::string();
    base = it->second;
  }
  const std::string sub = CleanPath(subKey);
  return sub.empty() ? base : base + "\\" + sub;
}

bool KnownRoot(const std::string& keyName) {
  // Without a separator, find gives npos and substr takes the whole name, so a bare root passes
  // too.
  const size_t cut = keyName.find('\\');
  const std::string root = keyName.substr(0, cut);
  for (HKEY r : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    if (SameName(root, RootName(r)))
      return true;
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// "text" with \\ and \" escapes, from text[pos] (the opening quote); pos ends after the closing
// quote. False when the string does not close.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"')
    return false;
  out.clear();
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    // An escaped quote does not reach this test, because the backslash branch below has already
    // stepped over it.
    if (c == '"') {
      ++pos;
      return true;
    }
    // The character after a backslash is taken literally, whatever it is: \n yields the letter n,
    // not a line break. ValueLine therefore writes strings that contain a line break as hex.
    if (c == '\\' && pos + 1 < text.size())
      c = text[++pos];
    out += c;
  }
  return false;
}

// Comma-separated byte pairs; false on anything else.
bool ReadHexBytes(const std::string& text, std::vector<uint8_t>& out) {
  out.clear();
  size_t pos = 0;
  // Blanks may surround each pair and a comma may end the list: "01, 0a," gives the bytes 1 and
  // 10. Empty text is a valid list of no bytes, which lets a value without data survive a save and
  // a load.
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      ++pos;
    if (pos >= text.size())
      break;
    const int high = HexDigit(text[pos]);
    const int low = pos + 1 < text.size() ? HexDigit(text[pos + 1]) : -1;
    if (high < 0 || low < 0)
      return false;
    out.push_back(static_cast<uint8_t>(high * 16 + low));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      ++pos;
    if (pos < text.size()) {
      if (text[pos] != ',')
        return false;
      ++pos;
    }
  }
  return true;
}

// One value line: @=... or "name"=...; false for a line that is not one.
bool ParseValueLine(const std::string& line, RegistryValue& value) {
  size_t pos = 0;
  // The line must not be empty; LoadStore skips empty ones before calling. On a false return,
  // value may be partly filled and must be dropped.
  if (line[0] == '@') {
    value.name.clear();
    pos = 1;
  } else if (!ReadQuoted(line, pos, value.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=')
    return false;
  const std::string data = line.substr(pos + 1);
  if (!data.empty() && data[0] == '"') {
    size_t at = 0;
    std::string text;
    // The closing quote must be the last character, so text after it makes the whole line invalid.
    if (!ReadQuoted(data, at, text) || at != data.size())
      return false;
    value.type = REG_SZ;
    value.data.assign(text.begin(), text.end());
    // The terminator is part of the stored data, as callers count it: "abc" becomes 4 bytes.
    // ValueLine takes it off again.
    value.data.push_back(0);
    return true;
  }
  if (data.rfind("dword:", 0) == 0) {
    const std::string digits = data.substr(6);
    // Eight hex digits fill 32 bits, so the limit keeps the sum below from overflowing.
    if (digits.empty() || digits.size() > 8)
      return false;
    uint32_t number = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0)
        return false;
      number = number * 16 + static_cast<uint32_t>(d);
    }
    value.type = REG_DWORD;
    // Lowest byte first, whatever the machine's own order: dword:1f is 31 and becomes 1f 00 00 00.
    // ValueLine puts the number together in the same order.
    value.data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                  static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    return true;
  }
  if (data.rfind("hex:", 0) == 0) {
    value.type = REG_BINARY;
    return ReadHexBytes(data.substr(4), value.data);
  }
  if (data.rfind("hex(", 0) == 0) {
    const size_t close = data.find("):");
    // The type's digits start at index 4, after "hex(". A close at 4 means there are none, and one
    // past 12 means more than eight, too many for 32 bits.
    if (close == std::string::npos || close == 4 || close > 12)
      return false;
    uint32_t type = 0;
    for (size_t i = 4; i < close; ++i) {
      const int d = HexDigit(data[i]);
      if (d < 0)
        return false;
      type = type * 16 + static_cast<uint32_t>(d);
    }
    value.type = type;
    return ReadHexBytes(data.substr(close + 2), value.data);
  }
  return false;
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
    ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return text.substr(begin, end - begin);
}

RegistryStore LoadStore() {
  RegistryStore store;
  // A file that cannot be opened reads as an empty store, which is the normal state before the
  // first save. Binary mode leaves carriage returns in; Trim removes them.
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in)
    return store;
  RegistryKey* current = nullptr;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = Trim(raw);
    // A value may go on over lines that end with a backslash.
    while (!line.empty() && line.back() == '\\' && line[0] != '[' && std::getline(in, raw)) {
      line.pop_back();
      line += Trim(raw);
    }
    if (line.empty() || line[0] == ';')
      continue;
    if (line[0] == '[') {
      // Cleared first, so that the values below a rejected header are skipped rather than added to
      // the key before it. The form [-name], which deletes a key in .reg files, is rejected as
      // well.
      current = nullptr;
      if (line.back() != ']' || line.size() < 3 || line[1] == '-')
        continue;
      const std::string name = CleanPath(line.substr(1, line.size() - 2).c_str());
      if (!KnownRoot(name))
        continue;
      // A repeated header continues the earlier key, so a name occurs once in the store and
      // FindKey's first match is the only one.
      for (RegistryKey& key : store)
        if (SameName(key.name, name))
          current = &key;
      if (!current) {
        store.push_back(RegistryKey{name, {}});
        // push_back may move the keys, so the pointer is taken again from the new element.
        current = &store.back();
      }
      continue;
    }
    RegistryValue value;
    if (!current || !ParseValueLine(line, value))
      continue;
    // When a name occurs twice in a key, the later line wins but keeps the earlier one's place.
    bool replaced = false;
    for (RegistryValue& old : current->values)
      if (SameName(old.name, value.name)) {
        old = value;
        replaced = true;
      }
    if (!replaced)
      current->values.push_back(value);
  }
  return store;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string HexList(const std::vector<uint8_t>& data) {
  std::string out;
  char pair[4];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", data[i]);
    if (i)
      out += ',';
    out += pair;
  }
  return out;
}

// Picks the most readable form that loads back to the same type and bytes; whatever does not fit
// one exactly goes out as hex with its type number.
std::string ValueLine(const RegistryValue& value) {
  std::string line = value.name.empty() ? std::string("@") : Quoted(value.name);
  line += '=';
  // Quoted form needs a terminator at the end, no zero before it and no line break. A REG_SZ
  // without its terminator is thus written as hex and comes back without one.
  const bool plainString = value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
                           std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr &&
                           std::memchr(value.data.data(), '\n', value.data.size()) == nullptr;
  char head[32];
  if (plainString) {
    line += Quoted(std::string(value.data.begin(), value.data.end() - 1));
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    const uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                            static_cast<uint32_t>(value.data[3]) << 24;
    std::snprintf(head, sizeof head, "dword:%08x", number);
    line += head;
  } else if (value.type == REG_BINARY) {
    line += "hex:" + HexList(value.data);
  } else {
    std::snprintf(head, sizeof head, "hex(%x):", value.type);
    line += head + HexList(value.data);
  }
  return line;
}

bool SaveStore(const RegistryStore& store) {
  const std::filesystem::path path(RegistryFilePath());
  // A failure to create the directory is not checked here: the temporary file then fails to open
  // and the function returns false below.
  std::error_code error;
  if (path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), error);
  std::ostringstream text;
  text << "Windows Registry Editor Version 5.00\n";
  for (const RegistryKey& key : store) {
    text << "\n[" << key.name << "]\n";
    for (const RegistryValue& value : key.values)
      text << ValueLine(value) << "\n";
  }
  // The temporary file sits beside the real one, so the rename stays within one directory and
  // replaces the file in one step.
  const std::filesystem::path temporary = path.string() + ".new";
  {
    // The inner block closes the file before the rename. The flush comes before the test so that
    // write errors, such as a full disk, show up while the old file is still untouched.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// The pointer leads into the given store and is good only until a key is added to it.
RegistryKey* FindKey(RegistryStore& store, const std::string& name) {
  for (RegistryKey& key : store)
    if (SameName(key.name, name))
      return &key;
  return nullptr;
}

// The caller holds the lock. Each open gets a number of its own, even for the same key, so closing
// one handle leaves the others usable.
HKEY NewHandle(const std::string& name) {
  const HKEY handle = gNextHandle++;
  gOpenKeys[handle] = name;
  return handle;
}

} // namespace

// The first variable that is set and not empty decides. With only HOME=/home/u set, the result is
// /home/u/.config/mok/registry.reg; with none, the path is relative to the working directory.
std::string RegistryFilePath() {
  if (const char* file = std::getenv("MOK_REGISTRY"); file && *file)
    return file;
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    base = ".";
  return base + "/mok/registry.reg";
}

int32_t RegOpenKeyEx(HKEY root, const char* subKey, HKEY* result) {
  if (result == nullptr)
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(gRegistryLock);
  const std::string name = FullKeyName(root, subKey);
  if (name.empty())
    return ERROR_INVALID_HANDLE;
  // A root always exists, even in a store that holds nothing under it.
  const bool bareRoot = RootName(root) != nullptr && CleanPath(subKey).empty();
  // Loaded only to check that the key exists; the handle keeps just the name, so a key removed
  // from the file later makes queries through it return ERROR_FILE_NOT_FOUND.
  RegistryStore store = LoadStore();
  if (!bareRoot && !FindKey(store, name))
    return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(name);
  return ERROR_SUCCESS;
}

int32_t RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result, bool* created) {
  if (result == nullptr)
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(gRegistryLock);
  const std::string name = FullKeyName(root, subKey);
  if (name.empty())
    return ERROR_INVALID_HANDLE;
  RegistryStore store = LoadStore();
  // An existing key is opened without writing the file. When a new one cannot be saved, neither
  // result nor created is set and no handle is used up.
  const bool exists = FindKey(store, name) != nullptr;
  if (!exists) {
    store.push_back(RegistryKey{name, {}});
    if (!SaveStore(store))
      return ERROR_ACCESS_DENIED;
  }
  if (created)
    *created = !exists;
  *result = NewHandle(name);
  return ERROR_SUCCESS;
}

int32_t RegQueryValueEx(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto open = gOpenKeys.find(key);
  if (open == gOpenKeys.end())
    return ERROR_INVALID_HANDLE;
  if (data != nullptr && size == nullptr)
    return ERROR_INVALID_PARAMETER;
  RegistryStore store = LoadStore();
  const RegistryKey* found = FindKey(store, open->second);
  if (!found)
    return ERROR_FILE_NOT_FOUND;
  // A null name means the default value, which is stored under the empty name.
  const std::string name = valueName ? valueName : "";
  for (const RegistryValue& value : found->values) {
    if (!SameName(value.name, name))
      continue;
    if (type)
      *type = value.type;
    // With null data, only the size is reported, so a caller can ask first and then allocate. If a
    // 4-byte value meets a 2-byte buffer, size becomes 4, the buffer stays untouched and
    // ERROR_MORE_DATA is returned; the type has been written by then.
    const uint32_t needed = static_cast<uint32_t>(value.data.size());
    if (data != nullptr) {
      if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
      }
      std::memcpy(data, value.data.data(), needed);
    }
    if (size)
      *size = needed;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

int32_t RegSetValueEx(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto open = gOpenKeys.find(key);
  if (open == gOpenKeys.end())
    return ERROR_INVALID_HANDLE;
  if (data == nullptr && size != 0)
    return ERROR_INVALID_PARAMETER;
  RegistryStore store = LoadStore();
  RegistryKey* found = FindKey(store, open->second);
  // Happens for a handle to a bare root that has no record yet, or when the key has left the file
  // since it was opened; setting a value brings it into the store.
  if (!found) {
    store.push_back(RegistryKey{open->second, {}});
    found = &store.back();
  }
  RegistryValue value;
  value.name = valueName ? valueName : "";
  value.type = type;
  value.data.assign(data, data + size);
  bool replaced = false;
  for (RegistryValue& old : found->values)
    if (SameName(old.name, value.name)) {
      // The whole record is replaced, so the name's spelling follows the latest call too.
      old = value;
      replaced = true;
    }
  if (!replaced)
    found->values.push_back(value);
  return SaveStore(store) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

int32_t RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  // Roots are constants that are not kept in the table, so closing one succeeds and changes
  // nothing. Closing another handle twice gives ERROR_INVALID_HANDLE the second time.
  if (RootName(key))
    return ERROR_SUCCESS;
  return gOpenKeys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace platform
