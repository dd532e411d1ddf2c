// Language-region names such as "en-us" for Windows language identifiers,
// and the name of the user's interface language. Every name is a constant
// lower-case 8-bit text that lives as long as the process.
#pragma once

#include <cstdint>
#include <string_view>

namespace QELbase {

// The name for a LANGID (primary language in the low 10 bits, sub-language
// in the high 6). A sub-language that the language's row does not list gives
// the row's first name; an unknown primary language gives "en-us".
const char* localeNameForLangId(uint16_t langId);

// The LANGID whose hexadecimal digits (either case) a text holds, as the
// system writes a locale's language ("0409"); other characters are skipped.
// 0 for a null text or one without digits.
uint16_t langIdFromHexText(const char16_t* text);

// The table's name for a locale name of the form language, language-REGION
// or language_REGION ("pt_BR", "en-US", "cs"): the name equal to it without
// regard to case, else the first name of the language's row; null when the
// table has no row for the language.
const char* localeNameForLocaleName(std::string_view name);

// The name of the user's interface language: the system's user interface
// language, else the language of the user's default locale, else (where the
// system has no language identifiers) the process's locale name; "en-us"
// when none of them answers.
const char* userUILanguageName();

}  // namespace QELbase
