/*
 * Checks how ParamArray stores, reads back, copies and owns its elements. The current stored form
 * (code 20) is a count, then for each slot a type code, a body size and the body, with a lone zero
 * code for an empty slot; the older form (code 10004) has no body sizes. Most read tests build the
 * bytes by hand with Builder, so they don't depend on the array's own writer. The ownership tests
 * set slots by mode, where 0 owns the element, 1 only refers to it and -1 takes the default given
 * to resize.
 */
#include "base/ParamArray.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/ByteArray.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::ParamArray;
using Bytes = std::vector<uint8_t>;
using Owned = QELbase::Owned<QELapi::Param>;

std::stringstream streamOf(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()),
                           std::ios::in | std::ios::out | std::ios::binary);
}

// str() gives the whole content whatever the read position, so this also works after the stream
// has been read.
Bytes contentOf(const std::stringstream& s) {
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

// Also checks that toStream returns the number of bytes that size() promised.
Bytes storedForm(const QELapi::Param& param) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(param.toStream(out, 0), param.size());
  return contentOf(out);
}

// Little-endian words and bytes, to write stored forms by hand.
class Builder {
 public:
  Builder& word(uint32_t value) {
    // Shifting puts the lowest byte first on any machine, so word(0x01020304) is stored as 4, 3,
    // 2, 1.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(value >> (8 * i)));
    return *this;
  }
  Builder& bytes(const Bytes& more) {
    m_bytes.insert(m_bytes.end(), more.begin(), more.end());
    return *this;
  }
  // The implicit conversion lets a chain of calls stand where Bytes is expected, as in the case
  // tables.
  operator Bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// Code 6 is checked because the cast to PrimParam<int> relies on it. A null element is reported as
// a failure and then gives 0, so the test can carry on without dereferencing it.
int32_t intAt(const ParamArray& array, int32_t index) {
  const QELapi::Param* element = array.get(index);
  EXPECT_NE(element, nullptr);
  EXPECT_EQ(element ? element->typeCode() : 0u, 6u);
  return element ? static_cast<const PrimParam<int>*>(element)->value() : 0;
}

// Codes 1 to 9 are built in, so a registry without a class for a code is
// stood in for by an element factory that makes nothing.
class NoElements final : public ParamArray::ElementFactory {
 public:
  QELapi::Param* makeElement(uint32_t typeCode, int32_t index) override {
    // Records the request before refusing it, so a test can check which slots asked for an
    // element.
    requests.emplace_back(typeCode, index);
    return nullptr;
  }
  std::vector<std::pair<uint32_t, int32_t>> requests;
};

// A parameter whose binary operations report a failure or an overlong body.
class Faulty final : public QELapi::Param, public QELbase::Allocated {
 public:
  // The one number is the result of size(), toStream() and fromStream() alike, so a negative code
  // makes the three fail in the same way.
  explicit Faulty(int32_t sizeResult) : m_size(sizeResult) {}
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override { return m_name; }
  QELapi::Param* clone() const override { return new Faulty(m_size); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return m_size; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return m_size; }
  int32_t toStream(std::ostream&, int32_t) const override { return m_size; }
  uint32_t typeCode() const override { return 99; }

