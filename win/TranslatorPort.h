// How a composed window has its title and control texts translated: the API
// object owns the translation tables and implements this port; the window
// only finds a translator, looks keys up and gives it back.
#pragma once

#include <atomic>

#include "base/TLabel.h"

namespace QELwin {

class TranslatorPort {
 public:
  virtual ~TranslatorPort() = default;
  // The translator of the section in the translation content, in the current
  // language; null when the content, the language or the section is missing.
  virtual void* findTranslator(const TLabel& translationsId, const TLabel& section) = 0;
  // True when the key has a translation; out receives it.
  virtual bool lookUp(void* translator, const TLabel& key, TLabel* out) = 0;
  virtual void giveBack(void* translator) = 0;

  // The port of windows that were given none: the API object installs its
  // own at start-up and removes it at shut-down. Kept in this header, so
  // the layer below installs it without linking the toolkit.
  static void install(TranslatorPort* port) { installedPort().store(port); }
  static TranslatorPort* installed() { return installedPort().load(); }

 private:
  static std::atomic<TranslatorPort*>& installedPort() {
    static std::atomic<TranslatorPort*> port{nullptr};
    return port;
  }
};

}  // namespace QELwin
