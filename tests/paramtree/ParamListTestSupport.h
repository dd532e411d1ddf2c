// Helpers shared by the parameter-list tests: a factory for the value and
// list codes, a value that counts its live objects, and text helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/BinaryIO.h"
#include "base/PrimParam.h"
#include "base/TLabel.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "tests/TestSupport.h"

namespace qeltest {

// A value that counts its live objects; code 1000, a 4-byte body. A body
// read reports claim bytes instead of 4 when claim is set, as a hostile
// class could.
class Tracked final : public QELapi::Param, public QELbase::Allocated {
 public:
  static constexpr uint32_t kTypeCode = 1000;
  static inline int live = 0;
  static inline int32_t claim = 0;

  explicit Tracked(int32_t value = 0) : m_value(value) { ++live; }
  Tracked(const Tracked& other) : QELapi::Param(other), QELbase::Allocated(), m_value(other.m_value) {
    ++live;
  }
  ~Tracked() { --live; }

  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("Tracked");
    return name;
  }
  QELapi::Param* clone() const override { return new Tracked(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t) override {
    const int32_t r = QELbase::readField(in, offset, m_value);
    return r < 0 || claim == 0 ? r : claim;
  }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return 4; }
  int32_t toStream(std::ostream& out, int32_t offset) const override {
    return QELbase::writeField(out, offset, m_value);
  }
  uint32_t typeCode() const override { return kTypeCode; }
  int32_t value() const { return m_value; }

 private:
  int32_t m_value;
};

// A list that a host implemented: every slot answers through a hashed list
// inside it, which the library knows, while the outer object it does not.
class ForeignList final : public QELapi::ParamList {
 public:
  explicit ForeignList(uint32_t code = 17) : m_code(code) {}
  ForeignList(const ForeignList& other) : QELapi::ParamList(other), m_code(other.m_code) {
    m_inner.copyFrom(other.m_inner);
  }
  ~ForeignList() = default;

  void destroy(uint32_t flags) override {
    this->~ForeignList();
    if (flags & QELapi::kDestroyFree) ::operator delete(this);
  }
  const TLabel& typeName() const override { return m_inner.typeName(); }
  QELapi::Param* clone() const override { return new ForeignList(*this); }
  bool readText(QELapi::Creator&) override { return false; }
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t code) override {
    return m_inner.fromStream(in, offset, code);
  }
  void writeText(std::ostream&, int32_t, QELapi::PrintOptions*) const override {}
  int32_t size() const override { return m_inner.size(); }
  int32_t toStream(std::ostream& out, int32_t offset) const override { return m_inner.toStream(out, offset); }
  uint32_t typeCode() const override { return m_code; }
  // Only the literal form: an empty format and a string.
  bool exists(QELapi::TextRef format, ...) const override {
    va_list args;
    va_start(args, format);
    const auto* path = va_arg(args, const QELapi::TString*);
    va_end(args);
    return m_inner.exists(QELapi::TextRef(), path);
  }
  int32_t count() const override { return m_inner.count(); }
  QELapi::Param* getParam(QELapi::TextRef format, ...) const override {
    va_list args;
    va_start(args, format);
    const auto* path = va_arg(args, const QELapi::TString*);
    va_end(args);
    return m_inner.getParam(QELapi::TextRef(), path);
  }
  QELapi::Param* getParamRef(QELapi::TextRef format, ...) override {
    va_list args;
    va_start(args, format);
    const auto* path = va_arg(args, const QELapi::TString*);
    va_end(args);
    return m_inner.getParamRef(QELapi::TextRef(), path);
  }
  int32_t getNames(const TLabel*** names) const override { return m_inner.getNames(names); }
  int32_t getNameCopies(TLabel*** names) const override { return m_inner.getNameCopies(names); }
  const TLabel& getPath() const override { return m_inner.getPath(); }
  bool add(QELapi::TextRef path, QELapi::Param* param, bool copy) override {
    return m_inner.add(path, param, copy);
  }
  bool remove(QELapi::TextRef path) override { return m_inner.remove(path); }
  void setPath(QELapi::TextRef path) override { m_inner.setPath(path); }
  bool replace(QELapi::TextRef path, QELapi::Param* param, bool copy) override {
    return m_inner.replace(path, param, copy);
  }

 private:
  uint32_t m_code;
  HashedParamList m_inner;
};

inline QELapi::Param* makeTestType(int32_t code) {
  if (QELapi::Param* list = QELparam::createParamList(code)) return list;
  if (code == int32_t(NullParam::kTypeCode)) return new NullParam();
  if (code == int32_t(Tracked::kTypeCode)) return new Tracked();
  return nullptr;
}

// Registers the factory for the fixture's lifetime.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { QELbase::Types::registerFactory(&makeTestType, true); }
  void TearDown() override {
    QELbase::Types::registerFactory(&makeTestType, false);
    Tracked::claim = 0;
  }
};

inline const QELapi::TString* arg(const TLabel& label) { return &label; }

}  // namespace qeltest