 private:
  TLabel m_name{"Faulty"};
  int32_t m_size;
};

// The first example of the stored form: an owned int and an empty slot.
const Bytes kIntAndEmpty = Builder().word(2).word(6).word(4).word(0x01020304).word(0);

TEST(ParamArray, OwnedIntAndEmptySlotGoldenBytes) {
  ParamArray array;
  array.resize(2, ParamArray::kOwned, false);
  // kDefaultMode falls back on the mode given to resize, here kOwned, so the array deletes this
  // element.
  array.setAdopt(new PrimParam<int>(0x01020304), 0, ParamArray::kDefaultMode);
  EXPECT_EQ(array.size(), 20);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(array.toStream(out, 0), 20);
  EXPECT_EQ(contentOf(out), kIntAndEmpty);

  std::stringstream in = streamOf(kIntAndEmpty);
  ParamArray back;
  EXPECT_EQ(back.fromStream(in, 0, ParamArray::kTypeCode), 20);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(intAt(back, 0), 0x01020304);
  // getOwned gives null for a referenced element, so this equality shows that elements read from a
  // stream belong to the array.
  EXPECT_EQ(back.getOwned(0), back.get(0));
  EXPECT_EQ(back.get(1), nullptr);
}

TEST(ParamArray, TypesWithoutAClassAreSkippedByTheirStoredSize) {
  std::stringstream in = streamOf(kIntAndEmpty);
  NoElements factory;
  ParamArray array;
  array.setElementFactory(&factory);
  // The four body bytes are passed over by their stored size, so the read still ends at 20 and the
  // slot stays as an empty one.
  EXPECT_EQ(array.fromStream(in, 0, ParamArray::kTypeCode), 20);
  EXPECT_EQ(array.count(), 2);
  EXPECT_EQ(array.get(0), nullptr);
  // Only slot 0 is asked for: a zero code marks an empty slot and never reaches the factory.
  EXPECT_EQ(factory.requests, (std::vector<std::pair<uint32_t, int32_t>>{{6, 0}}));

  // Without a factory, a code that no class has (12) is skipped the same way.
  const Bytes unknown = Builder().word(2).word(12).word(3).bytes({1, 2, 3}).word(6).word(4).word(77);
  // The unknown body takes 3 bytes, so the second slot starts at byte 4 + 4 + 4 + 3 = 15. Reading
  // 77 there shows that the skip landed exactly.
  std::stringstream other = streamOf(unknown);
  ParamArray skipping;
  EXPECT_EQ(skipping.fromStream(other, 0, ParamArray::kTypeCode), int32_t(unknown.size()));
  EXPECT_EQ(skipping.get(0), nullptr);
  EXPECT_EQ(intAt(skipping, 1), 77);
}

TEST(ParamArray, NextSlotStartsAfterTheStoredBodySize) {
  // The first body is stored with 4 bytes of padding after the int.
  const Bytes stored = Builder().word(2).word(6).word(8).word(5).word(0xEEEEEEEE).word(6).word(4).word(9);
  std::stringstream in = streamOf(stored);
  ParamArray array;
  // The int uses 4 of its 8 stored bytes. The next slot starts at 4 + 4 + 4 + 8 = 20, not at 16,
  // where the padding would be taken for a type code.
  EXPECT_EQ(array.fromStream(in, 0, ParamArray::kTypeCode), int32_t(stored.size()));
  EXPECT_EQ(intAt(array, 0), 5);
  EXPECT_EQ(intAt(array, 1), 9);
}

// The type code picks the form to be read, 20 for the current one and 10004 for the older one, and
// result is the error that fromStream must return.
struct HostileCase {
  const char* name;
  Bytes stored;
  uint32_t typeCode;
  int32_t result;
};

class ParamArrayHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(ParamArrayHostile, FailsCleanlyAndLeavesTheArrayEmpty) {
  const HostileCase& c = GetParam();
  std::stringstream in = streamOf(c.stored);
  ParamArray array;
  // The array starts with three slots and an owned element, so the checks after the read prove
  // that a failure also removes what was there before.
  array.resize(3, ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<int>(1), 0, 0);
  EXPECT_EQ(array.fromStream(in, 0, c.typeCode), c.result);
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.get(0), nullptr);
}

