/*
 * Keeps one text chosen from a list of items and shows the list in a combo box or a list box. The
 * value is the text itself, not an index: positionOf looks positions up when needed, and setValue
 * refuses a text that is not among the items. The text and parameter list readers therefore add
 * items before they choose a value, while the binary reader fills the value directly. Both window
 * kinds share fillWindow and handleBoxMessage, told apart by a flag, and tie each window row to
 * its item by index.
 */
#include "controls/BoxControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Random.h"
#include "base/Types.h"
#include "controls/ClassForms.h"
#include "controls/DialogItems.h"
#include "controls/MultiEffect.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"

namespace {

constexpr uint32_t kMinLabelBytes = 4;

// Notification codes of the two windows.
enum : uint16_t {
  kSelectionChange = 1,
  kComboSetFocus = 3,
  kComboKillFocus = 4,
  kComboDropDown = 7,
  kComboCloseUp = 8,
  // Code 4 means losing the focus for a combo box but gaining it for a list box, so a code can be
  // read only once the kind of window is known.
  kListSetFocus = 4,
  kListKillFocus = 5,
};

}  // namespace

// Value and items.

// A stored text keeps no difference between a null and an empty text, so a
// match makes none either: a control reads back as it was stored.
int32_t BoxControl::positionOf(const TLabel& text, bool last) const {
  const bool empty = text.length() == 0;
  // With items "a", "b", "a" the text "a" gives 0, or 2 when last is set; without a match -1
  // remains.
  int32_t found = -1;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (empty ? m_items[i].length() != 0 : m_items[i] != TLabelArg(text)) continue;
    found = int32_t(i);
    if (!last) break;
  }
  return found;
}

// Gives -1 only for a text that is not among the items. A parameter that cannot be read as text
// also gives 0 and changes nothing, so 0 does not prove that the value was stored.
int32_t BoxControl::setValue(const QELapi::Param* param, bool skipIfEqual) {
  TLabel text;
  if (!QELcontrols::paramAs(param, &text)) return 0;
  if (skipIfEqual && text == TLabelArg(value())) return 0;
  if (positionOf(text, false) < 0) return -1;
  storeValue(text);
  return 0;
}

void BoxControl::addItem(TLabelArg text) {
  m_items.emplace_back();
  m_items.back().takeOver(text);
}

// The result is borrowed from the item list or the value, so it must not be kept across a change
// of either. The draw is reduced by the item count: 17 with 5 items picks index 2.
const TLabel* BoxControl::randomItem(uint32_t seed) {
  // Without items the caller still needs a text: the value stands.
  if (m_items.empty()) return &value();
  // One hold of the generator: another thread's draw between seeding and
  // drawing would give this seed another item.
  return &m_items[size_t(QELbase::Random::drawSeeded(seed)) % m_items.size()];
}

void BoxControl::randomize() {
  if (m_items.empty()) return;
  // The two reports bracket the change and must stay paired; an empty list returns before the
  // first.
  reportChange(true, kChangeRandomPick);
  const TLabel pick = m_items[size_t(QELbase::Random::next()) % m_items.size()];
  setValueIfEnabled(&pick);
  reportChange(false, kChangeRandomPick);
}

int32_t BoxControl::getSelectedIndex() const { return positionOf(value(), false); }

// An index out of range is ignored. With duplicate items the index does not survive a round trip:
// after choosing 2 in "a", "b", "a", getSelectedIndex gives 0.
void BoxControl::setSelectedIndex(int32_t index) {
  if (index < 0 || size_t(index) >= m_items.size()) return;
  const TLabel pick = m_items[size_t(index)];
  setValue(&pick, false);
}

void BoxControl::assign(const BoxControl& other) {
  if (&other == this) return;
  m_items = other.m_items;
  Control::assign(other);
}

// The caller receives an array and separately allocated labels, to be freed as the failure path
// below does it. No items, like a failure, gives null and a count of 0.
QELapi::TString** BoxControl::copyItems(int32_t* count) const {
  return QELbase::noThrow(static_cast<QELapi::TString**>(nullptr), [&]() -> QELapi::TString** {
    *count = int32_t(m_items.size());
    if (m_items.empty()) return nullptr;
    auto** copies = static_cast<QELapi::TString**>(
        QELbase::allocate(sizeof(QELapi::TString*) * m_items.size(), __FILE_NAME__, __LINE__));
    // Counts the finished copies, so that after an exception only those are destroyed and the
    // unset slots of the array are not touched.
    size_t made = 0;
    try {
      for (; made < m_items.size(); ++made) copies[made] = QEL_NEW TLabel(m_items[made]);
    } catch (...) {
      for (size_t i = 0; i < made; ++i) QELbase::destroy(copies[i]);
      QELbase::release(copies);
      *count = 0;
      throw;
    }
    return copies;
  });
}

