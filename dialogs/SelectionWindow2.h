// The window in which a user picks one content item, over a selection table
// of the content-client library that it fills from the content table and
// narrows with the current project. The window decides nothing about its
// surroundings: it asks its owners and tells them what happened through
// numbered selection queries. A selection state (source, category, name,
// identifier) carries a selection from one window to another; one lives on
// process-wide as the last selection.
//
// Everything runs on the window's thread, except the busy counting of
// client event 1; every other client event is re-posted to the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "base/TLabel.h"
#include "qel/ClsSelection.h"
#include "win/ComposedWindow.h"
#include "win/ControlImage.h"
#include "win/ControlItem.h"
#include "win/ControlItemContainer.h"
#include "win/ControlParam.h"

class QELapiInternal;

namespace QELdialogs {

// The one table of selection query codes; data follow as further arguments.
enum SelectionQuery : int32_t {
  kQuerySourceSelected = 1,
  kQuerySelectionChanged = 2,
  kQueryContentAdded = 3,             // TLabel* category, ContentKey*, TLabel* name, ID*
  kQueryContentRemoved = 4,           // as 3
  kQueryShowAboutButton = 5,          // uint8_t* out
  kQueryAboutRequested = 6,
  kQueryShowMessageCenter = 7,        // uint8_t* out
  kQueryMessageCenterRequested = 8,
  kQueryIsConnected = 9,              // uint8_t* out
  kQueryShowConfigureButton = 10,     // uint8_t* out
  kQueryConfigureRequested = 11,
  kQueryShowHelpButton = 12,          // uint8_t* out
  kQueryHelpRequested = 13,
  kQueryGetThumbnailPlacement = 14,   // uint32_t* x, y, width, height, uint8_t* maximised
  kQuerySetThumbnailPlacement = 15,   // int32_t x, y, width, height, int maximised
  kQueryGetTranslationsId = 16,       // TLabel* out
  kQueryGetThumbnailDialogName = 17,  // TLabel* out
  kQueryGetSelectionDialogName = 18,  // TLabel* out
};

// The bitmaps and icons the selection windows read from the module, set at
// library start-up.
struct SelectionResources {
  int32_t thumbnailsButton = 236;
  int32_t noSelection = 177;
  int32_t noPreview = 173;
  int32_t sideStrip = 232;
  int32_t connected = 225;
  int32_t notConnected = 230;
  int32_t cellFirst = 216;
  int32_t cellSecond = 217;
  int32_t thumbnailsIcon = 107;
};

class SelectionWindow2 : public QELwin::ComposedWindow, public QELcls::Callback, public QELwin::Callback {
 public:
  using ComposedWindow::operator new;
  using ComposedWindow::operator delete;
  // The window's own listeners, creation and events keep their names beside
  // those of the selection window.
  using ComposedWindow::create;
  using QELwin::CallbackList::isListener;
  using QELwin::CallbackList::notify;
  using QELwin::CallbackList::setListener;

  static constexpr UINT kClientEventMessage = WM_USER + 6;
  static constexpr int32_t kUpdateBegins = 6001;
  static constexpr int32_t kUpdateEnded = 6002;
  static constexpr uint8_t kStripRed = 0, kStripGreen = 34, kStripBlue = 102;

  // An owner of windows.
  class SWcallback {
   public:
    virtual ~SWcallback() = default;
    // Answers go through the pointers among the arguments; the result is ignored.
    virtual int64_t onSelectionQuery(SelectionWindow2* window, int32_t code, va_list args) = 0;
  };

  class SelectionState : public QELbase::Allocated {
   public:
    SelectionState() = default;
    SelectionState(const SelectionState& other);
    SelectionState& operator=(const SelectionState& other);
    virtual ~SelectionState();
    // A clone of the identifier, or none.
    void setId(const QELapi::ID* id);
    const QELapi::ID* getId() const { return m_id; }

    int32_t sourceKind = 1;
    int32_t projectIndex = 0;
    TLabel category{u""};
    TLabel name{u""};

   private:
    QELapi::ID* m_id = nullptr;
  };

