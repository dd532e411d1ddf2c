#include "paramtree/IndexedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/TLabel.h"
#include "tests/paramtree/ContentTestSupport.h"

namespace {

using qeltest::putName8;
using qeltest::put32;
using qeltest::Bytes;
using qeltest::golden;
using qeltest::inputOf;
using qeltest::kTwoInts;
using qeltest::set32;
using qeltest::utf8;
using Lines = std::vector<std::string>;

std::string valueText(std::istream& in, const QELparam::RecordHeader& record) {
  switch (record.typeCode) {
    case 6: {
      int32_t v = 0;
      return QELbase::readField(in, record.bodyOffset, v) == 4 ? std::to_string(v) : "?";
    }
    case 9: {
      double v = 0;
      return QELbase::readField(in, record.bodyOffset, v) == 8 ? std::to_string(v) : "?";
    }
    case 11: {
      TLabel text;
      return text.fromStream(in, int32_t(record.bodyOffset), 11) > 0 ? utf8(text) : "?";
    }
    default:
      return "";
  }
}

// Walks the indexed list at the offset through the index helpers alone, one
// line per child: its path, its type code and, for a value, the value. A
// child that cannot be read, or whose record holds another name, gives "!"
// and the walk goes on.
int32_t walk(std::istream& in, int64_t offset, int64_t limit, const std::string& path, Lines* lines,
             int depth = 0) {
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  const int32_t r = QELparam::readIndex(in, offset, limit, &head, &entries);
  if (r < 0) return r;
  for (const QELparam::IndexEntry& entry : entries) {
    const std::string name = path + utf8(entry.name);
    QELparam::RecordHeader record;
    if (QELparam::readRecordHeader(in, head, entry.recordOffset, &record) < 0) {
      lines->push_back(name + " !");
      continue;
    }
    // The record repeats the index's name.
    TLabel recordName;
    if (recordName.fromStream(in, int32_t(record.position), 11) != int32_t(4 + record.nameLength) ||
        utf8(recordName) != utf8(entry.name)) {
      lines->push_back(name + " !name");
      continue;
    }
    lines->push_back(name + " " + std::to_string(record.typeCode) + " " + valueText(in, record));
    if (record.typeCode == QELparam::kIndexedListCode && depth < 16) {
      Lines inner;
      const int32_t s = walk(in, record.bodyOffset, record.bodyLimit, name + "/", &inner, depth + 1);
      if (s < 0) {
        lines->push_back(name + "/ !");
        continue;
      }
      EXPECT_TRUE(record.bodyFits(s));
      lines->insert(lines->end(), inner.begin(), inner.end());
    }
  }
  return r;
}

struct GoldenCase {
  const char* file;
  uint32_t version;
  Lines lines;
};

class GoldenWalk : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenWalk, IndexHelpersFindEveryChild) {
  const GoldenCase& c = GetParam();
  const Bytes file = golden(c.file);
  auto in = inputOf(file);
  QELparam::ContentFileHeader header{};
  ASSERT_EQ(QELparam::readContentHeader(in, &header), 8);
  EXPECT_EQ(header.version, c.version);
  EXPECT_EQ(header.rootTypeCode, 17u);
  Lines lines;
  EXPECT_EQ(walk(in, QELparam::kContentRootOffset, -1, "/", &lines), int32_t(file.size() - 8));
  EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Goldens, GoldenWalk,
    ::testing::Values(GoldenCase{"empty.qel", 7, {}}, GoldenCase{"two_ints.qel", 11, {"/a 6 5", "/b 6 7"}},
                      GoldenCase{"metadata_only.qel", 9, {"/metadata 17 "}},
                      GoldenCase{"linked.qel",
                                 8,
                                 {"/metadata 17 ", "/metadata/version 6 8", "/sub 17 ", "/sub/target 6 5",
                                  "/sub/alias 50 "}},
                      // The index keeps a, b, c while the records lie c, b, a.
                      GoldenCase{"reordered.qel", 10, {"/a 6 1", "/b 11 bee", "/c 9 -2.500000"}},
                      GoldenCase{
                          "nested.qel",
                          12,
                          {"/metadata 17 ", "/metadata/version 6 12", "/metadata/creator 11 make_golden",
                           "/object properties 17 ", "/object properties/title 11 Δelta ☺",
                           "/object properties/Ωmega 6 -3", "/object properties/scale 9 3.250000",
                           "/object properties/empty 17 ", "/object properties/inner 17 ",
                           "/object properties/inner/deep 17 ", "/object properties/inner/deep/n 6 7",
                           "/object properties/plain 12 ", "/count 6 2"}}));

