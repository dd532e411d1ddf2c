/*
 * Produces a texture's pixels from weighted image records in two channels, 0 for colour and 1 for
 * alpha, and stores or restores its description. setFromPreTexture or fromStream fills the
 * records; data then has deliver try the shared cache, and on a miss read and blend the images,
 * finish the channel, keep the result and hand out a copy. The records of a channel fill its slots
 * from 0 without gaps, because recordCount stops at the first empty one. Pixels held by the cache
 * are shared, so they are copied before anything writes to them.
 */
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <sstream>

#include "base/ErrorLog.h"
#include "base/Platform.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "render/BitmapAccessor.h"
#include "render/DDSAccessor.h"
#include "render/JPegAccessor.h"
#include "render/TextureBlend.h"

namespace {

// A shot lighter than this gets no record in setFromPreTexture, so its file is not read at all.
constexpr double kMinWeight = 1e-6;
// From here up finishChannel takes the opacity as full and skips the scaling, whose truncation
// would cost a level: 200 times 0.999995 would become 199.
constexpr double kOpaque = 0.99999;
// Slots of the stored array. Written textures are read back by these numbers, so changing one
// makes existing data unreadable in that entry; 8 and 10 stay empty.
enum Entry : int32_t {
  kImages = 0,
  kIdentity = 1,
  kId = 2,
  kFrame = 3,
  kOpacity = 4,
  kFlags = 5,
  kParams = 6,
  kTransform = 7,
  kBack = 9,
  kContentPath = 11,
};
constexpr uint8_t kBillboardFlag = 1;
// Parameter i is marked by bit 2 + i, above the billboard bit: a billboard with only parameter 1
// set stores 1 + 8 = 9. The flags are one byte, which leaves room for six parameters.
constexpr int32_t kParameterFlagShift = 2;

void logError(const char* format, ...) {
  if (!QELbase::errorLog) return;
  va_list args;
  va_start(args, format);
  QELbase::errorLog->addV(format, args);
  va_end(args);
}

// NaN and both infinities become 0, so positive infinity does not end up as 1.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The identity of a file a texture may open: a local ordinary file, never a
// share or a device. A recent look at the file serves unless fresh.
std::optional<QELbase::FileIdentity> localIdentity(const TLabel& path, bool fresh = true) {
  if (path.length() < 1) return std::nullopt;
  const uint32_t a = path.charAt(0), b = path.length() > 1 ? path.charAt(1) : 0;
  // Either slash counts in either place, so mixed pairs are refused too, while a single leading
  // slash passes.
  if ((a == '\\' || a == '/') && (b == '\\' || b == '/')) return std::nullopt;
  TLabel wide(path);
  wide.convertTo(QELapi::kWide);
  const auto* text = static_cast<const char16_t*>(wide.data());
  return fresh ? QELbase::identifyFile(text) : QELbase::recentIdentity(text);
}

bool isLocalFile(const TLabel& path) { return localIdentity(path).has_value(); }

// The stored form of a colour transform: its exact values, where its
// identity text rounds them.
QELbase::String transformBytes(const ColorTransform& transform) {
  std::basic_stringstream<char, std::char_traits<char>, QELbase::HookAllocator<char>> out(std::ios::in | std::ios::out |
                                                                                         std::ios::binary);
  // A failed write throws, so that no key is made from half the bytes; the noThrow in data turns
  // it into an error code.
  if (transform.toStream(out, 0) < 0) throw std::bad_alloc();
  return out.str();
}

// The readers a stored record may name; the old preview is not built here.
ImageAccessor* newStoredImage(int32_t code) {
  // An unknown code gives null, which readOne reports as a failed image.
  switch (code) {
    case BitmapAccessor::kTypeCode:
      return QEL_NEW BitmapAccessor();
    case DDSAccessor::kTypeCode:
      return QEL_NEW DDSAccessor();
    case JPegAccessor::kTypeCode:
      return QEL_NEW JPegAccessor();
    default:
      return nullptr;
  }
}

// Elements of the stored form: the base types, nested arrays with this same
// factory, and colour transforms.
class TextureElements final : public QELbase::ParamArray::ElementFactory {
 public:
  QELapi::Param* makeElement(uint32_t code, int32_t) override {
    if (code == ColorTransform::kTypeCode) return QEL_NEW_NOTHROW ColorTransform();
    if (code == QELbase::ParamArray::kTypeCode) {
      auto* array = QEL_NEW_NOTHROW QELbase::ParamArray();
      // The nested array gets the same factory, so arrays at any depth accept exactly the types
      // listed here.
      if (array) array->setElementFactory(this);
      return array;
    }
    switch (code) {
      case QELbase::kTypeString:
      case QELbase::kTypeInt:
      case QELbase::kTypeDouble:
      case QELbase::kTypeUChar:
      case QELbase::kTypeId:
      case QELbase::kTypeByteArray:
        return QELbase::Types::create(int32_t(code));
      default:
        return nullptr;
    }
  }
};

// Checks the type code before the callers cast the entry. A null array gives null, so lookups can
// be chained without a test at each level.
QELapi::Param* entryOf(const QELbase::ParamArray* array, int32_t index, int32_t code) {
  QELapi::Param* p = array ? array->get(index) : nullptr;
  return p && p->typeCode() == uint32_t(code) ? p : nullptr;
}
const QELbase::ParamArray* arrayAt(const QELbase::ParamArray* array, int32_t index) {
  return static_cast<QELbase::ParamArray*>(entryOf(array, index, QELbase::kTypeParamArray));
}
// Leaves *value alone when the entry is missing or of another type, so callers set the default
// first and may ignore the result.
template <class T>
bool valueAt(const QELbase::ParamArray* array, int32_t index, T* value) {
  auto* p = static_cast<PrimParam<T>*>(entryOf(array, index, int32_t(PrimParam<T>::kTypeCode)));
  if (p) *value = p->value();
  return p != nullptr;
}

// A new array of n slots in the parent's slot; the parent owns it before
// anything else can fail.
QELbase::ParamArray* adoptArray(QELbase::ParamArray& parent, int32_t index, int32_t n) {
  auto* array = QEL_NEW QELbase::ParamArray();
  parent.setAdopt(array, index, QELbase::ParamArray::kOwned);
  array->resize(n, QELbase::ParamArray::kOwned, false);
  return array;
}

}  // namespace

