// TranslatorTable: the translation cache of one API object. It finds the
// translation file of a content item for a language through the client
// root's content record, reads it once, keeps one Translator per section,
// counts the uses of each file, and keeps at most 32 files, dropping the
// idle file released (or loaded) longest ago when it needs room. It also
// holds the API object's language setting.
//
// Interpreters hold the table of the shared API object, which may go on
// another thread meanwhile: the table counts its holders (the API object
// first) and goes with the last. Once its API object has gone it gives no
// translator.
//
// The cache runs under lock order 6. A request made on the thread that is
// inside a cache operation (reading a file leads back into the table) gets
// null at once. Translation files are read without any user message, so
// nothing waits for the user while order 6 is held.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/Translator.h"
#include "base/Allocation.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "qel/Api.h"

class QELapiInternal;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class TranslatorTable final : public QELapiML::TranslatorTable, public QELbase::Synch, public QELbase::Allocated {
 public:
  static constexpr int32_t kLockOrder = 6;
  static constexpr int32_t kMaxFiles = 32;
  static constexpr const char* kDefaultLanguage = "en-us";

  explicit TranslatorTable(QELapiInternal& api);
  TranslatorTable(const TranslatorTable&) = delete;
  TranslatorTable& operator=(const TranslatorTable&) = delete;
  ~TranslatorTable() override;

  void destroy(uint32_t flags) override;
  QELapi::TString* language() override { return &m_language; }
  void setLanguage(const QELapi::TextRef* language) override;
  // Drops every idle file with its translators; files in use stay.
  void clear() override;
  QELapiML::Translator* getTranslatorByIdText(const QELapi::TextRef* id, const QELapi::TextRef* language,
                                              const QELapi::TextRef* section) override;
  QELapiML::Translator* getTranslator(const QELapi::TextRef* fileName, const QELapi::TextRef* section) override;
  QELapiML::Translator* getTranslatorById(const QELapi::ID* id, const QELapi::TextRef* language,
                                          const QELapi::TextRef* section) override;
  void releaseTranslator(QELapiML::Translator* translator) override;

  // The set language, else the user's interface language, else "en-us".
  TLabelArg resolveLanguage();
  // Two letters, "-", two letters: only such a name reaches a file lookup.
  static bool isLanguageName(TLabelArg language);

  // Holders: retain adds one, release drops one and deletes the table at 0.
  void retain() { m_holders.fetch_add(1, std::memory_order_relaxed); }
  void release();
  // The API object goes; called under the process lock, which the
  // identifier lookups hold while they use the object's client root.
  void detachOwner();

  int32_t cachedFiles() const { return int32_t(m_files.size()); }
  // Uses of a cached file; -1 when it is not cached.
  int32_t useCount(TLabelArg fileName) const;

 private:
  struct File;
  using FilePtr = File*;

  File* findFile(TLabelArg name) const;
  File* fileOf(const QELapiML::Translator* translator) const;
  // Caller holds the lock.
  File* loadTranslationFile(const TLabel& name);
  void dropFile(File* file) noexcept;
  void makeIdle(File* file);
  void removeIdle(File* file) noexcept;

  std::atomic<QELapiInternal*> m_api;
  std::atomic<int32_t> m_holders{1};
  QELbase::Vector<FilePtr> m_files;
  // Idle files, released longest ago first.
  QELbase::Vector<FilePtr> m_idle;
  TLabel m_language;
  TLabel m_systemLanguage;
  bool m_busy = false;
};

#pragma GCC diagnostic pop
