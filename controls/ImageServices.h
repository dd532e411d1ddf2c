// What the image control needs of the render data (pictures, colour
// transforms, the box resampler) and of the content model (the placed
// instance behind a container's owner), declared here as small interfaces.
// The upper layers implement them and install the process-wide service at
// start-up; tests install fakes. Without a service there is no picture.
#pragma once

#include <cstdint>

#include "base/TLabel.h"
#include "controls/ControlServices.h"
#include "qel/ParamList.h"

namespace QELcontrols {

// An ordered list of (colour matrix, colour mask) pairs for 24-bit RGB.
class ColorTransform {
 public:
  virtual void release() = 0;
  virtual void clear() = 0;
  virtual int32_t count() const = 0;
  // Appends copies of the other's pairs.
  virtual void append(const ColorTransform& other) = 0;
  // Applies the pairs to byteCount bytes of RGB pixels, clamped to 0..255.
  virtual void apply(uint8_t* rgb, int64_t byteCount) const = 0;

 protected:
  ~ColorTransform() = default;
};

// An image parameter (BMP, JPEG, ...) as a picture to show.
class Picture {
 public:
  virtual void release() = 0;
  // The pixels in 24-bit RGB at their own size: into *buffer, or with
  // allocate into a new block of the allocation hooks stored there; the
  // size goes to width and height. The byte count or a negative stream code.
  virtual int32_t readRgb(uint8_t** buffer, bool allocate, int32_t* width, int32_t* height) = 0;
  // A new Windows bitmap owned by the caller, the transform (or null)
  // applied. With both box sides 0 or more the pixels fill a box-sized
  // frame: all of it for a negative aspect, else a centred rectangle of the
  // aspect's proportions, the rest black; a negative box side keeps the
  // picture's own size. Null when the pixels cannot be read.
  virtual void* makeBitmap(int32_t boxHeight, int32_t boxWidth, int32_t aspectHeight, int32_t aspectWidth,
                           const ColorTransform* transform) = 0;

 protected:
  ~Picture() = default;
};

// The placed instance whose content holds the pictures and colours.
class ContentInstance {
 public:
  // The content's root list, one more user; null when it cannot be opened.
  virtual QELapi::ParamList* openContent() = 0;
  // One user less (all with the flag); the root goes with the last.
  virtual void closeContent(bool all) = 0;
  // Fills the transform with the colours that apply to the component.
  virtual void getColorTransform(TLabelArg componentPath, bool backTexture, ColorTransform* fill) = 0;

 protected:
  ~ContentInstance() = default;
};

class ImageServices {
 public:
  // A new picture of a file by its first bytes, or null.
  virtual Picture* openImageFile(TLabelArg path) = 0;
  // The picture of an image parameter, which it takes over; null, the
  // parameter deleted, when the parameter is no image.
  virtual Picture* pictureOf(QELapi::Param* entry) = 0;
  // A new empty transform, or null.
  virtual ColorTransform* newColorTransform() = 0;
  // The instance a container's owner is, or null.
  virtual ContentInstance* instanceOf(ControlOwner* owner) = 0;
  // Box-filter resampling of RGB pixels (the library's own unless the
  // render data brings one).
  virtual void resampleRgbBox(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                              int32_t sourceWidth, int32_t sourceHeight) const;

 protected:
  ~ImageServices() = default;
};

// The installed service; null until the layer above installs one.
void setImageServices(ImageServices* services);
ImageServices* imageServices();

// Each destination pixel is the mean of the source area it covers, edge
// pixels weighted by the part they cover; a half rounds up, values stay in
// 0..255. Sides below 1 write nothing.
void resampleRgbBox(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                    int32_t sourceWidth, int32_t sourceHeight);

}  // namespace QELcontrols
