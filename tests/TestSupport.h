// Small helpers shared by the test programs. What uses library classes is
// inline here, so it needs only the libraries the test program links; the
// fuzz harnesses use those parts too.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "base/UserMessage.h"

namespace qeltest {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> readFileBytes(const std::filesystem::path& file);
void writeFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// Path of a committed fixture under tests/fixtures.
std::filesystem::path fixture(const std::string& name);

// A binary stream that reads the bytes and takes further writes.
inline std::stringstream streamOf(const std::vector<uint8_t>& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()),
                           std::ios::in | std::ios::out | std::ios::binary);
}

inline std::vector<uint8_t> bytesOf(const std::stringstream& stream) {
  const std::string s = stream.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A token stream over a text whose reports land in a string.
class TextSource {
 public:
  explicit TextSource(const char* text) {
    m_stream.setInputText(text);
    m_stream.setLogStream(&m_log);
  }
  QELbase::TokenStream& stream() { return m_stream; }
  std::string log() const { return m_log.str(); }

 private:
  QELbase::TokenStream m_stream;
  std::ostringstream m_log;
};

// A user-message sink whose variadic entry hands its arguments to messageV,
// so a sink states only what it does with a message.
class ForwardingCallback : public QELbase::UserMessageCallback {
 public:
  int64_t message(uint32_t kind, bool flag, const QELapi::TextRef* caption, const QELapi::TextRef* format,
                  ...) final {
    va_list args;
    va_start(args, format);
    const int64_t answer = messageV(kind, flag, caption, format, args);
    va_end(args);
    return answer;
  }

 protected:
  ForwardingCallback() = default;
  ~ForwardingCallback() = default;
};

// A forwarding sink that is the process's user-message sink while it lives.
class RegisteredCallback : public ForwardingCallback {
 public:
  RegisteredCallback(const RegisteredCallback&) = delete;
  RegisteredCallback& operator=(const RegisteredCallback&) = delete;

 protected:
  RegisteredCallback() { QELbase::userMessageCallback.store(this); }
  ~RegisteredCallback() { QELbase::userMessageCallback.store(nullptr); }
};

}  // namespace qeltest
