// The start-up settings file mok.cfg: a store of text values by lower-case key, its line
// parser, typed access as integers or option words, and the commented writer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class Stream;

// The option words a value can take, by index: 0 "default", 1 "yes", 2 "no", 3 "limited".
inline constexpr int32_t kConfigOptionCount = 4;
extern const char* const ConfigOptionWords[kConfigOptionCount];

// One key the writer knows: the key as written in the file, and the comment put above it
// (lines joined by "\n", each starting with ';').
struct ConfigKeyRow {
  const char* key;
  const char* comment;
};

// The text written at the top of the file, and the keys written after it, in file order.
inline constexpr int32_t kConfigKeyCount = 17;
extern const char* const ConfigHeaderText;
extern const ConfigKeyRow ConfigKeyTable[kConfigKeyCount];

// Characters of a line that the parser keeps; the rest of a longer line is skipped.
inline constexpr int32_t kConfigLineLength = 10000;

// The settings store. Keys are held in lower case as the parser stores them, values as read or
// set; the accessors look the key up unchanged, so callers pass lower-case keys.
class ConfigFile {
public:
  using ValueMap = std::map<std::string, std::string>;

  explicit ConfigFile(const char* name) : fileName(name) {}

  // Reads the file from the start directory and replaces the whole store with what it holds.
  // A file that does not open leaves the store and loaded as they were.
  void Load();
  // Writes the header and every known key the store holds. A file that cannot be opened, or
  // whose writing fails, leaves the previous file in place.
  void Save();

  // The index of the value among the option words (any letter case); the default when the key
  // is absent, and also, after a log message, when the value is no option word.
  int32_t GetOption(std::string key, int32_t defaultIndex) const;
  // The value read as a decimal number (0 when it does not start with one, clamped to the
  // int32 range); the default when the key is absent.
  int32_t GetInt(std::string key, int32_t defaultValue) const;
  // An index outside 0..3 names no word and changes nothing.
  void SetOption(std::string key, int32_t index);
  void SetInt(std::string key, int32_t value);
  // As the setters, but only when the key is absent; a present value, even an invalid one,
  // stays.
  void SetDefaultOption(std::string key, int32_t index);
  void SetDefaultInt(std::string key, int32_t value);

  // Every valid line of the stream, up to its end: map[lower-case key] = value; a later line
  // of a key replaces an earlier one. Invalid lines are logged and skipped.
  static ValueMap Parse(Stream* stream);
  // The header, then for each table row whose lower-cased key the map holds: the comment, the
  // key as the table writes it, "=" and the value. False when a write came short.
  static bool WriteTo(Stream* stream, const ValueMap& map, const char* header, const ConfigKeyRow* table,
                      int32_t count);

  // 1 once Load found and read the file.
  uint8_t loaded = 0;
  ValueMap values;
  std::string fileName;
};

// The program's settings, over "mok.cfg".
extern ConfigFile TheConfig;
