/*
 * Checks how accessors bind to standard streams through shared, counted holders kept in one table,
 * and how they read, copy and report errors through them. Accessors of one stream get the same
 * holder, and an owned stream is deleted when the last of them lets go. The tests observe this
 * through reference counts, the number of table entries and a flag set by the stream's
 * destruction. Copying and error reports are checked by result code together with the complete
 * list of logged messages, so an extra message fails a test as well. The table is shared by the
 * whole process, and its start-up and shut-down are tested at the end.
 */
#include "paramtree/StreamAccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "paramtree/StreamTable.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::TestAccessor;
using qeltest::TrackedStream;
using Messages = std::vector<std::string>;

// Tests compare the absolute number of table entries, so each one relies on starting with an empty
// table.
class StreamAccessorTest : public qeltest::StreamLibrary {};

// Goes through UTF-16 so that a temporary folder with characters outside the narrow character set
// keeps its name.
TLabel libraryPath(const std::filesystem::path& path) { return TLabel(path.u16string().c_str()); }

TEST_F(StreamAccessorTest, AccessorsOfOneStreamShareOneHolder) {
  bool deleted = false;
  // The stream is made by the holder class's own factory because an owning holder will delete it.
  // The flag lies outside the stream and can still be read afterwards.
  TrackedStream* stream = StreamPtr::newStream<TrackedStream>(&deleted, bytesOf(8));
  auto first = std::make_unique<TestAccessor>(stream, 0, true);
  auto second = std::make_unique<TestAccessor>(stream, 4, false);
  ASSERT_NE(first->streamPtr(), nullptr);
  EXPECT_EQ(first->streamPtr(), second->streamPtr());
  EXPECT_EQ(first->streamPtr()->count(), 2);
  EXPECT_EQ(second->offset(), 4);
  EXPECT_EQ(StreamTable::entryCount(), 1);

  // The accessor that brought ownership goes first, yet the stream lives on: ownership belongs to
  // the holder and takes effect with the last reference.
  first.reset();
  EXPECT_FALSE(deleted);
  EXPECT_EQ(second->streamPtr()->count(), 1);
  uint8_t byte = 0;
  // The position is counted from the start of the stream. The accessor's own offset of 4 is not
  // added, so position 5 gives the sixth byte.
  EXPECT_EQ(second->readAt(5, &byte, 1), 1);
  EXPECT_EQ(byte, uint8_t(bytesOf(6)[5]));

  second.reset();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

// The stream is known by its basic_ios part, whichever view the caller holds.
TEST_F(StreamAccessorTest, InputAndOutputViewsOfOneStreamAreOneStream) {
  std::stringstream stream;
  // The two casts give pointers to different parts of the object with different addresses, so
  // comparing those pointers would find two streams.
  TestAccessor reader(static_cast<std::istream*>(&stream), 0, false);
  TestAccessor writer(static_cast<std::ostream*>(&stream), 0, false);
  EXPECT_EQ(reader.streamPtr(), writer.streamPtr());
  EXPECT_EQ(StreamTable::entryCount(), 1);
}

struct OwnershipCase {
  const char* name;
  bool firstOwns;
  bool secondOwns;
};

// Runs both orders of an owning and a borrowing binding to one stream.
class OwnershipTest : public StreamAccessorTest, public ::testing::WithParamInterface<OwnershipCase> {};

// A holder that one binding made owning stays so: that binding relies on the close.
TEST_P(OwnershipTest, AnOwningBindingMakesTheHolderOwning) {
  bool deleted = false;
  TrackedStream* stream = StreamPtr::newStream<TrackedStream>(&deleted);
  {
    // The accessors are destroyed in reverse order, so the first one holds the last reference. In
    // the "borrowedThenOwned" case that is the borrower, and the stream must be deleted all the
    // same.
    TestAccessor first(stream, 0, GetParam().firstOwns);
    TestAccessor second(stream, 0, GetParam().secondOwns);
    EXPECT_TRUE(second.streamPtr()->owns());
  }
  EXPECT_TRUE(deleted);
}

INSTANTIATE_TEST_SUITE_P(Orders, OwnershipTest,
                         ::testing::Values(OwnershipCase{"borrowedThenOwned", false, true},
                                           OwnershipCase{"ownedThenBorrowed", true, false}),
                         qeltest::CaseName());

TEST_F(StreamAccessorTest, RebindingRunsTheHookAndMovesTheReference) {
  std::stringstream one;
  std::stringstream two;
  TestAccessor accessor(&one, 0, false);
  // Binding in the constructor does not run the hook; the count rises with later calls.
  EXPECT_EQ(accessor.commits, 0);

  const StreamPtr* holder = accessor.streamPtr();
  // Binding to the stream already held keeps the holder and its count of 1, but still takes the
  // new offset and runs the hook.
  accessor.setStream(&one, 12, false);
  EXPECT_EQ(accessor.streamPtr(), holder);
  EXPECT_EQ(holder->count(), 1);
  EXPECT_EQ(accessor.offset(), 12);
  EXPECT_EQ(accessor.commits, 1);

  accessor.setStream(&two, 3, false);
  EXPECT_EQ(accessor.streamPtr()->stream(), static_cast<std::ios*>(&two));
  // One entry, not two: the first stream's holder lost its last reference in the move and left the
  // table.
  EXPECT_EQ(StreamTable::entryCount(), 1);
  EXPECT_EQ(accessor.commits, 2);

  // Null unbinds. The offset is stored even so, but the hook does not run, so the count of commits
  // stays at 2.
  accessor.setStream(nullptr, 5, false);
  EXPECT_EQ(accessor.streamPtr(), nullptr);
  EXPECT_EQ(accessor.offset(), 5);
  EXPECT_EQ(accessor.commits, 2);
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

TEST_F(StreamAccessorTest, CopiesAndSharersBindWithoutOwning) {
  std::stringstream stream;
  TestAccessor source(&stream, 20, false);
  // Copying binds the new accessor to the same holder at the same offset and leaves ownership as
  // it was.
  TestAccessor copy(source);
  TestAccessor sharer;
  sharer.shareStream(source);
  EXPECT_EQ(copy.streamPtr(), source.streamPtr());
  EXPECT_EQ(sharer.streamPtr(), source.streamPtr());
  EXPECT_EQ(copy.offset(), 20);
  EXPECT_EQ(sharer.offset(), 20);
  EXPECT_EQ(sharer.commits, 1);
  EXPECT_FALSE(source.streamPtr()->owns());
  // Three references: the source, its copy and the sharer.
  EXPECT_EQ(source.streamPtr()->count(), 3);

  TestAccessor unbound;
  // Sharing from an unbound accessor drops the binding the sharer had, which brings the count down
  // from 3 to 2.
  sharer.shareStream(unbound);
  EXPECT_EQ(sharer.streamPtr(), nullptr);
  EXPECT_EQ(TestAccessor(unbound).streamPtr(), nullptr);
  EXPECT_EQ(source.streamPtr()->count(), 2);
}

TEST_F(StreamAccessorTest, FileNameAndHolderWordGoToTheHolder) {
  std::stringstream stream;
  TestAccessor accessor(&stream, 0, false);
  TLabel name("content.qel");
  // The name is kept in the holder, not in the accessor, and is therefore common to the accessors
  // of one stream.
  accessor.setFileName(name);
  EXPECT_TRUE(accessor.getFileName() == TLabelArg("content.qel"));
  accessor.setHolderWord(77);
  EXPECT_EQ(accessor.streamPtr()->holderWord(), 77u);

  TestAccessor unbound;
  // Without a holder there is nowhere to store either value. Both calls do nothing, and the name
  // reads back as null.
  unbound.setFileName("ignored");
  unbound.setHolderWord(1);
  EXPECT_EQ(unbound.getFileName().data(), nullptr);
}

// Binding, reading and copying read the file and never write it, also
// through a stream opened for writing.
TEST_F(StreamAccessorTest, AFileIsBoundAtItsStartAndOnlyRead) {
  qeltest::TempDir dir;
  const auto file = dir / "content.qel";
  const std::string bytes = bytesOf(1500);
  qeltest::writeFileBytes(file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // Taken before the file is bound, so that rewriting the file with the very same bytes would show
  // up too.
  const auto stamp = std::filesystem::last_write_time(file);
  {
    // Opening for input and output together keeps the existing contents, whereas output alone
    // would empty the file.
    TestAccessor accessor(libraryPath(file), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_NE(accessor.streamPtr(), nullptr);
    EXPECT_TRUE(accessor.streamPtr()->owns());
    EXPECT_TRUE(accessor.streamPtr()->isOutput());
    EXPECT_EQ(accessor.offset(), 0);
    EXPECT_EQ(accessor.streamPtr()->count(), 1);
    EXPECT_TRUE(accessor.getFileName() == TLabelArg(libraryPath(file)));
    EXPECT_EQ(accessor.streamSize(), 1500);

    // Binds a second accessor to the stream that the first one opened and owns, this time without
    // asking for ownership.
    TestAccessor sibling(accessor.streamPtr()->stream(), 8, false);
    EXPECT_EQ(sibling.streamPtr(), accessor.streamPtr());
    std::stringstream copy;
    // A source offset of -1 stands for the accessor's own offset, here 8, and 1492 is what remains
    // of the 1500 bytes behind it.
    EXPECT_EQ(sibling.toStream(copy, 0, -1, 1492), 1492);
    EXPECT_EQ(copy.str(), bytes.substr(8));
  }
  // Leaving the block released both accessors and with them the file, so what is read next is its
  // final state on disk.
  EXPECT_EQ(StreamTable::entryCount(), 0);
  EXPECT_EQ(qeltest::readFileBytes(file), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
}

// A failed open still leaves the accessor bound, to a stream in a failed state. The failure shows
// at the first read, and opening for input does not create the file.
TEST_F(StreamAccessorTest, AMissingFileGivesABoundAccessorWhoseReadsFail) {
  qeltest::TempDir dir;
  TestAccessor accessor(libraryPath(dir / "missing.qel"), std::ios::in | std::ios::binary);
  ASSERT_NE(accessor.streamPtr(), nullptr);
  uint8_t byte = 0;
  EXPECT_LT(accessor.readAt(0, &byte, 1), 0);
  EXPECT_LT(accessor.reportStreamError(StreamAccessor::kRead, "fromStream"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.qel"));
}

// Without an input or output flag there is no kind of stream to make, so no holder and no table
// entry come into being.
TEST_F(StreamAccessorTest, AModeWithoutInputOrOutputLeavesTheAccessorUnbound) {
  qeltest::TempDir dir;
  TestAccessor accessor(libraryPath(dir / "content.qel"), std::ios::binary);
  EXPECT_EQ(accessor.streamPtr(), nullptr);
  EXPECT_EQ(StreamTable::entryCount(), 0);
}

// A sink that records the size of every write it receives.
class ChunkSink : public std::streambuf {
 public:
  std::string bytes;
  std::vector<std::streamsize> writes;

 protected:
  // The copy moves its destination to an offset before writing. The base class version just
  // reports failure, so a sink that did not override it could not be positioned.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? m_position
                                                      : off_type(bytes.size());
    m_position = base + off;
    return pos_type(m_position);
  }
  // An absolute position is an offset from the beginning, so both ways of seeking share one
  // calculation.
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
    return seekoff(off_type(position), std::ios_base::beg, mode);
  }
  // Notes the size before storing the bytes. A write beyond the current end first grows the
  // buffer, which fills the gap with zeros.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    writes.push_back(n);
    if (bytes.size() < size_t(m_position + n)) bytes.resize(size_t(m_position + n));
    std::memcpy(bytes.data() + m_position, s, size_t(n));
    m_position += n;
    return n;
  }

 private:
  off_type m_position = 0;
};

TEST_F(StreamAccessorTest, CopiesGoInChunksOf1024Bytes) {
  std::istringstream source(bytesOf(3000));
  TestAccessor accessor(&source, 100, false);
  // Gives the size that the copy below falls back on, as it passes -1 for the size and for the
  // source offset.
  accessor.dataSize = 2500;
  ChunkSink sink;
  std::ostream out(&sink);
  EXPECT_EQ(accessor.toStream(out, 10, -1, -1), 2500);
  // 2500 bytes are two full chunks of 1024 and a rest of 452.
  EXPECT_EQ(sink.writes, (std::vector<std::streamsize>{1024, 1024, 452}));
  // The first 10 bytes are the gap in front of the destination offset and are skipped in the
  // comparison.
  EXPECT_EQ(sink.bytes.substr(10), bytesOf(3000).substr(100, 2500));
  EXPECT_EQ(loggedMessages(), Messages{});
}

// An explicit size of 0 is a successful copy of nothing. When the accessor's own size is a
// negative code, that code is handed back as the result.
TEST_F(StreamAccessorTest, CopyOfNothingWritesNothing) {
  std::istringstream source(bytesOf(10));
  TestAccessor accessor(&source, 0, false);
  std::ostringstream out;
  EXPECT_EQ(accessor.toStream(out, 0, 0, 0), 0);
  accessor.dataSize = kStreamInvalid;
  EXPECT_EQ(accessor.toStream(out, 0, 0, -1), kStreamInvalid);
  EXPECT_EQ(out.str(), "");
}

// One range to refuse: the accessor's own offset, the source offset passed to the copy, where -1
// selects the own offset, and the size.
struct RangeCase {
  const char* name;
  int32_t offset;
  int32_t sourceOffset;
  int32_t size;
};

class CopyRangeTest : public StreamAccessorTest, public ::testing::WithParamInterface<RangeCase> {};

// Stored offsets and sizes are outside input: a range that leaves the
// source is refused whole, before anything is written or allocated.
TEST_P(CopyRangeTest, ARangeOutsideTheSourceIsRefused) {
  std::istringstream source(bytesOf(2048));
  TestAccessor accessor(&source, GetParam().offset, false);
  std::ostringstream out;
  EXPECT_EQ(accessor.toStream(out, 0, GetParam().sourceOffset, GetParam().size), kStreamBeyondLimit);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(loggedMessages(),
            Messages{"TestAccessor::toStream:  attempted to access a stream beyond its limit."});
}

// The source has 2048 bytes, so 1500 plus 1000 ends at 2500. In "hugeOffset" the end, 0x7FFFFFF0
// plus 0x20, is larger than a signed 32-bit number can hold, so a sum made in 32 bits would not
// show it as too far. In "negativeOwnOffset" the -1 picks the accessor's own offset of -4.
INSTANTIATE_TEST_SUITE_P(Ranges, CopyRangeTest,
                         ::testing::Values(RangeCase{"pastTheEnd", 0, 1500, 1000},
                                           RangeCase{"hugeSize", 0, 0, 0x7FFFFFFF},
                                           RangeCase{"hugeOffset", 0, 0x7FFFFFF0, 0x20},
                                           RangeCase{"negativeOwnOffset", -4, -1, 8}),
                         qeltest::CaseName());

struct DestinationCase {
  const char* name;
  std::ios::iostate state;
  int32_t result;
};

class CopyDestinationTest : public StreamAccessorTest,
                            public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(CopyDestinationTest, AFailedWriteIsAnsweredWithoutAMessage) {
  std::istringstream source(bytesOf(16));
  TestAccessor accessor(&source, 0, false);
  std::ostringstream out;
  // The destination is put into its failed state before the copy, while the source is fine, so the
  // code returned describes the destination.
  out.setstate(GetParam().state);
  EXPECT_EQ(accessor.toStream(out, 0, 0, 16), GetParam().result);
  EXPECT_EQ(loggedMessages(), Messages{});
}

// A destination at its end is told apart from one that is broken, although neither accepts the
// bytes.
INSTANTIATE_TEST_SUITE_P(States, CopyDestinationTest,
                         ::testing::Values(DestinationCase{"failed", std::ios::badbit, kStreamWriteFailed},
                                           DestinationCase{"atItsEnd", std::ios::eofbit | std::ios::failbit,
                                                           kStreamBeyondLimit}),
                         qeltest::CaseName());

TEST_F(StreamAccessorTest, CopyFromAStreamThatCannotBeReadIsReported) {
  // An output stream can be bound like any other; that it cannot be read shows when the copy tries
  // to.
  std::ostringstream source;
  TestAccessor accessor(&source, 0, false);
  std::ostringstream out;
  EXPECT_EQ(accessor.toStream(out, 0, 0, 4), kStreamNotReadable);
  EXPECT_EQ(loggedMessages(),
            Messages{"TestAccessor::toStream:  stream being accessed is not open for reading."});

  TestAccessor unbound;
  EXPECT_EQ(unbound.toStream(out, 0, 0, 4), kStreamNoStream);
  // The log is not emptied by reading it, so the message from the first copy is still the one
  // entry.
  EXPECT_EQ(loggedMessages().size(), 1u);
}

// One stream state and the answer expected for it. The message is given without the class and
// method prefix, which the test puts in front.
struct ReportCase {
  const char* name;
  // A function rather than a stream, since rows are copied into the test parameters and every run
  // needs a new stream for its accessor to own and delete.
  std::function<std::ios*()> make;
  std::ios::iostate state;
  int32_t access;
  int32_t code;
  const char* message;
};

class ReportTest : public StreamAccessorTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, TheStateGivesTheCodeAndTheMessage) {
  const ReportCase& c = GetParam();
  TestAccessor accessor(c.make(), 0, true);
  // The state is set after binding and read back at the end, which shows that reporting an error
  // leaves the stream's state alone.
  accessor.streamPtr()->stream()->setstate(c.state);
  EXPECT_EQ(accessor.reportStreamError(c.access, "getParam"), c.code);
  EXPECT_EQ(loggedMessages(), Messages{std::string("TestAccessor::getParam:  ") + c.message});
  EXPECT_EQ(accessor.streamPtr()->stream()->rdstate(), c.state);
}

// Returned as the common base, the pointer no longer says which directions the stream supports;
// that has to be found out from the object.
std::ios* both() { return StreamPtr::newStream<std::stringstream>(); }
std::ios* inputOnly() { return StreamPtr::newStream<std::istringstream>(); }
std::ios* outputOnly() { return StreamPtr::newStream<std::ostringstream>(); }

// The pair of bits a standard stream sets when a read runs past its end.
constexpr auto kEnd = std::ios::eofbit | std::ios::failbit;
constexpr auto kBad = std::ios::badbit;
constexpr auto kGood = std::ios::goodbit;
constexpr auto kRead = StreamAccessor::kRead;
constexpr auto kWrite = StreamAccessor::kWrite;

// The end of the stream wins over other failures: "badAtTheEnd" also has the bad bit set and names
// no access, yet gives -10. An access of 3 counts as neither reading nor writing and gets the
// general -1. Codes are written as numbers, so renumbering the constants fails here.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(
        ReportCase{"readAtTheEnd", both, kEnd, kRead, -10, "attempted to access a stream beyond its limit."},
        ReportCase{"writeAtTheEnd", both, kEnd, kWrite, -10,
                   "attempted to access a stream beyond its limit."},
        ReportCase{"badAtTheEnd", both, kBad | std::ios::eofbit, 0, -10,
                   "attempted to access a stream beyond its limit."},
        ReportCase{"readNotInput", outputOnly, kGood, kRead, -15,
                   "stream being accessed is not open for reading."},
        ReportCase{"readFailed", inputOnly, kBad, kRead, -12, "could not read from stream."},
        ReportCase{"readFailBit", both, std::ios::failbit, kRead, -12, "could not read from stream."},
        ReportCase{"writeNotOutput", inputOnly, kGood, kWrite, -16,
                   "stream being accessed is not open for writing."},
        ReportCase{"writeFailed", outputOnly, kBad, kWrite, -13, "could not write to stream."},
        ReportCase{"readGood", both, kGood, kRead, -1, "Unknown error occurred on a stream."},
        ReportCase{"neitherFailed", both, kBad, 3, -1, "Unknown error occurred on a stream."}),
    qeltest::CaseName());

// Being unbound is answered by the code alone. No call here may log, reports included.
TEST_F(StreamAccessorTest, AnUnboundAccessorReportsNoStreamAndLogsNothing) {
  TestAccessor accessor;
  EXPECT_EQ(accessor.reportStreamError(StreamAccessor::kRead, "getParam"), kStreamNoStream);
  uint8_t byte = 0;
  EXPECT_EQ(accessor.readAt(0, &byte, 1), kStreamNoStream);
  EXPECT_EQ(accessor.streamSize(), kStreamNoStream);
  EXPECT_EQ(loggedMessages(), Messages{});
}

TEST_F(StreamAccessorTest, AReadPastTheEndIsReportedAndDoesNotFailTheNextRead) {
  std::istringstream stream(bytesOf(32));
  TestAccessor failing(&stream, 28, false);
  TestAccessor other(&stream, 0, false);
  uint32_t value = 0;
  // Four bytes from position 30 would end at 34, beyond the 32 the stream has.
  EXPECT_EQ(failing.readAt(failing.offset() + 2, &value, 4), kStreamBeyondLimit);
  // The report works from the state the failed read left behind, so that read must not clean up
  // after itself.
  EXPECT_EQ(failing.reportStreamError(StreamAccessor::kRead, "fromStream"), kStreamBeyondLimit);
  // Both accessors use one stream, and its error bits are still set. A read has to clear them
  // before it seeks, or one failure would block every later read.
  EXPECT_EQ(other.readAt(8, &value, 4), 4);
  uint32_t expected = 0;
  std::memcpy(&expected, bytesOf(12).data() + 8, 4);
  EXPECT_EQ(value, expected);
  EXPECT_EQ(loggedMessages(),
            Messages{"TestAccessor::fromStream:  attempted to access a stream beyond its limit."});
}

TEST_F(StreamAccessorTest, ACopyIsNotFailedByAnEarlierFailedRead) {
  std::istringstream stream(bytesOf(64));
  TestAccessor accessor(&stream, 0, false);
  uint8_t byte = 0;
  EXPECT_EQ(accessor.readAt(100, &byte, 1), kStreamBeyondLimit);
  std::ostringstream out;
  // The copy must clear the state left by the failed read as well. From offset 16 the remaining 48
  // of 64 bytes are copied.
  EXPECT_EQ(accessor.toStream(out, 0, 16, 48), 48);
  EXPECT_EQ(out.str(), bytesOf(64).substr(16));
}

TEST_F(StreamAccessorTest, ShutDownDeletesBoundHoldersAndUnbindsTheirAccessors) {
  bool deleted = false;
  auto accessor = std::make_unique<TestAccessor>(StreamPtr::newStream<TrackedStream>(&deleted), 0, true);
  TestAccessor borrower(*accessor);
  // Shutting down does not wait for references to run out: the holder goes while two accessors are
  // still bound to it.
  StreamAccessor::initStreamTable(false);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(accessor->streamPtr(), nullptr);
  EXPECT_EQ(accessor->reportStreamError(StreamAccessor::kRead, "getParam"), kStreamNoStream);
  // Destroying an accessor after the shut-down must not release the deleted holder again; having
  // been unbound, it has nothing left to release.
  accessor.reset();

  StreamAccessor::initStreamTable(true);
  std::stringstream stream;
  // An accessor that outlived the old table can be bound again, and the new holder starts with one
  // reference.
  borrower.setStream(&stream, 0, false);
  EXPECT_EQ(borrower.streamPtr()->count(), 1);
  EXPECT_EQ(StreamTable::entryCount(), 1);
}

TEST_F(StreamAccessorTest, BindingBeforeStartUpMakesTheTable) {
  // The fixture has already started the library, so the table is taken down first to reach the
  // state before start-up.
  StreamAccessor::initStreamTable(false);
  std::stringstream stream;
  TestAccessor accessor(&stream, 0, false);
  EXPECT_NE(accessor.streamPtr(), nullptr);
  EXPECT_EQ(StreamTable::entryCount(), 1);
  // Start-up finds the table that the binding made and keeps it, entry included. A new table would
  // lose track of the bound stream.
  StreamAccessor::initStreamTable(true);
  EXPECT_EQ(StreamTable::entryCount(), 1);
}

// Heap blocks share the upper half of their addresses and are aligned, so
// the table must mix every bit to spread them over its buckets.
TEST(StreamTableHash, AddressesSpreadOverTheBuckets) {
  // The strides imitate small aligned blocks and whole pages. In the first run the lowest 4 bits
  // of the addresses are equal, in the second the lowest 12.
  for (const uint64_t stride : {uint64_t(16), uint64_t(4096)}) {
    std::set<uint32_t> buckets;
    for (uint64_t i = 0; i < StreamTable::kBuckets; ++i) {
      // The address is made up and is used just as a number. The hash takes a pointer to the key,
      // hence the address of the local variable.
      std::ios* address = reinterpret_cast<std::ios*>(uintptr_t(0x00007F3A12340000ull + i * stride));
      // Masking picks a valid bucket as long as the number of buckets is a power of two.
      buckets.insert(StreamTable::hash(&address) & (StreamTable::kBuckets - 1));
    }
    // There are as many addresses as buckets. An even random spread would reach about 63 percent
    // of them, so asking for more than half leaves room for chance but not for clustering.
    EXPECT_GT(buckets.size(), size_t(StreamTable::kBuckets / 2)) << "stride " << stride;
  }
}

}  // namespace
