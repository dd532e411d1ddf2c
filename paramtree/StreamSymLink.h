// StreamSymLink: a stream link, a string parameter (type code 50, keyword
// "symlink") whose text is the "/"-separated path of another entry of the
// same content tree, so that a large body is stored once and reached under
// several names. Its stored and text forms are the string's own.
//
// The text takes one of three forms:
//   sibling  "x", "x/y": relative to the list that holds the link;
//   parent   "../y", "../../z", "..": each leading ".." step climbs one list;
//   absolute "/a/b": from the root of the tree.
// ".." is a step only at the start of the text; anywhere else it is a name.
#pragma once

#include <cstdint>
#include <utility>

#include "base/TLabel.h"

// Hosts destroy values through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class StreamSymLink final : public TLabel {
 public:
  static constexpr uint32_t kTypeCode = 50;

  StreamSymLink() = default;
  // Takes the text over as a string does: an owned buffer moves, a view is copied.
  explicit StreamSymLink(TLabelArg text) : TLabel(std::move(text)) {}
  StreamSymLink(const StreamSymLink& other) : TLabel(other) {}
  StreamSymLink& operator=(const StreamSymLink&) = delete;
  ~StreamSymLink() = default;

  void destroy(uint32_t flags) override;
  // "StreamSymLink".
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // True for an empty link and for one that starts with neither "/" nor "..".
  virtual bool isSiblingName() const;
  // The absolute path of the entry the link names, given the full path of
  // the list that holds it (ending with "/"), written to out, which is
  // returned. An empty result names nothing: an empty link, a climb above the
  // root, or a ".." step followed by anything but "/" or the end.
  virtual TLabel* resolve(TLabel* out, TLabelArg base) const;
};

#pragma GCC diagnostic pop

namespace QELparam {

// A new empty StreamSymLink for type code 50, owned by the caller; null for
// any other code and when the allocation fails.
QELapi::Param* createStreamSymLink(int32_t typeCode);

}  // namespace QELparam
