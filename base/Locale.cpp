/*
 * Maps language identifiers and locale names to the constant names of one table, searched from its
 * start each time. A lookup wants an exact entry first and falls back to the language's entry with
 * sub-language 0. The user's language is found by asking the platform for an identifier, then for
 * an identifier written as hexadecimal text, then for a locale name; the first usable answer goes
 * through the matching lookup.
 */
#include "base/Locale.h"

#include "base/Platform.h"

namespace QELbase {
namespace {

// Both lookups fall back on the entry with sub 0, so a primary language added without one would
// lose its default name.
struct LocaleEntry {
  uint16_t primary;
  uint16_t sub;  // 0: the name for every sub-language that the row does not list
  const char* name;
};

// Windows numbers Chinese sub-languages 1 traditional (Taiwan), 2 simplified
// (mainland), so 0x0404 is "zh-tw" and 0x0804 "zh-cn".
// clang-format off
constexpr LocaleEntry kLocales[] = {
    {0x01, 0, "ar-sa"}, {0x01, 2, "ar-iq"}, {0x01, 3, "ar-eg"}, {0x01, 4, "ar-ly"}, {0x01, 5, "ar-dz"},
        {0x01, 6, "ar-ma"}, {0x01, 7, "ar-tn"}, {0x01, 8, "ar-om"}, {0x01, 9, "ar-ye"}, {0x01, 10, "ar-sy"},
        {0x01, 11, "ar-jo"}, {0x01, 12, "ar-lb"}, {0x01, 13, "ar-kw"}, {0x01, 14, "ar-ae"},
        {0x01, 15, "ar-bh"}, {0x01, 16, "ar-qa"},
    {0x02, 0, "bg"},
    {0x03, 0, "ca"},
    {0x04, 0, "zh-cn"}, {0x04, 1, "zh-tw"}, {0x04, 2, "zh-cn"}, {0x04, 3, "zh-hk"}, {0x04, 4, "zh-sg"},
        {0x04, 5, "zh-mo"},
    {0x05, 0, "cs"},
    {0x06, 0, "da"},
    {0x07, 0, "de-de"}, {0x07, 2, "de-ch"}, {0x07, 3, "de-at"}, {0x07, 4, "de-lu"}, {0x07, 5, "de-li"},
    {0x08, 0, "el"},
    {0x09, 0, "en-us"}, {0x09, 2, "en-gb"}, {0x09, 3, "en-au"}, {0x09, 4, "en-ca"}, {0x09, 5, "en-nz"},
        {0x09, 6, "en-ie"}, {0x09, 7, "en-za"}, {0x09, 8, "en-jm"}, {0x09, 9, "en-cb"}, {0x09, 10, "en-bz"},
        {0x09, 11, "en-tt"}, {0x09, 12, "en-gb"}, {0x09, 13, "en-ph"},
    {0x0a, 0, "es-es"}, {0x0a, 2, "es-mx"}, {0x0a, 4, "es-gt"}, {0x0a, 5, "es-cr"}, {0x0a, 6, "es-pa"},
        {0x0a, 7, "es-do"}, {0x0a, 8, "es-ve"}, {0x0a, 9, "es-co"}, {0x0a, 10, "es-pe"}, {0x0a, 11, "es-ar"},
        {0x0a, 12, "es-ec"}, {0x0a, 13, "es-cl"}, {0x0a, 14, "es-uy"}, {0x0a, 15, "es-py"},
        {0x0a, 16, "es-bo"}, {0x0a, 17, "es-sv"}, {0x0a, 18, "es-hn"}, {0x0a, 19, "es-ni"},
        {0x0a, 20, "es-pr"},
    {0x0b, 0, "fi"},
    {0x0c, 0, "fr-fr"}, {0x0c, 2, "fr-be"}, {0x0c, 3, "fr-ca"}, {0x0c, 4, "fr-ch"}, {0x0c, 5, "fr-lu"},
    {0x0d, 0, "he"},
    {0x0e, 0, "hu"},
    {0x0f, 0, "is"},
    {0x10, 0, "it-it"}, {0x10, 2, "it-ch"},
    {0x11, 0, "ja"},
    {0x12, 0, "ko"},
    {0x13, 0, "nl-nl"}, {0x13, 2, "nl-be"},
    {0x14, 0, "no-no"},
    {0x15, 0, "pl"},
    {0x16, 0, "pt-pt"}, {0x16, 1, "pt-br"},
    {0x18, 0, "ro"},
    {0x19, 0, "ru"},
    {0x1a, 0, "sr-sp"},
    {0x1b, 0, "sk"},
    {0x1c, 0, "sq"},
    {0x1d, 0, "sv-se"}, {0x1d, 2, "sv-fi"},
    {0x1e, 0, "th"},
    {0x1f, 0, "tr"},
    {0x20, 0, "ur"},
    {0x21, 0, "id"},
    {0x22, 0, "uk"},
    {0x23, 0, "be"},
    {0x24, 0, "sl"},
    {0x25, 0, "et"},
    {0x26, 0, "lv"},
    {0x27, 0, "lt"},
    {0x29, 0, "fa"},
    {0x2a, 0, "vi"},
    {0x2b, 0, "hy"},
    {0x2c, 0, "az"},
    {0x2d, 0, "eu"},
    {0x2f, 0, "mk"},
    {0x36, 0, "af"},
    {0x38, 0, "fo"},
    {0x39, 0, "hi"},
    {0x3e, 0, "ms-my"}, {0x3e, 2, "ms-bn"},
    {0x41, 0, "sw"},
    {0x43, 0, "uz-uz"},
    {0x44, 0, "tt"},
    {0x49, 0, "ta"},
    {0x4c, 0, "ms-my"},
    {0x4e, 0, "mr"},
    {0x4f, 0, "sa"},
};
// clang-format on

constexpr const char* kDefaultLocale = "en-us";

// Folds ASCII letters only and makes "_" equal to "-", whatever C locale the process has set.
char foldLocaleChar(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + ('a' - 'A'));
  return c == '_' ? '-' : c;
}

bool sameLocaleText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldLocaleChar(a[i]) != foldLocaleChar(b[i])) return false;
  }
  return true;
}

