/*
 * Exercises the content manager calls the way a host program would: write a small content file,
 * open it for a handle, read ids, names, project ids, border colour and metadata records through
 * that handle, then give back what was handed out and close it. The file-based tests share a
 * fixture whose API object has to exist before a file can be opened. Records are turned into
 * one-line texts so that whole lists compare at once. addControlDefaults and descriptionKeywords
 * are called directly, with trees of controls and with plain text, and need no file.
 */
#include "api/ContentManagerInterface.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "content/ObjectProperties.h"
#include "controls/ControlContainer.h"
#include "controls/RolloutControl.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/Vector.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

namespace cm = contentManager;
namespace fs = std::filesystem;
using QELapi::MetadataRecord;

// The failure status, -1 seen as an unsigned number; success is 0.
constexpr uint32_t kFailed = 0xFFFFFFFF;

// A null text becomes "<null>", so an absent value shows as a failed comparison and not as a
// crash. The pointer must be of type 0x4001, as it is read up to an 8-bit zero.
std::string narrowText(const void* text) { return text ? static_cast<const char*>(text) : "<null>"; }
std::u16string wideText(const void* text) { return text ? static_cast<const char16_t*>(text) : u"<null>"; }

// Content files written by the library's own list writer, opened through
// the exports while an API object exists.
class ContentManagerTest : public ::testing::Test {
 protected:
  // A null metadata writes a root without a "metadata" entry, which is not the same as an empty
  // list: getMetadatas fails on the first. The default name reuses one file, so tests close their
  // handle before they write again.
  fs::path write(ParamListCache* metadata, const std::string& name = "item.qel") {
    ParamListCache root;
    if (metadata) root.add("metadata", metadata, false);
    const fs::path file = dir / name;
    // Without trunc, opening for both reading and writing would fail on a file that does not exist
    // yet. The stream is closed when this function returns, so the content is on disk before a
    // caller opens it.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    EXPECT_GT(root.writeContentFile(out, 11), 0);
    return file;
  }
  // A failed open is reported with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The caller then gets whatever openFile left in the handle, which starts as
  // null.
  void* open(const fs::path& file) {
    const std::string path = file.string();
    void* handle = nullptr;
    EXPECT_EQ(cm::openFile(QELapi::kNarrowText, path.c_str(), 0, &handle, nullptr, nullptr, nullptr), 0u)
        << path;
    return handle;
  }
  // Builds the list in the order of the entries. Nothing here frees the list or the values
  // afterwards; the result is meant to go straight into write().
  static ParamListCache* metadataOf(std::initializer_list<std::pair<const char*, QELapi::Param*>> entries) {
    auto* meta = QEL_NEW ParamListCache();
    for (const auto& [name, value] : entries) meta->add(name, value, false);
    return meta;
  }

  qeltest::TempDir dir;
  // Declared after the folder, so it is destroyed before the folder is. openFile fails without
  // such an object, as NeedsTheSharedApiObject shows.
  apitest::ApiObject api;
};

// A plain TEST without the fixture: these answers need neither an API object nor a handle.
TEST(ContentManagerTables, StaticAnswers) {
  EXPECT_EQ(cm::getProtocolVersion(), 1u);
  uint32_t count = 0, type = 0;
  const char* const* types = nullptr;
  EXPECT_EQ(cm::getTypes(&count, &type, &types), 0u);
  // Asserted rather than expected, since the array is indexed below and a wrong count could lead
  // past its end.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(type, 0x4001u);
  EXPECT_STREQ(types[0], ".qel");
  const char* const* names = nullptr;
  const uint32_t* ids = nullptr;
  EXPECT_EQ(cm::defaultProjectInfos(&count, &type, &names, &ids), 0u);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(names[0], "<QEL - default>");
  EXPECT_STREQ(names[1], "<QEL - subscription>");
  // These are the ids getDefaultProjectIds hands out later: a stored defaultProject of 2 gives
  // 1000000002, and the fallback is 1000000001.
  EXPECT_EQ(ids[0], 1000000001u);
  EXPECT_EQ(ids[1], 1000000002u);
  EXPECT_EQ(cm::getFileType(&type), 0u);
  EXPECT_EQ(type, 0x0051454Cu);
}

TEST(ContentManagerOpen, NeedsTheSharedApiObject) {
  qeltest::TempDir dir;
  // The outputs start with values that are neither null nor 0, so the checks after the call prove
  // that a failing open overwrites them.
  void* handle = reinterpret_cast<void*>(1);
  uint32_t errorType = 7;
  void* errorText = &errorType;
  EXPECT_EQ(cm::openFile(QELapi::kNarrowText, "x.qel", 0, &handle, nullptr, &errorType, &errorText), kFailed);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(errorType, 0u);
  EXPECT_EQ(errorText, nullptr);
  // The same failure with no place for any output: null pointers must not be written through.
  EXPECT_EQ(cm::openFile(QELapi::kNarrowText, "x.qel", 0, nullptr, nullptr, nullptr, nullptr), kFailed);
}

