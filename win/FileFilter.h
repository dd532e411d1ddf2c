// The filter list and default extension of the file dialogs, built from
// (description, pattern) pairs. Window-free, so both builds test it.
#pragma once

#include <cstdarg>

#include "base/Allocation.h"
#include "base/TLabel.h"

namespace QELwin {

// The dialog's filter: NUL-terminated strings in a row, ended by an empty
// one: "description (pattern)", "pattern" per pair, then "All Files", "*.*".
struct FileTypes {
  QELbase::U16String filter;
  // The last pair's extension without "*."; empty when it has none of its own.
  TLabel defaultExtension;
};

// Reads count pairs of `const TLabel*` from the arguments; a count below 1
// reads none and gives only the "All Files" entry.
FileTypes readFileTypes(int count, va_list args);
// The same from count pairs in a row: description, pattern, description, ...
FileTypes fileTypesOf(const TLabel* pairs, int count);

// "*.cpr" gives "cpr"; of several patterns ("*.jpg;*.jpeg") the first
// counts; a pattern whose extension is a wildcard ("*.*", "*") gives none,
// so that no wildcard ever lands in a saved name.
TLabelPtrRet extensionOfPattern(TLabelArg pattern);

}  // namespace QELwin
