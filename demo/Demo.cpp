// The demo program: shows what the library does so far. It formats a few
// strings with the library's own formatting, stores them as string records
// in a file and reads them back; then it gets an API object through
// QELgetAPI, makes the sample content with the content-file creator from
// the description sample-content.txt (beside the program) and the shots it
// names, opens it through the API object, edits one entry in place and
// reads the file once more; a file of a version the library does not read
// gives its error text.
// Then it places the content as an instance, as a host does, renders it for
// two views (the meshes, the textures and the texture mesh) and writes the
// first texture's colour pixels as a BMP file beside the program's folder.
// The content file stays; its path is the last line.
//
// The content lies in "qeldemo/content" below the folder, which the
// content client scans: "qeldemo" is the data folder, holding QELcls.ini;
// the description and its shots are copied to "qeldemo/sample".
//
// Usage: qeldemo [folder]   (the system's temporary folder by default)
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamPtr.h"
#include "qel/Api.h"
#include "qel/Creator.h"
#include "qel/Exports.h"
#include "qel/Image.h"
#include "qel/Mesh.h"
#include "qel/TextureMesh.h"

namespace {

namespace fs = std::filesystem;
using QELbase::Owned;

constexpr uint32_t kVersion = 11;
// The content-file creator among the API object's interfaces.
constexpr int32_t kCreatorInterface = 11;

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

// A 24-bit BMP file of the pixels, through the API object's encoder. The
// encoder leaves the file-size field 0, as images stored in content files
// have it; viewers of a BMP file want it.
bool writeBmp(QELapi::Api& api, const uint8_t* rgb, int32_t width, int32_t height, const fs::path& path) {
  uint8_t* bmp = nullptr;
  const int32_t size = api.encodeBmp(rgb, width, height, &bmp);
  if (size < 0) return false;
  const uint32_t fileSize = uint32_t(size);
  std::memcpy(bmp + 2, &fileSize, sizeof fileSize);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bmp), size);
  QELbase::release(bmp);
  return bool(file.flush());
}

// The photographed sides of the pot that the description names: a striped
// shot for each of the four azimuths of its ring, "pot-<azimuth>.bmp".
bool writeShots(QELapi::Api& api, const fs::path& folder) {
  constexpr int32_t kSide = 64;
  const char* const azimuths[] = {"0", "90", "180", "270"};
  for (int shot = 0; shot < int(std::size(azimuths)); ++shot) {
    std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        uint8_t* p = &rgb[(size_t(y) * kSide + size_t(x)) * 3];
        const bool stripe = (x / 8 + y / 8 + shot) % 2 == 0;
        p[0] = uint8_t(stripe ? 200 : 60 + 40 * shot);
        p[1] = uint8_t(4 * y);
        p[2] = uint8_t(stripe ? 40 * shot : 220);
      }
    const fs::path path = folder / ("pot-" + std::string(azimuths[shot]) + ".bmp");
    if (!writeBmp(api, rgb.data(), kSide, kSide, path)) return false;
  }
  std::cout << "wrote the " << std::size(azimuths) << " shots of the pot in " << folder.string() << "\n";
  return true;
}

// The content made as a host makes it: a creator from the API object run
// on a command line. The description is copied into the sample folder, so
// that the shots it names by relative path are written beside it.
bool createContent(QELapi::Api& api, const fs::path& description, const fs::path& sample, const fs::path& content) {
  std::error_code error;
  fs::create_directories(sample, error);
  const fs::path copy = sample / description.filename();
  fs::copy_file(description, copy, fs::copy_options::overwrite_existing, error);
  if (error || !writeShots(api, sample)) return false;
  auto* creator = static_cast<QELapi::Creator*>(api.newInterface(kCreatorInterface));
  if (!creator) return false;
  const std::string in = copy.string(), out = content.string(), version = std::to_string(kVersion);
  const char* const arguments[] = {"qelcreate", "-i", in.c_str(), "-o", out.c_str(), "-V", version.c_str()};
  const bool made = creator->run(int32_t(std::size(arguments)), arguments);
  creator->destroy(QELapi::kDestroyFree);
  if (!made) return false;
  std::cout << "created a content file of version " << kVersion << ", " << fs::file_size(content, error)
            << " bytes, from " << copy.string() << "\n";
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

// The host's side of a rendered texture: its colour pixels at their stored
// size (a size query, then a fill), written as a 24-bit BMP file.
bool writeTexture(QELapi::Api& api, QELapi::Texture& texture, const fs::path& path) {
  int32_t width = 0, height = 0;
  const int32_t length = texture.data(nullptr, false, 0, QELapi::kScaleStored, &width, &height);
  if (length <= 0 || int64_t(width) * height * 3 != length) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(length));
  uint8_t* into = rgb.data();
  width = height = 0;
  if (texture.data(&into, false, 0, QELapi::kScaleStored, &width, &height) != length) return false;
  if (!writeBmp(api, rgb.data(), width, height, path)) return false;
  std::cout << "wrote the first texture, " << width << " x " << height << ", as " << path.string() << "\n";
  return true;
}

