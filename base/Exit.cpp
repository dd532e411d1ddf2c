/*
 * Ends the process after recording the reason: exit formats the message into a stack buffer,
 * appends a dated record with the thread id to the exit log, reports it through userMessage and
 * calls std::exit. The log's path is kept in a fixed buffer under a mutex, and a path must be set
 * before exit runs to be used for its record.
 */
#include "base/Exit.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "base/Calendar.h"
#include "base/FileStream.h"
#include "base/Platform.h"
#include "base/Time.h"
#include "base/UserMessage.h"

namespace QELbase {

namespace {

constexpr int32_t kMessageSize = 512;
constexpr int32_t kDateSize = 64;
constexpr const char* kDefaultExitLog = "QELbase.exit.log";

std::mutex gPathMutex;
char gExitLogPath[kExitLogPathSize] = {};

// The buffer must hold kMessageSize characters. A format without data leaves it an empty text.
void formatMessage(char16_t* text, TLabelArg& format, va_list* args) {
  text[0] = 0;
  if (!format.data()) return;
  if (format.encoding() == QELapi::kNarrow) {
    TLabel::printInto(text, kMessageSize, static_cast<const char*>(format.data()), -1, true, args);
  } else {
    TLabel::printInto(text, kMessageSize, static_cast<const char16_t*>(format.data()), -1, true, args);
  }
}

void appendRecord(const TLabel& message) {
  const String path = exitLogPath();
  OutFile out;
  // A log that cannot be opened is skipped, so exit still reports the message and ends the
  // process.
  if (!platform::openFile(out, platform::pathFromNarrow(path.c_str()).c_str(),
                          std::ios::out | std::ios::app | std::ios::binary)) {
    return;
  }
  char thread[24];
  *std::to_chars(thread, thread + sizeof(thread) - 1, platform::currentThreadId()).ptr = 0;
  // The date goes into a local buffer that the string owns only for the
  // call; the text (24 characters) always fits, so it is never reallocated.
  char16_t dateText[kDateSize];
  TLabel date(QELapi::kWide, dateText, kDateSize, true);
  dateToString(int32_t(Time::now(true).wholeSeconds()), date);
  out << "QELbase::exit(): " << thread << ' ' << date << ' ' << message << '\n' << std::flush;
  out << '\n' << std::flush;
  // Must come before date leaves scope, because its buffer is on the stack.
  date.forget();
}

}  // namespace

void exit(int32_t code, TLabelArg format, ...) {
  char16_t text[kMessageSize];
  va_list args;
  va_start(args, format);
  formatMessage(text, format, &args);
  va_end(args);
  TLabel message;
  message.viewWide(text);
  appendRecord(message);
  // The message goes as an argument, so that no character of it is read as a directive.
  userMessage(kMessageReport, false, "QELbase", "%Ts", static_cast<const QELapi::TString*>(&message));
  // Runs static destructors and atexit handlers, but does not unwind the callers' stack frames.
  std::exit(code);
}

bool setExitLogPath(const char* path) {
  if (!path) return false;
  const size_t length = std::strlen(path);
  // A path that leaves no room for its terminator is refused whole, and the previous one stays.
  if (length >= size_t(kExitLogPathSize)) return false;
  std::lock_guard lock(gPathMutex);
  std::memcpy(gExitLogPath, path, length + 1);
  return true;
}

// Returns a copy, so the caller can use the path without the lock.
String exitLogPath() {
  std::lock_guard lock(gPathMutex);
  return String(gExitLogPath[0] ? gExitLogPath : kDefaultExitLog);
}

}  // namespace QELbase
