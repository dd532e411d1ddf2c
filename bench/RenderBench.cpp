// A host rendering two instances of image-based content, frame by frame,
// against the least work that the delivered bytes take, in one run. Per
// frame and instance the host asks for the meshes (handing its mesh back
// only when the content says they do not depend on the view), the textures
// and texture mesh for the view, then, for every texture, the pixels of
// both channels: a size query, then a fill into its own buffer.
//
// Generated into a temporary folder with the library's own writers: a
// content of two textured parts under one body, 8 time steps of 3 rings of
// 36 JPEG shots of 512 x 512 (colour and, for one part, alpha) and texture
// meshes for every shot, and an old content file of version 4 (36 views, 8
// frames) written from the old layout's tables.
//
// Warm frames repeat one sequence of frames; their floor is memcpy of the
// bytes each frame delivers, from as many distinct blocks as the sequence
// delivers distinct pixels into buffers laid out as the host's. Cold frames start with the render caches
// cleared; their floor is libjpeg-turbo decoding, from memory, each shot
// the frame's textures name once, at the reduction the request allows.
// Each benchmark times its frames and its floor in the same loop and shows
// the ratio as the counter "ratio"; the argument is the side the host asks
// the pixels for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "bench/BenchJpeg.h"
#include "bench/BenchSupport.h"
#include "content/Instance.h"
#include "controls/ConstantControl.h"
#include "paramtree/ParamListCache.h"
#include "render/JPegAccessor.h"
#include "render/RenderCache.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"

namespace {

using QELbase::Owned;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSide = 512;
constexpr int kSteps = 8;
constexpr int kShotsPerRing = 36;
constexpr double kRings[] = {0.0, 30.0, 60.0};
constexpr int kGrid = 9;  // vertices along each side of a part's mesh
constexpr int kPictures = 12;
constexpr int kOldViews = 36;
constexpr int kOldFrames = 8;
constexpr int kFrames = 8;  // the repeated sequence of warm frames

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "render bench: %s\n", what);
  std::abort();
}

// A smooth picture of n components (3: RGB, 1: grey), different per seed.
std::vector<uint8_t> picture(int seed, int components) {
  std::vector<uint8_t> out(size_t(kSide) * kSide * size_t(components));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < components; ++c)
        out[(size_t(y) * kSide + size_t(x)) * size_t(components) + size_t(c)] = uint8_t(
            128 + 60 * std::sin((x + 7 * seed) / (30.0 + c)) + 60 * std::cos((y * (c + 1) + 11 * seed) / 45.0));
  return out;
}

// The pictures, colour and grey, encoded once and laid back to back in one
// memory stream that the stored shots are bound to while the file is written.
struct Pictures {
  std::stringstream stream{std::ios::in | std::ios::out | std::ios::binary};
  std::vector<std::pair<int32_t, int32_t>> colour, grey;  // offset, length

  Pictures() {
    for (int i = 0; i < kPictures; ++i) {
      colour.push_back(put(qelbench::encodeJpeg(picture(i, 3), kSide, kSide, 3)));
      grey.push_back(put(qelbench::encodeJpeg(picture(i + kPictures, 1), kSide, kSide, 1)));
    }
  }
  std::pair<int32_t, int32_t> put(const std::vector<uint8_t>& bytes) {
    const auto at = int32_t(stream.tellp());
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return {at, int32_t(bytes.size())};
  }
  QELapi::Param* shot(bool alpha, int index) {
    const auto [offset, length] = (alpha ? grey : colour)[size_t(index % kPictures)];
    auto* image = QEL_NEW JPegAccessor();
    if (image->bindJPeg(&stream, offset, length) < 0) fail("a shot does not bind");
    return image;
  }
};

// The list adopts the value.
void put(ParamListCache& list, const std::string& name, QELapi::Param* value) {
  if (!list.add(name.c_str(), value, false)) fail("a list refused an entry");
}

