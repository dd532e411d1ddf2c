/*
 * Checks the lookups that turn language identifiers and locale names into short lower-case names,
 * and the parser that reads an identifier from hexadecimal text. An identifier with an unknown
 * language falls back to en-us, while a locale name with an unknown language gives nullptr, so
 * callers must handle the two results differently. The last test depends on the host's own
 * interface language and accepts whichever known name comes back.
 */
#include "base/Locale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct LangIdCase {
  uint16_t id;
  const char* name;
};

// The low ten bits choose the language and the upper six the region. 0x0405, 0x0005 and 0xfc05
// share 0x05 and give cs; an unlisted region takes the language's default, as 0x4401 gives ar-sa.
TEST(Locale, NamesForLanguageIdentifiers) {
  const LangIdCase cases[] = {
      {0x0409, "en-us"},
      {0x0809, "en-gb"},
      {0x3009, "en-gb"},
      {0x3409, "en-ph"},
      {0x3809, "en-us"},
      {0x0416, "pt-br"},
      {0x0816, "pt-pt"},
      {0x0c0a, "es-es"},
      {0x040a, "es-es"},
      {0x080a, "es-mx"},
      {0x500a, "es-pr"},
      {0x0804, "zh-cn"},
      {0x0404, "zh-tw"},
      {0x0c04, "zh-hk"},
      {0x1404, "zh-mo"},
      {0x1804, "zh-cn"},
      {0x0401, "ar-sa"},
      {0x4001, "ar-qa"},
      {0x4401, "ar-sa"},
      {0x0407, "de-de"},
      {0x1407, "de-li"},
      {0x081d, "sv-fi"},
      {0x083e, "ms-bn"},
      {0x044c, "ms-my"},
      {0x0405, "cs"},
      {0x0005, "cs"},
      {0xfc05, "cs"},
      {0x044f, "sa"},
      {0x0411, "ja"},
      // No row: 0, the gaps, and 0x50 and above.
      {0x0000, "en-us"},
      {0x0417, "en-us"},
      {0x0428, "en-us"},
      {0x042e, "en-us"},
      {0x0450, "en-us"},
      {0x03ff, "en-us"},
      {0xffff, "en-us"},
  };
  for (const LangIdCase& c : cases)
    EXPECT_STREQ(QELbase::localeNameForLangId(c.id), c.name) << std::hex << c.id;
}

TEST(Locale, NamesAreConstantLowerCaseTexts) {
  // The step of 63 shares no factor with 1024, so the 1041 identifiers visited cover each value of
  // the low ten bits.
  for (uint32_t id = 0; id <= 0xffff; id += 0x3f) {
    const char* name = QELbase::localeNameForLangId(static_cast<uint16_t>(id));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name, QELbase::localeNameForLangId(static_cast<uint16_t>(id)));
    for (const char* c = name; *c; ++c) EXPECT_TRUE(std::islower(*c) || *c == '-') << name;
  }
}

TEST(Locale, LanguageIdentifierFromHexadecimalText) {
  const std::pair<const char16_t*, uint16_t> cases[] = {
      {u"0409", 0x0409},   {u"00000409", 0x0409}, {u"0C0a", 0x0c0a},
      {u"0x0804", 0x0804}, {u" 4 1 6 ", 0x0416},  {u"", 0},
      {u"zz", 0},          {nullptr, 0},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(QELbase::langIdFromHexText(text), id);
}

// Letter case does not matter, and an unlisted region falls back to its language: de_BE gives
// de-de.
TEST(Locale, NamesForLocaleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "en-us"}, {"EN-gb", "en-gb"}, {"pt_BR", "pt-br"}, {"zh_TW", "zh-tw"}, {"zh_CN", "zh-cn"},
      {"de_BE", "de-de"}, {"cs_CZ", "cs"},    {"cs", "cs"},       {"en", "en-us"},    {"sr_RS", "sr-sp"},
      {"xx_YY", nullptr}, {"", nullptr},      {"e", nullptr},     {"en_", "en-us"},
  };
  for (const auto& [name, expected] : cases) {
    const char* found = QELbase::localeNameForLocaleName(name);
    if (expected) {
      EXPECT_STREQ(found, expected) << name;
    } else {
      EXPECT_EQ(found, nullptr) << name;
    }
  }
}

TEST(Locale, UserInterfaceLanguageIsATableName) {
  const std::string name = QELbase::userUILanguageName();
  EXPECT_FALSE(name.empty());
  EXPECT_TRUE(name == "en-us" || QELbase::localeNameForLocaleName(name) != nullptr) << name;
}

}  // namespace