  // A project row of a source list.
  class PIDparam : public QELwin::ControlParam {
   public:
    PIDparam(int32_t sourceKind, int32_t projectIndex) : kind(sourceKind), index(projectIndex) {}
    ControlParam* clone() const override { return QEL_NEW PIDparam(kind, index); }
    int32_t compare(const ControlParam* other) const override;
    // (1, 1) for no item or other user data.
    static void fromItem(QELwin::ControlItem* item, int32_t* kind, int32_t* index);

    int32_t kind;
    int32_t index;
  };

  // A content row; owns its key.
  class SIDparam : public QELwin::ControlParam {
   public:
    explicit SIDparam(QELcls::ContentKey* rowKey) : key(rowKey) {}
    SIDparam(const SIDparam&) = delete;
    SIDparam& operator=(const SIDparam&) = delete;
    ~SIDparam() override;
    ControlParam* clone() const override;
    int32_t compare(const ControlParam* other) const override;

    QELcls::ContentKey* key;
  };

  // The payload of a re-posted content event; a clone owns its copies.
  class CallbackContEntry : public QELwin::BaseWindow::CallbackObj {
   public:
    CallbackContEntry(TLabelArg categoryText, QELcls::ContentKey* rowKey, TLabelArg nameText, QELapi::ID* contentId,
                      bool owned);
    CallbackContEntry(const CallbackContEntry&) = delete;
    CallbackContEntry& operator=(const CallbackContEntry&) = delete;
    ~CallbackContEntry() override;
    CallbackObj* clone() const override;

    TLabel category;
    QELcls::ContentKey* key;
    TLabel name;
    QELapi::ID* id;

   private:
    bool m_owned;
  };

  class CallbackProjEntry : public QELwin::BaseWindow::CallbackObj {
   public:
    CallbackProjEntry(uint32_t sourceKind, uint32_t projectIndex) : kind(sourceKind), index(projectIndex) {}
    CallbackObj* clone() const override { return QEL_NEW CallbackProjEntry(kind, index); }

    uint32_t kind;
    uint32_t index;
  };

  // Style 0 classic list, 1 category tree, 2 thumbnail browser. None for
  // another style or when no selection table can be made.
  static SelectionWindow2* create(int32_t style, ClientRoot* root, ContentTable* content,
                                  QELcls::ProjectTable* projects, QELcls::SelectionTable* table, bool tableFlag);
  // Row order of the source, category and content lists.
  static int32_t compareRows(QELwin::ControlItem* a, QELwin::ControlItem* b, void* context);
  // The first item whose user data compares equal to data, or null.
  static QELwin::ControlItem* findItemByUserData(QELwin::ControlItemContainer& container,
                                                 const QELwin::ControlParam& data);

  // The process-wide last selection.
  static void captureLastSelection(SelectionWindow2* window);
  static void applyLastSelection(SelectionWindow2* window);
  static void clearLastSelection();
  static bool hasLastSelection();
  // Start does nothing; shut-down forgets the last selection.
  static void libraryStartup(bool start);
  static SelectionResources& resources();
  // What every owner answers alike, for every code but 1 and 2: the
  // control flags (5, 7, 10, 12) and the connection (9) as given, 11 stores
  // the last selection of the owner's window and opens the content
  // configuration over helpOwner (with an API object), 13 the help file over
  // helpOwner, 14 and 15 the thumbnail placement of the API
  // object (zeros without one), 16 to 18 the translation names.
  struct OwnerAnswers {
    SelectionWindow2* window;
    QELapiInternal* api;
    HWND helpOwner;
    bool showControls;
    bool connected;
  };
  static void answerOwnerQuery(const OwnerAnswers& owner, int32_t code, va_list args);
  // "qel.chm" in the folder of this module.
  static void openHelpFile(HWND owner);

  ~SelectionWindow2() override;

