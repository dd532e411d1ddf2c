// The content manager's C interface (qel/ContentManager.h) as C++ functions
// of the same arguments; the library's exports forward to them one for one.
//
// A handle is the root list that the shared API object's open operation
// returned. Handles are kept in a process-wide registry from open to close,
// so a handle that was never given, or was closed already, is refused
// instead of being read or freed. Every value is read from a copy of the
// handle's entries: reading never changes the open file.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ContentManager.h"
#include "qel/Object.h"
#include "qel/ParamList.h"

namespace contentManager {

inline constexpr uint32_t kProtocolVersion = 1;
inline constexpr uint32_t kFileType = 0x0051454C;  // "QEL"
inline constexpr uint32_t kDefaultProject = 1000000001;
inline constexpr uint32_t kSubscriptionProject = 1000000002;
// Border-strip bitmaps among the library's resources, and their grounds.
inline constexpr int32_t kBlueBorder = 232;
inline constexpr int32_t kGreyBorder = 242;

uint32_t getProtocolVersion();
uint32_t getTypes(uint32_t* count, uint32_t* stringType, const char* const** types);
uint32_t defaultProjectInfos(uint32_t* count, uint32_t* stringType, const char* const** names,
                             const uint32_t** ids);
uint32_t openFile(uint32_t pathType, const void* path, uint32_t flags, void** handle,
                  const uint8_t* errorRequest, uint32_t* errorType, void** errorText);
uint32_t closeFile(void* handle);
uint32_t getFileType(uint32_t* type);
uint32_t cleanString(uint32_t stringType, void* text);
uint32_t getSelectionNames(void* handle, uint32_t* categoryType, void** category, uint32_t* nameType,
                           void** name);
uint32_t getDefaultProjectIds(void* handle, uint32_t* count, uint32_t** ids);
uint32_t cleanDefaultProjectIds(uint32_t* ids);
uint32_t getPreview(void* handle, void** preview, void** border, uint8_t* colour);
uint32_t getId(void* handle, uint32_t* stringType, void** text);
uint32_t getMetadatas(void* handle, uint32_t flags, uint32_t* count, QELapi::MetadataRecord** records);
uint32_t cleanMetadatas(int32_t count, QELapi::MetadataRecord* records);

// The value of a parameter as a record's value: numbers of type codes 2 to
// 9, texts of strings as new buffers that the caller owns; value type 0 for
// everything else.
void toMetadataValue(const QELapi::Param& param, uint32_t* valueType, QELapi::MetadataRecord* record);

// Records of the defaults of the controls keyed "Height", "Self
// Illumination", "Speed" and "Ping Pong End Frame" (named "Frames", a signed
// 32-bit value counting one more) that the root's "/object properties"
// describes, in that order.
void addControlDefaults(const QELapi::ParamList& root, QELbase::Vector<QELapi::MetadataRecord>& records);

// The keywords of a description text: items separated by commas, blanks,
// tabs and line ends, and bracketed pairs "<first, second>" of which the
// second part counts; in text order, empty ones left out.
QELbase::Vector<TLabel> descriptionKeywords(const TLabel& text);

// The border-strip bitmap loaded from this library's resources (an HBITMAP
// the caller deletes); null outside Windows (ContentManagerBitmap*.cpp).
void* loadBorderBitmap(int32_t resource);

}  // namespace contentManager
