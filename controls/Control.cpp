/*
 * Implements what concrete controls share: copying, effects, identity numbers, registration,
 * change notification, message dispatch and dialog item templates. Each control's address sits in
 * a process-wide set from construction to destruction, and that set is what turns a parameter
 * pointer back into a control. Copying takes two steps, a fresh base object and then assign from
 * the derived constructor. Changes and ids are passed to the container when there is one, and
 * otherwise concern the control alone. Item templates are measured first and then filled from the
 * virtual getters, so a subclass alters its item by overriding those.
 */
#include "controls/Control.h"

#include <algorithm>
#include <cstdarg>
#include <new>
#include <ostream>
#include <streambuf>

#include "base/BinaryIO.h"
#include "base/IdString.h"
#include "base/LiveAddresses.h"
#include "controls/ControlContainer.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"

namespace {

// The identity bytes of one control, written as a stream writes them (each
// piece at its offset) into a buffer on the stack, which moves to the heap
// only for the rare control whose bytes outgrow it. Seeking stays inside
// what was written, as a string stream's does.
class IdentityBytes final : public std::streambuf {
 public:
  IdentityBytes() { setp(m_inline, m_inline + sizeof m_inline); }
  IdentityBytes(const IdentityBytes&) = delete;
  IdentityBytes& operator=(const IdentityBytes&) = delete;

  const char* data() const { return pbase(); }
  // After 40 bytes and a seek back to 10, written() is 10 but m_end is 40, so the size stays 40.
  int64_t size() const { return std::max(m_end, written()); }

 protected:
  // Reached when the put area is full. An end-of-file argument stores nothing and still reports
  // success, as the streambuf contract asks.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    makeRoom(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count <= 0) return 0;
    makeRoom(count);
    std::copy(text, text + count, pptr());
    pbump(int(count));
    return count;
  }
  pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override {
    const int64_t end = size();
    const int64_t base = from == std::ios::beg ? 0 : from == std::ios::cur ? written() : end;
    const int64_t target = base + int64_t(offset);
    // A target beyond the written end is refused, so no gap of unwritten bytes can enter the
    // identity.
    if (!(which & std::ios::out) || target < 0 || target > end) return pos_type(off_type(-1));
    // Recorded before the position moves; after a seek backwards the put pointer no longer shows
    // how far the bytes reach.
    m_end = end;
    // Resets the put pointer to the start, because pbump only moves it relative to where it
    // stands.
    setp(pbase(), epptr());
    pbump(int(target));
    return pos_type(off_type(target));
  }
  pos_type seekpos(pos_type position, std::ios::openmode which) override {
    return seekoff(off_type(position), std::ios::beg, which);
  }

 private:
  int64_t written() const { return int64_t(pptr() - pbase()); }
  // Grows to twice the room or to the exact need, whichever is larger: one byte past a full 256
  // gives 512, while 1000 bytes at position 200 give 1200.
  void makeRoom(std::streamsize count) {
    const int64_t at = written();
    const int64_t room = int64_t(epptr() - pbase());
    if (at + count <= room) return;
    const int64_t end = size();
    QELbase::Vector<char> grown(size_t(std::max<int64_t>(2 * room, at + count)));
    // Copies up to the furthest byte, not just to the position, so that bytes after a backward
    // seek survive the move.
    std::copy(pbase(), pbase() + end, grown.data());
    m_heap.swap(grown);
    setp(m_heap.data(), m_heap.data() + m_heap.size());
    pbump(int(at));
  }

  char m_inline[256];
  QELbase::Vector<char> m_heap;
  // The furthest byte written, for when the position moved back.
  int64_t m_end = 0;
};

// The library's own live controls, so that "is this parameter a control"
// never converts or asks a host's object: the Param face of each control is
// kept and a host's object is only compared against it. Never destroyed, and
// in static storage: controls may outlive the static objects of the process.
QELbase::LiveAddresses& liveControls() {
  alignas(QELbase::LiveAddresses) static unsigned char storage[sizeof(QELbase::LiveAddresses)];
  static QELbase::LiveAddresses* live = new (storage) QELbase::LiveAddresses();
  return *live;
}

// Adding, removing and looking up must all use the Param address, since an object with several
// bases can have a different address for each.
const QELapi::Param* faceOf(const Control* control) { return control; }

}  // namespace

Control::Control() { liveControls().add(faceOf(this)); }

// Copies nothing from the source: assign goes through virtual setters, some of them still pure
// while the base is being built.
Control::Control(const Control&) : Control() {}

