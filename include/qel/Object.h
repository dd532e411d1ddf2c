// Root interfaces that every object the library hands to a host derives from.
//
// Every interface here is called by hosts compiled with another compiler, so
// the rules are strict: slot 0 is an explicit destroy (never a virtual
// destructor), no virtual is overloaded, no virtual returns a class by value,
// and only fixed-width types cross.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class TLabel;

namespace QELapi {

class Creator;
class PrintOptions;

// Flag for BaseObject::destroy: release the object's memory after destruction.
inline constexpr uint32_t kDestroyFree = 1;

// Text encodings as stored in strings and text references.
enum Encoding : uint8_t { kNoEncoding = 0, kNarrow = 1, kWide = 2 };

// A text pointer with its encoding; it never owns or frees the text.
struct TextRef {
  const void* text = nullptr;
  uint8_t encoding = kNarrow;

  constexpr TextRef() = default;
  constexpr TextRef(const char* narrow) : text(narrow), encoding(kNarrow) {}
  constexpr TextRef(uint8_t enc, const void* ptr) : text(ptr), encoding(enc) {}
  inline explicit TextRef(const class TString& s);
  void set(uint8_t enc, const void* ptr) {
    encoding = enc;
    text = ptr;
  }
};
static_assert(sizeof(TextRef) == 16 && offsetof(TextRef, text) == 0 && offsetof(TextRef, encoding) == 8);

class BaseObject {
 public:
  virtual void destroy(uint32_t flags) = 0;

 protected:
  BaseObject() = default;
  BaseObject(const BaseObject&) = default;
  BaseObject& operator=(const BaseObject&) = default;
  ~BaseObject() = default;
};

// Root of every serialisable value; lists, the type registry and the
// content-file readers work only through these nine operations.
class Param : public BaseObject {
 public:
  virtual const TLabel& typeName() const = 0;
  virtual Param* clone() const = 0;
  virtual bool readText(Creator& creator) = 0;
  virtual int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) = 0;
  virtual void writeText(std::ostream& out, int32_t indent, PrintOptions* options) const = 0;
  virtual int32_t size() const = 0;
  virtual int32_t toStream(std::ostream& out, int32_t offset) const = 0;
  virtual uint32_t typeCode() const = 0;

 protected:
  Param() = default;
  Param(const Param&) = default;
  Param& operator=(const Param&) = default;
  ~Param() = default;
};

// The host-visible string; TLabel is its only implementation.
class TString : public Param {
 public:
  virtual int32_t compare(TextRef other, bool ignoreCase, int32_t count, int32_t startThis,
                          int32_t startOther) const = 0;
  virtual void* detach() = 0;
  virtual char* releaseNarrow() = 0;
  virtual char16_t* releaseWide() = 0;
  virtual void* data() const = 0;
  virtual char* narrowText(bool emptyForNull) = 0;
  virtual char16_t* wideText(bool emptyForNull) = 0;
  virtual char* toNarrow() = 0;
  virtual char16_t* toWide() = 0;
  virtual char* newNarrowCopy() const = 0;
  virtual char16_t* newWideCopy() const = 0;
  virtual int32_t length() const = 0;
  virtual bool ownsBuffer() const = 0;
  virtual void setOwnsBuffer(bool owns) = 0;
  virtual void assignTyped(TextRef text) = 0;
  virtual void adopt(TString& other) = 0;
  virtual void view(const TString& other) = 0;
  virtual void assignNarrow(const char* text) = 0;
  virtual void adoptNarrow(char* buffer) = 0;
  virtual void assignWide(const char16_t* text) = 0;
  virtual void adoptWide(char16_t* buffer) = 0;
  virtual void convertTo(uint8_t encoding) = 0;
  virtual uint8_t encoding() const = 0;

 protected:
  TString() = default;
  TString(const TString&) = default;
  TString& operator=(const TString&) = default;
  ~TString() = default;
};

inline TextRef::TextRef(const TString& s) : text(s.data()), encoding(s.encoding()) {}

// The two process-wide hooks through which every allocation and release passes.
using AllocationHook = void* (*)(uint64_t size, const char* file, int32_t line);
using FreeHook = void (*)(void* block, const char* file, int32_t line);

}  // namespace QELapi
