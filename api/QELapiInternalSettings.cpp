// The API object's settings file and the exit log in the host's data folder.
#include <memory>

#include "api/QELapiInternal.h"
#include "api/TranslatorTable.h"
#include "base/Exit.h"
#include "base/IniFile.h"
#include "base/Synch.h"
#include "base/TokenStreamFiles.h"
#include "content/Instance.h"

namespace {

constexpr const char* kSettingsFile = "QELapi.ini";
constexpr const char* kExitLogFile = "QELapi.exit.log";

// The settings' keys, in the order they are written.
enum Key : int32_t { kLanguage, kThumbX, kThumbY, kThumbWidth, kThumbHeight, kThumbMax, kKeyCount };
constexpr const char* kKeys[kKeyCount] = {"LANGUAGE",    "THUMB_X",      "THUMB_Y",
                                          "THUMB_WIDTH", "THUMB_HEIGHT", "THUMB_MAX"};

int32_t keyOf(const TLabel& key) {
  for (int32_t i = 0; i < kKeyCount; ++i) {
    if (key == TLabelArg(kKeys[i])) return i;
  }
  return -1;
}

}  // namespace

const TLabel& QELapiInternal::getDataFolder() {
  if (m_exitLogPathSet || !m_hostCallback) return m_dataFolder;
  QELapi::TextRef folder;
  m_hostCallback->getDataFolder(&folder);
  TLabel given(folder.text ? folder : QELapi::TextRef(""));
  m_dataFolder = std::move(given);
  if (m_dataFolder.length() == 0) return m_dataFolder;
  TLabel path;
  QELbase::files::joinPath(path, kExitLogFile, m_dataFolder);
  path.convertTo(QELapi::kNarrow);
  // A path beyond the exit log's buffer keeps the one set before, never a
  // cut one that names another file.
  QELbase::setExitLogPath(static_cast<const char*>(path.data()));
  m_exitLogPathSet = true;
  return m_dataFolder;
}

void QELapiInternal::setHostCallback(QELapi::Client* callback) {
  m_hostCallback = callback;
  bool clientMade = false;
  {
    const QELbase::SynchGuard guard(Instance::kLockOrder);
    clientMade = m_contentClient != nullptr;
  }
  // Before the content client is made there is nothing to read again: the
  // settings are read when it is made.
  if (clientMade) loadSettings();
}

QELbase::IniFile* QELapiInternal::openSettingsFile() {
  return QEL_NEW QELbase::IniFile(kSettingsFile, getDataFolder());
}

void QELapiInternal::loadSettings() {
  QELbase::noThrow(0, [&] {
    const std::unique_ptr<QELbase::IniFile> file(openSettingsFile());
    TLabel* keys = nullptr;
    TLabel* values = nullptr;
    int32_t count = 0;
    file->list(&keys, &values, &count);
    TLabel language("");
    Thumbnail read = m_thumbnail;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t key = keyOf(keys[i]);
      // The C library's long rules, saturated at 32 bits; no digits read as 0.
      const int32_t number = key > kLanguage ? values[i].toLong(10) : 0;
      if (key == kLanguage) language = values[i];
      if (key == kThumbX) read.x = number;
      if (key == kThumbY) read.y = number;
      if (key == kThumbWidth) read.width = number;
      if (key == kThumbHeight) read.height = number;
      if (key == kThumbMax) read.max = number != 0;
    }
    QELbase::IniFile::freeStrings(keys);
    QELbase::IniFile::freeStrings(values);
    m_thumbnail = read;
    const QELapi::TextRef languageRef(language);
    m_translatorTable->setLanguage(&languageRef);
    return 0;
  });
}

void QELapiInternal::saveSettings() {
  QELbase::noThrow(0, [&] {
    TLabel keys[kKeyCount];
    TLabel values[kKeyCount];
    int32_t n = 0;
    // A language never loaded or set is left as the file has it.
    const QELapi::TString* language = m_translatorTable->language();
    if (language && language->length() > 0) {
      keys[n] = kKeys[kLanguage];
      values[n++] = TLabel(*language);
    }
    if (m_thumbnail.width >= 1 && m_thumbnail.height >= 1) {
      const int32_t numbers[] = {m_thumbnail.x, m_thumbnail.y, m_thumbnail.width, m_thumbnail.height,
                                 m_thumbnail.max ? 1 : 0};
      for (int32_t i = 0; i < 5; ++i) {
        keys[n] = kKeys[kThumbX + i];
        values[n++].format("%d", numbers[i]);
      }
    }
    if (n == 0) return 0;
    const std::unique_ptr<QELbase::IniFile> file(openSettingsFile());
    file->setValues(keys, values, n);
    return 0;
  });
}
