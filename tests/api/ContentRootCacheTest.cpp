// Opening an unchanged content file again hands out a copy of the kept
// root on the same stream; a changed file, or one replaced by the creator,
// is opened anew.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "api/QELapiInternal.h"
#include "base/SharedCache.h"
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
    const ParamListAccessor* accessor = ParamListAccessor::fromApi(list);
    return accessor ? accessor->streamPtr() : nullptr;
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
