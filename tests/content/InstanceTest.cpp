/*
 * Exercises the content Instance through the calls a host makes: binding to content by id, counted
 * use of an open list, cached answers, the stored byte form, control lookup, listeners and the
 * changed flag. Most tests start from a ContentInstance, which pairs an instance with a fake host;
 * the host's read counter and its waiting, tracked and bound sets show effects that return values
 * don't. Tests of unbound, late or restored states declare an Instance of their own, and where
 * they need a host, setAPI comes before setContent or fromStream.
 */
#include "content/Instance.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/BinaryIO.h"
#include "content/Component.h"
#include "controls/Control.h"
#include "controls/FilterControl.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using qeltest::ContentInstance;
using qeltest::FakeHost;
using qeltest::integer;
using qeltest::real;
using qeltest::textValue;

// The count goes 0, 1, 2 with two opens that hand out the same list, then 1, 0 and again 0,
// because a close too many doesn't take it below zero. Closing with true drops all users at once,
// from 2 straight to 0.
TEST(Instance, CountsTheUsersOfItsOpenList) {
  ContentInstance content({});
  Instance& instance = content.instance;
  EXPECT_EQ(instance.openCount(), 0);
  QELapi::ParamList* first = instance.openContentList();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(instance.openContentList(), first);
  // Taken while the list is open, so an unchanged counter after getContentVersion proves that the
  // getter used the open list and not the host.
  const int32_t reads = content.host.reads;
  instance.closeContentList(false);
  EXPECT_EQ(instance.openCount(), 1);
  EXPECT_EQ(instance.getContentVersion(), 9);
  EXPECT_EQ(content.host.reads, reads) << "the open list serves the getter";
  instance.closeContentList(false);
  instance.closeContentList(false);
  EXPECT_EQ(instance.openCount(), 0);
  instance.openContentList();
  instance.openContentList();
  instance.closeContentList(true);
  EXPECT_EQ(instance.openCount(), 0);
}

// Casting to a base adjusts the pointer, so the difference between the two addresses is the
// distance between the base subobjects. Reordering the bases, or changing the size of one that
// lies before the controls face, would move it away from the constant.
TEST(Instance, TheControlsFaceLiesAtItsDocumentedOffset) {
  Instance instance;
  const auto* api = reinterpret_cast<const char*>(static_cast<QELapi::Instance*>(&instance));
  const auto* controls = reinterpret_cast<const char*>(static_cast<QELcon::Instance*>(&instance));
  EXPECT_EQ(size_t(controls - api), QELapi::kControlsFaceOffset);
}

TEST(Instance, UnboundAnswersUnknown) {
  Instance instance;
  const QELbase::IdString id(1u, 2u);
  EXPECT_EQ(instance.getContentType(), -1);
  EXPECT_EQ(instance.getContentVersion(), -1);
  EXPECT_EQ(instance.getContentName(), nullptr);
  // The path is the exception among the unbound answers: name and list are null, but the path is
  // dereferenced unchecked, so it has to be an empty string object.
  EXPECT_EQ(instance.getContentPath()->length(), 0);
  EXPECT_EQ(instance.getContentParamList(), nullptr);
  EXPECT_FALSE(instance.setContent(&id));
  EXPECT_EQ(instance.getAPI(), nullptr);
}

TEST(Instance, MetadataComesFromTheContent) {
  ContentInstance content({}, {"body"}, 3);
  EXPECT_EQ(content.instance.getContentType(), 3);
  EXPECT_EQ(content.instance.getContentVersion(), 9);
  // Name and parameter list are handed to Owned, which releases them at the end of the test; the
  // path below is used in place.
  QELbase::Owned<QELapi::TString> name(content.instance.getContentName());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(qeltest::text(*name), "Test content");
  QELbase::Owned<QELapi::ParamList> copy(content.instance.getContentParamList());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->exists("/metadata/id"));
  EXPECT_EQ(qeltest::text(*content.instance.getContentPath()), "content.qel");
  // The getters leave no user of the open list behind.
  EXPECT_EQ(content.instance.openCount(), 0);
}

// A type of 0 isn't kept as a cached answer, so each of these calls goes back to the host; the
// second one costs exactly one more read.
TEST(Instance, AContentTypeOfZeroIsReadEveryTime) {
  ContentInstance content({}, {"body"}, 0);
  EXPECT_EQ(content.instance.getContentType(), 0);
  const int32_t reads = content.host.reads;
  EXPECT_EQ(content.instance.getContentType(), 0);
  EXPECT_EQ(content.host.reads, reads + 1);
}

