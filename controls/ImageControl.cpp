/*
 * Shows a picture in a static dialog item and hands its pixels to the host. The value names either
 * a local file or, after a fixed prefix, an entry in the content of the container's owner. Both
 * draw and pixelData go through findPicture, which opens the picture and collects the named color
 * transforms into one; draw makes a bitmap from the result and pixelData returns RGB bytes.
 * Pictures and transforms are held in releasing pointers, and a bitmap belongs to the control even
 * while the item shows it. The binary reader accepts several type codes, which differ in the
 * fields that follow the two strings.
 */
#include "controls/ImageControl.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Platform.h"
#include "controls/ClassForms.h"
#include "controls/ControlContainer.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"
#include "qel/PrimP.h"

namespace {

constexpr const char* kContentPrefix = "__QEL:";
// Has to equal the length of kContentPrefix, since pictureInContent cuts off this many characters.
constexpr int32_t kContentPrefixLength = 6;
// These two are STM_SETIMAGE and IMAGE_BITMAP of the Windows API.
constexpr uint32_t kStmSetImage = 0x0172;
constexpr uint32_t kImageBitmap = 0;
constexpr int32_t kPreviewWidth = 124;
constexpr int32_t kPreviewHeight = 98;
constexpr int64_t kDialogWidth = 84;
constexpr double kDisplayAspect = 1.0833333333333333;
constexpr uint32_t kMinLabelBytes = 4;

// Pictures and transforms are given back through their own release, so a plain delete must not be
// used on them.
struct ReleasePicture {
  void operator()(QELcontrols::Picture* picture) const { picture->release(); }
};
struct ReleaseTransform {
  void operator()(QELcontrols::ColorTransform* transform) const { transform->release(); }
};
using PicturePtr = std::unique_ptr<QELcontrols::Picture, ReleasePicture>;
using TransformPtr = std::unique_ptr<QELcontrols::ColorTransform, ReleaseTransform>;

// Pixel blocks come from the library's allocator and go back to it.
struct ReleaseBlock {
  void operator()(uint8_t* block) const { QELbase::release(block); }
};

// The content stays open while its entry is copied, and closes also when
// the copy throws.
class OpenContent {
 public:
  explicit OpenContent(QELcontrols::ContentInstance& instance) : m_instance(instance) {
    m_root = instance.openContent();
  }
  ~OpenContent() {
    // Closing is paired with a successful open: when openContent gave null, there is nothing to
    // close.
    if (m_root) m_instance.closeContent(false);
  }
  // A copy would close the same content a second time.
  OpenContent(const OpenContent&) = delete;
  OpenContent& operator=(const OpenContent&) = delete;
  QELapi::ParamList* root() const { return m_root; }

 private:
  QELcontrols::ContentInstance& m_instance;
  QELapi::ParamList* m_root = nullptr;
};

bool isSeparator(uint32_t c) { return c == '\\' || c == '/'; }

// Clamps instead of wrapping: 70000 becomes 65535, where a bare cast would give 4464, and a
// negative value becomes 0.
uint16_t saturated16(int64_t value) { return uint16_t(std::clamp<int64_t>(value, 0, 0xFFFF)); }

const QELapi::Param* childOf(QELapi::ParamList& list, const char* key) {
  const TLabel path(key);
  return list.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
}

const TLabel* stringOf(const QELapi::Param* param) {
  // The type code is compared before the cast; null or a parameter of another type gives null,
  // which the callers take as absent.
  return param && param->typeCode() == TLabel::kTypeCode ? static_cast<const TLabel*>(param) : nullptr;
}

const QELapi::PrimP<int>* intOf(const QELapi::Param* param) {
  // Code 6 is the one treated as an int parameter here; anything else gives null.
  return param && param->typeCode() == 6 ? static_cast<const QELapi::PrimP<int>*>(param) : nullptr;
}

}  // namespace