// In countBeyondBytes one word is left for 0x7FFFFFFF slots, though even an empty slot needs one.
// In bodyCut the size 5 matches the bytes left, but the text inside claims 5 characters and has 1,
// so the element's own read fails. An unknown code ends the older form with kStreamNoClass because
// no stored size says how far to skip. Older empty slots under a common zero code take no bytes,
// so the bytes left can't limit their count and kMaxSlotsWithoutBytes does.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamArrayHostile,
    testing::Values(
        HostileCase{"countCut", {2, 0}, 20, kStreamBeyondLimit},
        HostileCase{"countBeyondBytes", Builder().word(0x7FFFFFFF).word(0), 20, kStreamBeyondLimit},
        HostileCase{"sizeCut", Builder().word(1).word(6).bytes({4}), 20, kStreamBeyondLimit},
        HostileCase{"sizeBeyondBytes", Builder().word(1).word(6).word(0xFFFFFFF0).word(1), 20,
                    kStreamBeyondLimit},
        // An int body cannot fit in 2 bytes: it read into the next slot.
        HostileCase{"bodyLongerThanItsSize", Builder().word(2).word(6).word(2).word(7).word(0), 20,
                    kStreamInvalid},
        HostileCase{"bodyCut", Builder().word(1).word(11).word(5).word(5).bytes({'a'}), 20,
                    kStreamBeyondLimit},
        HostileCase{"oldCountBeyondBytes", Builder().word(0x40000000).word(0xFFFFFFFF).word(0), 10004,
                    kStreamBeyondLimit},
        HostileCase{"oldCommonCut", Builder().word(1).bytes({0xFF}), 10004, kStreamBeyondLimit},
        HostileCase{"oldCodeWithoutClass", Builder().word(2).word(0xFFFFFFFF).word(0).word(12), 10004,
                    kStreamNoClass},
        HostileCase{"oldCommonWithoutClass", Builder().word(1).word(12).word(0), 10004, kStreamNoClass},
        // A common code with a huge count reads what is there and fails at the end.
        HostileCase{"oldCommonHugeCount", Builder().word(0x7FFFFFFF).word(6).word(1).word(2), 10004,
                    kStreamBeyondLimit},
        HostileCase{"oldEmptySlotsBeyondTheCap",
                    Builder().word(int32_t(ParamArray::kMaxSlotsWithoutBytes) + 1).word(0), 10004,
                    kStreamBeyondLimit}),
    [](const testing::TestParamInfo<HostileCase>& p) { return std::string(p.param.name); });

TEST(ParamArray, CountBeyondTheBytesLeftAllocatesNothing) {
  std::stringstream in = streamOf(Builder().word(0x10000000).word(0).word(0));
  ParamArray array;
  // Created after the stream and the array, so their own allocations are not counted. Only 8 bytes
  // follow the count, and the read must refuse it before making room for the slots.
  qeltest::AllocationHooks hooks;
  EXPECT_EQ(array.fromStream(in, 0, ParamArray::kTypeCode), kStreamBeyondLimit);
  EXPECT_EQ(hooks.allocations(), 0);
}

TEST(ParamArray, NegativeCountReadsAsEmpty) {
  for (const uint32_t code : {20u, 10004u}) {
    // 0xFFFFFFFF is -1 as a signed count. In both forms the read then succeeds after these four
    // bytes with no slots.
    std::stringstream in = streamOf(Builder().word(0xFFFFFFFF));
    ParamArray array;
    EXPECT_EQ(array.fromStream(in, 0, code), 4) << code;
    EXPECT_EQ(array.count(), 0);
  }
}

// Arrays nested inside arrays, innermost empty.
Bytes nested(int32_t depth) {
  // The innermost array is just a zero count of 4 bytes. Each pass puts a count of 1, code 20 and
  // the inner size in front, 12 bytes more, so the sizes run 4, 16, 28.
  Bytes stored = Builder().word(0);
  for (int32_t i = 0; i < depth; ++i)
    stored = Builder().word(1).word(20).word(uint32_t(stored.size())).bytes(stored);
  return stored;
}

TEST(ParamArray, NestingIsCapped) {
  // nested(n) holds n + 1 arrays.
  std::stringstream deep = streamOf(nested(ParamArray::kMaxReadDepth - 1));
  // Exactly kMaxReadDepth arrays are still read. One more level gives kStreamInvalid, and the
  // outermost array is emptied too, although the fault lies deep inside.
  ParamArray array;
  EXPECT_GT(array.fromStream(deep, 0, ParamArray::kTypeCode), 0);
  std::stringstream deeper = streamOf(nested(ParamArray::kMaxReadDepth));
  EXPECT_EQ(array.fromStream(deeper, 0, ParamArray::kTypeCode), kStreamInvalid);
  EXPECT_EQ(array.count(), 0);
}