ParamListCache* newList() { return QEL_NEW ParamListCache(); }

std::string angleName(double degrees) { return std::to_string(int(degrees)); }

// Time steps of rings of shots; make(step, ring, shot) gives each one.
template <class Make>
ParamListCache* angled(Make&& make) {
  ParamListCache* steps = newList();
  for (int t = 0; t < kSteps; ++t) {
    ParamListCache* rings = newList();
    for (int r = 0; r < int(std::size(kRings)); ++r) {
      ParamListCache* shots = newList();
      for (int s = 0; s < kShotsPerRing; ++s) put(*shots, angleName(s * 360.0 / kShotsPerRing), make(t, r, s));
      put(*rings, angleName(kRings[r]), shots);
    }
    put(*steps, std::to_string(t), rings);
  }
  return steps;
}

RenderMesh* partMesh(double x) {
  std::vector<QELapi::MeshVertex> vertices;
  std::vector<QELapi::MeshFace> faces;
  for (int r = 0; r < kGrid; ++r)
    for (int c = 0; c < kGrid; ++c) vertices.push_back({x + c, 0.0, double(r)});
  for (int r = 0; r + 1 < kGrid; ++r)
    for (int c = 0; c + 1 < kGrid; ++c) {
      const int32_t a = r * kGrid + c;
      faces.push_back({a, a + 1, a + kGrid, 1, 0, 1});
      faces.push_back({a + 1, a + kGrid + 1, a + kGrid, 1, 1, 0});
    }
  auto* mesh = QEL_NEW RenderMesh();
  mesh->setVerts(vertices.data(), int32_t(vertices.size()));
  mesh->setFaces(faces.data(), int32_t(faces.size()));
  return mesh;
}

// The texture coordinates of the part's grid, shifted a little per shot.
RenderTextureMesh* partTextureMesh(int shot) {
  std::vector<QELapi::TextureVertex> vertices;
  std::vector<QELapi::TextureFace> faces;
  const double shift = shot / 1000.0;
  for (int r = 0; r < kGrid; ++r)
    for (int c = 0; c < kGrid; ++c) vertices.push_back({shift + c / double(kGrid - 1), r / double(kGrid - 1)});
  for (int r = 0; r + 1 < kGrid; ++r)
    for (int c = 0; c + 1 < kGrid; ++c) {
      const int32_t a = r * kGrid + c;
      faces.push_back({a, a + 1, a + kGrid, 0});
      faces.push_back({a + 1, a + kGrid + 1, a + kGrid, 0});
    }
  auto* mesh = QEL_NEW RenderTextureMesh();
  mesh->setVerts(vertices.data(), int32_t(vertices.size()));
  mesh->setFaces(faces.data(), int32_t(faces.size()));
  mesh->setTextureId(0.0);
  return mesh;
}

// A leaf of the body: its mesh and the texture meshes of every shot.
ParamListCache* part(double x) {
  ParamListCache* variant = newList();
  put(*variant, "mesh", partMesh(x));
  ParamListCache* textureVariant = newList();
  put(*textureVariant, "textureMeshList", angled([](int, int, int s) { return partTextureMesh(s); }));
  put(*variant, "default", textureVariant);
  ParamListCache* variants = newList();
  put(*variants, "default", variant);
  ParamListCache* component = newList();
  put(*component, "meshes", variants);
  return component;
}

// The shots of one part: colour, and alpha when asked for.
ParamListCache* partTextures(Pictures& pictures, bool alpha, int first) {
  ParamListCache* channels = newList();
  const auto shots = [&](bool grey) {
    return angled([&pictures, grey, first](int t, int r, int s) { return pictures.shot(grey, first + t + r + s); });
  };
  put(*channels, "rgb", shots(false));
  if (alpha) put(*channels, "alpha", shots(true));
  ParamListCache* variants = newList();
  put(*variants, "default", channels);
  ParamListCache* component = newList();
  put(*component, "textures", variants);
  return component;
}