// Makes a deep copy: the transform, the records and the back texture are owned through pointers,
// so the copy gets its own, and a chain of back textures is copied recursively.
Texture::Texture(const Texture& other)
    : QELapi::Texture(other),
      m_api(other.m_api),
      m_id(other.m_id),
      m_contentPath(other.m_contentPath),
      m_frame(other.m_frame),
      m_opacity(other.m_opacity),
      m_billboard(other.m_billboard) {
  for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
    m_parameterSet[i] = other.m_parameterSet[i];
    m_parameters[i] = other.m_parameters[i];
  }
  if (other.m_transform) m_transform.reset(QEL_NEW ColorTransform(*other.m_transform));
  if (other.m_back) m_back.reset(QEL_NEW Texture(*other.m_back));
  for (int32_t c = 0; c < kChannels; ++c) {
    for (int32_t k = 0; k < kRecords; ++k) {
      if (other.m_records[c][k]) m_records[c][k].reset(QEL_NEW TextureImageRecord(*other.m_records[c][k]));
    }
  }
  // A copy describes the same pixels: its identity needs no second formatting.
  if (other.m_identityMade) {
    m_identity = other.m_identity;
    m_identityMade = true;
  }
}

void Texture::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& Texture::typeName() const {
  static const TLabel name(QELapi::kNarrow, const_cast<char*>("Texture"), 0, false);
  return name;
}

QELapi::Param* Texture::clone() const { return QEL_COPY(*this); }

// Accepts without reading anything; the full description travels through toStream and fromStream,
// not through text.
bool Texture::readText(QELapi::Creator&) { return true; }

void Texture::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << typeName(); }

// Counts up to the first empty slot, so a record behind a gap would be neither read nor stored.
// The code that fills the slots therefore packs them from 0.
int32_t Texture::recordCount(int32_t channel) const {
  int32_t n = 0;
  while (n < kRecords && m_records[channel][n]) ++n;
  return n;
}

bool Texture::hasImages(int32_t channel) {
  if (channel == 0) return recordCount(0) > 0;
  // Alpha also exists without any image once the opacity is below about 0.9999, since deliver then
  // makes a solid alpha and scales it.
  if (channel == 1) return recordCount(1) > 0 || 1 - m_opacity > 0.0001;
  return false;
}

uint8_t Texture::getParameter(int32_t index, double* value) {
  // Returns 0 for a bad index, an unset parameter or a null pointer, and leaves *value untouched
  // in those cases.
  if (index < 0 || index >= PreTexture::kParameters || !m_parameterSet[index] || !value) return 0;
  *value = m_parameters[index];
  return 1;
}

