// The user's language as a Windows language id (primary language in the low 10 bits, the
// sublanguage above them), from the locale environment: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, read as "language[_REGION][.charset][@modifier]".
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t kLangCzech = 0x405;
inline constexpr uint16_t kLangGerman = 0x407;
inline constexpr uint16_t kLangEnglish = 0x409;

// The primary language of a language id.
inline constexpr uint16_t PrimaryLanguage(uint16_t language) { return language & 0x3FF; }

// The language of the locale name with the default sublanguage of its primary language: Czech,
// German, English, Polish, Russian or Slovak; English (US) for "C", "POSIX", an empty name and
// any other language, as a system without a language of its own answers.
uint16_t LanguageIdOfLocale(const char* locale);
// The language of the user's locale environment.
uint16_t UserLanguageId();

} // namespace platform