// Blending the four nearest shots, for every part of the content.
ConstantControl* blendControl() {
  auto* control = QEL_NEW ConstantControl();
  control->setKey("blend");
  control->setCaption("blend");
  const PrimParam<int> on(1);
  control->setValue(&on, false);
  control->addTransform("blend");
  return control;
}

void writeCurrentContent(const std::string& path, const QELbase::IdString& id) {
  Pictures pictures;
  Owned<ParamListCache> root(newList());
  ParamListCache* metadata = newList();
  put(*metadata, "id", id.clone());
  put(*metadata, "contentName", QEL_NEW TLabel("Render bench tree"));
  put(*metadata, "content type", QEL_NEW PrimParam<int>(5));
  put(*metadata, "version", QEL_NEW PrimParam<int>(11));
  put(*root, "metadata", metadata);
  ParamListCache* properties = newList();
  put(*properties, "blend", blendControl());
  put(*root, "object properties", properties);
  ParamListCache* body = newList();
  put(*body, "meshes", newList());
  put(*body, "left", part(0.0));
  put(*body, "right", part(kGrid));
  ParamListCache* meshes = newList();
  put(*meshes, "meshes", newList());
  put(*meshes, "body", body);
  ParamListCache* bodyTextures = newList();
  put(*bodyTextures, "left", partTextures(pictures, true, 0));
  put(*bodyTextures, "right", partTextures(pictures, false, 5));
  ParamListCache* textures = newList();
  put(*textures, "body", bodyTextures);
  ParamListCache* data = newList();
  put(*data, "meshes", meshes);
  put(*data, "textures", textures);
  put(*root, "object data", data);
  std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (root->writeContentFile(out, 11) < 0) fail("the content file was not written");
}

// The old layout of version 4, little-endian: the header words at their
// offsets, the seven text lines with the marker, the mesh block, the
// 124 x 98 preview, the colour and alpha image tables (one 8-byte entry per
// view and frame, at frames × view + frame), then the images back to back.
class OldFile {
 public:
  void write(const std::string& path) {
    Pictures pictures;
    const std::string jpegs = pictures.stream.str();
    std::string text;
    for (const char* line : {"Trees", "Old bench tree", "A tree in an old file.", "bench/oldtree", "Bench",
                             "bench@example.org", "2001-02-03"})
      text += std::string(line) + "\n";
    text += std::string(1, '\0') + "KELV";
    const int32_t meshAt = kTextAt + int32_t(text.size());
    const std::string mesh = meshBlock();
    const int32_t previewAt = meshAt + int32_t(mesh.size());
    const int32_t rgbTable = previewAt + kPreviewW * kPreviewH * 3;
    const int32_t entries = kOldViews * kOldFrames;
    const int32_t alphaTable = rgbTable + 8 * entries;
    int32_t imageAt = alphaTable + 8 * entries;
    std::string tables[2], images;
    for (int channel = 0; channel < 2; ++channel) {
      for (int e = 0; e < entries; ++e) {
        const auto [offset, length] = (channel ? pictures.grey : pictures.colour)[size_t(e % kPictures)];
        tables[channel] += word<uint32_t>(uint32_t(imageAt)) + word<uint32_t>(0);
        images.append(jpegs, size_t(offset), size_t(length));
        imageAt += length;
      }
    }
    std::string header(kTextAt, '\0');
    at(header, 0, word<int32_t>(4));
    at(header, 8, word<uint32_t>(0x0BE4C0DE) + word<uint32_t>(0x00C0FFEE));
    at(header, 16, word(3.0) + word(6.0) + word(5.0) + word(7.0));
    at(header, 48, word<int32_t>(kOldViews) + word<int32_t>(kOldFrames) + word<int32_t>(7) + word<int32_t>(30));
    at(header, 64, word<int32_t>(meshAt) + word<int32_t>(0) + word<int32_t>(previewAt) + word<int32_t>(0));
    at(header, 80, word<int32_t>(rgbTable) + word<int32_t>(0) + word<int32_t>(alphaTable) + word<int32_t>(0));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << text << mesh << std::string(size_t(kPreviewW) * kPreviewH * 3, '\x50') << tables[0]
        << tables[1] << images;
    if (!out.flush()) fail("the old file was not written");
  }

