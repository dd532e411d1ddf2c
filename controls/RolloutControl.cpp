/*
 * Keeps a collapsible group in a dialog: a header button with an ordered list of child controls
 * below it. Who owns the children depends on container(): without one the rollout destroys them
 * itself, with one they are registered there and the list holds plain pointers. The three readers
 * (text, description list, binary stream) build each child completely and then hand it to
 * addChild, which settles ownership on success and on failure. Layout, ids, dialog templates and
 * messages handle the header first and then the children in list order, which is also the order in
 * which the writers store them.
 */
#include "controls/RolloutControl.h"

#include <algorithm>
#include <istream>
#include <new>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "base/Types.h"
#include "controls/ControlContainer.h"
#include "controls/StoredForm.h"
#include "paramtree/ParamList.h"
#include "paramtree/PrintOptions.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr uint16_t kChildIndent = 5;
constexpr uint16_t kChildTop = 10;
constexpr uint16_t kSideMargin = 10;
// The smallest stored child: its type code alone (a spin button stores no body).
constexpr uint32_t kMinChildBytes = 4;

// A level of zero or less writes nothing, so writeText can pass level - 1 for an outermost
// rollout.
void indent(std::ostream& out, int32_t levels) {
  for (int32_t i = 0; i < levels; ++i) out << "   ";
}

// Caps only at the top: 70000 becomes 65535 instead of wrapping to 4464. A negative value would
// wrap, so callers pass sums of unsigned sizes.
uint16_t saturated16(int64_t value) { return uint16_t(std::min<int64_t>(value, 0xFFFF)); }

const QELapi::Param* childOf(QELapi::ParamList& list, const char* key) {
  const TLabel path(key);
  return list.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path));
}

// While the rollout writes its children, the options' path names the
// rollout; the outer path comes back also when a write throws.
class PathScope {
 public:
  // With an outer path of "A/" and the key "Main" the path becomes "A/Main/". The new path is
  // built in full before the outer one is moved away, so a throw while building it leaves the
  // options unchanged. Null options make the scope do nothing.
  PathScope(PrintOptions* options, const TLabel& key) : m_options(options) {
    if (!options) return;
    TLabel inner(options->currentListPath());
    inner.append(key);
    inner.append("/");
    m_saved = std::move(options->currentListPath());
    options->currentListPath() = std::move(inner);
  }
  ~PathScope() {
    if (m_options) m_options->currentListPath() = std::move(m_saved);
  }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  PrintOptions* m_options;
  TLabel m_saved;
};

}  // namespace

RolloutControl::RolloutControl(const RolloutControl& other) : HostControl(other) { assign(other); }

const TLabel& RolloutControl::typeName() const {
  static const TLabel name("RolloutControl");
  return name;
}

// Children.

void RolloutControl::clearChildren() {
  // In a container the children are not the rollout's to destroy; only the pointers go.
  if (!container()) {
    for (Control* child : m_children) QELbase::destroy(child);
  }
  m_children.clear();
}

// Works only without a container, since only then does the rollout own its children. The predicate
// runs once per child, so a dropped child is destroyed once, in the same step that removes its
// pointer.
void RolloutControl::dropChildren(bool (*drop)(const Control& child)) {
  if (container()) return;
  std::erase_if(m_children, [drop](Control* child) {
    if (!drop(*child)) return false;
    QELbase::destroy(child);
    return true;
  });
}

void RolloutControl::assign(const RolloutControl& other) {
  // Needed because clearing the children first would empty the source of a self-assignment.
  if (&other == this) return;
  clearChildren();
  Control::assign(other);
  m_expanded = other.m_expanded;
  for (const Control* child : other.m_children) addChildCopy(child);
}

// Takes ownership of the control whatever happens: it ends up in the list, goes to the container,
// or is destroyed when room for it cannot be reserved. Callers must let go of it before the call
// and not destroy it after a throw.
void RolloutControl::addChild(Control* control) {
  try {
    QELcontrols::reserveOneMore(m_children);
  } catch (...) {
    QELbase::destroy(control);
    throw;
  }
  if (!container()) {
    m_children.push_back(control);
    return;
  }
  bool shared = false;
  // The container may answer with another control than the one given, so the list takes the
  // returned pointer; on null nothing is added.
  if (Control* held = control->registerIn(container(), this, true, true, &shared)) m_children.push_back(held);
}

