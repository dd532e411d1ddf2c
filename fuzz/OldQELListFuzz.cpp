// Arbitrary bytes behind a version word of 3, 4 or 6 (the first input byte
// chooses), read as an old content file. The whole tree is walked: every
// value, the rollouts, every shot's size, the preview at two sizes; then it
// is copied into an in-memory current tree. The oracle is a model of the
// text lines, the header and the embedded mesh read here from the bytes
// alone: every metadata line, the version, the content type, the mesh's
// counts, size and scaled vertices and the copied tree's lines must match
// it. Nothing may crash, hang or read outside the bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "content/OldMeshAccessor.h"
#include "content/OldPreviewAccessor.h"
#include "content/OldQELList.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/ParamListCache.h"
#include "qel/PrimP.h"
#include "render/ImageAccessor.h"

namespace {

using QELbase::Owned;

constexpr size_t kMaxInput = 1 << 16;
// Every request walks its path again from the root, so the walk is bounded:
// the first names of each node, and a budget of requests per input.
constexpr int32_t kVisitBudget = 40;
constexpr int32_t kNamesPerNode = 3;
// Only trees with few shots are copied whole.
constexpr int64_t kMostCopiedShots = 2;

void startLibrary() {
  QELbase::Synch::initMonitors(true);
  QELbase::errorLog = new QELbase::ErrorLog;
  QELbase::errorLog->suppress(true);
  StreamAccessor::initStreamTable(true);
}

// The text lines as the layout gives them, read here independently: each up
// to its "\n" within 1200 bytes; the value ends at its first zero byte.
std::optional<std::string> modelLine(const std::string& file, int32_t version, int32_t index) {
  size_t at = version == 3 ? 88 : version == 4 ? 96 : 132;
  std::string line;
  for (int32_t i = 0; i <= index; ++i) {
    if (at >= file.size()) return std::nullopt;
    const size_t end = file.find('\n', at);
    if (end == std::string::npos || end - at > 1199) return std::nullopt;
    line = file.substr(at, end - at);
    at = end + 1;
  }
  if (index == 3) std::erase(line, '/');
  return line.substr(0, line.find('\0'));
}

std::optional<int32_t> modelInt(const std::string& file, size_t at) {
  if (at + 4 > file.size()) return std::nullopt;
  int32_t v;
  std::memcpy(&v, file.data() + at, 4);
  return v;
}

std::string textOf(const QELapi::Param* p) {
  if (!p || p->typeCode() != 11) return "<none>";
  const TLabel& s = static_cast<const TLabel&>(*p);
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i) out.push_back(char(s.charAt(i)));
  return out;
}

template <class T>
std::optional<T> modelAt(const std::string& file, int64_t at) {
  if (at < 0 || at + int64_t(sizeof(T)) > int64_t(file.size())) return std::nullopt;
  T v;
  std::memcpy(&v, file.data() + at, sizeof v);
  return v;
}