 private:
  static constexpr int32_t kTextAt = 96;
  static constexpr int32_t kPreviewW = 124, kPreviewH = 98;

  template <class T>
  static std::string word(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  }
  static void at(std::string& bytes, size_t offset, const std::string& words) {
    bytes.replace(offset, words.size(), words);
  }
  // A card of two faces: the vertex records, one more (the pivot) than the
  // vertices, the greatest height, then faces of six 32-bit words.
  static std::string meshBlock() {
    const double vertices[][3] = {{-3, 0, 0}, {3, 0, 0}, {3, 0, 6}, {-3, 0, 6}, {0, 0, 0}};
    const int32_t faces[][6] = {{0, 1, 2, 1, 1, 0}, {0, 2, 3, 0, 1, 1}};
    std::string out = word<uint32_t>(5) + word<uint32_t>(2) + word(6.0);
    for (const auto& v : vertices) out += word(v[0]) + word(v[1]) + word(v[2]);
    for (const auto& f : faces)
      for (int32_t w : f) out += word(w);
    return out;
  }
};

struct Setup : qelbench::ContentFolder {
  QELbase::IdString id;
  std::string current, old;

  Setup() : ContentFolder("qel-render-bench-") {
    id.generate();
    current = (content / "tree.qel").string();
    old = (content / "oldtree.qel").string();
    writeCurrentContent(current, id);
    OldFile().write(old);
  }
};

Setup& setup() {
  static Setup made;
  return made;
}

// The host's object of one placed instance: its time step.
class HostClient final : public QELapi::ClientInstance {
 public:
  int32_t time = 0;
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override {
    *out = QELapi::TextRef("placed tree");
    return out;
  }
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override { return time; }
  bool isSelected() override { return false; }
  void parametersChanged(bool, const QELapi::TString* const*, int32_t) override {}
  void setSelected(bool) override {}
};

// A shot a frame's textures name: the content file, its offset there and
// the channel it is read for.
struct Shot {
  std::string file;
  int64_t offset = 0;
  bool alpha = false;
  auto operator<=>(const Shot&) const = default;
};

// One fill of a frame: the host's buffer it went into (instance, slot),
// its length and the identity of the pixels (texture identity, channel).
struct Fill {
  size_t placed = 0;
  size_t slot = 0;
  int64_t length = 0;
  std::string pixels;
  const uint8_t* bytes = nullptr;  // the host's buffer, valid until the next frame
};

struct Delivered {
  int64_t bytes = 0;
  std::set<Shot> shots;
  std::vector<Fill> fills;
};

std::string narrow(const QELapi::TString& text) {
  const auto& label = static_cast<const TLabel&>(text);
  std::string out;
  for (int32_t i = 0; i < label.length(); ++i) out.push_back(char(label.charAt(i)));
  return out;
}

// The stored shots of a texture's identity text: "(<channel><slot>:t<type>p<offset>w<weight>)".
void shotsOf(QELapi::Texture& texture, const std::string& file, std::set<Shot>* out) {
  const QELapi::TString* identity = texture.identityString();
  if (!identity) return;
  const std::string text = narrow(*identity);
  for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
    int channel = 0, slot = 0, type = 0;
    long long offset = 0;
    if (std::sscanf(text.c_str() + at, "(%1d%1d:t%dp%lld", &channel, &slot, &type, &offset) == 4)
      out->insert({file, offset, channel == 1});
  }
}

