// Opening content files: the format version at offset 0 chooses the
// reader, optionally content that needs a later API is refused, and
// readContentFile warns the user once per path about files it cannot open.
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "api/APIMessages.h"
#include "api/QELapiInternal.h"
#include "base/BinaryIO.h"
#include "base/FileStream.h"
#include "base/Platform.h"
#include "base/SharedCache.h"
#include "base/Types.h"
#include "content/OldQELList.h"
#include "paramtree/ParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamPtr.h"

namespace {

// Versions that the indexed-list reader opens; the root list lies at offset 8.
constexpr int32_t kFirstIndexedVersion = 7;
constexpr int32_t kLastIndexedVersion = 12;
constexpr int32_t kRootOffset = 8;

struct StreamDeleter {
  void operator()(QELbase::InFile* stream) const noexcept { StreamPtr::deleteStream(stream); }
};
using OwnedStream = std::unique_ptr<QELbase::InFile, StreamDeleter>;

// The file named by the path, when it is an ordinary file that opens: a
// device or pipe named by outside text could block the reader.
OwnedStream openStream(const TLabel& path) {
  TLabel wide(path);
  if (!QELbase::platform::isRegularFile(wide.toWide())) return nullptr;
  OwnedStream stream(StreamPtr::newStream<QELbase::InFile>());
  if (!TLabel::openIn(*stream, path)) return nullptr;
  return stream;
}

// The error text: the path, the detail in parentheses (or ":  " without
// one), then the API message. Made only when the request asks for it.
void formatOpenError(const uint8_t* errorRequest, QELapi::TString** errorText, const TLabel& path,
                     TLabelArg detail, uint32_t message) {
  if (!errorRequest || !(*errorRequest & QELapiTest::kWantErrorText) || !errorText) return;
  QELbase::Owned<TLabel> text(QEL_NEW TLabel(u""));
  text->append(path);
  if (detail.length() == 0) {
    text->append(":  ");
  } else {
    text->appendFormat("(%Ts):\n", static_cast<const QELapi::TString*>(&detail));
  }
  text->append(getAPIMessage(message));
  *errorText = text.release();
}

// strtol's reading of one number at *position: white space, a sign,
// digits; no digits read as 0 without moving. Clamped to 32 bits.
int32_t readLong(const TLabel& text, int32_t* position) {
  const int32_t length = text.length();
  int32_t i = *position;
  while (i < length && (text.charAt(i) == ' ' || (text.charAt(i) >= '\t' && text.charAt(i) <= '\r'))) ++i;
  bool negative = false;
  if (i < length && (text.charAt(i) == '+' || text.charAt(i) == '-')) negative = text.charAt(i++) == '-';
  const int32_t digits = i;
  int64_t value = 0;
  for (; i < length && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text.charAt(i) - '0'), int64_t(INT32_MAX) + 1);
  }
  if (i == digits) return 0;
  *position = i;
  value = negative ? -value : value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A content root kept while its file is unchanged. It owns the stream, and
// with it the root's index and every index that any of its copies reads
// (the stream's shared state), or the old-file tree's header bytes; each
// open hands out a copy, which reads nothing to bind. Charged for the
// stream's read block and a share of indexes. One of the two is set.
struct KeptRoot {
  QELbase::Owned<ParamListAccessor> root;
  QELbase::Owned<OldQELList> old;
  QELapi::ParamList* copy() const {
    if (root) return QEL_COPY(*root);
    return QEL_COPY(*old);
  }
};
constexpr uint64_t kKeptRootBytes = 64 * 1024;

using RootKey = std::optional<QELbase::SharedCache::Key>;

// Keeps the root made since the epoch under the key and hands out a copy of
// the kept one; without a key the root itself.
template <class Root>
QELapi::ParamList* keepRoot(const RootKey& key, QELbase::Owned<Root> root, QELbase::Owned<Root> KeptRoot::*slot,
                            uint64_t since) {
  if (!key) return root.release();
  auto made = std::allocate_shared<KeptRoot>(QELbase::HookAllocator<KeptRoot>());
  const void* holder = root->streamPtr();
  (made.get()->*slot) = std::move(root);
  return QELbase::SharedCache::keep<KeptRoot>(*key, std::move(made), kKeptRootBytes, since, holder)->copy();
}

// Versions 3, 4 and 6: the old-file tree, which carries no API version to check.
QELapi::ParamList* openOld(OwnedStream stream, const TLabel& path, QELapi::Api* api, const RootKey& key,
                           uint64_t since) {
  QELbase::Owned<OldQELList> root(QEL_NEW OldQELList());
  // From here the stream is the root's, also when binding fails.
  root->StreamAccessor::setStream(stream.release(), 0, true);
  root->setPath("/");
  root->setHolderWord(uintptr_t(api));
  root->setFileName(path);
  // A root whose version could not be read again answers nothing: the
  // failure may pass. Any other read that fails is tried again by each copy.
  if (!QELold::isOldVersion(root->version())) return root.release();
  return keepRoot(key, std::move(root), &KeptRoot::old, since);
}

}  // namespace

int32_t QELapiInternal::readFileVersion(std::istream& in) {
  QELbase::Span span;
  int32_t version = -1;
  if (QELbase::Span::ofStream(in, 0, &span) < 0 || span.read(version) < 0) return -1;
  return version;
}