  virtual void rebuildSources(bool refresh) = 0;
  virtual void refresh();
  virtual void beginUpdate(int32_t count) { m_updateCount += count; }
  virtual void endUpdate(int32_t count);
  virtual bool isConnected() const { return m_connected; }
  virtual void setConnected(bool connected) { m_connected = connected; }
  // The identifier is the table's own, valid until the table changes.
  virtual void getSelection(TLabel* category, TLabel* name, const QELapi::ID** id) = 0;
  // 2 a content is selected, 1 only a category, 0 nothing.
  virtual int32_t getSelectionLevel() = 0;
  virtual void setSource(QELcls::ProjectTable* table, bool owned, bool rebuild);
  virtual void selectIndex(int32_t) {}
  virtual void followSelection(SelectionState* state) = 0;
  virtual void updatePreview(const QELapi::ID* id) = 0;
  virtual void onClientEvent(void* source, int32_t code, void* data) = 0;

  // QELcls::Callback: the client does not own its listeners.
  void destroy(uint32_t) override {}
  void notify(void* source, int32_t code, void* data) override { onClientEvent(source, code, data); }

  QELcls::ProjectTable* getSource(int32_t kind) const;
  QELcls::Project* getCurrentProject() const;
  void selectSource(int32_t kind, int32_t index, bool refresh);
  void setSelectionState(const SelectionState* state);
  SelectionState* captureSelectionState();
  void setExtraFilter(QELcls::Project* filter);
  void setListener(SWcallback* listener, bool add);
  bool isListener(const SWcallback* listener) const;
  void notifyListeners(SelectionWindow2* window, int32_t code, ...);
  void notifyListenersV(SelectionWindow2* window, int32_t code, va_list args);
  void onClientBusy(bool begin);
  // Either bitmap pointer may be null; the caller owns what it gets.
  void getPreviewBitmaps(int32_t level, const QELapi::ID* id, HBITMAP* preview, HBITMAP* side, COLORREF* colour);
  // The pictures of a level (1 a category, 2 a content) in a window's
  // preview, side picture and colour strip; a missing preview keeps the last.
  void showPreview(int32_t level, const QELapi::ID* id, QELwin::ControlImage& preview, QELwin::ControlImage& side,
                   QELwin::ControlImage& colour);
  // Once the last update ends, the side picture and colour strip repaint.
  void redrawAfterUpdate(QELwin::ControlImage& side, QELwin::ControlImage& colour) const;
  // While an update runs, a window answers custom drawing only.
  bool heldDuringUpdate(UINT message, LPARAM lParam) const;
  void fitToParent();
  ClientRoot* getClientRoot() const { return m_root; }
  QELcls::SelectionTable* getSelectionTable() const { return m_table; }
  ContentTable* getContentTable() const { return m_content; }
  int32_t getSourceKind() const { return m_kind; }
  int32_t getProjectIndex() const { return m_index; }
  int32_t getUpdateCount() const { return m_updateCount; }
  int32_t getClientBusyCount() const { return m_busy.load(); }
  const SelectionState* getPendingState() const { return m_pending; }
  int32_t getAutoSelectLevel() const { return m_autoSelect; }
  // Above 0 while this window's listeners hear one of its queries.
  int32_t getNotificationDepth() const { return m_depth; }

