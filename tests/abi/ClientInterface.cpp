// The client interface (interface code 21) as a host calls it: its seven
// slots after destroy, and the host's source object whose third slot gives
// the API object.
#include "Api.h"

namespace host {

namespace {

struct ClientInterface : Base {
  virtual int32_t show(void* parent, uint32_t mode) = 0;
  virtual int32_t close() = 0;
  virtual void setSource(Base* source) = 0;
  virtual int32_t setOption1(uint32_t value) = 0;
  virtual int32_t setOption2(uint32_t value) = 0;
  virtual int32_t setOption3(uint32_t value) = 0;
  virtual int32_t setOption4(uint32_t value) = 0;
};

struct ClientSource : Base {
  virtual void reserved() = 0;
  virtual Api* getApi(void* parent, uint32_t mode) = 0;
};

// Answers an object that is no API object, so that no window is made.
struct ForeignSource final : ClientSource {
  void destroy(uint32_t) override {}
  void reserved() override { ++reservedCalls; }
  Api* getApi(void* parent, uint32_t mode) override {
    ++asked;
    askedParent = parent;
    askedMode = mode;
    return reinterpret_cast<Api*>(&asked);
  }
  int asked = 0;
  int reservedCalls = 0;
  void* askedParent = nullptr;
  uint32_t askedMode = 0;
};

}  // namespace

void testClientInterface(Api* api) {
  auto* face = reinterpret_cast<ClientInterface*>(api->newInterface(21));
  check(face != nullptr, "interface code 21 gives the client interface");
  if (!face) return;
  void* parent = GetDesktopWindow();
  check(face->show(parent, 1) == 0 && face->close() == 0, "show without a source and close answer 0");
  ForeignSource source;
  face->setSource(&source);
  check(face->show(parent, 2) == 0 && source.asked == 0, "a mode other than 1 does not ask the source");
  check(face->show(parent, 1) == 0 && source.asked == 1 && source.askedParent == parent && source.askedMode == 1 &&
            source.reservedCalls == 0,
        "mode 1 asks the source's third slot with the parent and the mode");
  check(face->setOption1(1) == 0 && face->setOption2(2) == 0 && face->setOption3(3) == 0 &&
            face->setOption4(4) == 0,
        "the four option slots");
  check(face->close() == 0, "close without a window");
  face->destroy(1);
}

}  // namespace host