TEST_F(ContentManagerTest, OpensByEitherTextTypeAndRefusesOthers) {
  const fs::path file = write(metadataOf({{"contentName", QEL_NEW TLabel("Oak")}}));
  const std::u16string wide = file.u16string();
  void* handle = nullptr;
  // 0x4003 is neither of the two text types, so the call fails although the path names an existing
  // file.
  EXPECT_EQ(cm::openFile(0x4003, file.string().c_str(), 0, &handle, nullptr, nullptr, nullptr), kFailed);
  EXPECT_EQ(cm::openFile(QELapi::kWideText, wide.c_str(), 0, &handle, nullptr, nullptr, nullptr), 0u);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(cm::closeFile(handle), 0u);
  // The handle still holds the pointer closed above, so the null check below shows that a failed
  // open resets it.
  const std::string missing = (dir / "missing.qel").string();
  EXPECT_EQ(cm::openFile(QELapi::kNarrowText, missing.c_str(), 0, &handle, nullptr, nullptr, nullptr),
            kFailed);
  EXPECT_EQ(handle, nullptr);
  // Closing null counts as success, unlike closing a handle that is unknown or already closed.
  EXPECT_EQ(cm::closeFile(nullptr), 0u);
}

TEST_F(ContentManagerTest, HandlesNotGivenOrClosedAreRefused) {
  void* handle = open(write(metadataOf({{"categoryName", QEL_NEW TLabel("Trees")}})));
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(cm::closeFile(handle), 0u);
  // A live list that openFile did not hand out. Together with the closed handle it covers both
  // ways a non-null pointer can be wrong.
  ParamListCache stranger;
  for (void* bad : {handle, static_cast<void*>(&stranger)}) {
    // Preset to non-zero values, and the pointers to something non-null, so that cleared outputs
    // can be told from untouched ones.
    uint32_t type = 9, count = 9;
    void* text = &type;
    uint32_t* ids = &count;
    MetadataRecord* records = nullptr;
    uint8_t colour[3] = {9, 9, 9};
    EXPECT_EQ(cm::closeFile(bad), kFailed);
    EXPECT_EQ(cm::getId(bad, &type, &text), kFailed);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(cm::getSelectionNames(bad, &type, &text, &type, &text), kFailed);
    EXPECT_EQ(cm::getDefaultProjectIds(bad, &count, &ids), kFailed);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(cm::getPreview(bad, nullptr, nullptr, colour), kFailed);
    // The bytes are unsigned, so the sum is 0 just when all three are 0.
    EXPECT_EQ(colour[0] + colour[1] + colour[2], 0);
    EXPECT_EQ(cm::getMetadatas(bad, 1, &count, &records), kFailed);
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(ContentManagerTest, SelectionNamesComeInTheirOwnEncoding) {
  void* both = open(write(
      metadataOf({{"categoryName", QEL_NEW TLabel("Trees")}, {"contentName", QEL_NEW TLabel(u"\u6728")}})));
  uint32_t categoryType = 0, nameType = 0;
  void *category = nullptr, *name = nullptr;
  // One name was stored in 8-bit text and the other in UTF-16. Each comes back with its own type,
  // and that type must go to cleanString together with the text.
  ASSERT_EQ(cm::getSelectionNames(both, &categoryType, &category, &nameType, &name), 0u);
  EXPECT_EQ(categoryType, 0x4001u);
  EXPECT_EQ(narrowText(category), "Trees");
  EXPECT_EQ(nameType, 0x4002u);
  EXPECT_EQ(wideText(name), u"\u6728");
  EXPECT_EQ(cm::cleanString(categoryType, category), 0u);
  EXPECT_EQ(cm::cleanString(nameType, name), 0u);
  // Leaving out one output fails the whole call. The category pointer, whose text was freed just
  // above, is reset to null, so no stale pointer is left behind.
  EXPECT_EQ(cm::getSelectionNames(both, &categoryType, &category, &nameType, nullptr), kFailed);
  EXPECT_EQ(category, nullptr);
  cm::closeFile(both);
  // One of the two missing or of another type fails the call.
  void* partial = open(write(metadataOf(
      {{"categoryName", QEL_NEW TLabel("Trees")}, {"contentName", QEL_NEW PrimParam<int32_t>(4)}})));
  // The category is present and valid, but contentName is a number. Neither text is handed out, so
  // a caller has nothing to free after a failure.
  EXPECT_EQ(cm::getSelectionNames(partial, &categoryType, &category, &nameType, &name), kFailed);
  EXPECT_EQ(category, nullptr);
  EXPECT_EQ(name, nullptr);
  cm::closeFile(partial);
}

TEST_F(ContentManagerTest, IdentifierAndDefaultProject) {
  auto* id = QEL_NEW QELbase::IdString();
  id->parse("0x51454C5452414E534C4154494F4E5301");
  TLabel expected;
  // The expected text is made by toText and not copied from the literal, so the test does not
  // depend on how an id is spelled. It is taken before the id goes into the list, after which the
  // test leaves the id alone.
  id->toText(expected);
  void* handle = open(write(metadataOf({{"id", id}, {"defaultProject", QEL_NEW PrimParam<int32_t>(2)}})));
  uint32_t type = 0;
  void* text = nullptr;
  ASSERT_EQ(cm::getId(handle, &type, &text), 0u);
  EXPECT_EQ(type, 0x4001u);
  EXPECT_EQ(narrowText(text), qeltest::narrowOf(expected));
  cm::cleanString(type, text);
  uint32_t count = 0;
  uint32_t* ids = nullptr;
  ASSERT_EQ(cm::getDefaultProjectIds(handle, &count, &ids), 0u);
  ASSERT_EQ(count, 1u);
  // The stored number picks one of the default projects: 2 gives 1000000002.
  EXPECT_EQ(ids[0], 1000000002u);
  cm::cleanDefaultProjectIds(ids);
  cm::closeFile(handle);
  // With no handle at all the call still succeeds and gives the first default project, whereas an
  // unknown handle is refused.
  ASSERT_EQ(cm::getDefaultProjectIds(nullptr, &count, &ids), 0u);
  EXPECT_EQ(ids[0], 1000000001u);
  cm::cleanDefaultProjectIds(ids);
  // The text "2" is not an int32, so it is passed over and the first default is given instead of
  // the second. The list has no "id" entry either, which makes getId fail.
  void* without = open(write(metadataOf({{"defaultProject", QEL_NEW TLabel("2")}})));
  EXPECT_EQ(cm::getId(without, &type, &text), kFailed);
  ASSERT_EQ(cm::getDefaultProjectIds(without, &count, &ids), 0u);
  EXPECT_EQ(ids[0], 1000000001u);
  cm::cleanDefaultProjectIds(ids);
  cm::closeFile(without);
}

TEST_F(ContentManagerTest, BorderColourFollowsTheBorderType) {
  struct Case {
    QELapi::Param* border;
    uint8_t colour[3];
  };
  // An int32 of 2 alone gives the grey 22, 22, 22. The value 1, a short holding 2 and an absent
  // entry all give 0, 34, 102, so the stored type matters as much as the value.
  const Case cases[] = {{QEL_NEW PrimParam<int32_t>(2), {22, 22, 22}},
                        {QEL_NEW PrimParam<int32_t>(1), {0, 34, 102}},
                        {QEL_NEW PrimParam<short>(2), {0, 34, 102}},
                        {nullptr, {0, 34, 102}}};
  for (const Case& c : cases) {
    // A null border still writes a metadata list, just an empty one.
    void* handle = open(write(c.border ? metadataOf({{"previewBorder", c.border}}) : metadataOf({})));
    uint8_t colour[3] = {1, 1, 1};
    EXPECT_EQ(cm::getPreview(handle, nullptr, nullptr, colour), 0u);
    EXPECT_EQ(std::vector<uint8_t>(colour, colour + 3), std::vector<uint8_t>(c.colour, c.colour + 3));
    // Each output may be left out; with none asked for the call succeeds.
    EXPECT_EQ(cm::getPreview(handle, nullptr, nullptr, nullptr), 0u);
    // A preview needs a stored image; the bitmaps are Windows ones.
    void* preview = &colour;
    // Asking for the preview fails the call, and the pointer, preset to something non-null, must
    // come back null.
    EXPECT_EQ(cm::getPreview(handle, &preview, nullptr, colour), kFailed);
    EXPECT_EQ(preview, nullptr);
    cm::closeFile(handle);
  }
}

TEST_F(ContentManagerTest, CleanStringFreesOnlyTextTypes) {
  // Counts the library's releases. The inner scope ends the second API object before these hooks
  // go away.
  qeltest::AllocationHooks hooks;
  {
    apitest::ApiObject hooked;
    // Any block from the library's allocator will do as a text here, since cleanString is judged
    // by the release count and not by the content.
    void* text = QELbase::allocate(4, __FILE_NAME__, __LINE__);
    const int64_t before = hooks.releases();
    // A non-null text with an unknown type is refused and stays allocated, so it can still be
    // freed below with a proper type.
    EXPECT_EQ(cm::cleanString(0, text), kFailed);
    EXPECT_EQ(cm::cleanString(0x4003, text), kFailed);
    EXPECT_EQ(hooks.releases(), before);
    EXPECT_EQ(cm::cleanString(0x4002, text), 0u);
    EXPECT_EQ(hooks.releases(), before + 1);
    // A null text is accepted even with type 0, which was refused for a real one. Callers can
    // therefore clean up outputs that were left at null and 0.
    EXPECT_EQ(cm::cleanString(0, nullptr), 0u);
  }
}

// One record as a comparable text: name, value type and value.
std::string describeRecord(const MetadataRecord& r) {
  // Names in UTF-16 are turned into UTF-8, so a name reads the same in either encoding. A record
  // with neither text type, such as a keyword, shows "-" as its name.
  std::string name = r.nameType == 0x4001   ? narrowText(r.name)
                     : r.nameType == 0x4002 ? qeltest::utf8(TLabel(static_cast<const char16_t*>(r.name)))
                                            : "-";
  std::string value;
  switch (r.valueType) {
    case 0x1001:
      // Read as signed and widened to int, so that -5 prints as a number and not as a character;
      // 0x0001 below is the unsigned counterpart, where 200 stays 200.
      value = std::to_string(int(int8_t(r.value.bytes[0])));
      break;
    case 0x0001:
      value = std::to_string(int(r.value.bytes[0]));
      break;
    case 0x1002: {
      int16_t v;
      // Copied out instead of read through a cast pointer, which would depend on the alignment of
      // the bytes and break the aliasing rules. The wider types below do the same.
      std::memcpy(&v, r.value.bytes, 2);
      value = std::to_string(v);
      break;
    }
    case 0x0002: {
      uint16_t v;
      std::memcpy(&v, r.value.bytes, 2);
      value = std::to_string(v);
      break;
    }
    case 0x1004: {
      int32_t v;
      std::memcpy(&v, r.value.bytes, 4);
      value = std::to_string(v);
      break;
    }
    case 0x0004: {
      uint32_t v;
      std::memcpy(&v, r.value.bytes, 4);
      value = std::to_string(v);
      break;
    }
    case 0x3004: {
      float v;
      std::memcpy(&v, r.value.bytes, 4);
      // to_string prints six decimals, hence 1.500000 for 1.5 in the expected texts.
      value = std::to_string(v);
      break;
    }
    case 0x3008: {
      double v;
      std::memcpy(&v, r.value.bytes, 8);
      value = std::to_string(v);
      break;
    }
    case 0x4001:
      value = narrowText(r.value.text);
      break;
    case 0x4002:
      // The "w:" mark keeps a UTF-16 value apart from an 8-bit one with the same characters.
      value = "w:" + qeltest::utf8(TLabel(static_cast<const char16_t*>(r.value.text)));
      break;
    default:
      value = "?";
  }
  char type[8];
  // Pads to four hex digits, so type 1 reads "0001". A char of -5 named "c" becomes "c 1001 -5".
  std::snprintf(type, sizeof type, "%04x", r.valueType);
  return name + " " + type + " " + value;
}

// The records of one reading, each as describeRecord gives it; the records
// are cleaned afterwards.
void readRecords(void* handle, uint32_t flags, std::vector<std::string>* got) {
  uint32_t count = 0;
  MetadataRecord* records = nullptr;
  // A failed ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  ASSERT_EQ(cm::getMetadatas(handle, flags, &count, &records), 0u) << flags;
  // The texts are copied into strings before the records that own them are cleaned.
  for (uint32_t i = 0; i < count; ++i) got->push_back(describeRecord(records[i]));
  cm::cleanMetadatas(int32_t(count), records);
}

TEST_F(ContentManagerTest, MetadataRecordsByFlags) {
  // The first ten entries become records under flag 1. The bool, the vector, contactInfo and
  // creationDate give none, and the description serves just as the source of keywords.
  const fs::path file = write(metadataOf({
      {"c", QEL_NEW PrimParam<char>(-5)},
      {"uc", QEL_NEW PrimParam<unsigned char>(200)},
      {"s", QEL_NEW PrimParam<short>(-300)},
      {"us", QEL_NEW PrimParam<unsigned short>(60000)},
      {"i", QEL_NEW PrimParam<int32_t>(-70000)},
      {"ui", QEL_NEW PrimParam<uint32_t>(4000000000u)},
      {"f", QEL_NEW PrimParam<float>(1.5f)},
      {"d", QEL_NEW PrimParam<double>(-2.25)},
      {"categoryName", QEL_NEW TLabel("Trees")},
      {"\u6728", QEL_NEW TLabel(u"\u6797")},
      {"isMotionContent", QEL_NEW PrimParam<bool>(true)},
      {"direction", QEL_NEW Vector(1, 2, 3)},
      {"contactInfo", QEL_NEW TLabel("skipped")},
      {"creationDate", QEL_NEW TLabel("skipped")},
      {"description", QEL_NEW TLabel("oak, <kind, maple>")},
  }));
  void* handle = open(file);
  const std::vector<std::string> values = {"c 1001 -5",
                                           "uc 0001 200",
                                           "s 1002 -300",
                                           "us 0002 60000",
                                           "i 1004 -70000",
                                           "ui 0004 4000000000",
                                           "f 3004 1.500000",
                                           "d 3008 -2.250000",
                                           "categoryName 4001 Trees",
                                           "\xE6\x9C\xA8 4002 w:\xE6\x9E\x97"};
  std::vector<std::string> withKeywords = values;
  // From "oak, <kind, maple>" come "oak" and " maple": the piece opened by "<" is dropped, the
  // next one loses its ">" but keeps its leading space. Keywords are nameless UTF-16 records even
  // though the description is 8-bit.
  withKeywords.insert(withKeywords.end(), {"- 4002 w:oak", "- 4002 w: maple"});
  struct Case {
    uint32_t flags;
    std::vector<std::string> records;
  };
  // Flag 2 gives the plain values as well as the keywords, so 3 adds nothing to it. Flags 0 and 4
  // succeed with no records.
  const Case cases[] = {{0, {}}, {1, values}, {2, withKeywords}, {3, withKeywords}, {4, {}}};
  for (const Case& c : cases) {
    uint32_t count = 99;
    MetadataRecord* records = nullptr;
    ASSERT_EQ(cm::getMetadatas(handle, c.flags, &count, &records), 0u) << c.flags;
    // Holds for a count of 0 too: an empty result still has an array, which must go back through
    // cleanMetadatas.
    ASSERT_NE(records, nullptr);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < count; ++i) got.push_back(describeRecord(records[i]));
    EXPECT_EQ(got, c.records) << c.flags;
    EXPECT_EQ(cm::cleanMetadatas(int32_t(count), records), 0u);
  }
  cm::closeFile(handle);
  // A file without a metadata list opens, but reading its records fails even with flags 0, where
  // an empty or unread list would succeed.
  void* bare = open(write(nullptr));
  uint32_t count = 5;
  MetadataRecord* records = nullptr;
  EXPECT_EQ(cm::getMetadatas(bare, 0, &count, &records), kFailed);
  EXPECT_EQ(records, nullptr);
  EXPECT_EQ(cm::getMetadatas(bare, 0, nullptr, &records), kFailed);
  cm::closeFile(bare);
}

// A name is skipped by its whole text, given in either encoding: names
// that a skipped one starts, that start it or that differ from it in one
// character are records.
TEST_F(ContentManagerTest, NamesAreSkippedByTheirWholeText) {
  auto* meta = QEL_NEW ParamListCache();
  // The values number the names, so the expected list shows which were skipped: 1, 3 and 6, that
  // is contactInfo, id and userID. The rest differ by an added, a dropped or a recased letter.
  const std::pair<const char16_t*, int32_t> entries[] = {
      {u"contactInfo", 1}, {u"contactInfos", 2}, {u"id", 3},     {u"i", 4},
      {u"userI", 5},       {u"userID", 6},       {u"contactInfO", 7}, {u"Id", 8}};
  for (const auto& [name, value] : entries) {
    meta->add(QELapi::TextRef(QELapi::kWide, name), QEL_NEW PrimParam<int32_t>(value), false);
  }
  void* handle = open(write(meta));
  std::vector<std::string> got;
  ASSERT_NO_FATAL_FAILURE(readRecords(handle, 1, &got));
  EXPECT_EQ(got, (std::vector<std::string>{"contactInfos 1004 2", "i 1004 4", "userI 1004 5", "contactInfO 1004 7", "Id 1004 8"}));
  cm::closeFile(handle);
}

// Keywords come from the entry named "description" by its whole text, in
// either encoding; names that it starts, that start it or that differ in
// case are records of their own and give no keywords.
TEST_F(ContentManagerTest, KeywordsComeFromTheWholeDescriptionName) {
  auto* meta = QEL_NEW ParamListCache();
  // Just "oak" may appear as a keyword. The other three must keep their names and their 8-bit
  // type, 4001.
  const std::pair<const char16_t*, const char*> entries[] = {
      {u"description", "oak"}, {u"descriptions", "elm"}, {u"descriptio", "fir"}, {u"Description", "yew"}};
  for (const auto& [name, text] : entries) {
    meta->add(QELapi::TextRef(QELapi::kWide, name), QEL_NEW TLabel(text), false);
  }
  void* handle = open(write(meta));
  std::vector<std::string> got;
  ASSERT_NO_FATAL_FAILURE(readRecords(handle, 2, &got));
  // Sorted so that the check does not depend on where the keyword falls among the records; "-"
  // sorts before letters, and "D" before "d".
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"- 4002 w:oak", "Description 4001 yew", "descriptio 4001 fir",
                                           "descriptions 4001 elm"}));
  cm::closeFile(handle);
}