// One placed instance as a renderer keeps it: its mesh and a pixel buffer
// per texture and channel, grown as needed.
class Placed {
 public:
  Placed(QELapiInternal* api, const Setup& made, bool oldFile, size_t index)
      : m_file(oldFile ? made.old : made.current), m_index(index) {
    m_instance = api->newInstance();
    if (!m_instance) fail("no instance");
    const QELapi::TextRef path(m_file.c_str());
    if (!(oldFile ? m_instance->setContentFile(&path) : m_instance->setContent(&made.id))) fail("the content does not open");
    m_instance->setClientInstance(&m_client);
  }
  ~Placed() {
    if (m_mesh) m_mesh->destroy(QELapi::kDestroyFree);
    m_instance->setClientInstance(nullptr);
    m_instance->destroy(QELapi::kDestroyFree);
  }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;

  // One frame: the view direction's angles in degrees, the time step and
  // the side asked for; what it delivered goes into out when given.
  void frame(double azimuth, double elevation, int32_t time, int32_t side, Delivered* out) {
    const double a = azimuth * M_PI / 180, e = elevation * M_PI / 180;
    const double x = 100 * std::cos(e) * std::cos(a), y = 100 * std::cos(e) * std::sin(a), z = 100 * std::sin(e);
    m_client.time = time;
    int64_t bytes = meshes(x, y, z);
    int32_t count = 0;
    QELapi::Texture** textures = nullptr;
    QELapi::TextureMesh* textureMesh = nullptr;
    if (!m_instance->getTexturesForViewXYZ(x, y, z, &count, &textures, &textureMesh)) fail("no textures");
    if (textureMesh) {
      bytes += int64_t(textureMesh->getNumVerts()) * int64_t(sizeof(QELapi::TextureVertex)) +
               int64_t(textureMesh->getNumFaces()) * int64_t(sizeof(QELapi::TextureFace));
      textureMesh->destroy(QELapi::kDestroyFree);
    }
    if (m_buffers.size() < size_t(count) * 2) m_buffers.resize(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t channel = 0; channel < 2; ++channel) {
        const size_t slot = size_t(i) * 2 + size_t(channel);
        const int64_t length = pixels(*textures[i], channel, side, m_buffers[slot]);
        bytes += length;
        if (out && length > 0)
          out->fills.push_back({m_index, slot, length, narrow(*textures[i]->identityString()) + char('0' + channel),
                                m_buffers[slot].data()});
      }
      if (out) shotsOf(*textures[i], m_file, &out->shots);
      textures[i]->destroy(QELapi::kDestroyFree);
    }
    QELbase::release(textures);
    if (out) out->bytes += bytes;
  }

 private:
  // The meshes for the view: the host's mesh is handed back only while
  // they do not depend on the view. The bytes of a newly built mesh.
  int64_t meshes(double x, double y, double z) {
    QELapi::Mesh* given = m_instance->isMeshViewIndependent() ? m_mesh : nullptr;
    if (!given && m_mesh) {
      m_mesh->destroy(QELapi::kDestroyFree);
      m_mesh = nullptr;
    }
    m_mesh = m_instance->getMeshesForViewXYZ(given, x, y, z);
    if (!m_mesh || m_mesh == given) return 0;
    return int64_t(m_mesh->getNumVerts()) * int64_t(sizeof(QELapi::MeshVertex)) +
           int64_t(m_mesh->getNumFaces()) * int64_t(sizeof(QELapi::MeshFace));
  }

  static int64_t pixels(QELapi::Texture& texture, int32_t channel, int32_t side, std::vector<uint8_t>& buffer) {
    int32_t w = side, h = side;
    const int32_t length = texture.data(nullptr, false, channel, QELapi::kScaleStored, &w, &h);
    if (length < 0) fail("a size query failed");
    if (length == 0) return 0;
    if (buffer.size() < size_t(length)) buffer.resize(size_t(length));
    uint8_t* into = buffer.data();
    w = h = side;
    if (texture.data(&into, false, channel, QELapi::kScaleStored, &w, &h) != length) fail("a fill failed");
    benchmark::DoNotOptimize(into);
    return length;
  }

  std::string m_file;
  size_t m_index;
  Instance* m_instance = nullptr;
  HostClient m_client;
  QELapi::Mesh* m_mesh = nullptr;
  std::vector<std::vector<uint8_t>> m_buffers;
};

