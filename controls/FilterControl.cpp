/*
 * Combines a check box with an embedded text and button, which are plain members listed in
 * m_embedded for the host. Ids, keys, visibility and position set on the filter are passed on to
 * both, so the three act as one control. The box can be switched on only while the text names
 * something other than "None". Storage adds the texture key to the check box's data, and stored
 * filter data are stepped over on reading.
 */
#include "controls/FilterControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "controls/ClassForms.h"
#include "controls/ControlContainer.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"

namespace {

constexpr const char* kTextures = "/object data/textures";

// The child names of a list entry; null (and 0) when it is no list.
const TLabel** namesOf(QELapi::Param* entry, int32_t* count) {
  *count = 0;
  QELapi::ParamList* list = ParamList::asList(entry);
  if (!list) return nullptr;
  const TLabel** names = nullptr;
  *count = list->getNames(&names);
  return names;
}

}  // namespace

// The parts are set up first, so that setVisible then hides all three together.
FilterControl::FilterControl() {
  embed();
  setVisible(false);
}

FilterControl::FilterControl(const FilterControl& other) : CheckBoxControl(other), Callback(other) {
  // The list of embedded controls holds pointers to members, so a copy builds its own list instead
  // of taking the source's.
  embed();
  m_text.assign(other.m_text);
  m_button.Control::assign(other.m_button);
  // Passes the copied check box's visibility on to both parts.
  setVisible(isVisible());
}

void FilterControl::assign(const FilterControl& source) {
  if (&source == this) return;
  Control::assign(source);
  // The embedded controls stay in the container that registered them: the
  // source's may go before this filter does.
  ControlContainer* textContainer = m_text.container();
  ControlContainer* buttonContainer = m_button.container();
  m_text.assign(source.m_text);
  m_button.Control::assign(source.m_button);
  // Restored only after both assigns, because each of them overwrites the container pointer.
  m_text.setContainer(textContainer);
  m_button.setContainer(buttonContainer);
}

void FilterControl::embed() {
  // setValue compares against this very word to tell that no filter is chosen, so the two have to
  // change together.
  const TLabel none("None");
  m_text.setValueIfEnabled(&none);
  // Disabled only after the text is in place, as the setter above works on enabled controls only.
  m_text.setEnabled(false);
  m_button.setCaption("Change Filter");
  m_button.setListener(this, true);
  m_embedded.assign({&m_text, &m_button});
  setEmbeddedControls(&m_embedded);
}

const TLabel& FilterControl::typeName() const {
  static const TLabel name("FilterControl");
  return name;
}

int32_t FilterControl::setValue(int32_t value) {
  const TLabel& name = *m_text.getValue();
  // Switching off is always passed on. With the initial "None", a value of 1 instead leaves the
  // box unchanged, notifies the listeners and returns 0.
  if (value == 0 || (name.length() > 0 && name != TLabelArg("None"))) return CheckBoxControl::setValue(value);
  notifyCallbacks(QELcon::kValueChanged);
  return 0;
}

void FilterControl::setKey(TLabelArg key) {
  QELbase::noThrow([&] {
    TLabel own(std::move(key));
    TLabel text, button;
    // A key "Tint" gives "Tint-Text-FC" and "Tint-Button-FC". Both are formatted before any key is
    // set, so a failure there leaves all three keys as they were.
    text.format("%Ts-Text-FC", QELcontrols::textArg(own));
    button.format("%Ts-Button-FC", QELcontrols::textArg(own));
    m_text.setKey(TLabelArg(text));
    m_button.setKey(TLabelArg(button));
    Control::setKey(TLabelArg(own));
  });
}

void FilterControl::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  // The text is left out on purpose of its role: it stays disabled, and so read-only, when the
  // filter is enabled.
  m_button.setEnabled(enabled);
}

void FilterControl::setVisible(bool visible) {
  Control::setVisible(visible);
  m_button.setVisible(visible);
  m_text.setVisible(visible);
}

uint32_t FilterControl::setId(uint32_t id) {
  // Each setId returns the next free id, which goes to the next part. If each takes one, id 10
  // gives box 10, text 11, button 12 and a result of 13.
  uint32_t next = Control::setId(id);
  if (container()) container()->registerId(next, &m_text);
  next = m_text.setId(next);
  // The button's id is registered for the filter itself, unlike the text's; attachWindow hands the
  // window on to the button.
  if (container()) container()->registerId(next, this);
  return m_button.setId(next);
}

uint32_t FilterControl::attachWindow(WindowHandle window, uint32_t id) {
  if (id == m_text.getId()) return m_text.attachWindow(window, id);
  if (id == m_button.getId()) return m_button.attachWindow(window, id);
  return CheckBoxControl::attachWindow(window, id);
}

