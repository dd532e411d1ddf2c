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

}  // namespace

FileTypes readFileTypes(int count, va_list args) {
  FileTypes types;
  for (int i = 0; i < count; ++i) {
    const TLabel* description = va_arg(args, const TLabel*);
    const TLabel* pattern = va_arg(args, const TLabel*);
    const QELbase::U16String wantedPattern = pattern ? wideOf(*pattern) : QELbase::U16String();
    appendEntry(types.filter, (description ? wideOf(*description) : QELbase::U16String()) + u" (" + wantedPattern + u")");
    appendEntry(types.filter, wantedPattern);
    if (i == count - 1) types.defaultExtension = extensionOfPattern(pattern ? TLabelArg(*pattern) : TLabelArg(u""));
  }
  appendEntry(types.filter, u"All Files");
  appendEntry(types.filter, u"*.*");
  types.filter.push_back(u'\0');
  return types;
}

TLabelPtrRet extensionOfPattern(TLabelArg pattern) {
  QELbase::U16String text = wideOf(pattern);
  text = text.substr(0, text.find(u';'));
  const size_t dot = text.rfind(u'.');
  QELbase::U16String extension = dot == QELbase::U16String::npos ? QELbase::U16String() : text.substr(dot + 1);
  if (extension.find_first_of(u"*?") != QELbase::U16String::npos) extension.clear();
  TLabel out(extension.c_str());
  return TLabelPtrRet(out);
}

}  // namespace QELwin
