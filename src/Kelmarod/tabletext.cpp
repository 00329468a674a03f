// Translated row texts.
#include "Kelmarod/tabletext.h"

#include "platform/debugoutput.h"
#include "scripting/language.h"

// Looks up row texts by key with a fallback, and builds the block of a row from three such
// look-ups, the marker '&' steering the hot key.
std::string TranslateName(const std::string& key, const std::string& fallback, uint8_t warn,
                          const std::string& tableFile, const std::string& column) {
  if (const char* text = gLang.GetText(key.c_str()))
    return text;
  if (warn != 0)
    platform::DebugOutput((tableFile + " [" + column + "] neexistuje jmeno " + key + "\n").c_str());
  return fallback;
}

std::string RemoveChar(const std::string& text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != c)
      out += ch;
  return out;
}

// Without a marker one is put in front: "Farm" becomes "&Farm" with hot key 70 ('F'). An empty
// name becomes "&" and gives 0.
void SetHotKey(std::string& shortName, int32_t& hotKey) {
  size_t marker = shortName.find('&');
  if (marker == std::string::npos) {
    shortName = "&" + shortName;
    marker = 0;
  }
  hotKey = marker + 1 < shortName.size()
               ? static_cast<int32_t>(static_cast<signed char>(shortName[marker + 1]))
               : 0;
}

TableTextBlock TranslateTextBlock(const std::string& prefix, const std::string& text,
                                  const std::string& tableFile, const std::string& column) {
  TableTextBlock block;
  block.Name = TranslateName(prefix + text, prefix + text, 1, tableFile, column);
  block.HintPost = TranslateName(prefix + "h" + text, "", 0, "", "");
  block.ShortName = TranslateName(prefix + "s" + text, block.Name, 0, "", "");
  // The marker is stripped only after the short name has taken its fallback; "Fa&rm" stripped
  // earlier would give 'F' instead of 'r'.
  block.Name = RemoveChar(block.Name, '&');
  SetHotKey(block.ShortName, block.HotKey);
  return block;
}