uint16_t FilterControl::getOuterHeight() const {
  if (!isShown()) return 0;
  // With heights of 10, 12 and 14 the result is 41. setPosition puts the text at y + 11 and the
  // button at y + 24, which ends at y + 38, so 3 units remain below it.
  return uint16_t(getHeight() + m_text.getHeight() + m_button.getHeight() + 5);
}

void FilterControl::setPosition(uint16_t x, uint16_t y) {
  Control::setPosition(x, y);
  const auto textY = uint16_t(y + getHeight() + 1);
  m_text.setPosition(x, textY);
  m_button.setPosition(x, uint16_t(textY + m_text.getHeight() + 1));
}

uint8_t* FilterControl::dialogItemTemplates(int32_t* byteSize) const {
  *byteSize = 0;
  return nullptr;
}

QELapi::Param* FilterControl::sampleTextureImage(QELapi::ParamList& content) const {
  return QELbase::noThrow(static_cast<QELapi::Param*>(nullptr), [&]() -> QELapi::Param* {
    const TLabel texturesPath(kTextures);
    int32_t count = 0;
    const TLabel** textures =
        namesOf(content.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&texturesPath)), &count);
    // The name is copied before its array is released, and the array is indexed only when the
    // count is above 0.
    const TLabel first = count > 0 ? *textures[0] : TLabel();
    QELbase::release(textures);
    if (count == 0) return nullptr;
    const char* shots = "/object data/textures/%Ts/textures/default/rgb/0/0";
    const TLabel** names = namesOf(content.getParamRef(QELapi::TextRef(shots), QELcontrols::textArg(first)), &count);
    // Half the count, rounded down, is a valid index for any count above 0: five shots give index
    // 2, four also give 2.
    const TLabel middle = count > 0 ? *names[count / 2] : TLabel();
    QELbase::release(names);
    if (count == 0) return nullptr;
    return content.getParam(QELapi::TextRef("/object data/textures/%Ts/textures/default/rgb/0/0/%Ts"),
                            QELcontrols::textArg(first), QELcontrols::textArg(middle));
  });
}

// Text form.

bool FilterControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !CheckBoxControl::readText(api)) return false;
    if (!creator->expect("textureKey", true)) return false;
    return creator->readQuoted(m_textureKey, true);
  });
}

void FilterControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  CheckBoxControl::writeText(out, level, options);
  QELbase::noThrow(false, [&]() -> bool {
    out << " textureKey ";
    m_textureKey.writeText(out, 0, options);
    return true;
  });
}

bool FilterControl::readParamList(QELapi::ParamList& list) {
  if (!CheckBoxControl::readParamList(list)) return false;
  return QELbase::noThrow(false, [&] {
    // The result is ignored, so the key is optional here, whereas the text form demands it.
    QELcontrols::entryAs(list, "textureKey", &m_textureKey);
    return true;
  });
}

// Binary form.

int32_t FilterControl::size() const {
  const int32_t base = CheckBoxControl::size();
  if (base < 0) return base;
  // The extra 4 bytes are the length field of the filter data, which toStream writes as 0.
  const int64_t total = int64_t(base) + m_textureKey.size() + 4;
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t FilterControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = CheckBoxControl::toStream(out, offset);
    if (r < 0) return r;
    int64_t at = int64_t(offset) + r;
    if ((r = QELcontrols::writeBody(out, &at, m_textureKey)) < 0) return r;
    // No filter data in this library.
    if ((r = QELcontrols::writeU32(out, &at, 0)) < 0) return r;
    return int32_t(at - offset);
  });
}

int32_t FilterControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = QELcontrols::spanAt(in, offset, &span);
    if (r < 0) return r;
    if ((r = CheckBoxControl::fromStream(in, offset, storedCode)) < 0) return r;
    // The check box reads its part by offset, so this span has to be moved past the bytes it
    // reports.
    if ((r = span.skip(uint64_t(r))) < 0) return r;
    // Hides all three whatever visibility the stored check box part had.
    setVisible(false);
    if ((r = QELcontrols::readLabel(in, span, m_textureKey)) < 0) return r;
    uint32_t length = 0;
    if ((r = span.read(length)) < 0) return r;
    // The filter data are skipped, never held: the span checks the bytes exist.
    if ((r = span.skip(length)) < 0) return r;
    // The key just read is set again so that the text and button get the names derived from it.
    setKey(TLabelArg(keyLabel()));
    return int32_t(span.position() - offset);
  });
}