ImageControl::ImageControl(const ImageControl& other) : HostControl(other), AspectReceiver(other) {
  // The copy names itself as the receiver, whatever the base copy constructors left there, so that
  // it does not report to its source.
  setAspectReceiver(this);
  assign(other);
  m_colorTransforms = other.m_colorTransforms;
  m_sizeWidth = other.m_sizeWidth;
  m_sizeHeight = other.m_sizeHeight;
  m_imageWidth = other.m_imageWidth;
  m_imageHeight = other.m_imageHeight;
}

const TLabel& ImageControl::typeName() const {
  static const TLabel name("ImageControl");
  return name;
}

// Value and default.

void ImageControl::setValueText(TLabelArg text) {
  m_value.takeOver(text);
  // Both setters and the text and list readers come through here, so each of them announces the
  // change. fromStream fills m_value directly and announces nothing.
  valueChanged(&m_value);
}

int32_t ImageControl::setValue(const QELapi::Param* value, bool) {
  // The flag for skipping equal values is not used: an equal location is stored and announced
  // again. A null or non-string parameter changes nothing, and the result is 0 in either case.
  if (const TLabel* text = stringOf(value)) setValueText(TLabelArg(*text));
  return 0;
}

void ImageControl::setValue(QELapi::TextRef location) {
  QELbase::noThrow(false, [&] {
    setValueText(TLabelArg(location));
    return true;
  });
}

void ImageControl::setDefault(const QELapi::Param* value) {
  if (const TLabel* text = stringOf(value)) m_default = *text;
}

void ImageControl::addColorTransform(TLabelArg name) {
  TLabel path(std::move(name));
  // Stored names end in a slash: "a/b" becomes "a/b/". findPicture relies on this when it compares
  // the end of a name with "/back texture/".
  if (!path.endsWith("/")) path.append("/");
  m_colorTransforms.push_back(std::move(path));
}

// Size.

uint16_t ImageControl::getHeight() const {
  if (!isShown()) return 0;
  // Without a width the proportions give no number: the unsized height.
  if (m_sizeHeight < 0 || m_sizeWidth <= 0) return kUnsizedHeight;
  // Scales the height to the fixed dialog width and rounds up, so no part of a row is lost. A size
  // of 640 by 481 gives 40404 / 640 = 63.13 and so 64, while 400 by 300 gives exactly 63. The
  // 64-bit constant keeps the product from overflowing.
  return saturated16((kDialogWidth * m_sizeHeight + m_sizeWidth - 1) / m_sizeWidth);
}

void ImageControl::displaySize(int32_t* width, int32_t* height) {
  *width = kDisplayWidth;
  *height = kDisplayHeight;
  // Without a usable size the defaults set above stand.
  if (m_sizeWidth < 1 || m_sizeHeight < 1) return;
  // The result is rounded up and capped at 65535 while still a double, because converting a double
  // beyond the range of int32_t is undefined.
  const double exact = double(m_sizeHeight) / m_sizeWidth * kDisplayAspect * kDisplayWidth;
  *height = int32_t(std::min(std::ceil(exact), double(0xFFFF)));
}

uint8_t* ImageControl::getClassData(int32_t* byteSize) const {
  // The block passes to the caller.
  auto* data = static_cast<uint8_t*>(QELbase::allocate(4, __FILE_NAME__, __LINE__));
  // In a dialog template, 0xFFFF announces a predefined class whose number follows as a 16-bit
  // value, low byte first.
  data[0] = 0xFF;
  data[1] = 0xFF;
  data[2] = 0x82;  // the predefined static class
  data[3] = 0x00;
  *byteSize = 4;
  return data;
}

// Finding the picture.

