/*
 * Maps plain keys to translated texts in a hash table keyed by UTF-16 units. Loading a section
 * feeds each string child through addText, which strips the escapes and lets the first text of a
 * key win; translate then looks up the key exactly as the caller gives it.
 */
#include "api/Translator.h"

#include <utility>

#include "base/Types.h"
#include "paramtree/ParamList.h"

void Translator::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// FNV-1a, fed with whole 16-bit units instead of bytes; the unsigned product is meant to wrap.
size_t Translator::KeyHash::operator()(const QELbase::U16String& key) const noexcept {
  size_t hash = 14695981039346656037ull;
  for (char16_t unit : key) hash = (hash ^ unit) * 1099511628211ull;
  return hash;
}

QELbase::U16String Translator::keyOf(TLabelArg text) {
  QELbase::U16String key;
  key.reserve(size_t(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) key.push_back(char16_t(text.charAt(i)));
  return key;
}

// A missing or null key leaves an empty text in out, so callers never see a stale one. A null out
// is refused before the lookup.
bool Translator::translate(const QELapi::TextRef* key, QELapi::TString* out) {
  if (!out) return false;
  const auto found = key && key->text ? m_entries.find(keyOf(TLabelArg(*key))) : m_entries.end();
  if (found == m_entries.end()) {
    out->assignNarrow("");
    return false;
  }
  out->view(found->second);
  return out->data() != nullptr;
}

bool Translator::addText(TLabelArg key, TLabelArg text, QELbase::Vector<TLabel>* refused) {
  // Stored list names escape "/" and "\" with a backslash: the key is the
  // plain text, and two spellings of one key are one key.
  TLabel plain(key);
  // The stored name "and\/or" becomes the key "and/or". translate strips nothing, so it must be
  // asked for "and/or".
  plain.removeAll("\\");
  QELbase::U16String units = keyOf(plain);
  if (m_entries.contains(units)) {
    // The refused list gets the key as it was given, escapes included.
    if (refused) refused->push_back(TLabel(key));
    return false;
  }
  TLabel copy(text);
  m_entries.emplace(std::move(units), std::move(copy));
  return true;
}

void Translator::loadFromParamList(const QELapi::ParamList& section) {
  QELbase::UnorderedMap<QELbase::U16String, TLabel, KeyHash> previous;
  // Starts from an empty map, so first-wins counts within this section only. The old entries wait
  // in previous, and the handler below swaps them back if the load throws.
  previous.swap(m_entries);
  try {
    const TLabel** names = nullptr;
    const int32_t count = section.getNames(&names);
    // The names array comes from the allocation hook.
    struct Names {
      const TLabel** names;
      ~Names() { QELbase::release(names); }
    } guard{names};
    for (int32_t i = 0; i < count; ++i) {
      const QELbase::Owned<QELapi::Param> child(
          section.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
      // The type code must be checked before the cast to TString below.
      if (!child || child->typeCode() != QELbase::kTypeString) continue;
      addText(*names[i], TLabelArg(static_cast<const QELapi::TString&>(*child)));
    }
  } catch (...) {
    m_entries.swap(previous);
    throw;
  }
}

// Both copies are made before either member changes, so a copy that throws leaves the old pair of
// names together.
void Translator::setNames(TLabelArg fileName, TLabelArg sectionName) {
  TLabel file(fileName);
  TLabel sectionCopy(sectionName);
  m_fileName = std::move(file);
  m_sectionName = std::move(sectionCopy);
}
