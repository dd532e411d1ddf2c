/*
 * Prints a texture mesh as its two counts, asked through the virtual getters; reading text takes
 * nothing and succeeds.
 */
#include "render/TextureMeshBase.h"

#include <ostream>

#include "paramtree/PrintOptions.h"

bool TextureMeshBase::readText(QELapi::Creator&) { return true; }

void TextureMeshBase::writeText(std::ostream& out, int32_t, QELapi::PrintOptions* options) const {
  const PrintOptions* own = PrintOptions::fromApi(options);
  if (own && own->suppressNonExtracted()) return;
  out << "# " << getNumVerts() << " vertices  " << getNumFaces() << " faces";
}
