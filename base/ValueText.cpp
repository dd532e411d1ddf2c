/*
 * Gets the token stream by handing the creator to Creator::fromApi.
 */
#include "base/ValueText.h"

#include "base/Creator.h"

namespace QELparam {

QELbase::TokenStream* creatorText(QELapi::Creator& creator) { return QELbase::Creator::fromApi(creator); }

}  // namespace QELparam