void RolloutControl::addChildCopy(const Control* control) {
  // Room is reserved before the copy exists, so the later push_back cannot throw and leak it.
  QELcontrols::reserveOneMore(m_children);
  if (!container()) {
    auto* copy = static_cast<Control*>(control->clone());
    if (!copy) throw std::bad_alloc();
    m_children.push_back(copy);
    return;
  }
  bool shared = false;
  // Not adopted: the container keeps a copy and the given control stays.
  if (Control* held = const_cast<Control*>(control)->registerIn(container(), this, true, false, &shared))
    m_children.push_back(held);
}

// Copies the rollout's own state and its expanded flag but no children, unlike the copy
// constructor. Where registration yields a different rollout, registerIn fills in the children.
Control* RolloutControl::cloneControl() const {
  return QELbase::noThrow(static_cast<Control*>(nullptr), [&]() -> Control* {
    QELbase::Owned<RolloutControl> copy(QEL_NEW RolloutControl());
    copy->Control::assign(*this);
    copy->m_expanded = m_expanded;
    return copy.release();
  });
}

// Registers the rollout first and then its children, with the control the container answered with
// as their parent. With adopt the caller gives up this object: unless the container keeps this
// very one, it is destroyed here, on success as on failure, so the caller may go on only with the
// returned pointer.
Control* RolloutControl::registerIn(ControlContainer* target, Control* parent, bool add, bool adopt,
                                    bool* shared) {
  Control* held = nullptr;
  try {
    held = target->registerControl(this, parent, add, adopt, shared);
  } catch (...) {
    if (adopt) QELbase::destroy(this);
    throw;
  }
  // A rollout and its child may both be keyed "View"; the child becomes "View2" before it is
  // registered, so the two do not meet under one key in the container.
  const bool renameView = held == this && keyLabel() == TLabelArg("View");
  // The type code is checked before the cast because the control that came back need not be a
  // rollout; if it is not, no list receives the children.
  RolloutControl* other =
      held && held != this && held->typeCode() == kTypeCode ? static_cast<RolloutControl*>(held) : nullptr;
  // Declared outside the try block because the handler needs to know which child failed.
  size_t i = 0;
  try {
    for (; i < m_children.size(); ++i) {
      Control* child = m_children[i];
      if (renameView && child->keyLabel() == TLabelArg("View")) child->setKey("View2");
      bool childShared = false;
      Control* kept = child->registerIn(target, held, add, adopt, &childShared);
      if (held == this && kept != child) m_children[i] = kept;
      // A child flagged as shared is not appended, which keeps a control that was already there
      // from being listed twice.
      if (other && add && kept && !childShared) other->m_children.push_back(kept);
    }
  } catch (...) {
    if (adopt) {
      // Child i went with its own registration; the later ones belong to
      // no one yet.
      for (size_t j = i + 1; j < m_children.size(); ++j) QELbase::destroy(m_children[j]);
      // With five children and a failure at index 2, children 3 and 4 were just destroyed, child 2
      // is already gone, and the list keeps 0 and 1, which are registered. If the rollout itself
      // goes too, the list is emptied first so that it no longer refers to those two.
      m_children.resize(i);
      if (held != this) {
        m_children.clear();
        QELbase::destroy(this);
      }
    }
    throw;
  }
  // From here on this object may be gone; only the local pointer is used afterwards.
  if (add && adopt && held != this) {
    m_children.clear();
    QELbase::destroy(this);
  }
  return held;
}

void RolloutControl::collectControls(ControlList& list) {
  Control::collectControls(list);
  // When the container finds another control under this key, this rollout's children are left out
  // of the list. Without a container they are always collected.
  if (container() && container()->findByKey(keyLabel()) != this) return;
  for (Control* child : m_children) child->collectControls(list);
}

