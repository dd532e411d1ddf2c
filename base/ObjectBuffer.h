// In-memory byte streams, through which texts and byte buffers are read and
// written with the ordinary stream interface, and the conversion of one
// parameter object to and from a text string and a byte buffer.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/TLabel.h"
#include "qel/Object.h"

namespace QELbase {

// A new in-memory stream, opened for input, output and binary data, holding
// a copy of the n bytes; the caller deletes it with deleteStream or
// copyOutAndDelete. Null when it cannot be made.
// Reading starts at 0.
std::istream* newInputStream(const void* bytes, int64_t n);
// Writing starts at 0 and overwrites the copy from its start.
std::ostream* newOutputStream(const void* bytes, int64_t n);
// Deletes a stream made by either function; null is ignored.
void deleteStream(std::ios* stream);
// Copies the stream's first n bytes (fewer when it holds fewer) into the
// destination, deletes the stream and sets the pointer to null.
void copyOutAndDelete(std::ostream*& stream, void* destination, int64_t n);

// Lets the object read its text form from the text (turned into 8-bit text
// first); the result is that of the object's readText.
bool objectFromText(QELapi::Param* object, TLabelArg text);
// Writes the object's text form (indent 0, no print options) into the string
// at a character offset and returns the characters written. A string that
// is not 8-bit, or holds fewer than offset + 256 characters, first gets a new
// 8-bit buffer of exactly offset + 256 characters, whose first offset
// characters are blanks. The text is cut to fit, and always terminated.
int32_t objectToText(const QELapi::Param* object, TLabel& string, int32_t offset);

// Creates the object stored in the buffer: an unsigned 32-bit type word
// first when typeCode is 0, else the body alone read as that type. Returns
// the bytes read, type word included, or a negative stream error code;
// on an error the object is null.
int32_t objectFromBuffer(QELapi::Param*& object, const void* bytes, int32_t length, uint32_t typeCode);
// Writes [length word] [type word] body. The length word counts the bytes
// after it. A null buffer or a capacity of 0 or less allocates the buffer
// (through the allocation hook), which the caller then owns; a smaller
// capacity than needed gives -10 and writes nothing. Returns the bytes
// written or a negative stream error code; after an error a buffer that
// this call allocated is freed again when the capacity was 0 or less.
int32_t objectToBuffer(const QELapi::Param* object, void*& buffer, int32_t capacity, bool withTypeWord,
                       bool withLengthWord);

}  // namespace QELbase
