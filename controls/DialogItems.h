// What the control classes share of their dialog items: the window class
// words of the item templates, the messages they send to their items and
// dialogs, the notification records they read, the list-box helpers as
// port messages, and the number conversions of what a field shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/TLabel.h"
#include "controls/WindowPort.h"

namespace QELcontrols {

inline constexpr uint32_t kBmGetCheck = 0x00F0;
inline constexpr uint32_t kBmSetCheck = 0x00F1;
inline constexpr uint32_t kBmSetImage = 0x00F7;
inline constexpr uint32_t kUdmSetBase = 0x046D;
inline constexpr uint32_t kUdmSetRange32 = 0x046F;
inline constexpr uint32_t kTbmGetPos = 0x0400;
inline constexpr uint32_t kTbmSetTic = 0x0404;
inline constexpr uint32_t kTbmSetPos = 0x0405;
inline constexpr uint32_t kTbmSetRangeMin = 0x0407;
inline constexpr uint32_t kTbmSetRangeMax = 0x0408;
inline constexpr uint32_t kTbEndTrack = 8;
inline constexpr uint16_t kBnClicked = 0;
inline constexpr uint16_t kEnSetFocus = 0x0100;
inline constexpr uint16_t kEnKillFocus = 0x0200;
inline constexpr int32_t kUdnDeltaPos = -722;
inline constexpr int32_t kNmReleasedCapture = -16;
inline constexpr int32_t kBitmapResource = 185;

// The header of a WM_NOTIFY record (NMHDR) and the up-down record after it
// (NMUPDOWN), as the 64-bit system lays them out.
struct NotifyHeader {
  void* from;
  uint64_t id;
  int32_t code;
};
struct UpDownNotify {
  NotifyHeader header;
  int32_t position;
  int32_t delta;
};
static_assert(sizeof(NotifyHeader) == 24 && offsetof(NotifyHeader, code) == 16);
static_assert(sizeof(UpDownNotify) == 32 && offsetof(UpDownNotify, delta) == 28);

// The notification code and item id of a WM_COMMAND word.
inline uint16_t commandCode(WParam wParam) { return uint16_t(wParam >> 16); }
inline uint32_t commandId(WParam wParam) { return uint32_t(wParam & 0xFFFF); }
// The code of a WM_NOTIFY record, 0 without one.
int32_t notifyCode(LParam lParam);

// A predefined window class (0xFFFF and the atom) or a class name with its
// terminator, in template form: a new buffer (QELbase::release).
uint8_t* predefinedClass(uint16_t atom, int32_t* byteSize);
uint8_t* namedClass(const char16_t* name, int32_t* byteSize);

// The message number of a registered name, 0 when the system has none.
inline uint32_t registered(RegisteredMessage message) { return registeredMessage(message); }
bool isRegistered(uint32_t message, RegisteredMessage name);
// "QELapi Begin Keyboard Control" (begin) or "... End ..." to the window
// above the dialog.
void sendKeyboardMessage(WindowHandle dialogWindow, bool begin);
LResult sendToItem(WindowHandle dialogWindow, uint32_t id, uint32_t message, WParam wParam, LParam lParam);
void setItemText(WindowHandle dialogWindow, uint32_t id, const TLabel& text);
// At most capacity - 1 characters of an item's text; false when the dialog
// has no such item.
bool itemText(WindowHandle dialogWindow, uint32_t id, int32_t capacity, TLabel* text);

// The toolkit's combo box (list false) and list box helpers, as the port
// messages they are: entries carry their item's position as item data.
int32_t addListItem(bool list, WindowHandle window, const TLabel& text, int64_t data);
bool selectListData(bool list, WindowHandle window, int64_t data);
// The item data of the selected entry, 0 when nothing is selected.
int64_t selectedListData(bool list, WindowHandle window);

// value truncated toward zero into 32 bits: saturated at the limits, NaN 0.
int32_t saturatedInt(double value);
// Truncated toward zero, then one up when the dropped fraction is a half or
// more: halves of non-negative numbers go up, negatives truncate.
int32_t roundedInt(double value);
// The leading signed whole number of a text (blanks first), 0 without one
// or when it does not fit 32 bits.
int32_t leadingInt(const TLabel& text);
// The leading real number of a text, read the same way in every locale; 0
// for a text without one, false (value untouched) for a NaN.
bool leadingReal(const TLabel& text, double* value);

}  // namespace QELcontrols
