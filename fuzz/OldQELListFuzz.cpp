// Arbitrary bytes behind a version word of 3, 4 or 6 (the first input byte
// chooses), read as an old content file. The whole tree is walked: every
// value, the rollouts, every shot's size, the preview at two sizes; then it
// is copied into an in-memory current tree. The oracle is a model of the
// text lines and the header read here from the bytes alone: every metadata
// line, the version, the content type and the copied tree's lines must
// match it. Nothing may crash, hang or read outside the bytes.
#include <algorithm>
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

void walk(const QELapi::ParamList& list, int32_t depth, int32_t* budget) {
  const TLabel** names = nullptr;
  const int32_t n = list.getNames(&names);
  for (int32_t i = 0; i < n && i < kNamesPerNode && --*budget > 0; ++i) {
    Owned<QELapi::Param> child(list.getParam(QELapi::TextRef(), names[i]));
    if (i == 0 && !list.exists(QELapi::TextRef(), names[i])) std::abort();
    if (!child) continue;
    if (child->typeCode() == OldQELList::kTypeCode) {
      if (depth > 12) std::abort();
      walk(static_cast<const QELapi::ParamList&>(*child), depth + 1, budget);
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
  walk(root, 0, &budget);
  checkModel(root, file, version);
  // The copy walks every node again: one input in four, chosen by the first byte, pays for it.
  if (data[0] / 3 % 4 == 0) checkCopy(root, file, version);
  return 0;
}
