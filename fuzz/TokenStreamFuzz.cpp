// Arbitrary bytes as a text description, read through every kind of read of
// the token stream, with reports formatted as the user would see them.
//
// Byte 0 chooses the input encoding and the reads' modes; the rest is the
// text. The reads cycle through the kinds; a read that fails steps one
// character on, so the loop always ends.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "base/UserMessage.h"
#include "fuzz/FuzzSupport.h"
#include "tests/TestSupport.h"

namespace {

class FormattingSink final : public qeltest::ForwardingCallback {
 public:
  // Into a buffer kept from message to message, so that a message that
  // fits is formatted in one pass.
  int64_t messageV(uint32_t, bool, const QELapi::TextRef*, const QELapi::TextRef* format,
                   va_list args) override {
    int32_t end = 0;
    m_text.vformatAt(&end, TLabelArg(*format), args);
    return end;
  }

 private:
  TLabel m_text;
};

class Owner final : public QELbase::TokenStream {
 public:
  void addReportContext(QELbase::ReportContext& context) override { context.prepend("QEL Path:  fuzz\n"); }
};

void readOnce(QELbase::TokenStream& stream, uint32_t step, int32_t mode) {
  TLabel text;
  double real = 0.0;
  int32_t integer = 0;
  bool ok = false;
  switch (step % 9) {
    case 0:
      ok = stream.readToken(text, mode, mode);
      break;
    case 1:
      ok = stream.readQuoted(text, true, 0, mode);
      break;
    case 2:
      ok = stream.readReal(real, step & 16, 0, mode);
      break;
    case 3:
      ok = stream.readInteger(integer, step & 32, 0, mode);
      break;
    case 4:
      ok = stream.expect("list", step & 64);
      break;
    case 5:
      ok = stream.readQuoted(text, false);
      break;
    case 6: {
      TLabel captured;
      ok = stream.skipBlanks(mode, &captured);
      break;
    }
    case 7:
      stream.pushMark();
      ok = stream.readToken(text) && stream.readToken(text);
      stream.restoreMark();
      ok = ok && stream.readToken(text);
      break;
    default:
      stream.report(QELbase::TokenStream::kWarning, "step %u", step);
      break;
  }
  if (!ok) {
    uint32_t c = 0;
    stream.readChar(c);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FormattingSink sink;
  QELbase::userMessageCallback.store(&sink);
  if (size == 0) return 0;
  const uint8_t control = data[0];
  std::istringstream in = qelfuzz::inputOf(data + 1, size - 1);
  QELbase::TokenStream parent;
  parent.setInputText("parent line\n");
  Owner stream;
  stream.setParent(&parent);
  stream.setInput(&in, false, 1, 1 + control % 5);
  const int32_t mode = (control / 5) % 5;
  std::ostringstream echo;
  if (control & 0x80) {
    stream.setOutput(&echo, false, 1 + (control >> 4) % 5);
    stream.setEcho(true);
  }
  for (uint32_t step = 0; step < 4 * size + 16 && stream.hasMoreInput(); ++step) readOnce(stream, step, mode);
  return 0;
}
