/*
 * Presents an old file as a tree of named levels. A place holds the level together with the
 * channel and frame chosen on the way; descend moves it one step by name, namesOf and listingOf
 * tell which names a level has, and child makes either the next node or, on the value levels, the
 * value itself. Names come from constant tables, from a snapshot shared between nodes, or are made
 * for one node. Shots are named by angle, and viewOfAngle turns such a name back into a view
 * number.
 */
#include "content/OldQELLevels.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "base/TransformMatrix.h"
#include "base/UserMessage.h"
#include "content/OldMeshAccessor.h"
#include "content/OldQELSnapshot.h"
#include "paramtree/NullParam.h"
#include "paramtree/NumberLabel.h"
#include "paramtree/StreamPtr.h"
#include "render/DDSAccessor.h"
#include "render/JPegAccessor.h"

using QELold::Field;
using QELold::Level;
using QELold::Place;

namespace {

using QELold::Names;

// A level's constant names, viewing their texts.
template <size_t N>
struct NameTable {
  // The labels view the texts without copying them, so the texts must live as long as the table;
  // the literals below do.
  explicit NameTable(const char* const (&texts)[N]) {
    for (size_t i = 0; i < N; ++i) labels[i].viewNarrow(texts[i]);
  }
  TLabel labels[N];
};

// A Names is filled either by a view of a table or by labels of its own. Emptying the other part
// lets one object be reused for another level without old names showing through.
void setNames(Names* names, std::span<const TLabel> table) {
  names->read.clear();
  names->fixed = table;
}

// Leaves both parts empty, ready for the caller to append labels of its own.
void setRead(Names* names) {
  names->fixed = {};
  names->read.clear();
}

// These tables fix the names that are listed and their order. Lookup compares against literals of
// its own in descend and the value functions, so a name changed here has to change there too.
const char* const kRootTexts[] = {"metadata", "object properties", "object data"};
const char* const kMetadataTexts[] = {"author",       "categoryName",     "contactInfo",     "contentName",
                                      "content type", "creationDate",     "description",     "id",
                                      "imageFormat",  "isKelvaneContent", "isMotionContent", "preview",
                                      "userID",       "version"};
// The last three name the control rollouts, which makeOldControls recognizes by the same texts.
const char* const kObjectPropertiesTexts[] = {
    "self illumination", "channels", "gait",       "height", "pivot offset", "randomScaleMax",
    "randomScaleMin",    "width",    "Parameters", "Motion", "Randomize"};
const char* const kObjectDataTexts[] = {"meshes", "textures"};
const char* const kMeshesTexts[] = {"meshes"};
const char* const kTexturesTexts[] = {"textures"};
const char* const kDefaultTexts[] = {"default"};
const char* const kDefaultMeshTexts[] = {"planar mesh", "editMesh", "planar transform matrix"};
const char* const kChannelTexts[] = {"alpha", "rgb"};
const char* const kRingTexts[] = {"0"};

const NameTable kRootNames(kRootTexts);
const NameTable kMetadataNames(kMetadataTexts);
const NameTable kObjectPropertiesNames(kObjectPropertiesTexts);
const NameTable kObjectDataNames(kObjectDataTexts);
const NameTable kMeshesNames(kMeshesTexts);
const NameTable kTexturesNames(kTexturesTexts);
const NameTable kDefaultNames(kDefaultTexts);
const NameTable kDefaultMeshNames(kDefaultMeshTexts);
const NameTable kChannelNames(kChannelTexts);
const NameTable kRingNames(kRingTexts);

// A table of this many entries must fit the stream, so that a hostile count
// cannot ask for more names than the file could hold shots.
bool tableFits(const OldQELList& list, int64_t entries) {
  // Dividing the size instead of multiplying the entries leaves nothing to overflow. A negative
  // byte count refuses the table, even one with no entries.
  const int64_t bytes = list.byteCount();
  return bytes >= 0 && entries <= bytes / QELold::kImageEntrySize;
}

// A frame component: decimal digits as the frame names are written, below F.
bool frameOf(const TLabel& text, int32_t frames, int32_t* frame) {
  const int32_t n = text.length();
  // Ten digits stay well within 64 bits. Refusing a leading zero gives each frame one spelling:
  // "0" and "7" pass, "07" does not.
  if (n < 1 || n > 10 || (n > 1 && text.charAt(0) == '0')) return false;
  int64_t value = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = text.charAt(i);
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // With 12 frames "11" is accepted and "12" refused; the output is written only after this test,
  // so a refusal leaves it unchanged.
  if (value >= frames) return false;
  *frame = int32_t(value);
  return true;
}

bool internalName(const OldQELList& list, TLabel* name) {
  return list.readLine(QELold::kInternalNameLine, name, nullptr) >= 0;
}

// "Unrecognized image format" is told once per file, not on every shot. A
// file is known by a hash of its name (or of its shared stream's address),
// kept in a small ring of plain words: nothing here allocates or needs
// tearing down at exit.
bool firstWarning(const OldQELList& list) {
  static std::mutex mutex;
  static std::array<uint64_t, 64> warned{};
  static size_t next = 0;
  uint64_t key = 1469598103934665603ull;
  const StreamPtr* holder = list.streamPtr();
  const TLabelArg name = holder ? TLabelArg(holder->fileName()) : TLabelArg();
  for (int32_t i = 0; i < name.length(); ++i) key = (key ^ name.charAt(i)) * 1099511628211ull;
  // Streams without a file name are told apart by the address of their holder, or they would share
  // a single warning.
  if (name.length() == 0) key ^= uint64_t(uintptr_t(list.streamPtr()));
  key |= 1;  // 0 marks an empty slot
  // One lock spans the search and the insertion, so two threads that meet the same file cannot
  // both be told to warn. The key is worked out before it, from local data.
  std::lock_guard lock(mutex);
  if (std::ranges::find(warned, key) != warned.end()) return false;
  // The ring keeps 64 files; the next new one replaces the oldest, which may then be warned about
  // again.
  warned[next] = key;
  next = (next + 1) % warned.size();
  return true;
}

// The frame numbers below the count, in decimal.
void frameNames(int32_t frames, QELbase::Vector<TLabel>* out) {
  out->reserve(size_t(frames));
  for (int32_t i = 0; i < frames; ++i) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    TLabel name;
    // One character more than the digits, for the closing zero that to_chars does not write.
    char* text = name.reserveNarrow(int32_t(end - digits) + 1, false);
    std::memcpy(text, digits, size_t(end - digits));
    text[end - digits] = 0;
    out->push_back(std::move(name));
  }
}

