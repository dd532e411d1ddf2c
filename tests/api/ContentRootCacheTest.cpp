// Opening an unchanged content file again hands out a copy of the kept
// root on the same stream, for old files too; a changed file, or one
// replaced by the creator, is opened anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "api/QELapiInternal.h"
#include "base/SharedCache.h"
#include "content/OldQELList.h"
#include "content/QELcreator.h"
#include "paramtree/ParamListAccessor.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using QELbase::Owned;

class ContentRootCache : public apitest::ContentFolderTest {
 protected:
  Owned<QELapi::ParamList> open(apitest::ApiObject& api) {
    const std::string text = file.string();
    const QELapi::TextRef path(text.c_str());
    return Owned<QELapi::ParamList>(api->readContentFile(&path));
  }
  static const StreamPtr* streamOf(const QELapi::ParamList* list) {
    if (list && list->typeCode() == OldQELList::kTypeCode) return static_cast<const OldQELList*>(list)->streamPtr();
    const ParamListAccessor* accessor = ParamListAccessor::fromApi(list);
    return accessor ? accessor->streamPtr() : nullptr;
  }
  static std::string textIn(const QELapi::ParamList& list, const char* path) {
    const Owned<QELapi::Param> text(list.getParam(path));
    return text && text->typeCode() == TLabel::kTypeCode ? qeltest::text(*static_cast<TLabel*>(text.get())) : "";
  }
  // An old fixture in place of the file, or a current file naming the description.
  void put(const std::string& source, int seconds) {
    if (source.ends_with(".qel")) {
      // Written over in place: a kept root holds the file open.
      std::ifstream in(qeltest::fixture("old/" + source), std::ios::binary);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << in.rdbuf();
    } else {
      apitest::writeContent(file, 11, {{"description", source}});
    }
    qeltest::dateBack(file, seconds);
  }
  static std::string nameIn(const QELapi::ParamList& list) {
    const Owned<QELapi::Param> name(list.getParam("/metadata/contentName"));
    return name && name->typeCode() == TLabel::kTypeCode ? qeltest::text(*static_cast<TLabel*>(name.get())) : "";
  }

  std::filesystem::path file = content / "lamp.qel";
};

TEST_F(ContentRootCache, AnUnchangedFileIsReadOnceAChangedOneAgain) {
  apitest::ApiObject api;
  apitest::writeContent(file, 11, {{"contentName", "Lamp"}});
  qeltest::dateBack(file);
  const auto first = open(api), second = open(api);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  ASSERT_NE(streamOf(first.get()), nullptr);
  EXPECT_EQ(streamOf(first.get()), streamOf(second.get()));
  EXPECT_EQ(nameIn(*second), "Lamp");

  apitest::writeContent(file, 11, {{"contentName", "Lamp post"}});
  qeltest::dateBack(file, 50);
  const auto third = open(api);
  ASSERT_TRUE(third);
  EXPECT_NE(streamOf(third.get()), streamOf(first.get()));
  EXPECT_EQ(nameIn(*third), "Lamp post");
}

// Old files and a current file turning into an old one or back: each
// version is read once while it lasts, and the next one is seen.
TEST_F(ContentRootCache, OldFilesAreKeptUntilTheyChange) {
  const struct {
    const char* first;
    const char* then;
    const char* thenDescription;
  } cases[] = {
      {"v4.qel", "v6.qel", "Still."},
      {"v3.qel", "v4.qel", "Walks <GAIT,1.5 slowly"},
      {"Current", "v3.qel", "An oak."},
      {"v6.qel", "Current again", "Current again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.then);
    QELbase::SharedCache::clear();
    apitest::ApiObject api;
    put(c.first, 60);
    const auto first = open(api), second = open(api);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    ASSERT_NE(streamOf(first.get()), nullptr);
    EXPECT_EQ(streamOf(first.get()), streamOf(second.get()));
    EXPECT_EQ(textIn(*second, "/metadata/description"), textIn(*first, "/metadata/description"));

    put(c.then, 50);
    const auto third = open(api);
    ASSERT_TRUE(third);
    EXPECT_NE(streamOf(third.get()), streamOf(first.get()));
    EXPECT_EQ(textIn(*third, "/metadata/description"), c.thenDescription);
  }
}

// A kept old root answers as one opened anew, also over a cut file whose
// header, text lines or tables are missing.
TEST_F(ContentRootCache, AKeptOldRootAnswersAsANewOne) {
  std::ifstream in(qeltest::fixture("old/v4.qel"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* paths[] = {"/metadata/description", "/metadata/contentName", "/metadata/version",
                         "/metadata/content type", "/object properties/width", "/object properties/gait",
                         "/object data/textures"};
  const auto describe = [&](const QELapi::ParamList& list) {
    std::ostringstream out;
    for (const char* path : paths) {
      const Owned<QELapi::Param> value(list.getParam(path));
      out << path << ": ";
      if (value) value->writeText(out, 0, nullptr);
      out << "\n";
    }
    return out.str();
  };
  for (const size_t length : {size_t(4), size_t(56), size_t(100), size_t(300), size_t(2000), whole.size()}) {
    SCOPED_TRACE(length);
    QELbase::SharedCache::clear();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    qeltest::dateBack(file);
    apitest::ApiObject api;
    QELbase::SharedCache::setBudget(0);
    const auto uncached = open(api);
    QELbase::SharedCache::setBudget(QELbase::SharedCache::kDefaultBudget);
    const auto made = open(api), kept = open(api);
    ASSERT_TRUE(uncached && made && kept);
    EXPECT_EQ(streamOf(made.get()), streamOf(kept.get()));
    EXPECT_EQ(describe(*kept), describe(*uncached));
    EXPECT_EQ(describe(*made), describe(*uncached));
  }
}

// The creator writes beside the file and renames over it, which the kept
// root, holding the file open, would refuse on Windows.
TEST_F(ContentRootCache, TheCreatorReplacesAKeptFile) {
  apitest::ApiObject api;
  apitest::writeContent(file, 11, {{"contentName", "Lamp"}});
  qeltest::dateBack(file);
  EXPECT_EQ(nameIn(*open(api)), "Lamp");
  EXPECT_GT(QELbase::SharedCache::entryCount(), 0u);
  ParamListCache root;
  auto* meta = QEL_NEW ParamListCache();
  meta->add("contentName", QEL_NEW TLabel("Desk lamp"), false);
  root.add("metadata", meta, false);
  QELcreator creator;
  EXPECT_TRUE(creator.writeQELFile(root, TLabelArg(TLabel(file.u16string().c_str())), 11));
  const auto reopened = open(api);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(nameIn(*reopened), "Desk lamp");
}

}  // namespace