// An old file's 8-bit lines hold bytes 0xE4 and 0xFF; every export hands
// them out as stored, as the tree itself answers them.
TEST_F(ContentManagerTest, OldFileTextsComeOutAsStored) {
  void* handle = open(qeltest::fixture("old/v4-latin.qel"));
  ASSERT_NE(handle, nullptr);
  uint32_t categoryType = 0, nameType = 0;
  void *category = nullptr, *name = nullptr;
  ASSERT_EQ(cm::getSelectionNames(handle, &categoryType, &category, &nameType, &name), 0u);
  EXPECT_EQ(categoryType, 0x4001u);
  EXPECT_EQ(narrowText(category), "B\xe4ume \xff");
  EXPECT_EQ(nameType, 0x4001u);
  EXPECT_EQ(narrowText(name), "\xffiche");
  cm::cleanString(categoryType, category);
  cm::cleanString(nameType, name);
  const std::vector<std::string> values = {"author 4001 M\xe4ker", "categoryName 4001 B\xe4ume \xff",
                                           "contentName 4001 \xffiche", "content type 1004 1",
                                           "version 1004 4"};
  std::vector<std::string> withKeywords = values;
  // The keywords fall between "content type" and "version", not at the end. The byte 0xFF becomes
  // the character U+00FF in the UTF-16 keyword, which is C3 BF in UTF-8, while the plain values
  // keep the raw byte.
  withKeywords.insert(withKeywords.begin() + 4, {"- 4002 w:Alt", "- 4002 w:\xC3\xBF"});
  for (const auto& [flags, expected] : {std::pair{1u, values}, std::pair{2u, withKeywords}}) {
    std::vector<std::string> got;
    ASSERT_NO_FATAL_FAILURE(readRecords(handle, flags, &got));
    EXPECT_EQ(got, expected) << flags;
  }
  cm::closeFile(handle);
}