// The shot angles of the views, evenly around the circle.
void shotNames(int32_t views, QELbase::Vector<TLabel>* out) {
  out->reserve(size_t(views));
  for (int32_t i = 0; i < views; ++i) {
    // An 8-bit empty view: the number is written into one new buffer.
    TLabel name;
    name.viewNarrow("");
    // Eight views are named 0, 45, 90 and so on up to 315. With seven the step is no whole number,
    // but viewOfAngle rounds to the nearest view, so a shortened text still finds its own.
    QELparam::numberToLabel(name, 0, i * (360.0 / views), 6);
    out->push_back(std::move(name));
  }
}

// The counted names viewed from the shared bytes when they hold them, else
// made for this node alone.
void setCounted(Names* names, const OldQELSnapshot* shared, OldQELSnapshot::Counted kind, int32_t count,
                OldQELSnapshot::MakeNames make) {
  // An empty span from the snapshot means that it cannot serve these names, and they are made
  // below instead. A count of 0 skips the snapshot, as there is nothing to share.
  if (shared && count > 0) {
    if (const std::span<const TLabel> kept = shared->countedNames(kind, count, make); !kept.empty()) {
      setNames(names, kept);
      return;
    }
  }
  setRead(names);
  make(count, &names->read);
}

}  // namespace

// False means that the names could not be read, which is different from true with an empty list.
// Names taken from the snapshot are views into it, so it must outlive them; pass null for names
// that have to stand alone.
bool OldQELLevels::namesOf(const OldQELList& list, const Place& place, Names* names,
                           const OldQELSnapshot* shared) {
  switch (place.level) {
    case Level::kRoot: setNames(names, kRootNames.labels); return true;
    case Level::kMetadata: setNames(names, kMetadataNames.labels); return true;
    case Level::kObjectProperties: setNames(names, kObjectPropertiesNames.labels); return true;
    case Level::kObjectData: setNames(names, kObjectDataNames.labels); return true;
    case Level::kMeshes:
    case Level::kTextures: {
      if (const TLabel* kept = shared ? shared->internalName() : nullptr) {
        setNames(names, std::span<const TLabel>(kept, 1));
        return true;
      }
      TLabel name;
      // Read into a local label first, so a failure leaves the caller's names as they were.
      if (!internalName(list, &name)) return false;
      setRead(names);
      names->read.push_back(std::move(name));
      return true;
    }
    case Level::kMeshName: setNames(names, kMeshesNames.labels); return true;
    case Level::kTextureName: setNames(names, kTexturesNames.labels); return true;
    case Level::kMeshVariants:
    case Level::kTextureVariants: setNames(names, kDefaultNames.labels); return true;
    case Level::kDefaultMesh: setNames(names, kDefaultMeshNames.labels); return true;
    case Level::kChannels: setNames(names, kChannelNames.labels); return true;
    case Level::kRings: setNames(names, kRingNames.labels); return true;
    case Level::kFrames: {
      int32_t frames = 1;
      // The count is checked against the stream before a single label is made, since the names
      // take memory in proportion to it.
      if (list.frameCount(&frames) < 0 || !tableFits(list, frames)) return false;
      setCounted(names, shared, OldQELSnapshot::Counted::kFrames, frames, frameNames);
      return true;
    }
    case Level::kShots: {
      int32_t views = 0, frames = 1;
      if (list.viewCount(&views) < 0 || list.frameCount(&frames) < 0) return false;
      // A negative view count becomes an empty level instead of a failure.
      views = std::max(views, 0);
      // Widened before multiplying, because the product of two ints can exceed an int.
      if (!tableFits(list, int64_t(views) * frames)) return false;
      setCounted(names, shared, OldQELSnapshot::Counted::kShots, views, shotNames);
      return true;
    }
  }
  return false;
}

