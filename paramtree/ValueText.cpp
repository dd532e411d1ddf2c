/*
 * Gives null for every creator, so callers must test the result.
 */
#include "paramtree/ValueText.h"

namespace QELparam {

QELbase::TokenStream* creatorText(QELapi::Creator&) { return nullptr; }

}  // namespace QELparam