// Changes the description it is given: the angle objects are sorted and weighted in place, and the
// colour transform is taken out of it.
void Texture::setFromPreTexture(PreTexture& description) {
  QELbase::noThrow(0, [&] {
    // The old identity goes first, so that an exception further down cannot leave it describing
    // content that has partly changed.
    m_identity.clear();
    m_identityMade = false;
    m_api = description.api() ? description.api() : ContentLocator::installed();
    m_id = description.id();
    m_contentPath.setNarrow("");
    if (m_api) m_api->contentPath(&m_contentPath, m_id);
    m_frame = description.frame();
    m_opacity = description.opacity();
    m_billboard = description.billboard();
    for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
      m_parameterSet[i] = description.parameterSet(i);
      m_parameters[i] = description.parameter(i);
    }
    m_transform = description.takeColorTransform();
    m_back.reset();
    if (const PreTexture* back = description.backTexture()) {
      // The back texture is const here, while this method alters its argument, so the recursive
      // call works on a copy.
      PreTexture copy(*back);
      m_back.reset(QEL_NEW Texture());
      m_back->setFromPreTexture(copy);
    }
    for (int32_t c = 0; c < kChannels; ++c) {
      AngleObject* entries = description.angleObjects(c);
      QELrender::sortAngleObjects(entries, PreTexture::kShotsPerChannel);
      QELrender::weightAngleObjects(entries, PreTexture::kShotsPerChannel, description.viewElevation(),
                                    description.viewAzimuth());
      int32_t heaviest = -1;
      for (int32_t k = 0; k < PreTexture::kShotsPerChannel; ++k) {
        // Searched only after the weights are set. The strict comparison keeps the first of
        // several equal shots, and slots without a shot do not compete.
        if (entries[k].shot && (heaviest < 0 || entries[k].weight > entries[heaviest].weight)) heaviest = k;
      }
      for (auto& r : m_records[c]) r.reset();
      int32_t slot = 0;
      for (int32_t k = 0; k < PreTexture::kShotsPerChannel; ++k) {
        const AngleObject& e = entries[k];
        // Without blending only the heaviest shot gets a record, and its weight is stored as 1
        // below; should even that one be under kMinWeight, the channel stays empty.
        if (!e.shot || e.weight < kMinWeight || (!description.blend() && k != heaviest)) continue;
        auto record = std::make_unique<TextureImageRecord>();
        const uint32_t code = e.shot->typeCode();
        // There are two kinds of record: an image code with an offset into the content file, or a
        // path to a separate file with typeCode left at 0. readOne, pixelKey and imageKey tell
        // them apart by that 0.
        if (QELrender::isImageCode(code)) {
          record->typeCode = int32_t(code);
          record->offset =
              static_cast<const ImageAccessor*>(static_cast<const QELapi::Image*>(e.shot.get()))->offset();
        } else if (code == TLabel::kTypeCode) {
          record->path = *static_cast<const TLabel*>(e.shot.get());
        } else {
          continue;
        }
        record->weight = description.blend() ? e.weight : 1.0;
        // The slot advances only when a record is stored, so skipped shots leave no gap for
        // recordCount to stop at.
        m_records[c][slot++] = std::move(record);
      }
    }
    return 0;
  });
}

// Returns the length in bytes or a negative code, with width and height taking the requested size
// in and giving the real one back. Without allocate, a null out or *out makes it a size query.
int32_t Texture::data(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
                      int32_t* height) {
  // Cleared before any check, so a failed call does not leave the caller with an old pointer to
  // free.
  if (allocate && out) *out = nullptr;
  if (!width || !height || (allocate && !out)) return kStreamInvalid;
  return QELbase::noThrow<int32_t>(kStreamOther,
                                   [&] { return deliver(out, allocate, channel, scaleMode, width, height); });
}

int32_t Texture::deliver(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
                         int32_t* height) {
  if (channel != 0 && channel != 1) {
    logError("Texture::data:  invalid channel requested.  channel == %d", channel);
    return kStreamInvalid;
  }
  if (scaleMode != QELapi::kScaleStored && scaleMode != QELapi::kScaleFit) {
    logError("Texture::data:  invalid scale mode requested.  scaleMode == %d", scaleMode);
    return kStreamInvalid;
  }
  // A billboard shows its images at their own size.
  const int32_t requestW = m_billboard ? 0 : std::max(*width, 0),
                requestH = m_billboard ? 0 : std::max(*height, 0);
  *width = requestW;
  *height = requestH;
  const bool wantData = allocate || (out && *out);
  // The epoch before the files are looked at: a drop after it refuses what is made here.
  const uint64_t since = QELbase::SharedCache::epoch();
  // A size query of a fitted image answers the size before fitting, which
  // the kept pixels no longer tell.
  const bool lookUp = wantData || scaleMode != QELapi::kScaleFit;
  // The first key may rest on a recent look at the files, which keeps repeated hits cheap. When
  // there is nothing to look up, the key is made from a fresh look at once.
  std::optional<QELbase::SharedCache::Key> key = pixelKey(channel, scaleMode, requestW, requestH, !lookUp);
  Delivered result;
  if (key && lookUp) result.share(QELbase::SharedCache::find<QELrender::CachedPixels>(*key));
  // What is read and kept is named by the files as they are now.
  if (!result.shared && lookUp) {
    key = pixelKey(channel, scaleMode, requestW, requestH, true);
    if (key) result.share(QELbase::SharedCache::find<QELrender::CachedPixels>(*key));
  }
  if (result.shared) {
    *width = result.width;
    *height = result.height;
    return wantData ? handOut(result, out, allocate) : result.length;
  }
  const int32_t read = readBlended(channel, scaleMode, wantData, requestW, requestH, &result);
  if (read < 0) return read;
  // No alpha record produced anything, so a solid alpha of the colour image's size stands in;
  // finishChannel then scales it by the opacity. A colour channel without records has no such
  // substitute and ends with length 0.
  if (channel == 1 && result.length == 0) {
    const int32_t r = opaqueAlpha(scaleMode, requestW, requestH, wantData, &result);
    if (r < 0) return r;
  } else if (recordCount(channel) == 0) {
    return 0;
  }
  *width = result.width;
  *height = result.height;
  // Finishing comes before keeping, so a later hit can be handed out as it is. That is why
  // pixelKey has to include the opacity and the transform. DDS bytes are compressed blocks, not
  // pixel values, and are passed on unchanged.
  if (result.bytes() && !result.dds) finishChannel(channel, result);
  if (key && wantData && result.bytes() && result.length > 0) {
    // Still shared here means that nothing was blended or finished, so the single image's cached
    // block is kept under this key as well, without a copy.
    if (result.shared) {
      QELbase::SharedCache::keep(*key, result.shared, uint64_t(result.length), since);
    } else {
      result.share(QELrender::keepPixels(*key, std::move(result.pixels), result.length, result.width,
                                         result.height, result.dds, since));
    }
  }
  return wantData ? handOut(result, out, allocate) : result.length;
}

