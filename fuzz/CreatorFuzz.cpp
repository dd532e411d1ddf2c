// Feeds arbitrary text to a creator that reads objects from it: nested
// blocks of labelled values, strings, dates and unknown keywords, with the
// hand-over stack in use, as every text reader of the library does.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/Creator.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Creator;

// Keyword "list" (59): { "label" keyword body ... }; it hands itself to each
// child and takes itself back. Keyword "null" (30): one word, with "pop"
// popping the stack.
class Block final : public qeltest::StubParam<>, public QELbase::Allocated {
 public:
  explicit Block(uint32_t code) : m_code(code) {}
  ~Block() {
    for (QELapi::Param* child : m_children) QELbase::destroy(child);
  }
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Block");
    return name;
  }
  bool readText(QELapi::Creator& face) override {
    Creator* creator = Creator::fromApi(face);
    if (!creator) return false;
    return m_code == 59 ? readBlock(*creator) : readWord(*creator);
  }
  uint32_t typeCode() const override { return m_code; }

 private:
  bool readBlock(Creator& creator) {
    if (!creator.expect("{", true)) return false;
    while (!creator.expect("}", false)) {
      TLabel label, keyword;
      if (!creator.readQuoted(label, true) || !creator.readToken(keyword)) return false;
      creator.pushObject(this);
      QELapi::Param* child = creator.create(label, keyword);
      // Whatever the child did, the pointer handed to it must not outlive this call.
      while (creator.objectCount() > 0 && creator.popObject() != this) {
      }
      if (!child) return false;
      m_children.push_back(child);
      TLabel shown(creator.path());
      Creator::sanitizeName(shown, 1);
    }
    return true;
  }
  bool readWord(Creator& creator) {
    TLabel word;
    if (!creator.readToken(word)) return false;
    if (word.length() == 3 && word.charAt(0) == 'p' && word.charAt(1) == 'o' && word.charAt(2) == 'p') {
      return creator.popObject() != nullptr;
    }
    return true;
  }

  uint32_t m_code;
  QELbase::Vector<QELapi::Param*> m_children;
};

QELapi::Param* blockFactory(int32_t code) {
  return code == 59 || code == 30 ? QEL_NEW Block(static_cast<uint32_t>(code)) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&blockFactory, true), true);
  (void)registered;
  std::ostringstream log;
  std::istringstream in = qelfuzz::inputOf(data, size);
  Creator creator;
  creator.setLogStream(&log);
  creator.setShowPath(true);
  creator.setInput(&in, false, 1, 1);
  for (int i = 0; i < 64 && creator.hasMoreInput(); ++i) {
    TLabel keyword;
    if (!creator.readToken(keyword)) break;
    QELbase::destroy(creator.create("root", keyword));
  }
  return 0;
}
