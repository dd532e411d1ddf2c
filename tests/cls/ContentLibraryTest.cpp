/*
 * Checks how the library finds content files, how its client's connection settings steer that, and
 * which objects it creates. The folder fixture writes a settings file naming a content folder and
 * makes its directory the current one, so a library built in a test picks up that folder. Tests
 * therefore write their content files first, build the library next and then query its table,
 * record or index by identifier. The last test needs no folders and checks the library's object
 * codes and monitor table.
 */
#include "cls/ContentLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "cls/LocalContentClient.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using apitest::ApiObject;
using apitest::writeContent;

// The two identifiers differ in length, 16 and 8 bytes, so both sizes go through the index.
constexpr const char* kChair = "0x00112233445566778899AABBCCDDEEFF";
constexpr const char* kTable = "0x0102030405060708";

using clstest::idOf;

// A null text becomes "<null>", so a path that isn't found fails a comparison readably. The
// conversion works on a copy because the library's own text must stay as it is.
std::string narrow(const QELapi::TString* text) {
  if (!text) return "<null>";
  TLabel copy(*text);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

// The folder names that the library itself gives back for a file under it.
std::string under(const fs::path& folder, const std::string& rest) { return folder.string() + rest; }

class ContentFolders : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the old one is remembered before it is
  // changed.
  ContentFolders() : m_previous(fs::current_path()) {
    fs::create_directories(content / "a" / "b");
    // The stream is a temporary, so the file is complete and closed before a test builds a
    // library.
    std::ofstream(dir / "QELcls.ini") << "CONTENT_FOLDER\t" << content.string() << "\n";
    fs::current_path(dir.path());
  }
  // Runs before the members are destroyed, so the temporary folder is no longer the current
  // directory when it is removed.
  ~ContentFolders() override { fs::current_path(m_previous); }

  qeltest::TempDir dir;
  fs::path content = dir / "content";
  ApiObject api;

 private:
  fs::path m_previous;
};

TEST_F(ContentFolders, ScanFindsContentFilesInEveryFolderBelow) {
  writeContent(content / "chair.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Chair"}, {"language", "en-us"}},
               kChair);
  // Shares its identifier with chair.qel but has another language, and its extension is in
  // capitals.
  writeContent(content / "a" / "b" / "chair-de.QEL", 11, {{"language", "de-de"}}, kChair);
  writeContent(content / "a" / "table.qel", 7, {}, kTable);
  // This file and the next two must not be indexed: one has no identifier, one has another
  // extension and one is only four bytes long.
  writeContent(content / "a" / "no-id.qel", 11, {{"contentName", "Nameless"}});
  writeContent(content / "a" / "chair.txt", 11, {}, kTable);
  qeltest::writeFileBytes(content / "a" / "broken.qel", {5, 0, 0, 0});
  std::error_code noLinks;  // a system without links scans the same
  // The link leads back to the folder above it, so a scan that followed it would never end or
  // would find files twice.
  fs::create_directory_symlink(content, content / "a" / "loop", noLinks);

  ContentLibrary library(api.api);
  ContentTable* table = library.contentTable();
  // Both chairs and the table. Two languages of one identifier count as two entries.
  EXPECT_EQ(library.index().count(), 3);
  const QELbase::IdString chair = idOf(kChair);
  const QELbase::IdString tableId = idOf(kTable);
  EXPECT_EQ(narrow(table->path(&tableId)), under(content, "\\a\\table.qel"));
  const QELapi::TextRef german("DE-DE");
  // The language is compared without case: "DE-DE" finds the file marked "de-de".
  EXPECT_EQ(narrow(library.contentRecord()->path(&chair, &german)), under(content, "\\a\\b\\chair-de.QEL"));
  const QELapi::TextRef french("fr-fr");
  // A language that no file has gives null; the other languages are not offered instead.
  EXPECT_EQ(library.contentRecord()->path(&chair, &french), nullptr);
  const QELbase::IdString unknown = idOf("0x77");
  EXPECT_EQ(table->path(&unknown), nullptr);
  EXPECT_EQ(table->path(nullptr), nullptr);
}

TEST_F(ContentFolders, LocalConnectionAddsItsFolderAndNetworkNeverConnects) {
  qeltest::TempDir other;
  writeContent(other / "lamp.qel", 11, {{"language", "en-us"}}, kTable);
  ContentLibrary library(api.api);
  QELbase::Owned<QELapi::BaseObject> made(library.createObject(QELcls::kContentClientCode));
  auto* client = static_cast<QELcls::ContentClient*>(made.get());
  ASSERT_NE(client, nullptr);

  const std::string address = "10.0.0.1";
  const QELapi::TextRef addressRef(address.c_str());
  client->setConnectionSettings(QELcls::kModeNetwork, nullptr, &addressRef, 4711);
  client->start();
  // In network mode start leaves the client unconnected, yet the mode, address and port can still
  // be read back.
  EXPECT_FALSE(client->isConnected());
  uint32_t mode = 0;
  uint16_t port = 0;
  TLabel folder, addressBack;
  client->getConnectionSettings(&mode, &folder, &addressBack, &port);
  EXPECT_EQ(mode, QELcls::kModeNetwork);
  EXPECT_EQ(port, 4711);
  EXPECT_EQ(narrow(&addressBack), address);

  const std::string otherFolder = other.path().string();
  const QELapi::TextRef folderRef(otherFolder.c_str());
  client->setConnectionSettings(QELcls::kModeLocal, &folderRef, nullptr, 0);
  client->start();
  EXPECT_TRUE(client->isConnected());
  const QELbase::IdString lamp = idOf(kTable);
  // The settings file doesn't name this folder, so the lamp can only have come from the local
  // connection's own folder.
  EXPECT_EQ(narrow(library.index().path(&lamp)), under(other.path(), "\\lamp.qel"));
}

