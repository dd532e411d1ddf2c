// The values of the metadata and object-properties levels of old files.
#include <cmath>
#include <cstdint>

#include "base/IdString.h"
#include "base/PrimParam.h"
#include "content/OldPreviewAccessor.h"
#include "content/OldQELLevels.h"
#include "content/OldQELSnapshot.h"
#include "paramtree/StreamPtr.h"

using QELold::Field;

namespace {

constexpr uint8_t kChannels = 120;
constexpr double kPivotLimit = 50;

// The argument's type picks the parameter type, so the callers' int32_t casts and the uint8_t of
// kChannels decide what the host receives.
template <class T>
QELapi::Param* value(T v) {
  return QEL_NEW PrimParam<T>(v);
}

// T must be the type the header stores for the field: the read fills a T and the answer is a
// parameter of that same type. A negative code becomes null, which keeps an unreadable field apart
// from a stored 0.
template <class T>
QELapi::Param* fieldValue(const OldQELList& list, Field field) {
  T v{};
  return list.readField(field, &v) < 0 ? nullptr : value(v);
}

int32_t lineOf(const QELold::AskedName& name) {
  // A name's position is its line index in the text block, so the order must stay as it is:
  // "author" answers 4.
  static constexpr const char* kLines[QELold::kLineCount] = {"categoryName", "contentName", "description", "",
                                                             "author",       "contactInfo", "creationDate"};
  for (int32_t i = 0; i < QELold::kLineCount; ++i) {
    // The internal name's line is skipped, so this level does not answer it as a value.
    if (i != QELold::kInternalNameLine && name.is(kLines[i])) return i;
  }
  return -1;
}

// The stored number of frames (not raised to 1); version 3 stores none.
bool storedFrames(const OldQELList& list, int32_t* frames) {
  *frames = 1;
  return list.version() == 3 || list.readField(Field::kFrames, frames) >= 0;
}

}  // namespace

int32_t OldQELLevels::contentType(int32_t views, int32_t frames) {
  // Counts below 1 are treated like 1. One view with 8 frames gives 2, 36 views with one frame
  // give 3, and 36 views with 8 frames give 4.
  if (views <= 1) return frames <= 1 ? 1 : 2;
  return frames <= 1 ? 3 : 4;
}

QELapi::Param* OldQELLevels::isKelvane(const OldQELList& list) {
  OldQELList::LineText line;
  int64_t after = 0;
  // The marker has no fixed offset: it follows seven lines of varying length, so the end of the
  // last one must be found first.
  if (list.readLineText(6, &line, &after) < 0) return nullptr;
  // One unused byte lies between the last line and the marker.
  uint32_t marker = 0;
  // A miss in the snapshot is no failure; the same position is then read from the stream below.
  if (const OldQELSnapshot* bytes = list.snapshot(); bytes && bytes->copy(after + 1, &marker, sizeof marker)) {
    return value(marker == QELold::kKelvaneMarker);
  }
  QELbase::Span span;
  const StreamPtr* holder = list.streamPtr();
  if (!holder) return nullptr;
  // The lock is held from the stream check to the read, because the nodes of one file share the
  // stream.
  StreamReadGuard guard(const_cast<StreamPtr*>(holder));
  if (!guard.stream() || QELbase::Span::ofStream(*guard.stream(), after + 1, &span) < 0 || span.read(marker) < 0) {
    return nullptr;
  }
  return value(marker == QELold::kKelvaneMarker);
}

