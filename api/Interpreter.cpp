#include "api/Interpreter.h"

#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/Synch.h"

Interpreter::Interpreter(TLabelArg section, const QELapi::ID* contentId) {
  // A thread that holds order 6 gets the defaults: taking the process lock
  // there could wait for a thread that holds it and waits for order 6.
  if (section.length() == 0 || QELbase::Synch::isLockedByMe(TranslatorTable::kLockOrder)) return;
  m_table = QELapiInternal::retainSharedTable();
  if (!m_table) return;
  const QELapi::TextRef sectionRef(section);
  const QELapi::TextRef noLanguage("");
  if (contentId) {
    m_translator = m_table->getTranslatorById(contentId, &noLanguage, &sectionRef);
  } else {
    const QELapi::TextRef id(QELapiInternal::kTranslationsId);
    m_translator = m_table->getTranslatorByIdText(&id, &noLanguage, &sectionRef);
  }
}

Interpreter::~Interpreter() {
  if (m_translator) m_table->releaseTranslator(m_translator);
  if (m_table) m_table->release();
}

TLabelArg Interpreter::getText(TLabelArg key, TLabelArg defaultText) const {
  if (!m_translator) return defaultText;
  TLabel translation;
  const QELapi::TextRef keyRef(key);
  m_translator->translate(&keyRef, &translation);
  if (translation.length() == 0) return defaultText;
  return TLabelArg(translation);
}
