/*
 * Covers the byte array parameter: its stored form of a 4-byte length and the bytes, its buffer
 * ownership, and its use as a container for other parameters. The read and unpack tests run over
 * tables of stored bytes, most of them damaged, and check both the result code and what the target
 * holds afterwards. Packing puts a type code before a parameter's stored form, and unpacking uses
 * that code to create the object again. Stored forms are compared where values have no equality of
 * their own.
 */
#include "base/ByteArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/IdString.h"
#include "base/ParamArray.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::ByteArray;
using Bytes = std::vector<uint8_t>;

std::stringstream streamOf(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()),
                           std::ios::in | std::ios::out | std::ios::binary);
}

Bytes contentOf(const std::stringstream& s) {
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

Bytes bytesOf(const ByteArray& array) {
  return array.data() ? Bytes(array.data(), array.data() + array.length()) : Bytes();
}

// The stored form of any parameter, for equality of values without a
// built-in ordering.
Bytes storedForm(const QELapi::Param& param) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // Also checks that size() foretells exactly what toStream writes, for whatever parameter is
  // passed in.
  EXPECT_EQ(param.toStream(out, 0), param.size());
  return contentOf(out);
}

struct ReadCase {
  const char* name;
  Bytes stored;
  int32_t offset;
  int32_t result;
  Bytes bytes;
};

class ByteArrayRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ByteArrayRead, ReadsTheStoredFormOrLeavesTheArrayEmpty) {
  const ReadCase& c = GetParam();
  std::stringstream in = streamOf(c.stored);
  ByteArray array;
  // The array starts with content, so a failed read that left the old bytes in place would be
  // noticed.
  array.setBytes("old", 3);
  EXPECT_EQ(array.fromStream(in, c.offset, ByteArray::kTypeCode), c.result);
  EXPECT_EQ(bytesOf(array), c.bytes);
  EXPECT_EQ(array.length(), int32_t(c.bytes.size()));
}

