// The host-facing slots of the API object other than opening content files.
#include <algorithm>
#include <cstdarg>

#include "api/APIMessages.h"
#include "api/APIObjectFactory.h"
#include "api/MassEditInterfaceMaker.h"
#include "api/ClientInterfaceMaker.h"
#include "api/QELapiInternal.h"
#include "api/SelectionInterfaceMaker.h"
#include "api/TranslatorTable.h"
#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "content/Instance.h"
#include "content/InstanceInterface.h"
#include "content/QELcreator.h"
#include "paramtree/PrintOptions.h"
#include "render/PixelRoutines.h"
#include "render/Texture.h"

namespace {

// A null slot is skipped, so a host may ask for just some of the texts.
void setText(QELapi::TString* out, uint32_t message) {
  if (!out) return;
  const TLabel text(getAPIMessage(message));
  out->assignTyped(QELapi::TextRef(text));
}

// Interface codes that give a plain parameter, and its type code.
struct ParamCode {
  int32_t code;
  int32_t typeCode;
};
// Interface codes of a new instance bound to the API object and of print
// options at their defaults.
constexpr int32_t kInstanceCode = 13;
constexpr int32_t kPrintOptionsCode = 18;
constexpr int32_t kMassEditCode = 16;

bool isInstanceCode(int32_t typeCode) {
  return typeCode == int32_t(Instance::kTypeCode) || typeCode == int32_t(Instance::kOlderCode) ||
         typeCode == int32_t(Instance::kOldestCode);
}

// Each row pairs the code a host asks for with the one newParam is given: 20, for instance, ends
// up as newParam(45), while 17 maps to itself. Codes from kTypeBool to kTypeDouble need no row,
// since newInterface passes that range on unchanged.
constexpr ParamCode kParamCodes[] = {{12, QELbase::kTypeId}, {17, 17}, {19, QELbase::kTypeString}, {20, 45}};

}  // namespace

void QELapiInternal::getInfo(QELapi::TString* product, QELapi::TString* version, QELapi::TString* notice,
                             QELapi::TString* about) {
  QELbase::noThrow(0, [&] {
    setText(product, apiMessages::kProduct);
    setText(version, apiMessages::kVersion);
    setText(notice, apiMessages::kCopyright);
    setText(about, apiMessages::kAbout);
    return 0;
  });
}

// The out pointer is cleared before the other checks, so a refused call leaves no old address in
// it. Negative results of the encoder become 0, which gives the host a single value for failure.
int32_t QELapiInternal::encodeBmp(const uint8_t* pixels, int32_t width, int32_t height, uint8_t** out) {
  if (!out) return 0;
  *out = nullptr;
  // Hosts get a size or 0: no picture for an empty width or one beyond 32 bits.
  if (!pixels || width < 1) return 0;
  return std::max(QELrender::encodeBmp(pixels, width, height, out), 0);
}

void QELapiInternal::clearErrorLog() {
  if (QELbase::errorLog) QELbase::errorLog->clear();
}

// Hands out the log's own string rather than a copy, so the caller must not free it. Null stands
// for both a missing log and a text without a buffer.
const QELapi::TString* QELapiInternal::getErrorLogText() {
  return QELbase::noThrow<const QELapi::TString*>(nullptr, [&]() -> const QELapi::TString* {
    if (!QELbase::errorLog) return nullptr;
    const TLabel& text = QELbase::errorLog->text();
    return text.data() ? &text : nullptr;
  });
}

