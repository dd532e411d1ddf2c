// Helpers of the indexed-list reader tests: the library state that reading
// needs, a factory for the classes a content file names, content files built
// byte by byte from the layout (independently of the library's writer), a
// checker of that layout, and a stream that records what is read from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamSymLink.h"
#include "qel/PrimP.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/StreamTestSupport.h"

namespace qeltest {

using QELbase::Owned;

inline QELapi::Param* makeType(int32_t code) {
  if (QELapi::Param* p = QELparam::createParamListAccessor(code)) return p;
  if (QELapi::Param* p = QELparam::createStreamSymLink(code)) return p;
  if (QELapi::Param* p = QELparam::createParamList(code)) return p;
  if (code == int32_t(NullParam::kTypeCode)) return new NullParam();
  return nullptr;
}

// The stream library's state and the factory, made and removed in the
// library's order.
class Library : public StreamLibrary {
 protected:
  void SetUp() override {
    StreamLibrary::SetUp();
    QELbase::Types::registerFactory(&makeType, true);
  }
  void TearDown() override {
    QELbase::Types::registerFactory(&makeType, false);
    StreamLibrary::TearDown();
  }
  static std::vector<std::string> logged() { return loggedMessages(); }
};

// A child as stored: its name record, type code and body.
struct Child {
  Bytes name;
  uint32_t code;
  Bytes body;
};
inline Child intChild(const std::string& name, int32_t v) { return {str8(name), 6, i32(v)}; }
inline Child linkChild(const std::string& name, const std::string& link) {
  return {str8(name), 50, str8(link)};
}

// The indexed form; order lays the records out in another order than the
// index, as edits in place leave them.
inline Bytes indexed(const std::vector<Child>& children, std::vector<size_t> order = {}) {
  if (order.empty()) {
    for (size_t i = 0; i < children.size(); ++i) order.push_back(i);
  }
  uint32_t indexSize = 4;
  for (const Child& c : children) indexSize += uint32_t(c.name.size()) + 8;
  std::vector<uint32_t> offsets(children.size());
  uint32_t at = 4 + indexSize;
  for (const size_t i : order) {
    offsets[i] = at;
    at += uint32_t(children[i].name.size() + 4 + children[i].body.size());
  }
  Bytes out;
  put32(out, at);
  put32(out, uint32_t(children.size()));
  for (size_t i = 0; i < children.size(); ++i) {
    out.insert(out.end(), children[i].name.begin(), children[i].name.end());
    put32(out, 6);
    put32(out, offsets[i]);
  }
  for (const size_t i : order) {
    out.insert(out.end(), children[i].name.begin(), children[i].name.end());
    put32(out, children[i].code);
    out.insert(out.end(), children[i].body.begin(), children[i].body.end());
  }
  return out;
}
inline Child listChild(const std::string& name, const std::vector<Child>& children) {
  return {str8(name), 17, indexed(children)};
}
inline Bytes contentFile(const Bytes& root, uint32_t version = 11) {
  Bytes out;
  put32(out, version);
  put32(out, 17);
  out.insert(out.end(), root.begin(), root.end());
  return out;
}

inline std::string checkLayout(const Bytes& b, size_t L, size_t end);

// The size of the body of a value of the code at the position, or -1 for
// a code without a known body or one that runs past the end. A plain list
// (12) is its count and, per entry, name record, code and body.
inline int64_t knownBodySize(const Bytes& b, uint32_t code, size_t at, size_t end) {
  const auto word = [&](size_t p) -> int64_t { return p + 4 <= end ? int64_t(get32(b, p)) : -1; };
  switch (code) {
    case 6:
      return 4;
    case 9:
      return 8;
    case 30:
      return 0;
    case 11:
    case 50:
      return word(at) < 0 ? -1 : 4 + word(at);
    case 12: {
      const int64_t n = word(at);
      if (n < 0) return -1;
      size_t p = at + 4;
      for (int64_t i = 0; i < n; ++i) {
        const int64_t name = word(p);
        if (name < 0 || p + 8 + size_t(name) > end) return -1;
        const int64_t body = knownBodySize(b, get32(b, p + 4 + size_t(name)), p + 8 + size_t(name), end);
        if (body < 0) return -1;
        p += 8 + size_t(name) + size_t(body);
      }
      return p <= end ? int64_t(p - at) : -1;
    }
    default:
      return -1;
  }
}

// Checks the indexed list at L against the layout: S inside the bytes, an
// index of code 6 entries, and records that fill the space from the index to
// L + S without gaps or overlaps, child lists likewise. Bodies of the codes
// 6, 9, 11, 12, 17, 30 and 50 are known. Returns "" or what is wrong.
inline std::string checkLayout(const Bytes& b, size_t L, size_t end) {
  if (L + 8 > end) return "no room for a list at " + std::to_string(L);
  const uint32_t S = get32(b, L);
  if (S < 8 || L + S > end) return "size " + std::to_string(S) + " at " + std::to_string(L);
  const uint32_t n = get32(b, L + 4);
  size_t at = L + 8;
  std::vector<std::pair<uint32_t, std::string>> entries;
  for (uint32_t i = 0; i < n; ++i) {
    if (at + 12 > L + S) return "index runs out at " + std::to_string(L);
    const uint32_t len = get32(b, at);
    if (at + 12 + len > L + S) return "index name runs out";
    std::string name(b.begin() + long(at) + 4, b.begin() + long(at + 4 + len));
    if (get32(b, at + 4 + len) != 6) return "index entry of another code";
    entries.emplace_back(get32(b, at + 8 + len), name);
    at += 12 + len;
  }
  std::map<uint32_t, uint32_t> spans;
  for (const auto& [offset, name] : entries) {
    const size_t p = L + offset;
    if (p + 8 > L + S) return "record of " + name + " outside the list";
    const uint32_t len = get32(b, p);
    if (len > L + S - p - 8) return "record name of " + name + " runs out";
    if (std::string(b.begin() + long(p) + 4, b.begin() + long(p + 4 + len)) != name) {
      return "record name differs from index name " + name;
    }
    const size_t body = p + 8 + len;
    const uint32_t code = get32(b, p + 4 + len);
    size_t bodySize = 0;
    if (code == 17) {
      bodySize = get32(b, body);
      const std::string inner = checkLayout(b, body, L + S);
      if (!inner.empty()) return name + "/" + inner;
    } else {
      const int64_t known = knownBodySize(b, code, body, L + S);
      if (known < 0) return "unknown code in " + name;
      bodySize = size_t(known);
    }
    if (!spans.emplace(offset, uint32_t(8 + len + bodySize)).second) return "two entries name one record";
  }
  uint32_t next = uint32_t(at - L);
  for (const auto& [offset, length] : spans) {
    if (offset != next)
      return "gap or overlap at " + std::to_string(offset) + " in list at " + std::to_string(L);
    next = offset + length;
  }
  if (next != S) return "records end at " + std::to_string(next) + " of " + std::to_string(S);
  return "";
}

// An in-memory stream that records every block read from it (position,
// count) and counts the blocks written to it.
class RecordingBuf final : public std::stringbuf {
 public:
  explicit RecordingBuf(const std::string& bytes)
      : std::stringbuf(bytes, std::ios::in | std::ios::out | std::ios::binary) {}
  std::vector<std::pair<int64_t, int64_t>> reads;
  int32_t writes = 0;

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    reads.emplace_back(int64_t(gptr() - eback()), int64_t(n));
    return std::stringbuf::xsgetn(s, n);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    ++writes;
    return std::stringbuf::xsputn(s, n);
  }
};