TEST(ContentManagerControls, DefaultsOfTheFourKeysBecomeRecords) {
  struct Case {
    const char* key;
    QELapi::Param* fallback;
  };
  // Width is not one of the four keys, and the bool of Self Illumination gives no record. The end
  // frame 24 becomes "Frames" 25, a count that starts from frame 0. The records follow a fixed
  // order, not the one used here.
  const Case controls[] = {
      {"Speed", QEL_NEW PrimParam<double>(0.5)},
      {"Ping Pong End Frame", QEL_NEW PrimParam<int32_t>(24)},
      {"Height", QEL_NEW PrimParam<float>(2.0f)},
      {"Width", QEL_NEW PrimParam<int32_t>(3)},
      {"Self Illumination", QEL_NEW PrimParam<bool>(true)},
  };
  for (bool described : {false, true}) {
    HashedParamList root;
    auto* properties = QEL_NEW HashedParamList();
    for (const Case& c : controls) {
      qeltest::ProbeControl* probe = qeltest::newProbe(c.key);
      // The same defaults serve both rounds and are destroyed at the end of the test, so a control
      // must not take ownership of them.
      probe->setDefault(c.fallback);
      properties->add(c.key, probe, false);
    }
    root.add("object properties", properties, false);
    // Controls in a child list "controls" are descriptions, which these are not: none is found.
    if (described) properties->add("controls", QEL_NEW HashedParamList(), false);
    QELbase::Vector<MetadataRecord> records;
    cm::addControlDefaults(root, records);
    std::vector<std::string> got;
    for (const MetadataRecord& r : records) got.push_back(describeRecord(r));
    const std::vector<std::string> expected = {"Height 3004 2.000000", "Speed 3008 0.500000",
                                               "Frames 1004 25"};
    EXPECT_EQ(got, described ? std::vector<std::string>{} : expected);
    // The values are numbers held inside the records, so the names are the one thing to give back.
    for (MetadataRecord& r : records) cm::cleanString(r.nameType, r.name);
  }
  for (const Case& c : controls) QELbase::destroy(c.fallback);
}

