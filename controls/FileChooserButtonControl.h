// FileChooserButtonControl: a file path chosen by the user: a push button
// that opens the system's open-file dialog with one file type (a
// description and a pattern) and a title, with a default path and an
// optional random button that opens the text randomize dialog to pick one
// path of a list. The path is not checked.
//
// Binary class part, after the control base part:
//   value | default | title | filter | suffix   (string records)
#pragma once

#include <cstdint>

#include "controls/ButtonControl.h"
#include "controls/RandomButton.h"
#include "controls/ValueControl.h"
#include "qel/ParamControls.h"

// Hosts destroy controls through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class FileChooserButtonControl final
    : public HostControl<QELcon::FileChooser, WithRandomButton<ValueControl<BaseButtonControl, TLabel>>> {
 public:
  static constexpr uint32_t kTypeCode = 49;

  FileChooserButtonControl() = default;
  FileChooserButtonControl(const FileChooserButtonControl& other);
  FileChooserButtonControl& operator=(const FileChooserButtonControl&) = delete;
  ~FileChooserButtonControl() = default;

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override { return QEL_COPY(*this); }
  bool readText(QELapi::Creator& creator) override;
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  int32_t size() const override;
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }
  bool readParamList(QELapi::ParamList& list) override;
  TLabel* getValue() const override { return ValueControl::getValue(); }
  // A path that differs becomes the value; it is not checked.
  int32_t setValue(const QELapi::Param* value, bool skipIfEqual) override { return storeChanged(value, skipIfEqual); }
  const char* getClassName() const override { return "FileChooserButtonControl"; }
  LResult handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam, LParam lParam) override;
  // Opens the file dialog; a chosen path goes through the enabled-only setter.
  void click() override;

  TLabelArg getFilter() const { return TLabelArg(m_filter); }
  TLabelArg getSuffix() const { return TLabelArg(m_suffix); }
  const TLabel& title() const { return m_title; }
  void setFileType(TLabelArg title, TLabelArg filter, TLabelArg suffix);
  void assign(const FileChooserButtonControl& other);

  // QELcon::FileChooser.
  uint32_t getType() const override { return kTypeCode; }
  void getFilters(int32_t* count, QELapi::TString*** names, QELapi::TString*** patterns) override;
  void browse() override { QELbase::noThrow([&] { click(); }); }
  int32_t setValue(QELapi::TextRef path) override;

 private:
  TLabel m_filter;
  TLabel m_suffix;
  TLabel m_title;
};

#pragma GCC diagnostic pop