TEST(ParamArray, OlderForms) {
  const Bytes text = {2, 0, 0, 0, 'a', 'b'};
  // 0xFFFFFFFF in place of a common code says that each slot brings its own. The bodies follow
  // their codes with no size between, 30 bytes in all.
  const Bytes perSlot = Builder().word(3).word(0xFFFFFFFF).word(6).word(42).word(0).word(11).bytes(text);
  std::stringstream in = streamOf(perSlot);
  // The old code creates the same class, which reports 20 as its code. The old code must therefore
  // be passed to fromStream again to choose the older form.
  QELbase::Owned<QELapi::Param> made(QELbase::Types::create(10004));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->typeCode(), 20u);
  EXPECT_EQ(made->fromStream(in, 0, 10004), int32_t(perSlot.size()));
  auto& array = *static_cast<ParamArray*>(made.get());
  ASSERT_EQ(array.count(), 3);
  EXPECT_EQ(intAt(array, 0), 42);
  EXPECT_EQ(array.get(1), nullptr);
  ASSERT_NE(array.get(2), nullptr);
  EXPECT_EQ(*static_cast<TLabel*>(array.get(2)), TLabelArg("ab"));

  // A common code of 0 makes the slots empty, so three slots are read from only the count and the
  // code.
  std::stringstream empties = streamOf(Builder().word(3).word(0));
  EXPECT_EQ(array.fromStream(empties, 0, 10004), 8);
  EXPECT_EQ(array.count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(array.get(i), nullptr);

  // With the common code 6 the int bodies stand side by side: 4 + 4 + 2 * 4 = 16 bytes.
  std::stringstream common = streamOf(Builder().word(2).word(6).word(7).word(8));
  EXPECT_EQ(array.fromStream(common, 0, 10004), 16);
  EXPECT_EQ(intAt(array, 0), 7);
  EXPECT_EQ(intAt(array, 1), 8);

  // A count of 0 ends the read after the count.
  std::stringstream none = streamOf(Builder().word(0));
  EXPECT_EQ(array.fromStream(none, 0, 10004), 4);
  EXPECT_EQ(array.count(), 0);
}

TEST(ParamArray, MixedArrayRoundTripAtAnOffset) {
  ParamArray inner;
  inner.resize(1, ParamArray::kOwned, false);
  inner.setAdopt(new TLabel(u"\x263A wide"), 0, 0);
  QELbase::ByteArray bytes;
  bytes.setBytes("xyz", 3);

  ParamArray array;
  array.resize(6, ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<double>(0.25), 0, 0);
  array.setAdopt(new TLabel("text"), 1, 0);
  array.setAdopt(new QELbase::IdString("\x10\x20", 2), 3, 0);
  // Mode 0 makes setCopy store a clone, so the local inner array and byte array stay the test's
  // own.
  array.setCopy(&inner, 4, 0);
  array.setCopy(&bytes, 5, 0);

  // Three bytes stand in front, so the read and the write both have to use the offset 3 rather
  // than the start of the stream.
  std::stringstream out = streamOf({0xAB, 0xCD, 0xEF});
  const int32_t written = array.toStream(out, 3);
  ASSERT_EQ(written, array.size());
  ParamArray back;
  EXPECT_EQ(back.fromStream(out, 3, ParamArray::kTypeCode), written);
  ASSERT_EQ(back.count(), 6);
  EXPECT_EQ(back.get(2), nullptr);
  for (int32_t i = 0; i < 6; ++i) {
    if (!array.get(i)) continue;
    ASSERT_NE(back.get(i), nullptr) << i;
    EXPECT_EQ(back.get(i)->typeCode(), array.get(i)->typeCode()) << i;
  }
  // Comparing the stored bytes checks the values of the different classes, and of the nested
  // array, without a comparison for each class.
  EXPECT_EQ(storedForm(back), storedForm(array));
}

TEST(ParamArray, ElementFailuresPassThrough) {
  ParamArray array;
  array.resize(2, ParamArray::kOwned, false);
  // The failing element sits behind an empty slot, so its code must come back unchanged and not be
  // added to the bytes already counted.
  array.setAdopt(new Faulty(kStreamWriteFailed), 1, 0);
  EXPECT_EQ(array.size(), kStreamWriteFailed);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(array.toStream(out, 0), kStreamWriteFailed);
}

