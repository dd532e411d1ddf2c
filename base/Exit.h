// The fatal exit: the message is appended to the exit log, shown through the
// user-message callback, and the process ends.
#pragma once

#include <cstdint>

#include "base/TLabel.h"

namespace QELbase {

// The code with which the library's own fatal errors end the process.
inline constexpr int32_t kFatalExitCode = 1;
// The exit-log path holds at most this many bytes with its terminating zero.
inline constexpr int32_t kExitLogPathSize = 512;

// Formats the message (library formatting, "%Ts" for a string object; a
// message is cut at 511 characters), appends a record to the exit log,
// shows the message and ends the process with the code through the C
// runtime's exit, so that registered end-of-process handlers run.
[[noreturn]] void exit(int32_t code, TLabelArg format, ...);

// Sets the 8-bit path of the exit log. A path that does not fit into
// kExitLogPathSize bytes, or a null one, leaves the path as it was and gives
// false: a cut path could name another file. While no path is set the log
// is "QELbase.exit.log" in the current folder.
bool setExitLogPath(const char* path);
// The path records go to now.
String exitLogPath();

}  // namespace QELbase
