/*
 * Checks the two functions that give the type registry its classes: createAPIObject, which turns a
 * code into a new object, and compareAPIParams, which orders two values. The first tests call them
 * directly, also with a recording or failing allocator behind them. The later ones go through
 * Types and check that the functions take effect only between registering and removing them. The
 * fixture at the end adds the monitors, the error log and the stream table, then writes one sample
 * list and reads it back through a lazy and an in-memory reader. Registration and the allocation
 * hooks are global state, so a test that changes them has to put them back.
 */
#include "api/APIObjectFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Time.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamSymLink.h"
#include "paramtree/Vector.h"
#include "qel/Vector.h"
#include "tests/TestSupport.h"

namespace {

using qeltest::HostVector;
using Owned = QELbase::Owned<QELapi::Param>;
using QELbase::Types;

// The code asked for and the code reported may differ: 70 makes a ParamListCache that reports 17,
// and 100003 makes a creator that reports 26.
struct MadeCase {
  int32_t code;
  uint32_t reported;      // the made object's own type code
  const char* className;  // the class made, by its type name
};

// The stored codes and keyword codes of the classes built so far.
const MadeCase kMade[] = {
    {12, 12, "HashedParamList"}, {17, 17, "ParamListAccessor"}, {30, 30, "NullParam"},
    {45, 45, "Vector"},          {50, 50, "StreamSymLink"},     {59, 17, "ParamListCache"},
    {70, 17, "ParamListCache"},  {75, 75, "Time"},
    {13, 13, "MeshAccessor"},    {25, 25, "RenderMesh"},        {100002, 13, "MeshAccessor::Creator"},
    {26, 26, "TextureMeshAccessor"}, {27, 27, "RenderTextureMesh"}, {100003, 26, "TextureMeshAccessor::Creator"},
    {22, 22, "OldQELList"},      {43, 43, "OldPreviewAccessor"},
};

// Codes that no class here stands for: unused codes, the registry's own
// built-in codes and the content-client library's codes.
const int32_t kNothing[] = {14, 81, 0, -1, 6, 11, 31, 10054, 100004};

// Takes ownership of the object. The assertion on null leaves only this helper, so a caller's loop
// goes on to its next code.
void expectMade(QELapi::Param* param, const MadeCase& c) {
  const Owned made(param);
  ASSERT_NE(made, nullptr) << c.code;
  EXPECT_EQ(made->typeCode(), c.reported) << c.code;
  EXPECT_EQ(qeltest::narrowOf(made->typeName()), c.className) << c.code;
}

TEST(CreateAPIObject, EachCodeMakesItsClassOrNothing) {
  for (const MadeCase& c : kMade) expectMade(createAPIObject(c.code), c);
  // Wrapped in Owned so that an object made against expectation is reported and still destroyed.
  for (const int32_t code : kNothing) EXPECT_EQ(Owned(createAPIObject(code)), nullptr) << code;
}

// The casts are unchecked and rely on each code making the class that the table above lists for
// it.
TEST(CreateAPIObject, ValuesStartEmpty) {
  const Owned vector(createAPIObject(45));
  const auto& v = static_cast<const QELapi::Vector&>(*vector);
  EXPECT_EQ(v.getX(), 0.0);
  EXPECT_EQ(v.getY(), 0.0);
  EXPECT_EQ(v.getZ(), 0.0);
  const Owned time(createAPIObject(75));
  const auto& t = static_cast<const QELbase::Time&>(*time);
  EXPECT_EQ(t.seconds(), 0);
  EXPECT_EQ(t.milliseconds(), 0);
  const Owned link(createAPIObject(50));
  EXPECT_EQ(static_cast<const TLabel&>(*link).length(), 0);
  for (const int32_t code : {12, 17, 59, 70}) {
    const Owned list(createAPIObject(code));
    const auto& l = static_cast<const QELapi::ParamList&>(*list);
    EXPECT_EQ(l.count(), 0) << code;
    EXPECT_TRUE(l.getPath() == "/") << code;
  }
}

// Null means that nothing is recorded. Otherwise it points to a local of the running loop pass and
// must be reset before that local goes.
std::vector<std::string>* gAllocFiles = nullptr;

void* recordingAllocate(uint64_t size, const char* file, int32_t line) {
  if (gAllocFiles) gAllocFiles->push_back(file);
  return QELbase::defaultAllocate(size, file, line);
}

TEST(CreateAPIObject, AllocatesThroughTheHookWithItsOwnFile) {
  for (const auto& [code, reported, className] : kMade) {
    std::vector<std::string> files;
    gAllocFiles = &files;
    // The hook is global, so it covers just the one creation. It is removed before the first
    // assertion, since a failed assertion returns at once and would otherwise leave the hook in
    // place for later tests.
    QELbase::setAllocationHooks(&recordingAllocate, nullptr);
    const Owned made(createAPIObject(code));
    QELbase::setAllocationHooks(nullptr, nullptr);
    gAllocFiles = nullptr;
    ASSERT_FALSE(files.empty()) << code;
    // Only the first block has to carry this file's name; a constructor may allocate more from
    // files of its own.
    EXPECT_EQ(files.front(), "APIObjectFactory.cpp") << code;
  }
}

TEST(CreateAPIObject, FailedAllocationGivesNull) {
  for (const auto& [code, reported, className] : kMade) {
    // Declared inside the loop, so each code starts with fresh hooks, and they are still in place
    // when a wrongly made object is destroyed.
    qeltest::AllocationHooks hooks;
    hooks.failAll();
    QELapi::Param* made = createAPIObject(code);
    EXPECT_EQ(made, nullptr) << code;
    QELbase::destroy(made);
  }
}

TEST(CompareAPIParams, OrdersVectorsOnlyAndNeverAcrossTypes) {
  const ::Vector v123(1, 2, 3), v124(1, 2, 4), v200(2, 0, 0), v199(1, 9, 9);
  // A NaN is neither less nor greater than 0, so x counts as a tie and y decides: 1 against 2
  // gives -1.
  const ::Vector nanFirst(std::nan(""), 1, 0), zeroFirst(0, 2, 0);
  const HostVector host124(1, 2, 4);
  const NullParam null1, null2;
  NullParam entry;
  const QELbase::Time early(1, 0), late(2, 500);
  // One list is empty and the other has an entry, so a comparison by content or count could not
  // give 0 by accident. The entry is added as a copy because it is a local.
  ParamListCache list1, list2;
  list2.add("x", &entry, true);
  struct Case {
    const char* what;
    const QELapi::Param* a;
    const QELapi::Param* b;
    int32_t expected;
  };
  const Case cases[] = {
      {"z decides", &v123, &v124, -1},
      {"z decides, reversed", &v124, &v123, 1},
      {"x decides before y and z", &v200, &v199, 1},
      {"equal", &v124, &host124, 0},
      {"a host's vector", &v123, &host124, -1},
      {"a NaN ties and passes on", &nanFirst, &zeroFirst, -1},
      {"null a", nullptr, &v123, 0},
      {"null b", &v123, nullptr, 0},
      {"both null", nullptr, nullptr, 0},
      {"different types", &v123, &null1, 0},
      {"null values", &null1, &null2, 0},
      {"times are not ordered here", &early, &late, 0},
      {"lists are not ordered here", &list1, &list2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(compareAPIParams(c.a, c.b), c.expected) << c.what;
}

// Both functions in the order the API object registers them, or removed.
void registerAPIFunctions(bool add) {
  // Passing false takes out the same function pointer that true put in, so calls should come in
  // pairs.
  Types::registerFactory(&createAPIObject, add);
  Types::registerCompare(&compareAPIParams, add);
}

TEST(APIFactoryRegistration, TypesCreatesAndComparesOnlyWhileRegistered) {
  const ::Vector v123(1, 2, 3), v124(1, 2, 4);
  registerAPIFunctions(true);
  for (const MadeCase& c : kMade) expectMade(Types::create(c.code), c);
  EXPECT_EQ(Owned(Types::create(14)), nullptr);
  EXPECT_EQ(Owned(Types::create(81)), nullptr);
  // The lower-case name has to find the class whose type name is Vector.
  const Owned byName(Types::createByName(TLabelArg("vector")));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->typeCode(), 45u);
  EXPECT_EQ(Types::compare(&v123, &v124), -1);
  registerAPIFunctions(false);

  for (const MadeCase& c : kMade) EXPECT_EQ(Owned(Types::create(c.code)), nullptr) << c.code;
  // Gives 0 for the very pair that gave -1 above. A 0 from Types::compare can thus mean that no
  // function is registered, not just that the values are equal.
  EXPECT_EQ(Types::compare(&v123, &v124), 0);
}

// The state that reading a content stream needs, made and removed in the
// library's order, with the API's functions registered first.
class APIFactoryReading : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAPIFunctions(true);
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = QEL_NEW QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
  }
  // Apart from the functions, which go first, this undoes SetUp backwards: the stream table, then
  // the log, then the monitors.
  void TearDown() override {
    registerAPIFunctions(false);
    StreamAccessor::initStreamTable(false);
    delete QELbase::errorLog;
    QELbase::errorLog = nullptr;
    QELbase::Synch::initMonitors(false);
  }

