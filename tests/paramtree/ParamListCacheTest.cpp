/*
 * Checks that a ParamListCache writes known bytes, reads them back, reports its own size and the
 * size change of an edit, and can be made from other kinds of list. Trees are built with put,
 * which hands each value over to its list, and are then compared as bytes, by names or through
 * child. Reading makes objects by type code, so the fixture registers makeFileType before a test
 * runs. Lists below the first come back from reading as stream readers, so child may hand out
 * copies, which the fixture keeps until TearDown. Probe gives sizes that can be wrong, and
 * HostList is a list from outside the library.
 */
#include "paramtree/ParamListCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/IndexedList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamSymLink.h"
#include "tests/paramtree/ContentTestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace {

using qeltest::putName8;
using qeltest::put32;
using qeltest::Bytes;
using qeltest::bytesOf;
using qeltest::golden;
using qeltest::inputOf;
using qeltest::kTwoInts;
using qeltest::listPart;
using qeltest::output;
using qeltest::set32;
using qeltest::utf8;
using QELbase::Owned;
using Names = std::vector<std::string>;

// A value whose size and written length can disagree, and that counts how
// often its size is asked.
class Probe final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 1001;
  // Shared by all probes, so it counts the size calls of a whole tree; tests set it back to 0 just
  // before the call they measure.
  static inline int sizeCalls = 0;

  // With the defaults the two lengths agree. A written below zero is no length but the error code
  // that toStream returns.
  explicit Probe(int32_t size = 4, int32_t written = 4) : m_size(size), m_written(written) {}
  Probe(const Probe&) = default;
  ~Probe() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Probe");
    return name;
  }
  QELapi::Param* clone() const override { return new Probe(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return 0; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override {
    ++sizeCalls;
    return m_size;
  }
  // Writes m_written zero bytes whatever size() said, so Probe(4, 3) leaves its record one byte
  // short and Probe(4, 5) one byte long. A negative m_written is returned with nothing written.
  int32_t toStream(std::ostream& out, int32_t offset) const override {
    if (m_written < 0) return m_written;
    const Bytes zeros(size_t(m_written), 0);
    return QELbase::writeBlock(out, offset, zeros.data(), zeros.size(), 1);
  }
  uint32_t typeCode() const override { return kTypeCode; }

 private:
  int32_t m_size;
  int32_t m_written;
};

// A list that a host implemented: the library does not know the object, so
// a conversion sees only its host-visible slots.
class HostList final : public QELapi::ParamList {
 public:
  HostList() = default;
  // The entries live in m_inner, not in the base, so they need their own copy step; without it a
  // clone would be an empty list.
  HostList(const HostList& other) : QELapi::ParamList(other) { m_inner.copyFrom(other.m_inner); }
  ~HostList() = default;

  // The destructor runs in every case, but the memory is given back only when flags holds
  // kDestroyFree, so an object that is not on the heap can be destroyed too.
  void destroy(uint32_t flags) override {
    this->~HostList();
    if (flags & QELapi::kDestroyFree) ::operator delete(this);
  }
  const TLabel& typeName() const override { return m_inner.typeName(); }
  QELapi::Param* clone() const override { return new HostList(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return kStreamInvalid; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return m_inner.size(); }
  int32_t toStream(std::ostream& out, int32_t offset) const override { return m_inner.toStream(out, offset); }
  // The same code as a ParamListCache, so the code alone cannot tell the two apart;
  // AsCacheKnowsOnlyThisKind depends on this.
  uint32_t typeCode() const override { return 17; }
  // Only the literal form of a path: an empty format and a string.
  bool exists(QELapi::TextRef, ...) const override { return false; }
  int32_t count() const override { return m_inner.count(); }
  // Reads exactly one variadic argument, a const QELapi::TString*, without a look at format. A
  // call with no argument, or with one of another type, is undefined behaviour.
  QELapi::Param* getParam(QELapi::TextRef format, ...) const override {
    va_list args;
    va_start(args, format);
    const auto* path = va_arg(args, const QELapi::TString*);
    va_end(args);
    return m_inner.getParam(QELapi::TextRef(), path);
  }
  QELapi::Param* getParamRef(QELapi::TextRef, ...) override { return nullptr; }
  int32_t getNames(const TLabel*** names) const override { return m_inner.getNames(names); }
  int32_t getNameCopies(TLabel*** names) const override { return m_inner.getNameCopies(names); }
  const TLabel& getPath() const override { return m_inner.getPath(); }
  bool add(QELapi::TextRef path, QELapi::Param* param, bool copy) override {
    return m_inner.add(path, param, copy);
  }
  bool remove(QELapi::TextRef) override { return false; }
  void setPath(QELapi::TextRef path) override { m_inner.setPath(path); }
  bool replace(QELapi::TextRef, QELapi::Param*, bool) override { return false; }

 private:
  HashedParamList m_inner;
};

// The classes that the registry makes for the codes of a content file:
// 12 a plain list, 17 the stream reader, 50 a link.
QELapi::Param* makeFileType(int32_t code) {
  // The first creator that gives an object wins and a null passes the code on to the next, so the
  // order decides who gets a code that two of them know. The last result is returned even when
  // null, which tells the caller that the code has no class.
  if (QELapi::Param* made = QELparam::createParamListAccessor(code)) return made;
  if (QELapi::Param* made = QELparam::createStreamSymLink(code)) return made;
  return QELparam::createParamList(code);
}

// The library state that reading needs, made and removed in the library's
// order, with the classes of the registry.
class CacheTest : public qeltest::StreamLibrary {
 protected:
  // The base comes first, since the registration needs the library state that it makes; TearDown
  // goes the other way round.
  void SetUp() override {
    StreamLibrary::SetUp();
    QELbase::Types::registerFactory(&makeFileType, true);
    Probe::sizeCalls = 0;
  }
  void TearDown() override {
    QELbase::Types::registerFactory(&makeFileType, false);
    // Turned off here as well as in the test that turns it on, so that a failed assertion there
    // cannot leave the trace on for the tests that follow.
    HashedParamList::setWriteTrace(false);
    // The kept copies go before the library is taken down, because destroying them may still need
    // its state.
    m_kept.clear();
    StreamLibrary::TearDown();
  }

  // Static because child is a free function and reaches it through keep without a fixture object.
  static std::vector<Owned<QELapi::Param>> m_kept;

 public:
  // Copies handed out by lists that keep no child objects, kept for the test.
  static void keep(Owned<QELapi::Param> copy) { m_kept.push_back(std::move(copy)); }
};

std::vector<Owned<QELapi::Param>> CacheTest::m_kept;

class FileTest : public CacheTest {};

// The path calls are variadic and read their argument as a const QELapi::TString*. The return type
// makes the conversion from TLabel here, as a variadic call would pass the pointer on unconverted.
const QELapi::TString* arg(const TLabel& text) { return &text; }

template <class L>
L& put(L& list, const TLabel& name, QELapi::Param* value) {
  // With copy false the list takes over the object itself, so callers pass a fresh new and must
  // not delete it. The caller's pointer stays usable while the list holds the entry, which is how
  // a test can still ask a sublist for its size.
  EXPECT_TRUE(list.add(QELapi::TextRef(name), value, false)) << utf8(name);
  return list;
}

using qeltest::written;

// The names are copied into strings before the array is released, so the result does not depend on
// the list or on the array.
Names names(const QELapi::ParamList& list) {
  const TLabel** array = nullptr;
  const int32_t n = list.getNames(&array);
  Names out;
  for (int32_t i = 0; i < n; ++i) out.push_back(utf8(*array[i]));
  QELbase::release(array);
  return out;
}

// The child at the path: the list's own object, or for a stream reader on
// the way a copy that the fixture keeps.
QELapi::Param* child(QELapi::ParamList& list, const TLabel& p) {
  // An own object is preferred, so that a change made through the pointer reaches the list. Only
  // when there is none does the slower way through a copy follow.
  if (QELapi::Param* own = list.getParamRef(QELapi::TextRef(), arg(p))) return own;
  Owned<QELapi::Param> copy(list.getParam(QELapi::TextRef(), arg(p)));
  // Taken before the move, which leaves copy empty; the object itself stays where it is, so the
  // pointer holds until TearDown clears the kept copies. A path that leads nowhere gives null and
  // keeps nothing.
  QELapi::Param* held = copy.get();
  if (copy) CacheTest::keep(std::move(copy));
  return held;
}
QELapi::Param* child(QELapi::ParamList& list, const char* path) { return child(list, TLabel(path)); }

ParamListCache* twoInts() {
  auto* list = new ParamListCache();
  put(*list, "a", new PrimParam<int>(5));
  put(*list, "b", new PrimParam<int>(7));
  return list;
}

// The tree of nested.qel, built child lists first as the text reader does.
ParamListCache* nestedTree() {
  // The order of the put calls is the order of the records, so moving one changes the bytes that
  // are compared with nested.qel. Each sublist passes to its parent, which leaves root as the only
  // object the caller has to free.
  auto* metadata = new ParamListCache();
  put(*metadata, "version", new PrimParam<int>(12));
  put(*metadata, "creator", new TLabel("make_golden"));
  auto* deep = new ParamListCache();
  put(*deep, "n", new PrimParam<int>(7));
  auto* inner = new ParamListCache();
  put(*inner, "deep", deep);
  auto* plain = new HashedParamList();
  // A plain list inside indexed ones: it is stored under type code 12, not 17, and has no index of
  // its own.
  put(*plain, "x", new PrimParam<int>(1));
  put(*plain, "y", new PrimParam<double>(0.5));
  auto* properties = new ParamListCache();
  put(*properties, "title", new TLabel(u"\u0394elta \u263a"));
  put(*properties, TLabel(u"\u03a9mega"), new PrimParam<int>(-3));
  put(*properties, "scale", new PrimParam<double>(3.25));
  put(*properties, "empty", new ParamListCache());
  put(*properties, "inner", inner);
  put(*properties, "plain", plain);
  auto* root = new ParamListCache();
  put(*root, "metadata", metadata);
  put(*root, "object properties", properties);
  put(*root, "count", new PrimParam<int>(2));
  return root;
}

// The order c, b, a is that of the records in reordered.qel, which reading follows; putting them
// in another order would break the comparison in ReadTakesTheRecordOrderAndSetsPaths.
ParamListCache* reorderedAsRead() {
  auto* list = new ParamListCache();
  put(*list, "c", new PrimParam<double>(-2.5));
  put(*list, "b", new TLabel("bee"));
  put(*list, "a", new PrimParam<int>(1));
  return list;
}

ParamListCache* metadataOnly() {
  auto* list = new ParamListCache();
  put(*list, "metadata", new ParamListCache());
  return list;
}

// One golden file, the version to write in its header and the builder of the same tree. The caller
// of build owns the result.
struct GoldenCase {
  const char* file;
  uint32_t version;
  ParamListCache* (*build)();
};

class Golden : public CacheTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(Golden, WriterMakesTheGoldenBytes) {
  const GoldenCase& c = GetParam();
  const Owned<ParamListCache> tree(c.build());
  const Bytes file = golden(c.file);
  auto out = output();
  EXPECT_EQ(tree->writeContentFile(out, c.version), int32_t(file.size()));
  EXPECT_EQ(bytesOf(out), file);
  // The file is the list after 8 bytes of header, the version and the type code 17, and size()
  // counts the list alone.
  EXPECT_EQ(tree->size(), int32_t(file.size() - 8));
}

TEST_P(Golden, ReadBackWritesTheSameBytes) {
  const GoldenCase& c = GetParam();
  const Bytes file = golden(c.file);
  auto in = inputOf(file);
  ParamListCache read;
  // Offset 8 skips the version and the type code, and the result is the length read from there,
  // not the end position.
  ASSERT_EQ(read.fromStream(in, 8, 17), int32_t(file.size() - 8));
  const Owned<ParamListCache> tree(c.build());
  EXPECT_EQ(names(read), names(*tree));
  EXPECT_EQ(written(read), written(*tree));
}

INSTANTIATE_TEST_SUITE_P(Files, Golden,
                         ::testing::Values(GoldenCase{"empty.qel", 7, [] { return new ParamListCache(); }},
                                           GoldenCase{"two_ints.qel", 11, &twoInts},
                                           GoldenCase{"metadata_only.qel", 9, &metadataOnly},
                                           GoldenCase{"nested.qel", 12, &nestedTree}));

TEST_F(CacheTest, WorkedExampleBytes) {
  const Owned<ParamListCache> list(twoInts());
  // Each entry takes its name twice (4 bytes of length and the characters), 12 bytes of fixed
  // words and its body: 2 x 5 + 12 + 4 = 26 for an int under a one-letter name. With the 8 bytes
  // of list head that makes 8 + 2 x 26 = 60.
  EXPECT_EQ(list->size(), 60);
  EXPECT_EQ(written(*list), kTwoInts);
}

TEST_F(CacheTest, EmptyListAndFile) {
  const ParamListCache list;
  EXPECT_EQ(list.size(), 8);
  EXPECT_EQ(written(list), (Bytes{8, 0, 0, 0, 0, 0, 0, 0}));
  auto out = output();
  EXPECT_EQ(list.writeContentFile(out, 12), 16);
  EXPECT_EQ(bytesOf(out), (Bytes{12, 0, 0, 0, 17, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}));
  // One version below and one above the range 7 to 12 used by the other tests, and zero. The empty
  // stream shows that the version is checked before the first byte goes out.
  for (const uint32_t version : {0u, 6u, 13u}) {
    auto refused = output();
    EXPECT_EQ(list.writeContentFile(refused, version), kStreamInvalid) << version;
    EXPECT_TRUE(bytesOf(refused).empty());
  }
}

// "metadata" holds "version": the child body is 8 + (2 x 11 + 12 + 4) = 46
// bytes and the root 8 + (2 x 12 + 12 + 46) = 90.
TEST_F(CacheTest, MetadataVersionSizes) {
  auto* metadata = new ParamListCache();
  put(*metadata, "version", new PrimParam<int>(11));
  ParamListCache root;
  put(root, "metadata", metadata);
  // The root took metadata over without a copy, so the pointer still leads to the list inside it.
  EXPECT_EQ(metadata->size(), 46);
  EXPECT_EQ(root.size(), 90);
  const Bytes bytes = written(root);
  ASSERT_EQ(bytes.size(), 90u);
  auto in = inputOf(bytes);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  ASSERT_EQ(QELparam::readIndex(in, 0, -1, &head, &entries), 90);
  QELparam::RecordHeader record;
  ASSERT_EQ(QELparam::readRecordHeader(in, head, entries[0].recordOffset, &record), 0);
  // The body starts after the head (8), the index entry (12 for the name, 8 for its two words),
  // the record's name (12) and its type code (4): 8 + 20 + 12 + 4 = 44. The child's 46 bytes then
  // end at 90, the end of the root.
  EXPECT_EQ(record.bodyOffset, 44);
  EXPECT_EQ(QELparam::readIndex(in, record.bodyOffset, record.bodyLimit, &head, &entries), 46);
}

// Insertion order, never name order; a replaced entry moves to the end.
TEST_F(CacheTest, IndexAndRecordsFollowEntryOrder) {
  struct Case {
    const char* what;
    bool replaceC;
    Names order;
  };
  const Case cases[] = {{"added c, a, b", false, {"c", "a", "b"}},
                        {"then c replaced", true, {"a", "b", "c"}}};
  for (const Case& c : cases) {
    ParamListCache list;
    put(list, "c", new PrimParam<int>(3));
    put(list, "a", new TLabel("longer text"));
    put(list, "b", new PrimParam<double>(2));
    if (c.replaceC) {
      // Replacing takes the entry out of its place and appends the new one, so c, a, b becomes a,
      // b, c.
      EXPECT_TRUE(list.replace("c", new PrimParam<int>(4), false));
    }
    const Bytes bytes = written(list);
    auto in = inputOf(bytes);
    QELparam::IndexedListHead head;
    QELparam::IndexEntries entries;
    ASSERT_EQ(QELparam::readIndex(in, 0, -1, &head, &entries), list.size()) << c.what;
    Names indexOrder;
    // Follows the records through the list: it starts where the index ends, and each turn moves it
    // past one record's header and body. Ending at head.end() shows that nothing is left over
    // after the last record.
    int64_t expected = head.firstRecord();
    for (const QELparam::IndexEntry& entry : entries) {
      indexOrder.push_back(utf8(entry.name));
      QELparam::RecordHeader record;
      ASSERT_EQ(QELparam::readRecordHeader(in, head, entry.recordOffset, &record), 0);
      // Each record follows the previous one with no gap.
      EXPECT_EQ(record.position, expected) << c.what;
      const Owned<QELapi::Param> value(child(list, utf8(entry.name).c_str())->clone());
      // The size comes from the value and not from the stream, so a body written longer or shorter
      // than its size() shows as a wrong position at the next record.
      expected = record.bodyOffset + value->size();
    }
    EXPECT_EQ(expected, head.end()) << c.what;
    EXPECT_EQ(indexOrder, c.order) << c.what;
    EXPECT_EQ(names(list), c.order) << c.what;
  }
}

TEST_F(CacheTest, ReadTakesTheRecordOrderAndSetsPaths) {
  const Bytes file = golden("reordered.qel");
  auto in = inputOf(file);
  ParamListCache read;
  ASSERT_EQ(read.fromStream(in, 8, 17), int32_t(file.size() - 8));
  const Owned<ParamListCache> expected(reorderedAsRead());
  EXPECT_EQ(names(read), (Names{"c", "b", "a"}));
  EXPECT_EQ(written(read), written(*expected));

  const Bytes nested = golden("nested.qel");
  auto nestedIn = inputOf(nested);
  ASSERT_GT(read.fromStream(nestedIn, 8, 17), 0);
  auto* deep = static_cast<QELapi::ParamList*>(child(read, "object properties/inner/deep"));
  ASSERT_NE(deep, nullptr);
  // A path set by reading starts and ends with a separator and names every level below the root.
  EXPECT_EQ(utf8(deep->getPath()), "/object properties/inner/deep/");
  EXPECT_EQ(deep->typeCode(), 17u);
  auto* plain = child(read, "object properties/plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->typeCode(), 12u);
  // The name has a character outside ASCII, so the path is built from a wide literal instead of
  // going through the const char* form of child.
  const TLabel wideName(u"object properties/\u03a9mega");
  auto* omega = child(read, wideName);
  ASSERT_NE(omega, nullptr);
  EXPECT_EQ(static_cast<PrimParam<int>*>(omega)->value(), -3);
}

// A list of one record named "a" (int 5) then one record of the name and
// type code given, with an int body.
Bytes listWithSecond(const std::string& second, uint32_t code) {
  Bytes list;
  // The total size and both record offsets are not known yet; they are written as 0 and set once
  // the records are in place.
  put32(list, 0);
  put32(list, 2);
  for (const std::string& name : {std::string("a"), second}) {
    putName8(list, name);
    // The index word stays 6 whatever code is given: only the record carries it, so a refusal
    // comes from reading the record.
    put32(list, 6);
    put32(list, 0);
  }
  const size_t records = list.size();
  putName8(list, "a");
  put32(list, 6);
  put32(list, 5);
  putName8(list, second);
  put32(list, code);
  put32(list, 9);
  set32(list, 0, uint32_t(list.size()));
  // The first offset field lies after the head (8), the name "a" (5) and one word (4), at 17. The
  // second entry starts at 21, and its field follows its name and one word. For "b" the fields are
  // at 17 and 30, the records at 34 and at 34 + 13 = 47, and the list ends at 60.
  set32(list, 17, uint32_t(records));
  set32(list, 21 + 4 + second.size() + 4, uint32_t(records + 13));
  return list;
}

// The bytes of a chain of lists nested depth deep, each holding "x".
Bytes chain(int depth) {
  // Built from the inside out: it starts as an empty list of 8 bytes, and each turn wraps it in a
  // list with one entry, which adds 30 bytes. Depth 1 gives 38 bytes and depth 2 gives 68.
  Bytes body{8, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < depth; ++i) {
    Bytes list;
    put32(list, uint32_t(8 + 2 * 5 + 12 + body.size()));
    put32(list, 1);
    putName8(list, "x");
    put32(list, 6);
    // The record comes straight after the only index entry: 8 bytes of head and 13 of entry (name
    // 5, two words 8).
    put32(list, 8 + 13);
    putName8(list, "x");
    put32(list, 17);
    list.insert(list.end(), body.begin(), body.end());
    body = list;
  }
  return body;
}

TEST_F(CacheTest, ReadRefusesBadRecords) {
  Bytes metadataRunsOut = listPart(golden("metadata_only.qel"));
  // The child list's 8 bytes start at 44 and would end at 52, two past the parent's new end of 50.
  // The zeros added up to 60 keep the stream itself long enough, so it is the parent's limit that
  // refuses the child and not the end of the stream.
  set32(metadataRunsOut, 0, 50);
  metadataRunsOut.resize(50);
  metadataRunsOut.resize(60, 0);
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t expected;
    // What the list still holds after the failure: the entries read before the refused record stay
    // in it.
    Names kept;
  };
  // In the cases built by listWithSecond the first record is good, so "a" is kept. The truncated
  // list keeps nothing, although the record of "a" (bytes 34 to 47) lies within the 50 bytes left:
  // its size of 60 is refused before any record is taken. The name with a zero byte gives its
  // length, as a plain literal would end at the zero.
  const Case cases[] = {
      {"type code without a class", listWithSecond("b", 999), kStreamNoClass, {"a"}},
      {"repeated name", listWithSecond("a", 6), kStreamInvalid, {"a"}},
      {"name holding a separator", listWithSecond("a/b", 6), kStreamInvalid, {"a"}},
      {"name with a leading separator", listWithSecond("/b", 6), kStreamInvalid, {"a"}},
      {"null name", listWithSecond("", 6), kStreamInvalid, {"a"}},
      {"name that a zero byte cuts", listWithSecond(std::string("\0b", 2), 6), kStreamInvalid, {"a"}},
      {"child list running past its parent", metadataRunsOut, kStreamBeyondLimit, {}},
      {"truncated", Bytes(kTwoInts.begin(), kTwoInts.begin() + 50), kStreamBeyondLimit, {}},
  };
  for (const Case& c : cases) {
    auto in = inputOf(c.bytes);
    ParamListCache list;
    EXPECT_EQ(list.fromStream(in, 0, 17), c.expected) << c.what;
    EXPECT_EQ(names(list), c.kept) << c.what;
  }
  // Lists below the first are stream readers, read as far as they are
  // walked: the cap holds there.
  const auto path = [](int32_t levels) {
    // Joins as many names as there are levels: path(3) is "x/x/x".
    std::string out = "x";
    for (int32_t i = 1; i < levels; ++i) out += "/x";
    return out;
  };
  auto in = inputOf(chain(ParamList::kMaxReadDepth + 8));
  ParamListCache deep;
  // Reading succeeds although the chain is 8 levels deeper than the cap, since this call goes no
  // further than the first list. The cap shows only when child walks down: level 100 is found, the
  // deepest one gives null.
  EXPECT_GT(deep.fromStream(in, 0, 17), 0);
  EXPECT_NE(child(deep, path(100).c_str()), nullptr);
  EXPECT_EQ(child(deep, path(ParamList::kMaxReadDepth + 8).c_str()), nullptr);
}

TEST_F(CacheTest, RoundTripKeepsOrderAndValues) {
  const Owned<ParamListCache> tree(nestedTree());
  // A later replace moves "metadata" to the end of the order.
  auto* metadata = static_cast<ParamListCache*>(child(*tree, "metadata")->clone());
  // A clone is handed over because the tree already owns the object that child found, and with
  // copy false it would come to own it twice.
  ASSERT_TRUE(tree->replace("metadata", metadata, false));
  const Bytes bytes = written(*tree);
  auto in = inputOf(bytes);
  ParamListCache read;
  ASSERT_EQ(read.fromStream(in, 0, 17), int32_t(bytes.size()));
  EXPECT_EQ(names(read), (Names{"object properties", "count", "metadata"}));
  EXPECT_EQ(names(*static_cast<QELapi::ParamList*>(child(read, "object properties"))),
            (Names{"title", "Ωmega", "scale", "empty", "inner", "plain"}));
  // The sublists are stream readers by now, so this also checks that they write the same bytes as
  // the lists they were read from.
  EXPECT_EQ(written(read), bytes);
  const Owned<QELapi::Param> copy(read.clone());
  EXPECT_EQ(utf8(copy->typeName()), "ParamListCache");
  EXPECT_EQ(copy->typeCode(), 17u);
  EXPECT_EQ(written(*copy), bytes);
}

TEST_F(CacheTest, WriteFailures) {
  struct Case {
    const char* what;
    // The two numbers go to the Probe: what it claims as its size and what it then writes, or the
    // error it returns in place of either.
    int32_t size;
    int32_t written;
    bool badStream;
    int32_t expected;
  };
  // The last size, 0x7FFFFFF0, is itself a valid int32_t with 15 to spare, but the sublist around
  // it adds 8 + 2 x 5 + 12 = 30 bytes, so the sum no longer fits. The negative size comes back
  // unchanged as the error.
  const Case cases[] = {
      {"size word not writable", 4, 4, true, kStreamInvalid},
      {"body shorter than its size", 4, 3, false, kStreamInvalid},
      {"body longer than its size", 4, 5, false, kStreamInvalid},
      {"body write fails", 4, kStreamWriteFailed, false, kStreamWriteFailed},
      {"negative size", kStreamInvalid, 4, false, kStreamInvalid},
      {"size beyond 32 bits", 0x7FFFFFF0, 4, false, kStreamLengthOutOfRange},
  };
  for (const Case& c : cases) {
    ParamListCache list;
    put(list, "first", new PrimParam<int>(1));
    // The probe lies one list down and after a good entry, so its error has to come up through the
    // sublist's write to reach the caller.
    auto* sub = new ParamListCache();
    put(*sub, "p", new Probe(c.size, c.written));
    put(list, "sub", sub);
    auto out = output();
    if (c.badStream) out.setstate(std::ios::badbit);
    EXPECT_EQ(list.toStream(out, 0), c.expected) << c.what;
  }
}

// Sizes are measured once per write, whatever the depth of the tree.
TEST_F(CacheTest, WriteMeasuresEachChildOnce) {
  // The probe is wrapped in six lists, each the only entry of the next; in the end root owns the
  // outermost and through it all the others.
  QELapi::Param* leaf = new Probe();
  for (int i = 0; i < 6; ++i) {
    auto* list = new ParamListCache();
    put(*list, "x", leaf);
    leaf = list;
  }
  const Owned<QELapi::Param> root(leaf);
  auto out = output();
  Probe::sizeCalls = 0;
  // Each level adds 8 bytes of head, 2 x 5 of names and 12 of words, 30 in all, around the probe's
  // 4.
  EXPECT_EQ(root->toStream(out, 0), 6 * 30 + 4);
  // Each of the six lists writes its own size ahead of its body, and each size includes the
  // probe's. Asking again at every level would raise the count with the depth.
  EXPECT_EQ(Probe::sizeCalls, 1);
  Probe::sizeCalls = 0;
  EXPECT_EQ(root->size(), 6 * 30 + 4);
  EXPECT_EQ(Probe::sizeCalls, 1);
}

// Paths come from reading, which sets every level's path from the root.
TEST_F(CacheTest, WriteTraceLines) {
  auto in = inputOf(golden("nested.qel"));
  ParamListCache read;
  ASSERT_GT(read.fromStream(in, 8, 17), 0);
  // Turns the stream readers that reading left below the root into lists held in memory, before
  // the trace is switched on.
  const Owned<ParamListCache> tree(ParamListCache::fromTree(read, 12));
  HashedParamList::setWriteTrace(true);
  ::testing::internal::CaptureStdout();
  auto out = output();
  EXPECT_GT(tree->toStream(out, 0), 0);
  const std::string trace = ::testing::internal::GetCapturedStdout();
  HashedParamList::setWriteTrace(false);
  // A search with rfind that may only start at 0 tests for a prefix: the root comes first, then
  // each entry before its own children.
  EXPECT_EQ(trace.rfind("Writing \"/\"\nWriting \"/metadata\"\nWriting \"/metadata/version\"\n", 0), 0u)
      << trace;
  EXPECT_NE(trace.find("Writing \"/object properties/inner/deep/n\"\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Writing \"/object properties/plain/x\"\n"), std::string::npos) << trace;
  // The index is written with no lines of its own: one line per entry.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1 + 3 + 2 + 6 + 1 + 1 + 2);
}

// The change that applyOp reports is the change of size when the edit is
// then made.
TEST_F(CacheTest, ApplyOpMatchesTheSizeChange) {
  struct Case {
    const char* what;
    ParamListOp op;
    TLabel path;
    int32_t expected;
  };
  // An int under a one-letter name takes 2 x 5 + 12 + 4 = 26 bytes in an indexed list, but 5 + 4 +
  // 4 = 13 in a plain one, which stores the name once and has no index. A double in place of an
  // int adds 8 - 4 = 4. Edits that find nothing to do report 0 and still succeed.
  const Case cases[] = {
      {"add an int under a one-letter name", kParamListAdd, "n", 26},
      {"add under a present name", kParamListAdd, "a", 0},
      {"remove", kParamListRemove, "a", -26},
      {"remove an absent name", kParamListRemove, "zz", 0},
      {"replace an int by a double", kParamListReplace, "a", 4},
      {"replace an absent name", kParamListReplace, "zz", 0},
      {"add in an indexed sublist", kParamListAdd, "sub/n", 26},
      {"remove in an indexed sublist", kParamListRemove, "sub/x", -26},
      {"add in a plain sublist", kParamListAdd, "plain/n", 13},
      {"add under an absent sublist", kParamListAdd, "none/n", 0},
      {"add under a wide name", kParamListAdd, TLabel(u"\u03a9"), 2 * 8 + 12 + 4},
      {"another operation", ParamListOp(7), "a", 0},
  };
  for (const Case& c : cases) {
    ParamListCache list;
    put(list, "a", new PrimParam<int>(1));
    auto* sub = new ParamListCache();
    put(*sub, "x", new PrimParam<int>(2));
    put(list, "sub", sub);
    auto* plain = new HashedParamList();
    put(*plain, "y", new PrimParam<int>(3));
    put(list, "plain", plain);
    const bool isAdd = c.op == kParamListAdd;
    PrimParam<int> addValue(9);
    PrimParam<double> replaceValue(9);
    QELapi::Param* value = isAdd ? static_cast<QELapi::Param*>(&addValue) : &replaceValue;
    // A value that no case expects, so a call that returns true without setting the change fails
    // the comparison.
    int32_t change = 12345;
    ASSERT_TRUE(list.applyOp(&change, c.op, c.path, value)) << c.what;
    EXPECT_EQ(change, c.expected) << c.what;
    // Measured after applyOp: had that call already made the edit, the same edit below would find
    // it done and the difference would be wrong.
    const int32_t before = list.size();
    const QELapi::TextRef path(c.path);
    // The values live on the stack of this loop, so the list must get a copy. For the unknown
    // operation none of the three lines runs, and the size stays as it was.
    if (c.op == kParamListAdd) list.add(path, value, true);
    if (c.op == kParamListRemove) list.remove(path);
    if (c.op == kParamListReplace) list.replace(path, value, true);
    EXPECT_EQ(list.size() - before, change) << c.what;
  }
  ParamListCache list;
  int32_t change = 0;
  // A value whose size is an error code has no size to reckon with, so the call fails instead of
  // adding a negative number.
  Probe unsized(kStreamInvalid);
  EXPECT_FALSE(list.applyOp(&change, kParamListAdd, "n", &unsized));
  EXPECT_FALSE(list.applyOp(&change, kParamListAdd, "n", nullptr));
}

TEST_F(CacheTest, FromTreeMakesAWritableCopy) {
  HashedParamList source;
  auto* metadata = new HashedParamList();
  put(*metadata, "version", new PrimParam<int>(3));
  put(*metadata, "creator", new TLabel("host"));
  auto* host = new HostList();
  EXPECT_TRUE(host->add("n", new PrimParam<int>(1), false));
  EXPECT_TRUE(host->add("name", new TLabel("x"), false));
  put(source, "object", host);
  put(source, "metadata", metadata);
  put(source, "v", new PrimParam<int>(9));
  auto* cached = new ParamListCache();
  put(*cached, "k", new PrimParam<int>(4));
  put(source, "cached", cached);

  const Owned<ParamListCache> root(ParamListCache::fromTree(source, 11));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(names(*root), (Names{"object", "metadata", "v", "cached"}));
  struct Expect {
    const char* path;
    const char* typeName;
  };
  // The kind of each list may change: the host's list becomes a ParamListCache, while the cached
  // list in the source comes out as a plain one.
  const Expect expects[] = {{"object", "ParamListCache"},
                            {"metadata", "HashedParamList"},
                            {"cached", "HashedParamList"},
                            {"v", "PrimParam<int>"}};
  for (const Expect& e : expects) {
    QELapi::Param* found = child(*root, e.path);
    ASSERT_NE(found, nullptr) << e.path;
    EXPECT_EQ(utf8(found->typeName()), e.typeName) << e.path;
  }
  // The conversion sets metadata/version to the version it was given, 11, and does so in the new
  // tree only: the source keeps its 3.
  EXPECT_EQ(static_cast<PrimParam<int>*>(child(*root, "metadata/version"))->value(), 11);
  EXPECT_EQ(static_cast<PrimParam<int>*>(child(source, "metadata/version"))->value(), 3);
  EXPECT_EQ(names(*static_cast<QELapi::ParamList*>(child(*root, "object"))), (Names{"n", "name"}));
  EXPECT_EQ(utf8(static_cast<QELapi::ParamList*>(child(*root, "object"))->getPath()), "/object/");

  auto out = output();
  const int32_t n = root->writeContentFile(out, 11);
  ASSERT_GT(n, 0);
  auto in = inputOf(bytesOf(out));
  ParamListCache read;
  // The writer counts the 8 header bytes and the list read does not.
  EXPECT_EQ(read.fromStream(in, 8, 17), n - 8);
  EXPECT_EQ(static_cast<PrimParam<int>*>(child(read, "object/n"))->value(), 1);
}

// A file read lazily and converted writes itself again byte for byte; links
// below the root stay links.
TEST_F(FileTest, ConvertedFileWritesTheSameBytes) {
  struct Case {
    const char* file;
    uint32_t version;
  };
  for (const Case c : {Case{"nested.qel", 12}, Case{"linked.qel", 8}}) {
    const Bytes file = golden(c.file);
    auto stream = inputOf(file);
    // The accessor reads from the stream as it is used, so the stream has to stay alive as long as
    // the root does.
    ParamListAccessor root(&stream, QELparam::kContentRootOffset, c.version, false);
    // The version also goes into metadata/version, so the bytes can match only when it is the
    // version the file already has; the conversion to 10 further down shows the number change.
    const Owned<ParamListCache> tree(ParamListCache::fromTree(root, c.version));
    ASSERT_NE(tree, nullptr) << c.file;
    auto out = output();
    EXPECT_EQ(tree->writeContentFile(out, c.version), int32_t(file.size())) << c.file;
    EXPECT_EQ(bytesOf(out), file) << c.file;
  }
  const Bytes file = golden("linked.qel");
  auto stream = inputOf(file);
  ParamListAccessor root(&stream, QELparam::kContentRootOffset, 8, false);
  const Owned<ParamListCache> tree(ParamListCache::fromTree(root, 10));
  const QELapi::Param* alias = child(*tree, "sub/alias");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->typeCode(), StreamSymLink::kTypeCode);
  EXPECT_EQ(utf8(child(*tree, "sub")->typeName()), "ParamListCache");
  EXPECT_EQ(static_cast<const PrimParam<int>*>(child(*tree, "metadata/version"))->value(), 10);
}

// A link in the root to a list of some 5 kB is written again as the link,
// not as a second copy of the list: the converted file is the file.
TEST_F(FileTest, RootLinksAreCopiedAsLinks) {
  ParamListCache source;
  auto* big = new ParamListCache();
  // The names take 10, 11 or 12 bytes each, 2290 together, and are stored twice, so this list
  // alone has 8 + 2 x 2290 + 200 x 16 = 7788 bytes. A copy written in place of a link would not go
  // unnoticed.
  for (int32_t i = 0; i < 200; ++i) put(*big, TLabel(("value" + std::to_string(i)).c_str()), new PrimParam<int>(i));
  put(source, "big", big);
  put(source, "alias", new StreamSymLink("big"));
  put(source, "deep alias", new StreamSymLink("/big/value7"));
  // From here to the end of the test this name means the stream and hides the helper function
  // written.
  auto written = output();
  const int32_t size = source.writeContentFile(written, 10);
  ASSERT_GT(size, 5000);
  const Bytes file = bytesOf(written);
  auto stream = inputOf(file);
  ParamListAccessor root(&stream, QELparam::kContentRootOffset, 10, false);
  // Checked first, because only a reader that follows links would show the conversion a list where
  // the file has a link.
  ASSERT_TRUE(root.followLinks());
  const Owned<ParamListCache> tree(ParamListCache::fromTree(root, 10));
  EXPECT_EQ(child(*tree, "alias")->typeCode(), StreamSymLink::kTypeCode);
  EXPECT_EQ(child(*tree, "deep alias")->typeCode(), StreamSymLink::kTypeCode);
  auto out = output();
  EXPECT_EQ(tree->writeContentFile(out, 10), size);
  EXPECT_EQ(bytesOf(out), file);
  // The caller's list still follows its links.
  EXPECT_TRUE(root.followLinks());
  // Read through the caller's reader, the link gives the list it points to, with code 17, and not
  // the link with code 50.
  EXPECT_EQ(Owned<QELapi::Param>(root.getParam("alias"))->typeCode(), ParamListCache::kTypeCode);
}

// A plain list read with two entries of one name keeps both through a
// copy and through a conversion, in their order.
TEST_F(CacheTest, ConversionKeepsARepeatedName) {
  // A plain list starts with its count and has no size word and no index; each entry is name, type
  // code and value. Two ints under "a" make 4 + 2 x 13 = 30 bytes.
  Bytes plain;
  put32(plain, 2);
  for (const uint32_t value : {1u, 2u}) {
    putName8(plain, "a");
    put32(plain, 6);
    put32(plain, value);
  }
  auto in = inputOf(plain);
  HashedParamList read;
  ASSERT_EQ(read.fromStream(in, 0, 12), int32_t(plain.size()));
  const HashedParamList copy(read);
  HashedParamList converted;
  converted.convert(read, 10);
  for (const HashedParamList* list : std::initializer_list<const HashedParamList*>{&read, &copy, &converted}) {
    EXPECT_EQ(names(*list), (Names{"a", "a"}));
    EXPECT_EQ(written(*list), plain);
  }
  const Owned<ParamListCache> tree(ParamListCache::fromTree(read, 10));
  EXPECT_EQ(names(*tree), (Names{"a", "a"}));
  // Taken by position, since a lookup by name cannot tell the two entries apart. The value 2 in
  // second place shows that neither was dropped or moved.
  const auto entries = tree->orderedEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(static_cast<const PrimParam<int>*>(entries[1].param)->value(), 2);
}

TEST_F(CacheTest, AsCacheKnowsOnlyThisKind) {
  const ParamListCache cache;
  const HashedParamList plain;
  // Its type code is 17 like that of a real cache, so asCache must go by something other than the
  // code to give null here.
  const HostList host;
  const PrimParam<int> value(17);
  EXPECT_EQ(ParamListCache::asCache(&cache), &cache);
  EXPECT_EQ(ParamListCache::asCache(&plain), nullptr);
  EXPECT_EQ(ParamListCache::asCache(&host), nullptr);
  EXPECT_EQ(ParamListCache::asCache(&value), nullptr);
  EXPECT_EQ(ParamListCache::asCache(nullptr), nullptr);
}

}  // namespace