bool ImageControl::isLocalFile(const TLabel& path) {
  // The prefix tests come before the file system is asked, so a path they refuse is never looked
  // up. Each tests the length before it reads characters. A single leading separator, as in
  // "/a.png", passes both.
  const int32_t n = path.length();
  if (n == 0) return false;
  // Two leading separators name a server share or the device namespace
  // ("\\server\share", "\\.\", "\\?\"); "\??\" is the system's own prefix.
  if (n >= 2 && isSeparator(path.charAt(0)) && isSeparator(path.charAt(1))) return false;
  if (n >= 4 && isSeparator(path.charAt(0)) && path.charAt(1) == '?' && path.charAt(2) == '?' &&
      isSeparator(path.charAt(3)))
    return false;
  TLabel wide(path);
  return QELbase::platform::isRegularFile(wide.toWide());
}

QELcontrols::ContentInstance* ImageControl::instance() const {
  QELcontrols::ImageServices* services = QELcontrols::imageServices();
  // No owner means no content: findPicture can then still open a local file, but no color
  // transform is collected.
  if (!services || !container() || !container()->owner()) return nullptr;
  return services->instanceOf(container()->owner());
}

// Expects a non-null content and a value that starts with the prefix; findPicture checks both, and
// the image services too, before it calls.
QELcontrols::Picture* ImageControl::pictureInContent(QELcontrols::ContentInstance* content) const {
  QELapi::Param* entry = nullptr;
  {
    // The inner block closes the content before the entry is turned into a picture. That works
    // because getParam hands out an object that outlives the open content, unlike getParamRef.
    const OpenContent open(*content);
    if (!open.root()) return nullptr;
    // "__QEL:a/b" gives the path "a/b".
    const TLabelArg path = m_value.suffix(kContentPrefixLength);
    entry = open.root()->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
  }
  return entry ? QELcontrols::imageServices()->pictureOf(entry) : nullptr;
}

// The caller has to release the returned picture. A null transform asks for the picture alone;
// otherwise it is emptied and refilled, but only when a picture was found.
QELcontrols::Picture* ImageControl::findPicture(QELcontrols::ColorTransform* transform) const {
  QELcontrols::ImageServices* services = QELcontrols::imageServices();
  if (!services) return nullptr;
  QELcontrols::ContentInstance* content = instance();
  PicturePtr picture;
  if (!m_value.startsWith(kContentPrefix)) {
    // A value without the prefix is tried as a local file only. A value with it is never tried as
    // a file, even when there is no content.
    if (isLocalFile(m_value)) picture.reset(services->openImageFile(m_value));
  } else if (content) {
    picture.reset(pictureInContent(content));
  }
  if (!picture || !transform) return picture.release();
  transform->clear();
  // The loop does not run without content, which leaves the transform empty.
  for (size_t i = 0; content && i < m_colorTransforms.size(); ++i) {
    TLabel path(m_colorTransforms[i]);
    const bool back = path.endsWith("/back texture/");
    // The last segment only marks the back side: it is removed from the path and passed on as the
    // flag instead.
    if (back) path.removeLastSegments("/", 1, true);
    const TransformPtr part(services->newColorTransform());
    // A part that cannot be created is left out, and the others still count.
    if (!part) continue;
    content->getColorTransform(TLabelArg(path), back, part.get());
    // Parts are appended in the order of the list, so the order in which names were added carries
    // through to the result.
    transform->append(*part);
  }
  return picture.release();
}

// Host operations.

