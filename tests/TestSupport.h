// Small helpers shared by the test programs. What uses library classes is
// inline here, so it needs only the libraries the test program links. The
// fuzz harnesses use the inline parts too; they do not link TestSupport.cpp.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/TokenStream.h"
#include "base/UserMessage.h"
#include "qel/Creator.h"
#include "qel/Vector.h"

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

// The text of an 8-bit string; empty for a wide or unset one.
inline std::string narrowOf(const TLabel& s) {
  return s.data() && s.encoding() == QELapi::kNarrow ? std::string(static_cast<const char*>(s.data()))
                                                     : std::string();
}

// The characters of a string as UTF-16 units.
inline std::u16string unitsOf(const TLabel& s) {
  std::u16string out;
  for (int32_t i = 0; i < s.length(); ++i) out += char16_t(s.charAt(i));
  return out;
}

// Index of a virtual function in the table: both GCC targets use the Itanium
// member-pointer form, 1 + the byte offset of the slot.
template <class P>
int64_t slotOf(P member) {
  uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof(raw));
  return int64_t(raw - 1) / int64_t(sizeof(void*));
}

// The form a value writes at offset 0; the write must give the size the
// value predicts.
std::vector<uint8_t> written(const QELapi::Param& param);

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

// A creator interface that a host implemented, not the library's: every call
// gives the one answer.
class HostCreator final : public QELapi::Creator {
 public:
  explicit HostCreator(bool answer) : m_answer(answer) {}
  void destroy(uint32_t) override {}
  bool run(int32_t, const char* const*) override { return m_answer; }
  bool readString(TLabel&) override { return m_answer; }

 private:
  bool m_answer;
};

// The slots of a value over the interface Face that reads no text and has
// no stored form; the concrete class gives its identity, its destroy, and
// any slot it does differently.
template <class Face = QELapi::Param>
class StubParam : public Face {
 public:
  QELapi::Param* clone() const override { return nullptr; }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream&, int32_t, uint32_t) override { return -1; }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return 0; }
  int32_t toStream(std::ostream&, int32_t) const override { return 0; }

 protected:
  StubParam() = default;
  StubParam(const StubParam&) = default;
  StubParam& operator=(const StubParam&) = default;
  ~StubParam() = default;
};

// A host's own vector: code 45 through the interface alone.
class HostVector final : public StubParam<QELapi::Vector> {
 public:
  HostVector(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}
  void destroy(uint32_t) override {}
  const TLabel& typeName() const override {
    static const TLabel name("HostVector");
    return name;
  }
  int32_t size() const override { return 24; }
  int32_t toStream(std::ostream&, int32_t) const override { return -1; }
  uint32_t typeCode() const override { return 45; }
  void get(double* x, double* y, double* z) const override {
    *x = m_x;
    *y = m_y;
    *z = m_z;
  }
  void set(double x, double y, double z) override {
    m_x = x;
    m_y = y;
    m_z = z;
  }
  double getX() const override { return m_x; }
  void setX(double x) override { m_x = x; }
  double getY() const override { return m_y; }
  void setY(double y) override { m_y = y; }
  double getZ() const override { return m_z; }
  void setZ(double z) override { m_z = z; }

 private:
  double m_x, m_y, m_z;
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
