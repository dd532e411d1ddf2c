/*
 * Shows a container's shared controls in one dialog: it lays them out, builds the dialog template
 * in memory and passes window messages on to them. bind must come first, since it fills the
 * control list and gives the controls the ids that the template and the routing rely on. The
 * controls are borrowed from the container, which calls dropControls before it deletes them; only
 * the placeholder is owned here.
 */
#include "controls/ControlDialogHost.h"

#include <algorithm>

#include "base/BinaryIO.h"
#include "controls/Control.h"
#include "controls/ControlContainer.h"

namespace QELcontrols {
namespace {

constexpr char16_t kFace[] = u"MS Sans Serif";
// 13 letters and the ending zero make 28 bytes. Written at offset 26 they end at 54, and the first
// item follows at 56.
constexpr int32_t kFaceBytes = int32_t(sizeof(kFace));
// The items start after the face name and a 16-bit pad, on a 4-byte boundary.
static_assert((24 + kFaceBytes + 2 + 3) / 4 * 4 == ControlDialogHost::kHeaderSize);

// Writes the low byte first whatever the machine's byte order, and works at unaligned addresses.
void put16(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  put16(at, uint16_t(value));
  put16(at + 2, uint16_t(value >> 16));
}

}  // namespace

ControlDialogHost::ControlDialogHost(const Units* units) {
  if (units) m_units.copyFrom(*units);
}

ControlDialogHost::~ControlDialogHost() {
  // The container calls its attached dialogs when it is cleared, so this one must leave the list
  // before it goes.
  if (m_container) m_container->attachDialog(false, this);
  dropControls();
  QELbase::destroy(m_placeholder);
}

void ControlDialogHost::setPlaceholder(Control* placeholder) {
  // The old placeholder may be in the control list, so the list is emptied before it is deleted.
  // The new one is owned from here on and appears at the next bind.
  dropControls();
  QELbase::destroy(m_placeholder);
  m_placeholder = placeholder;
}

void ControlDialogHost::dropControls() {
  // Only forgets the pointers; nothing is deleted.
  m_controls.clear();
  m_showingPlaceholder = false;
}

void ControlDialogHost::bind(ControlContainer* container) {
  if (m_container) m_container->attachDialog(false, this);
  m_container = container;
  dropControls();
  if (!container) return;
  container->attachDialog(true, this);
  int32_t count = 0;
  Control** shared = container->sharedControls(&count);
  m_controls.assign(shared, shared + count);
  QELbase::release(shared);
  // The placeholder stands in when no control is shared by every source.
  if (m_controls.empty() && m_placeholder) {
    m_controls.push_back(m_placeholder);
    m_showingPlaceholder = true;
  }
  uint32_t id = kFirstId;
  uint16_t y = kMargin;
  for (Control* control : m_controls) {
    // setId returns the id for the next control to start from, so a control may take several.
    id = control->setId(id);
    control->setPosition(kMargin, y);
    // Controls are stacked: heights 20 and 30 put the second control 20 below the first and a
    // third 50 below it.
    y = uint16_t(y + control->getHeight());
  }
}

// Collects every control's item block first, to learn the total size, then copies them behind the
// header. Returns null with size 0 on failure; otherwise the caller owns the buffer.
uint8_t* ControlDialogHost::buildTemplate(int32_t* byteSize) const {
  *byteSize = 0;
  int64_t items = 0;
  uint16_t height = kMargin;
  for (const Control* control : m_controls) {
    items += control->getItemCount();
    height = uint16_t(height + control->getHeight());
  }
  // The header counts items in 16 bits: a larger count would make the system
  // read the blocks wrongly.
  if (items > 0xFFFF) return nullptr;
  QELbase::Vector<uint8_t*> blocks(m_controls.size(), nullptr);
  QELbase::Vector<int32_t> sizes(m_controls.size(), 0);
  int64_t total = kHeaderSize;
  bool ok = true;
  for (size_t i = 0; i < m_controls.size(); ++i) {
    blocks[i] = m_controls[i]->dialogItemTemplates(&sizes[i]);
    // A control without items may give no block, but a size without a block means failure.
    if (sizes[i] > 0 && !blocks[i]) ok = false;
    // Sizes are cut to an even number, 41 to 40, and the copy below must cut alike to stay within
    // the total.
    total += sizes[i] & ~1;
  }
  uint8_t* buffer =
      ok && total <= QELbase::kMaxStreamOffset
          ? static_cast<uint8_t*>(QELbase::tryAllocate(uint64_t(total), __FILE_NAME__, __LINE__))
          : nullptr;
  if (buffer) {
    // The zeros also serve as the dialog's position and its empty menu, class and title fields.
    std::fill(buffer, buffer + total, uint8_t(0));
    put32(buffer, kStyle);
    put32(buffer + 4, kExStyle);
    put16(buffer + 8, uint16_t(items));
    put16(buffer + 14, kWidth);
    put16(buffer + 16, height);
    put16(buffer + 24, 8);
    for (int32_t i = 0; i < kFaceBytes / 2; ++i) put16(buffer + 26 + 2 * i, uint16_t(kFace[i]));
    int64_t at = kHeaderSize;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i]) std::copy(blocks[i], blocks[i] + (sizes[i] & ~1), buffer + at);
      at += sizes[i] & ~1;
    }
    *byteSize = int32_t(total);
  }
  // Reached on success and failure alike, so the blocks are freed either way.
  for (uint8_t* block : blocks) QELbase::release(block);
  return buffer;
}