// The embedded mesh as the layout gives it: u32 N records (one more than the
// vertices), u32 F faces, f64 max Z, the records, the faces; vertices scaled
// by height ÷ max Z and turned 180 degrees about Z.
void checkMesh(const OldMeshAccessor& mesh, const std::string& file, int32_t version) {
  const int64_t end = int64_t(file.size());
  const int64_t a = modelInt(file, version == 3 ? 56 : 64).value_or(-1);
  if (mesh.getNumVertsOffset() != a) std::abort();
  const std::optional<uint32_t> records = modelAt<uint32_t>(file, a);
  const std::optional<uint32_t> faces = modelAt<uint32_t>(file, a + 4);
  const bool counted = records && *records >= 1 && *records <= 0x7FFFFFFFu;
  const int32_t nv = mesh.getNumVerts();
  if (counted != (nv >= 0) || (counted && nv != int32_t(*records - 1))) std::abort();
  const bool facesCounted = faces && *faces <= 0x7FFFFFFFu;
  const bool sized = counted && facesCounted && a + 16 + 24 * (int64_t(*records) + *faces) <= end;
  if (sized != (mesh.size() >= 0)) std::abort();
  if (sized && mesh.size() != 16 + 24 * (int64_t(*records) + *faces)) std::abort();

  const std::optional<double> maxZ = modelAt<double>(file, a + 8);
  if (mesh.getMaxZ() != maxZ.value_or(-1.0) && !(maxZ && std::isnan(*maxZ))) std::abort();
  const double s = mesh.height() / maxZ.value_or(0.0);
  const bool readable = counted && nv > 0 && maxZ && std::isfinite(s) && a + 16 + 24 * int64_t(nv) <= end;
  QELapi::MeshVertex* vertices = mesh.getVerts();
  if (readable != (vertices != nullptr)) std::abort();
  for (int32_t i = 0; vertices && i < nv; ++i) {
    double stored[3];
    std::memcpy(stored, file.data() + a + 16 + 24 * int64_t(i), sizeof stored);
    const double want[3] = {-stored[0] * s, -stored[1] * s, stored[2] * s};
    const double got[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
    const double scale = (std::abs(stored[0]) + std::abs(stored[1]) + std::abs(stored[2])) * std::abs(s);
    if (!std::isfinite(scale) || scale > 1e300) continue;
    for (int32_t k = 0; k < 3; ++k) {
      if (!(std::abs(got[k] - want[k]) <= 1e-12 * scale + 1e-300)) std::abort();
    }
  }
  QELbase::release(vertices);

  const bool facesReadable =
      counted && facesCounted && *faces > 0 && a + 16 + 24 * (int64_t(*records) + *faces) <= end;
  QELapi::MeshFace* faceCopy = mesh.getFaces();
  if (facesReadable != (faceCopy != nullptr)) std::abort();
  if (faceCopy && std::memcmp(faceCopy, file.data() + a + 16 + 24 * int64_t(*records), 24) != 0) std::abort();
  QELbase::release(faceCopy);
}

void touchImage(QELapi::Param& p) {
  if (p.typeCode() == OldPreviewAccessor::kTypeCode) {
    auto& preview = static_cast<OldPreviewAccessor&>(p);
    for (int32_t request : {0, 30}) {
      uint8_t* pixels = nullptr;
      int32_t w = request, h = request, length = 0;
      if (preview.loadBitmap(&pixels, true, &length, &w, &h, request != 0) >= 0 && !pixels) std::abort();
      QELbase::release(pixels);
    }
    return;
  }
  if (QELrender::isImageCode(p.typeCode())) p.size();
}

void walk(const QELapi::ParamList& list, const std::string& file, int32_t version, int32_t depth,
          int32_t* budget) {
  const TLabel** names = nullptr;
  const int32_t n = list.getNames(&names);
  for (int32_t i = 0; i < n && i < kNamesPerNode && --*budget > 0; ++i) {
    Owned<QELapi::Param> child(list.getParam(QELapi::TextRef(), names[i]));
    if (i == 0 && !list.exists(QELapi::TextRef(), names[i])) std::abort();
    if (!child) continue;
    if (child->typeCode() == OldQELList::kTypeCode) {
      if (depth > 12) std::abort();
      walk(static_cast<const QELapi::ParamList&>(*child), file, version, depth + 1, budget);
    } else if (child->typeCode() == OldMeshAccessor::kTypeCode) {
      checkMesh(static_cast<const OldMeshAccessor&>(*child), file, version);
    } else {
      touchImage(*child);
    }
  }
  QELbase::release(names);
}

const TLabel kMetadata(QELapi::kNarrow, const_cast<char*>("metadata"), 0, false);
const TLabel kVersion(QELapi::kNarrow, const_cast<char*>("version"), 0, false);
const TLabel kContentType(QELapi::kNarrow, const_cast<char*>("content type"), 0, false);

void checkModel(const OldQELList& root, const std::string& file, int32_t version) {
  static const char* const kLines[] = {"categoryName", "contentName", "description", nullptr,
                                       "author",       "contactInfo", "creationDate"};
  Owned<QELapi::Param> node(root.getParam(QELapi::TextRef(), &kMetadata));
  if (!node) std::abort();
  const auto& metadata = static_cast<const QELapi::ParamList&>(*node);
  for (int32_t i = 0; i < 7; ++i) {
    if (!kLines[i]) continue;
    const TLabel name(QELapi::kNarrow, const_cast<char*>(kLines[i]), 0, false);
    Owned<QELapi::Param> got(metadata.getParam(QELapi::TextRef(), &name));
    if (textOf(got.get()) != modelLine(file, version, i).value_or("<none>")) std::abort();
  }
  Owned<QELapi::Param> v(metadata.getParam(QELapi::TextRef(), &kVersion));
  if (!v || static_cast<const QELapi::PrimP<int>&>(*v).get() != version) std::abort();
  const std::optional<int32_t> views = modelInt(file, 48);
  const std::optional<int32_t> frames = version == 3 ? std::optional<int32_t>(1) : modelInt(file, 52);
  Owned<QELapi::Param> type(metadata.getParam(QELapi::TextRef(), &kContentType));
  if (!views || !frames) {
    if (type) std::abort();
  } else {
    const int32_t want = *views <= 1 ? (*frames <= 1 ? 1 : 2) : (*frames <= 1 ? 3 : 4);
    if (!type || static_cast<const QELapi::PrimP<int>&>(*type).get() != want) std::abort();
  }
}

// A copy that fails (a listed value that cannot be read) fails whole.
void checkCopy(const OldQELList& root, const std::string& file, int32_t version) {
  const std::optional<int32_t> views = modelInt(file, 48);
  const std::optional<int32_t> frames = version == 3 ? std::optional<int32_t>(1) : modelInt(file, 52);
  if (!views || !frames || int64_t(*views) * std::max(*frames, 1) > kMostCopiedShots) return;
  ParamListCache copy;
  try {
    copy.convert(root, 7);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (copy.count() != 3) std::abort();
  Owned<QELapi::Param> name(copy.getParam("/metadata/contentName"));
  if (textOf(name.get()) != modelLine(file, version, 1).value_or("<none>")) std::abort();
}

// The node's child of the name, asked by the name itself (not a path, which
// the internal name's characters could change); null for a value.
Owned<QELapi::Param> childList(const QELapi::Param* list, const TLabel& name) {
  if (!list || list->typeCode() != OldQELList::kTypeCode) return nullptr;
  return Owned<QELapi::Param>(
      static_cast<const QELapi::ParamList&>(*list).getParam(QELapi::TextRef(), &name));
}

const TLabel kObjectData(QELapi::kNarrow, const_cast<char*>("object data"), 0, false);
const TLabel kMeshes(QELapi::kNarrow, const_cast<char*>("meshes"), 0, false);
const TLabel kDefault(QELapi::kNarrow, const_cast<char*>("default"), 0, false);
const TLabel kEditMesh(QELapi::kNarrow, const_cast<char*>("editMesh"), 0, false);

// The walk's budget may end before the mesh: it is asked for level by level.
void checkEditMesh(const OldQELList& root, const std::string& file, int32_t version) {
  Owned<QELapi::Param> meshes = childList(&root, kObjectData);
  meshes = childList(meshes.get(), kMeshes);
  if (!meshes || meshes->typeCode() != OldQELList::kTypeCode) return;
  const TLabel** names = nullptr;
  const int32_t n = static_cast<const QELapi::ParamList&>(*meshes).getNames(&names);
  Owned<QELapi::Param> variant = n == 1 ? childList(meshes.get(), *names[0]) : nullptr;
  QELbase::release(names);
  variant = childList(childList(variant.get(), kMeshes).get(), kDefault);
  if (!variant) return;
  Owned<QELapi::Param> mesh = childList(variant.get(), kEditMesh);
  const bool header =
      modelInt(file, version == 3 ? 56 : 64) && modelAt<double>(file, 16) && modelAt<double>(file, 24);
  if (!mesh) {
    if (header) std::abort();
    return;
  }
  if (mesh->typeCode() != OldMeshAccessor::kTypeCode) std::abort();
  checkMesh(static_cast<const OldMeshAccessor&>(*mesh), file, version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (startLibrary(), true);
  (void)started;
  if (size < 1 || size > kMaxInput) return 0;
  static constexpr int32_t kVersions[] = {3, 4, 6};
  const int32_t version = kVersions[data[0] % 3];
  std::string file(4, '\0');
  std::memcpy(file.data(), &version, 4);
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  std::istringstream in(file, std::ios::binary);
  OldQELList root(&in, 0, false);
  if (root.version() != version) std::abort();
  int32_t budget = kVisitBudget;
  walk(root, file, version, 0, &budget);
  checkEditMesh(root, file, version);
  checkModel(root, file, version);
  // The copy walks every node again: one input in four, chosen by the first byte, pays for it.
  if (data[0] / 3 % 4 == 0) checkCopy(root, file, version);
  return 0;
}