// One view: the meshes, the textures and their texture mesh, counted; the
// first texture is written once, to bmpPath when it is not empty.
bool renderView(QELapi::Api& api, QELapi::Instance& instance, const double (&view)[3], const fs::path& bmpPath) {
  std::cout << "view from (" << view[0] << ", " << view[1] << ", " << view[2] << "):";
  const Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, view[0], view[1], view[2]));
  if (!mesh) {
    std::cout << " no meshes\n";
    return false;
  }
  std::cout << " a mesh of " << mesh->getNumVerts() << " vertices and " << mesh->getNumFaces() << " faces,";
  int32_t count = 0;
  QELapi::Texture** textures = nullptr;
  QELapi::TextureMesh* textureMesh = nullptr;
  if (!instance.getTexturesForViewXYZ(view[0], view[1], view[2], &count, &textures, &textureMesh)) {
    std::cout << " no textures\n";
    return false;
  }
  const Owned<QELapi::TextureMesh> faces(textureMesh);
  std::cout << " " << count << (count == 1 ? " texture" : " textures") << " over a texture mesh of "
            << (faces ? faces->getNumVerts() : 0) << " texture vertices and " << (faces ? faces->getNumFaces() : 0)
            << " faces\n";
  bool written = bmpPath.empty() || (count > 0 && writeTexture(api, *textures[0], bmpPath));
  for (int32_t i = 0; i < count; ++i) textures[i]->destroy(QELapi::kDestroyFree);
  QELbase::release(textures);
  return written;
}

// Places the content as a host does: a new instance from the API object,
// set to the file, asked for two views.
bool renderContent(QELapi::Api& api, const fs::path& content, const fs::path& bmpPath) {
  const Owned<QELapi::Param> made(api.newParam(int32_t(Instance::kTypeCode)));
  auto* instance = static_cast<QELapi::Instance*>(static_cast<Instance*>(made.get()));
  const std::string name = content.string();
  const QELapi::TextRef ref(name.c_str());
  if (!instance || !instance->setContentFile(&ref)) return false;
  const Owned<QELapi::TString> title(instance->getContentName());
  std::cout << "placed it as an instance";
  if (title) std::cout << " of " << *title;
  std::cout << "\n";
  const double front[3] = {0.0, -10.0, 4.0}, side[3] = {10.0, 2.0, 4.0};
  return renderView(api, *instance, front, bmpPath) && renderView(api, *instance, side, fs::path());
}

// The data folder with the content client's settings: the content folder
// below it is the one it scans. The host's working folder is its data folder.
bool makeDataFolder(const fs::path& data, const fs::path& content) {
  std::error_code error;
  fs::create_directories(content, error);
  std::ofstream(data / "QELcls.ini") << "CONTENT_FOLDER\t" << content.string() << "\n";
  fs::current_path(data, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code error;
  const fs::path folder = fs::absolute(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path(), error);
  // The program's folder is bin/ in the build folder, which keeps the BMP
  // file; the build puts the sample's description beside the program.
  const fs::path program = fs::absolute(fs::path(argv[0]), error).lexically_normal().parent_path();
  const fs::path bmp = program.parent_path() / "qeldemo-texture.bmp";
  fs::create_directories(folder, error);
  if (!formatStrings(folder / "qeldemo-strings.bin")) {
    std::cerr << "the string records could not be stored in " << folder.string() << " or read back\n";
    return 1;
  }
  const fs::path data = folder / "qeldemo";
  const fs::path contentFolder = data / "content";
  if (!makeDataFolder(data, contentFolder)) {
    std::cerr << "the data folder " << data.string() << " could not be made\n";
    return 1;
  }

  const Library library;
  if (!library.api()) {
    std::cerr << "QELgetAPI gave no API object\n";
    return 1;
  }
  const fs::path content = contentFolder / "qeldemo-content.qel";
  const fs::path description = program / "sample-content.txt";
  if (!createContent(*library.api(), description, data / "sample", content)) {
    std::cerr << "the content file could not be created from " << description.string() << "\n";
    return 1;
  }
  if (!readAndEdit(*library.api(), content)) {
    std::cerr << "the content file could not be read or edited\n";
    return 1;
  }
  showRefusal(*library.api(), folder);
  if (!renderContent(*library.api(), content, bmp)) {
    std::cerr << "the content could not be rendered\n";
    return 1;
  }
  std::cout << content.string() << "\n";
  return 0;
}