// Frame i of the sequence: a view between rings and shots turning round
// the content, and the next time step.
struct FrameView {
  double azimuth, elevation;
  int32_t time;
};

FrameView frameView(int i) { return {13.0 + 47.0 * i, 17.0 + 9.0 * (i % 3), int32_t(i % kSteps)}; }

// The stored JPEG bytes of a shot in its content file: the wrapped form
// (stamp, total length, bytes) of current files, the raw bytes, to the next
// image, of old ones.
std::vector<uint8_t> storedJpeg(const Shot& shot) {
  std::ifstream in(shot.file, std::ios::binary);
  in.seekg(0, std::ios::end);
  const int64_t end = in.tellg();
  in.seekg(shot.offset);
  uint8_t head[8] = {};
  in.read(reinterpret_cast<char*>(head), 8);
  // A raw shot runs to the next image; the decoder stops at its end marker.
  int64_t length = std::min<int64_t>(end - shot.offset, 1 << 21), skip = 0;
  if (std::memcmp(head, QELrender::kJPegStamp, 4) == 0) {
    uint32_t total = 0;
    std::memcpy(&total, head + 4, 4);
    length = int64_t(total) - QELrender::kJPegWrapperSize;
    skip = QELrender::kJPegWrapperSize;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(shot.offset + skip);
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  if (!in) fail("a shot's bytes cannot be read");
  return bytes;
}

// The greatest halving of the stored side that stays at or above the request.
unsigned reduction(int32_t side) {
  unsigned d = 1;
  while (d < 8 && side > 0 && kSide / int32_t(d * 2) >= side) d *= 2;
  return d;
}

struct Scene {
  std::vector<std::unique_ptr<Placed>> placed;
  explicit Scene(bool oldFile) {
    auto* api = static_cast<QELapiInternal*>(setup().api);
    for (size_t i = 0; i < 2; ++i) placed.push_back(std::make_unique<Placed>(api, setup(), oldFile, i));
  }
  void frame(int i, int32_t side, Delivered* out) {
    const FrameView v = frameView(i);
    for (auto& p : placed) p->frame(v.azimuth, v.elevation, v.time, side, out);
  }
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, double frames, double floor, int64_t bytes) {
  state.counters["ratio"] = floor > 0 ? frames / floor : 0.0;
  state.counters["floor_ms"] = benchmark::Counter(floor * 1e3 / double(state.iterations()));
  state.SetBytesProcessed(bytes);
}

// The least a warm frame's bytes take: every fill copied into a host buffer
// of its own from one block per distinct pixels, as many blocks over the
// sequence as the pixels it delivers (the cache cannot hold fewer), and the
// meshes' few bytes from one buffer.
class WarmFloor {
 public:
  void add(const Delivered& frame) {
    Plan plan;
    plan.rest = frame.bytes;
    for (const Fill& fill : frame.fills) {
      std::vector<uint8_t>& source = m_sources[fill.pixels];
      if (source.empty()) source.assign(fill.bytes, fill.bytes + fill.length);
      if (source.size() != size_t(fill.length)) fail("one texture's pixels differ in length");
      std::vector<uint8_t>& into = m_into[{fill.placed, fill.slot}];
      if (into.size() < source.size()) into.resize(source.size());
      plan.copies.push_back({source.data(), into.data(), source.size()});
      plan.rest -= fill.length;
    }
    if (m_rest.size() < size_t(plan.rest)) m_rest.assign(size_t(plan.rest), 3);
    m_plans.push_back(std::move(plan));
  }
  // Pointers into the buffers stay valid: nothing is added once copying starts.
  void copy(size_t frame) {
    const Plan& plan = m_plans[frame];
    for (const Copy& c : plan.copies) std::memcpy(c.into, c.from, c.length);
    if (plan.rest > 0) std::memcpy(m_restInto.data(), m_rest.data(), size_t(plan.rest));
    benchmark::DoNotOptimize(m_restInto.data());
  }
  void settle() { m_restInto.resize(m_rest.size()); }

 private:
  struct Copy {
    const uint8_t* from;
    uint8_t* into;
    size_t length;
  };
  struct Plan {
    std::vector<Copy> copies;
    int64_t rest = 0;
  };
  std::map<std::string, std::vector<uint8_t>> m_sources;
  std::map<std::pair<size_t, size_t>, std::vector<uint8_t>> m_into;
  std::vector<uint8_t> m_rest, m_restInto;
  std::vector<Plan> m_plans;
};

void warmFrames(benchmark::State& state, bool oldFile) {
  const auto side = int32_t(state.range(0));
  Scene scene(oldFile);
  std::vector<int64_t> bytes(kFrames);
  WarmFloor floor;
  for (int i = 0; i < kFrames; ++i) {
    Delivered d;
    scene.frame(i, side, &d);
    bytes[size_t(i)] = d.bytes;
    floor.add(d);
  }
  floor.settle();
  double framesTime = 0, floorTime = 0;
  int64_t total = 0;
  int i = 0;
  for (auto _ : state) {
    const int f = i++ % kFrames;
    const auto t0 = Clock::now();
    scene.frame(f, side, nullptr);
    const auto t1 = Clock::now();
    floor.copy(size_t(f));
    const auto t2 = Clock::now();
    framesTime += seconds(t1 - t0);
    floorTime += seconds(t2 - t1);
    total += bytes[size_t(f)];
    state.SetIterationTime(seconds(t1 - t0));
  }
  report(state, framesTime, floorTime, total);
}

void coldFrames(benchmark::State& state, bool oldFile) {
  const auto side = int32_t(state.range(0));
  const unsigned denominator = reduction(side);
  Scene scene(oldFile);
  std::map<Shot, std::vector<uint8_t>> stored;
  std::vector<uint8_t> decoded(size_t(kSide) * kSide * 3);
  double framesTime = 0, floorTime = 0;
  int64_t total = 0, shots = 0;
  int i = 0;
  for (auto _ : state) {
    QELrender::clearRenderCaches();
    Delivered d;
    const auto t0 = Clock::now();
    scene.frame(i++, side, &d);
    const auto t1 = Clock::now();
    for (const Shot& shot : d.shots)
      if (!stored.count(shot)) stored[shot] = storedJpeg(shot);
    const auto t2 = Clock::now();
    for (const Shot& shot : d.shots) qelbench::decodeJpeg(stored[shot], shot.alpha, denominator, decoded.data());
    benchmark::DoNotOptimize(decoded.data());
    const auto t3 = Clock::now();
    framesTime += seconds(t1 - t0);
    floorTime += seconds(t3 - t2);
    total += d.bytes;
    state.SetIterationTime(seconds(t1 - t0));
    shots += int64_t(d.shots.size());
  }
  state.counters["shots"] = benchmark::Counter(double(shots), benchmark::Counter::kAvgIterations);
  report(state, framesTime, floorTime, total);
}

void BM_WarmFrames(benchmark::State& state) { warmFrames(state, false); }
void BM_ColdFrames(benchmark::State& state) { coldFrames(state, false); }
void BM_WarmFramesOldFile(benchmark::State& state) { warmFrames(state, true); }
void BM_ColdFramesOldFile(benchmark::State& state) { coldFrames(state, true); }

BENCHMARK(BM_WarmFrames)->Arg(512)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdFrames)->Arg(512)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmFramesOldFile)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdFramesOldFile)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  setup();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