  // A root with a hashed list of a vector and a time, a null value and a
  // link to the vector, in the indexed form at offset 0.
  static int32_t writeSample(std::iostream& bytes) {
    // Adding with false hands the object to the list, so nothing made here is freed by hand.
    // Returns the byte count that the readers must report as read.
    ParamListCache root;
    auto* inner = QEL_NEW HashedParamList();
    EXPECT_TRUE(inner->add("position", QEL_NEW ::Vector(1, 2, 3), false));
    EXPECT_TRUE(inner->add("made", QEL_NEW QELbase::Time(5, 0), false));
    EXPECT_TRUE(root.add("inner", inner, false));
    EXPECT_TRUE(root.add("nothing", QEL_NEW NullParam(), false));
    EXPECT_TRUE(root.add("alias", QEL_NEW StreamSymLink("inner/position"), false));
    EXPECT_EQ(root.toStream(bytes, 0), root.size());
    return root.size();
  }

  // The entry at the path is the sample's vector.
  static void expectPosition(const QELapi::ParamList& list, const char* path) {
    const ::Vector expected(1, 2, 3);
    const Owned position(list.getParam("%s", path));
    ASSERT_NE(position, nullptr) << path;
    // The type is checked on its own because the comparison also gives 0 for values of different
    // types.
    EXPECT_EQ(position->typeCode(), ::Vector::kTypeCode) << path;
    EXPECT_EQ(Types::compare(position.get(), &expected), 0) << path;
  }