void ControlDialogHost::dispatchAll(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // A control's handler may clear the container, which empties the array.
  for (size_t i = 0; i < m_controls.size(); ++i)
    m_controls[i]->dispatch(window, message, wParam, lParam, this);
}

// Ties each child window to the control registered under its id; children with an unknown id are
// left alone.
void ControlDialogHost::attachChildren(WindowHandle window) {
  if (!m_container) return;
  windowPort().forEachChild(
      window,
      [](void* context, WindowHandle child) {
        auto* self = static_cast<ControlDialogHost*>(context);
        const int32_t id = windowPort().windowId(child);
        if (Control* control = self->m_container->findById(uint32_t(id)))
          control->attachWindow(child, uint32_t(id));
      },
      this);
}

LResult ControlDialogHost::routeById(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (!m_container || m_controls.empty()) return 0;
  // The id is the low half: in a command message the upper half carries the notification code, so
  // 0x00010064 means id 100.
  Control* control = m_container->findById(uint32_t(wParam & 0xFFFF));
  if (!control || !control->isVisible()) return 0;
  return control->dispatchInDialog(window, message, wParam, lParam, this);
}

LResult ControlDialogHost::routeByWindow(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // A scroll message names its bar by window, not by id.
  const auto bar = reinterpret_cast<WindowHandle>(intptr_t(lParam));
  if (!m_container || m_controls.empty() || !bar) return 0;
  Control* control = m_container->findById(uint32_t(windowPort().windowId(bar)));
  if (!control || !control->isVisible()) return 0;
  return control->dispatchInDialog(window, message, wParam, lParam, this);
}

LResult ControlDialogHost::handleMessage(WindowHandle window, uint32_t message, WParam wParam,
                                         LParam lParam) {
  switch (message) {
    case kWmDestroy:
      dispatchAll(window, message, wParam, lParam);
      return 0;
    case kWmInitDialog:
      // Comes before the dispatch so that the controls already have their windows when they
      // initialise.
      attachChildren(window);
      m_initialising = true;
      dispatchAll(window, message, wParam, lParam);
      m_initialising = false;
      return 0;
    case kWmNotify:
    case kWmCommand:
      return routeById(window, message, wParam, lParam);
    case kWmHScroll:
      return routeByWindow(window, message, wParam, lParam);
    case kWmLButtonDown:
      windowPort().sendMessage(windowPort().parent(window), message, wParam, lParam);
      return 0;
    default:
      break;
  }
  // This message's number is known only at run time, so it cannot be a case label. A number of 0
  // matches nothing.
  const uint32_t update = registeredMessage(RegisteredMessage::kUpdateControlDisplay);
  if (update != 0 && message == update) return routeById(window, message, wParam, lParam);
  return 0;
}

void ControlDialogHost::setUnit(int32_t index, double factor, TLabelArg name, WindowHandle window) {
  m_units.set(index, factor, std::move(name));
  // Goes straight to every control, hidden ones included, unlike routeById.
  dispatchAll(window, registeredMessage(RegisteredMessage::kUpdateControlDisplay), 0, 0);
}

bool ControlDialogHost::lookupText(TLabelArg key, TLabel* text) const {
  // Texts are looked up only while the dialog is initialising; at other times the caller gets
  // false and text is left as it was.
  if (!m_initialising || !m_lookup) return false;
  return m_lookup->getText(std::move(key), text);
}

}  // namespace QELcontrols
