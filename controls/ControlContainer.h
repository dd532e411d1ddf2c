// ControlContainer: the parameter controls of one placed instance, or the
// merged controls of several instances edited together (type code 77).
//
// Controls are kept in registration order and indexed by key (every entry,
// children included), by identity number and by dialog item id; a key's
// entries are told apart by their identity numbers, and a control matches
// only an entry of its own key, also when its identity could not be
// computed. Each entry
// counts the sources (instances, lists, containers, stored forms) that hold
// it; a control is shown only when every source holds it. The container
// turns its controls' change brackets into notifications of its owner (every
// closed value change) and of its client (once, when the outermost value
// change closes, with the changed keys in the order their brackets closed).
//
// Binary body at an offset, little-endian:
//   i32 count N | N x (u32 type code | the control's body)
// Stored code 12 is the older form: a plain list of control objects.
//
// The identity registry (process-wide) turns identity bytes into small
// numbers that stay the same for the whole run. Containers are used on the
// user-interface thread and lock nothing.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/HashTable.h"
#include "base/IdString.h"
#include "base/TLabel.h"
#include "controls/ControlServices.h"
#include "qel/ClientInstance.h"
#include "qel/ParamList.h"

class Control;

namespace QELbase {
class Span;
}

// Hosts destroy objects through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ControlContainer final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 77;
  static constexpr uint32_t kOlderListCode = 12;
  static constexpr int32_t kIndexBuckets = 1024;
  static constexpr int32_t kRegistryBuckets = 65536;

  // One registered control: owned, with the number of sources that hold it.
  struct Entry {
    Control* control;
    uint32_t count;
    bool ordered;  // registered without a parent
  };
  using ControlList = QELbase::Vector<Control*>;
  using OwnedControls = QELbase::Vector<QELbase::Owned<Control>>;

  ControlContainer();
  // Construction, then assign.
  ControlContainer(const ControlContainer& other);
  ControlContainer& operator=(const ControlContainer&) = delete;
  ~ControlContainer();

  // Slots 0 to 8 (QELapi::Param).
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Reads nothing.
  bool readText(QELapi::Creator& creator) override;
  // Controls read before a failure stay registered.
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  // The type name, unquoted.
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // Slot 9: a control's change bracket; the extra arguments follow the kind.
  virtual void changeBracket(Control* control, bool begin, uint32_t kind, va_list extra);
  // Slot 10: the control of the key's only entry; null for none or several.
  virtual Control* findByKey(TLabelArg key) const;
  // Slot 11.
  virtual Control* findByHostKey(const QELapi::TString* key) const;
  // Slots 12 and 13: new arrays (QELbase::release), null and 0 when empty.
  virtual Control** allControls(int32_t* count) const;
  virtual Control** sharedControls(int32_t* count) const;
  // Slot 14: every source holds the entry.
  virtual bool isEntryShared(const Entry& entry) const;
  // Slot 15: the key has one entry, it holds this control, and it is shared.
  virtual bool isShared(const Control* control) const;

  void assign(const ControlContainer& other);
  void clear();
  // Adds (or removes) one control by the matching rule; returns the control
  // the container holds, or null.
  Control* registerControl(Control* control, Control* parent, bool add, bool adopt, bool* shared);
  void registerId(uint32_t id, Control* control);
  Control* findById(uint32_t id) const;
  void attachDialog(bool add, QELcontrols::AttachedDialog* dialog);
  void enableNotifications(bool on) { m_notificationLevel += on ? 1 : -1; }
  int32_t notificationLevel() const { return m_notificationLevel; }
  void addFrom(const ControlContainer& other, bool add);
  void addFromParamList(QELapi::ParamList& list, bool add);
  void addFromDescriptions(QELapi::ParamList& list, bool add);
  // The controls that addFromParamList (controlsOf) and addFromDescriptions
  // (describedControls) register, read with the same calls in the same
  // order, not yet registered.
  static OwnedControls controlsOf(QELapi::ParamList& list);
  static OwnedControls describedControls(QELapi::ParamList& list);
  // One more source (or one less), holding the controls: each is adopted
  // in order.
  void addControls(OwnedControls& controls, bool add);
  // Keys with more than one entry, in key-index order: a new array of
  // borrowed strings, null and 0 when none.
  const TLabel** getNonUniqueNames(int32_t* count) const;

  void setClient(QELapi::ClientInstance* client) { m_client = client; }
  QELapi::ClientInstance* client() const { return m_client; }
  void setOwner(QELcontrols::ControlOwner* owner) { m_owner = owner; }
  QELcontrols::ControlOwner* owner() const { return m_owner; }
  int32_t sourceCount() const { return m_sources; }
  int32_t entryCount() const { return int32_t(m_ordered.size()); }
  const QELbase::Vector<Entry*>& orderedEntries() const { return m_ordered; }
  // The entry that holds the control, or null.
  const Entry* entryOf(const Control* control) const;

  // The key index's rule: a control matches only entries whose key this
  // finds equal to its own (the whole texts, across encodings).
  static bool sameKey(const TLabel& probe, const TLabel& key);

  // The identity registry: start-up (true) makes it, shut-down (false)
  // deletes it. identityNumber makes it too when called first.
  static void initIdentityRegistry(bool start);
  static uint32_t identityNumber(const QELbase::IdString& identity);

 private:
  struct KeyList {
    QELbase::Vector<Entry*> entries;
  };
  using KeyIndex = QELbase::Hashtable<TLabel, KeyList>;
  using IdIndex = QELbase::Hashtable<int32_t, Control>;
  using IdentityIndex = QELbase::Hashtable<int32_t, Entry>;

  Entry* findIdentity(const KeyList& list, uint32_t identity) const;
  void indexIdentity(Entry* entry);
  Entry* makeEntry(Control* control, Control* parent, bool adopt, KeyList& list);
  void removeEntry(Entry* entry, KeyList& list);
  void dropIndexes();
  void endValueChange(Control* control);
  int32_t readOlderList(std::istream& in, int32_t offset);
  int32_t readControl(std::istream& in, QELbase::Span& span);

  QELapi::ClientInstance* m_client = nullptr;
  QELcontrols::ControlOwner* m_owner = nullptr;
  int32_t m_notificationLevel = 1;
  int32_t m_sources = 0;
  uint32_t m_openKind = 0;
  QELbase::Vector<Entry*> m_ordered;
  // Every entry, children included, in registration order.
  QELbase::Vector<Entry*> m_entries;
  KeyIndex m_keys;
  IdIndex* m_ids = nullptr;
  // Made when a key first gets a second entry; from then on it holds every
  // entry under its identity number.
  IdentityIndex* m_identities = nullptr;
  QELbase::Vector<QELcontrols::AttachedDialog*> m_dialogs;
  int32_t m_valueDepth = 0;
  // Keys of the controls whose value changed inside the outermost bracket.
  QELbase::Vector<TLabel> m_changed;
};

#pragma GCC diagnostic pop