// The records of the four keys are what a container holding every property
// control finds, whatever the shape of the controls: keys under several
// identities, rollouts of one identity, nesting, branches without those
// keys, and rollouts keyed "View", whose registration renames children.
TEST(ContentManagerControls, DefaultsAreWhatTheWholeContainerFinds) {
  const auto probe = [](const char* key, const char* caption, int32_t fallback) -> Control* {
    qeltest::ProbeControl* control = qeltest::newProbe(key, caption);
    // This default ends with the lambda, so the control has to keep a copy of its own.
    const PrimParam<int32_t> value(fallback);
    control->setDefault(&value);
    return control;
  };
  // Key and caption are set separately because together they make up the identity that the cases
  // vary.
  const auto rollout = [](const char* key, const char* caption, std::initializer_list<Control*> children) {
    auto* control = QEL_NEW RolloutControl();
    control->setKey(key);
    control->setCaption(caption);
    for (Control* child : children) control->addChild(child);
    return static_cast<Control*>(control);
  };
  const auto wideKeyed = [](Control* control) {
    // Converts a copy of the key to UTF-16 and sets it back, leaving the characters as they were.
    TLabel key(*control->getKey());
    key.convertTo(QELapi::kWide);
    control->setKey(TLabelArg(key));
    return control;
  };
  struct Case {
    const char* name;
    std::vector<Control*> controls;
    std::vector<std::string> records;
  };
  // A key found under two captions, or in rollouts with different captions, gives no record, even
  // if the defaults agree. When the whole identity repeats, the first default counts: Height 1
  // wins over 7. End frame 7 gives Frames 8.
  const Case cases[] = {
      {"keys in UTF-16 beside near misses",
       {wideKeyed(probe("Height", "H", 4)), probe("Speeds", "S", 1), probe("Spee", "S", 2),
        rollout("R", "R", {wideKeyed(probe("Ping Pong End Frame", "F", 7)), probe("Heigh", "H", 3)})},
       {"Height 1004 4", "Frames 1004 8"}},
      {"three rollouts of an old file",
       {rollout("Parameters", "Parameters", {probe("Height", "Height", 2), probe("Height Vector", "V", 0)}),
        rollout("Motion", "Motion",
                {probe("Speed", "Speed", 5), probe("Ping Pong End Frame", "Max", 24), probe("Cycle", "C", 1)}),
        rollout("Randomize", "Randomize", {probe("Random Height", "Random Height", 0)})},
       {"Height 1004 2", "Speed 1004 5", "Frames 1004 25"}},
      {"a key under two captions",
       {rollout("P", "P", {probe("Height", "one", 1)}), rollout("Q", "Q", {probe("Height", "two", 2)})},
       {}},
      {"one control in two rollouts of one identity",
       {rollout("P", "P", {probe("Height", "H", 1)}), rollout("P", "P", {probe("Height", "H", 7)})},
       {"Height 1004 1"}},
      {"one control in rollouts of two captions",
       {rollout("P", "one", {probe("Height", "H", 1)}), rollout("P", "two", {probe("Height", "H", 1)})},
       {}},
      {"nested and top-level",
       {probe("Height", "H", 3), rollout("A", "A", {rollout("B", "B", {probe("Speed", "S", 4)}), probe("W", "W", 0)}),
        probe("Width", "W", 9)},
       {"Height 1004 3", "Speed 1004 4"}},
      {"a branch without the keys beside one with them",
       {rollout("P", "P", {rollout("Q", "Q", {probe("Width", "W", 1)}), probe("Speed", "S", 9)}),
        rollout("Q", "Q", {probe("Ping Pong End Frame", "F", 3)})},
       {"Speed 1004 9", "Frames 1004 4"}},
      {"one identity twice at the top, the first default",
       {probe("Height", "H", 5), probe("Height", "H", 6)},
       {"Height 1004 5"}},
      {"rollouts keyed View before one of the same identity",
       {rollout("View", "V", {probe("Width", "W", 0)}), rollout("View", "V", {rollout("View", "V", {probe("Height", "H", 1)})}),
        rollout("View", "V", {rollout("View", "V", {probe("Height", "H", 2)})})},
       {"Height 1004 1"}},
  };
  for (const Case& c : cases) {
    HashedParamList root;
    auto* properties = QEL_NEW HashedParamList();
    for (size_t i = 0; i < c.controls.size(); ++i) {
      // The entries get neutral, distinct names, so controls with equal keys can stand side by
      // side and must be found by their own key, not by the name of the entry.
      properties->add(("control " + std::to_string(i)).c_str(), c.controls[i], false);
    }
    root.add("object properties", properties, false);
    std::vector<std::string> whole;
    {
      // The container is declared after this copy and so is destroyed before it.
      const QELbase::Owned<QELapi::Param> copy(root.getParam("/object properties"));
      ControlContainer container;
      QELcontent::addPropertyControls(container, *ParamList::asList(copy.get()));
      // These keys stand in the order in which addControlDefaults gives its records, because the
      // two lists are compared position by position.
      for (const char* key : {"Height", "Self Illumination", "Speed", "Ping Pong End Frame"}) {
        const Control* control = container.findByKey(key);
        if (!control || !control->getDefault()) continue;
        // The cast holds because the probe helper gives its controls int32 defaults; a case with
        // another type would need its own branch.
        const int32_t value = static_cast<const PrimParam<int32_t>*>(control->getDefault())->get();
        const bool frames = std::strcmp(key, "Ping Pong End Frame") == 0;
        whole.push_back(std::string(frames ? "Frames" : key) + " 1004 " + std::to_string(frames ? value + 1 : value));
      }
    }
    QELbase::Vector<MetadataRecord> records;
    cm::addControlDefaults(root, records);
    std::vector<std::string> got;
    for (const MetadataRecord& r : records) got.push_back(describeRecord(r));
    // Compared with the container's answer and then with the written-out list, so a change that
    // shifts both computations alike is still noticed.
    EXPECT_EQ(got, whole) << c.name;
    EXPECT_EQ(got, c.records) << c.name;
    for (MetadataRecord& r : records) cm::cleanString(r.nameType, r.name);
  }
}