QELapi::Param* OldQELLevels::metadataValue(const OldQELList& list, const TLabel& text) {
  const QELold::AskedName name(text);
  if (const int32_t line = lineOf(name); line >= 0) return list.readMetadataString(line);
  const bool v3 = list.version() == 3;
  if (name.is("content type")) {
    int32_t views = 0, frames = 1;
    if (list.viewCount(&views) < 0 || !storedFrames(list, &frames)) return nullptr;
    return value(int32_t(contentType(views, frames)));
  }
  if (name.is("id")) {
    uint32_t a = 0, b = 0;
    if (list.readField(Field::kIdWord1, &a) < 0 || list.readField(Field::kIdWord2, &b) < 0) return nullptr;
    return QEL_NEW QELbase::IdString(a, b);
  }
  if (name.is("imageFormat")) {
    // Versions 3 and 4 have no such field and answer 1, the value of kJpegFormat.
    return list.version() == 6 ? fieldValue<int32_t>(list, Field::kImageFormat) : value(int32_t(1));
  }
  if (name.is("isKelvaneContent")) return isKelvane(list);
  if (name.is("isMotionContent")) {
    int32_t frames = 1;
    if (v3) return value(false);
    return storedFrames(list, &frames) ? value(frames > 1) : nullptr;
  }
  if (name.is("preview")) {
    int32_t at = 0;
    const StreamPtr* holder = list.streamPtr();
    if (!holder || list.readField(Field::kPreviewOffset, &at) < 0) return nullptr;
    // The node's own binding keeps the holder in the table: no lookup.
    return QEL_NEW OldPreviewAccessor(const_cast<StreamPtr*>(holder), at);
  }
  if (name.is("userID")) return v3 ? value(int32_t(0)) : fieldValue<int32_t>(list, Field::kUserId);
  if (name.is("version")) return value(int32_t(list.version()));
  return nullptr;
}

QELapi::Param* OldQELLevels::objectPropertiesValue(const OldQELList& list, const TLabel& text) {
  const QELold::AskedName name(text);
  if (name.is("self illumination")) return fieldValue<int32_t>(list, Field::kSelfIllumination);
  if (name.is("channels")) return value(kChannels);
  if (name.is("gait")) return value(list.getGait());
  if (name.is("height")) return fieldValue<double>(list, Field::kHeight);
  if (name.is("width")) return fieldValue<double>(list, Field::kWidth);
  if (name.is("pivot offset")) {
    double pivot = 0;
    return pivotOffset(list, &pivot) ? value(pivot) : nullptr;
  }
  const bool max = name.is("randomScaleMax");
  if (max || name.is("randomScaleMin")) {
    double bound = 0, height = 0;
    if (list.readField(max ? Field::kRandomHeightMax : Field::kRandomHeightMin, &bound) < 0 ||
        list.readField(Field::kHeight, &height) < 0) {
      return nullptr;
    }
    // The file stores heights but the tree answers factors: a bound of 90 with a height of 60
    // gives 1.5.
    return value(bound / height);
  }
  // Names not matched above are left to the controls, which get the label itself and not the
  // AskedName.
  return makeOldControls(list, text);
}

// 120.5 becomes 60.25 and then 30.125. 50.9 stays, because its integer part 50 is not above the
// limit. NaN and values outside the 32-bit range come back unchanged.
double OldQELLevels::halvePivot(double x) {
  // The 32-bit integer part is taken only where it exists, so that every
  // value ends the loop: infinity halves to itself.
  while (std::isfinite(x) && x > -2147483649.0 && x < 2147483648.0 && std::abs(std::trunc(x)) > kPivotLimit) {
    x *= 0.5;
  }
  return x;
}

// The stored coordinate is halved into range, divided by 100 and negated: 120.5 ends as -0.30125.
// On false, out is left untouched.
bool OldQELLevels::pivotOffset(const OldQELList& list, double* out) {
  constexpr const char* kOperation = "getObjectDataMeshesRootParam";
  int32_t mesh = 0, records = 0;
  double x = 0;
  if (list.readField(Field::kMeshOffset, &mesh) < 0 ||
      list.readBytesAt(mesh, &records, sizeof records, kOperation) < 0) {
    return false;
  }
  // The first coordinate of the last vertex record, in 64 bits.
  const int64_t at = int64_t(mesh) + 24 * int64_t(records) - 8;
  // With the mesh at 1000 and 10 records the position is 1000 + 240 - 8 = 1232. A negative record
  // count can push it below 0, which is refused before the read.
  if (at < 0 || list.readBytesAt(at, &x, sizeof x, kOperation) < 0) return false;
  *out = halvePivot(x) / 100.0 * -1.0;
  return true;
}
