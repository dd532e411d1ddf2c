/*
 * Keeps a chosen file path with its default and the three strings that the open-file dialog needs.
 * A button press arrives through handleMessage, runs click and stores the chosen path through the
 * enabled-only setter; the host can start the same path with browse. The text and list readers
 * fill value and default from one string, while the binary form keeps them apart. The field order
 * in size, toStream and fromStream has to stay the same in all three.
 */
#include "controls/FileChooserButtonControl.h"

#include <istream>
#include <ostream>

#include "base/BinaryIO.h"
#include "base/Creator.h"
#include "controls/ClassForms.h"
#include "controls/DialogItems.h"
#include "controls/StoredForm.h"

namespace {

// A new array of one new copy of text.
QELapi::TString** oneText(const TLabel& text) {
  // The caller owns both the array and the string in it and has to give back each of them.
  auto** array = static_cast<QELapi::TString**>(QELbase::allocate(sizeof(QELapi::TString*), __FILE_NAME__, __LINE__));
  try {
    array[0] = QEL_NEW TLabel(text);
  } catch (...) {
    // The array has no owner yet when the copy throws, so it is released here before the exception
    // goes on.
    QELbase::release(array);
    throw;
  }
  return array;
}

}  // namespace

FileChooserButtonControl::FileChooserButtonControl(const FileChooserButtonControl& other) : HostControl(other) {
  assign(other);
}

void FileChooserButtonControl::assign(const FileChooserButtonControl& other) {
  if (&other == this) return;
  // This copies the control part only, so value and default are copied by hand after it.
  Control::assign(other);
  value() = other.value();
  defaultValue() = other.defaultValue();
  m_filter = other.m_filter;
  m_suffix = other.m_suffix;
  m_title = other.m_title;
}

const TLabel& FileChooserButtonControl::typeName() const {
  static const TLabel name("FileChooserButtonControl");
  return name;
}

void FileChooserButtonControl::setFileType(TLabelArg title, TLabelArg filter, TLabelArg suffix) {
  m_title.takeOver(title);
  m_filter.takeOver(filter);
  m_suffix.takeOver(suffix);
}


int32_t FileChooserButtonControl::setValue(QELapi::TextRef path) {
  // An exception, for instance while the label is built, comes back as -1.
  return QELbase::noThrow(int32_t(-1), [&] {
    const TLabel view(path);
    return setValue(&view, true);
  });
}

void FileChooserButtonControl::click() {
  QELcontrols::ControlDialogs* dialogs = QELcontrols::controlDialogs();
  if (!dialogs) return;
  // One file type is a description followed by its pattern, so the count passed below is 1
  // although the array holds two strings.
  const TLabel pair[2] = {m_filter, m_suffix};
  TLabel chosen;
  // The dialog that holds the button becomes the owner; without a window there is none.
  WindowHandle owner = getWindow() ? QELcontrols::windowPort().parent(getWindow()) : nullptr;
  dialogs->runFileDialog(true, owner, TLabelArg(m_title), pair, 1, &chosen);
  // The label starts empty, so a dialog that fills in nothing leaves the present path alone.
  if (chosen.length() > 0) setValueIfEnabled(&chosen);
}

void FileChooserButtonControl::getFilters(int32_t* count, QELapi::TString*** names, QELapi::TString*** patterns) {
  *count = 0;
  *names = nullptr;
  *patterns = nullptr;
  // An empty pattern means no file type at all, even when a description is set: the count stays 0
  // and both arrays null.
  if (m_suffix.length() == 0) return;
  QELbase::noThrow([&] {
    // Held locally until the second array exists, so a failure leaves all three outputs at the
    // empty result set above.
    QELapi::TString** madeNames = oneText(m_filter);
    try {
      *patterns = oneText(m_suffix);
    } catch (...) {
      QELbase::destroy(madeNames[0]);
      QELbase::release(madeNames);
      throw;
    }
    *names = madeNames;
    *count = 1;
  });
}

// Dialog messages.

