// The command-line test tool's part inside the library: its usage text and
// the "--jpegsize" option.
#include <fstream>
#include <iostream>

#include "api/QELapiInternal.h"
#include "base/Platform.h"
#include "base/UserMessage.h"
#include "render/JPegAccessor.h"

namespace {

constexpr const char* kUsage[] = {
    "\t--jpegsize [jpeg]",
    "\t-extract image alpha == prefixes for raw extracted texture files",
    "\t-suppEmpty == suppress empty lists",
    "\t-suppNonExtracted == suppress non extracted images",
    "\t-idxor [string] == XOR ID w/ this ID",
    "\t-inj [parent] [sibling] [key] [type] [value] == ",
    "\t\tinject [key] [type] [value] after sibling in parent",
    "\t-inj2 [parent] [sibling] [key] [type] [prevalue] [postvalue] ==",
    "\t\tjust like inj, but value is prevalue + QEL_File_Name + postvalue",
    "\t-lockTexture [name] == add list of locked texture angles",
    "\t-af [arg_file] == use addition arguments in arg_file",
};

// Every format passed in here holds one %Ts, which takes the text as a TString pointer; the cast
// therefore hands over the base class and not the label itself.
void tell(const char* format, const TLabel& path) {
  QELbase::userMessage(7, false, "QEL API", format, static_cast<const QELapi::TString*>(&path));
}

// Only ordinary files: a device named on the command line could block.
bool opensForReading(const TLabel& path) {
  TLabel wide(path);
  if (!QELbase::platform::isRegularFile(wide.toWide())) return false;
  std::ifstream file;
  return TLabel::openIn(file, path, std::ios::in | std::ios::binary);
}

// Writes width and height beside the image: a.jpg of 640 by 480 gives a.jpg.txt with the line "640
// 480". When the image cannot be read, an earlier result file stays as it was, because nothing is
// removed before both sizes are known.
void writeJPegSize(const TLabel& path) {
  if (!opensForReading(path)) {
    tell("could not open jpeg %Ts", path);
    return;
  }
  JPegAccessor image(path);
  // Bytes that the decoder cannot size are no JPEG either.
  const int32_t width = image.dataLength() < 1 ? 0 : image.horizontalResolution();
  // Asked only once the width is good; the 0 otherwise lets one test below catch either failure.
  const int32_t height = width < 1 ? 0 : image.verticalResolution();
  if (width < 1 || height < 1) {
    tell("error reading jpeg resolution from %Ts", path);
    return;
  }
  TLabel output("");
  output.appendFormat("%Ts.txt", static_cast<const QELapi::TString*>(&path));
  // The old result goes before the open, so that a failed open does not pass off an earlier size
  // as the new one.
  TLabel::removeFile(output);
  std::ofstream out;
  // Binary mode keeps the line end a single byte on Windows too.
  if (!TLabel::openOut(out, output, std::ios::out | std::ios::binary)) {
    tell("error writing to file %Ts", output);
    return;
  }
  out << width << ' ' << height << '\n';
}

}  // namespace

std::ostream* QELapiInternal::printUsage(std::ostream* out) {
  if (!out) return out;
  QELbase::noThrow([&] {
    for (const char* line : kUsage) *out << line << std::endl;
  });
  return out;
}

int32_t QELapiInternal::runTestTool(int32_t count, const char* const* arguments) {
  // Each path returns 0, wrong usage and exceptions included, so the result does not tell whether
  // a size was written.
  return QELbase::noThrow(int32_t(0), [&] {
    QELbase::Vector<TLabel> paths;
    // Arguments are read in pairs, and with count 0 nothing happens. For "--jpegsize a.jpg
    // --jpegsize", i = 2 finds no partner (3 < 3 fails), so the usage is printed.
    for (int32_t i = 0; i < count; i += 2) {
      const bool pair = arguments && arguments[i] && std::string_view(arguments[i]) == "--jpegsize" &&
                        i + 1 < count && arguments[i + 1];
      if (!pair) {
        std::cout << "USE:" << std::endl;
        printUsage(&std::cout);
        return 0;
      }
      // Paths are only gathered here: a bad pair later in the line means that no image at all is
      // handled.
      paths.emplace_back(arguments[i + 1]);
    }
    for (const TLabel& path : paths) writeJPegSize(path);
    return 0;
  });
}
