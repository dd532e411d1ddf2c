// The pixel blocks that render requests keep in the shared cache
// (base/SharedCache.h): decoded images and the pixels that textures deliver.
// Each block is immutable once kept. Angle lists keep their parsed names
// beside (AngleObject.cpp), content roots are kept where files are opened.
#pragma once

#include <cstdint>
#include <memory>

#include "base/SharedCache.h"
#include "render/PixelRoutines.h"

namespace QELrender {

struct CachedPixels {
  PixelBlock pixels;
  int32_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool dds = false;
};

// Keeps the block under the key (see SharedCache::keep) and returns what the
// cache holds for the key afterwards: this block, or one kept before it.
std::shared_ptr<const CachedPixels> keepPixels(const QELbase::SharedCache::Key& key, PixelBlock pixels,
                                               int32_t length, int32_t width, int32_t height, bool dds,
                                               uint64_t since);

// Drops every cached result, so that the next requests open, read and decode
// their files again (the render benchmark's cold frames).
void clearRenderCaches();

}  // namespace QELrender