TEST(Instance, UnknownContentWaitsUntilItIsLocated) {
  FakeHost host;
  Instance instance;
  instance.setAPI(&host);
  const QELbase::IdString id(7u, 8u);
  EXPECT_FALSE(instance.setContent(&id));
  EXPECT_TRUE(host.waiting.count(&instance));
  EXPECT_EQ(instance.rootComponent(), nullptr);
  // Asking again for an id that is still unknown must not register the instance a second time; the
  // waiting set stays at one entry.
  EXPECT_FALSE(instance.setContent(&id));
  EXPECT_EQ(host.waiting.size(), 1u);
  host.addFile("late.qel", id, qeltest::makeContent(id, {{"a", real(1)}}));
  // Now that the host knows the id, the same call succeeds, ends the wait and builds the component
  // tree and the controls from the file.
  EXPECT_TRUE(instance.setContent(&id));
  EXPECT_FALSE(host.waiting.count(&instance));
  EXPECT_NE(instance.rootComponent(), nullptr);
  EXPECT_NE(instance.getControlContainer().findByKey("a"), nullptr);
  instance.setAPI(nullptr);
}

TEST(Instance, AnUnreadableFileSwitchesButKeepsTheTreeAndControls) {
  ContentInstance content({{"a", real(1)}});
  const QELbase::IdString other(9u, 9u);
  // Only the table gets an entry, with no file behind it. The id can therefore be located, which
  // makes setContent return true and take over the new name without waiting, but nothing can be
  // read: the type becomes -1 while the previous tree and controls remain.
  content.host.table[qeltest::idKey(other)] = "unreadable.qel";
  EXPECT_TRUE(content.instance.setContent(&other));
  EXPECT_EQ(qeltest::text(content.instance.name()), "unreadable.qel");
  EXPECT_NE(content.instance.rootComponent(), nullptr);
  EXPECT_NE(content.instance.getControlContainer().findByKey("a"), nullptr);
  EXPECT_EQ(content.instance.getContentType(), -1);
  EXPECT_FALSE(content.host.waiting.count(&content.instance));
}

TEST(Instance, AStoredInstanceKeepsItsTreeAndControlsOnceLocated) {
  qeltest::ContentFactory factory;
  std::vector<uint8_t> stored;
  QELbase::IdString id(0x1234u, 0x5678u);
  {
    // The source instance and its host end with this block, so only the stored bytes carry its
    // state onward.
    ContentInstance content({{"a", real(1)}}, {"body", "body/wheel"});
    stored = qeltest::written(content.instance);
  }
  FakeHost host;
  host.hasTable = true;
  Instance instance;
  instance.setAPI(&host);
  std::stringstream in = qeltest::streamOf(stored);
  ASSERT_EQ(instance.fromStream(in, 0, Instance::kTypeCode), int32_t(stored.size()));
  EXPECT_TRUE(host.waiting.count(&instance));
  EXPECT_TRUE(host.tracked.count(&instance));
  // The file deliberately differs from the stored form, with control b and component other, so the
  // checks below can tell which of the two the instance kept.
  host.addFile("content.qel", id, qeltest::makeContent(id, {{"b", real(1)}}, {"other"}));
  EXPECT_TRUE(instance.setContent(&id));
  EXPECT_EQ(qeltest::text(instance.rootComponent()->getPath()), "/body") << "the stored tree stays";
  EXPECT_NE(instance.getControlContainer().findByKey("a"), nullptr) << "the stored controls stay";
  EXPECT_EQ(instance.getControlContainer().findByKey("b"), nullptr);
  instance.setAPI(nullptr);
}

