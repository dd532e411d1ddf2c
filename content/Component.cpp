/*
 * Builds a placed item's component tree from its content, looks parameters up through it and
 * stores it in binary. Each node owns its children through m_children and only borrows its parent
 * and instance, so a child list that was copied or read must pass through bindChildren before
 * lookups can climb out of it. Lookups follow a path down through child(), then climb by m_parent
 * and end at the instance. Building works on copies of content lists, so the content is closed
 * again before the walk goes a level deeper.
 */
#include "content/Component.h"

#include <cmath>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "controls/Control.h"
#include "controls/StoredForm.h"
#include "render/ColorTransform.h"

namespace {

constexpr const char* kMeshesRoot = "/object data/meshes";

// Frees a name array that getNames handed out.
struct NameArray {
  const TLabel** names = nullptr;
  int32_t count = 0;
  explicit NameArray(const QELapi::ParamList& list) { count = list.getNames(&names); }
  // Only the array is released, not the labels it points to. Users declare the list before this
  // object, so the list is destroyed after it.
  ~NameArray() { QELbase::release(names); }
  NameArray(const NameArray&) = delete;
  NameArray& operator=(const NameArray&) = delete;
};

}  // namespace

Component::Component() { reset(); }

// Points at the parent but does not enter itself in the parent's list; the caller does that with
// addChild. Under a parent with path "/body", the name "arm" gives "/body/arm".
Component::Component(Instance* instance, TLabelArg name, Component* parent) : Component() {
  setInstance(instance);
  m_parent = parent;
  if (parent) m_path = parent->m_path;
  m_path.append("/");
  m_path.append(name);
  m_meshPending = 1;
  // m_parent is already set, so this marks every ancestor as well as the new node.
  markChanged();
}

// The copy starts without a parent, and copyFrom does not take one over; whoever puts it into a
// tree must set it.
Component::Component(const Component& other) : QELapi::Param(other), TransformContainer() {
  reset();
  copyFrom(other);
}

Component::~Component() { dropCard(); }

void Component::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

const TLabel& Component::typeName() const {
  static const TLabel name("Component");
  return name;
}

QELapi::Param* Component::clone() const { return QEL_COPY(*this); }

bool Component::readText(QELapi::Creator&) { return true; }

void Component::writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const { out << typeName(); }

Component* Component::fromParam(QELapi::Param* param) {
  return param && param->typeCode() == kTypeCode ? static_cast<Component*>(param) : nullptr;
}

void Component::reset() {
  m_instance = nullptr;
  m_parent = nullptr;
  m_meshPending = 0;
  m_changed = 0;
  m_firstVertex = -1;
  m_firstFace = -1;
  m_placedInto = 0;
  // The constructors get here after the member initializers have run, so m_card is null by then
  // and not a stray pointer.
  dropCard();
}

Component& Component::copyFrom(const Component& other) {
  if (&other == this) return *this;
  m_instance = other.m_instance;
  setPath(other.m_path);
  m_meshPending = other.m_meshPending;
  m_changed = other.m_changed;
  m_firstVertex = other.m_firstVertex;
  m_firstFace = other.m_firstFace;
  // The indices are copied, but the copy itself has not been placed into a render mesh as a whole.
  m_placedInto = 0;
  transformNames().copyFrom(other.transformNames());
  dropCard();
  m_children.copyFrom(other.m_children);
  // The children must point at this component and its instance, not at those of the source.
  bindChildren();
  return *this;
}

void Component::bindChildren() {
  for (Component* c : getChildren()) {
    c->setParent(this);
    c->setInstance(m_instance);
  }
}

void Component::setInstance(Instance* instance) {
  m_instance = instance;
  for (Component* c : getChildren()) c->setInstance(instance);
}

void Component::setPath(TLabelArg path) { m_path = TLabel(path); }

bool Component::addChild(TLabelArg name, QELapi::Param* child) {
  // The result tells whether the list took the child; buildBelow keeps ownership when it did not.
  return m_children.add(QELapi::TextRef(name), child, false);
}

Component::ComponentList Component::getChildren() {
  ComponentList out;
  for (const auto& entry : m_children.orderedEntries())
    if (Component* c = fromParam(const_cast<QELapi::Param*>(entry.param))) out.push_back(c);
  return out;
}

QELbase::Vector<const Component*> Component::getChildrenConst() const {
  QELbase::Vector<const Component*> out;
  for (const auto& entry : m_children.orderedEntries())
    if (const Component* c = fromParam(const_cast<QELapi::Param*>(entry.param))) out.push_back(c);
  return out;
}

Component* Component::child(const TLabel& name) const {
  return fromParam(const_cast<HashedParamList&>(m_children).getParamRef("", &name));
}

TLabelArg Component::pathName() const { return m_path.suffix(m_path.startsWith("/") ? 1 : 0); }