// Every truncation of a file with each kind of entry: the open fails or
// every reading call gives 0 or -1, and what it hands out goes back.
TEST_F(ContentManagerTest, TruncatedFilesGiveStatusesNotFaults) {
  auto* id = QEL_NEW QELbase::IdString();
  id->parse("0x0102030405060708090A0B0C0D0E0F10");
  const fs::path whole = write(metadataOf({{"categoryName", QEL_NEW TLabel("Trees")},
                                           {"contentName", QEL_NEW TLabel(u"\u6728")},
                                           {"id", id},
                                           {"defaultProject", QEL_NEW PrimParam<int32_t>(2)},
                                           {"description", QEL_NEW TLabel("oak, <kind, maple>")}}));
  const qeltest::Bytes bytes = qeltest::readFileBytes(whole);
  const fs::path cut = dir / "cut.qel";
  // Starts with an empty file and stops one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    qeltest::writeFileBytes(cut, qeltest::Bytes(bytes.begin(), bytes.begin() + long(n)));
    const std::string path = cut.string();
    void* handle = nullptr;
    const uint32_t status =
        cm::openFile(QELapi::kNarrowText, path.c_str(), 0, &handle, nullptr, nullptr, nullptr);
    ASSERT_TRUE(status == 0 || status == kFailed) << n;
    // Lists are read when asked for, so a cut file may open.
    if (!handle) continue;
    uint32_t type = 0, second = 0, count = 0;
    void *text = nullptr, *other = nullptr;
    // The elements of a braced list are evaluated from left to right, so each cleanString sees the
    // outputs of the call before it. After a failed read it may get a null text, which it accepts.
    for (uint32_t got : {cm::getId(handle, &type, &text), cm::cleanString(type, text),
                         cm::getSelectionNames(handle, &type, &text, &second, &other),
                         cm::cleanString(type, text), cm::cleanString(second, other)}) {
      EXPECT_TRUE(got == 0 || got == kFailed) << n;
    }
    for (uint32_t flags : {1u, 2u, 4u}) {
      MetadataRecord* records = nullptr;
      const uint32_t got = cm::getMetadatas(handle, flags, &count, &records);
      EXPECT_TRUE(got == 0 || got == kFailed) << n;
      // Called whatever the status was, so cleaning must also accept the null left by a failed
      // read.
      cm::cleanMetadatas(int32_t(count), records);
    }
    EXPECT_EQ(cm::closeFile(handle), 0u);
  }
}