void* ImageControl::draw(void* dialogWindow, int32_t width, int32_t height) {
  return QELbase::noThrow(static_cast<void*>(nullptr), [&]() -> void* {
    // A side below 1 stands for the control's own size in dialog units. With a dialog window, both
    // sides are replaced by the mapped rectangle below, whatever was passed in.
    int32_t boxWidth = width < 1 ? getWidth() : width;
    int32_t boxHeight = height < 1 ? getHeight() : height;
    if (dialogWindow) {
      int32_t rect[4] = {0, 0, getWidth(), getHeight()};
      // Turns dialog units into pixels for this dialog's font; if that fails, no bitmap is made.
      if (!QELcontrols::windowPort().mapDialogRect(dialogWindow, rect)) return nullptr;
      boxWidth = rect[2] - rect[0];
      boxHeight = rect[3] - rect[1];
    }
    QELcontrols::ImageServices* services = QELcontrols::imageServices();
    const TransformPtr transform(services ? services->newColorTransform() : nullptr);
    const PicturePtr picture(findPicture(transform.get()));
    if (!picture) return nullptr;
    // An aspect side below 1 gives no proportions: the picture fills the box.
    const bool fitted = m_imageWidth >= 1 && m_imageHeight >= 1;
    // An empty transform is passed as null, so that the picture is drawn unchanged.
    const QELcontrols::ColorTransform* tint = transform && transform->count() > 0 ? transform.get() : nullptr;
    // Height comes before width in both pairs of arguments, the reverse of draw's own order.
    return picture->makeBitmap(boxHeight, boxWidth, fitted ? m_imageHeight : -1, fitted ? m_imageWidth : -1,
                               tint);
  });
}

int32_t ImageControl::fittedPixels(QELcontrols::Picture& picture, uint8_t** buffer, bool allocate,
                                   int32_t width, int32_t height) {
  // Three bytes a pixel with no padding between rows: 40 by 30 takes 3600 bytes.
  const int64_t bytes = int64_t(width) * height * 3;
  // With no buffer and no leave to allocate, this is a size query, answered without reading the
  // picture.
  if (!*buffer && !allocate) return int32_t(bytes);
  uint8_t* read = nullptr;
  int32_t sourceWidth = 0, sourceHeight = 0;
  // The picture is first read in its own size into a separate block, which the pointer below
  // releases on every way out.
  const int32_t r = picture.readRgb(&read, true, &sourceWidth, &sourceHeight);
  const std::unique_ptr<uint8_t, ReleaseBlock> pixels(read);
  if (r < 0) return r;
  // A picture whose pixels do not fill its own size is damaged.
  if (!read || sourceWidth < 1 || sourceHeight < 1 || int64_t(sourceWidth) * sourceHeight * 3 > r)
    return kStreamInvalid;
  // Allocated only after the source has passed its checks, so a failed read leaves the caller's
  // pointer null.
  if (!*buffer) *buffer = static_cast<uint8_t*>(QELbase::allocate(uint64_t(bytes), __FILE_NAME__, __LINE__));
  QELcontrols::imageServices()->resampleRgbBox(*buffer, width, height, read, sourceWidth, sourceHeight);
  return int32_t(bytes);
}

int32_t ImageControl::pixelData(uint8_t** buffer, bool allocate, int32_t* width, int32_t* height, bool fit) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELcontrols::ImageServices* services = QELcontrols::imageServices();
    const TransformPtr transform(services ? services->newColorTransform() : nullptr);
    const PicturePtr picture(findPicture(transform.get()));
    // The picture is looked for first, so a missing one is reported as kNoPicture even when the
    // size pointers are null too.
    if (!picture) return kNoPicture;
    if (!width || !height) return kBadSize;
    uint8_t* none = nullptr;
    // A null buffer is replaced by a local null slot with allocation off, which turns the call
    // into a size query for both branches below.
    uint8_t** slot = buffer ? buffer : &none;
    const bool mayAllocate = buffer && allocate;
    int32_t r = 0;
    // When fitting, width and height are inputs that set the size of the result; otherwise readRgb
    // fills them in.
    if (fit) {
      // The count is taken in 64 bits: a wrapped one would allocate too little.
      if (*width < 1 || *height < 1 || int64_t(*width) * *height * 3 > std::numeric_limits<int32_t>::max())
        return kBadSize;
      r = fittedPixels(*picture, slot, mayAllocate, *width, *height);
    } else {
      r = picture->readRgb(slot, mayAllocate, width, height);
    }
    // Colors are changed in place, over the bytes just delivered. A size query has no block, and
    // an error is negative, so neither gets here.
    if (r > 0 && *slot && transform && transform->count() > 0) transform->apply(*slot, r);
    return r;
  });
}