TEST(Instance, WrittenAndReadBackKeepsEverythingButTheCaches) {
  qeltest::ContentFactory factory;
  ContentInstance content({{"a", real(2), {"rotate angle", "body/wheel/size"}}}, {"body", "body/wheel"}, 2);
  content.instance.setStoredFlag(false);
  // Asking a query before writing fills the cache of the source. The restored instance has
  // answered none, so equal bytes at the end show that cached answers aren't part of the stored
  // form.
  EXPECT_TRUE(content.instance.query(5) == false);
  const std::vector<uint8_t> bytes = qeltest::written(content.instance);
  ASSERT_EQ(int32_t(bytes.size()), content.instance.size());
  Instance back;
  back.setAPI(&content.host);
  std::stringstream in = qeltest::streamOf(bytes);
  ASSERT_EQ(back.fromStream(in, 0, Instance::kTypeCode), int32_t(bytes.size()));
  EXPECT_EQ(back.getID()->compare(content.id), 0);
  EXPECT_EQ(qeltest::text(back.name()), "content.qel");
  EXPECT_FALSE(back.storedFlag());
  ASSERT_NE(back.rootComponent(), nullptr);
  // Components point to their instance, and after reading that must be the new one, not the one
  // that was written.
  EXPECT_EQ(back.rootComponent()->getInstance(), &back);
  EXPECT_NE(back.findControl("rotate angle", false), nullptr);
  EXPECT_NE(back.findControl("body/wheel/size", false), nullptr);
  EXPECT_EQ(qeltest::written(back), bytes);
  EXPECT_FALSE(content.host.waiting.count(&back));
  back.setAPI(nullptr);
}

TEST(Instance, OlderFormsHaveNoName) {
  qeltest::ContentFactory factory;
  ContentInstance content({{"a", real(2)}});
  const std::vector<uint8_t> full = qeltest::written(content.instance);
  const int32_t nameSize = content.instance.name().size();
  const int32_t idSize = content.instance.getID()->size();
  // Builds the older layout by cutting the name out of the current one: the id bytes are kept, the
  // name bytes after them skipped, and the rest appended unchanged. The type code given to
  // fromStream tells it which layout to expect.
  std::vector<uint8_t> older(full.begin(), full.begin() + idSize);
  older.insert(older.end(), full.begin() + idSize + nameSize, full.end());
  Instance back;
  back.setAPI(&content.host);
  std::stringstream in = qeltest::streamOf(older);
  ASSERT_EQ(back.fromStream(in, 0, Instance::kOlderCode), int32_t(older.size()));
  EXPECT_NE(back.getControlContainer().findByKey("a"), nullptr);
  EXPECT_EQ(qeltest::text(back.name()), "content.qel") << "the name comes from the content table";
  back.setAPI(nullptr);
}

TEST(Instance, HostileStoredFormsFailWithAStreamCode) {
  qeltest::ContentFactory factory;
  ContentInstance content({{"a", real(2), {"body/size"}}});
  const std::vector<uint8_t> bytes = qeltest::written(content.instance);
  // Tries every proper prefix, from no bytes at all to one byte short. The full length is left out
  // because it would read successfully.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Instance back;
    std::stringstream in = qeltest::streamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_LT(back.fromStream(in, 0, Instance::kTypeCode), 0) << "cut at " << cut;
  }
  // The code to overwrite lies behind the id, the name and one further byte. A change to the
  // stored layout before it must be followed here, or the loop would damage some other field.
  const size_t codeAt = size_t(content.instance.getID()->size() + content.instance.name().size() + 1);
  for (uint32_t code : {12u, 30u, 0xFFFFFFFFu}) {
    std::vector<uint8_t> wrong = bytes;
    qeltest::set32(wrong, codeAt, code);
    Instance back;
    std::stringstream in = qeltest::streamOf(wrong);
    EXPECT_EQ(back.fromStream(in, 0, Instance::kTypeCode), kStreamInvalid) << code;
    EXPECT_EQ(back.rootComponent(), nullptr);
  }
}

// One row of the query table: the content type, the boolean entries to add to the metadata, the
// kind asked for and the answer expected. The story only labels a failure.
struct QueryCase {
  const char* story;
  int32_t type;
  std::vector<std::pair<const char*, bool>> metadata;
  int32_t kind;
  bool expected;
};

class Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Queries, AnswerFromTypeMetadataOrTree) {
  ContentInstance content({}, {"body"}, GetParam().type);
  // The entries go straight into the host's file after the instance has been bound. That works
  // because query reads the metadata on its first call; a query made before this point would have
  // cached its answer.
  HashedParamList& file = *content.host.files["content.qel"];
  auto* metadata = static_cast<HashedParamList*>(file.getParamRef("/metadata"));
  for (const auto& [name, value] : GetParam().metadata)
    metadata->add(name, QEL_NEW PrimParam<bool>(value), false);
  EXPECT_EQ(content.instance.query(GetParam().kind), GetParam().expected) << GetParam().story;
  const int32_t reads = content.host.reads;
  EXPECT_EQ(content.instance.query(GetParam().kind), GetParam().expected);
  EXPECT_EQ(content.host.reads, reads) << "answers are cached";
}