// The caller's copy: a block of its own with allocate, else its buffer filled.
int32_t Texture::handOut(Delivered& result, uint8_t** out, bool allocate) {
  // With allocate the block becomes the caller's own, so cached pixels have to be copied, while a
  // private block is simply released to it.
  if (allocate) {
    if (result.shared) {
      QELrender::PixelBlock copy = QELrender::newPixelBlock(uint64_t(result.length));
      std::memcpy(copy.get(), result.bytes(), size_t(result.length));
      *out = copy.release();
    } else {
      *out = result.pixels.release();
    }
  } else if (out && *out && result.bytes()) {
    // The buffer's size is not passed in: the caller's buffer must hold the full length, which a
    // size query with the same arguments tells.
    std::memcpy(*out, result.bytes(), size_t(result.length));
  }
  return result.length;
}

// Copy on write: shared pixels may be in use by other textures, so they are copied into a private
// block first. Pixels already private are returned directly.
uint8_t* Texture::Delivered::writable() {
  if (shared) {
    pixels = QELrender::newPixelBlock(uint64_t(length));
    std::memcpy(pixels.get(), shared->pixels.get(), size_t(length));
    shared.reset();
  }
  return pixels.get();
}

// A null argument, meaning a cache miss, changes nothing. Otherwise any private block is dropped,
// so the pixels come from one place only.
void Texture::Delivered::share(std::shared_ptr<const QELrender::CachedPixels> kept) {
  if (!kept) return;
  pixels.reset();
  length = kept->length;
  width = kept->width;
  height = kept->height;
  dds = kept->dds;
  shared = std::move(kept);
}

// Names the finished pixels by all that shapes them. If one file cannot be identified there is no
// key, and the pixels are read without being cached.
std::optional<QELbase::SharedCache::Key> Texture::pixelKey(int32_t channel, int32_t scaleMode, int32_t requestW,
                                                           int32_t requestH, bool fresh) const {
  using QELbase::SharedCache;
  std::optional<SharedCache::Key> key;
  auto addFile = [&](const TLabel& path) {
    const std::optional<QELbase::FileIdentity> file = localIdentity(path, fresh);
    if (!file) return false;
    // A key can only be started from a file identity, so the first file creates it and later ones
    // are added to it.
    if (key) {
      key->add(*file);
    } else {
      key.emplace(SharedCache::Kind::kTexturePixels, *file);
    }
    return true;
  };
  bool stored = false;
  for (const auto& records : m_records) {
    for (const auto& r : records) stored = stored || (r && r->typeCode != 0);
  }
  // The content file is added once, however many records point into it.
  if (stored && !addFile(m_contentPath)) return std::nullopt;
  for (const auto& records : m_records) {
    for (const auto& r : records) {
      if (r && r->typeCode == 0 && !addFile(r->path)) return std::nullopt;
    }
  }
  if (!key) return std::nullopt;
  key->add(std::string_view(reinterpret_cast<const char*>(m_id.bytes()), size_t(std::max(m_id.length(), 0))));
  for (int32_t c = 0; c < kChannels; ++c) {
    for (int32_t k = 0; k < kRecords; ++k) {
      // Both channels go in whichever is asked for, because opaqueAlpha takes the alpha size from
      // the colour images. The slot number, kRecords + k for channel 1, tells the same image in
      // two places apart.
      const TextureImageRecord* r = m_records[c][k].get();
      if (!r) continue;
      key->add(int64_t(c * kRecords + k)).add(int64_t(r->typeCode)).add(int64_t(r->offset)).add(r->weight);
    }
  }
  key->add(m_opacity).add(int64_t(m_billboard));
  if (m_transform) key->add(std::string_view(transformBytes(*m_transform)));
  key->add(int64_t(channel)).add(int64_t(scaleMode)).add(int64_t(requestW)).add(int64_t(requestH));
  return key;
}