  // Leaves out the link, since the two readers differ there: the accessor follows it to the
  // vector, while the cache hands out the link itself.
  static void expectSample(const QELapi::ParamList& list) {
    expectPosition(list, "inner/position");
    const Owned made(list.getParam("inner/made"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<const QELbase::Time&>(*made).seconds(), 5);
    EXPECT_TRUE(list.exists("nothing"));
  }
};

// Code 17 makes the lazy reader of content files: unbound until fromStream.
TEST_F(APIFactoryReading, AnAccessorFromTheRegistryBindsWhereItReads) {
  // Declared before the accessor, which keeps a pointer to it, so the stream is destroyed after
  // its reader.
  std::stringstream bytes;
  const int32_t size = writeSample(bytes);
  const Owned made(Types::create(ParamListAccessor::kTypeCode));
  ASSERT_NE(made, nullptr);
  auto& accessor = static_cast<ParamListAccessor&>(*made);
  EXPECT_EQ(accessor.streamPtr(), nullptr);
  EXPECT_EQ(accessor.fromStream(bytes, 0, ParamListAccessor::kTypeCode), size);
  EXPECT_NE(accessor.streamPtr(), nullptr);
  EXPECT_EQ(accessor.count(), 3);
  expectSample(accessor);
  expectPosition(accessor, "alias");
}

// The in-memory reader makes every child through the registry as well; once
// the functions are removed it reports the code that has no class.
TEST_F(APIFactoryReading, ListsReadTheirChildrenOnlyWhileRegistered) {
  std::stringstream bytes;
  const int32_t size = writeSample(bytes);
  ParamListCache back;
  EXPECT_EQ(back.fromStream(bytes, 0, ParamListCache::kTypeCode), size);
  expectSample(back);
  const Owned link(back.getParam("alias"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->typeCode(), StreamSymLink::kTypeCode);
  EXPECT_TRUE(static_cast<const TLabel&>(*link) == "inner/position");

  registerAPIFunctions(false);
  ParamListCache unregistered;
  // The bytes are the ones that were read without trouble above; only the registration has
  // changed, so -20 comes from the missing class.
  EXPECT_EQ(unregistered.fromStream(bytes, 0, ParamListCache::kTypeCode), -20);
  // Registered again so that the removal in TearDown has something to remove.
  registerAPIFunctions(true);
}

}  // namespace