Control::~Control() {
  clearEffects();
  liveControls().remove(faceOf(this));
}

Control* Control::fromParam(const QELapi::Param* param) {
  if (!param || !liveControls().contains(param)) return nullptr;
  // The downcast relies on the lookup before it, as the set holds only addresses that came from a
  // Control.
  return static_cast<Control*>(const_cast<QELapi::Param*>(param));
}

void Control::assign(const Control& other) {
  if (&other == this) return;
  setKey(TLabelArg(other.m_key));
  setCaption(TLabelArg(other.m_caption));
  setEnabled(other.isEnabled());
  setVisible(other.isVisible());
  // Value and default come before the container and effects, so on a freshly built copy a change
  // reported by setValue reaches no container and runs no effects. The id, window, position,
  // height, user data and listeners are not copied.
  if (const QELapi::Param* value = other.getValue()) setValue(value, false);
  if (const QELapi::Param* value = other.getDefault()) setDefault(value);
  m_transforms = other.m_transforms;
  m_container = other.m_container;
  m_identity = other.m_identity;
  clearEffects();
  for (const MultiEffect* effect : other.m_effects) addEffect(*effect);
}

void Control::clearEffects() {
  for (MultiEffect* effect : m_effects) QELbase::destroy(effect);
  m_effects.clear();
}

bool Control::addEffect(const MultiEffect& effect) {
  // Room is made before the clone exists, so no throw can come between cloning and storing and
  // leak the copy.
  QELcontrols::reserveOneMore(m_effects);
  QELapi::Param* copy = effect.clone();
  if (!copy) return false;
  m_effects.push_back(static_cast<MultiEffect*>(copy));
  return true;
}

void Control::adoptEffect(QELbase::Owned<MultiEffect> effect) {
  // If this throws, the argument still owns the effect; after release the push_back has its room
  // and cannot fail.
  QELcontrols::reserveOneMore(m_effects);
  m_effects.push_back(effect.release());
}

Control* Control::cloneControl() const { return static_cast<Control*>(clone()); }

// Identity.

void Control::writeIdentity(std::ostream& out, int32_t* offset) const {
  // The bytes are the type code, key, caption and effects. Value, flags and transform names are
  // left out, so controls that differ only in those write the same bytes here.
  int64_t at = *offset;
  int32_t r = QELcontrols::writeU32(out, &at, typeCode());
  if (r >= 0) r = QELcontrols::writeBody(out, &at, m_key);
  if (r >= 0) r = QELcontrols::writeBody(out, &at, m_caption);
  for (size_t i = 0; r >= 0 && i < m_effects.size(); ++i) r = QELcontrols::writeBody(out, &at, *m_effects[i]);
  *offset = r < 0 ? r : int32_t(at);
}

void Control::computeIdentity(const Control* parent) {
  // Zero means not computed yet. A number already present, including one copied by assign, is kept
  // even if the key or caption changes later.
  if (m_identity != 0) return;
  IdentityBytes bytes;
  std::ostream out(&bytes);
  int64_t at = 0;
  // The parent's number must be computed before its children's, or they are numbered as if they
  // had no parent.
  if (QELcontrols::writeU32(out, &at, parent ? parent->m_identity : 0) < 0) return;
  // The control's own bytes continue after the four of the parent's number; the call turns this
  // offset into the total length or a negative error.
  int32_t length = int32_t(at);
  writeIdentity(out, &length);
  if (length < 0) return;
  // The whole identity counts: controls that differ only late in their
  // bytes are different controls.
  const QELbase::IdString identity(bytes.data(), int32_t(std::min<int64_t>(length, bytes.size())));
  m_identity = ControlContainer::identityNumber(identity);
}

// Container and fields.

bool Control::isShown() const { return isVisible() && (!m_container || m_container->isShared(this)); }

Control* Control::registerIn(ControlContainer* container, Control* parent, bool add, bool adopt,
                             bool* shared) {
  Control* held = nullptr;
  try {
    held = container->registerControl(this, parent, add, adopt, shared);
  } catch (...) {
    // An adopted control belongs to the container's side from the call on.
    if (adopt) QELbase::destroy(this);
    throw;
  }
  // After this the object may be gone, so an adopting caller must go on with the returned pointer
  // only.
  if (adopt && held != this) QELbase::destroy(this);
  return held;
}

uint32_t Control::attachWindow(WindowHandle window, uint32_t id) {
  // The own id is returned either way, so the result does not tell whether the window was taken.
  if (id == getId()) m_window = window;
  return getId();
}