void RolloutControl::collectTransforms(LabelList* keys, LabelList* names) const {
  Control::collectTransforms(keys, names);
  for (const Control* child : m_children) child->collectTransforms(keys, names);
}

// Returns a newly allocated array, or null with a count of 0 when there is nothing to return. The
// count is set only after the allocation and copy, so a failure on the way leaves it at 0.
QELcon::BaseControl** RolloutControl::getChildren(int32_t* count) {
  *count = 0;
  return QELbase::noThrow(static_cast<QELcon::BaseControl**>(nullptr), [&]() -> QELcon::BaseControl** {
    QELbase::Vector<QELcon::BaseControl*> faces;
    for (const Control* child : m_children) {
      // A child without a host face is skipped together with its embedded controls; otherwise the
      // embedded ones follow directly after it.
      if (!child->hostControl()) continue;
      faces.push_back(child->hostControl());
      if (const ControlList* embedded = child->embeddedControls()) {
        for (const Control* inner : *embedded) {
          if (inner->hostControl()) faces.push_back(inner->hostControl());
        }
      }
    }
    if (faces.empty()) return nullptr;
    auto* out = static_cast<QELcon::BaseControl**>(
        QELbase::allocate(faces.size() * sizeof(QELcon::BaseControl*), __FILE_NAME__, __LINE__));
    std::copy(faces.begin(), faces.end(), out);
    *count = int32_t(faces.size());
    return out;
  });
}

// Layout and dialog items.

uint32_t RolloutControl::setId(uint32_t id) {
  // The rollout takes its id first; each child then starts at the number the previous one
  // returned, and the last result is the next free id for the caller.
  uint32_t next = Control::setId(id);
  for (Control* child : m_children) next = child->setId(next);
  return next;
}

// Hidden gives 0 and collapsed gives the header alone. The sum runs in 64 bits, so many tall
// children reach the 16-bit cap instead of wrapping.
uint16_t RolloutControl::getHeight() const {
  if (!isShown()) return 0;
  if (!isExpanded()) return kHeaderHeight;
  int64_t height = kHeaderHeight;
  for (const Control* child : m_children) height += child->getOuterHeight();
  return saturated16(height);
}

uint16_t RolloutControl::getWidth() const {
  if (!isShown()) return 0;
  int64_t widest = 0;
  // Collapsed children count too, so the width does not change when the rollout is opened or
  // closed.
  for (const Control* child : m_children) widest = std::max<int64_t>(widest, child->getWidth());
  return saturated16(std::max<int64_t>(widest + kSideMargin, kMinWidth));
}

// At x 20, y 30 the children get x 25 and the first gets y 40; if its outer height is 12, the next
// gets y 52. Children are placed even while the rollout is collapsed.
void RolloutControl::setPosition(uint16_t x, uint16_t y) {
  Control::setPosition(x, y);
  int64_t top = int64_t(y) + kChildTop;
  for (Control* child : m_children) {
    child->setPosition(uint16_t(x + kChildIndent), saturated16(top));
    top += child->getOuterHeight();
  }
}

// Must follow the same hidden, collapsed and expanded cases as dialogItemTemplates, or the
// dialog's item count would not match its templates.
int32_t RolloutControl::getItemCount() const {
  if (!isShown()) return 0;
  if (!isExpanded()) return 1;
  int64_t items = 1;
  for (const Control* child : m_children) items += child->getItemCount();
  return int32_t(std::min<int64_t>(items, INT32_MAX));
}

uint8_t* RolloutControl::getClassData(int32_t* byteSize) const {
  auto* data = static_cast<uint8_t*>(QELbase::allocate(4, __FILE_NAME__, __LINE__));
  // In a dialog template the word 0xFFFF announces a class ordinal instead of a class name; the
  // ordinal 0x0080 follows, low byte first.
  data[0] = 0xFF;
  data[1] = 0xFF;
  data[2] = 0x80;  // the predefined button class
  data[3] = 0x00;
  *byteSize = 4;
  return data;
}

