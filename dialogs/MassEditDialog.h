// The modal dialog in which a user edits many placed instances at once: one
// row per instance with its name and eight flag columns, content-type
// filters, two sort orders, selection commands, and a panel per edit mode
// beside the list. Every edit goes into the working copies of the selected
// entries; OK writes all of them back (all or nothing), Cancel drops them.
//
// The dialog is the client of the merged instance that the parameters panel
// shows: every closed change of a merged control reaches applyControlChange
// through the controls' registry of mass-edit clients, and is repeated on
// every selected entry.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdarg>
#include <cstdint>

#include "base/Allocation.h"
#include "controls/ControlServices.h"
#include "dialogs/MassEditEntry.h"
#include "dialogs/UnitsDialog.h"
#include "qel/ClientInstance.h"

class Control;
class Instance;

namespace QELdialogs {

class MassEditDialog final : public QELapi::ClientInstance,
                             public UnitsDialog,
                             public QELcontrols::MassEditClient {
 public:
  using Entry = MassEditEntry;

  static constexpr int32_t kResource = 103;
  enum ItemId : int32_t {
    kList = 1006,
    kPanelArea = 1007,
    kSwitchContent = 1008,
    kAlphabetical = 1009,
    kCategory = 1010,
    kAll = 1011,
    kNone = 1012,
    kInvert = 1013,
    kShow35D = 1014,
    kShow3D = 1015,
    kShow25D = 1016,
    kShow2D = 1017,
    kLogo = 1018,
    kEditControls = 1019,
    kShow3DPlus = 1072,
    kCountBox = 1145,
  };
  enum Mode : uint32_t {
    kModeNone = 0,
    kModeKey = 1,
    kModeFrame = 2,
    kModeHeight = 3,
    kModeSelfIllum = 4,
    kModeSelection = 5,
    kModeParameters = 6,
  };
  static constexpr int32_t kContentTypes = 5;

  // A panel of one edit mode, a child dialog over item 1007. Deleting it
  // destroys its window; a panel that handles WM_DESTROY ends its window in
  // its own destructor, while its members still exist.
  class SubDlg : public QELwin::BaseWindow {
   public:
    explicit SubDlg(int32_t resource) : m_resource(resource) {}
    void getTemplate(int32_t* resourceId, QELwin::TemplateBytes*) override { *resourceId = m_resource; }
    MassEditDialog* owner = nullptr;

   private:
    int32_t m_resource;
  };

  // One entry per instance, in list order; each must be the library's own.
  MassEditDialog(const Units* units, Instance* const* instances, int32_t count);
  ~MassEditDialog() override;

  // QELapi::ClientInstance: the dialog answers as a neutral client.
  void destroy(uint32_t flags) override;
  int32_t reserved1() override { return 0; }
  QELapi::TextRef* getName(QELapi::TextRef* out) override;
  void queryPivot(double, double, double, double*, double*) override {}
  int32_t getTime() override { return 0; }
  bool isSelected() override { return false; }
  void parametersChanged(bool, const QELapi::TString* const*, int32_t) override {}
  void setSelected(bool) override {}

  // BaseWindow.
  void getTemplate(int32_t* resourceId, QELwin::TemplateBytes* bytes) override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // QELcontrols::MassEditClient: a closed change of a merged control.
  void applyControlChange(Control* control, int32_t zero, uint32_t kind, va_list extra) override;

  void setMode(uint32_t mode);

  // Propagation to the selected entries, in list order; a column of 0 or
  // more is refreshed in each changed row.
  void applyValue(TLabelArg key, const Control* source, int32_t column);
  void applySetValue(TLabelArg key, const QELapi::Param* value, int32_t column);
  void applyScale(TLabelArg key, double factor, int32_t column);
  void applyRandom(TLabelArg key, int32_t column);
  void applyRandomInRange(TLabelArg key, double low, double high, int32_t column);
  void applyRandomFromList(TLabelArg key, const TLabel* texts, int32_t count, int32_t column);

  void updateColumn(Entry* entry, int32_t column);
  void fillList();
  void sortEntries(bool byCategory);
  // The merged instance of the selected entries, owned by the caller.
  Instance* buildMergedInstance();
  void switchContentOfSelected(Instance* chosen);
  // Writes every entry back, all or nothing; false after a failure.
  bool commit();

  static int32_t columnForKey(TLabelArg key) { return Entry::columnForKey(key); }
  static void copyControlValue(Control* target, const Control* source) { Entry::copyControlValue(target, source); }
  // Name order: an empty name first, then the text before the trailing
  // number without regard to case, then the number.
  static int32_t compareNames(const TLabel& a, const TLabel& b);

  int32_t entryCount() const { return int32_t(m_entries.size()); }
  Entry* entry(int32_t index) const { return m_entries[size_t(index)]; }
  Entry* currentEntry() const { return m_currentEntry; }
  Instance* mergedInstance() const { return m_mergedInstance; }
  void setMergedInstance(Instance* merged) { m_mergedInstance = merged; }
  uint32_t mode() const { return m_mode; }
  SubDlg* panel() const { return m_panel; }
  HWND listView() const { return m_listView; }
  bool isTypeShown(uint32_t contentType) const;

 private:
  // Visits the selected entries with the entry's control of the key.
  template <class Visit>
  void forEachSelectedControl(TLabelArg key, int32_t column, Visit&& visit);
  void propagate(const Control& control, uint32_t kind, va_list extra);
  // The random kinds: the current entry takes the merged control's value.
  bool takeMergedValue(Entry* entry, Control* control, TLabelArg key);
  SubDlg* makePanel(uint32_t mode);
  void initDialog(HWND hwnd);
  void insertColumns();
  void loadHeaderImages();
  LRESULT handleNotify(const NMHDR* header);
  INT_PTR handleCommand(int32_t id);
  void handleClick(const NMITEMACTIVATE& click);
  void activateItem(const NMITEMACTIVATE& activation);
  void activateFilter();
  void changeSelection(int32_t id);
  void toggleContentType(int32_t id);
  void showCount();
  void accept();
  void selectRow(int32_t row, bool select);
  Entry* entryOfRow(int32_t row) const;

  QELbase::Vector<Entry*> m_entries;
  Entry* m_currentEntry = nullptr;
  Instance* m_mergedInstance = nullptr;
  HWND m_listView = nullptr;
  HIMAGELIST m_headerImages = nullptr;
  SubDlg* m_panel = nullptr;
  uint32_t m_mode = kModeNone;
  uint8_t m_selectionChangeAllowed = 0;
  uint8_t m_showType[kContentTypes] = {1, 1, 1, 1, 1};
};

}  // namespace QELdialogs