// Results count the length field too: "three" gives 4 + 3 = 7, and "atOffset" skips two bytes,
// reads 4 + 2 and leaves the 'z' alone. FF FF FF FF is -1 and reads as an empty array with result
// 4. 0x7FFFFFFF is refused with its own code, because adding the 4 bytes of the length would
// overflow the int32_t result.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteArrayRead,
    testing::Values(ReadCase{"three", {3, 0, 0, 0, 'a', 'b', 'c'}, 0, 7, {'a', 'b', 'c'}},
                    ReadCase{"atOffset", {9, 9, 2, 0, 0, 0, 'p', 'q', 'z'}, 2, 6, {'p', 'q'}},
                    ReadCase{"empty", {0, 0, 0, 0}, 0, 4, {}},
                    ReadCase{"negativeLength", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, 0, 4, {}},
                    ReadCase{"lengthCut", {1, 0}, 0, kStreamBeyondLimit, {}},
                    ReadCase{"bytesCut", {5, 0, 0, 0, 'a', 'b'}, 0, kStreamBeyondLimit, {}},
                    ReadCase{
                        "lengthAboveAnyResult", {0xFF, 0xFF, 0xFF, 0x7F}, 0, kStreamLengthOutOfRange, {}},
                    ReadCase{"offsetPastEnd", {1, 0, 0, 0, 'a'}, 9, kStreamBeyondLimit, {}}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(ByteArray, HugeStoredLengthAllocatesNothing) {
  // The length is 0x00FFFFF0, about 16 million, with one byte behind it. It has to be checked
  // against the stream before a buffer is requested.
  std::stringstream in = streamOf({0xF0, 0xFF, 0xFF, 0x00, 'a'});
  ByteArray array;
  // Created after the stream and the array, so that only what fromStream allocates is counted.
  qeltest::AllocationHooks hooks;
  EXPECT_EQ(array.fromStream(in, 0, ByteArray::kTypeCode), kStreamBeyondLimit);
  EXPECT_EQ(hooks.allocations(), 0);
}

TEST(ByteArray, WritesTheLengthThenTheBytes) {
  ByteArray array;
  array.setBytes("\x01\xFE\x7F", 3);
  EXPECT_EQ(array.size(), 7);
  std::stringstream out = streamOf({0xAA, 0xAA});
  EXPECT_EQ(array.toStream(out, 2), 7);
  EXPECT_EQ(contentOf(out), (Bytes{0xAA, 0xAA, 3, 0, 0, 0, 0x01, 0xFE, 0x7F}));

  ByteArray empty;
  EXPECT_EQ(empty.size(), 4);
  std::stringstream none(std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_EQ(empty.toStream(none, 0), 4);
  EXPECT_EQ(contentOf(none), (Bytes{0, 0, 0, 0}));
}

TEST(ByteArray, ParameterOperations) {
  QELbase::Owned<QELapi::Param> made(QELbase::Types::create(21));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->typeCode(), 21u);
  // Compares addresses: the instances share one type name object.
  EXPECT_EQ(&made->typeName(), &ByteArray().typeName());
  EXPECT_EQ(made->typeName(), TLabelArg("ByteArray"));
  std::ostringstream text;
  made->writeText(text, 3, nullptr);
  EXPECT_EQ(text.str(), "ByteArray");

  ByteArray source;
  source.setBytes("abc", 3);
  QELbase::Owned<QELapi::Param> copy(source.clone());
  // Changing the source after cloning shows that the copy has its own buffer.
  source.setBytes("x", 1);
  EXPECT_EQ(bytesOf(*static_cast<ByteArray*>(copy.get())), (Bytes{'a', 'b', 'c'}));
}

TEST(ByteArray, BufferOwnership) {
  ByteArray array;
  // A null source leaves the array without a buffer, whatever length is passed.
  array.setBytes(nullptr, 4);
  EXPECT_EQ(array.data(), nullptr);
  array.setBytes("ab", 0);
  EXPECT_EQ(array.length(), 0);

  // The array takes over this block and later frees it, so it comes from QELbase::allocate and the
  // test must not release it after adopt.
  auto* buffer = static_cast<uint8_t*>(QELbase::allocate(2));
  buffer[0] = 'h';
  buffer[1] = 'i';
  array.adopt(buffer, 2);
  EXPECT_EQ(array.data(), buffer);
  // Setting the array from its own bytes copies before it frees.
  array.setBytes(array.data(), array.length());
  EXPECT_EQ(bytesOf(array), (Bytes{'h', 'i'}));

  const uint8_t* taken = array.data();
  // With false the array forgets its buffer without freeing it. The pointer saved above is then
  // the only way to reach the block, and the test has to release it.
  array.release(false);
  EXPECT_EQ(array.data(), nullptr);
  EXPECT_EQ(array.length(), 0);
  QELbase::release(const_cast<uint8_t*>(taken));
}

TEST(ByteArray, WholeStreamsInAndOut) {
  ByteArray array;
  std::stringstream empty(std::ios::in | std::ios::out | std::ios::binary);
  // A stream with no bytes is reported as a failed read, not as an empty array.
  EXPECT_EQ(array.loadFromStream(empty), kStreamReadFailed);

  std::stringstream in = streamOf({'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(array.loadFromStream(in), 5);
  EXPECT_EQ(bytesOf(array), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  // Writes the bare bytes: 5 here, where toStream would return 9 with the length in front.
  EXPECT_EQ(array.writeTo(out), 5);
  EXPECT_EQ(contentOf(out), bytesOf(array));
}

TEST(ByteArray, MemoryStreamsOverTheBytes) {
  ByteArray array;
  EXPECT_EQ(array.openWriteStream(0), nullptr);
  std::ostream* out = array.openWriteStream(4);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(QELbase::writeField(*out, 0, uint32_t(0x04030201)), 4);
  // More than the buffer holds is cut to the buffer.
  array.closeWriteStream(out, 100);
  // Closing takes the pointer by reference and clears it, so the caller cannot use the ended
  // stream.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(bytesOf(array), (Bytes{1, 2, 3, 4}));

  std::istream* in = array.openReadStream();
  ASSERT_NE(in, nullptr);
  uint16_t value = 0;
  // Bytes 2 and 3 are 03 04, which read low byte first as 0x0403.
  EXPECT_EQ(QELbase::readField(*in, 2, value), 2);
  EXPECT_EQ(value, 0x0403);
  ByteArray::closeReadStream(in);
}

// Parameters of several kinds, each packed and unpacked again.
std::vector<QELbase::Owned<QELapi::Param>> packable() {
  std::vector<QELbase::Owned<QELapi::Param>> params;
  params.emplace_back(new TLabel("packed text"));
  params.emplace_back(new PrimParam<int>(-123456));
  params.emplace_back(new PrimParam<double>(2.5));
  params.emplace_back(new QELbase::IdString("\x01\x02\x03", 3));
  auto* bytes = new ByteArray;
  // The first byte is zero, so the content depends on the length passed, not on a terminator.
  bytes->setBytes("\0\1\2", 3);
  params.emplace_back(bytes);
  auto* array = new QELbase::ParamArray;
  array->resize(3, QELbase::ParamArray::kOwned, false);
  // The array gets copies, since the originals stay owned by the vector. Slots 0 and 2 are filled
  // and slot 1 is not, so the round trip also covers a gap.
  array->setCopy(params[0].get(), 0, 0);
  array->setCopy(params[1].get(), 2, 0);
  params.emplace_back(array);
  return params;
}

TEST(ByteArray, PackThenUnpackGivesAnEqualParameter) {
  for (const auto& param : packable()) {
    SCOPED_TRACE(param->typeCode());
    ByteArray packed;
    // The result leaves out the 4-byte type code, although the packed array is longer by those 4
    // bytes.
    ASSERT_EQ(packed.packObject(*param), param->size());
    ASSERT_EQ(packed.length(), param->size() + 4);
    uint32_t code = 0;
    std::memcpy(&code, packed.data(), 4);
    EXPECT_EQ(code, param->typeCode());

    QELapi::Param* unpacked = nullptr;
    EXPECT_EQ(packed.unpackObject(unpacked), param->size());
    // Unpacking creates a new object that the caller owns. It is wrapped before the assertions so
    // that a failing one does not leak it.
    QELbase::Owned<QELapi::Param> owned(unpacked);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(unpacked->typeCode(), param->typeCode());
    EXPECT_EQ(storedForm(*unpacked), storedForm(*param));
  }
}

struct UnpackCase {
  const char* name;
  Bytes packed;
  int32_t result;
};

class ByteArrayUnpack : public testing::TestWithParam<UnpackCase> {};

TEST_P(ByteArrayUnpack, BadPackedBytesGiveNoParameter) {
  ByteArray packed;
  packed.setBytes(GetParam().packed.data(), int32_t(GetParam().packed.size()));
  // Any non-null address will do. It is never followed; it shows that a failed unpack sets the
  // caller's pointer to null instead of leaving it.
  QELapi::Param* unpacked = reinterpret_cast<QELapi::Param*>(&packed);
  EXPECT_EQ(packed.unpackObject(unpacked), GetParam().result);
  EXPECT_EQ(unpacked, nullptr);
}

// Rows fail at successive stages: no bytes or half a type code, a code with no class behind it, a
// body that ends early, and a body of full length whose single byte 0xFF is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteArrayUnpack,
    testing::Values(UnpackCase{"empty", {}, kStreamBeyondLimit},
                    UnpackCase{"codeCut", {11, 0}, kStreamBeyondLimit},
                    UnpackCase{"codeWithoutClass", {12, 0, 0, 0, 1}, kStreamNoClass},
                    UnpackCase{"bodyCut", {6, 0, 0, 0, 1, 2}, kStreamBeyondLimit},
                    UnpackCase{"badString", {11, 0, 0, 0, 1, 0, 0, 0, 0xFF}, kStreamInvalid}),
    [](const testing::TestParamInfo<UnpackCase>& p) { return std::string(p.param.name); });

}  // namespace
