// The API object as hosts see it: one object with five faces, each an
// abstract interface of its own (QELapi::Api, QELapiTest::Api,
// QELapiML::Api, QELapiEx::Api, QELapiSI::Api). QELgetAPI hands out the
// QELapi face; the others lie at fixed offsets after it, in that order
// (ApiFaces below), so a host reaches them with one static_cast.
//
// Every face starts with destroy, which destroys the whole object. Text
// references are passed by pointer and only read during the call. Slots of
// operations that the library does not carry out yet answer 0, null or
// zeroed outputs.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "qel/ID.h"
#include "qel/Object.h"
#include "qel/ParamList.h"

namespace QELapiEx {
class ClientEx;
}

namespace QELapi {

using TypeFactory = Param* (*)(int32_t typeCode);
using CompareFunction = int32_t (*)(const Param* a, const Param* b);

// The host's callback object. The library calls only these slots.
class Client : public BaseObject {
 public:
  // Fills the reference with the host's label and returns it.
  virtual TextRef* getLabel(TextRef* out) = 0;
  // Shows a message (kind, question flag 1 asks yes or no) and gives the
  // user's answer, non-zero for yes.
  virtual uint8_t userMessage(uint32_t kind, uint8_t question, const TString* title, const TString* text) = 0;
  // Fills the reference with the host's data folder and returns it.
  virtual TextRef* getDataFolder(TextRef* out) = 0;
  // The same object's extended face, or null when the host has none: the
  // library asks, never casts a host's object.
  virtual QELapiEx::ClientEx* getClientEx() = 0;

 protected:
  Client() = default;
  Client(const Client&) = default;
  Client& operator=(const Client&) = default;
  ~Client() = default;
};

}  // namespace QELapi

namespace QELapiEx {

// The extended host callback: values by code (7: the parent window of the
// library's connection windows).
class ClientEx : public QELapi::Client {
 public:
  virtual int64_t getValue(int32_t code) = 0;

 protected:
  ClientEx() = default;
  ClientEx(const ClientEx&) = default;
  ClientEx& operator=(const ClientEx&) = default;
  ~ClientEx() = default;
};

}  // namespace QELapiEx

namespace QELapi {

class Api : public BaseObject {
 public:
  // Each non-null string receives its text: product, version, notice, about.
  virtual void getInfo(TString* product, TString* version, TString* notice, TString* about) = 0;
  virtual int32_t encodeBmp(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out) = 0;
  virtual void clearErrorLog() = 0;
  virtual Client* getHostCallback() = 0;
  // Borrowed; null when the log is empty.
  virtual const TString* getErrorLogText() = 0;
  virtual BaseObject* newInterface(int32_t code) = 0;
  virtual Param* newParam(int32_t typeCode) = 0;
  // New strings that view the caller's 8-bit text without owning it.
  virtual TString* newTextView(const char* text) = 0;
  virtual TString* newTextViewAlso(const char* text) = 0;
  virtual TString* newEmptyString() = 0;
  // New strings that take the buffer over (freed through the free hook).
  virtual TString* adoptWideText(char16_t* buffer) = 0;
  virtual TString* adoptNarrowText(char* buffer) = 0;
  virtual int32_t control(int32_t code, ...) = 0;
  // The root list of a content file, owned by the caller; null when it
  // cannot be opened (the user is warned once per path).
  virtual ParamList* readContentFile(const TextRef* path) = 0;
  virtual void setHostCallback(Client* callback) = 0;
  virtual void setHostValue(int64_t value) = 0;
  virtual void setConnection(uint32_t mode, const TextRef* a, const TextRef* b, uint16_t port) = 0;
  virtual void resetConnection() = 0;
  virtual uint8_t userMessage(uint32_t kind, uint8_t question, const TextRef* title, const TextRef* format,
                              ...) = 0;
  virtual uint8_t userMessageV(uint32_t kind, uint8_t question, const TextRef* title, const TextRef* format,
                               va_list args) = 0;

 protected:
  Api() = default;
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  ~Api() = default;
};

}  // namespace QELapi

namespace QELapiTest {

// Flags of openContentFile.
inline constexpr uint32_t kCheckApiVersion = 4;
// Bit of the error-request byte.
inline constexpr uint8_t kWantErrorText = 1;

class Api : public QELapi::BaseObject {
 public:
  // Opens a content file of a known version. With kCheckApiVersion and an
  // error-text pointer, content that needs a later API is refused. On a
  // refused file *errorText receives a new string when the request byte
  // asks for it; it is always set to null first.
  virtual QELapi::ParamList* openContentFile(const QELapi::TextRef* path, uint32_t flags,
                                             const uint8_t* errorRequest, QELapi::TString** errorText) = 0;
  virtual std::ostream* printUsage(std::ostream* out) = 0;
  virtual int32_t runTestTool(int32_t count, const char* const* arguments) = 0;

 protected:
  Api() = default;
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  ~Api() = default;
};

}  // namespace QELapiTest