// Kinds 0 and 11 lie just outside the range the other rows use and answer false. The rows for
// types 1 to 4 need no metadata, whereas type 5 depends on it: kind 3 is true without entries but
// false once isMasterTextured is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Queries,
    ::testing::Values(QueryCase{"kind 0", 5, {}, 0, false}, QueryCase{"kind 11", 5, {}, 11, false},
                      QueryCase{"type 1 meshes view-dependent", 1, {}, 3, true},
                      QueryCase{"type 5 master-textured", 5, {{"isMasterTextured", true}}, 3, false},
                      QueryCase{"type 5 without entries", 5, {}, 3, true},
                      QueryCase{"type 5 view-independent meshes", 5, {{"viewIndMesh", true}}, 1, true},
                      QueryCase{"kinds 1 and 4 read one entry", 5, {{"viewIndMesh", true}}, 4, true},
                      QueryCase{"type 2 textures", 2, {}, 6, true},
                      QueryCase{"type 4 textures", 4, {}, 5, true}, QueryCase{"type 2 time", 2, {}, 9, true},
                      QueryCase{"type 3 time", 3, {}, 10, true},
                      QueryCase{"type 5 time-independent texture", 5, {{"timeIndTexture", true}}, 10, true},
                      QueryCase{"kind 7", 1, {}, 7, false}, QueryCase{"kind 8", 1, {}, 8, true}));

TEST(Instance, SpeedNeedsHasSpeed) {
  ContentInstance off({{"speed", real(3)}, {"has speed", integer(0)}});
  EXPECT_EQ(off.instance.getSpeed(), 0.0);
  EXPECT_FALSE(off.instance.isMoving());
  ContentInstance on({{"speed", real(3)}, {"has speed", integer(1)}});
  EXPECT_EQ(on.instance.getSpeed(), 3.0);
  EXPECT_TRUE(on.instance.isMoving());
}

TEST(Instance, HostValuesGoToEnabledControlsOnly) {
  ContentInstance content({{"a", integer(1)}, {"b", integer(1)}});
  const PrimParam<int> v(4);
  const QELapi::TextRef a("a"), b("b"), none("none");
  EXPECT_TRUE(content.instance.setValue(&a, &v));
  EXPECT_EQ(content.probe("a")->intValue(), 4);
  content.probe("b")->setEnabled(false);
  // True means that the key was found, not that the value was taken: the disabled control b still
  // holds 1 afterwards, while an unknown key gives false.
  EXPECT_TRUE(content.instance.setValue(&b, &v));
  EXPECT_EQ(content.probe("b")->intValue(), 1);
  EXPECT_FALSE(content.instance.setValue(&none, &v));
  EXPECT_EQ(content.instance.getValue(&a), content.probe("a")->getValue());
  EXPECT_EQ(content.instance.getValue(&none), nullptr);
  const QELapi::TString** keys = nullptr;
  // The caller receives a newly filled array and must release it, as with getControls below; the
  // test releases the array but not its elements.
  ASSERT_EQ(content.instance.getControlKeys(&keys), 2);
  EXPECT_EQ(qeltest::text(*keys[1]), "b");
  QELbase::release(keys);
  QELcon::BaseControl** controls = nullptr;
  ASSERT_EQ(content.instance.getControls(&controls), 2);
  EXPECT_EQ(controls[0], content.probe("a")->hostControl());
  QELbase::release(controls);
  EXPECT_EQ(content.instance.getControl(&a), content.probe("a")->hostControl());
  const QELapi::TextRef filterKey("a-Text-FC");
  EXPECT_EQ(content.instance.getControl(&filterKey), nullptr) << "a is no filter";
}