Control::LResult FileChooserButtonControl::handleMessage(WindowHandle dialogWindow, uint32_t message, WParam wParam,
                                                         LParam lParam) {
  using namespace QELcontrols;
  // There is no return here: the message still goes on to the base handler at the end.
  if (message == kWmDestroy) random().releaseBitmap();
  if (message == kWmInitDialog) {
    translateText(dialogWindow);
    random().showBitmap();
    return Control::handleMessage(dialogWindow, message, wParam, lParam);
  }
  if (message == kWmCommand) {
    // The random button has an id of its own, told apart here from the control's id.
    if (commandCode(wParam) == kBnClicked && random().isButton(commandId(wParam))) {
      if (ControlDialogs* dialogs = controlDialogs()) dialogs->runRandomizeText(this);
    } else if (commandCode(wParam) == kBnClicked && commandId(wParam) == getId()) {
      click();
    }
    // Every command counts as handled, even one that matched neither button, and does not reach
    // the base.
    return 1;
  }
  return BaseButtonControl::handleMessage(dialogWindow, message, wParam, lParam);
}

// Text form.

bool FileChooserButtonControl::readText(QELapi::Creator& api) {
  return QELbase::noThrow(false, [&]() -> bool {
    QELbase::Creator* creator = QELbase::Creator::fromApi(api);
    if (!creator || !Control::readText(api)) return false;
    TLabel text;
    if (!creator->readQuoted(text, true)) return false;
    setValueAndDefault(&text);
    for (TLabel* field : {&m_title, &m_filter, &m_suffix}) {
      if (!creator->readQuoted(*field, true)) return false;
    }
    return true;
  });
}

void FileChooserButtonControl::writeText(std::ostream& out, int32_t level, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&]() -> bool {
    writeValueText(out, level, options);
    for (const TLabel* field : {&defaultValue(), &m_title, &m_filter, &m_suffix}) {
      out << QELcontrols::kLineEnd;
      QELcontrols::writeIndent(out, level);
      field->writeText(out, 0, options);
    }
    return true;
  });
}

bool FileChooserButtonControl::readParamList(QELapi::ParamList& list) {
  if (!Control::readParamList(list)) return false;
  return QELbase::noThrow(false, [&]() -> bool {
    TLabel text;
    if (!QELcontrols::entryAs(list, "default", &text)) return false;
    setValueAndDefault(&text);
    // The two arrays run in parallel: a key and its field share an index.
    const char* keys[] = {"title", "filter", "suffix"};
    TLabel* fields[] = {&m_title, &m_filter, &m_suffix};
    for (size_t i = 0; i < 3; ++i) {
      if (!QELcontrols::entryAs(list, keys[i], fields[i])) return false;
    }
    return true;
  });
}

// Binary form.

int32_t FileChooserButtonControl::size() const {
  int64_t total = Control::size();
  if (total < 0) return int32_t(total);
  // Summed in 64 bits so that the limit is tested before the total is narrowed.
  for (const TLabel* field : {&value(), &defaultValue(), &m_title, &m_filter, &m_suffix}) total += field->size();
  return total > QELbase::kMaxStreamOffset ? kStreamBeyondLimit : int32_t(total);
}

int32_t FileChooserButtonControl::toStream(std::ostream& out, int32_t offset) const {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    int32_t r = Control::toStream(out, offset);
    if (r < 0) return r;
    // The position counts from the start of the stream, the result from offset: at offset 100, a
    // base part of 40 bytes and strings of 60 end at 200 and return 100.
    int64_t at = int64_t(offset) + r;
    for (const TLabel* field : {&value(), &defaultValue(), &m_title, &m_filter, &m_suffix}) {
      if ((r = QELcontrols::writeBody(out, &at, *field)) < 0) return r;
    }
    return int32_t(at - offset);
  });
}

int32_t FileChooserButtonControl::fromStream(std::istream& in, int32_t offset, uint32_t storedCode) {
  return QELbase::noThrow(int32_t(kStreamOther), [&]() -> int32_t {
    QELbase::Span span;
    int32_t r = readBasePart(in, offset, storedCode, &span);
    if (r < 0) return r;
    for (TLabel* field : {&value(), &defaultValue(), &m_title, &m_filter, &m_suffix}) {
      if ((r = QELcontrols::readLabel(in, span, *field)) < 0) return r;
    }
    return int32_t(span.position() - offset);
  });
}
