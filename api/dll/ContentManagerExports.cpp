// The content manager's C functions (qel/ContentManager.h), each forwarding
// to its implementation; none throws.
#include "api/ContentManagerInterface.h"
#include "qel/Exports.h"

using QELapi::MetadataRecord;

extern "C" {

QEL_EXPORT uint32_t OBKCI_GetProtocolVersion() { return contentManager::getProtocolVersion(); }

QEL_EXPORT uint32_t OBKCI_GetTypes(uint32_t* count, uint32_t* stringType, const char* const** types) {
  return contentManager::getTypes(count, stringType, types);
}

// Frees nothing and reports 0 whatever it is given, so calling it after OBKCI_GetTypes is
// optional.
QEL_EXPORT uint32_t OBKCI_CleanTypes(uint32_t, uint32_t, const char* const*) { return 0; }

QEL_EXPORT uint32_t OBKCI_DefaultProjectInfos(uint32_t* count, uint32_t* stringType,
                                              const char* const** names, const uint32_t** ids) {
  return contentManager::defaultProjectInfos(count, stringType, names, ids);
}

// Like OBKCI_CleanTypes, this frees nothing: the name and id tables are not the caller's to
// release either.
QEL_EXPORT uint32_t OBKCI_CleanDefaultProjectInfos(uint32_t, uint32_t, const char* const*, const uint32_t*) {
  return 0;
}

// The path is an untyped pointer, so pathType has to travel with it. The handle written here is
// what the calls below take.
QEL_EXPORT uint32_t OBKCI_OpenFile(uint32_t pathType, const void* path, uint32_t flags, void** handle,
                                   const uint8_t* errorRequest, uint32_t* errorType, void** errorText) {
  return contentManager::openFile(pathType, path, flags, handle, errorRequest, errorType, errorText);
}

QEL_EXPORT uint32_t OBKCI_CloseFile(void* handle) { return contentManager::closeFile(handle); }

// The handle is ignored: the answer does not depend on which file is open.
QEL_EXPORT uint32_t OBKCI_GetFileType(void*, uint32_t* type) { return contentManager::getFileType(type); }

// The string type must be the one that came with the text, since the void pointer does not show
// its form.
QEL_EXPORT uint32_t OBKCI_CleanString(uint32_t stringType, void* text) {
  return contentManager::cleanString(stringType, text);
}

// Category and name each come with a string type of their own; do not assume that one holds for
// both.
QEL_EXPORT uint32_t OBKCI_GetSelectionNames(void* handle, uint32_t* categoryType, void** category,
                                            uint32_t* nameType, void** name) {
  return contentManager::getSelectionNames(handle, categoryType, category, nameType, name);
}

QEL_EXPORT uint32_t OBKCI_GetDefaultProjectIDs(void* handle, uint32_t* count, uint32_t** ids) {
  return contentManager::getDefaultProjectIds(handle, count, ids);
}

// Handle and count are dropped, the array pointer alone is enough, so this does not rely on the
// file still being open.
QEL_EXPORT uint32_t OBKCI_CleanDefaultProjectIDs(void*, uint32_t, uint32_t* ids) {
  return contentManager::cleanDefaultProjectIds(ids);
}

QEL_EXPORT uint32_t OBKCI_GetPreview(void* handle, void** preview, void** border, uint8_t* colour) {
  return contentManager::getPreview(handle, preview, border, colour);
}

QEL_EXPORT uint32_t OBKCI_GetID(void* handle, uint32_t* stringType, void** text) {
  return contentManager::getId(handle, stringType, text);
}

QEL_EXPORT uint32_t OBKCI_GetMetadatas(void* handle, uint32_t flags, uint32_t* count,
                                       MetadataRecord** records) {
  return contentManager::getMetadatas(handle, flags, count, records);
}

// Unlike the id clean-up this passes the count on, so it must be the count that OBKCI_GetMetadatas
// gave with these records. The handle is ignored here too.
QEL_EXPORT uint32_t OBKCI_CleanMetadatas(void*, int32_t count, MetadataRecord* records) {
  return contentManager::cleanMetadatas(count, records);
}

}  // extern "C"