TEST(Instance, FilterKeysAddressTheFiltersTextAndButton) {
  auto* filter = QEL_NEW FilterControl();
  filter->setKey("Colour");
  ContentInstance content(ContentInstance::WithControls{}, {{"X", integer(1)}}, {filter});
  Instance& instance = content.instance;
  auto* colour = static_cast<FilterControl*>(instance.getControlContainer().findByKey("Colour"));
  ASSERT_NE(colour, nullptr);
  // Checked before any filter member is used, since the static_cast above does not verify the
  // type.
  ASSERT_EQ(colour->typeCode(), FilterControl::kTypeCode);
  QELcon::BaseControl* const text = colour->textControl().hostControl();
  QELcon::BaseControl* const button = colour->buttonControl().hostControl();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(button, nullptr);
  // A part is addressed as the filter's key plus -Text-FC or -Button-FC. The null rows cover an
  // unknown part, a missing ending, a control that is no filter, an unknown key, and keys too
  // short to hold a part.
  const struct {
    const char* key;
    QELcon::BaseControl* expected;
  } cases[] = {{"Colour", colour->hostControl()},
               {"Colour-Text-FC", text},
               {"Colour-Button-FC", button},
               {"Colour-Other-FC", nullptr},
               {"Colour-Text", nullptr},
               {"X-Text-FC", nullptr},
               {"Nobody-Button-FC", nullptr},
               {"-FC", nullptr},
               {"", nullptr}};
  for (const auto& c : cases) {
    const QELapi::TextRef key(c.key);
    EXPECT_EQ(instance.getControl(&key), c.expected) << c.key;
  }

  QELcon::BaseControl** controls = nullptr;
  // One entry for X and three for the filter.
  ASSERT_EQ(instance.getControls(&controls), 4);
  EXPECT_EQ(controls[0], content.probe("X")->hostControl());
  EXPECT_EQ(controls[1], colour->hostControl());
  EXPECT_EQ(controls[2], text) << "a filter is followed by its text";
  EXPECT_EQ(controls[3], button) << "and then by its button";
  QELbase::release(controls);
}

// Records the events it is told about and expects them without a control, as they concern the
// whole instance. destroy does nothing because the listener lives on the stack.
class RecordingListener final : public QELcon::Callback {
 public:
  std::vector<int32_t> events;
  void destroy(uint32_t) override {}
  void notify(QELcon::BaseControl* control, int32_t event) override {
    EXPECT_EQ(control, nullptr);
    events.push_back(event);
  }
};

TEST(Instance, ACopyTellsListenersAndLeavesItsListClosed) {
  ContentInstance content({{"a", integer(1), {"rotate angle"}}});
  content.instance.openContentList();
  Instance copy;
  RecordingListener listener;
  copy.setCallback(&listener, true);
  // Registering the same listener twice must not double its events: copyFrom yields 4, 5 and not
  // each of them twice.
  copy.setCallback(&listener, true);
  copy.copyFrom(content.instance);
  EXPECT_EQ(listener.events, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(copy.openCount(), 0);
  EXPECT_NE(copy.findControl("rotate angle", false), nullptr);
  EXPECT_EQ(copy.rootComponent()->getInstance(), &copy);
  EXPECT_TRUE(content.host.bound.count(&copy));
  // The listener was declared after the copy and is destroyed before it, so it has to be removed
  // first.
  copy.setCallback(&listener, false);
  content.instance.closeContentList(true);
  copy.setAPI(nullptr);
}

// setChangedFlag returns the previous value, so passing false reads and clears the flag in one
// step. Control b drives a colour and leaves it alone, control a drives a rotation and sets it;
// during a build even an explicit true is ignored.
TEST(Instance, TransformChangesSetTheChangedFlagUnlessABuildRuns) {
  ContentInstance content({{"a", real(0), {"rotate angle"}}, {"b", real(0), {"colour"}}});
  Instance& instance = content.instance;
  instance.setChangedFlag(false);
  const PrimParam<double> v(2);
  content.probe("b")->setValue(&v, false);
  EXPECT_FALSE(instance.setChangedFlag(false));
  content.probe("a")->setValue(&v, false);
  EXPECT_TRUE(instance.setChangedFlag(false));
  instance.setBuildRunning(true);
  instance.setChangedFlag(true);
  EXPECT_FALSE(instance.setChangedFlag(false)) << "no change while a build runs";
  instance.setBuildRunning(false);
}

TEST(Instance, AnInstanceOutlivingItsApiObjectActsUnbound) {
  auto host = std::make_unique<FakeHost>();
  const QELbase::IdString id(3u, 4u);
  Instance instance;
  instance.setAPI(host.get());
  // The host knows no content, so the instance is still waiting for this id when the host goes
  // away. Afterwards it must report no API and refuse content instead of reaching for the
  // destroyed object.
  instance.setContent(&id);
  host.reset();
  EXPECT_EQ(instance.getAPI(), nullptr);
  EXPECT_FALSE(instance.setContent(&id));
}

}  // namespace
