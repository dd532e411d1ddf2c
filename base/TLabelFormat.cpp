#include "base/TLabel.h"

template <class F, class O>
int32_t TLabel::printInto(O* output, int32_t size, const F*, int32_t, bool, va_list*) {
  if (output && size > 0) output[0] = 0;
  return 1;
}

template int32_t TLabel::printInto<char, char>(char*, int32_t, const char*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char16_t, char>(char*, int32_t, const char16_t*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char, char16_t>(char16_t*, int32_t, const char*, int32_t, bool, va_list*);
template int32_t TLabel::printInto<char16_t, char16_t>(char16_t*, int32_t, const char16_t*, int32_t, bool,
                                                       va_list*);

void TLabel::printAt(uint8_t, int32_t*, uint8_t, const void*, int32_t, int32_t, bool, va_list*) {}
void TLabel::writeAt(int32_t*, TLabelArg) {}
void TLabel::writeRangeAt(int32_t*, TLabelArg, int32_t, int32_t) {}
void TLabel::vformatAt(int32_t*, TLabelArg, va_list) {}
void TLabel::formatAt(int32_t*, TLabelArg, ...) {}
void TLabel::vformat(TLabelArg, va_list) {}
void TLabel::format(TLabelArg, ...) {}
int32_t TLabel::append(TLabelArg) { return length(); }
int32_t TLabel::vappendFormat(TLabelArg, va_list) { return length(); }
int32_t TLabel::appendFormat(TLabelArg, ...) { return length(); }
void TLabel::prepend(TLabelArg) {}
void TLabel::vprependFormat(TLabelArg, va_list) {}
void TLabel::prependFormat(TLabelArg, ...) {}
