/*
 * Caches translation files by name, each with one Translator per section. A lookup by identifier
 * settles the language, asks the content record for the path and goes on to getTranslator, which
 * loads the file if needed and counts a use; releaseTranslator takes the use back. A file with no
 * uses stands in m_idle, whose front is dropped when room is needed. The process lock is taken
 * before the cache lock.
 */
#include "api/TranslatorTable.h"

#include <algorithm>
#include <memory>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "base/Locale.h"
#include "paramtree/ParamList.h"

// One cached file, owner of its section translators. Uses are counted for the file as a whole, so
// two sections handed out make 2 and the file stays until both are back.
struct TranslatorTable::File : QELbase::Allocated {
  TLabel name;
  QELbase::Vector<Translator*> sections;
  int32_t uses = 0;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    for (Translator* section : sections) QELbase::destroy(section);
  }
  // When two sections have the same name, the first one stored is found.
  Translator* section(TLabelArg sectionName) const {
    for (Translator* translator : sections) {
      if (translator->sectionName() == sectionName) return translator;
    }
    return nullptr;
  }
};

namespace {

bool isEmpty(const QELapi::TextRef* text) { return !text || TLabelArg(*text).length() == 0; }

bool isLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TranslatorTable::TranslatorTable(QELapiInternal& api) : Synch(kLockOrder), m_api(&api), m_language(u"") {
  // Room for the full 32 files up front: the push_backs into both lists never have to allocate, so
  // they cannot throw halfway through entering a file.
  m_files.reserve(kMaxFiles);
  m_idle.reserve(kMaxFiles);
}

TranslatorTable::~TranslatorTable() {
  // Files in use go too, and with them translators handed out. Whoever needs those must hold the
  // table through retain; m_idle owns nothing.
  for (File* file : m_files) delete file;
}

void TranslatorTable::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void TranslatorTable::release() {
  // fetch_sub gives the count before the decrement, so 1 means this was the last holder. The
  // acquire-release order makes the other holders' writes visible before the table is destroyed.
  if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1) QELbase::destroy(this);
}

void TranslatorTable::detachOwner() {
  // Waits for a load in progress on another thread, which is still using the API object.
  const QELbase::SynchGuard guard(*this);
  m_api.store(nullptr);
}

// Null clears the setting, and resolveLanguage falls back again. The form is not checked here but
// in getTranslatorById. A copy that throws keeps the old setting.
void TranslatorTable::setLanguage(const QELapi::TextRef* language) {
  QELbase::noThrow(0, [&] {
    TLabel copy(language ? *language : QELapi::TextRef(""));
    m_language = std::move(copy);
    return 0;
  });
}

void TranslatorTable::clear() {
  // dropFile takes the file out of m_idle, so each turn shortens the list and the loop ends.
  const QELbase::SynchGuard guard(*this);
  while (!m_idle.empty()) dropFile(m_idle.front());
}

// "en-us" passes, "eng" fails by its length and "en_us" at index 2. The length is tested first,
// which keeps every charAt in range.
bool TranslatorTable::isLanguageName(TLabelArg language) {
  return language.length() == 5 && isLetter(language.charAt(0)) && isLetter(language.charAt(1)) &&
         language.charAt(2) == '-' && isLetter(language.charAt(3)) && isLetter(language.charAt(4));
}

TLabelArg TranslatorTable::resolveLanguage() {
  if (m_language.length() > 0) return TLabelArg(m_language);
  // The system is asked once and its answer kept; while the answer is empty, each call asks again.
  if (m_systemLanguage.length() == 0) m_systemLanguage = QELbase::userUILanguageName();
  if (m_systemLanguage.length() > 0) return TLabelArg(m_systemLanguage);
  return TLabelArg(kDefaultLanguage);
}

QELapiML::Translator* TranslatorTable::getTranslatorByIdText(const QELapi::TextRef* id,
                                                             const QELapi::TextRef* language,
                                                             const QELapi::TextRef* section) {
  return QELbase::noThrow<QELapiML::Translator*>(nullptr, [&]() -> QELapiML::Translator* {
    if (isEmpty(id)) return nullptr;
    QELbase::IdString parsed;
    parsed.parse(*id);
    return parsed.length() > 0 ? getTranslatorById(&parsed, language, section) : nullptr;
  });
}

QELapiML::Translator* TranslatorTable::getTranslatorById(const QELapi::ID* id, const QELapi::TextRef* language,
                                                         const QELapi::TextRef* section) {
  return QELbase::noThrow<QELapiML::Translator*>(nullptr, [&]() -> QELapiML::Translator* {
    // The client root is the API object's, which another thread may destroy.
    const auto processLock = QELapiInternal::lockProcess();
    // Read under the process lock, which is held until this lambda ends, getTranslator included.
    // detachOwner runs under the same lock, so the object and its client root stay during the
    // lookup.
    QELapiInternal* api = m_api.load();
    ClientRoot* root = api ? api->getClientRoot() : nullptr;
    ContentRecord* record = root ? root->contentRecord() : nullptr;
    if (!record || !id) return nullptr;
    const TLabel chosen(isEmpty(language) ? resolveLanguage() : TLabelArg(*language));
    // The language comes from settings and hosts: a name of another form
    // never reaches the record, and so never becomes part of a path.
    if (!isLanguageName(chosen)) return nullptr;
    const QELapi::TextRef languageRef(chosen);
    const QELapi::TString* path = record->path(id, &languageRef);
    if (!path || path->length() == 0) return nullptr;
    // A copy, so that the load does not depend on how long the record keeps the string it
    // returned.
    const TLabel pathCopy(*path);
    const QELapi::TextRef pathRef(pathCopy);
    return getTranslator(&pathRef, section);
  });
}

