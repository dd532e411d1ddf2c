// The content-client library (QELcls.dll, libQELcls.so) as the API object
// and hosts see it. Its root object gives the content table, the content
// record, a lock table to share and its object factory, and makes the
// content client and the network scanner by type code. A host may hand in
// a root of its own instead (QELgetAPI with the root's address).
//
// Every object here starts with destroy. Borrowed results stay owned by the
// object that gave them.
#pragma once

#include <cstdint>

#include "qel/Api.h"
#include "qel/ID.h"
#include "qel/Object.h"

class Monitor;

namespace QELcls {

// Type codes that ClientRoot::createObject makes.
inline constexpr int32_t kSelectionTableCode = 10017;
inline constexpr int32_t kContentClientCode = 10033;
inline constexpr int32_t kScannerCode = 10076;

// Connection modes.
inline constexpr uint32_t kModeLocal = 40;
inline constexpr uint32_t kModeNetwork = 32;
inline constexpr uint32_t kModeNone = 16;

// Event code: the connection state changed.
inline constexpr int32_t kEventConnectionChanged = 8001;

class Callback : public QELapi::BaseObject {
 public:
  virtual void notify(void* source, int32_t code, void* data) = 0;

 protected:
  Callback() = default;
  Callback(const Callback&) = default;
  Callback& operator=(const Callback&) = default;
  ~Callback() = default;
};

class ContentClient : public QELapi::BaseObject {
 public:
  virtual int64_t requestA(int64_t value) = 0;
  virtual int64_t requestB(void* data, uint32_t size, uint8_t flag) = 0;
  virtual int32_t requestC(const QELapi::TextRef* a, const QELapi::TextRef* b, int64_t value) = 0;
  // Adds the content file to the table; *id receives a new copy of its
  // identifier (the caller owns it). True on success.
  virtual bool registerContentFile(const QELapi::TextRef* path, QELapi::ID** id, void** b, void** c) = 0;
  virtual int32_t connectionState() = 0;
  // Either string may be null.
  virtual void getConnectionSettings(uint32_t* mode, QELapi::TString* folder, QELapi::TString* address,
                                     uint16_t* port) = 0;
  virtual int64_t setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                        const QELapi::TextRef* address, uint16_t port) = 0;
  virtual int64_t selectionValue() = 0;
  virtual void setDataFolder(const QELapi::TextRef* folder) = 0;
  virtual bool isConnected() = 0;
  virtual uint8_t clientFlag() = 0;
  virtual void start() = 0;
  virtual void reset(bool full, int64_t value) = 0;
  virtual void setListener(Callback* listener, bool add) = 0;

 protected:
  ContentClient() = default;
  ContentClient(const ContentClient&) = default;
  ContentClient& operator=(const ContentClient&) = default;
  ~ContentClient() = default;
};

class OBKscanner : public QELapi::BaseObject {
 public:
  // The content managers found: their count and four parallel arrays from
  // the allocation hook (nicknames, identifiers, addresses, ports); the
  // caller destroys every element and frees the arrays. Null arrays when
  // none is found.
  virtual int32_t scan(int32_t option, bool wait, QELapi::TString*** nicknames, QELapi::BaseObject*** ids,
                       QELapi::TString*** addresses, uint16_t** ports) = 0;

 protected:
  OBKscanner() = default;
  OBKscanner(const OBKscanner&) = default;
  OBKscanner& operator=(const OBKscanner&) = default;
  ~OBKscanner() = default;
};

}  // namespace QELcls

// Content identifier to file path.
class ContentTable : public QELapi::BaseObject {
 public:
  // Borrowed, valid until the table changes; null when the identifier is unknown.
  virtual const QELapi::TString* path(const QELapi::ID* id) = 0;
  virtual int64_t query(void** a, void** b, void** c) = 0;
  virtual int64_t value(uint32_t* out) = 0;
  virtual int64_t request(int64_t value) = 0;
  // Two parallel arrays and their count (caller frees them); 0 and nulls when there are none.
  virtual int32_t pairs(int64_t value, QELapi::BaseObject*** first, QELapi::BaseObject*** second) = 0;

 protected:
  ContentTable() = default;
  ContentTable(const ContentTable&) = default;
  ContentTable& operator=(const ContentTable&) = default;
  ~ContentTable() = default;
};

// (Content identifier, language) to the file of that content in that language.
class ContentRecord : public QELapi::BaseObject {
 public:
  // Borrowed, valid until the record changes; null when there is none.
  virtual const QELapi::TString* path(const QELapi::ID* id, const QELapi::TextRef* language) = 0;

 protected:
  ContentRecord() = default;
  ContentRecord(const ContentRecord&) = default;
  ContentRecord& operator=(const ContentRecord&) = default;
  ~ContentRecord() = default;
};

class ClientRoot : public QELapi::BaseObject {
 public:
  virtual int32_t request(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) = 0;
  virtual ContentTable* contentTable() = 0;
  virtual ContentRecord* contentRecord() = 0;
  // The root's table of ordered monitors; 0 and null when it has none to share.
  virtual int32_t monitorTable(Monitor** table) = 0;
  // A new object owned by the caller, or null.
  virtual QELapi::BaseObject* createObject(int32_t code) = 0;
  virtual QELapi::TypeFactory typeFactory() = 0;
  virtual QELapi::CompareFunction compareFunction() = 0;

 protected:
  ClientRoot() = default;
  ClientRoot(const ClientRoot&) = default;
  ClientRoot& operator=(const ClientRoot&) = default;
  ~ClientRoot() = default;
};

// Entries of the content-client library.
using ClsSetMemoryAllocation = void (*)(QELapi::AllocationHook, QELapi::FreeHook);
using ClsGetRoot = ClientRoot* (*)(QELapi::Api* api);
