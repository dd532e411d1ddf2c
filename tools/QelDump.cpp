// qeldump: prints the parameter tree of a content file in its text form.
//
// Usage: qeldump file.qel [print options]
//
// The print options are those of the library's printers (the usage text
// lists them); options that cannot be read print the usage and exit with 2.
// The tree goes to standard output byte for byte as the printer writes it,
// in both builds. Content files of versions 7 to 12 are read; a file that
// cannot be read is reported on standard error and exits with 1. Image
// entries that the options extract are written into the "-od" folder under
// safe names; a file that exists there already is kept and reported.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "api/APIObjectFactory.h"
#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/Platform.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/UserMessage.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/StreamPtr.h"

namespace {

using QELbase::Owned;

constexpr int kUsageExit = 2;
constexpr int kFileExit = 1;

// What the first API object starts before a content file can be read.
class Library {
 public:
  Library() {
    QELbase::Types::registerFactory(&createAPIObject, true);
    QELbase::Types::registerCompare(&compareAPIParams, true);
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = QEL_NEW QELbase::ErrorLog;
    StreamAccessor::initStreamTable(true);
  }
  ~Library() {
    StreamAccessor::initStreamTable(false);
    delete QELbase::errorLog;
    QELbase::errorLog = nullptr;
    QELbase::Synch::initMonitors(false);
    QELbase::Types::registerFactory(&createAPIObject, false);
    QELbase::Types::registerCompare(&compareAPIParams, false);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// What the library shows the user while it prints (an extraction file that
// exists already or cannot be made) goes to standard error.
class ErrorMessages final : public QELbase::UserMessageCallback {
 public:
  ErrorMessages() { QELbase::userMessageCallback.store(this); }
  ~ErrorMessages() { QELbase::userMessageCallback.store(nullptr); }
  ErrorMessages(const ErrorMessages&) = delete;
  ErrorMessages& operator=(const ErrorMessages&) = delete;

  int64_t message(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                  ...) override {
    va_list args;
    va_start(args, format);
    const int64_t answer = messageV(kind, flag, caption, format, args);
    va_end(args);
    return answer;
  }
  int64_t messageV(uint32_t, bool, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                   va_list args) override {
    TLabel text;
    text.vformat(TLabelArg(*format), args);
    std::cerr << "qeldump: " << TLabel(TLabelArg(*caption)) << ": " << text << "\n";
    return 0;
  }
};

int usage(QELapi::PrintOptions& options) {
  std::cerr << "usage: qeldump file.qel [print options]\n" << *options.usage() << "\n";
  return kUsageExit;
}

// The version word at offset 0; -1 when it cannot be read.
int32_t readFileVersion(std::istream& in) {
  int32_t version = 0;
  return QELbase::readField(in, 0, version) < 0 ? -1 : version;
}

// The root list of a content file of versions 7 to 12, reading from the
// shared stream on demand; null, with the reason on standard error, for
// any other file.
Owned<ParamListAccessor> openContentFile(const char* name) {
  const QELbase::U16String path = QELbase::platform::pathFromNarrow(name);
  auto* stream = StreamPtr::newStream<std::ifstream>();
  if (!QELbase::platform::isRegularFile(path.c_str()) ||
      !QELbase::platform::openFile(*stream, path.c_str(), std::ios::in | std::ios::binary)) {
    StreamPtr::deleteStream(stream);
    std::cerr << "qeldump: cannot open " << name << "\n";
    return nullptr;
  }
  const int32_t version = readFileVersion(*stream);
  if (version < 7 || version > 12) {
    StreamPtr::deleteStream(stream);
    std::cerr << "qeldump: " << name << " is not a content file of versions 7 to 12 (version " << version
              << ")\n";
    return nullptr;
  }
  Owned<ParamListAccessor> root(QEL_NEW ParamListAccessor(stream, 8, uint32_t(version), true));
  if (root->size() < 0) {
    std::cerr << "qeldump: the root list of " << name << " cannot be read\n";
    return nullptr;
  }
  return root;
}

// The library's own form of a path names folders with backslashes.
TLabel libraryPath(const char* name) {
  TLabel path(name);
  path.reserve(path.length() + 1, 0, true);
  for (int32_t i = 0; i < path.length(); ++i) {
    if (path.charAt(i) == '/') path.setCharAt(i, '\\');
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes as the native build: no line-end translation.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const Library library;
  const ErrorMessages messages;
  const Owned<QELapi::PrintOptions> options(QELparam::newPrintOptions());
  if (!options) return kFileExit;
  if (argc < 2 || !options->parse(argc - 2, argv + 2)) return usage(*options);
  const Owned<ParamListAccessor> root = openContentFile(argv[1]);
  if (!root) return kFileExit;
  const TLabel name = libraryPath(argv[1]);
  options->setRoot(root.get(), QELapi::TextRef(name));
  root->writeText(std::cout, 0, options.get());
  std::cout.flush();
  return std::cout ? 0 : kFileExit;
}
