// WindowTranslator: the toolkit's translator port over the shared API
// object's translations. Each translator found is an Interpreter of the
// section, which keeps its translation file cached until it is given back.
// One process-wide object, installed while the library runs: it holds no
// state, so a window that outlives the library only finds no translator.
#pragma once

#include "base/TLabel.h"
#include "win/TranslatorPort.h"

class WindowTranslator final : public QELwin::TranslatorPort {
 public:
  static WindowTranslator& instance();

  void* findTranslator(const TLabel& translationsId, const TLabel& section) override;
  bool lookUp(void* translator, const TLabel& key, TLabel* out) override;
  void giveBack(void* translator) override;
};