void QELapiInternal::parseVersion(TLabelArg text, int32_t out[4]) {
  const TLabel copy(text);
  int32_t position = 0;
  for (int32_t i = 0; i < 4; ++i) {
    out[i] = position < copy.length() ? readLong(copy, &position) : 0;
    ++position;
  }
}

TLabelPtrRet QELapiInternal::requiredApiVersion(const QELapi::ParamList* metadata) {
  TLabel required(u"");
  if (!metadata) return TLabelPtrRet(required);
  const QELbase::Owned<QELapi::Param> entry(metadata->getParam("api version"));
  if (!entry || entry->typeCode() != QELbase::kTypeString) return TLabelPtrRet(required);
  const TLabelArg text(static_cast<const QELapi::TString&>(*entry));
  if (text.length() == 0) return TLabelPtrRet(required);
  int32_t wanted[4];
  parseVersion(text, wanted);
  for (int32_t i = 0; i < 4; ++i) {
    if (wanted[i] == kApiVersion[i]) continue;
    if (wanted[i] > kApiVersion[i]) required.assign(text);
    break;
  }
  return TLabelPtrRet(required);
}

QELapi::ParamList* QELapiInternal::openContentFile(const QELapi::TextRef* path, uint32_t flags,
                                                   const uint8_t* errorRequest, QELapi::TString** errorText) {
  if (errorText) *errorText = nullptr;
  return QELbase::noThrow<QELapi::ParamList*>(nullptr, [&]() -> QELapi::ParamList* {
    if (!path || !path->text) return nullptr;
    const TLabel name(*path);
    return openChecked(name, flags, errorRequest, errorText);
  });
}

QELapi::ParamList* QELapiInternal::openChecked(const TLabel& path, uint32_t flags, const uint8_t* errorRequest,
                                               QELapi::TString** errorText) {
  using QELbase::SharedCache;
  if (path.length() == 0) return nullptr;
  const bool checkApi = (flags & QELapiTest::kCheckApiVersion) && errorText;
  const uint64_t since = SharedCache::epoch();
  TLabel wide(path);
  const std::optional<QELbase::FileIdentity> file = QELbase::identifyFile(wide.toWide());
  std::optional<SharedCache::Key> key;
  if (file) {
    key.emplace(SharedCache::Kind::kContentRoot, *file);
    key->add(int64_t(checkApi)).add(int64_t(uintptr_t(this)));
    if (const auto kept = SharedCache::find<KeptRoot>(*key)) return kept->copy();
  }
  OwnedStream stream = openStream(path);
  if (!stream) return nullptr;
  const int32_t version = readFileVersion(*stream);
  if (QELold::isOldVersion(version)) return openOld(std::move(stream), path, this, key, since);
  if (version < kFirstIndexedVersion || version > kLastIndexedVersion) {
    TLabel detail(u"");
    detail.format("%d", version);
    formatOpenError(errorRequest, errorText, path, detail, apiMessages::kFileVersionWarning);
    return nullptr;
  }
  QELbase::Owned<ParamListAccessor> root(QEL_NEW ParamListAccessor());
  // From here the stream is the root's, also when binding fails.
  root->setStream(stream.release(), kRootOffset, true);
  root->setRootOffset(kRootOffset);
  if (checkApi) {
    const QELbase::Owned<QELapi::Param> metadata(root->getParam("/metadata"));
    const TLabel required(requiredApiVersion(ParamList::asList(metadata.get())));
    if (required.length() > 0) {
      formatOpenError(errorRequest, errorText, path, required, apiMessages::kFileApiVersionWarning);
      return nullptr;
    }
  }
  root->setHolderWord(uintptr_t(static_cast<QELapi::Api*>(this)));
  root->setFileName(path);
  // A root whose index could not be read is not kept: the failure may pass.
  if (root->size() <= 0) return root.release();
  return keepRoot(key, std::move(root), &KeptRoot::root, since);
}

QELapi::ParamList* QELapiInternal::readContentFile(const QELapi::TextRef* path) {
  return QELbase::noThrow<QELapi::ParamList*>(nullptr, [&]() -> QELapi::ParamList* {
    const uint8_t request = QELapiTest::kWantErrorText;
    QELapi::TString* error = nullptr;
    QELbase::Owned<QELapi::ParamList> root(
        openContentFile(path, QELapiTest::kCheckApiVersion | 2, &request, &error));
    const QELbase::Owned<QELapi::TString> errorOwner(error);
    if (!root && error && error->length() > 0 && m_versionWarnings) warnOnce(TLabel(*path), TLabel(*error));
    return root.release();
  });
}

void QELapiInternal::warnOnce(const TLabel& path, const TLabel& errorText) {
  for (const TLabel& warned : m_warnedFiles) {
    if (warned == path) return;
  }
  TLabel text(errorText);
  const bool limitReached = int32_t(m_warnedFiles.size()) + 1 > kWarnedFilesLimit;
  text.append("\n\n");
  text.append(getAPIMessage(limitReached ? apiMessages::kFileVersionWarningLimit
                                         : apiMessages::kFileVersionWarningQuestion));
  m_warnedFiles.push_back(path);
  const uint8_t answer = userMessageTitleId(2, limitReached ? 0 : 1, apiMessages::kUpgradeTitle, text);
  m_versionWarnings = answer != 0 && !limitReached;
}