// The tests are separate ifs, and made stays null until one of them succeeds. A known code can
// therefore still end in null, for example when a maker has no implementation or an allocation
// fails, and it then reaches the same log line as an unknown code.
QELapi::BaseObject* QELapiInternal::newInterface(int32_t code) {
  QELapi::BaseObject* made = nullptr;
  if (code == kInstanceCode) made = newParam(int32_t(Instance::kTypeCode));
  if (code == kPrintOptionsCode)
    made = QELbase::noThrow<QELapi::BaseObject*>(nullptr, [] { return QEL_NEW PrintOptions(); });
  if (code >= QELbase::kTypeBool && code <= QELbase::kTypeDouble) made = newParam(code);
  for (const ParamCode& row : kParamCodes) {
    if (row.code == code) made = newParam(row.typeCode);
  }
  if (code == QELcreator::kInterfaceCode) {
    made = QELbase::noThrow<QELapi::BaseObject*>(nullptr, [&] {
      QELcreator* creator = QEL_NEW QELcreator();
      creator->setAPI(this);
      return creator;
    });
  }
  // The windows of an instance work with the content client: without one
  // there is no interface.
  if (code == InstanceInterface::kInterfaceCode) {
    connectOnDemand();
    if (getContentClient(true)) {
      made = QELbase::noThrow<QELapi::BaseObject*>(nullptr, [&] {
        InstanceInterface* windows = QEL_NEW InstanceInterface();
        windows->setAPI(this);
        return windows;
      });
    }
  }
  if (code == kMassEditCode) {
    if (MassEditInterfaceMaker* maker = MassEditInterfaceMaker::implementation())
      made = maker->makeMassEditInterface(*this);
  }
  if (code == QELapiSI::SelectionInterface::kInterfaceCode) {
    if (SelectionInterfaceMaker* maker = SelectionInterfaceMaker::implementation())
      made = maker->makeSelectionInterface(this);
  }
  if (code == ClientInterfaceMaker::kInterfaceCode) {
    if (ClientInterfaceMaker* maker = ClientInterfaceMaker::implementation()) made = maker->makeClientInterface();
  }
  if (!made && QELbase::errorLog) {
    QELbase::noThrow(0, [&] {
      QELbase::errorLog->add("QELapiInternal::newInterface:  unrecognized Parameter Code %d", code);
      return 0;
    });
  }
  return made;
}

// There are three routes: instance codes give an Instance bound to this object, the texture code
// gives a Texture bound to the library's content locator instead, and other codes are left to the
// type registry. A throw on any route comes back as null, which newInterface then logs.
QELapi::Param* QELapiInternal::newParam(int32_t typeCode) {
  return QELbase::noThrow<QELapi::Param*>(nullptr, [&]() -> QELapi::Param* {
    // Made here, not through the registry, so that it is surely this
    // library's instance that gets bound.
    if (isInstanceCode(typeCode)) {
      Instance* instance = newInstance();
      connectFirstInstance();
      return instance;
    }
    if (typeCode == int32_t(Texture::kTypeCode)) return newTexture();
    return QELbase::Types::create(typeCode);
  });
}

QELapi::TString* QELapiInternal::newTextView(const char* text) {
  return QELbase::noThrow<QELapi::TString*>(nullptr, [&] {
    TLabel* view = QEL_NEW TLabel();
    view->viewNarrow(text);
    return view;
  });
}

QELapi::TString* QELapiInternal::newTextViewAlso(const char* text) { return newTextView(text); }

QELapi::TString* QELapiInternal::newEmptyString() {
  return QELbase::noThrow<QELapi::TString*>(nullptr, [&] { return QEL_NEW TLabel(u""); });
}

// Uses the non-throwing new and a test instead of noThrow. On a null result the buffer was never
// handed over, so it still belongs to the caller. The narrow form below keeps the same rule.
QELapi::TString* QELapiInternal::adoptWideText(char16_t* buffer) {
  TLabel* text = QEL_NEW_NOTHROW TLabel();
  if (text) text->adoptWide(buffer);
  return text;
}

QELapi::TString* QELapiInternal::adoptNarrowText(char* buffer) {
  TLabel* text = QEL_NEW_NOTHROW TLabel();
  if (text) text->adoptNarrow(buffer);
  return text;
}

// Unknown codes do nothing, and the result is 0 in every case, so it tells a host nothing. Code 2
// ends what code 1 began: dumpTrackedInstances closes the tracking and shows its lines, or returns
// silently when closeTracking answers false.
int32_t QELapiInternal::control(int32_t code, ...) {
  if (code == 1) m_instances.openTracking();
  if (code == 2) dumpTrackedInstances();
  if (code == 3) enableClient(0);
  if (code == 4) m_autoConnect = true;
  if (code == 5) m_autoConnect = false;
  if (code == 6) armDiscovery();
  if (code == 7) {
    va_list args;
    // The extra argument is read for code 7 alone, because reading one that was not passed is
    // undefined behaviour. A caller of code 7 must pass a real pointer; a bare 0 would travel as
    // an int.
    va_start(args, code);
    void* parent = va_arg(args, void*);
    va_end(args);
    showUpdateContentWindow(parent);
  }
  return 0;
}