TEST_F(ContentFolders, ASettingPassedAsZeroOrEmptyKeepsWhatItWas) {
  ContentLibrary library(api.api);
  LocalContentClient client(library);
  const QELapi::TextRef address("10.0.0.1");
  client.setConnectionSettings(QELcls::kModeNetwork, nullptr, &address, 4711);
  // The connection window's edits: one setting at a time.
  const QELapi::TextRef other("10.0.0.2");
  client.setConnectionSettings(0, nullptr, &other, 0);
  // Only the mode changes here; the port is still 4711 and the address still 10.0.0.2.
  client.setConnectionSettings(QELcls::kModeLocal, nullptr, nullptr, 0);
  uint32_t mode = 0;
  uint16_t port = 0;
  TLabel folder, addressBack;
  client.getConnectionSettings(&mode, &folder, &addressBack, &port);
  EXPECT_EQ(mode, QELcls::kModeLocal);
  EXPECT_EQ(port, 4711);
  EXPECT_EQ(narrow(&addressBack), "10.0.0.2");

  // A program path given alone joins the local mode's folders.
  const std::string path = content.string();
  const QELapi::TextRef folderRef(path.c_str());
  // Mode 0 keeps the local mode set before, and the folder is added to it.
  client.setConnectionSettings(0, &folderRef, nullptr, 0);
  client.getConnectionSettings(&mode, &folder, nullptr, nullptr);
  EXPECT_EQ(mode, QELcls::kModeLocal);
  EXPECT_EQ(narrow(&folder), path);
}

TEST_F(ContentFolders, RegisteringAFileGivesItsIdentifier) {
  writeContent(content / "chair.qel", 11, {}, kChair);
  ContentLibrary library(api.api);
  LocalContentClient client(library);
  const std::string path = (content / "chair.qel").string();
  const QELapi::TextRef ref(path.c_str());
  QELapi::ID* id = nullptr;
  // The last two outputs may be null. On success the caller owns the identifier, which is why it
  // is wrapped below.
  ASSERT_TRUE(client.registerContentFile(&ref, &id, nullptr, nullptr));
  const QELbase::Owned<QELapi::ID> owned(id);
  EXPECT_EQ(owned->compare(idOf(kChair)), 0);
  // Registering also enters the file in the index, under the path it was given.
  EXPECT_EQ(narrow(library.index().path(owned.get())), path);
  const QELapi::TextRef missing("absent.qel");
  // Reuses the pointer variable; the first identifier is still held by its owner. Failure sets the
  // output to null.
  EXPECT_FALSE(client.registerContentFile(&missing, &id, nullptr, nullptr));
  EXPECT_EQ(id, nullptr);
}

TEST(ContentLibraryObjects, ScannerFindsNoneAndStoredCodesMakeNothing) {
  ApiObject api;
  ContentLibrary library(api.api);
  QELbase::Owned<QELapi::BaseObject> made(library.createObject(QELcls::kScannerCode));
  auto* scanner = static_cast<QELcls::OBKscanner*>(made.get());
  ASSERT_NE(scanner, nullptr);
  QELapi::TString** nicknames = nullptr;
  QELapi::BaseObject** ids = nullptr;
  QELapi::TString** addresses = nullptr;
  uint16_t* ports = nullptr;
  // A scan that finds nothing hands out no arrays, so there is nothing to free.
  EXPECT_EQ(scanner->scan(0, true, &nicknames, &ids, &addresses, &ports), 0);
  EXPECT_EQ(nicknames, nullptr);
  const QELbase::Owned<QELapi::BaseObject> selection(library.createObject(QELcls::kSelectionTableCode));
  EXPECT_NE(selection, nullptr);
  // createObject made an object for each of these codes where asked above or in other tests, but
  // the type factory makes none of them.
  for (int32_t code : {QELcls::kScannerCode, QELcls::kContentClientCode, QELcls::kSelectionTableCode}) {
    EXPECT_EQ(library.typeFactory()(code), nullptr) << code;
  }
  Monitor* table = nullptr;
  // The result is the size of the table handed out, which is at least the default size.
  EXPECT_GE(library.monitorTable(&table), QELbase::Synch::kDefaultTableSize);
  EXPECT_NE(table, nullptr);
}

}  // namespace