namespace QELapiML {

// The translations of one section of one translation file.
class Translator : public QELapi::BaseObject {
 public:
  // out views the stored translation (empty when there is none); true when
  // a translation was found.
  virtual bool translate(const QELapi::TextRef* key, QELapi::TString* out) = 0;

 protected:
  Translator() = default;
  Translator(const Translator&) = default;
  Translator& operator=(const Translator&) = default;
  ~Translator() = default;
};

// The translation cache of one API object. Every translator obtained is
// given back once with releaseTranslator; the table keeps owning it.
class TranslatorTable : public QELapi::BaseObject {
 public:
  // The language set (not the one chosen by default); owned by the table.
  virtual QELapi::TString* language() = 0;
  virtual void setLanguage(const QELapi::TextRef* language) = 0;
  virtual void clear() = 0;
  virtual Translator* getTranslatorByIdText(const QELapi::TextRef* id, const QELapi::TextRef* language,
                                            const QELapi::TextRef* section) = 0;
  virtual Translator* getTranslator(const QELapi::TextRef* fileName, const QELapi::TextRef* section) = 0;
  virtual Translator* getTranslatorById(const QELapi::ID* id, const QELapi::TextRef* language,
                                        const QELapi::TextRef* section) = 0;
  virtual void releaseTranslator(Translator* translator) = 0;

 protected:
  TranslatorTable() = default;
  TranslatorTable(const TranslatorTable&) = default;
  TranslatorTable& operator=(const TranslatorTable&) = default;
  ~TranslatorTable() = default;
};

class Api : public QELapi::BaseObject {
 public:
  // The identifier text of the content that holds the library's own
  // translations; borrowed, process-wide.
  virtual const char* getTranslationsId() = 0;
  virtual TranslatorTable* getTranslatorTable() = 0;

 protected:
  Api() = default;
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  ~Api() = default;
};

}  // namespace QELapiML

namespace QELapiEx {

class Api : public QELapi::BaseObject {
 public:
  // Sets whether the content client is used; gives the previous setting.
  virtual uint8_t enableClient(uint8_t enable) = 0;
  virtual int64_t clientRequestA(int64_t value) = 0;
  virtual int64_t clientRequestB(void* data, uint32_t size, uint8_t flag) = 0;
  virtual int32_t clientRequestC(const QELapi::TextRef* a, const QELapi::TextRef* b, int64_t value) = 0;
  virtual uint8_t clientFlag() = 0;
  virtual int32_t rootRequest(int64_t a, int64_t b, int64_t c, int64_t d) = 0;
  virtual QELapi::TypeFactory getTypeFactory() = 0;
  virtual void registerTypeFactory(QELapi::TypeFactory factory, bool add) = 0;
  virtual QELapi::CompareFunction getCompareCallback() = 0;
  virtual void registerCompareCallback(QELapi::CompareFunction compare, bool add) = 0;
  virtual int64_t reconnect() = 0;
  virtual void* getModuleHandle() = 0;

 protected:
  Api() = default;
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  ~Api() = default;
};

}  // namespace QELapiEx

namespace QELapiSI {

class Api : public QELapi::BaseObject {
 public:
  virtual int64_t contentTableQuery(void** a, void** b, void** c) = 0;
  // Texts are copied as 8-bit text into buffers that must be large enough.
  virtual void getConnectionSettings(uint32_t* mode, char* folder, char* address, uint16_t* port) = 0;
  virtual int64_t setConnectionSettings(uint32_t mode, const QELapi::TextRef* folder,
                                        const QELapi::TextRef* address, uint16_t port) = 0;
  virtual int64_t registerContentFile(const QELapi::TextRef* path, void** a, void** b, void** c) = 0;
  virtual int64_t contentTableValue(uint32_t* out) = 0;
  // A new string holding the content's file path; null when unknown.
  virtual QELapi::TString* getContentPath(const QELapi::ID* id) = 0;
  virtual int64_t contentTableRequest(int64_t value) = 0;
  virtual void getFirstContentPair(int64_t value, QELapi::BaseObject** first, QELapi::BaseObject** second) = 0;
  virtual int32_t getContentPreview(const QELapi::ID* id, uint8_t** pixels, bool allocate, int32_t* width,
                                    int32_t* height) = 0;

 protected:
  Api() = default;
  Api(const Api&) = default;
  Api& operator=(const Api&) = default;
  ~Api() = default;
};

}  // namespace QELapiSI

namespace QELapi {

// The five faces in their fixed order; the API object starts with this.
class ApiFaces : public Api,
                 public QELapiTest::Api,
                 public QELapiML::Api,
                 public QELapiEx::Api,
                 public QELapiSI::Api {
 protected:
  ApiFaces() = default;
  ApiFaces(const ApiFaces&) = default;
  ApiFaces& operator=(const ApiFaces&) = default;
  ~ApiFaces() = default;
};

// Byte offsets of the faces from the QELapi face.
inline constexpr size_t kTestFaceOffset = 8;
inline constexpr size_t kMLFaceOffset = 16;
inline constexpr size_t kExFaceOffset = 24;
inline constexpr size_t kSIFaceOffset = 32;

}  // namespace QELapi