bool OldQELLevels::listingOf(const OldQELList& list, const Place& place, Listing* out) {
  // -1 marks a listing that is answered from its names; 0 or more means that the frame count alone
  // answers.
  out->frames = -1;
  // The listing lives only while the list, which holds its bytes, is asked.
  if (place.level != Level::kFrames) return namesOf(list, place, &out->names, list.snapshot());
  int32_t frames = 1;
  if (list.frameCount(&frames) < 0 || !tableFits(list, frames)) return false;
  // No frame labels are built: lists parses the asked name and compares it with the count, so a
  // long animation costs no more than a short one.
  setRead(&out->names);
  out->frames = frames;
  return true;
}

bool OldQELLevels::lists(const Listing& listing, const TLabel& name) {
  int32_t frame = 0;
  if (listing.frames >= 0) return frameOf(name, listing.frames, &frame);
  return QELold::holdsName(listing.names.view(), name);
}

// The levels whose children are values. They must match the levels that child hands to value
// functions and those where descend refuses every name.
bool OldQELLevels::holdsValues(Level level) {
  return level == Level::kMetadata || level == Level::kObjectProperties || level == Level::kDefaultMesh ||
         level == Level::kShots;
}

// Changes the place only when the name is accepted. From the root, "object data", "textures", the
// internal name, "textures", "default", "rgb", "7", "0" leads to the shots with channel 0 and
// frame 7, provided the file has more than 7 frames.
bool OldQELLevels::descend(const OldQELList& list, Place* place, const TLabel& text) {
  const QELold::AskedName component(text);
  const auto step = [&](Level level) {
    place->level = level;
    return true;
  };
  switch (place->level) {
    case Level::kRoot:
      if (component.is("metadata")) return step(Level::kMetadata);
      if (component.is("object properties")) return step(Level::kObjectProperties);
      if (component.is("object data")) return step(Level::kObjectData);
      return false;
    case Level::kObjectData:
      if (component.is("meshes")) return step(Level::kMeshes);
      if (component.is("textures")) return step(Level::kTextures);
      return false;
    case Level::kMeshes:
    case Level::kTextures: {
      OldQELList::LineText name;
      // The internal name is read from the file at each step; if that fails, no name matches at
      // this level.
      if (list.readLineText(QELold::kInternalNameLine, &name, nullptr) < 0 ||
          !component.is(name.data())) {
        return false;
      }
      return step(place->level == Level::kMeshes ? Level::kMeshName : Level::kTextureName);
    }
    case Level::kMeshName: return component.is("meshes") && step(Level::kMeshVariants);
    case Level::kMeshVariants: return component.is("default") && step(Level::kDefaultMesh);
    case Level::kTextureName: return component.is("textures") && step(Level::kTextureVariants);
    case Level::kTextureVariants: return component.is("default") && step(Level::kChannels);
    case Level::kChannels:
      if (!component.is("alpha") && !component.is("rgb")) return false;
      // The channel number is not the position in the listing: "alpha" is listed first but has
      // number 1.
      place->channel = component.is("alpha") ? 1 : 0;
      return step(Level::kFrames);
    case Level::kFrames: {
      int32_t frames = 1;
      // The order matters: frameOf needs the count, and the level moves on only after the frame
      // has been stored.
      return list.frameCount(&frames) >= 0 && frameOf(text, frames, &place->frame) && step(Level::kRings);
    }
    case Level::kRings: return component.is("0") && step(Level::kShots);
    case Level::kMetadata:
    case Level::kObjectProperties:
    case Level::kDefaultMesh:
    case Level::kShots: return false;
  }
  return false;
}

QELapi::Param* OldQELLevels::child(const OldQELList& list, const Place& place, const TLabel& name) {
  switch (place.level) {
    case Level::kMetadata: return metadataValue(list, name);
    case Level::kObjectProperties: return objectPropertiesValue(list, name);
    case Level::kDefaultMesh: return defaultMeshValue(list, name);
    case Level::kShots: return shot(list, place, name);
    default: break;
  }
  // Works on a copy, so the caller's place stays where it is and further children can be asked of
  // it.
  Place next = place;
  if (!descend(list, &next, name)) return nullptr;
  return list.createChildNode(name, next);
}