TEST(ParamArray, CopyOwnsClonesAndSharesReferences) {
  // Lives on the stack, so an array that deleted a referenced element would fail here.
  PrimParam<int> shared(5);
  auto* array = new ParamArray;
  array->resize(3, ParamArray::kOwned, false);
  array->setAdopt(new PrimParam<int>(4), 0, ParamArray::kOwned);
  array->setAdopt(&shared, 1, ParamArray::kReferenced);

  Owned copy(array->clone());
  auto& copied = *static_cast<ParamArray*>(copy.get());
  ASSERT_EQ(copied.count(), 3);
  // An owned element is cloned, so the two arrays never delete the same object; a referenced one
  // keeps its address in the copy and stays unowned there.
  EXPECT_NE(copied.get(0), array->get(0));
  EXPECT_EQ(intAt(copied, 0), 4);
  EXPECT_EQ(copied.getOwned(0), copied.get(0));
  EXPECT_EQ(copied.get(1), &shared);
  EXPECT_EQ(copied.getOwned(1), nullptr);
  EXPECT_EQ(copied.get(2), nullptr);

  // Neither array deletes the referenced value.
  QELbase::destroy(array);
  copy.reset();
  EXPECT_EQ(shared.value(), 5);

  ParamArray self;
  self.resize(1, ParamArray::kOwned, false);
  self.setAdopt(new PrimParam<int>(3), 0, 0);
  // Assigning an array to itself must not delete the elements before they are copied.
  self = *&self;
  EXPECT_EQ(intAt(self, 0), 3);
}

TEST(ParamArray, TakeHandsOverOnlyOwnedElements) {
  PrimParam<int> referenced(1);
  ParamArray array;
  array.resize(2, ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<int>(2), 0, 0);
  array.setAdopt(&referenced, 1, 1);
  // A referenced element is not the array's to give away, so the result is null, yet the slot is
  // emptied all the same.
  EXPECT_EQ(array.take(1), nullptr);
  EXPECT_EQ(array.get(1), nullptr);
  // The caller now owns the element, and the emptied slot keeps the array from deleting it a
  // second time.
  Owned taken(array.take(0));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(array.get(0), nullptr);
  EXPECT_EQ(array.take(5), nullptr);
  EXPECT_EQ(array.get(-1), nullptr);
}

// Here stored tells whether the slot is filled afterwards, owned whether the array must delete the
// element, and sameObject whether the slot holds the caller's pointer rather than a clone.
struct ModeCase {
  const char* name;
  bool adopt;
  int32_t mode;
  uint32_t defaultMode;
  bool stored;
  bool owned;
  bool sameObject;
};

class ParamArrayModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ParamArrayModes, SettersStoreByMode) {
  const ModeCase& c = GetParam();
  ParamArray array;
  array.resize(1, c.defaultMode, false);
  // Fills the slot first, so the cases with an unknown mode show that the old element is removed
  // even though nothing takes its place.
  array.setAdopt(new PrimParam<int>(0), 0, ParamArray::kOwned);
  auto* object = new PrimParam<int>(8);
  if (c.adopt) {
    array.setAdopt(object, 0, c.mode);
  } else {
    array.setCopy(object, 0, c.mode);
  }
  QELapi::Param* slot = array.get(0);
  EXPECT_EQ(slot != nullptr, c.stored);
  EXPECT_EQ(array.getOwned(0) != nullptr, c.owned);
  if (slot) {
    EXPECT_EQ(slot == object, c.sameObject);
    EXPECT_EQ(intAt(array, 0), 8);
  }
  // The caller keeps what the array did not adopt.
  if (!(c.adopt && c.owned)) delete object;
}

// An explicit mode wins over the default: copyOwned passes 0 to an array whose default is 1 and
// gets a clone. With -1 the default decides, so copyDefaultOther ends up with mode 9 and an empty
// slot.
INSTANTIATE_TEST_SUITE_P(Table, ParamArrayModes,
                         testing::Values(ModeCase{"copyOwned", false, 0, 1, true, true, false},
                                         ModeCase{"copyReferenced", false, 1, 0, true, false, true},
                                         ModeCase{"copyDefaultReferenced", false, -1, 1, true, false, true},
                                         ModeCase{"copyDefaultOwned", false, -1, 0, true, true, false},
                                         ModeCase{"copyOtherMode", false, 7, 0, false, false, false},
                                         ModeCase{"copyDefaultOther", false, -1, 9, false, false, false},
                                         ModeCase{"adoptOwned", true, 0, 1, true, true, true},
                                         ModeCase{"adoptReferenced", true, 1, 0, true, false, true},
                                         ModeCase{"adoptDefaultOwned", true, -1, 0, true, true, true},
                                         ModeCase{"adoptOtherMode", true, 2, 0, false, false, false}),
                         [](const testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.name); });