// Joins the header's template and those of the children into one buffer. Null with size 0 means a
// hidden rollout with no items, while null with a positive size means failure.
uint8_t* RolloutControl::dialogItemTemplates(int32_t* byteSize) const {
  *byteSize = 0;
  if (!isShown()) return nullptr;
  const size_t parts = isExpanded() ? m_children.size() + 1 : 1;
  QELbase::Vector<uint8_t*> blocks(parts, nullptr);
  QELbase::Vector<int32_t> sizes(parts, 0);
  int64_t total = 0;
  bool complete = true;
  blocks[0] = Control::dialogItemTemplates(&sizes[0]);
  complete = blocks[0] != nullptr;
  for (size_t i = 1; i < parts; ++i) {
    blocks[i] = m_children[i - 1]->dialogItemTemplates(&sizes[i]);
    // A child with size 0 and no block simply has no items; a size without a block means its
    // template failed, and then the whole result is withheld.
    if (sizes[i] > 0 && !blocks[i]) complete = false;
  }
  for (int32_t size : sizes) total += size;
  uint8_t* buffer = nullptr;
  if (complete && total <= QELbase::kMaxStreamOffset)
    buffer = static_cast<uint8_t*>(QELbase::tryAllocate(uint64_t(total), __FILE_NAME__, __LINE__));
  if (buffer) {
    int64_t at = 0;
    for (size_t i = 0; i < parts; ++i) {
      if (blocks[i]) std::copy(blocks[i], blocks[i] + sizes[i], buffer + at);
      at += sizes[i];
    }
  }
  // The parts are released on every path, also when no joined buffer was made.
  for (uint8_t* block : blocks) QELbase::release(block);
  // A size without a buffer tells the dialog that the items are missing, so
  // it never builds a template whose item count does not match.
  *byteSize = int32_t(std::min<int64_t>(std::max<int64_t>(total, 1), INT32_MAX));
  if (buffer) *byteSize = int32_t(total);
  return buffer;
}

Control::LResult RolloutControl::dispatch(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                          LParam lParam, QELcontrols::ServingDialog* dialog) {
  // While hidden, neither the rollout nor its children receive messages. Otherwise children get
  // each message after the rollout, even when collapsed, and their results are dropped.
  if (!isShown()) return 0;
  const LResult result = Control::dispatch(dialogWindow, message, wParam, lParam, dialog);
  // A child's handler may change the list (a click that clears a container
  // empties it), so it is indexed afresh each time.
  for (size_t i = 0; i < m_children.size(); ++i)
    m_children[i]->dispatch(dialogWindow, message, wParam, lParam, dialog);
  return result;
}

Control::LResult RolloutControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                               LParam lParam) {
  if (message == QELcontrols::kWmCommand) {
    // The high word of wParam is the notification code, so 0x00000405 toggles and 0x00050405 does
    // not. Only the flag flips here; nothing is laid out again.
    if (((wParam >> 16) & 0xFFFF) == 0) m_expanded ^= 1;  // BN_CLICKED
    return 0;
  }
  if (message == QELcontrols::kWmInitDialog) {
    TLabel text;
    // Without a translation, or with an empty one, the button keeps the text it has.
    if (translate(keyLabel(), &text) && text.length() > 0) {
      QELbase::U16String wide;
      for (int32_t i = 0; i < text.length(); ++i) wide.push_back(char16_t(text.charAt(i)));
      QELcontrols::WindowPort& port = QELcontrols::windowPort();
      port.setText(port.dialogItem(dialogWindow, int32_t(getId())), wide.c_str());
    }
  }
  return Control::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool RolloutControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    return readChildren(*creator);
  });
}

// Called after the rollout's own text has been read. An empty block may have its brackets joined
// or apart; otherwise children follow until the closing bracket, and running out of input before
// it is an error.
bool RolloutControl::readChildren(QELbase::Creator& creator) {
  if (!creator.expect("<", false)) return creator.expect("<>", true);
  if (creator.expect(">", false)) return true;
  while (creator.skipBlanks(0)) {
    if (!readChild(creator)) return false;
    if (creator.expect(">", false)) return true;
  }
  creator.report(QELbase::TokenStream::kError, "Expected a closing '>'");
  return false;
}

