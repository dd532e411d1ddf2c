// NullParam: the empty value of the parameter tree (type code 30, keyword
// "null"). It has no body: both binary forms read and write nothing, and its
// text form is a comment naming the class, so a list's text shows the
// keyword with no value after it.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "qel/Object.h"

class TLabel;

// Hosts destroy values through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class NullParam final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 30;

  NullParam() = default;
  NullParam(const NullParam&) = default;
  NullParam& operator=(const NullParam&) = default;
  ~NullParam() = default;

  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads nothing and succeeds, whatever the creator.
  bool readText(QELapi::Creator& creator) override;
  // Touch no stream and return 0.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  // "# NullParam".
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override { return 0; }
  uint32_t typeCode() const override { return kTypeCode; }
};

#pragma GCC diagnostic pop
