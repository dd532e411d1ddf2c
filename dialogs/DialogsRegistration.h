// The dialogs sit above the API object and the content model, which reach
// them through interfaces declared below; this hands every implementation
// over. The library's entry calls it once, before any API object exists.
#pragma once

namespace QELdialogs {

void registerDialogs();

}  // namespace QELdialogs
