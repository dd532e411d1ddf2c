// The options of the text printers as hosts see them: a dump tool asks the
// API object for one (interface code 18), fills it from its command line,
// binds it to the root list and the content file's name, and passes it as
// the options argument of a parameter's text writer.
//
// Slot order is fixed: destroy, usage, reset, parse, setRoot.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

class ParamList;

class PrintOptions : public BaseObject {
 public:
  // The usage text of the command line; the library owns the string, which
  // lives until the process ends.
  virtual const TString* usage() = 0;
  // Every option back to its default; the output folder keeps its value.
  virtual void reset() = 0;
  // Reads options from 8-bit arguments; they accumulate over calls. False
  // when an option lacks its values or an argument file cannot be read; the
  // options read before stay set.
  virtual bool parse(int32_t count, const char* const* arguments) = 0;
  // The list about to be printed (borrowed) and its content file's name.
  virtual void setRoot(ParamList* root, TextRef fileName) = 0;

 protected:
  PrintOptions() = default;
  PrintOptions(const PrintOptions&) = default;
  PrintOptions& operator=(const PrintOptions&) = default;
  ~PrintOptions() = default;
};

}  // namespace QELapi
