// The API object's faces, the strings and lists it hands out and the
// content-client root, as a host compiled with the MSVC ABI declares them:
// written from the slot tables, not from the library's headers. Slots that
// the host never calls are placeholders of the right count.
#pragma once

#include "Host.h"

namespace host {

struct TextRef {
  const void* text;
  uint8_t encoding;
};

// Nine parameter slots: destroy, type name, clone, read text, read binary,
// write text, size, write binary, type code.
struct Param {
  virtual void destroy(uint32_t flags) = 0;
  virtual const void* typeName() const = 0;
  virtual Param* clone() const = 0;
  virtual bool readText(void* creator) = 0;
  virtual int32_t fromStream(void* in, int32_t offset, uint32_t typeCode) = 0;
  virtual void writeText(void* out, int32_t indent, void* options) const = 0;
  virtual int32_t size() const = 0;
  virtual int32_t toStream(void* out, int32_t offset) const = 0;
  virtual uint32_t typeCode() const = 0;
};

struct TString : Param {
  virtual int32_t compare(TextRef other, bool ignoreCase, int32_t count, int32_t a, int32_t b) const = 0;
  virtual void* detach() = 0;
  virtual char* releaseNarrow() = 0;
  virtual char16_t* releaseWide() = 0;
  virtual void* data() const = 0;
  virtual char* narrowText(bool emptyForNull) = 0;
  virtual char16_t* wideText(bool emptyForNull) = 0;
  virtual char* toNarrow() = 0;
  virtual char16_t* toWide() = 0;
  virtual char* newNarrowCopy() const = 0;
  virtual char16_t* newWideCopy() const = 0;
  virtual int32_t length() const = 0;
};

template <class T>
struct PrimP : Param {
  virtual T get() const = 0;
};

// Four image slots after the parameter ones: pixels, a screen bitmap, the
// stored width and height.
struct Image : Param {
  virtual int32_t getImage(uint8_t** out, bool allocate, uint8_t format, int32_t scaleMode, int32_t* width,
                           int32_t* height, int32_t r1, int32_t r2, int32_t r3, int32_t r4) = 0;
  virtual void* getBitmap() = 0;
  virtual int32_t horizontalResolution() = 0;
  virtual int32_t verticalResolution() = 0;
};

struct ParamList : Param {
  virtual bool exists(TextRef format, ...) const = 0;
  virtual int32_t count() const = 0;
  virtual Param* getParam(TextRef format, ...) const = 0;
  virtual Param* getParamRef(TextRef format, ...) = 0;
  virtual int32_t getNames(const TString*** names) const = 0;
};

struct Base {
  virtual void destroy(uint32_t flags) = 0;
};

// A mesh: 24-byte vertices and faces, slots 9 to 18 after the parameter ones.
struct MeshVertex {
  double x, y, z;
};
struct MeshFace {
  int32_t vertA, vertB, vertC, edgeAB, edgeBC, edgeCA;
};
static_assert(sizeof(MeshVertex) == 24 && sizeof(MeshFace) == 24);

struct Mesh : Param {
  virtual void setSmoothingAngle(double degrees) = 0;
  virtual double getSmoothingAngle() const = 0;
  virtual const MeshFace* getFaceArray() const = 0;
  virtual const MeshVertex* getVertArray() const = 0;
  virtual MeshFace* getFaces() const = 0;
  virtual int32_t getNumFaces() const = 0;
  virtual int32_t getNumVerts() const = 0;
  virtual MeshVertex* getVerts() const = 0;
  virtual bool setFaces(const MeshFace* faces, int32_t count) = 0;
  virtual bool setVerts(const MeshVertex* vertices, int32_t count) = 0;
};

// A texture mesh: 16-byte texture vertices and faces, eight slots after the parameter ones.
struct TextureVertex {
  double u;
  double v;
};
static_assert(sizeof(TextureVertex) == 16);

struct TextureFace {
  int32_t vertA;
  int32_t vertB;
  int32_t vertC;
  uint32_t texture;
};
static_assert(sizeof(TextureFace) == 16);

struct TextureMesh : Param {
  virtual const TextureFace* getFaceArray() const = 0;
  virtual const TextureVertex* getVertArray() const = 0;
  virtual TextureFace* getFaces() const = 0;
  virtual int32_t getNumFaces() const = 0;
  virtual int32_t getNumVerts() const = 0;
  virtual TextureVertex* getVerts() const = 0;
  virtual bool setFaces(const TextureFace* faces, int32_t count) = 0;
  virtual bool setVerts(const TextureVertex* vertices, int32_t count) = 0;
};

// A texture: five slots after the parameter ones.
struct Texture : Param {
  virtual Texture* backTexture() = 0;
  virtual int32_t data(uint8_t** out, bool allocate, int32_t channel, int32_t scaleMode, int32_t* width,
                       int32_t* height) = 0;
  virtual const TString* identityString() = 0;
  virtual bool hasImages(int32_t channel) = 0;
  virtual uint8_t getParameter(int32_t index, double* value) = 0;
};

// A vector: eight slots after the parameter ones.
struct Vector : Param {
  virtual void get(double* x, double* y, double* z) const = 0;
  virtual void set(double x, double y, double z) = 0;
  virtual double getX() const = 0;
  virtual void setX(double x) = 0;
  virtual double getY() const = 0;
  virtual void setY(double y) = 0;
  virtual double getZ() const = 0;
  virtual void setZ(double z) = 0;
};

struct Api : Base {
  virtual void getInfo(TString* product, TString* version, TString* notice, TString* about) = 0;
  virtual int32_t encodeBmp(const uint8_t*, int32_t, int32_t, uint8_t**) = 0;
  virtual void clearErrorLog() = 0;
  virtual void* getHostCallback() = 0;
  virtual const TString* getErrorLogText() = 0;
  virtual Base* newInterface(int32_t code) = 0;
  virtual Param* newParam(int32_t typeCode) = 0;
  virtual TString* newTextView(const char* text) = 0;
  virtual TString* newTextViewAlso(const char* text) = 0;
  virtual TString* newEmptyString() = 0;
  virtual TString* adoptWideText(char16_t* buffer) = 0;
  virtual TString* adoptNarrowText(char* buffer) = 0;
  virtual int32_t control(int32_t code, ...) = 0;
  virtual ParamList* readContentFile(const TextRef* path) = 0;
  virtual void setHostCallback(void* client) = 0;
  virtual void setHostValue(int64_t value) = 0;
  virtual void setConnection(uint32_t mode, const TextRef* a, const TextRef* b, uint16_t port) = 0;
  virtual void resetConnection() = 0;
  virtual uint8_t userMessage(uint32_t kind, uint8_t question, const TextRef* title, const TextRef* format,
                              ...) = 0;
  virtual uint8_t userMessageV(uint32_t kind, uint8_t question, const TextRef* title, const TextRef* format,
                               __builtin_va_list args) = 0;
};

struct ApiTest : Base {
  virtual ParamList* openContentFile(const TextRef* path, uint32_t flags, const uint8_t* request,
                                     TString** errorText) = 0;
  // Takes a standard stream of the library's own runtime: never called here.
  virtual void* printUsage(void* out) = 0;
  virtual int32_t runTestTool(int32_t count, const char* const* arguments) = 0;
};

struct ApiML : Base {
  virtual const char* getTranslationsId() = 0;
  virtual void* getTranslatorTable() = 0;
};

struct ApiEx : Base {
  virtual uint8_t enableClient(uint8_t enable) = 0;
  virtual int64_t clientRequestA(int64_t) = 0;
  virtual int64_t clientRequestB(void*, uint32_t, uint8_t) = 0;
  virtual int32_t clientRequestC(const TextRef*, const TextRef*, int64_t) = 0;
  virtual uint8_t clientFlag() = 0;
  virtual int32_t rootRequest(int64_t a, int64_t b, int64_t c, int64_t d) = 0;
};

struct ApiSI : Base {
  virtual int64_t contentTableQuery(void**, void**, void**) = 0;
  virtual void getConnectionSettings(uint32_t*, char*, char*, uint16_t*) = 0;
  virtual int64_t setConnectionSettings(uint32_t, const TextRef*, const TextRef*, uint16_t) = 0;
  virtual int64_t registerContentFile(const TextRef*, void**, void**, void**) = 0;
  virtual int64_t contentTableValue(uint32_t*) = 0;
  virtual TString* getContentPath(const void* id) = 0;
};

// Byte offsets of the faces from the QELapi face.
inline ApiTest* testFace(Api* api) { return reinterpret_cast<ApiTest*>(reinterpret_cast<char*>(api) + 8); }
inline ApiML* mlFace(Api* api) { return reinterpret_cast<ApiML*>(reinterpret_cast<char*>(api) + 16); }
inline ApiEx* exFace(Api* api) { return reinterpret_cast<ApiEx*>(reinterpret_cast<char*>(api) + 24); }
inline ApiSI* siFace(Api* api) { return reinterpret_cast<ApiSI*>(reinterpret_cast<char*>(api) + 32); }

struct ContentTable : Base {
  virtual const TString* path(const void* id) = 0;
};

struct ContentRecord : Base {
  virtual const TString* path(const void* id, const TextRef* language) = 0;
};

struct ClientRoot : Base {
  virtual int32_t request(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) = 0;
  virtual ContentTable* contentTable() = 0;
  virtual ContentRecord* contentRecord() = 0;
  virtual int32_t monitorTable(void** table) = 0;
  virtual Base* createObject(int32_t code) = 0;
  virtual void* typeFactory() = 0;
  virtual void* compareFunction() = 0;
  virtual const TString* getText(int32_t code, const TextRef* language) = 0;
  virtual bool loadThumbnail(uint32_t source, const TextRef* path, uint32_t* picture, int32_t missing, void** bitmap,
                             int64_t reservedA, int64_t reservedB) = 0;
  virtual Api* getApi() = 0;
};

// The host's callback object and its extended face.
struct ClientEx;

// Slots: destroy, getLabel, userMessage, getDataFolder, getClientEx.
struct Client {
  virtual void destroy(uint32_t flags) = 0;
  virtual TextRef* getLabel(TextRef* out) = 0;
  virtual uint8_t userMessage(uint32_t kind, uint8_t question, const TString* title, const TString* text) = 0;
  virtual TextRef* getDataFolder(TextRef* out) = 0;
  virtual ClientEx* getClientEx() = 0;
};

struct ClientEx : Client {
  virtual int64_t getValue(int32_t code) = 0;
};

using FreeHook = void (*)(void* block, const char* file, int32_t line);

// Reads stored BMP, JPEG and DDS images through a content file and checks
// their pixels; every buffer goes back through the host's free hook.
void testImages(Api* api, FreeHook freeBlock);
// Texture meshes made by type code and stored in a content file, through their slots.
void testTextureMeshes(Api* api, FreeHook freeBlock);
// A stored texture of a content file and one from newParam(47) through the texture slots.
void testTextures(Api* api, FreeHook freeBlock);
// Reads a stored mesh of a content file and fills a mesh from newParam(25)
// through the mesh slots.
void testMeshes(Api* api, FreeHook freeBlock);
// Every content-manager export of the library on a sample file, and a
// creator made through the API object.
void testContentManager(void* library, Api* api);
// The content-client slots of QELapiEx and QELapiSI and the connection
// slots, on the library's own client.
void testConnection(void* library, Api* api, FreeHook freeBlock);

// The embeddable selection interface's slots that need no window.
void testSelectionInterface(Api* api);

// Info texts, the error log, adopted buffers, control codes, the settings
// read again for a new host callback and the translator table.
void testApiSlots(Api* api);

// The host's callback objects, the remaining API slots and an instance with
// its two faces; buffers go back through the host's free hook.
void testInstances(Api* api, FreeHook freeBlock);
// The mass-edit interface's slots, no dialog run.
void testMassEditInterface(Api* api);
void testClientInterface(Api* api);
// An instance of an API object whose host root locates every content in one
// file: its listeners hear the controls being replaced.
using GetApiEntry = Api* (*)(uint64_t value);
void testInstanceEvents(GetApiEntry getApi);
// An instance of content that such a root locates rendered for views of a
// host's vector and of three numbers, its textures' pixels and its preview.
void testInstanceRendering(GetApiEntry getApi, FreeHook freeBlock);

}  // namespace host
