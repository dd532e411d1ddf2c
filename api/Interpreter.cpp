#include "api/Interpreter.h"

#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"

Interpreter::Interpreter(TLabelArg section, const QELapi::ID* contentId) {
  if (section.length() == 0) return;
  QELapiInternal* api = QELapiInternal::sharedObject();
  if (!api) return;
  m_table = &api->translatorTable();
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
}

TLabelArg Interpreter::getText(TLabelArg key, TLabelArg defaultText) const {
  if (!m_translator) return defaultText;
  TLabel translation;
  const QELapi::TextRef keyRef(key);
  m_translator->translate(&keyRef, &translation);
  if (translation.length() == 0) return defaultText;
  return TLabelArg(translation);
}
