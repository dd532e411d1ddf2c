/*
 * Checks the holder that wraps one stream: the input and output views it finds, its count, whether
 * it deletes the stream, and how it opens files by name and mode. The holders here are locals
 * built directly instead of through the stream table, so their lifetime is the enclosing scope and
 * the count stays at 0 unless a test changes it. Later tests cover positioned reads, the size
 * query and the guard that locks a stream for reading, with the error state that each leaves or
 * clears.
 */
#include "paramtree/StreamPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "base/BinaryIO.h"
#include "base/FileStream.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace {

using qeltest::bytesOf;
using qeltest::TrackedStream;

class StreamPtrTest : public qeltest::StreamLibrary {};

TLabel libraryPath(const std::filesystem::path& path) { return TLabel(path.u16string().c_str()); }

// The stream comes from a function because the case values are built before the fixture's set-up
// has run. The call in the test body gives each run a new stream for the holder to delete.
struct KindCase {
  const char* name;
  std::function<std::ios*()> make;
  bool input;
  bool output;
};

class StreamKindTest : public StreamPtrTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(StreamKindTest, ReportsWhatTheStreamCanDo) {
  std::ios* stream = GetParam().make();
  {
    StreamPtr holder(stream, true);
    EXPECT_EQ(holder.stream(), stream);
    EXPECT_EQ(holder.isInput(), GetParam().input);
    EXPECT_EQ(holder.isOutput(), GetParam().output);
    EXPECT_EQ(holder.istream() != nullptr, GetParam().input);
    EXPECT_EQ(holder.ostream() != nullptr, GetParam().output);
    // The holder is told to own the stream in all four cases, but with a null stream it must
    // report that it owns nothing.
    EXPECT_EQ(holder.owns(), stream != nullptr);
    // Building a holder takes no reference; the count starts at 0 and moves only through addRef
    // and release.
    EXPECT_EQ(holder.count(), 0);
    EXPECT_EQ(holder.fileName().data(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamKindTest,
    ::testing::Values(
        KindCase{"input", [] { return StreamPtr::newStream<std::istringstream>("ab"); }, true, false},
        KindCase{"output", [] { return StreamPtr::newStream<std::ostringstream>(); }, false, true},
        KindCase{"both", [] { return StreamPtr::newStream<std::stringstream>(); }, true, true},
        KindCase{"none", []() -> std::ios* { return nullptr; }, false, false}),
    qeltest::CaseName());

// A stream type whose stream part does not start the object.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
// With Tagged as the first base, the address of the std::ios part differs from that of the whole
// object. A view found by reusing the offsets of another stream type would point to the wrong
// place.
struct TaggedStream final : Tagged, std::stringstream {};
struct TaggedInput final : Tagged, std::istringstream {};

// Holders of streams of one type, and of types met one after another, each
// find the views of their own stream.
TEST_F(StreamPtrTest, EachHolderHasTheViewsOfItsOwnStream) {
  using Make = std::function<std::ios*()>;
  const Make makers[] = {
      [] { return StreamPtr::newStream<std::stringstream>(); },
      [] { return StreamPtr::newStream<std::istringstream>("ab"); },
      [] { return StreamPtr::newStream<std::ostringstream>(); },
      [] { return StreamPtr::newStream<QELbase::InFile>(); },
      [] { return StreamPtr::newStream<TaggedStream>(); },
      [] { return StreamPtr::newStream<TaggedInput>(); },
  };
  // The order repeats a type at once (0, 0), changes to another and returns to earlier ones, so a
  // view remembered from the previous type would show up as a mismatch. The dynamic_cast results
  // serve as the reference.
  for (const size_t kind : {0, 0, 1, 1, 0, 2, 3, 3, 4, 4, 5, 4, 2, 5, 5, 3, 1}) {
    SCOPED_TRACE(kind);
    std::ios* stream = makers[kind]();
    StreamPtr holder(stream, true);
    EXPECT_EQ(holder.istream(), dynamic_cast<std::istream*>(stream));
    EXPECT_EQ(holder.ostream(), dynamic_cast<std::ostream*>(stream));
    EXPECT_EQ(holder.isInput(), holder.istream() != nullptr);
    EXPECT_EQ(holder.isOutput(), holder.ostream() != nullptr);
  }
}

TEST_F(StreamPtrTest, CountChangesOneAtATime) {
  std::stringstream stream;
  StreamPtr holder(&stream, false);
  // Both calls return the count after the change. Reaching 0 must not destroy the holder, which is
  // a local here and is destroyed at the end of the test.
  EXPECT_EQ(holder.addRef(), 1);
  EXPECT_EQ(holder.addRef(), 2);
  EXPECT_EQ(holder.count(), 2);
  EXPECT_EQ(holder.release(), 1);
  EXPECT_EQ(holder.release(), 0);
}

TEST_F(StreamPtrTest, DeletesOnlyAnOwnedStream) {
  bool ownedGone = false;
  bool borrowedGone = false;
  // This stream is lent to its holder, so it outlives it and the test has to delete it through
  // deleteStream, the counterpart of newStream.
  TrackedStream* borrowed = StreamPtr::newStream<TrackedStream>(&borrowedGone);
  { StreamPtr holder(StreamPtr::newStream<TrackedStream>(&ownedGone), true); }
  { StreamPtr holder(borrowed, false); }
  EXPECT_TRUE(ownedGone);
  EXPECT_FALSE(borrowedGone);
  StreamPtr::deleteStream(borrowed);
  EXPECT_TRUE(borrowedGone);
}

TEST_F(StreamPtrTest, HolderWordIsOnlyStored) {
  StreamPtr holder(nullptr, false);
  holder.setHolderWord(0x1234);
  EXPECT_EQ(holder.holderWord(), 0x1234u);
}

// With exists set, four known bytes are written before the holder opens the file. The failed field
// is compared only when the mode yields a stream at all.
struct ModeCase {
  const char* name;
  std::ios_base::openmode mode;
  bool exists;
  bool hasStream;
  bool input;
  bool output;
  bool failed;
};

class FileModeTest : public StreamPtrTest, public ::testing::WithParamInterface<ModeCase> {};

// A mode opens the matching file stream, shared with other users of the
// file; only an output mode without input empties it.
TEST_P(FileModeTest, OpensTheStreamThatTheModeAsksFor) {
  const ModeCase& c = GetParam();
  qeltest::TempDir dir;
  const auto file = dir / "content.qel";
  if (c.exists) qeltest::writeFileBytes(file, {1, 2, 3, 4});
  {
    // The inner scope ends the holder, and with it the owned file stream, before the file's bytes
    // are read back below.
    StreamPtr holder(libraryPath(file), c.mode);
    EXPECT_EQ(holder.stream() != nullptr, c.hasStream);
    EXPECT_EQ(holder.owns(), c.hasStream);
    EXPECT_EQ(holder.isInput(), c.input);
    EXPECT_EQ(holder.isOutput(), c.output);
    if (holder.stream()) {
      EXPECT_EQ(holder.stream()->fail(), c.failed);
    }
    EXPECT_TRUE(holder.fileName() == TLabelArg(libraryPath(file)));
    if (c.exists && c.input) {
      uint8_t bytes[4] = {};
      EXPECT_EQ(holder.readAt(0, bytes, 4), 4);
      EXPECT_EQ(bytes[3], 4);
    }
  }
  if (c.exists && c.input) {
    EXPECT_EQ(qeltest::readFileBytes(file), (std::vector<uint8_t>{1, 2, 3, 4}));
  }
}

constexpr auto kIn = std::ios::in | std::ios::binary;
constexpr auto kOut = std::ios::out | std::ios::binary;

// A mode with neither direction gives no stream, even though the file exists. A missing file
// opened for input still gives an owned input stream, but a failed one, so callers have to look at
// fail() and not only for null. Output alone creates the missing file and does not fail.
INSTANTIATE_TEST_SUITE_P(Modes, FileModeTest,
                         ::testing::Values(ModeCase{"input", kIn, true, true, true, false, false},
                                           ModeCase{"inputOutput", kIn | kOut, true, true, true, true, false},
                                           ModeCase{"output", kOut, false, true, false, true, false},
                                           ModeCase{"neither", std::ios::binary, true, false, false, false,
                                                    false},
                                           ModeCase{"missingFile", kIn, false, true, true, false, true}),
                         qeltest::CaseName());

// One object's read past the end must not fail the next object's read of
// the same stream.
TEST_F(StreamPtrTest, ReadAtClearsTheFailureOfAnEarlierRead) {
  std::istringstream stream(bytesOf(16));
  StreamPtr holder(&stream, false);
  uint8_t buffer[8] = {};
  // Eight bytes from 12 would end at 20, past the 16 there are, so the read sets both failbit and
  // eofbit. Without a clear, the next seek and read would fail as well.
  EXPECT_EQ(holder.readAt(12, buffer, 8), kStreamBeyondLimit);
  EXPECT_TRUE(stream.fail() && stream.eof());
  EXPECT_EQ(holder.readAt(4, buffer, 8), 8);
  // Each byte of the pattern depends only on its index, so bytes 4 to 11 of a shorter pattern
  // match those of the stream.
  EXPECT_EQ(std::memcmp(buffer, bytesOf(12).data() + 4, 8), 0);
}

TEST_F(StreamPtrTest, ReadAtAndSizeRefuseAStreamThatCannotBeRead) {
  std::ostringstream stream;
  StreamPtr holder(&stream, false);
  uint8_t byte = 0;
  EXPECT_EQ(holder.readAt(0, &byte, 1), kStreamNotReadable);
  EXPECT_EQ(holder.byteSize(), kStreamNotReadable);
}

TEST_F(StreamPtrTest, ByteSizeIsTheWholeStream) {
  std::istringstream stream(bytesOf(300));
  StreamPtr holder(&stream, false);
  uint8_t byte = 0;
  // The read past the end leaves the stream failed on purpose: the size query must get over that
  // state and still answer 300.
  EXPECT_EQ(holder.readAt(400, &byte, 1), kStreamBeyondLimit);
  EXPECT_EQ(holder.byteSize(), 300);
}

// A buffer that cannot seek, as a pipe's cannot.
class UnseekableBuffer final : public std::stringbuf {
 public:
  UnseekableBuffer() : std::stringbuf(bytesOf(8)) {}

 protected:
  // Returning -1 is how a stream buffer reports that seeking failed. The eight bytes themselves
  // stay readable, so only the position query goes wrong.
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
};

// The failed size query leaves the stream failed, so that the report
// afterwards names a failed read.
TEST_F(StreamPtrTest, AStreamThatCannotSeekHasNoSizeAndIsLeftFailed) {
  UnseekableBuffer buffer;
  std::istream stream(&buffer);
  StreamPtr holder(&stream, false);
  EXPECT_EQ(holder.byteSize(), kStreamReadFailed);
  EXPECT_TRUE(stream.fail());
  EXPECT_FALSE(stream.eof());
  // A stream without a buffer carries badbit from the start, and clear() sets it again, so no
  // clearing can make it usable. The size query must return the same error here.
  std::istream unbuffered(nullptr);
  StreamPtr none(&unbuffered, false);
  EXPECT_EQ(none.byteSize(), kStreamReadFailed);
}

struct NameCase {
  const char* name;
  std::u16string file;
};

class FileNameTest : public StreamPtrTest, public ::testing::WithParamInterface<NameCase> {};

// A file opened for reading by its library name (backslashes, any script)
// reads the bytes of the file of that name.
TEST_P(FileNameTest, AnInputFileIsOpenedByItsName) {
  qeltest::TempDir dir;
  const std::filesystem::path file = dir.path() / std::filesystem::path(GetParam().file);
  std::filesystem::create_directories(file.parent_path());
  qeltest::writeFileBytes(file, {9, 8, 7, 6});
  std::u16string name = file.u16string();
  // Turns every separator of the path into a backslash, those of the temporary directory included.
  // The holder has to map them back where the system separates with slashes, or the open fails.
  std::replace(name.begin(), name.end(), u'/', u'\\');
  StreamPtr holder(TLabel(name.c_str()), std::ios::in | std::ios::binary);
  ASSERT_FALSE(holder.stream()->fail());
  uint8_t bytes[4] = {};
  EXPECT_EQ(holder.readAt(0, bytes, 4), 4);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(bytes[3], 6);
  EXPECT_EQ(holder.byteSize(), 4);
}

// The emoji names need surrogate pairs in UTF-16, so a conversion that takes one unit at a time
// would spoil them. In the long case é takes two bytes in UTF-8, which makes the file name 120 * 2
// + 4 = 244 bytes, still below the usual limit of 255 for one name.
const NameCase kNameCases[] = {
    {"plain", u"content.qel"},
    {"nested", u"a/b/content.qel"},
    {"cyrillic", u"Данные/файл.qel"},
    {"japanese", u"資料/内容.qel"},
    {"outsideTheBasicPlane", u"\U0001F600/\U0001F4C1 content.qel"},
    {"latin", u"café/ñandú.qel"},
#ifndef _WIN32
    // Longer than the short names converted on the stack.
    {"long", std::u16string(200, u'd') + u"/" + std::u16string(120, u'\u00E9') + u".qel"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, FileNameTest, ::testing::ValuesIn(kNameCases), qeltest::CaseName());

TEST_F(StreamPtrTest, ReadGuardHoldsTheLockOverAClearedStream) {
  std::istringstream input(bytesOf(4));
  // A failure left by an earlier user is imitated here; the guard must clear it before handing out
  // the stream.
  input.setstate(std::ios::failbit);
  StreamPtr readable(&input, false);
  {
    StreamReadGuard guard(&readable);
    EXPECT_EQ(guard.stream(), &input);
    EXPECT_FALSE(input.fail());
    EXPECT_TRUE(QELbase::Synch::isLockedByMe(StreamPtr::kLockOrder));
  }
  // The lock goes with the guard's scope, so a guard must live as long as the stream taken from it
  // is in use.
  EXPECT_FALSE(QELbase::Synch::isLockedByMe(StreamPtr::kLockOrder));

  std::ostringstream output;
  StreamPtr writable(&output, false);
  // Both an output-only stream and a null holder give a null stream, which callers must check
  // before reading. Each guard is a temporary that ends with its own statement.
  EXPECT_EQ(StreamReadGuard(&writable).stream(), nullptr);
  EXPECT_EQ(StreamReadGuard(nullptr).stream(), nullptr);
}

}  // namespace
