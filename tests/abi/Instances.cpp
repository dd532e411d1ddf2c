// The host's callback objects, the API slots not reached elsewhere, and an
// instance from interface code 13 with its QELcon face, as an MSVC-ABI host
// declares them from the slot tables.
#include "Api.h"

namespace host {
namespace {

// The host implements this face and the instance calls it, so declaration order is the vtable slot
// order. Moving, adding or removing a method shifts the later slots and sends calls to the wrong
// one. Slot 0 takes a flags word because an MSVC virtual destructor is reached through a
// deleting-destructor entry with such an argument.
struct ClientInstance {
  virtual void destroy(uint32_t flags) = 0;
  virtual int32_t reserved1() = 0;
  virtual TextRef* getName(TextRef* out) = 0;
  virtual void queryPivot(double x, double y, double z, double* distance, double* direction) = 0;
  virtual int32_t getTime() = 0;
  virtual bool isSelected() = 0;
  virtual void parametersChanged(bool all, const TString* const* keys, int32_t count) = 0;
  virtual void setSelected(bool selected) = 0;
};

// Listeners are registered through InstanceControls::setCallback, with true to add and false to
// take off. The slot order is binding here too.
struct Callback {
  virtual void destroy(uint32_t flags) = 0;
  virtual void notify(void* control, int32_t event) = 0;
};

struct ID : Param {
  virtual const uint8_t* bytes() const = 0;
  virtual int32_t compare(const ID& other) const = 0;
  virtual int32_t length() const = 0;
  virtual void set(const void* bytes, int32_t count) = 0;
};

// The 26 instance slots after the nine parameter ones.
struct Instance : Param {
  virtual bool onPivotChanged(bool edit) = 0;
  virtual int32_t getContentType() = 0;
  virtual bool setChangedFlag(bool value) = 0;
  virtual void* getMeshes() = 0;
  virtual const ID* getID() = 0;
  // A null mesh asks for a new one. A mesh from an earlier call may be handed back, and while
  // nothing changed the same pointer is returned, so the caller still has only one mesh to
  // destroy.
  virtual void* getMeshesForView(void* mesh, const void* view) = 0;
  virtual void* getMeshesForViewXYZ(void* mesh, double x, double y, double z) = 0;
  virtual TString* getContentName() = 0;
  virtual void* getPreviewTexture() = 0;
  virtual Api* getAPI() = 0;
  virtual const TString* getContentPath() = 0;
  virtual ClientInstance* getClientInstance() = 0;
  virtual ParamList* getContentParamList() = 0;
  // On success the caller owns the texture array, each texture and the texture mesh, and releases
  // them as takeTextures does. Without content the call returns false and the outputs keep their
  // earlier values.
  virtual bool getTexturesForView(const void* view, int32_t* count, void*** textures, void** mesh) = 0;
  virtual bool getTexturesForViewXYZ(double x, double y, double z, int32_t* count, void*** textures,
                                     void** mesh) = 0;
  virtual Param* getValue(const TextRef* key) = 0;
  virtual int32_t getControlKeys(const TString*** keys) = 0;
  virtual uint32_t getUnits(const TextRef* key) = 0;
  virtual bool query(int32_t kind) = 0;
  virtual bool isMeshViewIndependent() = 0;
  virtual bool isMeshTimeDependent() = 0;
  // False does not mean the identifier was dropped: for content that is not located the instance
  // keeps it and waits. True means the content was switched in.
  virtual bool setContent(const ID* id) = 0;
  virtual bool setContentFile(const TextRef* path) = 0;
  // The instance keeps the bare pointer and may call it as late as its own destruction, so a
  // client must outlive the instance or be replaced by null first.
  virtual void setClientInstance(ClientInstance* client) = 0;
  virtual bool setValue(const TextRef* key, const Param* value) = 0;
  virtual double getSpeed() = 0;
};

struct InstanceControls {
  virtual void destroy(uint32_t flags) = 0;
  virtual int32_t getControls(void*** controls) = 0;
  virtual void* getControl(const TextRef* key) = 0;
  virtual void setCallback(Callback* listener, bool add) = 0;
};

// The instance is one object with two vtable pointers. The first takes bytes 0 to 7 in a 64-bit
// build, so the second face starts at byte 8. Instance is declared here without that second base,
// so a static_cast could not find it and the offset is added by hand. A null instance must not be
// passed, since it would turn into address 8.
inline InstanceControls* controlsFace(Instance* instance) {
  return reinterpret_cast<InstanceControls*>(reinterpret_cast<char*>(instance) + 8);
}

// Expects text already converted to 16-bit units, so callers run toWide on a clone first. A null
// text matches nothing, not even an empty expected string.
bool sameNarrow(const TString* text, const char* expected) {
  if (!text) return false;
  auto* units = static_cast<const char16_t*>(text->data());
  const int32_t length = text->length();
  int32_t i = 0;
  for (; i < length && expected[i]; ++i) {
    // With a null data pointer the unit counts as 0, which cannot equal expected[i] because the
    // loop condition has already ruled out the terminator. The result is then false without a read
    // through null.
    const char16_t unit = text->length() && units ? units[i] : 0;
    if (char(unit) != expected[i]) return false;
  }
  // Both sides must end together. For the text "seven" against "seve" the loop stops at i = 4 on
  // the terminator, but length is 5, so the answer is false.
  return i == length && expected[i] == 0;
}

// Records what reaches the host when the API shows a message. Set expected before sending, because
// the comparison happens inside the callback; afterwards textMatched describes the latest message
// and shown the number of them.
struct HostClient final : ClientEx {
  int shown = 0;
  bool textMatched = false;
  const char* expected = "";
  // Empty because the object lives on the test's stack and must not be freed by the library.
  void destroy(uint32_t) override {}
  TextRef* getLabel(TextRef* out) override {
    *out = TextRef{"abi host", 1};
    return out;
  }
  uint8_t userMessage(uint32_t kind, uint8_t question, const TString* title, const TString* text) override {
    ++shown;
    // The text arrives const and toWide changes its object, so a clone is widened and then
    // destroyed here. The caller's string stays as it was.
    TString* wide = static_cast<TString*>(text->clone());
    wide->toWide();
    // Kind 2 and question 1 are the values testMessages and messageV send, so arguments that
    // arrive swapped or shifted make the match fail.
    textMatched = kind == 2 && question == 1 && title && sameNarrow(wide, expected);
    wide->destroy(1);
    // The tests look for this 9 as the result of userMessage and userMessageV, which shows that
    // the host's own answer travels back; 0 is what they expect when no host callback is set.
    return 9;
  }
  TextRef* getDataFolder(TextRef* out) override {
    *out = TextRef{"", 1};
    return out;
  }
  ClientEx* getClientEx() override { return this; }
  int64_t getValue(int32_t) override { return 0; }
};

// Counts the calls an instance makes to its client. The counters are compared exactly, so a test
// that reuses a client has to allow for earlier calls or reset them.
struct HostInstanceClient final : ClientInstance {
  int changes = 0;
  int32_t time = 0;
  int timeAsks = 0;
  void destroy(uint32_t) override {}
  int32_t reserved1() override { return 0; }
  TextRef* getName(TextRef* out) override {
    *out = TextRef{"abi instance", 1};
    return out;
  }
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override {
    ++timeAsks;
    return time;
  }
  bool isSelected() override { return false; }
  void parametersChanged(bool all, const TString* const* keys, int32_t count) override {
    // Only the "everything changed" form is counted: all set, no key list and a count of 0. A
    // notification naming single keys would leave changes as it is and show up as a failed check.
    if (all && !keys && count == 0) ++changes;
  }
  void setSelected(bool) override {}
};

struct HostCallback final : Callback {
  int heard = 0;
  void destroy(uint32_t) override {}
  void notify(void*, int32_t) override { ++heard; }
};

// userMessageV needs a ready argument list, which only a variadic function can build, so this
// wrapper turns its trailing arguments into one. The list is valid only until va_end, so the call
// has to sit between the two builtins.
uint8_t messageV(Api* api, const TextRef* title, const TextRef* format, ...) {
  __builtin_va_list args;
  __builtin_va_start(args, format);
  const uint8_t answer = api->userMessageV(2, 1, title, format, args);
  __builtin_va_end(args);
  return answer;
}

void testMessages(Api* api) {
  HostClient client;
  api->setHostCallback(&client);
  check(api->getHostCallback() == &client, "the host callback is kept");
  const TextRef title{"abi", 1};
  const TextRef format{"%d and %s", 1};
  client.expected = "7 and seven";
  // The format is "%d and %s", so 7 and "seven" must reach the callback as "7 and seven". A result
  // of 9 alone would not show that the arguments were read correctly.
  check(api->userMessage(2, 1, &title, &format, 7, "seven") == 9 && client.textMatched,
        "userMessage formats its variable arguments and gives the host's answer");
  client.expected = "8 and eight";
  check(messageV(api, &title, &format, 8, "eight") == 9 && client.textMatched,
        "userMessageV formats an argument list");
  // The client is a local object, so the API has to let go of it before this function returns; the
  // later tests use the same API object.
  api->setHostCallback(nullptr);
  // The count still being 2 shows that the third message never reached the old callback.
  check(api->userMessage(2, 1, &title, &format, 1, "x") == 0 && client.shown == 2,
        "without a host callback a message answers 0");
}

void testStrings(Api* api, FreeHook freeBlock) {
  static const char kText[] = "viewed";
  TString* a = api->newTextView(kText);
  TString* b = api->newTextViewAlso(kText);
  // Comparing addresses, not characters, shows that the views do not copy. The viewed buffer
  // therefore has to outlive them, which the static array does.
  check(a && b && a->data() == kText && b->data() == kText, "both text-view slots view the caller's text");
  if (a) a->destroy(1);
  if (b) b->destroy(1);
  const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  uint8_t* bmp = nullptr;
  // A 2 x 1 image has one row of 2 * 3 = 6 bytes, padded to 8, after the 54 header bytes of a BMP:
  // 54 + 8 = 62. Pixels are stored blue first, so the first pixel 1, 2, 3 begins with 3 at offset
  // 54.
  check(api->encodeBmp(pixels, 2, 1, &bmp) == 62 && bmp && bmp[0] == 'B' && bmp[54] == 3,
        "encodeBmp gives a BMP file");
  freeBlock(bmp, "", 0);
  // The pointer starts as a non-null marker so that finding null afterwards proves encodeBmp wrote
  // it. The marker is never read through or freed.
  bmp = reinterpret_cast<uint8_t*>(1);
  check(api->encodeBmp(pixels, 0, 1, &bmp) == 0 && bmp == nullptr, "encodeBmp of width 0 gives nothing");
}

void testInstance(Api* api) {
  auto* instance = reinterpret_cast<Instance*>(api->newInterface(13));
  check(instance != nullptr, "interface code 13 gives an instance");
  if (!instance) return;
  check(instance->typeCode() == 79, "the instance's type code");
  check(instance->getAPI() == api, "the instance is bound to the API object");
  // Type and name report missing content as -1 and null, while the content path is still a string
  // object, only of length 0. Callers have to test each in its own way.
  check(instance->getContentType() == -1 && instance->getContentName() == nullptr,
        "an instance without content answers unknown");
  check(instance->getContentPath() && instance->getContentPath()->length() == 0, "its content path is empty");
  check(instance->getMeshesForViewXYZ(nullptr, 1.0, 2.0, 3.0) == nullptr,
        "the view slot passes its mesh back");
  // Recognisable values go into the three outputs, and all three must survive the failed call. A
  // caller may therefore not take changed outputs, or null ones, as the sign of failure; only the
  // returned bool tells.
  int32_t count = 5;
  void** textures = reinterpret_cast<void**>(1);
  void* textureMesh = reinterpret_cast<void*>(2);
  check(!instance->getTexturesForViewXYZ(1.0, 0.0, 0.0, &count, &textures, &textureMesh) && count == 5 &&
            textures == reinterpret_cast<void**>(1) && textureMesh == reinterpret_cast<void*>(2),
        "texture requests without content fail and leave the outputs");
  check(!instance->query(0) && instance->query(8), "queries by kind");
  check(instance->getSpeed() == 0.0, "no speed without content");
  const TextRef key{"missing", 1};
  check(instance->getValue(&key) == nullptr && instance->getUnits(&key) == 0 &&
            !instance->setValue(&key, nullptr),
        "keys without a control");
  // Unlike the texture request, getControlKeys does write its output when there is nothing to
  // give: the marker must turn into null next to the count of 0.
  const TString** keys = reinterpret_cast<const TString**>(1);
  check(instance->getControlKeys(&keys) == 0 && keys == nullptr, "no control keys");

  // Has to outlive the instance, which calls it once more while being destroyed near the end of
  // this function.
  HostInstanceClient client;
  instance->setClientInstance(&client);
  check(instance->getClientInstance() == &client, "the host's client instance is kept");
  auto* id = reinterpret_cast<ID*>(api->newInterface(12));
  id->set("abcdefgh", 8);
  // No content is located for these eight bytes, so setContent answers false, yet getID must then
  // return an identifier of the same length.
  check(!instance->setContent(id), "unknown content waits");
  check(instance->getID() && instance->getID()->length() == 8, "the instance keeps the identifier");
  // The caller's identifier goes while the instance is still waiting and is cloned later, so the
  // instance must not depend on this object.
  id->destroy(1);

  InstanceControls* controls = controlsFace(instance);
  void** list = reinterpret_cast<void**>(1);
  check(controls->getControls(&list) == 0 && list == nullptr, "the QELcon face lists no controls");
  check(controls->getControl(&key) == nullptr, "the QELcon face finds no control");
  HostCallback listener;
  controls->setCallback(&listener, true);
  // The clone takes over both the waiting state and the client pointer. That is why destroying the
  // copy alone already raises client.changes to 1.
  Param* copy = instance->clone();
  check(copy && copy->typeCode() == 79, "an instance clones");
  if (copy) copy->destroy(1);
  check(client.changes == 1, "the copy, waiting too, tells the shared client instance when it goes");
  // The listener is a local object, so it is taken off before the instance goes.
  controls->setCallback(&listener, false);
  // Destroying through the second face ends the whole object, as the client's second notification
  // confirms. Calling instance->destroy as well would destroy it twice.
  controls->destroy(1);
  check(client.changes == 2, "the host's client instance hears that the instance left the waiting set");
  check(listener.heard == 0, "no control was replaced");
}

// Slots 0 to 8 of every control, then a rollout's children.
struct Control {
  virtual void destroy(uint32_t flags) = 0;
  virtual const TString* getCaption() const = 0;
  virtual uint32_t getType() const = 0;
  virtual bool isEnabled() const = 0;
  virtual uint32_t getUserData() const = 0;
  virtual void setUserData(uint32_t data) = 0;
  virtual const TString* getKey() const = 0;
  virtual bool isVisible() const = 0;
  virtual void setCallback(Callback* listener, bool add) = 0;
};
// getChildren returns an array that the host gives back through the free hook. The children in it
// are not destroyed by the host.
struct Rollout : Control {
  virtual Control** getChildren(int32_t* count) = 0;
};

// Interface code 14: destroy, show, hide, setInstance, setUnit, four options.
struct InstanceInterface {
  virtual void destroy(uint32_t flags) = 0;
  virtual int32_t show(void* parent, uint32_t mode) = 0;
  virtual int32_t hide() = 0;
  virtual void setInstance(Instance* instance) = 0;
  virtual int32_t setUnit(int32_t index, double factor, const TextRef* name) = 0;
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;
};

// Widens a clone because getKey returns a const string. A control without a key matches no name.
bool sameKey(const Control* control, const char* key) {
  const TString* text = control->getKey();
  if (!text) return false;
  auto* wide = static_cast<TString*>(text->clone());
  wide->toWide();
  const bool same = sameNarrow(wide, key);
  wide->destroy(1);
  return same;
}

// An instance set to the old version 6 file shows its three rollouts.
void testOldContentControls(Api* api, FreeHook freeBlock) {
  auto* instance = reinterpret_cast<Instance*>(api->newInterface(13));
  if (!instance) return;
  // This file is read by its relative name and is neither created nor removed here, so it has to
  // be in the working directory beforehand.
  const TextRef path{"abi-old-v6.qel", 1};
  check(instance->setContentFile(&path), "an instance takes an old content file");
  Control** controls = nullptr;
  const int32_t count = controlsFace(instance)->getControls(reinterpret_cast<void***>(&controls));
  check(count == 3 && controls, "the old file gives three rollouts");
  const char* keys[] = {"Parameters", "Motion", "Randomize"};
  // Host faces only: constants have none, a filter brings its text and button.
  const int32_t children[] = {9, 9, 3};
  // The extra bound of 3 keeps the index inside keys and children should the library return more
  // rollouts; the count itself was checked above.
  for (int32_t i = 0; i < count && i < 3; ++i) {
    auto* rollout = static_cast<Rollout*>(controls[i]);
    int32_t n = 0;
    Control** list = rollout->getChildren(&n);
    check(rollout->getType() == 42 && sameKey(rollout, keys[i]) && n == children[i] && list,
          "each rollout with its key and its children");
    if (list) freeBlock(list, "", 0);
  }
  // Only the array is handed back. The controls belong to the instance, so they must not be used
  // after its destroy below.
  if (controls) freeBlock(controls, "", 0);
  instance->destroy(1);
}

void testInstanceInterface(Api* api) {
  auto* face = reinterpret_cast<InstanceInterface*>(api->newInterface(14));
  check(face != nullptr, "interface code 14 gives the instance dialogs interface");
  if (!face) return;
  void* parent = GetDesktopWindow();
  check(face->show(parent, 1) == 0 && face->show(parent, 2) == 0 && face->hide() == 0,
        "show with a parent window and hide answer 0");
  auto* instance = reinterpret_cast<Instance*>(api->newInterface(13));
  face->setInstance(instance);
  // A live object with a vtable but of another class, passed where an instance is expected.
  // Nothing is checked afterwards: setInstance passes this step by returning, as it does for null.
  HostInstanceClient notAnInstance;
  face->setInstance(reinterpret_cast<Instance*>(&notAnInstance));
  face->setInstance(nullptr);
  const TextRef metres{"m", 1};
  check(face->setUnit(1, 2.5, &metres) == 0 && face->setUnit(3, 0.5, &metres) == 0,
        "units 1 to 3 are set");
  // Indexes on both sides of the range 1 to 3 are refused, 0 also with a null name.
  check(face->setUnit(4, 2.0, &metres) == -1 && face->setUnit(0, 2.0, nullptr) == -1,
        "other unit indexes give -1");
  check(face->setOption1(1) == 0 && face->setOption2(2) == 0 && face->setOption3(3) == 0 &&
            face->setOption4(4) == 0,
        "the four option slots");
  // The interface goes before the instance it was once given, so it cannot be left holding a dead
  // pointer.
  face->destroy(1);
  if (instance) instance->destroy(1);
}

// A host root whose table gives one content file for every identifier.
struct FileTable final : ContentTable {
  // Borrowed: the test creates this string through the API and destroys it after the instance is
  // gone. While it is null, no identifier has a path.
  TString* file = nullptr;
  void destroy(uint32_t) override {}
  const TString* path(const void*) override { return file; }
};
struct NoRecord final : ContentRecord {
  void destroy(uint32_t) override {}
  const TString* path(const void*, const TextRef*) override { return nullptr; }
};
// The table and record are members, so the pointers handed out live exactly as long as the root. A
// root must therefore outlive the API object made from it.
struct FileRoot final : ClientRoot {
  FileTable table;
  NoRecord record;
  void destroy(uint32_t) override {}
  int32_t request(int64_t, int64_t, int64_t, int64_t, int64_t) override { return 0; }
  ContentTable* contentTable() override { return &table; }
  ContentRecord* contentRecord() override { return &record; }
  int32_t monitorTable(void** out) override {
    *out = nullptr;
    return 0;
  }
  Base* createObject(int32_t) override { return nullptr; }
  void* typeFactory() override { return nullptr; }
  void* compareFunction() override { return nullptr; }
  const TString* getText(int32_t, const TextRef*) override { return nullptr; }
  bool loadThumbnail(uint32_t, const TextRef*, uint32_t*, int32_t, void**, int64_t, int64_t) override { return false; }
  Api* getApi() override { return nullptr; }
};

// A view direction of the host's own, counting the reads of its coordinates.
struct HostVector final : Vector {
  double x = 0, y = 0, z = 0;
  // Mutable because the getters are const in the Vector interface but still have to count. One
  // get() adds 1 although it delivers three coordinates, so tests should only ask whether reads is
  // above 0.
  mutable int reads = 0;
  HostVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  void destroy(uint32_t) override {}
  const void* typeName() const override { return nullptr; }
  Param* clone() const override { return nullptr; }
  bool readText(void*) override { return false; }
  int32_t fromStream(void*, int32_t, uint32_t) override { return -1; }
  void writeText(void*, int32_t, void*) const override {}
  int32_t size() const override { return 24; }
  int32_t toStream(void*, int32_t) const override { return -1; }
  uint32_t typeCode() const override { return 45; }
  void get(double* ox, double* oy, double* oz) const override {
    ++reads;
    *ox = x;
    *oy = y;
    *oz = z;
  }
  void set(double ax, double ay, double az) override {
    x = ax;
    y = ay;
    z = az;
  }
  // The comma operator counts first and then yields the coordinate.
  double getX() const override { return ++reads, x; }
  void setX(double v) override { x = v; }
  double getY() const override { return ++reads, y; }
  void setY(double v) override { y = v; }
  double getZ() const override { return ++reads, z; }
  void setZ(double v) override { z = v; }
};

// Looks at borrowed arrays, so nothing has to be freed. The counts are checked before v[1] and
// v[2] are read, and the face must name its corners in the order 0, 1, 2.
bool isTriangle(const Mesh* mesh) {
  if (!mesh || mesh->getNumVerts() != 3 || mesh->getNumFaces() != 1) return false;
  const MeshVertex* v = mesh->getVertArray();
  const MeshFace* f = mesh->getFaceArray();
  return v && f && v[1].x == 1 && v[1].y == 0 && v[2].y == 1 && f->vertA == 0 && f->vertB == 1 &&
         f->vertC == 2;
}

// The golden triangle's 2 x 2 shot, top row first.
bool hasTheShot(Texture* texture, FreeHook freeBlock) {
  static const uint8_t kRgb[12] = {90, 80, 70, 120, 110, 100, 30, 20, 10, 60, 50, 40};
  int32_t width = 0, height = 0;
  // Asking without a buffer pointer gives the length and dimensions only: 2 * 2 pixels of 3 bytes
  // make 12. The second call then delivers the pixels in a block the host must free.
  if (texture->data(nullptr, false, 0, 1, &width, &height) != 12 || width != 2 || height != 2) return false;
  uint8_t* pixels = nullptr;
  const int32_t length = texture->data(&pixels, true, 0, 1, &width, &height);
  bool same = length == 12 && pixels;
  for (int32_t i = 0; same && i < 12; ++i) same = pixels[i] == kRgb[i];
  if (pixels) freeBlock(pixels, "", 0);
  return same;
}

// What a texture request handed out, given back as a host gives it back.
bool takeTextures(bool ok, int32_t count, void** textures, void* textureMesh, FreeHook freeBlock) {
  const auto* faces = static_cast<TextureMesh*>(textureMesh);
  bool good = ok && count == 1 && textures && faces && faces->getNumFaces() == 1 &&
              faces->getNumVerts() == 3 && faces->getFaceArray()[0].texture == 0;
  // Reached only once count and textures have been verified, so textures[0] exists.
  if (good) good = hasTheShot(static_cast<Texture*>(textures[0]), freeBlock);
  // A failed request handed nothing out, so every release depends on ok. The textures go before
  // the array that holds their pointers.
  for (int32_t i = 0; ok && i < count; ++i) static_cast<Texture*>(textures[i])->destroy(1);
  if (ok && textures) freeBlock(textures, "", 0);
  if (ok && textureMesh) static_cast<TextureMesh*>(textureMesh)->destroy(1);
  return good;
}

// Keeps the first four events but counts beyond them, so an unexpected extra event still breaks a
// comparison of count. An event that comes with a control is counted while its slot stays 0.
struct EventLog final : Callback {
  int32_t events[4] = {};
  int count = 0;
  void destroy(uint32_t) override {}
  void notify(void* control, int32_t event) override {
    if (count < 4 && !control) events[count] = event;
    ++count;
  }
};

}  // namespace

void testInstanceEvents(GetApiEntry getApi) {
  // A content file of two ints and no controls.
  static const uint8_t kContent[] = {11, 0, 0, 0,  17, 0, 0, 0, 60, 0, 0, 0, 2,  0, 0, 0, 1,
                                     0,  0, 0, 97, 6,  0, 0, 0, 34, 0, 0, 0, 1,  0, 0, 0, 98,
                                     6,  0, 0, 0,  47, 0, 0, 0, 1,  0, 0, 0, 97, 6, 0, 0, 0,
                                     5,  0, 0, 0,  1,  0, 0, 0, 98, 6, 0, 0, 0,  7, 0, 0, 0};
  writeFile(L"abi-events.qel", kContent, sizeof(kContent));
  FileRoot root;
  // The root travels as a 64-bit integer holding its address. It is declared before the API object
  // is made and outlives its destroy.
  Api* api = getApi(reinterpret_cast<uint64_t>(&root));
  check(api != nullptr, "QELgetAPI with a root that locates contents");
  if (!api) return;
  // Set after getApi because the API itself creates the string, and before setContent, which needs
  // the table's answer.
  root.table.file = api->newTextView("abi-events.qel");
  auto* instance = reinterpret_cast<Instance*>(api->newInterface(13));
  auto* id = reinterpret_cast<ID*>(api->newInterface(12));
  if (instance && id) {
    EventLog log;
    controlsFace(instance)->setCallback(&log, true);
    id->set("located!", 8);
    // True here, where the same call in testInstance gives false: this root's table supplies a
    // path for every identifier.
    check(instance->setContent(id), "a located content switches");
    check(log.count == 2 && log.events[0] == 4 && log.events[1] == 5,
          "listeners hear events 4 and 5 around the new controls");
    check(instance->getContentPath() && instance->getContentPath()->length() == 14,
          "the table's path is kept");
    // The log ends with this block, and the exact count was checked above, so it is taken off
    // before the instance is destroyed.
    controlsFace(instance)->setCallback(&log, false);
    instance->destroy(1);
  }
  if (id) id->destroy(1);
  root.table.file->destroy(1);
  api->destroy(1);
  // Comes after the instance and the API are gone, because Windows can refuse to delete a file
  // that is still open.
  DeleteFileW(L"abi-events.qel");
}

void testInstanceRendering(GetApiEntry getApi, FreeHook freeBlock) {
  FileRoot root;
  Api* api = getApi(reinterpret_cast<uint64_t>(&root));
  check(api != nullptr, "QELgetAPI with a root that locates the triangle");
  if (!api) return;
  root.table.file = api->newTextView("abi-render.qel");
  auto* instance = reinterpret_cast<Instance*>(api->newInterface(13));
  auto* id = reinterpret_cast<ID*>(api->newInterface(12));
  if (instance && id) {
    id->set("render!!", 8);
    check(instance->setContent(id), "the triangle's content is located");
    HostInstanceClient client;
    // Any step other than 0 would do: it lets the preview check below tell time 0 from the host's
    // time.
    client.time = 1;
    instance->setClientInstance(&client);

    HostVector view(0, -10, 0);
    auto* mesh = static_cast<Mesh*>(instance->getMeshesForView(nullptr, &view));
    check(isTriangle(mesh) && view.reads > 0,
          "getMeshesForView reads the host's vector and gives the triangle");
    // The same pointer has to come back, so this call adds no fourth mesh to the three destroyed
    // below.
    check(instance->getMeshesForView(mesh, &view) == mesh && isTriangle(mesh),
          "the mesh handed back while nothing changed comes back as it was");
    auto* xyz = static_cast<Mesh*>(instance->getMeshesForViewXYZ(nullptr, 0, -10, 0));
    auto* origin = static_cast<Mesh*>(instance->getMeshesForView(nullptr, nullptr));
    check(isTriangle(xyz) && isTriangle(origin), "getMeshesForViewXYZ and a null view give the triangle too");
    Mesh* made[3] = {mesh, xyz, origin};
    for (Mesh* m : made)
      if (m) m->destroy(1);

    int32_t count = -1;
    void** textures = nullptr;
    void* textureMesh = nullptr;
    bool ok = instance->getTexturesForView(&view, &count, &textures, &textureMesh);
    check(takeTextures(ok, count, textures, textureMesh, freeBlock) && client.timeAsks > 0,
          "getTexturesForView asks the host's time step and gives the shot and its texture mesh");
    // The outputs still hold pointers that takeTextures has released. A successful call overwrites
    // them, and a failed one leaves ok false, so they are not used again.
    ok = instance->getTexturesForViewXYZ(0, -10, 0, &count, &textures, &textureMesh);
    check(takeTextures(ok, count, textures, textureMesh, freeBlock), "getTexturesForViewXYZ gives them too");

    // Reset so that only calls made for the preview count. The check reads the pixels before it
    // looks at timeAsks, so a time request during that read would be caught too.
    client.timeAsks = 0;
    auto* preview = reinterpret_cast<Texture*>(instance->getPreviewTexture());
    check(preview && hasTheShot(preview, freeBlock) && client.timeAsks == 0,
          "the preview is the first texture, at time 0 whatever the host's step");
    if (preview) preview->destroy(1);
    check(!instance->onPivotChanged(true), "no pivot update is asked for while editing");
    // The client's scope ends with this block but the instance is destroyed after it, and a dying
    // instance may still notify its client, as testInstance shows.
    instance->setClientInstance(nullptr);
  }
  if (instance) instance->destroy(1);
  if (id) id->destroy(1);
  root.table.file->destroy(1);
  api->destroy(1);
}

// These tests share the caller's API object. The event and rendering tests stand apart because
// each makes its own API object from a root that locates content.
void testInstances(Api* api, FreeHook freeBlock) {
  testMessages(api);
  testStrings(api, freeBlock);
  testInstance(api);
  testOldContentControls(api, freeBlock);
  testInstanceInterface(api);
}

}  // namespace host
