// Reads arbitrary bytes as a stored texture. A refused read gives a stream
// code; an accepted one holds only image codes, weights and opacity within
// 0..1, writes the size it predicts, and that form reads back to a texture
// that writes the same bytes and has the same identity text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "render/ImageAccessor.h"
#include "render/Texture.h"

namespace {

std::string written(const Texture& t) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (t.toStream(out, 0) != t.size()) std::abort();
  return out.str();
}

void checkBounds(Texture& t, int depth) {
  if (t.opacity() < 0 || t.opacity() > 1) std::abort();
  for (int32_t c = 0; c < Texture::kChannels; ++c) {
    for (int32_t k = 0; k < t.recordCount(c); ++k) {
      const TextureImageRecord* r = t.record(c, k);
      if (r->weight < 0 || r->weight > 1) std::abort();
      if (r->typeCode != 0 && !QELrender::isImageCode(uint32_t(r->typeCode))) std::abort();
    }
  }
  if (auto* back = static_cast<Texture*>(t.backTexture()); back && depth < 200) checkBounds(*back, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in = qelfuzz::inputOf(data, size);
  Texture texture;
  const int32_t read = texture.fromStream(in, 0, Texture::kTypeCode);
  if (read < 0) return 0;
  if (size_t(read) > size) std::abort();
  checkBounds(texture, 0);
  const std::string first = written(texture);
  std::istringstream again(first, std::ios::binary);
  Texture back;
  if (back.fromStream(again, 0, Texture::kTypeCode) != int32_t(first.size())) std::abort();
  if (written(back) != first) std::abort();
  if (TLabel::compareText(*static_cast<const TLabel*>(texture.identityString()),
                          *static_cast<const TLabel*>(back.identityString())) != 0) {
    std::abort();
  }
  return 0;
}
