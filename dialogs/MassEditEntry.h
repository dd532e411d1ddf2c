// One placed instance in the mass-edit dialog: the instance, the texts of
// its row, its row and selection, and a working copy that collects every
// edit. Nothing touches the instance before commitAll writes the working
// copies back. Also the table of the control keys that the dialog's flag
// columns show, and the copy of one control's value into another.
//
// Nothing here needs a window, so the logic is tested on its own.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ID.h"

class Control;
class Instance;
namespace QELapi {
class Param;
}
class Units;

namespace QELdialogs {

class MassEditEntry : public QELbase::Allocated {
 public:
  // The list columns that show flag keys.
  static constexpr int32_t kFirstFlagColumn = 2;
  static constexpr int32_t kLastFlagColumn = 9;

  // The instance is the library's own and outlives the entry.
  explicit MassEditEntry(Instance* instance);
  MassEditEntry(const MassEditEntry&) = delete;
  MassEditEntry& operator=(const MassEditEntry&) = delete;
  virtual ~MassEditEntry();

  // Made from the instance on first need; std::bad_alloc when it cannot be.
  Instance* getWorkingCopy();
  // The working copy when it exists, else the instance; makes no copy.
  Instance* getEditTarget() const;
  // Name, category and content type, from the host's client and the edit
  // target's "/metadata".
  void refreshNames();
  // The working copy switches to the content, which then names the entry.
  void switchContent(const QELapi::ID& id);

  // Writes every entry back into its instance, all or nothing: when any
  // write fails, each instance already written gets its earlier state back
  // and the result is false. The hosts' selections are set only once every
  // write has succeeded.
  static bool commitAll(MassEditEntry* const* entries, int32_t count);

  // The cell text of a flag column (2 to 9) for the edit target, with the
  // dialog's units; "--" for a value that cannot be read.
  TLabel cellText(int32_t column, const Units& units) const;

  // The flag column that shows the key (exact, case-sensitive), else -1.
  static int32_t columnForKey(TLabelArg key);
  // The key that a flag column shows, null outside 2 to 9.
  static const char* keyForColumn(int32_t column);
  // Copies between two controls of one key: a filter as a whole (the target
  // keeps its container), any other through the enabled-only setter.
  static void copyControlValue(Control* target, const Control* source);
  // The integer value of the edit target's control with the key.
  bool readInteger(const char* key, int32_t* value) const;

  Instance* instance() const { return m_instance; }
  const TLabel& name() const { return m_name; }
  const TLabel& categoryName() const { return m_categoryName; }
  uint32_t contentType() const { return m_contentType; }
  bool isContentSwitched() const { return m_contentSwitched != 0; }
  int32_t row = -1;
  uint8_t selected = 0;

 private:
  // Writes the working copy into the instance; may throw midway.
  void writeBack();
  // The instance takes the backup's state again; the host hears that
  // anything may have changed.
  static void restore(Instance& instance, const QELapi::Param* backup);
  void readMetadata(Instance& target);
  bool readReal(const char* key, double* value) const;

  Instance* m_instance;
  Instance* m_workingCopy = nullptr;
  TLabel m_name;
  TLabel m_categoryName;
  uint32_t m_contentType = 0;
  uint8_t m_contentSwitched = 0;
};

}  // namespace QELdialogs
