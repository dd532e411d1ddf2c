// The preview of a content that the content table locates.
#include "api/QELapiInternal.h"
#include "base/BinaryIO.h"
#include "qel/Image.h"
#include "render/ImageAccessor.h"

int32_t QELapiInternal::getContentPreview(const QELapi::ID* id, uint8_t** pixels, bool allocate,
                                          int32_t* width, int32_t* height) {
  // Only an allocating call has its pointer cleared: otherwise *pixels is the caller's own buffer
  // address and must survive for getImage.
  if (pixels && allocate) *pixels = nullptr;
  return QELbase::noThrow<int32_t>(kStreamOther, [&]() -> int32_t {
    const QELbase::Owned<QELapi::TString> path(getContentPath(id));
    if (!path) return kStreamNoStream;
    const QELapi::TextRef file(*path);
    QELbase::Owned<QELapi::ParamList> root(readContentFile(&file));
    if (!root) return kStreamNoStream;
    // The copy keeps its own hold on the file's stream.
    const QELbase::Owned<QELapi::Param> preview(root->getParam(QELapi::TextRef("/metadata/preview")));
    root.reset();
    if (!preview) return kStreamInvalid;
    // This check is what makes the cast below valid. A missing preview gives kStreamInvalid and
    // one of another type kStreamNoClass, which keeps both apart from a path or file that could
    // not be had, kStreamNoStream.
    if (!QELrender::isImageCode(preview->typeCode())) return kStreamNoClass;
    return static_cast<QELapi::Image&>(*preview).getImage(pixels, allocate, QELapi::kPixelRgb,
                                                          QELapi::kScaleStored, width, height, 0, 0, 0, 0);
  });
}