TEST(ContentManagerKeywords, DescriptionsSplitIntoKeywords) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> keywords;
  };
  // Spaces and tabs after a comma are skipped and a space before one is dropped, yet "tree " at
  // the end of the text keeps its space. A piece starting with "<" is dropped, and just the piece
  // after it loses its ">": "<a,b,c>, d" gives "b", "c>" and "d". Empty pieces give nothing.
  const Case cases[] = {
      {u"", {}},
      {u"oak,maple ,\tpine", {u"oak", u"maple", u"pine"}},
      {u"<kind, maple>", {u" maple"}},
      {u"tree ", {u"tree "}},
      {u"\r\n,, ,", {}},
      {u"<kind>", {}},
      {u"<kind,", {}},
      {u"<a, b >, c", {u" b", u"c"}},
      {u"<a,b,c>, d", {u"b", u"c>", u"d"}},
      {u"<,x>", {u"x"}},
      {u"<", {}},
      {u"\u6728 \u6797,x", {u"\u6728 \u6797", u"x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> got;
    for (const TLabel& keyword : cm::descriptionKeywords(TLabel(c.text)))
      got.push_back(qeltest::unitsOf(keyword));
    EXPECT_EQ(got, c.keywords) << qeltest::utf8(TLabel(c.text));
  }
}

}  // namespace