void Component::markChanged() {
  for (Component* c = this; c; c = c->m_parent) c->m_changed = 1;
}

// The caller owns the result. With the suffix "/body" the lookup goes to "/object
// data/meshes/body".
QELapi::ParamList* Component::contentList(TLabelArg suffix) {
  if (!m_instance) return nullptr;
  QELapi::ParamList* content = m_instance->openContentList();
  if (!content) return nullptr;
  QELbase::Owned<QELapi::Param> copy(content->getParam("%s%Ts", kMeshesRoot, &suffix));
  m_instance->closeContentList(false);
  // An entry that is not a list gives null here and is freed with copy; a list is handed on by the
  // release below.
  QELapi::ParamList* list = ParamList::asList(copy.get());
  if (list) copy.release();
  return list;
}

void Component::buildChildren() { buildBelow(0); }

void Component::buildBelow(int32_t depth) {
  // Clearing comes before any lookup, so a missing instance, content or list leaves the component
  // without children.
  m_children.clear();
  // The root has depth 0. A component at depth 64 is still made, but gets no children.
  if (depth >= kMaxDepth) return;
  // A root takes its path from the content: the first name other than "meshes" becomes its name,
  // so the names "meshes", "body" give the path "/body". Further names at this level are not
  // built.
  if (!m_parent) {
    QELbase::Owned<QELapi::ParamList> top(contentList(""));
    if (!top) return;
    const NameArray names(*top);
    const TLabel* first = nullptr;
    for (int32_t i = 0; i < names.count && !first; ++i)
      if (*names.names[i] != "meshes") first = names.names[i];
    if (!first) return;
    m_path = "/";
    m_path.append(*first);
  }
  QELbase::Owned<QELapi::ParamList> own(contentList(m_path));
  if (!own) return;
  const NameArray names(*own);
  for (int32_t i = 0; i < names.count; ++i) {
    if (*names.names[i] == "meshes") continue;
    QELbase::Owned<Component> made(QEL_NEW Component(m_instance, *names.names[i], this));
    made->buildBelow(depth + 1);
    // A child that the list refuses is destroyed by made, together with the subtree already built
    // below it.
    if (addChild(*names.names[i], made.get())) made.release();
  }
}

int32_t Component::getNumViews() {
  double v = 1.0;
  getReal("num views", true, &v);
  // NaN fails every comparison below and would reach roundToInt, so it is sorted out first.
  if (std::isnan(v)) return 1;
  const double t = std::trunc(v);
  // With 2.5, t is 2 and the rest 0.5, so the result is 3; with 2.4 it is 2.
  if (v - t >= 0.5) return roundToInt(t + 1.0);
  return v > 10000.0 ? 1 : roundToInt(t);
}

bool Component::isEnabled() {
  const QELapi::Param* p = getParamValue("enabled", true);
  if (!p || p->typeCode() != uint32_t(QELbase::kTypeInt)) return true;
  return static_cast<const QELapi::PrimP<int>*>(p)->get() != 0;
}

void Component::setParamLink(TLabelArg name, TLabelArg key) {
  TLabel first, rest;
  if (ParamList::splitPath(name, &first, &rest)) {
    // "arm/angle" links "angle" in the child "arm". Without such a child the link is dropped.
    if (Component* c = child(first)) c->setParamLink(rest, key);
    return;
  }
  bindName(name, key);
}

// A path is followed down first, and a missing child ends the search with null. The child still
// gets searchUp, so "arm/angle" can end at this component's own "angle" when "arm" has no control
// for it.
Control* Component::findControl(TLabelArg name, bool searchUp) {
  TLabel first, rest;
  if (ParamList::splitPath(name, &first, &rest)) {
    Component* c = child(first);
    return c ? c->findControl(rest, searchUp) : nullptr;
  }
  // A link whose key finds no control does not end the search; it goes on upwards.
  if (const TLabel* key = keyForName(name); key && m_instance) {
    if (Control* found = m_instance->getControlContainer().findByKey(*key)) return found;
  }
  if (!searchUp) return nullptr;
  if (m_parent) return m_parent->findControl(name, searchUp);
  return m_instance ? m_instance->findControl(name, searchUp) : nullptr;
}

// Takes the same route as findControl, so a change to the search order there belongs here too.
bool Component::mayFindNamesStarting(TLabelArg prefix, bool searchUp) {
  TLabel first, rest;
  if (ParamList::splitPath(prefix, &first, &rest)) {
    Component* c = child(first);
    return c && c->mayFindNamesStarting(rest, searchUp);
  }
  if (m_instance && mayBindNamesStarting(prefix)) return true;
  if (!searchUp) return false;
  if (m_parent) return m_parent->mayFindNamesStarting(prefix, searchUp);
  return m_instance && m_instance->mayFindNamesStarting(prefix, searchUp);
}

QELapi::Param* Component::getControlValue(TLabelArg key) {
  return m_instance ? m_instance->getControlValue(key) : nullptr;
}