void Control::collectControls(ControlList& list) {
  if (m_container && m_container->findByKey(m_key) != this) return;
  list.push_back(this);
}

// One item uses one id, hidden or not: given 100, the control keeps 100 and returns 101 for the
// next.
uint32_t Control::setId(uint32_t id) {
  m_id = id;
  if (m_container) m_container->registerId(id, this);
  return id + 1;
}

void Control::setCaption(TLabelArg caption) {
  m_caption.takeOver(caption);
  notifyCallbacks(QELcon::kCaptionChanged);
}

void Control::setEnabled(bool enabled) {
  m_enabled = enabled ? 1 : 0;
  notifyCallbacks(QELcon::kEnabledChanged);
}

// Unlike a caption change, this notifies no listener and does not tell the container.
void Control::setKey(TLabelArg key) { m_key.takeOver(key); }

int32_t Control::setValueIfEnabled(const QELapi::Param* value) {
  if (!isEnabled()) return -1;
  // No value (a button's own "myValue") changes nothing, whatever the class.
  return value ? setValue(value, true) : 0;
}

// Adds 1 to the height, as the outer width adds 5: the default 84 by 12 becomes 89 by 13. A hidden
// control gives 0 without the extra, so it takes no room.
uint16_t Control::getOuterHeight() const { return isShown() ? uint16_t(getHeight() + 1) : 0; }

uint16_t Control::getOuterWidth() const { return isShown() ? uint16_t(getWidth() + 5) : 0; }

void Control::setPosition(uint16_t x, uint16_t y) {
  m_x = x;
  m_y = y;
}

void Control::getPosition(uint16_t* x, uint16_t* y) const {
  *x = m_x;
  *y = m_y;
}

void Control::addTransform(TLabelArg name) {
  m_transforms.emplace_back();
  m_transforms.back().takeOver(name);
}

void Control::viewCaption(const char* text) {
  m_caption.viewNarrow(text);
  notifyCallbacks(QELcon::kCaptionChanged);
}

void Control::viewTransform(const char* text) {
  m_transforms.emplace_back();
  m_transforms.back().viewNarrow(text);
}

void Control::collectTransforms(LabelList* keys, LabelList* names) const {
  for (const TLabel& name : m_transforms) {
    keys->push_back(m_key);
    names->push_back(name);
  }
}

// Keeps each listener at most once: adding a present one or removing an absent one does nothing.
// The return right after erase matters, as the iterator is no longer valid.
void Control::setListener(QELcon::Callback* listener, bool add) {
  for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
    if (*it != listener) continue;
    if (!add) m_listeners.erase(it);
    return;
  }
  if (add) m_listeners.push_back(listener);
}

void Control::notifyCallbacks(int32_t event) {
  // A listener may add or remove listeners while it is told.
  const QELbase::Vector<QELcon::Callback*> listeners = m_listeners;
  // Because the loop runs over the copy, a listener removed during the round still hears this
  // event and must stay alive until then; one added during it waits for the next.
  for (QELcon::Callback* listener : listeners) listener->notify(m_host, event);
}

// Change notification.

void Control::reportChange(bool begin, uint32_t kind, ...) {
  if (!m_container) return;
  va_list extra;
  // Variable arguments carry no types, so callers must pass exactly those listed at ChangeKind; an
  // int in place of a double would be misread.
  va_start(extra, kind);
  m_container->changeBracket(this, begin, kind, extra);
  va_end(extra);
}

// Call this once the new value is stored: the effects receive the control, not the value, and can
// only read it back from there.
void Control::valueChanged(const QELapi::Param*) {
  reportChange(true, kChangeValue);
  // An effect may run this control's own change again; the list itself
  // stays as it is while they run.
  for (size_t i = 0; i < m_effects.size(); ++i) m_effects[i]->apply(this, m_container);
  reportChange(false, kChangeValue);
  notifyCallbacks(QELcon::kValueChanged);
  sendDisplayMessages();
}

void Control::sendDisplayMessages() {
  if (!m_window) return;
  QELcontrols::WindowPort& port = QELcontrols::windowPort();
  WindowHandle dialog = port.parent(m_window);
  // Widened as a signed number, so an id of 0xFFFFFFFE arrives as -2 even where WParam has 64
  // bits.
  const auto id = WParam(int64_t(int32_t(m_id)));
  port.sendMessage(dialog,
                   QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kUpdateControlDisplay), id,
                   LParam(reinterpret_cast<intptr_t>(m_window)));
  // The message carries a pointer into this local string, so a receiver may use the key only until
  // the send returns.
  QELbase::U16String key;
  key.reserve(size_t(m_key.length()));
  for (int32_t i = 0; i < m_key.length(); ++i) key.push_back(char16_t(m_key.charAt(i)));
  port.sendMessage(dialog,
                   QELcontrols::registeredMessage(QELcontrols::RegisteredMessage::kNotifyParameterChange), id,
                   LParam(reinterpret_cast<intptr_t>(key.c_str())));
}