class RecordingStream final : public std::iostream {
 public:
  explicit RecordingStream(const Bytes& bytes)
      : std::iostream(nullptr), m_buf(std::string(bytes.begin(), bytes.end())) {
    rdbuf(&m_buf);
  }
  std::vector<std::pair<int64_t, int64_t>>& reads() { return m_buf.reads; }
  int32_t writes() const { return m_buf.writes; }
  int64_t bytesRead() const {
    int64_t n = 0;
    for (const auto& r : m_buf.reads) n += r.second;
    return n;
  }
  Bytes bytes() const {
    const std::string s = m_buf.str();
    return Bytes(s.begin(), s.end());
  }

 private:
  RecordingBuf m_buf;
};

inline std::stringstream memoryStream(const Bytes& bytes) {
  return std::stringstream(std::string(bytes.begin(), bytes.end()),
                           std::ios::in | std::ios::out | std::ios::binary);
}

// The child at the path, owned by the caller.
inline Owned<QELapi::Param> get(const QELapi::ParamList& list, const std::string& path) {
  const TLabel p(path.c_str());
  return Owned<QELapi::Param>(list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&p)));
}

// The int at the path, or a marker when there is none.
constexpr int32_t kNoInt = -999999;
inline int32_t intAt(const QELapi::ParamList& list, const std::string& path) {
  const Owned<QELapi::Param> p = get(list, path);
  if (!p || p->typeCode() != 6) return kNoInt;
  return static_cast<const QELapi::PrimP<int>&>(*p).value();
}

inline std::string stringAt(const QELapi::ParamList& list, const std::string& path) {
  const Owned<QELapi::Param> p = get(list, path);
  if (!p || (p->typeCode() != 11 && p->typeCode() != 50)) return "<none>";
  return text(static_cast<const TLabel&>(*p));
}

inline Owned<ParamListAccessor> sublist(const QELapi::ParamList& list, const std::string& path) {
  Owned<QELapi::Param> p = get(list, path);
  ParamListAccessor* a = ParamListAccessor::fromApi(p.get());
  if (a) p.release();
  return Owned<ParamListAccessor>(a);
}

inline bool addInt(QELapi::ParamList& list, const std::string& path, int32_t v) {
  PrimParam<int> value(v);
  return list.add(QELapi::TextRef(path.c_str()), &value, true);
}
inline bool replaceInt(QELapi::ParamList& list, const std::string& path, int32_t v) {
  PrimParam<int> value(v);
  return list.replace(QELapi::TextRef(path.c_str()), &value, true);
}
inline bool removeAt(QELapi::ParamList& list, const std::string& path) {
  return list.remove(QELapi::TextRef(path.c_str()));
}

// A content file on an in-memory read-write stream, with its root bound.
class OpenFile : public Library {
 protected:
  // The last file's accessors go first: a stream's accessors share what
  // they read of it, and the new file takes the same stream object.
  void open(const Bytes& root) {
    m_root.reset();
    m_file = memoryStream(contentFile(root));
    m_root = std::make_unique<ParamListAccessor>(&m_file, 8, 11, false);
  }
  ParamListAccessor& root() { return *m_root; }
  std::string layout() const {
    const Bytes all = bytesOf(m_file);
    return checkLayout(all, 8, all.size());
  }

  std::stringstream m_file;
  std::unique_ptr<ParamListAccessor> m_root;
};

}  // namespace qeltest