 protected:
  SelectionWindow2(ClientRoot* root, ContentTable* content, QELcls::ProjectTable* projects,
                   QELcls::SelectionTable* table, bool tableFlag);
  // For the subclass's destructor, right after it closed the window.
  void detach();
  // The client event as message 1030 to the window (dropped while busy).
  void repostClientEvent(void* source, int32_t code, void* data);
  // 6001 and 6002 of message 1030.
  void onUpdateMessage(int32_t code);
  // The codes of message 1030 that every style handles alike over its
  // source list: refreshes, the project codes and 6001/6002. False for the
  // category and content codes, which are the style's own.
  bool handleSourceMessage(QELwin::ControlItemContainer& sources, int32_t code, LPARAM payload);
  // Selects the source of the list's selected row ((1, 1) for none) when it
  // differs from the current one.
  void syncSourceFromList(QELwin::ControlItemContainer& sources, bool refresh);
  // The list-filling rules: rows of source 0 then 1, the pending state's
  // source, query 2 at the end.
  void fillSourceRows(QELwin::ControlItemContainer& list);
  // Fills the emptied category list with the table's categories, sorted, and
  // gives the row to show: the pending state's category (the state is
  // forgotten when the list lacks it), else the first row.
  QELwin::ControlItem* fillCategoryRows(QELwin::ControlItemContainer& list);
  // The category list's part of events 1003 to 1005: a row added (and shown
  // when the window follows), renamed, or removed after the window moved on
  // to its neighbour (the next, else the previous; none when not following).
  template <class ShowCategory>
  void applyCategoryEvent(QELwin::ControlItemContainer& list, int32_t code, const TLabel& text, ShowCategory show) {
    const bool follow = m_autoSelect == -1 || m_autoSelect == 1;
    if (code == QELcls::kEventCategoryAdded) {
      QELwin::ControlItem* row = list.addItem(nullptr, text);
      if (row && follow) show(row);
      return;
    }
    QELwin::ControlItem* row = list.findItemByText(text, 0);
    if (!row) return;
    if (code == QELcls::kEventCategoryChanged) {
      list.setItemText(row, false, 0, text);
      return;
    }
    if (row->isSelected()) {
      QELwin::ControlItem* next = row->next(nullptr, 1);
      show(follow ? (next ? next : row->next(nullptr, -1)) : nullptr);
    }
    list.removeItem(row, true, false, false);
  }
  // Follows the other window's selection with the link to it cleared, so
  // that the other window does not hear an answer.
  void followWindow(SelectionWindow2* other, SelectionWindow2*& link);
  // The first selected item of the list, or null.
  static QELwin::ControlItem* selectedItemOf(QELwin::ControlItemContainer& list);
  // The source and category steps of following a state over a source list
  // and a category list: true when the window is not yet on the state's
  // source and category (it moved there, or the category is missing); the
  // content step that follows is the style's own.
  template <class SelectCategory>
  bool followSourceAndCategory(SelectionState* state, QELwin::ControlItemContainer& sources,
                               QELwin::ControlItemContainer& categories, SelectCategory selectCategory) {
    int32_t kind = 1;
    int32_t index = 1;
    PIDparam::fromItem(selectedItemOf(sources), &kind, &index);
    if (kind != state->sourceKind || index != state->projectIndex) {
      setPendingState(state);
      selectSource(state->sourceKind, state->projectIndex, true);
      forgetPendingState();
      return true;
    }
    QELwin::ControlItem* category = selectedItemOf(categories);
    if (category && category->getText(0) == TLabelArg(state->category)) return false;
    if (QELwin::ControlItem* item = categories.findItemByText(state->category, 0)) {
      setPendingState(state);
      selectCategory(item);
      forgetPendingState();
    }
    return true;
  }
  SelectionState* pendingState() const { return m_pending; }
  // Replaces the pending state by a copy of the state (none: forgets it).
  void setPendingState(const SelectionState* state);
  void forgetPendingState() { setPendingState(nullptr); }
  void setAutoSelectLevel(int32_t level) { m_autoSelect = level; }
  void suppressNotifications(bool on) { m_suppress += on ? 1 : -1; }
  // Drops client events without the 6001/6002 messages: for a refill.
  void holdClientEvents(bool on) { m_busy += on ? 1 : -1; }
  void setPreviewPending(bool on) { m_previewPending = on; }
  bool takePreviewPending();

 private:
  void projectEvent(QELwin::ControlItemContainer& sources, int32_t code, const CallbackProjEntry& entry);

  ClientRoot* m_root;
  ContentTable* m_content;
  QELcls::ProjectTable* m_source0 = nullptr;
  QELcls::ProjectTable* m_source1;
  bool m_source0Owned = false;
  int32_t m_kind = 1;
  int32_t m_index = 1;
  QELcls::Project* m_extraFilter = nullptr;
  QELcls::SelectionTable* m_table = nullptr;
  bool m_tableOwned = false;
  QELbase::Vector<SWcallback*> m_listeners;
  bool* m_destroyedFlag = nullptr;
  int32_t m_autoSelect = -1;
  bool m_previewPending = false;
  int32_t m_updateCount = 0;
  std::atomic<int32_t> m_busy{0};
  int32_t m_suppress = 0;
  int32_t m_depth = 0;
  SelectionState* m_keptOverUpdate = nullptr;
  // Always a copy of its own.
  SelectionState* m_pending = nullptr;
  bool m_connected = false;
};

}  // namespace QELdialogs