MultiEffect* BoxControl::createEffect() const {
  auto* effect = QEL_NEW ConditionalMultiEffect();
  effect->setValueType(QELbase::kTypeString);
  return effect;
}

void BoxControl::writeIdentity(std::ostream& out, int32_t* offset) const {
  Control::writeIdentity(out, offset);
  // The offset also carries errors: a negative one from the base part is passed on and no item is
  // written. Otherwise it ends up behind the last item.
  int64_t at = *offset;
  int32_t r = at < 0 ? int32_t(at) : 0;
  for (size_t i = 0; r >= 0 && i < m_items.size(); ++i) r = QELcontrols::writeBody(out, &at, m_items[i]);
  *offset = r < 0 ? r : int32_t(at);
}

// Dialog messages.

void BoxControl::fillWindow(bool list, WindowHandle window) {
  // The translation key joins the control's label and the item, as in "Size-Large". Only the
  // displayed text is translated; without a translation the item itself is shown.
  TLabel prefix;
  prefix.format("%Ts-", QELcontrols::textArg(keyLabel()));
  for (size_t k = 0; k < m_items.size(); ++k) {
    TLabel key(prefix);
    key.append(TLabelArg(m_items[k]));
    TLabel text;
    if (!translate(TLabelArg(key), &text)) text = m_items[k];
    // The index k travels as the row's data. Later messages read it back instead of the row's
    // position or its translated text.
    QELcontrols::addListItem(list, window, text, int64_t(k));
  }
  // Without a match the first item is shown as selected, but the control's value is not changed.
  const int32_t selected = positionOf(value(), true);
  QELcontrols::selectListData(list, window, selected < 0 ? 0 : selected);
}

Control::LResult BoxControl::handleBoxMessage(bool list, WindowHandle dialogWindow, uint32_t message,
                                              WParam wParam, LParam lParam) {
  using namespace QELcontrols;
  WindowPort& port = windowPort();
  if (message == kWmInitDialog) {
    fillWindow(list, port.dialogItem(dialogWindow, int32_t(getId())));
    return 1;
  }
  if (isRegistered(message, RegisteredMessage::kUpdateControlDisplay)) {
    // Rows carry the data 0 to size - 1, so passing the size for an unmatched value names no row,
    // unlike the first fill, which falls back to item 0.
    const int32_t at = positionOf(value(), false);
    selectListData(list, port.dialogItem(dialogWindow, int32_t(getId())), at < 0 ? int64_t(m_items.size()) : at);
    return 1;
  }
  if (message != kWmCommand) return Control::handleMessage(dialogWindow, message, wParam, lParam);
  const uint16_t code = commandCode(wParam);
  if (code == kSelectionChange) {
    // The data comes from the window, so it is checked against the current items before use; no
    // selection or a stale index changes nothing.
    const int64_t at = selectedListData(list, reinterpret_cast<WindowHandle>(intptr_t(lParam)));
    if (at >= 0 && uint64_t(at) < m_items.size()) {
      const TLabel pick = m_items[size_t(at)];
      setValueIfEnabled(&pick);
    }
    return 1;
  }
  if (list) {
    if (code == kListSetFocus || code == kListKillFocus) {
      sendKeyboardMessage(dialogWindow, code == kListSetFocus);
      return 0;
    }
  } else if (code == kComboSetFocus || code == kComboDropDown || code == kComboKillFocus || code == kComboCloseUp) {
    // Gaining the focus and dropping the list down send true, losing the focus and closing up send
    // false. Closing up is the only one of the four that returns 1.
    sendKeyboardMessage(dialogWindow, code == kComboSetFocus || code == kComboDropDown);
    return code == kComboCloseUp ? 1 : 0;
  } else if (code == kBnClicked) {
    // Reached for the combo box only, since the list flag was handled above. The base handler
    // still gets the message afterwards.
    randomize();
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool BoxControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    // The form is a position and then the quoted items: 1 <"a" "b"> makes "b" both the default and
    // the value.
    int32_t position = 0;
    if (!creator->readInteger(position, true)) return false;
    // An empty list may also arrive as the single token "<>", which the test for "<" alone does
    // not match.
    if (!creator->expect("<", false)) return creator->expect("<>", true);
    if (creator->expect(">", false)) return true;
    for (int32_t read = 0; creator->skipBlanks(0); ++read) {
      TLabel item;
      if (!creator->readQuoted(item, true)) break;
      addItem(TLabelArg(item));
      // The item has already been added, as setValue would refuse it otherwise. A position beyond
      // the last item never matches and leaves default and value as they were.
      if (read == position) {
        setDefault(&m_items.back());
        setValue(&m_items.back(), false);
      }
      if (creator->expect(">", false)) return true;
    }
    creator->report(QELbase::TokenStream::kError, "Expected closing '>'");
    // A list that breaks off leaves no items at all, not even those read successfully before the
    // error.
    m_items.clear();
    return false;
  });
}

void BoxControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeBaseText(out, level, options);
    // A default that is not among the items is written as position 0, so reading the text back
    // makes the first item the default.
    const int32_t position = positionOf(defaultValue(), false);
    out << (position < 0 ? 0 : position) << " <" << QELcontrols::kLineEnd;
    for (const TLabel& item : m_items) {
      QELcontrols::writeIndent(out, level + 1);
      item.writeText(out, 0, options);
      out << QELcontrols::kLineEnd;
    }
    QELcontrols::writeIndent(out, level);
    // The value is a trailing note only: readText stops at the ">" and derives both value and
    // default from the position.
    out << "> # " << value();
    return true;
  });
}

bool BoxControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&]() -> bool {
    const QELapi::Param* values = QELcontrols::entryOf(list, "values");
    // A missing "values" entry, or one that is not a list, is no error; the control then simply
    // gains no items.
    if (!values) return true;
    QELapi::ParamList* children = ParamList::asList(const_cast<QELapi::Param*>(values));
    if (!children) return true;
    const TLabel** names = nullptr;
    const int32_t count = children->getNames(&names);
    bool haveDefault = false;
    TLabel chosen;
    try {
      for (int32_t i = 0; i < count; ++i) {
        TLabel item;
        const QELapi::Param* child =
            children->getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i]));
        // Entries that cannot be read as text are skipped, so the provisional default is the first
        // readable item, not necessarily the first entry.
        if (!QELcontrols::paramAs(child, &item)) continue;
        if (!haveDefault) chosen = item;
        haveDefault = true;
        addItem(TLabelArg(item));
      }
    } catch (...) {
      // The array of names belongs to this function and has to be released on both ways out, here
      // and after the loop.
      QELbase::release(names);
      throw;
    }
    QELbase::release(names);
    // An explicit "default" replaces the first item. If it cannot be read as text, haveDefault
    // turns false and neither default nor value is set, even though items exist.
    if (const QELapi::Param* given = QELcontrols::entryOf(list, "default"))
      haveDefault = QELcontrols::paramAs(given, &chosen);
    if (haveDefault) {
      setDefault(&chosen);
      setValue(&chosen, false);
    }
    return true;
  });
}

// Binary form.

int32_t BoxControl::size() const {
  // Summed in 64 bits so that many long items cannot wrap around before the limit is tested. The
  // parts have to match what toStream writes; the 4 is the item count.
  int64_t total = Control::size();
  if (total < 0) return int32_t(total);
  total += 4;
  for (const TLabel& item : m_items) total += item.size();
  total += defaultValue().size() + value().size();
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t BoxControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    // The order from here is count, items, default, value, and fromStream reads the same order. A
    // negative result skips the remaining writes and is returned in place of the byte count.
    int64_t at = int64_t(offset) + r;
    r = QELcontrols::writeU32(out, &at, uint32_t(m_items.size()));
    for (size_t i = 0; r >= 0 && i < m_items.size(); ++i) r = QELcontrols::writeBody(out, &at, m_items[i]);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, defaultValue());
    if (r >= 0) r = QELcontrols::writeBody(out, &at, value());
    return r < 0 ? r : int32_t(at - offset);
  });
}

// An error partway returns at once and keeps the items added so far, so a control that failed to
// load is only partly filled.
int32_t BoxControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    int32_t count = 0;
    if ((r = QELcontrols::readCount(span, kMinLabelBytes, &count)) < 0) return r;
    for (int32_t i = 0; i < count; ++i) {
      TLabel item;
      if ((r = QELcontrols::readLabel(in, span, item)) < 0) return r;
      addItem(TLabelArg(item));
    }
    // Default and value go straight into their labels without the membership test of setValue, so
    // a stored value that matches no item is kept.
    if ((r = QELcontrols::readLabel(in, span, defaultValue())) < 0) return r;
    if ((r = QELcontrols::readLabel(in, span, value())) < 0) return r;
    return int32_t(span.position() - offset);
  });
}

// The combo box.

const TLabel& ComboBoxControl::typeName() const {
  // Built on the first call and kept until the program ends, so the returned reference may outlive
  // the control.
  static const TLabel name("ComboBoxControl");
  return name;
}

uint8_t* ComboBoxControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0085, byteSize);
}

Control::LResult ComboBoxControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                LParam lParam) {
  // The bitmap is released before the shared handler sees the destroy message, and shown only
  // after that handler has filled the window on initialization.
  if (message == QELcontrols::kWmDestroy) random().releaseBitmap();
  const LResult result = handleBoxMessage(false, dialogWindow, message, wParam, lParam);
  if (message == QELcontrols::kWmInitDialog) random().showBitmap();
  return result;
}

// The list box.

const TLabel& ListBoxControl::typeName() const {
  static const TLabel name("ListBoxControl");
  return name;
}

uint8_t* ListBoxControl::getClassData(int32_t* byteSize) const {
  return QELcontrols::predefinedClass(0x0083, byteSize);
}