TEST(IndexedList, WorkedExampleIndexAndRecords) {
  auto in = inputOf(kTwoInts);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  ASSERT_EQ(QELparam::readIndex(in, 0, -1, &head, &entries), 60);
  EXPECT_EQ(head.size, 60u);
  EXPECT_EQ(head.count, 2);
  EXPECT_EQ(head.indexSize, 30);
  EXPECT_EQ(head.firstRecord(), 34);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(utf8(entries[0].name), "a");
  EXPECT_EQ(entries[0].recordOffset, 34);
  EXPECT_EQ(utf8(entries[1].name), "b");
  EXPECT_EQ(entries[1].recordOffset, 47);
  QELparam::RecordHeader record;
  ASSERT_EQ(QELparam::readRecordHeader(in, head, 47, &record), 0);
  EXPECT_EQ(record.position, 47);
  EXPECT_EQ(record.nameLength, 1u);
  EXPECT_EQ(record.typeCode, 6u);
  EXPECT_EQ(record.bodyOffset, 56);
  EXPECT_EQ(record.bodyLimit, 60);
  EXPECT_TRUE(record.bodyFits(4));
  EXPECT_FALSE(record.bodyFits(5));
}

// The worked example inside a larger stream: offsets count from the list's
// own size word, and the limit is the enclosing span, not the stream.
TEST(IndexedList, ListAtAnOffsetWithinASpan) {
  Bytes bytes(100, 0xEE);
  std::copy(kTwoInts.begin(), kTwoInts.end(), bytes.begin() + 20);
  auto in = inputOf(bytes);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  ASSERT_EQ(QELparam::readIndex(in, 20, 80, &head, &entries), 60);
  EXPECT_EQ(head.end(), 80);
  QELparam::RecordHeader record;
  ASSERT_EQ(QELparam::readRecordHeader(in, head, entries[0].recordOffset, &record), 0);
  EXPECT_EQ(record.bodyOffset, 20 + 43);
  EXPECT_EQ(QELparam::readIndex(in, 20, 79, &head, &entries), kStreamBeyondLimit);
  EXPECT_TRUE(entries.empty());
}

QELparam::IndexEntries::Block blockOf(const Bytes& bytes, size_t from, size_t count) {
  QELparam::IndexEntries::Block block(static_cast<uint8_t*>(QELbase::allocate(count)));
  std::memcpy(block.get(), bytes.data() + from, count);
  return block;
}

// The index of the list at the offset read from each block of its first p
// bytes, p from 8 to S: once the block holds the index it reads as the
// list read whole (the list's bytes held only when the block has all S),
// before that as an index running past the bytes, or as the whole list
// fails where the fault lies inside the block.
void expectFirstBytesReadAsTheWholeList(const Bytes& bytes, size_t offset, const std::string& what) {
  const uint32_t size = qeltest::get32(bytes, offset);
  QELparam::IndexedListHead wholeHead;
  QELparam::IndexEntries whole;
  const int32_t expected = QELparam::readIndex(blockOf(bytes, offset, size), int64_t(offset), &wholeHead, &whole);
  for (size_t p = 8; p <= size; ++p) {
    QELparam::IndexedListHead head;
    QELparam::IndexEntries entries;
    const int32_t r = QELparam::readIndex(blockOf(bytes, offset, p), p, int64_t(offset), &head, &entries);
    if (expected >= 0 && int64_t(p) >= QELparam::kIndexOffset + wholeHead.indexSize) {
      ASSERT_EQ(r, expected) << what << ", " << p << " bytes";
      EXPECT_EQ(head.indexSize, wholeHead.indexSize) << what << ", " << p << " bytes";
      EXPECT_TRUE(entries.sameAs(whole)) << what << ", " << p << " bytes";
      EXPECT_EQ(entries.listBytes() != nullptr, p == size) << what << ", " << p << " bytes";
      continue;
    }
    if (expected >= 0 || r != expected) {
      EXPECT_EQ(r, kStreamBeyondLimit) << what << ", " << p << " bytes";
    }
    if (p == size) {
      EXPECT_EQ(r, expected) << what;
    }
    EXPECT_TRUE(entries.empty()) << what << ", " << p << " bytes";
  }
}

struct BadIndex {
  const char* what;
  size_t at;  // where the patched u32 goes; SIZE_MAX patches nothing
  uint32_t value;
  size_t keep;  // bytes of the stream kept
  int64_t offset;
  int64_t limit;
  int32_t expected;
};

class IndexRefused : public ::testing::TestWithParam<BadIndex> {};

