/*
 * Hands the toolkit opaque pointers that are really Interpreters. findTranslator creates one,
 * lookUp casts it back and queries it, and giveBack deletes it, so each pointer found must be
 * given back once and not used afterwards.
 */
#include "api/WindowTranslator.h"

#include "api/Interpreter.h"
#include "base/Allocation.h"
#include "base/IdString.h"

WindowTranslator& WindowTranslator::instance() {
  static WindowTranslator port;
  return port;
}

void* WindowTranslator::findTranslator(const TLabel& translationsId, const TLabel& section) {
  return QELbase::noThrow<void*>(nullptr, [&]() -> void* {
    QELbase::IdString id;
    id.parse(QELapi::TextRef(translationsId));
    if (id.length() == 0) return nullptr;
    auto* interpreter = QEL_NEW Interpreter(section, &id);
    // Only an interpreter that found its section is handed out; otherwise it is deleted and the
    // caller gets null.
    if (interpreter->hasTranslator()) return interpreter;
    delete interpreter;
    return nullptr;
  });
}

bool WindowTranslator::lookUp(void* translator, const TLabel& key, TLabel* out) {
  if (!translator || !out) return false;
  return QELbase::noThrow(false, [&] {
    // The empty default makes a missing key and an empty translation alike: false, with out
    // untouched.
    const TLabelArg text = static_cast<Interpreter*>(translator)->getText(key, TLabelArg());
    if (text.length() == 0) return false;
    out->assign(text);
    return true;
  });
}

void WindowTranslator::giveBack(void* translator) { delete static_cast<Interpreter*>(translator); }
