// Small helpers shared by the test programs. What uses library classes is
// inline here, so it needs only the libraries the test program links. The
// fuzz harnesses use the inline parts too; they do not link TestSupport.cpp.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "base/Allocation.h"
#include "base/TokenStream.h"
#include "base/UserMessage.h"
#include "qel/Creator.h"
#include "qel/ParamList.h"
#include "qel/Vector.h"

namespace qeltest {

using Bytes = std::vector<uint8_t>;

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
// Dates the file back by the seconds (a minute and more ago): the shared
// cache keeps nothing of a file that has only just changed.
inline void dateBack(const std::filesystem::path& file, int seconds = 60) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// Path of a committed fixture under tests/fixtures.
std::filesystem::path fixture(const std::string& name);

// The text of an 8-bit string; empty for a wide or unset one.
inline std::string narrowOf(const TLabel& s) {
  return s.data() && s.encoding() == QELapi::kNarrow ? std::string(static_cast<const char*>(s.data()))
                                                     : std::string();
}

// 8-bit text of a string of either width; characters above 255 become '?'.
inline std::string text(const QELapi::TString& label) {
  const TLabel& l = static_cast<const TLabel&>(label);
  std::string out;
  for (int32_t i = 0; i < l.length(); ++i) out.push_back(l.charAt(i) > 255 ? '?' : char(l.charAt(i)));
  return out;
}

// UTF-8 text of a string, so that wide names compare with literals.
inline std::string utf8(const TLabel& label) {
  std::string out;
  for (int32_t i = 0; i < label.length(); ++i) {
    const uint32_t c = label.charAt(i);
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The names of a list's children, in its order.
inline std::vector<std::string> names(const QELapi::ParamList& list) {
  const TLabel** array = nullptr;
  const int32_t n = list.getNames(&array);
  std::vector<std::string> out;
  for (int32_t i = 0; i < n; ++i) out.push_back(text(*array[i]));
  QELbase::release(array);
  return out;
}

// Stored forms built by hand: little-endian fields and string records.
inline void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline uint32_t get32(const Bytes& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | uint32_t(b.at(at + 3)) << 24;
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes i32(int32_t v) {
  Bytes b;
  put32(b, uint32_t(v));
  return b;
}
// An 8-bit string record: the length, then the bytes.
inline void putName8(Bytes& b, const std::string& s) {
  put32(b, uint32_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
inline Bytes str8(const std::string& s) {
  Bytes b;
  putName8(b, s);
  return b;
}
// The marked wide record: FF 02, then the UTF-16 units.
inline Bytes strWide(const std::u16string& s) {
  Bytes b;
  put32(b, uint32_t(2 + 2 * s.size()));
  b.push_back(0xFF);
  b.push_back(2);
  for (const char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

// The library's allocation hooks for as long as the object lives, over the
// built-in pair: counts allocations and releases, keeps the largest request
// and whether every request came without a file, and fails allocations on
// request. One at a time; the hooks may be called on any thread.
class AllocationHooks {
 public:
  AllocationHooks() {
    reset();
    QELbase::setAllocationHooks(&allocate, &release);
  }
  ~AllocationHooks() { QELbase::setAllocationHooks(nullptr, nullptr); }
  AllocationHooks(const AllocationHooks&) = delete;
  AllocationHooks& operator=(const AllocationHooks&) = delete;

  // The nth allocation from now on fails (1: the next one), and with
  // andLater every one after it too; 0 fails none.
  void failAt(int64_t nth, bool andLater = false) {
    s_failAt = nth > 0 ? s_allocations + nth : 0;
    s_failLater = andLater;
  }
  void failAll() { failAt(1, true); }
  // Starts the counts again.
  void reset() {
    s_allocations = 0;
    s_releases = 0;
    s_failed = 0;
    s_largest = 0;
    s_onlyNoFile = true;
    s_failAt = 0;
    s_failLater = false;
  }

  int64_t allocations() const { return s_allocations; }
  int64_t releases() const { return s_releases; }
  // Blocks handed out and not given back.
  int64_t live() const { return s_allocations - s_failed - s_releases; }
  int64_t failed() const { return s_failed; }
  uint64_t largest() const { return s_largest; }
  bool onlyNoFile() const { return s_onlyNoFile; }

 private:
  static void* allocate(uint64_t size, const char* file, int32_t line) {
    const int64_t n = ++s_allocations;
    s_onlyNoFile = s_onlyNoFile && std::strcmp(file, QELbase::kNoFile) == 0 && line == 0;
    uint64_t largest = s_largest;
    while (size > largest && !s_largest.compare_exchange_weak(largest, size)) {
    }
    const int64_t at = s_failAt;
    if (at != 0 && (n == at || (s_failLater && n > at))) {
      ++s_failed;
      return nullptr;
    }
    return QELbase::defaultAllocate(size, file, line);
  }
  static void release(void* block, const char* file, int32_t line) {
    if (block) ++s_releases;
    QELbase::defaultFree(block, file, line);
  }

  static inline std::atomic<int64_t> s_allocations{0};
  static inline std::atomic<int64_t> s_releases{0};
  static inline std::atomic<int64_t> s_failed{0};
  static inline std::atomic<uint64_t> s_largest{0};
  static inline std::atomic<bool> s_onlyNoFile{true};
  static inline std::atomic<int64_t> s_failAt{0};
  static inline std::atomic<bool> s_failLater{false};
};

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