bool RolloutControl::readChild(QELbase::Creator& creator) {
  TLabel key;
  if (!creator.readQuoted(key, true)) return false;
  TLabel keyword;
  if (!creator.readToken(keyword) || keyword.length() == 0) {
    creator.report(QELbase::TokenStream::kError, "Expected a control type name");
    return false;
  }
  QELbase::Owned<QELapi::Param> made(creator.create(TLabelArg(key), TLabelArg(keyword)));
  if (!made) return false;
  Control* control = Control::fromParam(made.get());
  if (!control) {
    creator.report(QELbase::TokenStream::kError, "Expected a control specification");
    return false;
  }
  // Let go before addChild, which destroys the control itself on a throw; keeping it here as well
  // would destroy it twice.
  made.release();
  addChild(control);
  return true;
}

// The level is that of the children; the rollout's own text and its brackets stand one step
// further out.
void RolloutControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* api) const {
  QELbase::noThrow(false, [&]() -> bool {
    Control::writeText(out, level - 1, api);
    PrintOptions* options = PrintOptions::fromApi(api);
    const PathScope scope(options, keyLabel());
    QELbase::Vector<const PrintOptions::InjectionRecord*> injected;
    if (options) {
      for (const PrintOptions::InjectionRecord& record : options->injections()) {
        // The path compared here already includes this rollout's key and the trailing slash,
        // because the scope above has extended it.
        if (record.parent == options->currentListPath()) injected.push_back(&record);
      }
    }
    // Null selects the records with no sibling, which go before the first child; a key selects
    // those that go right after that child. An empty key matches none, so the records for the
    // start are not written again.
    auto writeInjected = [&](const TLabel* sibling) {
      for (const PrintOptions::InjectionRecord* record : injected) {
        const bool atStart = record->sibling.length() == 0;
        if (sibling ? record->sibling != *sibling || atStart : !atStart) continue;
        out << kLineEnd;
        indent(out, level);
        options->printInjected(*record, out, level);
        out << kLineEnd;
      }
    };
    out << kLineEnd;
    indent(out, level - 1);
    out << '<';
    writeInjected(nullptr);
    for (const Control* child : m_children) {
      const TLabel& key = child->keyLabel();
      // An injection of the same name stands in the child's place.
      const bool replaced = std::ranges::any_of(injected, [&](auto* record) { return record->key == key; });
      if (!options || !(options->isExcluded(key) || replaced)) {
        out << kLineEnd;
        indent(out, level);
        // Keys are written as they stand: the reader takes them literally.
        out << '"' << key << "\" " << QELbase::Types::typeName(int32_t(child->typeCode())) << ' ';
        child->writeText(out, level, api);
        out << kLineEnd;
      }
      // Runs also when the child itself was left out, so injections placed after an excluded or
      // replaced child still appear.
      writeInjected(&key);
    }
    out << kLineEnd;
    indent(out, level - 1);
    out << "> # end of " << keyLabel() << " rollout" << kLineEnd;
    return true;
  });
}

// Description-list form.

bool RolloutControl::readParamList(QELapi::ParamList& list) {
  return QELbase::noThrow(false, [&]() -> bool {
    if (!Control::readParamList(list)) return false;
    QELapi::ParamList* children = ParamList::asList(const_cast<QELapi::Param*>(childOf(list, "children")));
    // A description without a list of children is valid and leaves the rollout with those it has.
    if (!children) return true;
    const TLabel** names = nullptr;
    const int32_t count = children->getNames(&names);
    bool ok = true;
    try {
      for (int32_t i = 0; i < count && ok; ++i) ok = readDescribedChild(*children, *names[i]);
    } catch (...) {
      // The array of names belongs to this method, so it is released on a throw as well as on the
      // normal way out.
      QELbase::release(names);
      throw;
    }
    QELbase::release(names);
    return ok;
  });
}

