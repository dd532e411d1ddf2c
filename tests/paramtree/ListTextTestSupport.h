// Helpers of the list text-form and printer tests: a factory for the list
// keywords, a stand-in for the texture that texture lists create and the
// real texture-mesh creator, and a creator reading a description.
#pragma once

#include <sstream>
#include <string>

#include "base/Creator.h"
#include "base/TokenStream.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/StreamSymLink.h"
#include "qel/PrintOptions.h"
#include "render/TextureMeshAccessor.h"
#include "tests/TestSupport.h"

namespace listtext {

// "texture" (16): takes the image file name from the creator's stack.
class StandInTexture final : public qeltest::StubParam<>, public QELbase::Allocated {
 public:
  void destroy(uint32_t flags) override { QELbase::destroyObject(this, flags); }
  const TLabel& typeName() const override {
    static const TLabel name("StandInTexture");
    return name;
  }
  QELapi::Param* clone() const override { return new StandInTexture(*this); }
  bool readText(QELapi::Creator& face) override {
    QELbase::Creator* creator = QELbase::Creator::fromApi(face);
    const auto* file = creator ? static_cast<const TLabel*>(creator->popObject()) : nullptr;
    if (!file) return false;
    m_file = *file;
    return true;
  }
  void writeText(std::ostream& out, int32_t, QELapi::PrintOptions*) const override { out << m_file; }
  uint32_t typeCode() const override { return 16; }
  const TLabel& file() const { return m_file; }

 private:
  TLabel m_file;
};

// Print options that a host implemented: the printers treat them as none.
class HostPrintOptions final : public QELapi::PrintOptions {
 public:
  void destroy(uint32_t) override {}
  const QELapi::TString* usage() override { return nullptr; }
  void reset() override {}
  bool parse(int32_t, const char* const*) override { return true; }
  void setRoot(QELapi::ParamList*, QELapi::TextRef) override {}
};

inline bool g_renderStandIns = true;

inline QELapi::Param* makeType(int32_t code) {
  switch (code) {
    case 12:
      return new HashedParamList();
    case 17:
    case 59:
    case 70:
      return new ParamListCache();
    case 30:
      return new NullParam();
    case 50:
      return new StreamSymLink();
    case 16:
      return g_renderStandIns ? new StandInTexture() : nullptr;
    case 100003:
      return g_renderStandIns ? new TextureMeshAccessor::Creator() : nullptr;
    default:
      return nullptr;
  }
}

// A creator over a description; its reports land in log().
class Description {
 public:
  explicit Description(const std::string& text) {
    QELbase::Types::registerFactory(&makeType, true);
    m_creator.setInputText(text.c_str());
    m_creator.setLogStream(&m_log);
  }
  ~Description() { QELbase::Types::registerFactory(&makeType, false); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  QELbase::Creator& creator() { return m_creator; }
  std::string log() const { return m_log.str(); }
  // The object the text describes under the keyword, or null.
  QELbase::Owned<QELapi::Param> read(const char* keyword, const char* name = "/") {
    return QELbase::Owned<QELapi::Param>(m_creator.create(name, keyword));
  }

 private:
  QELbase::Creator m_creator;
  std::ostringstream m_log;
};

}  // namespace listtext
