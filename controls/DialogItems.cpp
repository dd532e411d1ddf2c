/*
 * Helpers between the control classes and the window port. They build the class words of item
 * templates, move text and item data to and from dialog items by sending messages, and turn field
 * text and doubles into bounded numbers. Combo boxes and list boxes share one code path that picks
 * its message numbers from a table. Both text-to-number functions first copy a plain 8-bit prefix
 * and then parse it with from_chars, which ignores the locale.
 */
#include "controls/DialogItems.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/Allocation.h"

namespace QELcontrols {
namespace {

constexpr uint32_t kCbAddString = 0x0143, kCbGetCount = 0x0146, kCbGetCurSel = 0x0147, kCbSetCurSel = 0x014E,
                   kCbGetItemData = 0x0150, kCbSetItemData = 0x0151;
constexpr uint32_t kLbAddString = 0x0180, kLbSetCurSel = 0x0186, kLbGetCurSel = 0x0188, kLbGetCount = 0x018B,
                   kLbGetItemData = 0x0199, kLbSetItemData = 0x019A;

// One operation has a different message number in each kind of box. The two tables below are
// filled by position, so their entries must keep this field order.
struct ListMessages {
  uint32_t add, count, getSelection, setSelection, getData, setData;
};
constexpr ListMessages kCombo{kCbAddString, kCbGetCount, kCbGetCurSel, kCbSetCurSel, kCbGetItemData, kCbSetItemData};
constexpr ListMessages kList{kLbAddString, kLbGetCount, kLbGetCurSel, kLbSetCurSel, kLbGetItemData, kLbSetItemData};

const ListMessages& messagesOf(bool list) { return list ? kList : kCombo; }

bool isBlank(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters of a text from its first non-blank one that can belong to
// a number, as 8-bit text.
int32_t numberPrefix(const TLabel& text, char* out, int32_t capacity) {
  // Digits are not checked here; the parser stops at the first character that does not fit. "  12
  // mm" gives "12 mm" and 5. One place of the buffer is kept for the final zero.
  int32_t i = 0;
  while (i < text.length() && isBlank(text.charAt(i))) ++i;
  int32_t n = 0;
  for (; i < text.length() && n < capacity - 1; ++i) {
    const uint32_t c = text.charAt(i);
    // Such a character cannot belong to a number and would be mangled by the cast to char; "45°"
    // yields "45".
    if (c >= 0x80) break;
    out[n++] = char(c);
  }
  out[n] = 0;
  return n;
}

}  // namespace

int32_t notifyCode(LParam lParam) {
  const auto* header = reinterpret_cast<const NotifyHeader*>(intptr_t(lParam));
  return header ? header->code : 0;
}

uint8_t* predefinedClass(uint16_t atom, int32_t* byteSize) {
  auto* data = static_cast<uint8_t*>(QELbase::allocate(4, __FILE_NAME__, __LINE__));
  data[0] = 0xFF;
  data[1] = 0xFF;
  // Low byte first, as templates are little-endian: atom 0x0082 becomes 82 00.
  data[2] = uint8_t(atom);
  data[3] = uint8_t(atom >> 8);
  *byteSize = 4;
  return data;
}

uint8_t* namedClass(const char16_t* name, int32_t* byteSize) {
  int32_t units = 0;
  while (name[units]) ++units;
  const int32_t size = 2 * (units + 1);
  auto* data = static_cast<uint8_t*>(QELbase::allocate(uint64_t(size), __FILE_NAME__, __LINE__));
  // Runs up to and including units, so the terminator is copied too: u"AB" gives 6 bytes, 41 00 42
  // 00 00 00.
  for (int32_t i = 0; i <= units; ++i) {
    data[2 * i] = uint8_t(name[i]);
    data[2 * i + 1] = uint8_t(name[i] >> 8);
  }
  *byteSize = size;
  return data;
}

bool isRegistered(uint32_t message, RegisteredMessage name) {
  const uint32_t number = registeredMessage(name);
  // Without the zero test, a name the system has not registered would match message 0.
  return number != 0 && message == number;
}

void sendKeyboardMessage(WindowHandle dialogWindow, bool begin) {
  WindowPort& port = windowPort();
  port.sendMessage(port.parent(dialogWindow),
                   registeredMessage(begin ? RegisteredMessage::kBeginKeyboardControl
                                           : RegisteredMessage::kEndKeyboardControl),
                   0, 0);
}

LResult sendToItem(WindowHandle dialogWindow, uint32_t id, uint32_t message, WParam wParam, LParam lParam) {
  WindowPort& port = windowPort();
  return port.sendMessage(port.dialogItem(dialogWindow, int32_t(id)), message, wParam, lParam);
}

void setItemText(WindowHandle dialogWindow, uint32_t id, const TLabel& text) {
  QELbase::U16String units;
  units.reserve(size_t(text.length()) + 1);
  for (int32_t i = 0; i < text.length(); ++i) units.push_back(char16_t(text.charAt(i)));
  WindowPort& port = windowPort();
  port.setText(port.dialogItem(dialogWindow, int32_t(id)), units.c_str());
}

bool itemText(WindowHandle dialogWindow, uint32_t id, int32_t capacity, TLabel* text) {
  WindowPort& port = windowPort();
  WindowHandle item = port.dialogItem(dialogWindow, int32_t(id));
  if (!item) return false;
  // capacity counts the terminator and must be at least 1, or the clamp below would get an upper
  // bound under its lower one.
  QELbase::U16String buffer(size_t(capacity), u'\0');
  const int32_t n = port.getText(item, buffer.data(), capacity);
  // A negative count from the port becomes an empty text, and a count beyond the buffer is cut to
  // capacity - 1.
  buffer.resize(size_t(std::clamp(n, 0, capacity - 1)));
  *text = TLabel(buffer.c_str());
  return true;
}

int32_t addListItem(bool list, WindowHandle window, const TLabel& text, int64_t data) {
  const ListMessages& m = messagesOf(list);
  QELbase::U16String units;
  units.reserve(size_t(text.length()) + 1);
  for (int32_t i = 0; i < text.length(); ++i) units.push_back(char16_t(text.charAt(i)));
  WindowPort& port = windowPort();
  // The message carries a bare pointer to the text, so units has to live until sendMessage
  // returns. A negative index means the entry was not added, and then no data may be set.
  const auto index = int32_t(port.sendMessage(window, m.add, 0, LParam(reinterpret_cast<intptr_t>(units.c_str()))));
  if (index >= 0) port.sendMessage(window, m.setData, WParam(index), data);
  return index;
}

// Selects the first entry whose data matches. An error from the count message is negative, so the
// loop does not run and the result is false.
bool selectListData(bool list, WindowHandle window, int64_t data) {
  const ListMessages& m = messagesOf(list);
  WindowPort& port = windowPort();
  const auto count = int32_t(port.sendMessage(window, m.count, 0, 0));
  for (int32_t i = 0; i < count; ++i) {
    if (port.sendMessage(window, m.getData, WParam(i), 0) != data) continue;
    port.sendMessage(window, m.setSelection, WParam(i), 0);
    return true;
  }
  return false;
}

int64_t selectedListData(bool list, WindowHandle window) {
  const ListMessages& m = messagesOf(list);
  WindowPort& port = windowPort();
  const auto selected = int32_t(port.sendMessage(window, m.getSelection, 0, 0));
  // An entry whose data is 0 gives the same answer as no selection.
  return selected < 0 ? 0 : port.sendMessage(window, m.getData, WParam(selected), 0);
}

int32_t saturatedInt(double value) {
  // NaN must be caught first: it fails both comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(value);
}

int32_t roundedInt(double value) {
  const int32_t t = saturatedInt(value);
  // At the upper limit t + 1 would overflow, so t is returned as it is.
  if (std::isnan(value) || t == std::numeric_limits<int32_t>::max()) return t;
  // 2.5 truncates to 2, leaves 0.5 and gives 3; -2.7 truncates to -2, leaves -0.7 and stays -2.
  return value - double(t) >= 0.5 ? t + 1 : t;
}

int32_t leadingInt(const TLabel& text) {
  char digits[32];
  const int32_t n = numberPrefix(text, digits, int32_t(sizeof(digits)));
  const char* first = digits;
  // from_chars accepts a minus sign but no plus, so a leading plus is stepped over: "+12 mm" reads
  // as 12.
  if (n > 0 && digits[0] == '+') ++first;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(first, digits + n, value);
  (void)end;
  return error == std::errc() ? value : 0;
}

bool leadingReal(const TLabel& text, double* value) {
  char digits[128];
  const int32_t n = numberPrefix(text, digits, int32_t(sizeof(digits)));
  const char* first = digits;
  if (n > 0 && digits[0] == '+') ++first;
  double parsed = 0;
  const auto [end, error] = std::from_chars(first, digits + n, parsed);
  if (error == std::errc::result_out_of_range) {
    // Too small to hold is zero; too large, infinite (and then clamped).
    const std::string_view digitsRead(first, size_t(end - first));
    // from_chars leaves parsed unchanged when out of range, so the exponent's sign in the matched
    // text decides: "1e-400" becomes 0 and "-1e400" negative infinity.
    const bool tiny = digitsRead.find("e-") != digitsRead.npos || digitsRead.find("E-") != digitsRead.npos;
    parsed = tiny ? 0.0 : (first[0] == '-' ? -HUGE_VAL : HUGE_VAL);
  } else if (error != std::errc()) {
    parsed = 0;
  }
  // from_chars also accepts the word "nan", so a typed text can get here.
  if (std::isnan(parsed)) return false;
  *value = parsed;
  return true;
}

}  // namespace QELcontrols