TEST(ParamArray, SettersIgnoreBadIndexesAndEmptyOnNull) {
  ParamArray array;
  array.resize(1, ParamArray::kOwned, false);
  PrimParam<int> value(1);
  array.setCopy(&value, 1, 0);
  array.setCopy(&value, -1, 0);
  EXPECT_EQ(array.get(0), nullptr);
  array.setAdopt(new PrimParam<int>(2), 0, 0);
  // Null is a valid argument here and means that the slot is emptied, which deletes the owned 2.
  array.setCopy(nullptr, 0, 0);
  EXPECT_EQ(array.get(0), nullptr);

  // Storing a slot's own element again keeps it alive.
  array.setAdopt(new PrimParam<int>(3), 0, 0);
  // The new element is the old one, so deleting the old one first would leave the slot with a dead
  // pointer.
  array.setAdopt(array.get(0), 0, 0);
  EXPECT_EQ(intAt(array, 0), 3);
  // The clone has to be made before the old element is deleted, because that element is the
  // source.
  array.setCopy(array.get(0), 0, 0);
  EXPECT_EQ(intAt(array, 0), 3);
}

TEST(ParamArray, ResizeKeepsOrEmptiesTheSlots) {
  PrimParam<int> referenced(7);
  ParamArray array;
  array.resize(3, ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<int>(1), 0, 0);
  array.setAdopt(new PrimParam<int>(2), 1, 0);
  array.setAdopt(&referenced, 2, 1);

  // Keeping the elements changes only the default mode for later setters. Slots already filled
  // keep their own ownership, so the second int is still owned under a referenced default.
  array.resize(2, ParamArray::kReferenced, true);
  ASSERT_EQ(array.count(), 2);
  EXPECT_EQ(array.defaultMode(), ParamArray::kReferenced);
  EXPECT_EQ(intAt(array, 0), 1);
  EXPECT_EQ(intAt(array, 1), 2);
  EXPECT_NE(array.getOwned(1), nullptr);

  array.resize(4, ParamArray::kOwned, true);
  ASSERT_EQ(array.count(), 4);
  EXPECT_EQ(intAt(array, 1), 2);
  EXPECT_EQ(array.get(3), nullptr);

  // Without keeping, even the slots below the new count are emptied, so slot 0 is null although it
  // would have fitted.
  array.resize(2, ParamArray::kOwned, false);
  EXPECT_EQ(array.count(), 2);
  EXPECT_EQ(array.get(0), nullptr);
  // A negative count is taken as 0.
  array.resize(-3, ParamArray::kOwned, false);
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(referenced.value(), 7);

  array.resize(1, ParamArray::kOwned, false);
  auto* kept = new PrimParam<int>(5);
  array.setAdopt(kept, 0, 0);
  // With false the array drops its slots without deleting the elements, so the owned int goes back
  // to the test, which deletes it below.
  array.clear(false);
  EXPECT_EQ(array.count(), 0);
  delete kept;
}

TEST(ParamArray, ParameterOperations) {
  Owned made(QELbase::Types::create(20));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 20u);
  EXPECT_EQ(made->typeName(), TLabelArg("ParamArray"));
  // The addresses match because the instances share one name object, not merely equal texts.
  EXPECT_EQ(&made->typeName(), &ParamArray().typeName());
  // An empty array is stored as its count word alone.
  EXPECT_EQ(made->size(), 4);
}

TEST(ParamArray, Dump) {
  ParamArray inner;
  inner.resize(1, ParamArray::kOwned, false);
  ParamArray array;
  array.resize(3, ParamArray::kOwned, false);
  array.setAdopt(new PrimParam<int>(5), 0, 0);
  array.setCopy(&inner, 2, 0);
  std::ostringstream text;
  // One level is three blanks. At indent 1 the entries stand at six, the nested entry at nine and
  // the closing bracket at three. The first line gets no blanks and the last no line break, which
  // lets a nested array follow its "parray" tag on the same line.
  array.writeText(text, 1, nullptr);
  EXPECT_EQ(text.str(),
            "< # ParamArray w/ 3 entries\r\n"
            "      int 5\r\n"
            "      NULL\r\n"
            "      parray < # ParamArray w/ 1 entries\r\n"
            "         NULL\r\n"
            "      >\r\n"
            "   >");
}

}  // namespace
