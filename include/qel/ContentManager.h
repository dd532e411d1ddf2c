// The C functions through which the content manager reads content files:
// which kinds the library handles, and for an open file its identifier,
// selection names, default projects, preview and metadata.
//
// Every function returns 0 for success and 0xFFFFFFFF for failure, except
// OBKCI_GetProtocolVersion. Texts are 8-bit (0x4001) or UTF-16 (0x4002),
// terminated, allocated through the library's allocation hook; the caller
// gives them back with OBKCI_CleanString or OBKCI_CleanMetadatas. A handle
// is valid from OBKCI_OpenFile until OBKCI_CloseFile; any other handle is
// refused with 0xFFFFFFFF. OBKCI_OpenFile needs the shared API object
// (QELgetAPI), which the caller obtains first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QELapi {

inline constexpr uint32_t kNarrowText = 0x4001;
inline constexpr uint32_t kWideText = 0x4002;
inline constexpr uint32_t kCallFailed = 0xFFFFFFFF;

// One metadata entry: a typed name and a typed value. Value types: 0x1000
// marks signed integers, 0x3000 floating point, 0x4000 texts; the low byte is
// the size in bytes (1 for 8-bit and 2 for UTF-16 text); 0 is no value.
struct MetadataRecord {
  uint32_t nameType;  // 0x4001, 0x4002, or 0 for a record without name
  uint32_t reserved0;
  void* name;
  uint32_t valueType;
  uint32_t reserved1;
  union {
    uint8_t bytes[8];  // a number in its first 1, 2, 4 or 8 bytes
    void* text;        // the value types 0x4001 and 0x4002
  } value;
};
static_assert(sizeof(MetadataRecord) == 32);
static_assert(offsetof(MetadataRecord, nameType) == 0 && offsetof(MetadataRecord, name) == 8);
static_assert(offsetof(MetadataRecord, valueType) == 16 && offsetof(MetadataRecord, value) == 24);

// Flags of OBKCI_GetMetadatas.
inline constexpr uint32_t kMetadataValues = 1;
inline constexpr uint32_t kMetadataKeywords = 2;
inline constexpr uint32_t kMetadataControlDefaults = 4;

}  // namespace QELapi