// Names one image as read, before blending. The weight is left out on purpose, so textures that
// use the same image at different weights share the cached pixels.
std::optional<QELbase::SharedCache::Key> Texture::imageKey(const TextureImageRecord& record, uint8_t format,
                                                           int32_t scaleMode, int32_t requestW, int32_t requestH,
                                                           ContentFile& content) const {
  std::optional<QELbase::FileIdentity> file;
  if (record.typeCode == 0) {
    file = localIdentity(record.path);
  } else {
    // Looked up once for each ContentFile; the identified mark also remembers a failed look, so it
    // is not repeated for every record.
    if (!content.identified) content.identity = localIdentity(m_contentPath);
    content.identified = true;
    file = content.identity;
  }
  if (!file) return std::nullopt;
  QELbase::SharedCache::Key key(QELbase::SharedCache::Kind::kImage, *file);
  key.add(int64_t(record.typeCode)).add(int64_t(record.offset)).add(int64_t(format));
  key.add(int64_t(scaleMode)).add(int64_t(requestW)).add(int64_t(requestH));
  return key;
}

// The sources array in blend holds the heaviest image and all the others, at most kRecords
// together.
static_assert(Texture::kRecords <= QELrender::kMaxBlendSources);

// The heaviest image's bytes and the others' blended in one pass (see
// TextureBlend.h), into the heaviest's own block when it has one: kept
// pixels stay as they are.

void Texture::blend(Delivered& heaviest, const Delivered* others, int32_t count) {
  QELrender::WeightedBytes sources[QELrender::kMaxBlendSources];
  sources[0] = {heaviest.bytes(), heaviest.weight};
  for (int32_t k = 0; k < count; ++k) sources[k + 1] = {others[k].bytes(), others[k].weight};
  QELrender::PixelBlock block;
  if (heaviest.shared) block = QELrender::newPixelBlock(uint64_t(heaviest.length));
  // With a private block the output is also the first source, so blendWeighted must cope with
  // writing over the bytes it reads there.
  uint8_t* out = heaviest.shared ? block.get() : heaviest.pixels.get();
  QELrender::blendWeighted(out, sources, count + 1, heaviest.length);
  // Released only after the blend, because sources[0] points into the shared pixels until then.
  if (heaviest.shared) {
    heaviest.pixels = std::move(block);
    heaviest.shared.reset();
  }
}

void Texture::finishChannel(int32_t channel, Delivered& image) {
  // Leaves before writable is called, so a colour image without a transform stays shared and is
  // not copied.
  if (channel == 0 && !m_transform) return;
  uint8_t* __restrict p = image.writable();
  const int32_t n = image.length;
  if (channel == 1) {
    const double opacity = m_opacity;
    if (opacity < kOpaque) {
      // Truncates rather than rounds: 255 at an opacity of 0.5 becomes 127.
      for (int32_t i = 0; i < n; ++i) p[i] = uint8_t(double(p[i]) * opacity);
    }
    // Snaps nearly clear and nearly solid values to the ends, after the scaling: 2 becomes 0 and
    // 253 becomes 255, while 3 and 252 stay.
    for (int32_t i = 0; i < n; ++i) p[i] = p[i] <= 2 ? 0 : p[i] >= 253 ? 255 : p[i];
  } else if (m_transform) {
    m_transform->apply(p, image.length);
  }
}

bool Texture::openContent(QELbase::InFile& file, TLabel* path) const {
  auto open = [&](const TLabel& candidate) {
    if (!isLocalFile(candidate)) return false;
    TLabel wide(candidate);
    wide.convertTo(QELapi::kWide);
    return file.open(static_cast<const char16_t*>(wide.data()));
  };
  // On success path holds the file that was really opened, which readOne compares with
  // m_contentPath before it caches anything.
  path->setLabel(m_contentPath);
  if (open(*path)) return true;
  // A content file that moved is located once more through a new connection.
  if (!m_api || !m_api->connectOnDemand()) return false;
  path->setNarrow("");
  m_api->contentPath(path, m_id);
  // The failed first open may have left an error state behind, which is cleared before the second
  // attempt.
  file.clear();
  return open(*path);
}

