// Feeds arbitrary text to the creator as a list description and prints what
// it read, with and without print options taken from the text's first line.
// Oracle: a tree whose printed form holds no escapes and whose labels are
// plain text reads back from that form and prints the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Allocation.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/PrintOptions.h"
#include "tests/paramtree/ListTextTestSupport.h"

namespace {

using QELbase::Owned;

// One creator for every input: a read leaves its names, path and hand-over
// stack as they were, and the input is replaced each time.
Owned<QELapi::Param> readList(const std::string& text) {
  static std::ostringstream log;
  static QELbase::Creator* creator = [] {
    auto* made = new QELbase::Creator();
    made->setLogStream(&log);
    return made;
  }();
  log.str("");
  creator->setInputText(text.c_str());
  Owned<QELapi::Param> list(creator->create("/", "list"));
  if (creator->depth() != 0 || creator->objectCount() != 0) std::abort();
  return list;
}

std::string printed(const QELapi::Param& list, PrintOptions* options) {
  std::ostringstream out;
  list.writeText(out, 0, options);
  return out.str();
}

// Options from the words of the first line when it is a comment of them:
// "# -c 2 -suppEmpty".
void printWithOptions(const std::string& text, QELapi::Param& list) {
  if (text.rfind("# -", 0) != 0) return;
  std::istringstream line(text.substr(2, text.find('\n')));
  std::vector<std::string> words;
  for (std::string word; line >> word && words.size() < 16;) words.push_back(word);
  std::vector<const char*> arguments;
  for (const std::string& word : words) {
    // Argument files are not the harness's business.
    if (word != "-af") arguments.push_back(word.c_str());
  }
  PrintOptions options;
  options.parse(int32_t(arguments.size()), arguments.data());
  options.setRoot(ParamList::asList(&list), QELapi::TextRef("fuzz\\content.qel"));
  printed(list, &options);
  if (options.positionAt(0) != -1 || !options.pendingLines().empty()) std::abort();
}

// Labels print as they are stored, so only a tree whose labels are plain
// printable text without quotes or backslashes, and which holds no mesh,
// can read back the same.
bool plainLabels(const QELapi::ParamList& list) {
  const TLabel** names = nullptr;
  const int32_t n = list.getNames(&names);
  bool plain = true;
  for (int32_t i = 0; i < n && plain; ++i) {
    for (int32_t c = 0; c < names[i]->length() && plain; ++c) {
      const uint32_t code = names[i]->charAt(c);
      plain = code >= 0x20 && code < 0x7F && code != '"' && code != '\\';
    }
    const QELapi::Param* child = plain ? const_cast<QELapi::ParamList&>(list).getParamRef(
                                             QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i]))
                                       : nullptr;
    if (const QELapi::ParamList* sublist = ParamList::asList(child)) plain = plainLabels(*sublist);
    // A mesh prints its counts as a comment, which reads back as nothing.
    if (child && child->typeCode() == 13) plain = false;
  }
  QELbase::release(names);
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The API's factory after the stand-ins: rollouts and image controls come
  // from there.
  static const bool registered = (QELbase::Types::registerFactory(&listtext::makeType, true),
                                  QELbase::Types::registerFactory(&createAPIObject, true), true);
  (void)registered;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The creator reads text up to a terminator.
  text = text.substr(0, text.find('\0'));
  const Owned<QELapi::Param> list = readList(text);
  if (!list) return 0;
  const std::string first = printed(*list, nullptr);
  printWithOptions(text, *list);
  if (first.find('\\') != std::string::npos || !plainLabels(*ParamList::asList(list.get()))) return 0;
  const Owned<QELapi::Param> again = readList(first);
  if (!again || printed(*again, nullptr) != first) std::abort();
  return 0;
}
