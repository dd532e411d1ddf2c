// The API messages: the keyed texts of the section "API Messages" that the
// API object shows, read by index. Each has a built-in English default that
// a translation of the section replaces.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace apiMessages {

inline constexpr const char* kSection = "API Messages";
inline constexpr const char* kNotFound = "Message not found";

// Indexes used by the API object itself.
inline constexpr uint32_t kVersion = 0;
inline constexpr uint32_t kProduct = 1;
inline constexpr uint32_t kAbout = 3;
inline constexpr uint32_t kCopyright = 4;
inline constexpr uint32_t kLoadUnmapped = 11;
inline constexpr uint32_t kFileVersionWarning = 12;
inline constexpr uint32_t kFileApiVersionWarning = 13;
inline constexpr uint32_t kFileVersionWarningQuestion = 14;
inline constexpr uint32_t kFileVersionWarningLimit = 15;
inline constexpr uint32_t kUpgradeTitle = 18;

}  // namespace apiMessages

// The message's text (its translation, else its default), owned by the
// caller; "Message not found" for an index that names no message. Each call
// looks the section up afresh.
TLabelPtrRet getAPIMessage(uint32_t index);
// A view of the message's key, or of "Message not found"; allocates nothing.
TLabelArg getAPIMessageKey(uint32_t index);
