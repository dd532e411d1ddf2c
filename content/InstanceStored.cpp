// Instance: the binary form that hosts keep in their scenes.
#include "base/BinaryIO.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "controls/StoredForm.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamList.h"

int32_t Instance::size() const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    const int32_t parts[4] = {m_id.size(), m_name.size(), m_controls.size(), transformNames().size()};
    // The fixed part is 13 bytes: the flag byte and the three type codes, before the tree, the
    // controls and the transform names. It must change together with toStream.
    int64_t total = 1 + 4 + 4 + 4;
    for (int32_t part : parts) {
      // A negative part is an error code, handed on instead of being added.
      if (part < 0) return part;
      total += part;
    }
    if (m_root) {
      const int32_t tree = m_root->size();
      if (tree < 0) return tree;
      total += tree;
    }
    // The sum is kept in 64 bits, so parts that together pass the stream limit are reported as
    // invalid and do not wrap.
    return total > QELbase::kMaxStreamOffset ? int32_t(kStreamInvalid) : int32_t(total);
  });
}

int32_t Instance::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    // Each write moves this position on. The first negative result skips all later writes and is
    // returned; otherwise the result is the number of bytes written.
    int64_t at = offset;
    int32_t r = QELcontrols::writeBody(out, &at, m_id);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_name);
    if (r >= 0) r = QELcontrols::writeU8(out, &at, m_stored ? 1 : 0);
    // Code 0 stands for an instance without a tree, and no body follows it.
    if (r >= 0) r = QELcontrols::writeU32(out, &at, m_root ? Component::kTypeCode : 0u);
    if (r >= 0 && m_root) r = QELcontrols::writeBody(out, &at, *m_root);
    if (r >= 0) r = QELcontrols::writeU32(out, &at, ControlContainer::kTypeCode);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, m_controls);
    if (r >= 0) r = QELcontrols::writeU32(out, &at, HashedParamList::kTypeCode);
    if (r >= 0) r = QELcontrols::writeBody(out, &at, transformNames());
    return r < 0 ? r : int32_t(at - offset);
  });
}

// A stored instance names its content file: when the content table does not
// know the file yet, identifying it may teach it. An instance still without
// a path waits for a connection and is reported as not found.
void Instance::locateStored() {
  // Held only so that the new identifier is freed on return; the path is asked for again below,
  // since identifying the file may have changed the answer.
  QELbase::Owned<QELapi::ID> identified;
  if (getContentPath()->length() == 0 && m_name.length() > 0) identified.reset(identifyContentFile(m_name));
  const TLabel path(*getContentPath());
  if (path.length() > 0) m_name = path;
  if (!m_host) return;
  if (path.length() == 0) m_host->registerInstance(this);
  // An instance that has a path to a missing file is tracked but not registered; one without a
  // path is both.
  if (path.length() == 0 || !TLabel::fileExists(path)) m_host->trackInstanceName(this, m_name);
}

int32_t Instance::readBody(std::istream& in, int32_t offset, uint32_t typeCode) {
  restructured();
  QELbase::Span span;
  int32_t r = QELcontrols::spanAt(in, offset, &span);
  if (r < 0) return r;
  if ((r = QELcontrols::readBody(in, span, m_id, QELbase::IdString::kTypeCode)) < 0) return r;
  // The two older forms carry no name, so m_name keeps its value unless locateStored finds a path.
  if (typeCode != kOldestCode && typeCode != kOlderCode) {
    if ((r = QELcontrols::readLabel(in, span, m_name)) < 0) return r;
  }
  locateStored();
  uint8_t flags = 0;
  if ((r = span.read(flags)) < 0) return r;
  m_stored = flags & 1;
  QELbase::destroy(m_root);
  // Nulled before the next read, which may fail and return, so that no pointer to the destroyed
  // tree is left behind.
  m_root = nullptr;
  uint32_t code = 0;
  if ((r = span.read(code)) < 0) return r;
  if (code == Component::kTypeCode) {
    // The member owns the tree before its body is read, so a failed read does not leak it.
    m_root = QEL_NEW Component();
    if ((r = QELcontrols::readBody(in, span, *m_root, code)) < 0) return r;
    m_root->setInstance(this);
  } else if (code != 0) {
    return kStreamInvalid;
  }
  // The oldest form has no type codes before the controls and the transform names; both are then
  // read as hashed lists.
  uint32_t containerCode = HashedParamList::kTypeCode, mapCode = HashedParamList::kTypeCode;
  if (typeCode != kOldestCode) {
    if ((r = span.read(containerCode)) < 0) return r;
    if (containerCode != ControlContainer::kTypeCode && containerCode != ControlContainer::kOlderListCode)
      return kStreamInvalid;
  }
  if ((r = QELcontrols::readBody(in, span, m_controls, containerCode)) < 0) return r;
  if (typeCode != kOldestCode) {
    if ((r = span.read(mapCode)) < 0) return r;
    if (mapCode != HashedParamList::kTypeCode) return kStreamInvalid;
  }
  transformNames().clear();
  if ((r = QELcontrols::readBody(in, span, transformNames(), mapCode)) < 0) return r;
  // The count of bytes consumed from offset, the counterpart of what toStream returns.
  return int32_t(span.position() - offset);
}

int32_t Instance::fromStream(std::istream& in, int32_t offset, uint32_t typeCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    m_queries = 0;
    m_contentType = 0;
    // Stays alive for the whole read, nested reads included; a refusal returns before the tree,
    // name or controls are touched.
    const ParamList::ReadLevel level;
    if (!level.allowed()) return kStreamInvalid;
    return readBody(in, offset, typeCode);
  });
}
