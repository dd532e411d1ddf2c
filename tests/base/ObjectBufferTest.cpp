/*
 * Checks the helpers that move objects between text, memory streams and raw buffers. Blob and Word
 * are small Param classes whose size, bytes or text the tests set, and which record the arguments
 * they were given. Reading from a buffer needs a factory for the type code, so the ObjectBuffer
 * fixture registers blobFactory for the length of one test. Buffers that objectToBuffer allocates
 * are freed with QELbase::release, and objects read back are freed with QELbase::destroy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/ObjectBuffer.h"
#include "base/TLabel.h"
#include "base/Types.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBlobCode = 90017;
constexpr uint32_t kBodySize = 10;

// A value whose body is ten bytes; size and writing can be made to fail.
class Blob final : public QELapi::Param, public QELbase::Allocated {
 public:
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Blob");
    return name;
  }
  QELapi::Param* clone() const override { return QEL_NEW Blob(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t code) override {
    // Kept so that a test can see which type code reached the object.
    storedCode = code;
    return QELbase::readBlock(in, offset, body, kBodySize, 1);
  }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return sizeResult; }
  int32_t toStream(std::ostream& out, int32_t offset) const override {
    // A negative writeResult is returned with no body written, so a test can fail the write after
    // size() has already succeeded.
    return writeResult < 0 ? writeResult : QELbase::writeBlock(out, offset, body, kBodySize, 1);
  }
  uint32_t typeCode() const override { return kBlobCode; }

  uint8_t body[kBodySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  int32_t sizeResult = kBodySize;
  int32_t writeResult = 0;
  uint32_t storedCode = 0;
};

// Null for other codes is what lets the read tests reach kStreamNoClass with code 90018.
QELapi::Param* blobFactory(int32_t code) { return code == int32_t(kBlobCode) ? QEL_NEW Blob : nullptr; }

// The bytes come out in the machine's own order; on a little-endian machine word(14) is 14, 0, 0,
// 0.
Bytes word(uint32_t value) {
  Bytes out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kBody = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// A value whose text form is a word; reading takes one integer.
class Word final : public QELapi::Param, public QELbase::Allocated {
 public:
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Word");
    return name;
  }
  QELapi::Param* clone() const override { return QEL_NEW Word(*this); }
  bool readText(QELapi::Creator& creator) override {
    QELbase::Creator* own = QELbase::Creator::fromApi(creator);
    return own && own->readInteger(value, false);
  }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return kStreamInvalid; }
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override {
    out << text;
    seenIndent = indent;
    seenOptions = options;
  }
  int32_t size() const override { return 0; }
  int32_t toStream(std::ostream&, int32_t) const override { return kStreamInvalid; }
  uint32_t typeCode() const override { return 90018; }

  std::string text;
  int32_t value = 0;
  mutable int32_t seenIndent = -1;
  // Starts as a non-null marker, just as seenIndent starts at -1, so a test can tell a null that
  // was passed in from a call that never came. It must not be dereferenced.
  mutable QELapi::PrintOptions* seenOptions = reinterpret_cast<QELapi::PrintOptions*>(1);
};

// Reads up to the terminating zero, so a comparison through it also checks where the text ends.
std::string narrowText(const TLabel& label) { return std::string(static_cast<const char*>(label.data())); }

TEST(ObjectText, ReadsTheTextFormFromAStringOfEitherWidth) {
  Word word;
  EXPECT_TRUE(QELbase::objectFromText(&word, "  -42 # comment"));
  EXPECT_EQ(word.value, -42);
  EXPECT_TRUE(QELbase::objectFromText(&word, u"17"));
  EXPECT_EQ(word.value, 17);
  EXPECT_FALSE(QELbase::objectFromText(&word, "word"));
  EXPECT_FALSE(QELbase::objectFromText(&word, TLabelArg()));
}

TEST(ObjectText, AnEmptyStringGetsAnEightBitBufferOf256) {
  Word word;
  word.text = "hello";
  TLabel text;
  EXPECT_EQ(QELbase::objectToText(&word, text, 0), 5);
  EXPECT_EQ(text.encoding(), QELapi::kNarrow);
  EXPECT_EQ(text.capacity(), 256u);
  EXPECT_EQ(narrowText(text), "hello");
  EXPECT_EQ(word.seenIndent, 0);
  EXPECT_EQ(word.seenOptions, nullptr);
}

TEST(ObjectText, WritesAtTheOffsetOfALargeEnoughString) {
  Word word;
  word.text = "XY";
  TLabel text;
  text.reserveNarrow(300, false);
  text.assign("abcdefgh");
  // Offset 3 keeps "abc", the two new characters follow, and the terminator cuts off the rest of
  // the old text. The result counts only the new characters.
  EXPECT_EQ(QELbase::objectToText(&word, text, 3), 2);
  EXPECT_EQ(text.capacity(), 300u);
  EXPECT_EQ(narrowText(text), "abcXY");

  TLabel wide(u"wide text");
  // A wide string is not kept: it becomes an 8-bit buffer of 256 + 2 = 258, and the two places
  // before the offset hold blanks instead of the old text.
  EXPECT_EQ(QELbase::objectToText(&word, wide, 2), 2);
  EXPECT_EQ(wide.encoding(), QELapi::kNarrow);
  EXPECT_EQ(wide.capacity(), 258u);
  EXPECT_EQ(narrowText(wide), "  XY");
}

TEST(ObjectText, LongTextIsCutAndTerminated) {
  Word word;
  word.text = std::string(300, 'z');
  TLabel text;
  // A buffer of 256 holds 255 characters and the terminator, so the last 45 of the 300 are
  // dropped.
  EXPECT_EQ(QELbase::objectToText(&word, text, 0), 255);
  EXPECT_EQ(narrowText(text), std::string(255, 'z'));
  // The capacity of 256 is too small for offset 10, so it becomes 256 + 10 = 266, and the ten
  // places in front are blanks, not the earlier letters.
  EXPECT_EQ(QELbase::objectToText(&word, text, 10), 255);
  EXPECT_EQ(text.capacity(), 266u);
  EXPECT_EQ(narrowText(text), std::string(10, ' ') + std::string(255, 'z'));
  EXPECT_EQ(QELbase::objectToText(&word, text, -1), 0);
}

TEST(MemoryStream, InputStreamReadsACopyFromTheStart) {
  char bytes[] = "abcdef";
  std::istream* in = QELbase::newInputStream(bytes, 6);
  ASSERT_NE(in, nullptr);
  // Changing the source after the stream is made shows that the stream reads its own copy.
  bytes[0] = 'X';
  std::string text(6, '\0');
  in->read(text.data(), 6);
  EXPECT_EQ(text, "abcdef");
  // Reading exactly six bytes does not set end-of-file; only this attempt to read past them does.
  in->get();
  EXPECT_TRUE(in->eof());
  QELbase::deleteStream(in);
  QELbase::deleteStream(static_cast<std::istream*>(nullptr));
}

TEST(MemoryStream, OutputStreamOverwritesFromTheStartAndGrows) {
  const char initial[] = "abcdef";
  std::ostream* out = QELbase::newOutputStream(initial, 6);
  ASSERT_NE(out, nullptr);
  out->write("XY", 2);
  char copy[6] = {};
  // Besides copying, this deletes the stream and sets the variable to null. The four bytes that
  // were not overwritten keep their initial values.
  QELbase::copyOutAndDelete(out, copy, 6);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(std::string(copy, 6), "XYcdef");

  out = QELbase::newOutputStream(initial, 2);
  out->write("12345", 5);
  char longer[8] = "-------";
  // The stream began with 2 bytes and grew to 5, so a request for 7 copies 5 and leaves the last
  // two dashes alone.
  QELbase::copyOutAndDelete(out, longer, 7);
  EXPECT_EQ(std::string(longer, 7), "12345--");
}

TEST(MemoryStream, EmptyAndInvalidSources) {
  // A null source is accepted with length 0 and gives an empty stream, while a negative length, or
  // null with length 4, gives no stream.
  std::istream* empty = QELbase::newInputStream(nullptr, 0);
  ASSERT_NE(empty, nullptr);
  empty->get();
  EXPECT_TRUE(empty->eof());
  QELbase::deleteStream(empty);
  EXPECT_EQ(QELbase::newInputStream("abc", -1), nullptr);
  EXPECT_EQ(QELbase::newOutputStream(nullptr, 4), nullptr);
}

class ObjectBuffer : public ::testing::Test {
 protected:
  void SetUp() override { QELbase::Types::registerFactory(&blobFactory, true); }
  void TearDown() override { QELbase::Types::registerFactory(&blobFactory, false); }
};

struct LayoutCase {
  bool typeWord;
  bool lengthWord;
  Bytes expected;
};

// The parameter comes through WithParamInterface because ObjectBuffer already derives from
// testing::Test; TestWithParam would add a second Test base.
class ObjectBufferLayout : public ObjectBuffer, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ObjectBufferLayout, WritesTheWordsInFrontOfTheBody) {
  const LayoutCase& c = GetParam();
  Blob blob;
  void* buffer = nullptr;
  // With a null buffer and a limit of 0 the function allocates the buffer itself, and the caller
  // must release it.
  const int32_t written = QELbase::objectToBuffer(&blob, buffer, 0, c.typeWord, c.lengthWord);
  ASSERT_EQ(written, int32_t(c.expected.size()));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + written), c.expected);
  QELbase::release(buffer);
}

// The length word does not count itself: it is 4 + 10 = 14 with a type word and 10 without one.
// The whole forms take 18, 14, 14 and 10 bytes.
INSTANTIATE_TEST_SUITE_P(ObjectBufferWords, ObjectBufferLayout,
                         ::testing::Values(LayoutCase{true, true, concat({word(14), word(kBlobCode), kBody})},
                                           LayoutCase{false, true, concat({word(10), kBody})},
                                           LayoutCase{true, false, concat({word(kBlobCode), kBody})},
                                           LayoutCase{false, false, kBody}));

TEST_F(ObjectBuffer, CallersBufferMustHoldTheWholeForm) {
  Blob blob;
  Bytes small(17, 0xEE);
  void* buffer = small.data();
  // The full form needs 4 + 4 + 10 = 18 bytes, so 17 is refused before anything is written, as the
  // untouched 0xEE fill shows.
  EXPECT_EQ(QELbase::objectToBuffer(&blob, buffer, 17, true, true), kStreamBeyondLimit);
  EXPECT_EQ(small, Bytes(17, 0xEE));

  Bytes exact(18, 0xEE);
  buffer = exact.data();
  EXPECT_EQ(QELbase::objectToBuffer(&blob, buffer, 18, true, true), 18);
  EXPECT_EQ(buffer, exact.data());
  EXPECT_EQ(exact, concat({word(14), word(kBlobCode), kBody}));
}

TEST_F(ObjectBuffer, FailuresGiveTheirCodeAndFreeAnAllocatedBuffer) {
  Blob blob;
  blob.sizeResult = kStreamInvalid;
  void* buffer = nullptr;
  EXPECT_EQ(QELbase::objectToBuffer(&blob, buffer, 0, true, true), kStreamInvalid);
  EXPECT_EQ(buffer, nullptr);

  blob.sizeResult = kBodySize;
  blob.writeResult = kStreamWriteFailed;
  EXPECT_EQ(QELbase::objectToBuffer(&blob, buffer, 0, true, true), kStreamWriteFailed);
  EXPECT_EQ(buffer, nullptr);

  Bytes own(18, 0);
  buffer = own.data();
  // On failure a caller's own buffer keeps its pointer; only a buffer that the function allocated
  // is freed and set to null.
  EXPECT_EQ(QELbase::objectToBuffer(&blob, buffer, 18, true, false), kStreamWriteFailed);
  EXPECT_EQ(buffer, own.data());
  // The words before the failing body are copied back.
  EXPECT_EQ(Bytes(own.begin(), own.begin() + 4), word(kBlobCode));
}

TEST_F(ObjectBuffer, ReadsTheTypeWordOrTheGivenCode) {
  const Bytes typed = concat({word(kBlobCode), kBody});
  QELapi::Param* object = nullptr;
  // A code of 0 means that the type is read from the first four bytes, giving 4 + 10 = 14 bytes
  // used. With a given code the bytes start at the body, and 10 are used.
  EXPECT_EQ(QELbase::objectFromBuffer(object, typed.data(), int32_t(typed.size()), 0), 14);
  ASSERT_NE(object, nullptr);
  auto* blob = static_cast<Blob*>(object);
  EXPECT_EQ(Bytes(blob->body, blob->body + kBodySize), kBody);
  EXPECT_EQ(blob->storedCode, kBlobCode);
  QELbase::destroy(object);

  EXPECT_EQ(QELbase::objectFromBuffer(object, kBody.data(), int32_t(kBody.size()), kBlobCode), 10);
  ASSERT_NE(object, nullptr);
  QELbase::destroy(object);

  // A negative length fails and still sets the object to null, so no pointer from the earlier read
  // is left in it.
  EXPECT_EQ(QELbase::objectFromBuffer(object, kBody.data(), -1, kBlobCode), kStreamNoStream);
  EXPECT_EQ(object, nullptr);
}

struct ReadFailureCase {
  const char* name;
  Bytes bytes;
  uint32_t code;
  int32_t result;
};

class ObjectBufferReadFailure : public ObjectBuffer, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ObjectBufferReadFailure, LeavesNoObject) {
  const ReadFailureCase& c = GetParam();
  // This address is not a usable object. Starting from non-null makes the check below prove that a
  // failed read resets the pointer.
  QELapi::Param* object = reinterpret_cast<QELapi::Param*>(&object);
  EXPECT_EQ(QELbase::objectFromBuffer(object, c.bytes.data(), int32_t(c.bytes.size()), c.code), c.result);
  EXPECT_EQ(object, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectBufferReads, ObjectBufferReadFailure,
    ::testing::Values(ReadFailureCase{"TypeWordCutShort", {1, 2}, 0, kStreamBeyondLimit},
                      ReadFailureCase{"UnknownTypeWord", concat({word(90018), kBody}), 0, kStreamNoClass},
                      ReadFailureCase{"UnknownGivenCode", kBody, 90018, kStreamNoClass},
                      ReadFailureCase{"BodyCutShort", concat({word(kBlobCode), Bytes(9, 0)}), 0,
                                      kStreamBeyondLimit}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ObjectBuffer, RoundTrip) {
  Blob blob;
  // The new values run from 17 to 170, so they fit in a byte and differ from a fresh Blob's body,
  // which a read that did nothing would leave.
  for (uint8_t& b : blob.body) b = uint8_t(b * 17);
  void* buffer = nullptr;
  const int32_t written = QELbase::objectToBuffer(&blob, buffer, -1, true, false);
  QELapi::Param* object = nullptr;
  EXPECT_EQ(QELbase::objectFromBuffer(object, buffer, written, 0), written);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(std::memcmp(static_cast<Blob*>(object)->body, blob.body, kBodySize), 0);
  QELbase::destroy(object);
  QELbase::release(buffer);
}

}  // namespace
