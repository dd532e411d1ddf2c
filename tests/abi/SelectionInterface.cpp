// The embeddable selection interface as a host calls it, without a window:
// made for interface code 80, its identifier and listener slots, and a show
// of an unknown style, which makes nothing.
#include "Api.h"

namespace host {

namespace {

// Calls reach the library by a slot's position in the vtable, not by its name. The order of these
// functions is therefore the contract, and a new one may not be put between them.
struct ID : Param {
  virtual const uint8_t* bytes() const = 0;
  virtual int32_t compare(const ID& other) const = 0;
  virtual int32_t length() const = 0;
  virtual void set(const void* bytes, int32_t count) = 0;
};

struct SelectionInterface;

struct SelectionListener {
  virtual void destroy(uint32_t flags) = 0;
  virtual void selectionChanged(SelectionInterface* from, int32_t code) = 0;
};

struct SelectionInterface : Base {
  virtual void* getSource() = 0;
  virtual void setSource(void* table) = 0;
  // Holds its place in the vtable: without it closeWindow and the slots after it would each be
  // called one place too early.
  virtual void reserved() = 0;
  virtual void closeWindow() = 0;
  virtual void setSelectedId(const ID* id) = 0;
  virtual const ID* getSelectedId() = 0;
  virtual void* getClientValue() = 0;
  virtual void setClientValue(void* table) = 0;
  virtual void setListener(SelectionListener* listener, bool add) = 0;
  virtual void* show(void* parent, uint32_t flags, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
                     void* after) = 0;
};

// Counts the calls it gets. destroy does nothing because the listener lives on the test's stack
// and is not the library's to free.
struct Listener : SelectionListener {
  void destroy(uint32_t) override {}
  void selectionChanged(SelectionInterface*, int32_t) override { ++calls; }
  int32_t calls = 0;
};

}  // namespace

void testSelectionInterface(Api* api) {
  auto* face = static_cast<SelectionInterface*>(api->newInterface(80));
  check(face != nullptr, "interface code 80 makes the selection interface");
  if (!face) return;
  // The first pointer is kept so that it can be put back after the null round trip; the later
  // calls then run with the source the interface started with.
  void* table = face->getSource();
  face->setSource(nullptr);
  check(face->getSource() == nullptr, "setSource and getSource");
  face->setSource(table);
  face->reserved();
  const ID* selected = face->getSelectedId();
  check(selected && selected->length() == 0, "nothing is selected at first");
  auto* id = static_cast<ID*>(api->newParam(18));
  if (id) {
    id->set("\x01\x02\x03", 3);
    face->setSelectedId(id);
    const ID* now = face->getSelectedId();
    check(now && now->length() == 3 && now->bytes()[2] == 3, "setSelectedId copies the identifier");
    id->destroy(1);
  }
  face->setSelectedId(nullptr);
  // Depends on the block above: the three bytes set there must still be selected after the null
  // call.
  check(face->getSelectedId()->length() == 3, "a null identifier is ignored");
  face->setClientValue(nullptr);
  check(face->getClientValue() == nullptr, "setClientValue and getClientValue");
  Listener listener;
  face->setListener(&listener, true);
  // The same pointer is added twice and removed once. The listener is a local of this function and
  // the interface is destroyed before it returns, so a pointer still held cannot outlive its
  // target.
  face->setListener(&listener, true);
  check(face->show(nullptr, 7, 1, 0, 0, 10, 10, nullptr) == nullptr, "show with an unknown style makes nothing");
  face->setListener(&listener, false);
  face->closeWindow();
  check(listener.calls == 0, "no listener is told without a window");
  face->destroy(1);
}

}  // namespace host