QELapiML::Translator* TranslatorTable::getTranslator(const QELapi::TextRef* fileName,
                                                     const QELapi::TextRef* section) {
  // An empty section name is allowed, a null one is not; the file name must have text.
  if (isEmpty(fileName) || !section) return nullptr;
  const QELbase::SynchGuard guard(*this);
  // Other threads wait at the lock above, so a set m_busy means that this thread is already inside
  // a load. Going on would change the file lists under that load.
  if (m_busy || !m_api.load()) return nullptr;
  m_busy = true;
  QELapiML::Translator* result = QELbase::noThrow<QELapiML::Translator*>(nullptr, [&]() -> Translator* {
    const TLabel name(*fileName);
    File* file = findFile(name);
    // A loaded file starts idle with 0 uses. If the section is missing it stays cached that way,
    // and the next request does not read it again; a file that failed to load is tried anew.
    if (!file) file = loadTranslationFile(name);
    Translator* translator = file ? file->section(TLabelArg(*section)) : nullptr;
    if (!translator) return nullptr;
    ++file->uses;
    removeIdle(file);
    return translator;
  });
  // Reached after an exception as well, since noThrow has caught it; otherwise the table would
  // refuse every later request.
  m_busy = false;
  return result;
}

void TranslatorTable::releaseTranslator(QELapiML::Translator* translator) {
  // Without its API object the library may be down: the counts no longer matter.
  if (!m_api.load()) return;
  const QELbase::SynchGuard guard(*this);
  // Only a translator of this table counts: it is looked up among the
  // cached files, never cast blindly.
  File* file = fileOf(translator);
  if (!file) return;
  // A surplus release stops at 0 and cannot eat up a later use.
  file->uses = std::max(0, file->uses - 1);
  if (file->uses < 1) {
    // Out and in again moves the file to the back, so the front of m_idle remains the one released
    // longest ago.
    removeIdle(file);
    makeIdle(file);
  }
}

int32_t TranslatorTable::useCount(TLabelArg fileName) const {
  const File* file = findFile(fileName);
  return file ? file->uses : -1;
}

TranslatorTable::File* TranslatorTable::findFile(TLabelArg name) const {
  for (File* file : m_files) {
    if (file->name == name) return file;
  }
  return nullptr;
}

// The pointer is only compared, never followed, so a foreign one just finds nothing. The cast
// matters because the interface base may lie at another address than the Translator itself.
TranslatorTable::File* TranslatorTable::fileOf(const QELapiML::Translator* translator) const {
  if (!translator) return nullptr;
  for (File* file : m_files) {
    for (const Translator* section : file->sections) {
      if (static_cast<const QELapiML::Translator*>(section) == translator) return file;
    }
  }
  return nullptr;
}

TranslatorTable::File* TranslatorTable::loadTranslationFile(const TLabel& name) {
  // Room is made before reading: with 32 files cached the longest idle one goes, even if the load
  // then fails. With all 32 in use nothing is loaded.
  if (int32_t(m_files.size()) >= kMaxFiles) {
    if (m_idle.empty()) return nullptr;
    dropFile(m_idle.front());
  }
  // The version check runs, no error text is made and nobody is asked.
  const QELapi::TextRef nameRef(name);
  QELapi::TString* ignored = nullptr;
  const QELbase::Owned<QELapi::ParamList> root(
      m_api.load()->openContentFile(&nameRef, QELapiTest::kCheckApiVersion, nullptr, &ignored));
  if (!root) return nullptr;
  const QELbase::Owned<QELapi::Param> translations(root->getParam("/translations"));
  const QELapi::ParamList* list = ParamList::asList(translations.get());
  if (!list) return nullptr;

  // The unique_ptr keeps the file and its finished sections until both lists have it, so an
  // exception while reading a section frees everything.
  auto file = std::unique_ptr<File>(QEL_NEW File);
  file->name = name;
  const TLabel** names = nullptr;
  const int32_t count = list->getNames(&names);
  const std::unique_ptr<const TLabel*, void (*)(const TLabel**)> namesGuard(
      names, [](const TLabel** block) { QELbase::release(block); });
  // With room for every name, the push_back below cannot throw after release() has given up the
  // translator.
  file->sections.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const QELbase::Owned<QELapi::Param> child(
        list->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
    const QELapi::ParamList* sectionList = ParamList::asList(child.get());
    if (!sectionList) continue;
    auto translator = QELbase::Owned<Translator>(QEL_NEW Translator);
    translator->setNames(name, *names[i]);
    translator->loadFromParamList(*sectionList);
    file->sections.push_back(translator.release());
  }
  makeIdle(file.get());
  m_files.push_back(file.get());
  return file.release();
}

// Called with idle files only, as their translators die here. Both lists forget the file before it
// is deleted.
void TranslatorTable::dropFile(File* file) noexcept {
  removeIdle(file);
  std::erase(m_files, file);
  delete file;
}

void TranslatorTable::makeIdle(File* file) { m_idle.push_back(file); }

void TranslatorTable::removeIdle(File* file) noexcept { std::erase(m_idle, file); }
