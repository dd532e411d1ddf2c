/*
 * Turns (description, pattern) pairs into one filter text and a default extension. Both public
 * builders take the same path: addFileType once per pair in order, the last pair alone setting the
 * extension, then endFileTypes once to close the list. The filter has NULs inside it, so read as a
 * plain C string it would stop after the first description.
 */
#include "win/FileFilter.h"

namespace QELwin {

namespace {

QELbase::U16String wideOf(TLabelArg text) {
  const char16_t* t = text.tcharText(true);
  return t ? QELbase::U16String(t) : QELbase::U16String();
}

void appendEntry(QELbase::U16String& filter, const QELbase::U16String& text) {
  filter += text;
  filter.push_back(u'\0');
}

void addFileType(FileTypes* types, const TLabel* description, const TLabel* pattern, bool last) {
  const QELbase::U16String wantedPattern = pattern ? wideOf(*pattern) : QELbase::U16String();
  // The pair "Images", "*.jpg;*.jpeg" appends "Images (*.jpg;*.jpeg)" and "*.jpg;*.jpeg", each
  // with its NUL.
  appendEntry(types->filter, (description ? wideOf(*description) : QELbase::U16String()) + u" (" + wantedPattern + u")");
  appendEntry(types->filter, wantedPattern);
  if (last) types->defaultExtension = extensionOfPattern(pattern ? TLabelArg(*pattern) : TLabelArg(u""));
}

void endFileTypes(FileTypes* types) {
  appendEntry(types->filter, u"All Files");
  appendEntry(types->filter, u"*.*");
  // This extra NUL is the empty string that ends the list, and it counts in the string's length.
  types->filter.push_back(u'\0');
}

}  // namespace

FileTypes readFileTypes(int count, va_list args) {
  FileTypes types;
  for (int i = 0; i < count; ++i) {
    // The pair is read in two statements because the evaluation order of call arguments is
    // unspecified and could swap them.
    const TLabel* description = va_arg(args, const TLabel*);
    const TLabel* pattern = va_arg(args, const TLabel*);
    addFileType(&types, description, pattern, i == count - 1);
  }
  endFileTypes(&types);
  return types;
}

FileTypes fileTypesOf(const TLabel* pairs, int count) {
  FileTypes types;
  for (int i = 0; i < count; ++i) addFileType(&types, &pairs[2 * i], &pairs[2 * i + 1], i == count - 1);
  endFileTypes(&types);
  return types;
}

TLabelPtrRet extensionOfPattern(TLabelArg pattern) {
  QELbase::U16String text = wideOf(pattern);
  text = text.substr(0, text.find(u';'));
  // The last dot counts, so "*.tar.gz" gives "gz"; without a dot the result is empty.
  const size_t dot = text.rfind(u'.');
  QELbase::U16String extension = dot == QELbase::U16String::npos ? QELbase::U16String() : text.substr(dot + 1);
  if (extension.find_first_of(u"*?") != QELbase::U16String::npos) extension.clear();
  TLabel out(extension.c_str());
  return TLabelPtrRet(out);
}

}  // namespace QELwin