void Component::parameterChanged(TLabelArg name) {
  TLabel first, rest;
  if (ParamList::splitPath(name, &first, &rest)) {
    if (Component* c = child(first)) c->parameterChanged(rest);
    return;
  }
  if (!m_instance || !Instance::isTransformParamName(name)) return;
  // While a pivot update runs, a transform change sets the flag only if the control "update on
  // pivot change" holds a nonzero int; a missing control or another type counts as off.
  if (m_instance->isPivotUpdateRunning()) {
    Control* update = findControl("update on pivot change", true);
    const QELapi::Param* v = update ? update->getValue() : nullptr;
    if (!v || v->typeCode() != uint32_t(QELbase::kTypeInt) ||
        static_cast<const QELapi::PrimP<int>*>(v)->get() == 0)
      return;
  }
  m_instance->setChangedFlag(true);
}

// The result so far is the argument of compose, and the product is written back for the next
// level. The last part of the path is a parameter name: for "arm/angle" this component and "arm"
// contribute.
void Component::collectColorTransform(TLabelArg path, bool back, ColorTransform* transform) {
  QELbase::Owned<ColorTransform> own(getColorTransform(back, transform->count()));
  own->compose(*transform);
  transform->assign(*own);
  TLabel first, rest;
  if (!ParamList::splitPath(path, &first, &rest)) return;
  if (Component* c = child(first)) c->collectColorTransform(rest, back, transform);
}

bool Component::queryContent(int32_t kind) {
  if (!m_instance) return false;
  QELapi::ParamList* content = m_instance->openContentList();
  if (!content) return false;
  bool found = false;
  {
    QELbase::Owned<QELapi::Param> copy(content->getParam("%s%Ts/%s", kMeshesRoot, &m_path, "meshes"));
    if (const QELapi::ParamList* variants = ParamList::asList(copy.get())) {
      const NameArray names(*variants);
      for (int32_t i = 0; i < names.count && !found; ++i)
        found = variants->exists("%Ts/%s", names.names[i], "mesh");
    }
  }
  // Closed before the children are asked, since each of them opens the content itself.
  m_instance->closeContentList(false);
  if (found) return true;
  for (Component* c : getChildren())
    if (c->queryContent(kind)) return true;
  return false;
}

int32_t Component::size() const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const int32_t parts[3] = {m_path.size(), transformNames().size(), m_children.size()};
    // The fixed fields take 4 + 4 + 1 + 1 = 10 bytes. The sum is 64 bits wide, so three large
    // parts cannot overflow it before the limit is checked.
    int64_t total = 10;
    for (int32_t part : parts) {
      // A negative part is an error code and is passed on unchanged.
      if (part < 0) return part;
      total += part;
    }
    return total > QELbase::kMaxStreamOffset ? int32_t(kStreamInvalid) : int32_t(total);
  });
}

// Fields must go out in the order in which fromStream reads them. After the first error the
// remaining writes are skipped and its code is returned.
int32_t Component::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int64_t at = offset;
    // An unset index of -1 is written as 0xFFFFFFFF and reads back as -1.
    int32_t r = QELcontrols::writeU32(out, &at, uint32_t(m_firstVertex));
    if (r >= 0) r = QELcontrols::writeU32(out, &at, uint32_t(m_firstFace));
    if (r >= 0) r = QELcontrols::writeU8(out, &at, m_meshPending);
    if (r >= 0) r = QELcontrols::writeU8(out, &at, m_changed);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_path);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, transformNames());
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_children);
    // Returns the bytes written, not the end position: from offset 100 to 122 gives 22.
    return r < 0 ? r : int32_t(at - offset);
  });
}

int32_t Component::fromStream(std::istream& in, int32_t offset, uint32_t) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    m_children.clear();
    m_placedInto = 0;
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    QELbase::Span span;
    int32_t r = QELcontrols::spanAt(in, offset, &span);
    if (r < 0) return r;
    // The minimum is 22 bytes, 10 fixed ones and 4 for each of the three records, so the four
    // reads below stay inside the span.
    if ((r = span.need(kMinBodySize)) < 0) return r;
    uint8_t pending = 0, changed = 0;
    span.read(m_firstVertex);
    span.read(m_firstFace);
    span.read(pending);
    span.read(changed);
    m_meshPending = pending;
    m_changed = changed;
    if ((r = QELcontrols::readLabel(in, span, m_path)) < 0) return r;
    if ((r = QELcontrols::readBody(in, span, transformNames(), HashedParamList::kTypeCode)) < 0) return r;
    if ((r = QELcontrols::readBody(in, span, m_children, HashedParamList::kTypeCode)) < 0) return r;
    // Runs only once everything was read; it gives the new children their parent and instance,
    // which the stream does not hold.
    bindChildren();
    return int32_t(span.position() - offset);
  });
}
