// Feeds arbitrary text to the creator as a list description and prints what
// it read, with and without print options taken from the text's first line.
// Oracle: a tree whose printed form holds no escapes reads back from that
// form and prints the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/PrintOptions.h"
#include "tests/paramtree/ListTextTestSupport.h"

namespace {

using QELbase::Owned;

Owned<QELapi::Param> readList(const std::string& text) {
  std::ostringstream log;
  QELbase::Creator creator;
  creator.setLogStream(&log);
  creator.setInputText(text.c_str());
  return Owned<QELapi::Param>(creator.create("/", "list"));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&listtext::makeType, true), true);
  (void)registered;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The creator reads text up to a terminator.
  text = text.substr(0, text.find('\0'));
  const Owned<QELapi::Param> list = readList(text);
  if (!list) return 0;
  const std::string first = printed(*list, nullptr);
  printWithOptions(text, *list);
  if (first.find('\\') != std::string::npos) return 0;
  const Owned<QELapi::Param> again = readList(first);
  if (!again || printed(*again, nullptr) != first) std::abort();
  return 0;
}