int32_t Texture::readOne(int32_t channel, int32_t k, int32_t scaleMode, bool wantData, int32_t requestW,
                         int32_t requestH, ContentFile& content, Delivered* out) const {
  // The slot must be filled, so k has to be below recordCount(channel).
  const TextureImageRecord& record = *m_records[channel][k];
  out->weight = record.weight;
  out->width = requestW;
  out->height = requestH;
  const uint8_t format = channel == 0 ? QELapi::kPixelRgb : QELapi::kPixelGrey;
  const uint64_t since = QELbase::SharedCache::epoch();
  // A size query gets no key, as there would be no pixels to find or keep.
  const std::optional<QELbase::SharedCache::Key> key =
      wantData ? imageKey(record, format, scaleMode, requestW, requestH, content) : std::nullopt;
  if (key) out->share(QELbase::SharedCache::find<QELrender::CachedPixels>(*key));
  if (out->shared) return 0;
  QELbase::Owned<ImageAccessor> image;
  if (record.typeCode == 0) {
    if (isLocalFile(record.path)) image.reset(ImageAccessor::openImageFile(record.path));
  } else {
    // The content file is opened once and shared by the records of one readBlended call; tried
    // also remembers a failure, so a missing file is not located again for each image.
    if (!content.tried) content.opened = openContent(content.file, &content.path);
    content.tried = true;
    if (content.opened) image.reset(newStoredImage(record.typeCode));
    if (image) {
      // The reader works on content.file, so content must outlive it; the image is local to this
      // call and content belongs to the caller.
      image->bindImage(&content.file, record.offset);
      image->setFileName(content.path);
    }
  }
  uint8_t* raw = nullptr;
  out->length = image ? image->getImage(wantData ? &raw : nullptr, wantData, format, scaleMode, &out->width,
                                        &out->height, 0, 0, 0, 0)
                      : kStreamOther;
  // The block is owned before the length is tested, so the error return below frees whatever a
  // failed read allocated.
  out->pixels.reset(raw);
  if (out->length < 0) {
    logError("Texture::data:  ERROR while retrieving RGB data for image %d", k);
    return kStreamOther;
  }
  // The image cannot be null here, since a missing one set an error length and has already
  // returned.
  out->dds = image->typeCode() == DDSAccessor::kTypeCode;
  // An image of a content file located anew is not the one the key names.
  const bool named = record.typeCode == 0 || content.path == m_contentPath;
  if (key && named && out->pixels && out->length > 0) {
    // Moves the block into the cache and goes on with the shared form, so later steps must treat
    // the bytes as read-only.
    out->share(QELrender::keepPixels(*key, std::move(out->pixels), out->length, out->width, out->height, out->dds,
                                     since));
  }
  return 0;
}

// The heaviest image (the first of the greatest weight) is read first;
// every image must have its length. The images to blend stay alive until
// the one pass over them all; they are mostly the cache's anyway.
int32_t Texture::readBlended(int32_t channel, int32_t scaleMode, bool wantData, int32_t requestW,
                             int32_t requestH, Delivered* result) const {
  const int32_t n = recordCount(channel);
  result->width = requestW;
  result->height = requestH;
  if (n == 0) return 0;
  int32_t heaviest = 0;
  for (int32_t k = 1; k < n; ++k) {
    if (m_records[channel][k]->weight > m_records[channel][heaviest]->weight) heaviest = k;
  }
  ContentFile content;
  int32_t r = readOne(channel, heaviest, scaleMode, wantData, requestW, requestH, content, result);
  if (r < 0) return r;
  // Stored DDS bytes are not pixels: the heaviest is delivered as it is.
  const bool blending = result->bytes() && !result->dds && result->weight < 1.0;
  Delivered others[kRecords - 1];
  int32_t blended = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (k == heaviest) continue;
    Delivered& other = others[blended];
    r = readOne(channel, k, scaleMode, wantData, requestW, requestH, content, &other);
    if (r < 0) return r;
    // Blending walks all images by the heaviest one's length, so a shorter one would be read past
    // its end. Size queries make the same comparison, since they visit every image too.
    if (other.length != result->length) {
      logError("Texture::data:  unexpected data length %d for image %d.  Expected %d", other.length, k,
               result->length);
      return kStreamInvalid;
    }
    if (blending && other.bytes() && !other.dds) {
      // The slot is kept only for an image that takes part. Otherwise it is emptied below and used
      // again, so others stays packed for blend.
      ++blended;
    } else {
      other = Delivered();
    }
  }
  if (blending) blend(*result, others, blended);
  return 0;
}

int32_t Texture::opaqueAlpha(int32_t scaleMode, int32_t requestW, int32_t requestH, bool wantData,
                             Delivered* alpha) {
  int32_t w = requestW, h = requestH;
  // Asks for the size of the colour channel only, with no output. The recursion ends there,
  // because deliver calls this method for channel 1 alone.
  if (deliver(nullptr, false, 0, scaleMode, &w, &h) < 0) {
    logError("Texture::data:  ERROR while retrieving alpha data for image %d", 4);
    return kStreamOther;
  }
  // One byte per pixel, multiplied in 64 bits: 50000 by 50000 already exceeds the int32 range of
  // the length.
  const int64_t n = int64_t(std::max(w, 0)) * std::max(h, 0);
  if (n > QELbase::kMaxStreamOffset) return kStreamInvalid;
  alpha->length = int32_t(n);
  alpha->width = w;
  alpha->height = h;
  alpha->weight = 1;
  if (wantData) {
    alpha->pixels = QELrender::newPixelBlock(uint64_t(n));
    std::memset(alpha->pixels.get(), 255, size_t(n));
  }
  return 0;
}

