// The demo program: shows what the library does so far. It formats a few
// strings with the library's own formatting, stores them as string records
// in a file and reads them back; then it gets an API object through
// QELgetAPI, writes a small content file from a tree in memory, opens it
// through the API object, edits one entry in place and reads the file once
// more; a file of a version the library does not read gives its error text.
// The content file stays; its path is the last line.
//
// Usage: qeldemo [folder]   (the system's temporary folder by default)
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamPtr.h"
#include "paramtree/StreamSymLink.h"
#include "paramtree/Vector.h"
#include "qel/Api.h"
#include "qel/Exports.h"

namespace {

namespace fs = std::filesystem;
using QELbase::Owned;

constexpr uint32_t kVersion = 11;

// Formats the samples: a string object, a UTF-16 text, a real and an 8-bit
// text holding a character that only the marked record form keeps.
QELbase::Vector<TLabel> samples() {
  const TLabel name(u"Kettle \u263A");
  QELbase::Vector<TLabel> out(4, TLabel(""));
  out[0].format("%s|%-6d|%5.2f|%#x", "teapot", 42, 3.14159, 255);
  out[1] = u"";
  out[1].format("object %Ts, %d characters", &name, name.length());
  out[2] = u"wide \u2603 snow";
  out[3].format("%#s and %g", "nested %s", "format", 1e-7);
  out[3].append(" \xFF");
  return out;
}

bool formatStrings(const fs::path& path) {
  const QELbase::Vector<TLabel> written = samples();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    int32_t offset = 0;
    for (const TLabel& text : written) {
      const int32_t n = text.toStream(file, offset);
      if (n < 0) return false;
      std::cout << "stored a record of " << n << " bytes\n";
      offset += n;
    }
  }
  bool same = true;
  {
    std::ifstream file(path, std::ios::binary);
    int32_t offset = 0;
    for (const TLabel& original : written) {
      TLabel back;
      const int32_t n = back.fromStream(file, offset, TLabel::kTypeCode);
      if (n < 0) return false;
      offset += n;
      same = same && back == original;
      std::cout << "read " << (back.encoding() == QELapi::kWide ? "UTF-16" : "8-bit ") << " ";
      back.writeText(std::cout, 0, nullptr);
      std::cout << "\n";
    }
  }
  std::error_code ignored;
  fs::remove(path, ignored);
  std::cout << (same ? "every string read back unchanged" : "a string changed") << "\n";
  return same;
}

