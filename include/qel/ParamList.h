// The list of named parameters as hosts see it: the inner node of every
// parameter tree, addressed from the root by "/"-separated paths.
//
// Slots 9 to 19 follow the nine Param slots in this order. Queries take a
// format and its values: an empty (or null) format means that the first
// value is a TString pointer whose text is the path, taken literally;
// otherwise the path is the format expanded by the library's formatting
// ("%Ts" takes a string object). Edits take the path literally. A "/"
// preceded by a backslash belongs to the name. Children come in insertion
// order everywhere, never in name order.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

class ParamList : public Param {
 public:
  virtual bool exists(TextRef format, ...) const = 0;
  // Direct children.
  virtual int32_t count() const = 0;
  // A new copy of the entry that the caller owns; null when absent.
  virtual Param* getParam(TextRef format, ...) const = 0;
  // The stored entry itself, still owned by the list; null when absent.
  virtual Param* getParamRef(TextRef format, ...) = 0;
  // The direct children's names in entry order, in a new array from the
  // allocation hook that the caller releases through the free hook; the
  // names are the list's own and stay valid until the list changes. A count
  // of 0 comes with a null array.
  virtual int32_t getNames(const TLabel*** names) const = 0;
  // As getNames, but every name is a new string that the caller owns.
  virtual int32_t getNameCopies(TLabel*** names) const = 0;
  // The full path from the root, ending with "/" (the root's is "/").
  virtual const TLabel& getPath() const = 0;
  // copy true stores a clone and leaves the object with the caller; false
  // makes the list adopt it. False, with nothing adopted, when the name is
  // present or the path leads nowhere.
  virtual bool add(TextRef path, Param* param, bool copy) = 0;
  virtual bool remove(TextRef path) = 0;
  // The path becomes a copy of the text.
  virtual void setPath(TextRef path) = 0;
  // As add, for a name that is present; the entry moves to the end of the
  // order.
  virtual bool replace(TextRef path, Param* param, bool copy) = 0;

 protected:
  ParamList() = default;
  ParamList(const ParamList&) = default;
  ParamList& operator=(const ParamList&) = default;
  ~ParamList() = default;
};

}  // namespace QELapi
