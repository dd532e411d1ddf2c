// Interpreter: the text lookup of one named section ("API Messages", "API
// About", ...) through the shared API object's translation table, with a
// built-in default per key. Made without a content identifier it reads the
// library's own translations, with one the translations of that content.
//
// It holds its section's translator from construction to destruction, so
// the translation file stays cached meanwhile; a window keeps its
// interpreter while it shows the texts. Used by one thread at a time.
#pragma once

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/Api.h"

class TranslatorTable;

class Interpreter : public QELbase::Allocated {
 public:
  // Without a shared API object, or with an empty section name, every
  // lookup gives its default.
  Interpreter(TLabelArg section, const QELapi::ID* contentId);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  virtual ~Interpreter();

  // A view of the translation of the key, or of the default when there is
  // no translation or it is empty. Valid while this interpreter lives (a
  // translation) or while the caller's default lives.
  TLabelArg getText(TLabelArg key, TLabelArg defaultText) const;
  // False when every lookup gives its default.
  bool hasTranslator() const { return m_translator != nullptr; }

 private:
  TranslatorTable* m_table = nullptr;
  QELapiML::Translator* m_translator = nullptr;
};
