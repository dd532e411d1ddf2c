// The host's view of one texture of an instance in one view: where its
// images are, and their pixels per channel on request.
#pragma once

#include <cstdint>

#include "qel/Object.h"

namespace QELapi {

class Texture : public Param {
 public:
  // The texture of back faces, owned by this one; null when none.
  virtual Texture* backTexture() = 0;
  // Pixels of channel 0 (RGB, 3 bytes a pixel) or 1 (alpha, 1 byte), with
  // the buffer rules of Image::getImage; scale mode 1 or 2. Returns the
  // byte length or a negative stream code.
  virtual int32_t data(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
                       int32_t* height) = 0;
  // A text that identifies the pixel result, for host-side caching; owned
  // by the texture.
  virtual const TString* identityString() = 0;
  virtual bool hasImages(int32_t channel) = 0;
  // 1 with the value for a set material parameter 0 to 3, else 0.
  virtual uint8_t getParameter(int32_t index, double* value) = 0;

 protected:
  Texture() = default;
  Texture(const Texture&) = default;
  Texture& operator=(const Texture&) = default;
  ~Texture() = default;
};

}  // namespace QELapi