// The API object of the demo: the first one starts the library (lock
// table, error log, stream table, the API's types, the companion libraries)
// and the last one stops it.
class Library {
 public:
  Library() : m_api(QELgetAPI(0)) {}
  ~Library() {
    if (m_api) m_api->destroy(QELapi::kDestroyFree);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  QELapi::Api* api() const { return m_api; }

 private:
  QELapi::Api* m_api;
};

// The list adopts the value; a value it refuses is released.
void put(QELapi::ParamList& list, const char* name, QELapi::Param* value) {
  if (!list.add(name, value, false)) QELbase::destroy(value);
}

// Metadata, two parts with numbers and a colour vector, and a link by which
// the handle shares the spout's colour instead of storing its own.
Owned<ParamListCache> sampleTree() {
  Owned<ParamListCache> root(QEL_NEW ParamListCache());
  auto* metadata = QEL_NEW ParamListCache();
  put(*metadata, "name", QEL_NEW TLabel("Teapot"));
  put(*metadata, "version", QEL_NEW PrimParam<int>(int(kVersion)));
  put(*metadata, "content type", QEL_NEW TLabel("3D"));
  auto* spout = QEL_NEW ParamListCache();
  put(*spout, "length", QEL_NEW PrimParam<double>(0.25));
  put(*spout, "colour", QEL_NEW ::Vector(0.8, 0.1, 0.1));
  auto* handle = QEL_NEW ParamListCache();
  put(*handle, "segments", QEL_NEW PrimParam<int>(12));
  put(*handle, "colour", QEL_NEW StreamSymLink("../spout/colour"));
  auto* parts = QEL_NEW ParamListCache();
  put(*parts, "spout", spout);
  put(*parts, "handle", handle);
  put(*root, "metadata", metadata);
  put(*root, "parts", parts);
  return root;
}

bool writeContent(const fs::path& path) {
  const Owned<ParamListCache> tree = sampleTree();
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  const int32_t n = tree->writeContentFile(file, kVersion);
  if (n < 0) return false;
  std::cout << "wrote a content file of version " << kVersion << ", " << n << " bytes\n";
  return true;
}

struct Shown {
  const char* path;
  const char* note;
};

// An entry: its path, keyword, stored size and value (a list by its count).
void show(const QELapi::ParamList& root, const Shown& shown) {
  const char* path = shown.path;
  const Owned<QELapi::Param> entry(root.getParam("%s", path));
  std::cout << "  " << std::left << std::setw(22) << path;
  if (!entry) {
    std::cout << "cannot be read\n";
    return;
  }
  std::cout << std::setw(8) << QELbase::Types::typeName(int32_t(entry->typeCode())).narrowText(true)
            << std::right << std::setw(4) << entry->size() << " bytes  ";
  if (const QELapi::ParamList* list = ParamList::asList(entry.get())) {
    std::cout << list->count() << " entries";
  } else {
    entry->writeText(std::cout, 0, nullptr);
  }
  std::cout << shown.note << "\n";
}

// The file's root list, read lazily: only the index now, each entry when asked.
Owned<ParamListAccessor> openContent(const fs::path& path) {
  auto* stream = StreamPtr::newStream<std::fstream>(path, std::ios::in | std::ios::out | std::ios::binary);
  return Owned<ParamListAccessor>(QEL_NEW ParamListAccessor(stream, 8, kVersion, true));
}

// Through the API object's faces, as a host reads content.
bool readThroughApi(QELapi::Api& api, const fs::path& path, const Shown* entries, size_t count) {
  const std::string name = path.string();
  const QELapi::TextRef ref(name.c_str());
  const Owned<QELapi::ParamList> root(api.readContentFile(&ref));
  if (!root) return false;
  std::cout << "opened it through QELgetAPI: " << root->count() << " entries at the root\n";
  for (size_t i = 0; i < count; ++i) show(*root, entries[i]);
  return true;
}

// A file of a version that this library does not read, opened with the error text asked for.
void showRefusal(QELapi::Api& api, const fs::path& folder) {
  const fs::path path = folder / "qeldemo-version-13.qel";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const char bytes[8] = {13, 0, 0, 0, 17, 0, 0, 0};
    file.write(bytes, sizeof(bytes));
  }
  const std::string name = path.string();
  const QELapi::TextRef ref(name.c_str());
  const uint8_t request = QELapiTest::kWantErrorText;
  QELapi::TString* error = nullptr;
  auto* opener = static_cast<QELapiTest::Api*>(static_cast<QELapi::ApiFaces*>(&api));
  const Owned<QELapi::ParamList> root(opener->openContentFile(&ref, QELapiTest::kCheckApiVersion, &request, &error));
  const Owned<QELapi::TString> text(error);
  std::cout << "a version-13 file: ";
  if (text) std::cout << *text;
  std::cout << "\n";
  std::error_code ignored;
  fs::remove(path, ignored);
}

bool readAndEdit(QELapi::Api& api, const fs::path& path) {
  const Shown entries[] = {{"/metadata/name", ""},
                           {"/metadata/version", ""},
                           {"/parts", ""},
                           {"/parts/spout/length", ""},
                           {"/parts/handle/colour", "  (a link to ../spout/colour)"}};
  if (!readThroughApi(api, path, entries, std::size(entries))) return false;
  {
    // Editing needs a stream open for writing, which only a direct accessor takes.
    const Owned<ParamListAccessor> root = openContent(path);
    TLabel longer("Teapot with a curved spout");
    if (!root->replace("metadata/name", &longer, true)) return false;
    std::cout << "replaced /metadata/name in place; the bytes after it moved\n";
  }
  const Owned<ParamListAccessor> root = openContent(path);
  std::cout << "read back, " << fs::file_size(path) << " bytes:\n";
  for (const Shown& entry : entries) show(*root, entry);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (!formatStrings(folder / "qeldemo-strings.bin")) {
    std::cerr << "the string records could not be stored in " << folder.string() << " or read back\n";
    return 1;
  }

  const Library library;
  if (!library.api()) {
    std::cerr << "QELgetAPI gave no API object\n";
    return 1;
  }
  const fs::path content = folder / "qeldemo-content.qel";
  if (!writeContent(content) || !readAndEdit(*library.api(), content)) {
    std::cerr << "the content file could not be written, read or edited\n";
    return 1;
  }
  showRefusal(*library.api(), folder);
  std::cout << content.string() << "\n";
  return 0;
}