// Built on the first call and then kept. The pointer refers to the member, so it is valid only as
// long as the texture and its text last.
const QELapi::TString* Texture::identityString() {
  return QELbase::noThrow<const QELapi::TString*>(&m_identity, [&]() -> const QELapi::TString* {
    if (m_identityMade) return &m_identity;
    TLabel text("");
    bool stored = false;
    for (int32_t c = 0; c < kChannels; ++c) {
      for (int32_t k = 0; k < kRecords && m_records[c][k]; ++k) {
        const TextureImageRecord& r = *m_records[c][k];
        if (r.typeCode != 0) {
          // Channel 0, slot 1 with type 5, offset 128 and weight 0.25 gives (01:t5p128w0.25).
          text.appendFormat("(%d%d:t%dp%dw%g)", c, k, r.typeCode, r.offset, r.weight);
          stored = true;
        } else if (r.path.length() > 0) {
          text.appendFormat("(%d%d:f%Ts)", c, k, &r.path);
        }
      }
    }
    // Offsets mean something only within one content, so its id goes in front as soon as one
    // stored image is used; textures made of separate files do without it.
    if (stored) {
      TLabel id("");
      m_id.toText(id);
      text.prepend(id);
    }
    // Only settings that differ from the default add text, so a plain texture's identity is just
    // its images.
    if (m_opacity != 1.0) text.appendFormat("(op:%g)", m_opacity);
    if (m_billboard) text.append("(bb)");
    for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
      if (m_parameterSet[i]) text.appendFormat("(p%d:%g)", i, m_parameters[i]);
    }
    if (m_transform) {
      TLabel t("");
      m_transform->identityString(&t);
      text.appendFormat("(ct:%Ts)", &t);
    }
    if (m_back) text.appendFormat("(bt:%Ts)", m_back->identityString());
    m_identity = std::move(text);
    m_identityMade = true;
    return &m_identity;
  });
}

void Texture::writeTextureParams(QELbase::ParamArray& array) const {
  using QELbase::ParamArray;
  // Slots not filled below stay empty, and readTextureParams gives the missing ones their
  // defaults.
  array.resize(kEntries, ParamArray::kOwned, false);
  if (recordCount(0) + recordCount(1) > 0) {
    ParamArray* images = adoptArray(array, kImages, kChannels);
    for (int32_t c = 0; c < kChannels; ++c) {
      const int32_t n = recordCount(c);
      if (n == 0) continue;
      ParamArray* channel = adoptArray(*images, c, n);
      for (int32_t k = 0; k < n; ++k) {
        const TextureImageRecord& r = *m_records[c][k];
        // The four slots are path, type code, offset and weight; readTextureParams reads them in
        // the same order.
        ParamArray* image = adoptArray(*channel, k, 4);
        image->setAdopt(QEL_NEW TLabel(r.path), 0, ParamArray::kOwned);
        image->setAdopt(QEL_NEW PrimParam<int>(r.typeCode), 1, ParamArray::kOwned);
        image->setAdopt(QEL_NEW PrimParam<int>(r.offset), 2, ParamArray::kOwned);
        image->setAdopt(QEL_NEW PrimParam<double>(r.weight), 3, ParamArray::kOwned);
      }
    }
  }
  // Written as it stands, which is empty if identityString was not called before.
  array.setCopy(&m_identity, kIdentity, ParamArray::kOwned);
  array.setCopy(&m_id, kId, ParamArray::kOwned);
  array.setAdopt(QEL_NEW PrimParam<int>(m_frame), kFrame, ParamArray::kOwned);
  array.setAdopt(QEL_NEW PrimParam<double>(m_opacity), kOpacity, ParamArray::kOwned);
  uint8_t flags = m_billboard ? kBillboardFlag : 0;
  for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
    if (m_parameterSet[i]) flags |= uint8_t(1 << (kParameterFlagShift + i));
  }
  array.setAdopt(QEL_NEW PrimParam<unsigned char>(flags), kFlags, ParamArray::kOwned);
  ParamArray* params = adoptArray(array, kParams, PreTexture::kParameters);
  for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
    // An unset parameter leaves its slot empty; the flag bit, not the slot, tells the reader
    // whether it is set.
    if (m_parameterSet[i])
      params->setAdopt(QEL_NEW PrimParam<double>(m_parameters[i]), i, ParamArray::kOwned);
  }
  if (m_transform) array.setCopy(m_transform.get(), kTransform, ParamArray::kOwned);
  if (m_back) {
    // The array starts with no slots because the recursive call sizes it itself.
    m_back->writeTextureParams(*adoptArray(array, kBack, 0));
  }
  array.setCopy(&m_contentPath, kContentPath, ParamArray::kOwned);
}

