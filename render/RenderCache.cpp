/*
 * Wraps a finished pixel block with its dimensions in a shared entry, passes it to the shared
 * cache, and empties that cache on request.
 */
#include "render/RenderCache.h"

#include <algorithm>

namespace QELrender {

std::shared_ptr<const CachedPixels> keepPixels(const QELbase::SharedCache::Key& key, PixelBlock pixels,
                                               int32_t length, int32_t width, int32_t height, bool dds,
                                               uint64_t since) {
  auto made = std::allocate_shared<CachedPixels>(QELbase::HookAllocator<CachedPixels>());
  made->pixels = std::move(pixels);
  made->length = length;
  made->width = width;
  made->height = height;
  made->dds = dds;
  // A negative length counts as 0 bytes; converted directly to unsigned it would become a huge
  // size.
  return QELbase::SharedCache::keep<CachedPixels>(key, std::move(made), uint64_t(std::max(length, 0)), since);
}

void clearRenderCaches() { QELbase::SharedCache::clear(); }

}  // namespace QELrender
