// Translator: the translations of one section of one translation file,
// key to text. A translation file is a content file whose root holds a list
// "translations"; each child list is a section, each string child of a
// section one translation, its name the key.
//
// Keys are stored unescaped (a stored list name escapes "/" and "\" with a
// backslash) and compared as whole, case-sensitive texts in either
// encoding. The first translation of a key wins.
#pragma once

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Api.h"
#include "qel/ParamList.h"

// Hosts destroy translators only through the table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Translator final : public QELapiML::Translator, public QELbase::Allocated {
 public:
  Translator() = default;
  Translator(const Translator&) = default;
  Translator& operator=(const Translator&) = default;
  ~Translator() = default;

  void destroy(uint32_t flags) override;
  bool translate(const QELapi::TextRef* key, QELapi::TString* out) override;

  // Replaces the entries by the string children of the section list; other
  // children are skipped.
  void loadFromParamList(const QELapi::ParamList& section);
  // Adds copies; false (and the key appended to refused, when given) when
  // the unescaped key is present already.
  bool addText(TLabelArg key, TLabelArg text, QELbase::Vector<TLabel>* refused = nullptr);
  void setNames(TLabelArg fileName, TLabelArg sectionName);
  void clear() { m_entries.clear(); }

  const TLabel& fileName() const { return m_fileName; }
  const TLabel& sectionName() const { return m_sectionName; }
  int32_t count() const { return int32_t(m_entries.size()); }

 private:
  struct KeyHash {
    size_t operator()(const QELbase::U16String& key) const noexcept;
  };
  // Keys as UTF-16 units, so that both encodings of a text meet.
  static QELbase::U16String keyOf(TLabelArg text);

  TLabel m_fileName;
  TLabel m_sectionName;
  QELbase::UnorderedMap<QELbase::U16String, TLabel, KeyHash> m_entries;
};

#pragma GCC diagnostic pop