uint8_t QELapiInternal::userMessage(uint32_t kind, uint8_t question, const QELapi::TextRef* title,
                                    const QELapi::TextRef* format, ...) {
  va_list args;
  va_start(args, format);
  const uint8_t answer = userMessageV(kind, question, title, format, args);
  va_end(args);
  return answer;
}

// The other message methods end here. A result of 0 covers a missing callback, a held lock and a
// caught exception as well as the host's own 0, so a caller cannot tell them apart. warnOnce, for
// one, stops further version warnings on it.
uint8_t QELapiInternal::userMessageV(uint32_t kind, uint8_t question, const QELapi::TextRef* title,
                                     const QELapi::TextRef* format, va_list args) {
  return QELbase::noThrow<uint8_t>(0, [&]() -> uint8_t {
    if (!m_hostCallback) return 0;
    TLabel text(u"");
    if (format && format->text) text.vformat(TLabelArg(*format), args);
    // A host's message box blocks the thread: never while it holds the lock
    // that every instance and stream of the process shares.
    if (QELbase::Synch::isLockedByMe(TranslatorTable::kLockOrder)) {
      if (QELbase::errorLog) QELbase::errorLog->add("QELapiInternal::userMessage:  %Ts", &text);
      return 0;
    }
    // A null title becomes an empty one, so the host receives two valid pointers. Both labels are
    // locals and die when this call returns.
    const TLabel titleText(title && title->text ? *title : QELapi::TextRef(""));
    return m_hostCallback->userMessage(kind, question, &titleText, &text);
  });
}

// The looked-up message goes in as an argument of %Ts, so a percent sign inside it is not read as
// a format. The cast matters because a variadic call converts no class pointers: the TString
// pointer must be formed here.
uint8_t QELapiInternal::userMessageTextId(uint32_t kind, uint8_t question, TLabelArg title, uint32_t message) {
  return QELbase::noThrow<uint8_t>(0, [&] {
    const TLabel text(getAPIMessage(message));
    const QELapi::TextRef titleRef(title);
    const QELapi::TextRef format("%Ts");
    return userMessage(kind, question, &titleRef, &format, static_cast<const QELapi::TString*>(&text));
  });
}

uint8_t QELapiInternal::userMessageIds(uint32_t kind, uint8_t question, uint32_t title, uint32_t message) {
  return QELbase::noThrow<uint8_t>(0, [&] {
    const TLabel titleText(getAPIMessage(title));
    return userMessageTextId(kind, question, titleText, message);
  });
}

uint8_t QELapiInternal::userMessageTitleId(uint32_t kind, uint8_t question, uint32_t title, TLabelArg text) {
  return QELbase::noThrow<uint8_t>(0, [&] {
    const TLabel titleText(getAPIMessage(title));
    const QELapi::TextRef titleRef(titleText);
    // The text may hold a path from outside: an argument, never a format.
    const QELapi::TextRef format("%Ts");
    return userMessage(kind, question, &titleRef, &format, static_cast<const QELapi::TString*>(&text));
  });
}

// Takes the same path as userMessage: the flag becomes 0 or 1, and the unsigned answer widens to a
// value from 0 to 255.
int64_t QELapiInternal::message(uint32_t kind, bool flag, const QELapi::TextRef* caption,
                                const QELapi::TextRef* format, ...) {
  va_list args;
  va_start(args, format);
  const uint8_t answer = userMessageV(kind, flag, caption, format, args);
  va_end(args);
  return answer;
}

int64_t QELapiInternal::messageV(uint32_t kind, bool flag, const QELapi::TextRef* caption,
                                 const QELapi::TextRef* format, va_list args) {
  return userMessageV(kind, flag, caption, format, args);
}

QELapiML::TranslatorTable* QELapiInternal::getTranslatorTable() { return m_translatorTable; }

QELapi::TypeFactory QELapiInternal::getTypeFactory() { return &createAPIObject; }

// Nothing is kept in this object: the factory goes to Types, the class newParam asks for codes it
// does not build itself.
void QELapiInternal::registerTypeFactory(QELapi::TypeFactory factory, bool add) {
  QELbase::noThrow(0, [&] {
    QELbase::Types::registerFactory(factory, add);
    return 0;
  });
}

QELapi::CompareFunction QELapiInternal::getCompareCallback() { return &compareAPIParams; }

void QELapiInternal::registerCompareCallback(QELapi::CompareFunction compare, bool add) {
  QELbase::noThrow(0, [&] {
    QELbase::Types::registerCompare(compare, add);
    return 0;
  });
}