// Entries that are no list, lack a text type or do not yield a control are skipped and count as
// success. Only a child that fails to read its own description stops the whole read.
bool RolloutControl::readDescribedChild(QELapi::ParamList& children, const TLabel& name) {
  QELapi::ParamList* description =
      ParamList::asList(children.getParamRef(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
  if (!description) return true;
  const QELapi::Param* type = childOf(*description, "type");
  if (!type || type->typeCode() != TLabel::kTypeCode) return true;
  QELbase::Owned<QELapi::Param> made(
      QELbase::Types::createByName(TLabelArg(*static_cast<const TLabel*>(type))));
  Control* control = Control::fromParam(made.get());
  if (!control) return true;
  // The entry's name becomes the key before the child reads its description and before it is
  // registered.
  control->setKey(TLabelArg(name));
  if (!control->readParamList(*description)) return false;
  made.release();
  addChild(control);
  return true;
}

// Binary form.

int32_t RolloutControl::size() const {
  // Must match what toStream writes: the control part, a 4-byte child count, then a 4-byte type
  // code and the body for each child. A control part of 60 bytes with bodies of 20 and 0 gives 60
  // + 4 + 24 + 4 = 92. Negative values are error codes and are passed on.
  int64_t total = Control::size();
  if (total < 0) return int32_t(total);
  total += 4;
  for (const Control* child : m_children) {
    const int32_t r = child->size();
    if (r < 0) return r;
    total += 4 + r;
  }
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

// Returns the bytes written, or the first negative code, after which no further child is written.
int32_t RolloutControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int64_t at = offset;
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    at += r;
    r = QELcontrols::writeU32(out, &at, uint32_t(m_children.size()));
    for (size_t i = 0; r >= 0 && i < m_children.size(); ++i) {
      if ((r = QELcontrols::writeU32(out, &at, m_children[i]->typeCode())) >= 0)
        r = QELcontrols::writeBody(out, &at, *m_children[i]);
    }
    return r < 0 ? r : int32_t(at - offset);
  });
}

int32_t RolloutControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // Rollouts can hold rollouts, so reads can nest; this object must live until the whole read is
    // done.
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    // The stream replaces the children instead of adding to them; after a failed read the list
    // holds only those read so far.
    clearChildren();
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    int32_t count = 0;
    if ((r = span.read(count)) < 0) return r;
    // Checks the count against the bytes left before any child is created: 1000 children need at
    // least 4000 bytes. A count of zero or less reads no children.
    if (count >= 1 && span.need(uint64_t(count), kMinChildBytes) < 0) return kStreamBeyondLimit;
    for (int32_t i = 0; i < count; ++i) {
      if ((r = readChildRecord(in, span, storedCode == kTypeCode)) < 0) return r;
    }
    return int32_t(span.position() - offset);
  });
}

int32_t RolloutControl::readChildRecord(std::istream& in, QELbase::Span& span, bool renameOlder) {
  uint32_t code = 0;
  QELapi::Param* made = nullptr;
  int32_t r = QELcontrols::readCodeAndCreate(span, &code, &made);
  // An unknown child class makes the whole stream invalid, since a record holds no length by which
  // it could be skipped.
  if (r < 0) return r == kStreamNoClass ? kStreamInvalid : r;
  QELbase::Owned<QELapi::Param> object(made);
  Control* child = Control::fromParam(made);
  if (!child) return kStreamInvalid;
  if ((r = QELcontrols::readBody(in, span, *child, code)) < 0) return r;
  if (renameOlder) {
    // Rollouts stored under 42 carry the older names of two controls.
    for (auto [older, newer] :
         {std::pair{"Cast Reflection", "Cast Reflections"}, std::pair{"Number of Views", "Num Views"}}) {
      if (child->keyLabel() != TLabelArg(older)) continue;
      child->setKey(newer);
      child->setCaption(newer);
    }
  }
  // The body is read and older names are replaced before this point, so a container sees the final
  // key. Ownership then passes to addChild.
  object.release();
  addChild(child);
  return r;
}