QELapi::Param* OldQELLevels::defaultMeshValue(const OldQELList& list, const TLabel& text) {
  const QELold::AskedName name(text);
  // A known name without content gives an object that says so; a null pointer would mean an
  // unknown name or a failed read.
  if (name.is("planar mesh")) return QEL_NEW NullParam();
  if (name.is("editMesh")) {
    int32_t at = 0;
    double width = 0, height = 0;
    const StreamPtr* holder = list.streamPtr();
    // One failed read or a missing stream gives no mesh at all, so no mesh goes out with a default
    // size.
    if (list.readField(Field::kMeshOffset, &at) < 0 || list.readField(Field::kWidth, &width) < 0 ||
        list.readField(Field::kHeight, &height) < 0 || !holder || !holder->istream()) {
      return nullptr;
    }
    QELbase::Owned<OldMeshAccessor> mesh(QEL_NEW OldMeshAccessor());
    // The node's own binding keeps the holder in the table: no lookup.
    mesh->bindTo(const_cast<StreamPtr*>(holder), at);
    mesh->setWidth(width);
    // The height is the numerator of the vertex scale in OldMeshAccessor, so it must be set before
    // vertices are asked for.
    mesh->setHeight(height);
    return mesh.release();
  }
  if (name.is("planar transform matrix")) {
    double height = 0, width = 0;
    if (list.readField(Field::kHeight, &height) < 0 || list.readField(Field::kWidth, &width) < 0) return nullptr;
    double pivot = 0;
    // An unreadable pivot counts as 0, that is no shift, while an unreadable width or height gives
    // no matrix.
    if (!pivotOffset(list, &pivot)) pivot = 0;
    QELbase::Owned<QELbase::TransformMatrix> matrix(QEL_NEW QELbase::TransformMatrix());
    matrix->scale(width, width, height);
    // The pivot is a fraction of the width: width 2 and pivot 0.5 shift by 1 along x.
    matrix->translate(width * pivot, 0, 0);
    return matrix.release();
  }
  return nullptr;
}

// Finds the view nearest to an angle in degrees. With eight views 100 gives 2.22 and so view 2,
// 115 gives 2.56 and so view 3, and 350 gives 7.78, which rounds to 8 and wraps to view 0.
int32_t OldQELLevels::viewOfAngle(double angle, int32_t views) {
  const double q = views * angle / 360.0;
  // Angles below 0, from 360 upwards or not finite fall to view 0, as does a view count of 0. What
  // is left fits an int, so the conversion below is in range.
  if (!std::isfinite(q) || q < 0 || q >= double(views)) return 0;
  const double whole = std::trunc(q);
  const int32_t view = int32_t(whole) + (q - whole >= 0.5 ? 1 : 0);
  return view >= views ? 0 : view;
}

QELapi::Param* OldQELLevels::shot(const OldQELList& list, const Place& place, const TLabel& name) {
  int32_t format = QELold::kJpegFormat;
  // Only version 6 is asked for its image format; other versions are taken as JPEG.
  if (list.version() == 6 && list.readField(Field::kImageFormat, &format) < 0) return nullptr;
  const int32_t views = list.count();
  // The name is read as an angle and not compared with the listed names, so with eight views "44"
  // finds the shot at 45.
  const int32_t view = viewOfAngle(QELparam::parseNumber(name), views);
  int64_t offset = 0, size = 0;
  // Channel and frame were stored in the place by descend; the view comes from the name.
  if (!list.getImageOffsetAndSize(&offset, &size, place.channel, place.frame, view, views)) return nullptr;
  const StreamPtr* holder = list.streamPtr();
  if (!holder || !holder->istream()) return nullptr;
  if (format == QELold::kJpegFormat) {
    // A raw JPEG without a length would run to the end of the file.
    if (size < 1) return nullptr;
    QELbase::Owned<JPegAccessor> image(QEL_NEW JPegAccessor());
    image->bindJPeg(holder->stream(), int32_t(offset), int32_t(size));
    return image.release();
  }
  if (format == QELold::kDdsFormat) {
    QELbase::Owned<DDSAccessor> image(QEL_NEW DDSAccessor());
    // No length is passed, as a DDS header describes its own picture.
    image->fromStream(*holder->istream(), int32_t(offset), DDSAccessor::kTypeCode);
    return image.release();
  }
  // The warning appears once, but each request for such a shot still gives null.
  if (firstWarning(list)) QELbase::userMessage(7, false, "QEL API", "Unrecognized image format %d", format);
  return nullptr;
}
