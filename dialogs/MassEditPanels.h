// The panels of the mass-edit dialog's edit modes: child dialogs over the
// dialog's frame 1007 that read their start values from the dialog's
// current entry and apply what the user enters to every selected entry
// through the dialog's propagation operations, which write into the
// entries' working copies only.
#pragma once

#include <cstdint>

#include "dialogs/MassEditDialog.h"
#include "dialogs/ParametersDialog.h"
#include "dialogs/SelectionDialog.h"

namespace QELdialogs {

// The legend of the dialog's icons.
class MassEditKeyPanel final : public MassEditDialog::SubDlg {
 public:
  MassEditKeyPanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 187;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The animation frames: three exclusive choices and five frame fields.
class MassEditFramePanel final : public MassEditDialog::SubDlg {
 public:
  MassEditFramePanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 190;
  static constexpr int32_t kFields = 5;
  enum ItemId : int32_t {
    kCycle = 1082,
    kPingPong = 1083,
    kUseSpecified = 1084,
    kCycleRandom = 1086,
    kPingPongRandom = 1093,
    kApply = 1088,
  };
  // The edits of fields 0 to 4 and their up-downs.
  static constexpr int32_t kEdits[kFields] = {1089, 1094, 1078, 1079, 1096};
  static constexpr int32_t kSpins[kFields] = {1090, 1067, 1081, 1080, 1097};

  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void load(bool texts);
  void apply();
  INT_PTR clampField(int32_t edit);
  void chooseOne(int32_t box);
  void enableField(int32_t box);
  bool checked(int32_t id) const;
  int32_t fieldOf(int32_t edit) const;

  int32_t m_minimum[kFields] = {0, 0, 0, 0, 0};
  int32_t m_maximum[kFields] = {0, 0, 0, 0, 0};
};

// The height in the host's unit 1: set, scale or draw at random.
class MassEditHeightPanel final : public MassEditDialog::SubDlg {
 public:
  MassEditHeightPanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 188;
  static constexpr int32_t kFields = 4;
  enum ItemId : int32_t {
    kHeight = 1042,
    kHeightSpin = 1043,
    kHeightApply = 1074,
    kFactor = 1045,
    kFactorSpin = 1046,
    kFactorApply = 1047,
    kLow = 1049,
    kLowSpin = 1050,
    kHigh = 1052,
    kHighSpin = 1053,
    kRandomApply = 1054,
  };
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void init();
  // The field of an edit (height 0, low 1, high 2, factor 3), else -1.
  static int32_t fieldOf(int32_t edit);
  double fieldValue(int32_t field) const;

  double m_minimum[kFields] = {0.0, 0.0, 0.0, 0.0};
  double m_maximum[kFields] = {0.0, 0.0, 0.0, 0.0};
};

// The self-illumination as a percentage.
class MassEditSelfIllumPanel final : public MassEditDialog::SubDlg {
 public:
  MassEditSelfIllumPanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 189;
  enum ItemId : int32_t { kValue = 1058, kSpin = 1059, kApply = 1075 };
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  double m_minimum = 0.0;
  double m_maximum = 0.0;
};

// A content switch: the user chooses a content in an embedded selection
// dialog, which switches an instance of the panel's own; Apply switches the
// selected entries to that content. The dialog goes before the instance.
class MassEditSelectionPanel final : public MassEditDialog::SubDlg {
 public:
  MassEditSelectionPanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 104;
  static constexpr uint32_t kSelectionStyle = 0x20001;
  enum ItemId : int32_t { kApply = 1124, kDialogArea = 1125 };
  ~MassEditSelectionPanel() override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  Instance* chosen() const { return m_chosen; }
  SelectionDialog* selectionDialog() const { return m_dialog; }

 private:
  void showSelection(HWND hwnd);
  void dropChosen();

  Instance* m_chosen = nullptr;
  SelectionDialog* m_dialog = nullptr;
};

// Every control of the selected entries, merged into one instance that the
// panel owns while it is shown, in a parameters dialog inside frame 1126.
// The dialog goes before the instance whose controls it shows.
class MassEditParametersPanel final : public MassEditDialog::SubDlg {
 public:
  MassEditParametersPanel() : SubDlg(kResource) {}
  static constexpr int32_t kResource = 193;
  enum ItemId : int32_t { kDialogArea = 1126 };
  ~MassEditParametersPanel() override;
  INT_PTR handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  Instance* merged() const { return m_merged; }
  ParametersDialog* parametersDialog() const { return m_dialog; }

 private:
  void showParameters(HWND hwnd);
  void dropMerged();

  Instance* m_merged = nullptr;
  ParametersDialog* m_dialog = nullptr;
};

}  // namespace QELdialogs