// Without a separator the search gives npos, and substr then returns the whole name: "pt_BR" gives
// "pt" and "cs" stays "cs".
std::string_view languagePart(std::string_view name) { return name.substr(0, name.find_first_of("-_")); }

}  // namespace

// For example 0x0807 splits into primary 7 and sub 2, giving "de-ch"; 0x0409 has sub 1, which
// English does not list, so the entry with sub 0 gives "en-us".
const char* localeNameForLangId(uint16_t langId) {
  const uint16_t primary = langId & 0x3FF;
  const uint16_t sub = langId >> 10;
  const char* rowName = nullptr;
  for (const LocaleEntry& entry : kLocales) {
    if (entry.primary != primary) continue;
    if (entry.sub == sub) return entry.name;
    if (entry.sub == 0) rowName = entry.name;
  }
  return rowName ? rowName : kDefaultLocale;
}

// "0409" builds up as 0, 4, 0x40, 0x409. The cast keeps 16 bits, so of a longer text only the last
// four digits count.
uint16_t langIdFromHexText(const char16_t* text) {
  uint16_t id = 0;
  for (; text && *text; ++text) {
    const char16_t c = *text;
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit >= 0) id = static_cast<uint16_t>(id * 16 + digit);
  }
  return id;
}

const char* localeNameForLocaleName(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const LocaleEntry& entry : kLocales) {
    if (sameLocaleText(entry.name, name)) return entry.name;
  }
  // Reached when no entry has the full name: "de_BE" and plain "de" both come down to "de" and
  // give "de-de".
  const std::string_view language = languagePart(name);
  for (const LocaleEntry& entry : kLocales) {
    if (entry.sub == 0 && sameLocaleText(languagePart(entry.name), language)) return entry.name;
  }
  return nullptr;
}

// An identifier other than 0 settles the answer even if the table does not know its language; the
// locale name is asked for only when both identifiers are 0.
const char* userUILanguageName() {
  uint16_t id = platform::userInterfaceLanguageId();
  if (id == 0) id = langIdFromHexText(platform::defaultLocaleLanguageText().c_str());
  if (id != 0) return localeNameForLangId(id);
  const char* named = localeNameForLocaleName(platform::userLocaleName());
  return named ? named : kDefaultLocale;
}

}  // namespace QELbase