// Replaces the whole description and fills in defaults for missing or mistyped entries instead of
// failing. The array is not const because the transform is taken out of it.
bool Texture::readTextureParams(QELbase::ParamArray& array) {
  for (auto& channel : m_records) {
    for (auto& r : channel) r.reset();
  }
  const QELbase::ParamArray* images = arrayAt(&array, kImages);
  for (int32_t c = 0; c < kChannels; ++c) {
    const QELbase::ParamArray* channel = arrayAt(images, c);
    int32_t slot = 0;
    // Stored records beyond kRecords are ignored, which keeps slot inside the fixed array whatever
    // count was stored.
    for (int32_t k = 0; channel && k < std::min(channel->count(), kRecords); ++k) {
      const QELbase::ParamArray* image = arrayAt(channel, k);
      if (!image) continue;
      auto record = std::make_unique<TextureImageRecord>();
      if (auto* path = static_cast<TLabel*>(entryOf(image, 0, QELbase::kTypeString))) record->path = *path;
      valueAt<int>(image, 1, &record->typeCode);
      valueAt<int>(image, 2, &record->offset);
      valueAt<double>(image, 3, &record->weight);
      record->weight = clamp01(record->weight);
      // Only the image readers may be made from stored codes.
      if (record->typeCode != 0 && !QELrender::isImageCode(uint32_t(record->typeCode))) continue;
      // Refused or missing records do not advance the slot: of three with a bad middle one, the
      // others land in slots 0 and 1.
      m_records[c][slot++] = std::move(record);
    }
  }
  // The identity text is made again from what was read, never taken from the bytes.
  m_identity.clear();
  m_identityMade = false;
  if (auto* id = static_cast<QELbase::IdString*>(entryOf(&array, kId, QELbase::kTypeId))) {
    m_id = *id;
  } else {
    m_id = QELbase::IdString();
  }
  m_frame = 0;
  valueAt<int>(&array, kFrame, &m_frame);
  m_opacity = 1.0;
  valueAt<double>(&array, kOpacity, &m_opacity);
  m_opacity = clamp01(m_opacity);
  unsigned char flags = 0;
  valueAt<unsigned char>(&array, kFlags, &flags);
  m_billboard = flags & kBillboardFlag;
  const QELbase::ParamArray* params = arrayAt(&array, kParams);
  for (int32_t i = 0; i < PreTexture::kParameters; ++i) {
    m_parameterSet[i] = flags & (1 << (kParameterFlagShift + i));
    m_parameters[i] = 0;
    // A parameter that is flagged but has no stored value counts as set, with value 0.
    if (m_parameterSet[i]) valueAt<double>(params, i, &m_parameters[i]);
  }
  m_transform.reset();
  // The type is checked before take hands over ownership, so the cast is valid and the transform
  // needs no copy.
  if (entryOf(&array, kTransform, ColorTransform::kTypeCode)) {
    m_transform.reset(static_cast<ColorTransform*>(array.take(kTransform)));
  }
  m_back.reset();
  // The cast away from const is sound because the outer array is not const; the recursive call
  // needs to take the back texture's own transform.
  if (auto* back = const_cast<QELbase::ParamArray*>(arrayAt(&array, kBack))) {
    m_back.reset(QEL_NEW Texture());
    m_back->readTextureParams(*back);
  }
  m_contentPath.setNarrow("");
  if (auto* path = static_cast<TLabel*>(entryOf(&array, kContentPath, QELbase::kTypeString)))
    m_contentPath = *path;
  return true;
}

// Builds the same array as toStream and measures it, so the two agree as long as both go through
// writeTextureParams.
int32_t Texture::size() const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    QELbase::ParamArray array;
    writeTextureParams(array);
    return array.size();
  });
}

int32_t Texture::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    QELbase::ParamArray array;
    writeTextureParams(array);
    return array.toStream(out, offset);
  });
}

int32_t Texture::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow<int32_t>(kStreamOther, [&] {
    // Declared before the array that uses it, so it is destroyed after it.
    TextureElements elements;
    QELbase::ParamArray array;
    array.setElementFactory(&elements);
    const int32_t r = array.fromStream(in, offset, QELbase::ParamArray::kTypeCode);
    if (r < 0) {
      // A failed read drops the records, so the texture is left without images rather than with
      // those of its earlier content.
      for (auto& channel : m_records) {
        for (auto& record : channel) record.reset();
      }
      return r;
    }
    readTextureParams(array);
    return r;
  });
}
