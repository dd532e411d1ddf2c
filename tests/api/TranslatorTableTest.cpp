/*
 * Follows translated texts from content files to the caller. The table finds a file by language or
 * by path, caches it and counts its users; a Translator holds the key and text pairs of a section,
 * and an Interpreter or an API message falls back to a default text where no translation exists. A
 * translator obtained from the table counts as in use until it is released, and only idle files
 * may be dropped, so the tests pair each successful request with a release and watch the counts.
 */
#include "api/TranslatorTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/APIMessages.h"
#include "api/Interpreter.h"
#include "api/QELapiInternal.h"
#include "base/PrimParam.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using apitest::ApiObject;
using apitest::writeContent;

std::string narrow(TLabelArg text) {
  // The conversion changes the label in place, so it is done on a copy.
  TLabel copy(text);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

class Translations : public apitest::ContentFolderTest {
 protected:
  void writeTranslation(const fs::path& file, const std::string& language,
                        const std::vector<std::pair<std::string, apitest::Strings>>& sections,
                        const std::string& id = QELapiInternal::kTranslationsId) {
    writeContent(file, 11, {{"language", language}}, id, sections);
  }
};

TEST_F(Translations, ApiMessagesComeFromTheClientLibrarysContentInTheLanguage) {
  ApiObject api;
  ASSERT_NE(api->getClientRoot(), nullptr);
  writeTranslation(content / "texts-de.qel", "de-de",
                   {{"API Messages", {{"Version Prefix", "Fassung"}, {"Product", ""}}}});
  writeTranslation(content / "texts-fr.qel", "fr-fr", {{"API Messages", {{"Version Prefix", "Version fr"}}}});
  const QELapi::TextRef german("de-de");
  api->translatorTable().setLanguage(&german);

  EXPECT_EQ(narrow(getAPIMessage(2)), "Fassung");
  EXPECT_EQ(narrow(getAPIMessage(1)), "QEL Content Library") << "an empty translation gives the default";
  // The German file has no entry for this message, so the default text is used.
  EXPECT_EQ(narrow(getAPIMessage(12)), "The file has a version that is not supported by this QEL API");
  // A number without a message gets a fixed text instead of failing.
  EXPECT_EQ(narrow(getAPIMessage(26)), "Message not found");
  EXPECT_EQ(narrow(getAPIMessageKey(2)), "Version Prefix");
  EXPECT_EQ(api->translatorTable().cachedFiles(), 1);
  // Cached: the file is read once.
  fs::remove(content / "texts-de.qel");
  // The file is gone from the disk, so this answer can come only from the cache.
  EXPECT_EQ(narrow(getAPIMessage(2)), "Fassung");

  const QELapi::TextRef french("fr-fr");
  api->translatorTable().setLanguage(&french);
  EXPECT_EQ(narrow(getAPIMessage(2)), "Version fr");
  // A change of language adds the second file and leaves the first one cached.
  EXPECT_EQ(api->translatorTable().cachedFiles(), 2);
}

TEST_F(Translations, InterpreterHoldsItsFileAndReleasesItWhenDestroyed) {
  ApiObject api;
  const fs::path file = content / "texts.qel";
  writeTranslation(file, "en-us", {{"API About", {{"Title", "About it"}}}});
  const QELapi::TextRef english("en-us");
  api->translatorTable().setLanguage(&english);
  // The name the scan found the file under.
  const TLabel fileName((content.string() + "\\texts.qel").c_str());
  {
    const Interpreter about("API About", nullptr);
    EXPECT_EQ(narrow(about.getText("Title", "About")), "About it");
    EXPECT_EQ(narrow(about.getText("Missing", "Fallback")), "Fallback");
    // One living interpreter means one use. The two below, with an empty and an unknown section,
    // find no texts and add no lasting use to this file.
    EXPECT_EQ(api->translatorTable().useCount(fileName), 1);
    const Interpreter empty("", nullptr);
    EXPECT_EQ(narrow(empty.getText("Title", "About")), "About");
    const Interpreter absent("API Nothing", nullptr);
    EXPECT_EQ(narrow(absent.getText("Title", "About")), "About");
  }
  // A count of 0 means idle but still cached; a file that is not cached gives -1. Only clear()
  // then removes it.
  EXPECT_EQ(api->translatorTable().useCount(fileName), 0);
  api->translatorTable().clear();
  EXPECT_EQ(api->translatorTable().cachedFiles(), 0);
}

TEST_F(Translations, LanguagesOfAnotherFormNeverReachTheRecord) {
  ApiObject api;
  writeTranslation(content / "texts.qel", "en-us", {{"API Messages", {{"Version Prefix", "V"}}}});
  // Each differs from the form of en-us: path characters, a missing second part, a digit in place
  // of a letter, or a part too many. The table contains a matching file, so null comes from the
  // name alone.
  for (const char* language : {"..\\..\\x", "en-us\\..", "en", "e1-us", "en-us-x"}) {
    const QELapi::TextRef ref(language);
    const QELapi::TextRef section(apiMessages::kSection);
    const QELapi::TextRef id(QELapiInternal::kTranslationsId);
    EXPECT_EQ(api->translatorTable().getTranslatorByIdText(&id, &ref, &section), nullptr) << language;
  }
  EXPECT_FALSE(TranslatorTable::isLanguageName("en_us"));
  // Letter case does not matter for the form.
  EXPECT_TRUE(TranslatorTable::isLanguageName("EN-us"));
}

TEST(TranslatorTableCache, KeepsThirtyTwoFilesAndDropsTheIdleOneReleasedLongestAgo) {
  ApiObject api;
  qeltest::TempDir dir;
  TranslatorTable& table = api->translatorTable();
  std::vector<std::string> files;
  // Two files more than the cache holds, t0 to t33, each with its own number in the text so that a
  // mix-up would show.
  for (int i = 0; i < TranslatorTable::kMaxFiles + 2; ++i) {
    files.push_back((dir / ("t" + std::to_string(i) + ".qel")).string());
    writeContent(files.back(), 11, {}, "", {{"S", {{"k", "v" + std::to_string(i)}}}});
  }
  const QELapi::TextRef section("S");
  // Does not release what it gets: each translator returned stays in use until the test releases
  // it.
  auto get = [&](int i) {
    const QELapi::TextRef ref(files[size_t(i)].c_str());
    return table.getTranslator(&ref, &section);
  };
  std::vector<QELapiML::Translator*> held;
  for (int i = 0; i < TranslatorTable::kMaxFiles; ++i) held.push_back(get(i));
  for (auto* translator : held) ASSERT_NE(translator, nullptr);
  EXPECT_EQ(get(TranslatorTable::kMaxFiles), nullptr) << "every cached file is in use";
  EXPECT_EQ(table.cachedFiles(), TranslatorTable::kMaxFiles);

  table.releaseTranslator(held[5]);
  table.releaseTranslator(held[5]);  // twice: the count stays at 0
  EXPECT_EQ(table.useCount(files[5].c_str()), 0);
  // The table is full and file 5 is the only idle one, so file 32 takes its place. From here on
  // held[5] must not be used.
  QELapiML::Translator* next = get(TranslatorTable::kMaxFiles);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(table.useCount(files[5].c_str()), -1) << "the idle file was dropped";
  TLabel text;
  const QELapi::TextRef key("k");
  EXPECT_TRUE(next->translate(&key, &text));
  EXPECT_EQ(narrow(text), "v32");

  // A section the file lacks: null, and the file stays cached as idle.
  const QELapi::TextRef other("Other");
  // Makes room for file 33, whose loading drops file 6.
  table.releaseTranslator(held[6]);
  const QELapi::TextRef ref33(files[33].c_str());
  // With null returned there is nothing to release, so the file must not be counted as in use.
  EXPECT_EQ(table.getTranslator(&ref33, &other), nullptr);
  EXPECT_EQ(table.useCount(files[33].c_str()), 0);
  // A translator of another kind changes nothing.
  table.releaseTranslator(nullptr);

  // Clearing keeps the files in use.
  table.clear();
  // Before the call 32 files were cached: 30 still held from the first round, file 32 held as
  // next, and file 33 idle. Only the idle one goes, which leaves 31.
  EXPECT_EQ(table.cachedFiles(), TranslatorTable::kMaxFiles - 1);
  EXPECT_TRUE(held[0]->translate(&key, &text));
  for (int i = 0; i < TranslatorTable::kMaxFiles; ++i) {
    // Files 5 and 6 were released earlier and then dropped, so their pointers are no longer valid.
    if (i != 5 && i != 6) table.releaseTranslator(held[size_t(i)]);
  }
  table.releaseTranslator(next);
}

TEST(TranslatorEntries, FirstTranslationWinsAndStoredEscapesAreUndone) {
  ApiObject api;
  Translator translator;
  EXPECT_TRUE(translator.addText("a\\/b", "slash"));
  // The stored key above is a, backslash, slash, b. Undoing the escape gives a/b, the same key as
  // here, so the second text is refused.
  EXPECT_FALSE(translator.addText("a/b", "second")) << "one key, two spellings";
  // The stored key has two backslashes, which become one; the lookup below therefore asks for c,
  // one backslash, d.
  EXPECT_TRUE(translator.addText("c\\\\d", "backslash"));
  EXPECT_TRUE(translator.addText(u"wide", "w"));
  QELbase::Vector<TLabel> refused;
  // The same key in wide and in narrow characters counts as one, and the refused entry is reported
  // through the vector.
  EXPECT_FALSE(translator.addText("wide", "narrow", &refused));
  ASSERT_EQ(refused.size(), 1u);
  struct Case {
    const char* key;
    const char* text;
  };
  for (const Case& c : {Case{"a/b", "slash"}, Case{"c\\d", "backslash"}, Case{"wide", "w"}}) {
    TLabel out;
    const QELapi::TextRef key(c.key);
    EXPECT_TRUE(translator.translate(&key, &out)) << c.key;
    EXPECT_EQ(narrow(out), c.text);
  }
  TLabel out;
  const QELapi::TextRef missing("missing");
  EXPECT_FALSE(translator.translate(&missing, &out));
  // A failed lookup leaves the output empty.
  EXPECT_EQ(out.length(), 0);
}

TEST(TranslatorEntries, ReadsOnlyStringChildrenOfASection) {
  ApiObject api;
  ParamListCache section;
  section.add("one", QEL_NEW TLabel("eins"), false);
  // Not a string, so it is passed over without failing the load: of three entries, two are
  // counted.
  section.add("two", QEL_NEW PrimParam<int>(2), false);
  section.add("one\\/half", QEL_NEW TLabel("halb"), false);
  Translator translator;
  translator.loadFromParamList(section);
  EXPECT_EQ(translator.count(), 2);
  TLabel out;
  const QELapi::TextRef half("one/half");
  EXPECT_TRUE(translator.translate(&half, &out));
  EXPECT_EQ(narrow(out), "halb");
}

}  // namespace
