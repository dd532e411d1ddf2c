#include <ostream>

#include "base/BinaryIO.h"
#include "base/TLabel.h"

bool TLabel::readText(QELapi::Creator&) { return false; }
int32_t TLabel::fromStream(std::istream&, int32_t, uint32_t) { return kStreamOther; }
void TLabel::writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const {}
int32_t TLabel::size() const { return 4; }
int32_t TLabel::toStream(std::ostream&, int32_t) const { return kStreamOther; }
uint32_t TLabel::hash() const { return 0; }
std::ostream& operator<<(std::ostream& out, const QELapi::TString&) { return out; }
bool QELbase::readQuotedText(std::string_view&, TLabel&, uint8_t) { return false; }