// Dialog item.

void ImageControl::setItemBitmap(WindowHandle dialogWindow, void* bitmap) {
  QELcontrols::WindowPort& port = QELcontrols::windowPort();
  WindowHandle item = port.dialogItem(dialogWindow, int32_t(getId()));
  // Without an item nobody would take the bitmap over, so it is freed here rather than lost.
  if (!item) {
    port.freeBitmap(bitmap);
    return;
  }
  // STM_SETIMAGE returns the bitmap shown before. It has to be freed below, or every redraw would
  // leave one behind.
  const LResult old =
      port.sendMessage(item, kStmSetImage, kImageBitmap, LParam(reinterpret_cast<intptr_t>(bitmap)));
  if (old) port.freeBitmap(reinterpret_cast<void*>(intptr_t(old)));
}

void ImageControl::showImage(WindowHandle dialogWindow) {
  // When nothing can be drawn, the item keeps the bitmap it has.
  if (void* bitmap = draw(dialogWindow, -1, -1)) setItemBitmap(dialogWindow, bitmap);
}

Control::LResult ImageControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                             LParam lParam) {
  const uint32_t update =
      QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kUpdateControlDisplay);
  // The test for 0 matters because an unregistered update message has that value, and message 0
  // would otherwise match it.
  if (message == QELcontrols::kWmInitDialog || (update != 0 && message == update)) {
    showImage(dialogWindow);
    return 1;
  }
  // The item's last bitmap is the control's to delete.
  if (message == QELcontrols::kWmDestroy) setItemBitmap(dialogWindow, nullptr);
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool ImageControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    TLabel location;
    if (!creator->readQuoted(location, true)) return false;
    // The text form holds one location, which becomes both default and value.
    m_default = location;
    setValueText(TLabelArg(location));
    // The sizes and transforms are optional, but have to come in this order. Once a keyword such
    // as "size" is found, the numbers after it are required.
    if (creator->expect("previewSize", false)) {
      setSize(kPreviewWidth, kPreviewHeight);
    } else if (creator->expect("size", false)) {
      int32_t w = 0, h = 0;
      if (!creator->readInteger(w, true) || !creator->readInteger(h, true)) return false;
      setSize(w, h);
    }
    if (creator->expect("imageSize", false)) {
      int32_t w = 0, h = 0;
      if (!creator->readInteger(w, true) || !creator->readInteger(h, true)) return false;
      m_imageWidth = w;
      m_imageHeight = h;
    }
    while (creator->expect("colorTransform", false)) {
      TLabel name;
      if (!creator->readQuoted(name, true)) return false;
      addColorTransform(TLabelArg(name));
    }
    return true;
  });
}

void ImageControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeBaseText(out, level, options);
    // Writes the default and not the current value, in the place where readText takes its one
    // location.
    m_default.writeText(out, 0, options);
    // The size is written as numbers even if it was read as "previewSize", which comes back as
    // "size 124 98".
    out << " size " << m_sizeWidth << ' ' << m_sizeHeight << " imageSize " << m_imageWidth << ' '
        << m_imageHeight;
    for (const TLabel& name : m_colorTransforms) {
      out << QELcontrols::kLineEnd;
      QELcontrols::writeIndent(out, level + 1);
      out << "colorTransform ";
      name.writeText(out, 0, options);
    }
    return true;
  });
}

// Description-list form.