// Dialog messages.

Control::LResult Control::dispatch(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam,
                                   QELcontrols::ServingDialog* dialog) {
  return isShown() ? dispatchInDialog(dialogWindow, message, wParam, lParam, dialog) : 0;
}

Control::LResult Control::dispatchInDialog(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                           LParam lParam, QELcontrols::ServingDialog* dialog) {
  // Saved because handling a message can dispatch another to the same control; restoring the outer
  // dialog instead of null keeps translate working for the rest of the outer message.
  QELcontrols::ServingDialog* outer = m_currentDialog;
  m_currentDialog = dialog;
  const LResult result = handleMessage(dialogWindow, message, wParam, lParam);
  m_currentDialog = outer;
  return result;
}

Control::LResult Control::handleMessage(WindowHandle, uint32_t message, WParam, LParam) {
  return message == QELcontrols::kWmInitDialog ? 1 : 0;
}

bool Control::translate(TLabelArg key, TLabel* text) const {
  return m_currentDialog && m_currentDialog->lookupText(std::move(key), text);
}

// Dialog item templates.

int32_t Control::itemTemplateSize(int32_t classSize, const TLabel& caption) {
  // The 20 bytes are style and extended style (8), position, size and id (10) and the creation
  // data count (2). With 4 class bytes and the caption "OK" plus its terminator the sum is 30,
  // rounded up to 32.
  const int32_t size = 20 + classSize + 2 * (caption.length() + 1);
  // Dialog templates need every item to start on a 4-byte boundary, so rounding each size lets
  // templates be joined back to back.
  return (size + 3) & ~3;
}

int32_t Control::writeItemTemplate(uint8_t* at, uint32_t style, uint16_t x, uint16_t y, uint16_t cx,
                                   uint16_t cy, uint16_t id, const uint8_t* classData, int32_t classSize,
                                   const TLabel& caption) const {
  // Writes the low byte first and moves at forward, so the order of the calls below is the layout
  // itself.
  auto put16 = [&at](uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at += 2;
  };
  put16(uint16_t(style));
  put16(uint16_t(style >> 16));
  // These two halves are the extended style, left at zero.
  put16(0);
  put16(0);
  for (uint16_t v : {x, y, cx, cy, id}) put16(v);
  for (int32_t i = 0; i < classSize; ++i) *at++ = classData[i];
  // The caption's own characters: 8-bit text widens byte by byte, so no code
  // page can turn a character into "?".
  for (int32_t i = 0; i < caption.length(); ++i) put16(uint16_t(caption.charAt(i)));
  put16(0);
  put16(0);  // no creation data
  // The rounded size can exceed the bytes written; the padding is not touched here and keeps what
  // the caller put in the buffer.
  return itemTemplateSize(classSize, caption);
}

uint8_t* Control::dialogItemTemplates(int32_t* byteSize) const { return ownItemTemplate(byteSize, m_caption); }

uint8_t* Control::ownItemTemplate(int32_t* byteSize, const TLabel& text) const {
  *byteSize = 0;
  // Checked before the class data is requested, so this early return has nothing to release.
  if (!isShown()) return nullptr;
  int32_t classSize = 0;
  uint8_t* classData = getClassData(&classSize);
  const int32_t size = itemTemplateSize(classSize, text);
  auto* buffer = static_cast<uint8_t*>(QELbase::tryAllocate(uint64_t(size), __FILE_NAME__, __LINE__));
  if (buffer) {
    // Clears the alignment padding too, which writeItemTemplate leaves alone.
    std::fill(buffer, buffer + size, uint8_t(0));
    const uint32_t style = getStyle() | (isEnabled() ? 0 : kWsDisabled);
    uint16_t x = 0, y = 0;
    getPosition(&x, &y);
    // The template's id field has 16 bits, so only the low half of the id is kept: 70000 would
    // become 4464.
    writeItemTemplate(buffer, style, x, y, getWidth(), getHeight(), uint16_t(getId()), classData, classSize,
                      text);
    *byteSize = size;
  }
  // Released whether or not the buffer could be had; the buffer itself passes to the caller.
  QELbase::release(classData);
  return buffer;
}
