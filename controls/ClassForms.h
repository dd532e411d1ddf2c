// Pieces of the control classes' text and description-list forms: line
// ends and indents as the writers put them, and typed look-ups of a
// description list's entries (borrowed; null when absent or of another type).
#pragma once

#include <cstdint>
#include <ostream>

#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "qel/ParamList.h"

namespace QELcontrols {

inline constexpr const char* kLineEnd = "\r\n";

inline void writeIndent(std::ostream& out, int32_t levels) {
  for (int32_t i = 0; i < levels; ++i) out << "   ";
}

inline const QELapi::Param* entryOf(QELapi::ParamList& list, const char* key) {
  const TLabel path(key);
  return list.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
}

// A parameter's string or number: false, and out untouched, for another
// type. Numbers are read through the primitive interface, whoever made them.
inline bool paramAs(const QELapi::Param* param, TLabel* out) {
  if (!param || param->typeCode() != TLabel::kTypeCode) return false;
  *out = *static_cast<const TLabel*>(param);
  return true;
}
template <class T>
bool paramAs(const QELapi::Param* param, T* out) {
  if (!param || param->typeCode() != PrimParam<T>::kTypeCode) return false;
  *out = static_cast<const QELapi::PrimP<T>*>(param)->get();
  return true;
}
template <class T>
bool entryAs(QELapi::ParamList& list, const char* key, T* out) {
  return paramAs(entryOf(list, key), out);
}

// A string argument for the library's %Ts formats.
inline const QELapi::TString* textArg(const TLabel& text) { return &text; }

}  // namespace QELcontrols
