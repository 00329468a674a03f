// The user's language from the locale environment.
#include "platform/userlanguage.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct Language {
  const char* code;
  uint16_t primary;
};
constexpr Language kLanguages[] = {
    {"cs", 0x05}, {"de", 0x07}, {"en", 0x09}, {"pl", 0x15}, {"ru", 0x19}, {"sk", 0x1B},
};
// The default sublanguage of a primary language.
constexpr uint16_t kDefaultSublanguage = 1;

} // namespace

uint16_t LanguageIdOfLocale(const char* locale) {
  if (locale == nullptr)
    return kLangEnglish;
  // The language code runs up to the region, the charset or the modifier.
  const size_t length = std::strcspn(locale, "_.@");
  for (const Language& language : kLanguages)
    if (length == std::strlen(language.code) && std::strncmp(locale, language.code, length) == 0)
      return static_cast<uint16_t>(kDefaultSublanguage << 10 | language.primary);
  return kLangEnglish;
}

uint16_t UserLanguageId() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
      return LanguageIdOfLocale(value);
  return kLangEnglish;
}

} // namespace platform
