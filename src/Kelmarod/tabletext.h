// The translated texts of rule-table rows: a language look-up with a fallback, the removal of
// the hot-key marker, and the block of name, hint, short name and hot key that every row of the
// rule tables (races excepted) carries.
#pragma once

#include <cstdint>
#include <string>

// The language text of the key, or the fallback when the language table has none; with warn
// set a missing key is reported on the debugger output as
// "<table> [<column>] neexistuje jmeno <key>\n".
std::string TranslateName(const std::string& key, const std::string& fallback, uint8_t warn,
                          const std::string& tableFile, const std::string& column);

// The text without any occurrence of the character.
std::string RemoveChar(const std::string& text, char c);

// The texts of one row, translated from the base column's text under a key prefix.
struct TableTextBlock {
  std::string Name;
  std::string HintPost;
  std::string ShortName;
  int32_t HotKey = 0;
};

// Name from prefix + text (reported when missing), the hint from prefix + "h" + text, the short
// name from prefix + "s" + text (falling back to the untrimmed name); the name then loses every
// '&', the short name always holds one, and the hot key is the character after its first '&'.
TableTextBlock TranslateTextBlock(const std::string& prefix, const std::string& text,
                                  const std::string& tableFile, const std::string& column);
// Stores the block into a row's text members.
template <typename Row> void ApplyTextBlock(Row& row, const TableTextBlock& block) {
  row.Name = block.Name;
  row.HintPost = block.HintPost;
  row.ShortName = block.ShortName;
  row.HotKey = block.HotKey;
}
// The short-name and hot-key steps alone, for rows whose name is translated separately.
void SetHotKey(std::string& shortName, int32_t& hotKey);
