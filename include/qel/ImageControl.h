// The picture control as hosts see it: the nine common control operations,
// then its display size, a Windows bitmap or raw RGB pixels of the picture,
// and its value, the picture's location.
#pragma once

#include <cstdint>

#include "qel/Control.h"

namespace QELcon {

class Image : public BaseControl {
 public:
  // Width 126; the height follows the stored proportions (81 without).
  virtual void displaySize(int32_t* width, int32_t* height) = 0;
  // A new HBITMAP of the tinted picture, owned by the caller, or null. With
  // a dialog window the box is the control's dialog rectangle; otherwise
  // width by height pixels, a side below 1 taking the control's own.
  virtual void* draw(void* dialogWindow, int32_t width, int32_t height) = 0;
  // 24-bit RGB pixels; the byte count, -17 without a picture, -18 for a
  // fitted size below 1 by 1 or beyond 32 bits of bytes. With fit the
  // pixels are resampled to width by height; without it the picture's own
  // size is reported. A buffer the call allocates is the caller's.
  virtual int32_t pixelData(uint8_t** buffer, bool allocate, int32_t* width, int32_t* height, bool fit) = 0;
  // The location, borrowed: a file path, or "__QEL:" and a path inside the
  // content.
  virtual const QELapi::TString* getValue() const = 0;
  // Sets the location also while the control is disabled.
  virtual void setValue(QELapi::TextRef location) = 0;

 protected:
  Image() = default;
  Image(const Image&) = default;
  Image& operator=(const Image&) = default;
  ~Image() = default;
};

}  // namespace QELcon
