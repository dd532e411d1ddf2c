/*
 * Collects the edits of one placed instance in a clone and writes them back when the dialog is
 * accepted. Reads go through getEditTarget, which gives the clone once there is one, so names and
 * cells show pending edits. getWorkingCopy makes that clone on first need, and an entry without
 * one is passed over by the write. commitAll first backs up each instance that has a clone, then
 * writes the entries in order, and puts the backups back if memory runs out. One key table,
 * indexed by column minus 2, serves the cell texts and the lookup of a key's column.
 */
#include "dialogs/MassEditEntry.h"

#include <new>

#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "controls/ControlContainer.h"
#include "controls/FilterControl.h"
#include "controls/Units.h"
#include "paramtree/ParamList.h"

namespace QELdialogs {

namespace {

// Column 2 first.
constexpr const char* kFlagKeys[] = {"Cast Reflections", "Jitter",        "Billboard",         "Cast Shadows",
                                     "Height",           "Self Illumination", "Cycle Start Frame", "Apply Filter Effects"};
// Letters of columns 2 to 5, indexed like kFlagKeys, so the first four keys and these four letters
// must stay in the same order.
constexpr const char* kFlagLetters[] = {"R", "J", "B", "S"};

// Null passes through, so a key without a control ends as a failed read in primOf.
const QELapi::Param* valueOf(const Control* control) { return control ? control->getValue() : nullptr; }

// The type code is checked before the cast. On a mismatch the output keeps what the caller put
// there.
template <class T>
bool primOf(const QELapi::Param* value, T* out) {
  if (!value || value->typeCode() != PrimParam<T>::kTypeCode) return false;
  *out = static_cast<const PrimParam<T>*>(value)->get();
  return true;
}

// A string entry of the metadata list as a copy, else nothing.
bool stringEntry(const QELapi::ParamList& metadata, const char* name, TLabel* out) {
  // The parameter is freed when this function returns, so its text is copied out instead of
  // pointed to.
  const QELbase::Owned<QELapi::Param> entry(metadata.getParam(name));
  if (!entry || entry->typeCode() != TLabel::kTypeCode) return false;
  *out = static_cast<const TLabel&>(*entry);
  return true;
}

// Null both for a null control and for a control of another type, so callers need a single test.
FilterControl* filterOf(Control* control) {
  return control && control->typeCode() == FilterControl::kTypeCode ? static_cast<FilterControl*>(control) : nullptr;
}

}  // namespace

// The row starts with the host's own selection state; an instance without a client starts
// unselected.
MassEditEntry::MassEditEntry(Instance* instance) : m_instance(instance) {
  if (QELapi::ClientInstance* client = instance->getClientInstance()) selected = client->isSelected() ? 1 : 0;
  refreshNames();
}

// The clone belongs to the entry and dies with it; m_instance does not and is left alone.
MassEditEntry::~MassEditEntry() { QELbase::destroy(m_workingCopy); }

Instance* MassEditEntry::getWorkingCopy() {
  if (!m_workingCopy) m_workingCopy = static_cast<Instance*>(m_instance->clone());
  // A null clone becomes an exception, so callers can use the result without a test.
  if (!m_workingCopy) throw std::bad_alloc();
  return m_workingCopy;
}

Instance* MassEditEntry::getEditTarget() const { return m_workingCopy ? m_workingCopy : m_instance; }

void MassEditEntry::refreshNames() {
  m_categoryName = "";
  // A null text marks the name as not found yet. The client is asked first, then "contentName" in
  // the metadata, and what is still null at the end becomes an empty string.
  m_name = TLabel();
  m_contentType = 0;
  QELapi::ClientInstance* client = m_instance->getClientInstance();
  // After a content switch the client is not asked, so the new content's metadata supplies the
  // name.
  if (!m_contentSwitched && client) {
    QELapi::TextRef ref;
    const QELapi::TextRef* given = client->getName(&ref);
    if (given && given->text) m_name = static_cast<const TLabel&>(TLabelArg(*given));
  }
  readMetadata(*getEditTarget());
  if (!m_name.data()) m_name = "";
}

void MassEditEntry::readMetadata(Instance& target) {
  QELapi::ParamList* content = target.openContentList();
  // Declared before the null test, so the list is closed on every way out. The parameters read
  // below are declared later and are therefore freed before the list closes.
  struct Closer {
    Instance& instance;
    ~Closer() { instance.closeContentList(false); }
  } closer{target};
  if (!content) return;
  const QELbase::Owned<QELapi::Param> entry(content->getParam("/metadata"));
  const QELapi::ParamList* metadata = ::ParamList::asList(entry.get());
  // Without metadata the empty category and the content type 0 set by refreshNames stand.
  if (!metadata) return;
  stringEntry(*metadata, "categoryName", &m_categoryName);
  // A name from the client takes precedence over the one in the content.
  if (!m_name.data()) stringEntry(*metadata, "contentName", &m_name);
  const QELbase::Owned<QELapi::Param> type(metadata->getParam("content type"));
  int32_t contentType = 0;
  m_contentType = primOf(type.get(), &contentType) ? uint32_t(contentType) : 0;
}

void MassEditEntry::switchContent(const QELapi::ID& id) {
  // Comes first because it can throw, in which case the flag is still unset. The flag in turn must
  // be set before refreshNames, which tests it.
  Instance* copy = getWorkingCopy();
  m_contentSwitched = 1;
  copy->setContent(&id);
  refreshNames();
}

// Writing back.

void MassEditEntry::writeBack() {
  // No clone means that nothing was edited.
  if (!m_workingCopy) return;
  QELapi::ClientInstance* client = m_instance->getClientInstance();
  // Controls of different contents cannot be paired by position, so a switched entry is copied as
  // a whole and the client is told that anything may have changed.
  if (m_contentSwitched) {
    m_instance->copyFrom(*m_workingCopy);
    if (client) client->parametersChanged(true, nullptr, 0);
    return;
  }
  int32_t countA = 0;
  int32_t countB = 0;
  Control** a = m_instance->getControlContainer().allControls(&countA);
  // Frees the array even when copying a control throws.
  struct Release {
    Control** array;
    ~Release() { QELbase::release(array); }
  } releaseA{a};
  Control** b = m_workingCopy->getControlContainer().allControls(&countB);
  const Release releaseB{b};
  // The working copy is a clone, so both hold the same controls in order.
  const int32_t count = countA < countB ? countA : countB;
  for (int32_t i = 0; i < count; ++i) {
    // Filters are copied without a comparison; another control is written only when its value
    // differs. If just the height was edited, the remaining non-filter controls are not touched.
    const bool filters = filterOf(a[i]) && filterOf(b[i]);
    if (filters || QELbase::Types::compare(a[i]->getValue(), b[i]->getValue()) != 0) copyControlValue(a[i], b[i]);
  }
}

bool MassEditEntry::commitAll(MassEditEntry* const* entries, int32_t count) {
  // The earlier state of every instance that will be written, taken before
  // the first write, so that a failure can put all of them back.
  QELbase::Vector<QELapi::Param*> backups;
  struct Release {
    QELbase::Vector<QELapi::Param*>& list;
    ~Release() {
      for (QELapi::Param* backup : list) QELbase::destroy(backup);
    }
  } release{backups};
  // Stays -1 while the backups are made, so a failure there restores nothing. After that it is the
  // index of the entry being written: if entry 1 of 3 fails, entries 1 and 0 are restored and
  // entry 2 was never touched.
  int32_t written = -1;
  try {
    backups.assign(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
      // The backup stays null for an entry without a clone, and restore skips it.
      if (!entries[i]->m_workingCopy) continue;
      backups[size_t(i)] = entries[i]->m_instance->clone();
      if (!backups[size_t(i)]) throw std::bad_alloc();
    }
    for (written = 0; written < count; ++written) entries[written]->writeBack();
  } catch (const std::bad_alloc&) {
    // The entry that failed too, and backwards, so that an instance listed
    // twice ends as it began.
    for (int32_t i = written; i >= 0; --i) restore(*entries[i]->m_instance, backups[size_t(i)]);
    if (QELbase::errorLog) {
      // Adding the message may itself run out of memory, which must not replace the false result.
      QELbase::noThrow([] { QELbase::errorLog->add("MassEditDialog: out of memory, no instance was changed"); });
    }
    return false;
  }
  // Covers entries without a clone too, since the selection is kept apart from the edits.
  for (int32_t i = 0; i < count; ++i) {
    if (QELapi::ClientInstance* client = entries[i]->m_instance->getClientInstance())
      client->setSelected(entries[i]->selected != 0);
  }
  return true;
}

void MassEditEntry::restore(Instance& instance, const QELapi::Param* backup) {
  if (!backup) return;
  // An exception stays inside, so the loop in commitAll goes on to the remaining instances.
  QELbase::noThrow([&] {
    instance.copyFrom(*static_cast<const Instance*>(backup));
    if (QELapi::ClientInstance* client = instance.getClientInstance()) client->parametersChanged(true, nullptr, 0);
  });
}

void MassEditEntry::copyControlValue(Control* target, const Control* source) {
  FilterControl* targetFilter = filterOf(target);
  const FilterControl* sourceFilter = filterOf(const_cast<Control*>(source));
  if (targetFilter && sourceFilter) {
    // Read before assign and set again after it, so that the target cannot be left pointing at the
    // source's container, which in writeBack dies with the clone.
    ControlContainer* container = target->container();
    targetFilter->assign(*sourceFilter);
    target->setContainer(container);
    return;
  }
  if (target && source) target->setValueIfEnabled(source->getValue());
}

// The flag-key table.

int32_t MassEditEntry::columnForKey(TLabelArg key) {
  // "Height" is at index 4 of the table and so gives column 6.
  for (int32_t column = kFirstFlagColumn; column <= kLastFlagColumn; ++column) {
    if (TLabel::compareText(key, kFlagKeys[column - kFirstFlagColumn]) == 0) return column;
  }
  return -1;
}

const char* MassEditEntry::keyForColumn(int32_t column) {
  if (column < kFirstFlagColumn || column > kLastFlagColumn) return nullptr;
  return kFlagKeys[column - kFirstFlagColumn];
}

bool MassEditEntry::readInteger(const char* key, int32_t* value) const {
  return primOf(valueOf(getEditTarget()->getControlContainer().findByKey(key)), value);
}

bool MassEditEntry::readReal(const char* key, double* value) const {
  return primOf(valueOf(getEditTarget()->getControlContainer().findByKey(key)), value);
}

TLabel MassEditEntry::cellText(int32_t column, const Units& units) const {
  const char* key = keyForColumn(column);
  // Stands whenever the control is missing or its value has another type.
  TLabel text("--");
  if (!key) return text;
  ControlContainer& controls = getEditTarget()->getControlContainer();
  int32_t number = 0;
  double real = 0.0;
  if (column <= 5) {
    if (readInteger(key, &number)) text = number != 0 ? kFlagLetters[column - kFirstFlagColumn] : "";
  } else if (column == 6) {
    const Control* height = controls.findByKey(key);
    // Factor 1 applies only to a height whose control has units 1; other heights keep the "--".
    if (height && height->getUnits() == 1 && readReal(key, &real)) text.format("%.2f", real * units.getFactor(1));
  } else if (column == 7) {
    // Stored as a fraction and shown as a percentage: 0.256 gives "25.6".
    if (readReal(key, &real)) text.format("%.1f", real * 100.0);
  } else if (column == 8) {
    if (readInteger(key, &number)) text.format("%d", number);
  } else if (const FilterControl* filter = filterOf(controls.findByKey(key))) {
    const char* name = filter->getFilterName();
    text = name && *name ? name : "None";
  }
  return text;
}

}  // namespace QELdialogs