TEST_P(IndexRefused, GivesTheCodeAndNoEntries) {
  const BadIndex& c = GetParam();
  Bytes bytes = kTwoInts;
  if (c.at != SIZE_MAX) set32(bytes, c.at, c.value);
  bytes.resize(c.keep);
  auto in = inputOf(bytes);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  EXPECT_EQ(QELparam::readIndex(in, c.offset, c.limit, &head, &entries), c.expected) << c.what;
  EXPECT_TRUE(entries.empty()) << c.what;
  // Read whole, a list whose size word fits the bytes it reads as it does from the stream.
  if (c.offset < 0 || c.limit >= 0 || size_t(c.offset) + 4 > bytes.size()) return;
  const uint32_t size = qeltest::get32(bytes, size_t(c.offset));
  if (size < 8 || size_t(c.offset) + size > bytes.size()) return;
  QELparam::IndexEntries::Block whole(static_cast<uint8_t*>(QELbase::allocate(size)));
  std::memcpy(whole.get(), bytes.data() + c.offset, size);
  EXPECT_EQ(QELparam::readIndex(std::move(whole), c.offset, &head, &entries), c.expected) << c.what;
  EXPECT_TRUE(entries.empty()) << c.what;
  expectFirstBytesReadAsTheWholeList(bytes, size_t(c.offset), c.what);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, IndexRefused,
    ::testing::Values(BadIndex{"stream ends inside the list", SIZE_MAX, 0, 59, 0, -1, kStreamBeyondLimit},
                      BadIndex{"stream ends inside the size word", SIZE_MAX, 0, 3, 0, -1, kStreamBeyondLimit},
                      BadIndex{"size below the empty list", 0, 7, 60, 0, -1, kStreamInvalid},
                      BadIndex{"size beyond the stream", 0, 61, 60, 0, -1, kStreamBeyondLimit},
                      BadIndex{"size near 4 GiB", 0, 0xFFFFFFF0, 60, 0, -1, kStreamBeyondLimit},
                      BadIndex{"negative count", 4, 0xFFFFFFFF, 60, 0, -1, kStreamInvalid},
                      BadIndex{"count beyond the bytes left", 4, 3, 60, 0, -1, kStreamBeyondLimit},
                      BadIndex{"huge count", 4, 0x7FFFFFFF, 60, 0, -1, kStreamBeyondLimit},
                      BadIndex{"name length out of range", 8, 0x01000000, 60, 0, -1, kStreamLengthOutOfRange},
                      BadIndex{"name running past the list", 8, 45, 60, 0, -1, kStreamBeyondLimit},
                      BadIndex{"index entry of another type", 13, 9, 60, 0, -1, kStreamInvalid},
                      BadIndex{"limit inside the list", SIZE_MAX, 0, 60, 0, 59, kStreamBeyondLimit},
                      BadIndex{"offset past the stream", SIZE_MAX, 0, 60, 100, -1, kStreamBeyondLimit},
                      BadIndex{"negative offset", SIZE_MAX, 0, 60, -4, -1, kStreamInvalid}));

TEST(IndexedList, FailedStreamIsAReadFailure) {
  auto in = inputOf(kTwoInts);
  in.setstate(std::ios::badbit);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  EXPECT_EQ(QELparam::readIndex(in, 0, -1, &head, &entries), kStreamReadFailed);
}

struct BadRecord {
  const char* what;
  size_t at;
  uint32_t value;
  int32_t recordOffset;
  int32_t expected;
};

class RecordRefused : public ::testing::TestWithParam<BadRecord> {};