bool ImageControl::readParamList(QELapi::ParamList& list) {
  return QELbase::noThrow(false, [&]() -> bool {
    if (!Control::readParamList(list)) return false;
    const TLabel* location = stringOf(childOf(list, "default"));
    if (!location) return false;
    const TLabel copy(*location);
    setValueText(TLabelArg(copy));
    m_default = copy;
    // Only the presence of the entry counts; its content is not looked at. Without it, width and
    // height both have to be there as int parameters.
    if (childOf(list, "previewSize")) {
      setSize(kPreviewWidth, kPreviewHeight);
    } else {
      const QELapi::PrimP<int>* w = intOf(childOf(list, "width"));
      const QELapi::PrimP<int>* h = intOf(childOf(list, "height"));
      if (!w || !h) return false;
      setSize(w->get(), h->get());
    }
    // Each side is optional by itself and keeps its present value when absent.
    if (const QELapi::PrimP<int>* w = intOf(childOf(list, "imageWidth"))) m_imageWidth = w->get();
    if (const QELapi::PrimP<int>* h = intOf(childOf(list, "imageHeight"))) m_imageHeight = h->get();
    // The list form can add one transform, whereas the text form takes any number.
    if (const TLabel* name = stringOf(childOf(list, "colorTransform"))) addColorTransform(TLabelArg(*name));
    return true;
  });
}

// Binary form.

int32_t ImageControl::size() const {
  int64_t total = Control::size();
  if (total < 0) return int32_t(total);
  for (const TLabel* label : {&m_value, &m_default}) {
    const int32_t r = label->size();
    // A negative size is an error code and is returned as it is instead of being added up.
    if (r < 0) return r;
    total += r;
  }
  // 12 bytes for width, height and the number of names, and 8 for the two image sides.
  total += 12 + 8;
  for (const TLabel& name : m_colorTransforms) {
    const int32_t r = name.size();
    if (r < 0) return r;
    total += r;
  }
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t ImageControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    int64_t at = int64_t(offset) + r;
    r = QELcontrols::writeBody(out, &at, m_value);
    // After the first failure r stays negative, so the remaining writes are skipped and that first
    // code is returned. The order here has to match fromStream.
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_default);
    for (int32_t number : {m_sizeWidth, m_sizeHeight}) {
      // The cast keeps the bits: -1 is written as 0xFFFFFFFF and read back as -1.
      if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(number));
    }
    if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(m_colorTransforms.size()));
    for (size_t i = 0; r >= 0 && i < m_colorTransforms.size(); ++i)
      r = QELcontrols::writeBody(out, &at, m_colorTransforms[i]);
    for (int32_t number : {m_imageWidth, m_imageHeight}) {
      if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(number));
    }
    return r < 0 ? r : int32_t(at - offset);
  });
}

int32_t ImageControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const ParamList::ReadLevel level;
    // Tested before any field is touched, so a refused read leaves the control as it was.
    if (!level.allowed()) return kStreamInvalid;
    // Names are appended while reading, so those of an earlier state have to go first.
    m_colorTransforms.clear();
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, m_value)) < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, m_default)) < 0) return r;
    // The oldest form holds no sizes, so they are reset to -1, which the size methods treat as
    // unset.
    if (storedCode == kOldestCode) {
      setSize(-1, -1);
      m_imageWidth = m_imageHeight = -1;
    }
    // Every code except these two ends after the two strings.
    if (storedCode != kOlderCode && storedCode != kTypeCode) return int32_t(span.position() - offset);
    int32_t w = 0, h = 0, names = 0;
    if ((r = span.read(w)) < 0 || (r = span.read(h)) < 0) return r;
    setSize(w, h);
    // The count is read together with the least number of bytes a name can take.
    if ((r = QELcontrols::readCount(span, kMinLabelBytes, &names)) < 0) return r;
    for (int32_t i = 0; i < names; ++i) {
      TLabel name;
      if ((r = QELcontrols::readLabel(in, span, name)) < 0) return r;
      addColorTransform(TLabelArg(name));
    }
    // Only the newest form stores the image sides; for the older one they stay at -1, and draw
    // then fills the whole box.
    m_imageWidth = m_imageHeight = -1;
    if (storedCode == kTypeCode) {
      if ((r = span.read(m_imageWidth)) < 0 || (r = span.read(m_imageHeight)) < 0) return r;
    }
    return int32_t(span.position() - offset);
  });
}
