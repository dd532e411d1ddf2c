// Content identifiers as hosts see them: a byte string of any length that
// names a content item, an instance or a translation content. Generated
// identifiers are 16 bytes, those of old content files 8.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

// Slots 9 to 12 follow the nine Param slots.
class ID : public Param {
 public:
  // The bytes, null when empty; borrowed.
  virtual const uint8_t* bytes() const = 0;
  // Length first, then the bytes as unsigned values: -1, 0 or 1. The other
  // identifier is read only through length and bytes.
  virtual int32_t compare(const ID& other) const = 0;
  virtual int32_t length() const = 0;
  // Replaces the content with a copy of count bytes.
  virtual void set(const void* bytes, int32_t count) = 0;

  bool operator==(const ID& other) const { return compare(other) == 0; }
  bool operator!=(const ID& other) const { return compare(other) != 0; }
  bool operator<(const ID& other) const { return compare(other) < 0; }
  bool operator<=(const ID& other) const { return compare(other) <= 0; }
  bool operator>(const ID& other) const { return compare(other) > 0; }
  bool operator>=(const ID& other) const { return compare(other) >= 0; }

 protected:
  ID() = default;
  ID(const ID&) = default;
  ID& operator=(const ID&) = default;
  ~ID() = default;
};

}  // namespace QELapi

namespace QELapiEx {

// Slots 13 and 14: the text forms.
class IDex : public QELapi::ID {
 public:
  // Replaces the content with the identifier that the text spells (the
  // hexadecimal or the grouped literal); a malformed text gives an empty or
  // shortened identifier.
  virtual void parse(QELapi::TextRef text) = 0;
  // A new string holding the grouped literal, owned by the caller; null when
  // memory runs out.
  virtual QELapi::TString* newText() const = 0;

 protected:
  IDex() = default;
  IDex(const IDex&) = default;
  IDex& operator=(const IDex&) = default;
  ~IDex() = default;
};

}  // namespace QELapiEx