TEST_P(RecordRefused, GivesTheCode) {
  const BadRecord& c = GetParam();
  auto good = inputOf(kTwoInts);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  ASSERT_EQ(QELparam::readIndex(good, 0, -1, &head, &entries), 60);
  Bytes bytes = kTwoInts;
  if (c.at != SIZE_MAX) set32(bytes, c.at, c.value);
  auto in = inputOf(bytes);
  QELparam::RecordHeader record;
  EXPECT_EQ(QELparam::readRecordHeader(in, head, c.recordOffset, &record), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RecordRefused,
    ::testing::Values(BadRecord{"offset inside the index", SIZE_MAX, 0, 30, kStreamInvalid},
                      BadRecord{"offset at the list's end", SIZE_MAX, 0, 60, kStreamInvalid},
                      BadRecord{"negative offset", SIZE_MAX, 0, -8, kStreamInvalid},
                      BadRecord{"huge offset", SIZE_MAX, 0, 0x7FFFFFFF, kStreamInvalid},
                      BadRecord{"record longer than the bytes left", SIZE_MAX, 0, 55, kStreamBeyondLimit},
                      BadRecord{"name running past the list", 47, 6, 47, kStreamBeyondLimit},
                      BadRecord{"name length out of range", 47, 0x01000000, 47, kStreamLengthOutOfRange}));

TEST(IndexedList, IndexEntryBytes) {
  struct Case {
    TLabel name;
    int32_t offset;
    Bytes expected;
  };
  const Case cases[] = {
      {TLabel("a"), 34, {0x01, 0, 0, 0, 'a', 0x06, 0, 0, 0, 0x22, 0, 0, 0}},
      {TLabel(u"\u03a9"), 300, {0x04, 0, 0, 0, 0xFF, 0x02, 0xA9, 0x03, 0x06, 0, 0, 0, 0x2C, 0x01, 0, 0}},
      {TLabel(), 8, {0, 0, 0, 0, 0x06, 0, 0, 0, 0x08, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto out = qeltest::output();
    out.write("xx", 2);
    EXPECT_EQ(QELparam::writeIndexEntry(out, 2, c.name, c.offset), int32_t(c.expected.size()));
    Bytes expected{'x', 'x'};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(qeltest::bytesOf(out), expected) << utf8(c.name);
  }
}

TEST(IndexedList, ContentHeaderVersions) {
  struct Case {
    uint32_t version;
    int32_t expected;
  };
  const Case cases[] = {{3, kStreamInvalid}, {6, kStreamInvalid}, {7, 8}, {11, 8}, {12, 8},
                        {13, kStreamInvalid}};
  for (const Case& c : cases) {
    Bytes bytes;
    put32(bytes, c.version);
    put32(bytes, 17);
    auto in = inputOf(bytes);
    QELparam::ContentFileHeader header{};
    EXPECT_EQ(QELparam::readContentHeader(in, &header), c.expected) << c.version;
    EXPECT_EQ(header.version, c.version);
  }
  auto truncated = inputOf(Bytes{7, 0, 0, 0, 17, 0});
  QELparam::ContentFileHeader header{};
  EXPECT_EQ(QELparam::readContentHeader(truncated, &header), kStreamBeyondLimit);

  auto out = qeltest::output();
  EXPECT_EQ(QELparam::writeContentHeader(out, 11), 8);
  EXPECT_EQ(qeltest::bytesOf(out), (Bytes{0x0B, 0, 0, 0, 0x11, 0, 0, 0}));
}

// Every prefix of a nested golden is refused, and no single changed byte
// anywhere makes the helpers read outside the stream or fail to return.
TEST(IndexedList, DamagedGoldenNeverEscapesTheStream) {
  const Bytes file = golden("nested.qel");
  for (size_t keep = 8; keep < file.size(); ++keep) {
    auto in = inputOf(Bytes(file.begin(), file.begin() + keep));
    Lines lines;
    EXPECT_LT(walk(in, 8, -1, "/", &lines), 0) << keep;
  }
  for (size_t at = 8; at < file.size(); ++at) {
    for (const uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes damaged = file;
      damaged[at] = value;
      auto in = inputOf(damaged);
      Lines lines;
      const int32_t r = walk(in, 8, -1, "/", &lines);
      EXPECT_TRUE(r < 0 || r <= int32_t(file.size() - 8)) << at;
    }
  }
}

// A record placed by its offset alone: the index can point anywhere in the
// record area, also to a record that lies before another.
TEST(IndexedList, RecordsFoundByOffsetNotByOrder) {
  Bytes list;
  put32(list, 0);
  put32(list, 2);
  putName8(list, "x");
  put32(list, 6);
  put32(list, 47);
  putName8(list, "y");
  put32(list, 6);
  put32(list, 34);
  putName8(list, "y");
  put32(list, 6);
  put32(list, 70);
  putName8(list, "x");
  put32(list, 6);
  put32(list, 80);
  set32(list, 0, uint32_t(list.size()));
  auto in = inputOf(list);
  Lines lines;
  EXPECT_EQ(walk(in, 0, -1, "/", &lines), 60);
  EXPECT_EQ(lines, (Lines{"/x 6 80", "/y 6 70"}));
}

}  // namespace

namespace {

// An indexed list of ints whose index holds the given name records as they
// stand, one record per entry in index order.
Bytes listOfNames(const std::vector<Bytes>& names) {
  size_t indexSize = 4;
  for (const Bytes& n : names) indexSize += n.size() + 8;
  Bytes index, records;
  put32(index, uint32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    index.insert(index.end(), names[i].begin(), names[i].end());
    put32(index, 6);
    put32(index, uint32_t(4 + indexSize + records.size()));
    records.insert(records.end(), names[i].begin(), names[i].end());
    put32(records, 6);
    put32(records, uint32_t(i));
  }
  Bytes list;
  put32(list, uint32_t(4 + index.size() + records.size()));
  list.insert(list.end(), index.begin(), index.end());
  list.insert(list.end(), records.begin(), records.end());
  return list;
}

// The entries of a whole list of names, its index read from memory.
void readNames(const Bytes& list, QELparam::IndexedListHead& head, QELparam::IndexEntries& entries) {
  QELbase::Span memory = QELbase::Span::ofMemory(list.data(), list.size());
  ASSERT_EQ(QELparam::readIndex(memory, &head, &entries), int32_t(list.size()));
}

// Names read in place from memory and names read across the blocks of a
// stream window are the names that a string record reads, in every form.
TEST(IndexedList, IndexNamesReadAsStringRecordsDo) {
  std::vector<Bytes> names;
  for (int i = 0; i < 300; ++i) {
    Bytes name;
    switch (i % 4) {
      case 0:
        putName8(name, "entry" + std::to_string(i) + std::string(size_t(i % 97), 'x'));
        break;
      case 1:
        name = {3, 0, 0, 0, 0xFE, 'a', 0xFF};  // bytes 254 and 255 read as "?"
        name.push_back(uint8_t(i));
        name[0] = 4;
        break;
      case 2:
        name = {6, 0, 0, 0, 0xFF, 2, 0x94, 0x03, uint8_t(i), 0};  // wide
        break;
      default:
        put32(name, 0);  // the null name
    }
    names.push_back(name);
  }
  const Bytes list = listOfNames(names);
  auto stream = inputOf(list);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries fromStream, fromMemory;
  ASSERT_EQ(QELparam::readIndex(stream, 0, -1, &head, &fromStream), int32_t(list.size()));
  QELbase::Span memory = QELbase::Span::ofMemory(list.data(), list.size());
  ASSERT_EQ(QELparam::readIndex(memory, &head, &fromMemory), int32_t(list.size()));
  QELparam::IndexEntries fromWhole;
  QELparam::IndexEntries::Block whole(static_cast<uint8_t*>(QELbase::allocate(list.size())));
  std::memcpy(whole.get(), list.data(), list.size());
  ASSERT_EQ(QELparam::readIndex(std::move(whole), 0, &head, &fromWhole), int32_t(list.size()));
  EXPECT_TRUE(fromWhole.sameAs(fromStream));
  EXPECT_EQ(std::memcmp(fromWhole.listBytes(), list.data(), list.size()), 0);
  expectFirstBytesReadAsTheWholeList(list, 0, "names of every form");
  ASSERT_EQ(fromStream.size(), names.size());
  ASSERT_EQ(fromMemory.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    TLabel expected;
    QELbase::Span record = QELbase::Span::ofMemory(names[i].data(), names[i].size());
    ASSERT_EQ(expected.readRecord(record, nullptr), int32_t(names[i].size())) << i;
    for (const QELparam::IndexEntries* read : {&fromStream, &fromMemory, &fromWhole}) {
      const TLabel& got = (*read)[i].name;
      EXPECT_EQ(got.encoding(), expected.encoding()) << i;
      EXPECT_EQ(got.data() == nullptr, expected.data() == nullptr) << i;
      EXPECT_EQ(utf8(got), utf8(expected)) << i;
    }
  }
}

}  // namespace

namespace {

// An entry found by a name compares as the strings do: stored 8-bit names
// by their bytes, with 254 and 255 reading as "?" and a zero byte ending
// the text, and every other form through the strings; equal names hash
// alike.
TEST(IndexedList, EntriesCompareAsTheirNamesDo) {
  const std::vector<Bytes> stored = {
      {6, 0, 0, 0, 'e', 'n', 't', 'r', 'y', '5'},
      {2, 0, 0, 0, 'a', 0xFE},
      {2, 0, 0, 0, 'a', 0xFF},
      {3, 0, 0, 0, 'a', 0, 'b'},
      {6, 0, 0, 0, 0xFF, 2, 0x94, 0x03, 'x', 0},
      {5, 0, 0, 0, 0xFF, 1, 'a', 'b', 'c'},
      {8, 0, 0, 0, 0xFF, 2, 'e', 0, 'n', 0, 'd', 0},
      {0, 0, 0, 0},
  };
  const std::vector<TLabel> queries = {
      TLabel("entry5"), TLabel("entry"), TLabel("entry55"), TLabel("a?"),   TLabel("a\xFE"),
      TLabel("a"),      TLabel("ab"),    TLabel(u"a?"),     TLabel(u"\u0394x"), TLabel("abc"),
      TLabel(u"abc"),   TLabel("end"),   TLabel(""),        TLabel(),
  };
  const Bytes list = listOfNames(stored);
  QELparam::IndexedListHead head;
  QELparam::IndexEntries entries;
  ASSERT_NO_FATAL_FAILURE(readNames(list, head, entries));
  std::vector<TLabel> names(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    QELbase::Span record = QELbase::Span::ofMemory(stored[i].data(), stored[i].size());
    ASSERT_GT(names[i].readRecord(record, nullptr), 0) << i;
  }
  for (size_t i = 0; i < stored.size(); ++i) {
    for (size_t q = 0; q < queries.size(); ++q) {
      const bool expected = QELparam::sameName(names[i], queries[q]);
      EXPECT_EQ(entries.hasName(i, QELparam::NameKey(queries[q])), expected) << i << " " << q;
      if (expected) {
        EXPECT_EQ(entries.nameHash(i), QELparam::nameHash(queries[q])) << i << " " << q;
      }
    }
    for (size_t j = 0; j < stored.size(); ++j) {
      EXPECT_EQ(entries.sameName(i, j), QELparam::sameName(names[i], names[j])) << i << " " << j;
    }
    EXPECT_EQ(entries.nameHash(i), QELparam::nameHash(names[i])) << i;
  }
  // 'a', 0xFE and 'a', 0xFF both read as "a?".
  EXPECT_TRUE(entries.sameName(1, 2));
  EXPECT_TRUE(entries.hasName(1, QELparam::NameKey(TLabel("a?"))));
  EXPECT_TRUE(entries.hasName(3, QELparam::NameKey(TLabel("a"))));
}

Bytes name8(const std::string& text) {
  Bytes name;
  putName8(name, text);
  return name;
}

// A name handed out by the entries is known by where its text lies and
// gives the first entry of an equal name, as a search by the text would:
// lists of 8-bit names alone (hashed a word at a time, names of every
// length around the word size) and lists with other forms.
TEST(IndexedList, AHandedOutNameGivesTheFirstEntryOfItsName) {
  const std::vector<std::vector<Bytes>> lists = {
      {name8("entry0001"), name8("entry0002"), name8("entry0001"), name8("a"), name8("abcdefgh"),
       name8("abcdefgh"), name8("abcdefghi"), name8("abcdefgh0123456789"), name8("abcdefgh1123456789"),
       name8("abcdefgh0123456789"), name8("abcdefg"), name8("a"), name8("abcdefghi")},
      {{2, 0, 0, 0, 'a', 0xFE}, {2, 0, 0, 0, 'a', '?'}, {2, 0, 0, 0, 'a', 0xFF}, {3, 0, 0, 0, 'a', 0, 'b'},
       name8("a"), {9, 0, 0, 0, 'e', 'n', 't', 'r', 'y', 0xFF, '0', '0', '1'}, name8("entry?001"),
       {10, 0, 0, 0, 'e', 'n', 't', 'r', 'y', '0', '0', '1', 0, 'x'}, name8("entry001")},
      {name8("end"), {8, 0, 0, 0, 0xFF, 2, 'e', 0, 'n', 0, 'd', 0}, name8("end"), {0, 0, 0, 0},
       {6, 0, 0, 0, 0xFF, 2, 0x94, 0x03, 'x', 0}, {0, 0, 0, 0}, {6, 0, 0, 0, 0xFF, 2, 0x94, 0x03, 'x', 0}},
  };
  for (size_t l = 0; l < lists.size(); ++l) {
    const Bytes list = listOfNames(lists[l]);
    QELparam::IndexedListHead head;
    QELparam::IndexEntries entries;
    ASSERT_NO_FATAL_FAILURE(readNames(list, head, entries));
    // Before any name is made, no text is one of them.
    EXPECT_EQ(entries.madeNameEntry(0, TLabel("entry0001")), -1);
    for (size_t i = 0; i < entries.size(); ++i) {
      const TLabel& handed = entries.name(i);
      size_t first = 0;
      while (!QELparam::sameName(entries.name(first), handed)) ++first;
      // The null name has no text to be known by: it is looked up as any other.
      const int32_t expected = handed.data() ? int32_t(first) : -1;
      EXPECT_EQ(entries.madeNameEntry(i, TLabelArg(handed)), expected) << l << " " << i;
      // An equal text elsewhere in memory, or another entry's place, is no handed-out name.
      const TLabel copy(handed);
      EXPECT_EQ(entries.madeNameEntry(i, copy), -1) << l << " " << i;
      EXPECT_EQ(entries.madeNameEntry(i + 1, handed), -1) << l << " " << i;
    }
  }
}

}  // namespace

namespace {

// Finding a name gives the first entry whose name equals it, as comparing
// every name in order does: names of the key's length that differ in their
// first, middle or last byte, longer stored names that end early at a zero
// byte, bytes read as "?", wide names, the null name, and keys of every
// length around the word size.
TEST(IndexedList, FindingANameGivesItsFirstEntry) {
  const std::vector<std::vector<Bytes>> lists = {
      {name8("entry0500"), name8("fntry0500"), name8("entrx0500"), name8("entry0501"), name8("entry0500"),
       name8("entry050"), name8("abcdefgh"), name8("a"), name8("abcdefghijklmnop"), name8("abcdefghijklmnoq"),
       name8("ab12"), name8("xb12"), {5, 0, 0, 0, 'a', 'b', '1', '3', 0}, name8("ab13"), name8("abcde12")},
      {{10, 0, 0, 0, 'e', 'n', 't', 'r', 'y', '0', '5', '0', 0, 'x'}, {9, 0, 0, 0, 'e', 'n', 't', 'r', 'y', 0xFE, '5', '0', '0'},
       {20, 0, 0, 0, 0xFF, 2, 'e', 0, 'n', 0, 't', 0, 'r', 0, 'y', 0, '0', 0, '5', 0, '0', 0, '0', 0}, name8("entry0500"),
       {0, 0, 0, 0}, name8("entry?500"), {9, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0}, name8("abcdefgh")},
      // Names of one length alone, several ending in the same word as the
      // key, around and across steps of four names.
      {name8("fntry0500"), name8("entrx0500"), name8("gntry0500"), name8("entry0501"), name8("hntry0500"),
       name8("intry0500"), name8("entry0500"), name8("jntry0500"), name8("entry0500"), name8("entry?500"),
       {9, 0, 0, 0, 0xFF, 1, 'e', 'n', 't', 'r', 'y', '0', '5'}, {9, 0, 0, 0, 'e', 'n', 't', 'r', 'y', '0', '5', 0, 'x'}},
      {name8("xb12"), name8("ab13"), name8("xb12"), name8("ab12"), name8("ab12")},
      {name8("abcdefgi"), name8("bbcdefgh"), name8("abcdefgh")},
      {name8("ab1"), name8("a"), name8("ab1")},
      {name8("b"), name8("a"), name8("a")},
  };
  const std::vector<TLabel> queries = {
      TLabel("entry0500"), TLabel("fntry0500"), TLabel("entrx0500"), TLabel("entry0501"), TLabel("entry050"),
      TLabel("entry?500"), TLabel("entry\xFE" "500"), TLabel(u"entry0500"), TLabel("abcdefgh"), TLabel("abcdefg"),
      TLabel("abcdefghi"), TLabel("a"), TLabel("abcdefghijklmnop"), TLabel("abcdefghijklmnoq"),
      TLabel("abcdefghijklmnor"), TLabel("zzzzzzzzz"), TLabel("ab12"), TLabel("xb12"), TLabel("ab13"),
      TLabel("ab14"), TLabel("ab1"), TLabel("abcde12"), TLabel("abcdf12"), TLabel(""), TLabel(),
      TLabel("gntry0500"), TLabel("jntry0500"), TLabel("entry05"), TLabel("abcdefgi"), TLabel("b")};
  for (size_t l = 0; l < lists.size(); ++l) {
    const Bytes list = listOfNames(lists[l]);
    QELparam::IndexedListHead head;
    QELparam::IndexEntries entries;
    ASSERT_NO_FATAL_FAILURE(readNames(list, head, entries));
    for (size_t q = 0; q < queries.size(); ++q) {
      int32_t expected = -1;
      for (size_t i = 0; i < entries.size() && expected < 0; ++i) {
        if (QELparam::sameName(entries.name(i), queries[q])) expected = int32_t(i);
      }
      EXPECT_EQ(entries.find(QELparam::NameKey(queries[q])), expected) << l << " " << q;
    }
  }
}

}  // namespace

namespace {

// Each name of an index is read where its own length word puts it, never
// where the name before's length would: here every name read at that
// place looks like a sound entry (the type code 6, then an offset), and
// names grow, shrink and come back to an earlier length.
TEST(IndexedList, NamesOfChangingLengthsAreReadWhereTheyLie) {
  const Bytes fakeEntry = {7, 0, 0, 0, 'x', 'y', 'z', 6, 0, 0, 0};
  const std::vector<std::vector<Bytes>> lists = {
      {name8("abc"), fakeEntry, name8("abc"), name8("abc")},
      {name8("abc"), name8("abd"), fakeEntry, fakeEntry, name8("q"), name8("abcdefghijklmnop"), name8("abc")},
      {name8("abcdefghijk"), name8("abc"), {0, 0, 0, 0}, name8("abc"), name8("abcdefghijk")},
  };
  for (size_t l = 0; l < lists.size(); ++l) {
    const Bytes list = listOfNames(lists[l]);
    QELparam::IndexedListHead head;
    QELparam::IndexEntries entries;
    ASSERT_NO_FATAL_FAILURE(readNames(list, head, entries)) << l;
    ASSERT_EQ(entries.size(), lists[l].size()) << l;
    auto in = inputOf(list);
    for (size_t i = 0; i < entries.size(); ++i) {
      TLabel expected;
      QELbase::Span record = QELbase::Span::ofMemory(lists[l][i].data(), lists[l][i].size());
      ASSERT_GT(expected.readRecord(record, nullptr), 0) << l << " " << i;
      EXPECT_EQ(utf8(entries[i].name), utf8(expected)) << l << " " << i;
      QELparam::RecordHeader header;
      ASSERT_EQ(QELparam::readRecordHeader(in, head, entries[i].recordOffset, &header), 0) << l << " " << i;
      int32_t value = -1;
      ASSERT_EQ(QELbase::readField(in, header.bodyOffset, value), 4) << l << " " << i;
      EXPECT_EQ(value, int32_t(i)) << l << " " << i;
    }
  }
}

}  // namespace

namespace {

// In an index of many names of one length, one damaged entry fails the
// list wherever it lies (entries are checked in groups as well as one by
// one, and a group with another after it also checks that one's first
// entry), and a sound marked name among them reads as itself.
TEST(IndexedList, OneEntryAmongManyOfOneLengthIsCheckedWhereverItLies) {
  struct Damage {
    const char* what;
    int32_t expected;
    void (*apply)(Bytes& list, size_t entry);
  };
  const std::vector<Damage> damages = {
      {"another type", kStreamInvalid, [](Bytes& l, size_t at) { set32(l, at + 7, 9); }},
      {"a type code's high byte", kStreamInvalid, [](Bytes& l, size_t at) { l[at + 10] = 1; }},
      {"a name length's high byte", kStreamLengthOutOfRange, [](Bytes& l, size_t at) { l[at + 3] = 1; }},
      {"name length out of range", kStreamLengthOutOfRange, [](Bytes& l, size_t at) { set32(l, at, 0x01000000); }},
      {"name running past the list", kStreamBeyondLimit, [](Bytes& l, size_t at) { set32(l, at, 0x00FFFFFF); }},
      {"marked name of width 0", kStreamInvalid,
       [](Bytes& l, size_t at) {
         l[at + 4] = 0xFF;
         l[at + 5] = 0;
       }},
      {"sound marked name", 0,
       [](Bytes& l, size_t at) {
         l[at + 4] = 0xFF;
         l[at + 5] = 1;
       }},
  };
  // Counts within one group, across two and across three, with a short
  // group at the end; the names stay 3 characters long.
  for (const int count : {13, 29, 50, 90}) {
    std::vector<Bytes> names;
    for (int i = 0; i < count; ++i) names.push_back(name8("n" + std::to_string(10 + i)));
    const Bytes sound = listOfNames(names);
    for (const Damage& d : damages) {
      for (size_t k = 0; k < names.size(); ++k) {
        Bytes list = sound;
        // Each entry: a 3-character name record, the type code and the offset.
        d.apply(list, 8 + k * 15);
        QELbase::Span memory = QELbase::Span::ofMemory(list.data(), list.size());
        auto stream = inputOf(list);
        QELparam::IndexedListHead head;
        QELparam::IndexEntries fromMemory, fromStream;
        const int32_t expected = d.expected ? d.expected : int32_t(list.size());
        EXPECT_EQ(QELparam::readIndex(memory, &head, &fromMemory), expected) << d.what << " at " << k << " of " << count;
        EXPECT_EQ(QELparam::readIndex(stream, 0, -1, &head, &fromStream), expected) << d.what << " at " << k << " of " << count;
        if (d.expected) {
          EXPECT_TRUE(fromMemory.empty()) << d.what << " at " << k << " of " << count;
          continue;
        }
        ASSERT_EQ(fromMemory.size(), names.size()) << k;
        for (size_t i = 0; i < names.size(); ++i) {
          EXPECT_EQ(utf8(fromMemory.name(i)), i == k ? std::to_string(i % 10) : "n" + std::to_string(10 + i)) << k;
        }
      }
    }
  }
}

}  // namespace

namespace {

// The entries of an index whose names share one length, and of the same
// index with one name of another length at any position (before which the
// entries were read as lying at one stride), each read from memory, through
// a stream window and from the list read whole: every entry gives its own
// name and the offset of its own record, and a search gives the first
// entry of each name. Names repeat, and are of lengths that are searched
// by their last word, by their last four bytes and byte by byte; the long
// names' index spans several blocks of a stream window.
TEST(IndexedList, EntriesOfOneLengthReadAsTheirRecordsSayWhereverALengthChanges) {
  struct Case {
    const char* what;
    std::string (*name)(int i);
    int count;
    bool everyPosition;
  };
  const std::vector<Case> cases = {
      {"9 bytes", [](int i) { return "entry" + std::to_string(1000 + i % 7); }, 21, true},
      {"5 bytes", [](int i) { return "e" + std::to_string(1000 + i % 7); }, 17, true},
      {"1 byte", [](int i) { return std::to_string(i % 7); }, 9, true},
      {"8 bytes, one block", [](int i) { return "abcd" + std::to_string(1000 + i % 3); }, 16, true},
      {"40 bytes", [](int i) { return std::string(36, 'x') + std::to_string(1000 + i % 11); }, 300, false},
  };
  for (const Case& c : cases) {
    std::vector<int> changed = {-1, 0, 1, c.count / 2, c.count - 1};
    if (c.everyPosition) {
      for (int k = 2; k < c.count - 1; ++k) changed.push_back(k);
    }
    for (const int k : changed) {
      for (const int longer : {0, 1}) {
        std::vector<std::string> texts;
        std::vector<Bytes> names;
        for (int i = 0; i < c.count; ++i) {
          std::string text = c.name(i);
          if (i == k) text = longer ? text + "y" : text.substr(0, text.size() - 1);
          texts.push_back(text);
          names.push_back(name8(text));
        }
        const std::string what = std::string(c.what) + ", length changed at " + std::to_string(k) +
                                 (longer ? " (longer)" : " (shorter)");
        const Bytes list = listOfNames(names);
        auto stream = inputOf(list);
        QELparam::IndexedListHead head;
        QELparam::IndexEntries fromMemory, fromStream, fromWhole;
        ASSERT_NO_FATAL_FAILURE(readNames(list, head, fromMemory)) << what;
        ASSERT_EQ(QELparam::readIndex(stream, 0, -1, &head, &fromStream), int32_t(list.size())) << what;
        ASSERT_EQ(QELparam::readIndex(blockOf(list, 0, list.size()), 0, &head, &fromWhole), int32_t(list.size()))
            << what;
        for (const QELparam::IndexEntries* read : {&fromMemory, &fromStream, &fromWhole}) {
          ASSERT_EQ(read->size(), names.size()) << what;
          for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(utf8(read->name(i)), texts[i]) << what << ", entry " << i;
            QELparam::RecordHeader header;
            ASSERT_EQ(QELparam::readRecordHeader(stream, head, read->recordOffset(i), &header), 0) << what << " " << i;
            int32_t value = -1;
            ASSERT_EQ(QELbase::readField(stream, header.bodyOffset, value), 4) << what << " " << i;
            EXPECT_EQ(value, int32_t(i)) << what << ", entry " << i;
            // An empty key is no stored null name (sameName).
            const TLabel key(texts[i].c_str());
            int32_t first = -1;
            for (size_t j = 0; j < names.size() && first < 0; ++j) {
              if (QELparam::sameName(read->name(j), key)) first = int32_t(j);
            }
            EXPECT_EQ(first < 0 ? -1 : std::find(texts.begin(), texts.end(), texts[i]) - texts.begin(), first)
                << what << ", entry " << i;
            EXPECT_EQ(read->find(QELparam::NameKey(key)), first) << what << ", entry " << i;
          }
          EXPECT_EQ(read->find(QELparam::NameKey(TLabel((c.name(0) + "z").c_str()))), -1) << what;
        }
      }
    }
  }
}

}  // namespace
