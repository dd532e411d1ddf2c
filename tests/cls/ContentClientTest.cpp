/*
 * Runs the local content client against a library in a scratch folder and checks what it lists,
 * indexes, reports and stores. The fixture builds an API object, a library on it and a client on
 * that library, then writes three content files. Tests call the client and look at the outcome
 * through the library's index, the settings file's text or a recording listener. What must outlast
 * a client is checked by building a second library and client, which read the stored files again.
 * Two further tests cover the library's root slots for texts, API object and thumbnails.
 */
#include "cls/LocalContentClient.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/IdString.h"
#include "cls/ContentLibrary.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using apitest::writeContent;

using clstest::idOf;

// The texts of handed-out paths, which are freed.
std::vector<std::string> take(QELcls::ContentPath** paths, int32_t count) {
  // Each text is copied out before its path object is destroyed, and the array is released last,
  // so the caller must not touch the paths afterwards.
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(qeltest::text(*paths[i]->getPath()));
    QELbase::destroy(paths[i]);
  }
  QELbase::release(paths);
  return out;
}

// What a listener was told, with the thread it was told on.
class Listener final : public QELcls::Callback {
 public:
  void destroy(uint32_t) override {}
  // The source is cast to a job for progress events alone, since the same class also listens to
  // the client, which is no job. The job is asked for its numbers while the event is being
  // delivered, so the text shows its state at that moment: one of one file while busy gives "1/1",
  // and a job no longer busy adds " idle".
  void notify(void* source, int32_t code, void* data) override {
    codes.push_back(code);
    threads.push_back(std::this_thread::get_id());
    if (code == QELcls::kEventJobProgress) {
      bool busy = false;
      int32_t total = 0, done = 0;
      QELapi::TString* question = &marker;
      static_cast<QELcls::RescanJob*>(source)->getProgress(&busy, &total, &done, &question);
      progress.push_back(std::to_string(done) + "/" + std::to_string(total) + (busy ? "" : " idle"));
      EXPECT_EQ(question, nullptr);
    }
    EXPECT_EQ(data, nullptr);
  }

  // Serves as a non-null start value, so a null question after getProgress shows that the job
  // wrote the pointer.
  TLabel marker;
  std::vector<int32_t> codes;
  // Filled in step with codes: entry i is the thread that delivered code i.
  std::vector<std::thread::id> threads;
  std::vector<std::string> progress;
};

class Client : public apitest::ContentFolderTest {
 protected:
  // Runs after the members below are constructed, so the library and client exist before these
  // files do, and the files are found by a later read.
  void SetUp() override {
    fs::create_directories(extra / "sub");
    writeContent(content / "chair.qel", 11, {{"categoryName", "Seats"}}, "0x01");
    writeContent(extra / "lamp.qel", 11, {{"categoryName", "Lights"}}, "0x02");
    // Lies one level below extra, so finding 0x03 tells a read with subfolders from one without.
    writeContent(extra / "sub" / "stool.qel", 11, {{"categoryName", "Seats"}}, "0x03");
  }

  // Binary mode keeps the line ends as stored, so two results can be compared byte for byte. A
  // file that can't be opened gives an empty text.
  std::string iniText() const {
    std::ifstream in(dir / "QELcls.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Looks in the index itself, so it shows what has been read so far and starts no scan through
  // the client.
  bool indexed(const char* id) {
    const QELbase::IdString wanted = idOf(id);
    return library.index().path(&wanted) != nullptr;
  }

  // Not among the folders listed at the start, so its files stay unknown until a test adds it.
  fs::path extra = dir / "extra";
  apitest::ApiObject api;
  // The library takes the API object and the client takes the library, so the three must be
  // declared in this order; they are then destroyed client first.
  ContentLibrary library{api.api};
  LocalContentClient client{library};
};

TEST_F(Client, PathsAreTheSettingsFilesFoldersAndKeepTheirRecursion) {
  EXPECT_EQ(client.getConnectionKind(), QELcls::kKindLocal);
  QELcls::ContentPath** paths = nullptr;
  int32_t count = client.getPaths(&paths);
  EXPECT_EQ(take(paths, count), (std::vector<std::string>{content.string()}));

  // Alone: the folder's own files only, read at once with flag 1.
  const std::string folder = extra.string();
  const QELapi::TextRef folderRef(folder.c_str());
  // The handed-out array holds the paths this call added, which the caller must free.
  ASSERT_TRUE(client.addPath(&folderRef, 1, false, &count, &paths));
  EXPECT_EQ(take(paths, count), (std::vector<std::string>{folder}));
  EXPECT_TRUE(indexed("0x02"));
  EXPECT_FALSE(indexed("0x03"));
  // A listed folder counts as success with nothing added. The different recursion value is ignored
  // too: the rescan below still doesn't find 0x03 in the subfolder.
  ASSERT_TRUE(client.addPath(&folderRef, 1, true, &count, &paths)) << "listed already";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(paths, nullptr);
  EXPECT_NE(iniText().find("CONTENT_PATH"), std::string::npos) << iniText();

  ASSERT_TRUE(client.rescanPaths());
  EXPECT_TRUE(indexed("0x01"));
  EXPECT_TRUE(indexed("0x02"));
  EXPECT_FALSE(indexed("0x03"));

  // The settings file keeps them for the next library.
  ContentLibrary next(api.api);
  // Built on the same settings file, so the list it gives comes from what addPath stored: the
  // first folder, then the added one.
  LocalContentClient nextClient(next);
  count = nextClient.getPaths(&paths);
  EXPECT_EQ(take(paths, count), (std::vector<std::string>{content.string(), folder}));

  // Removed: with subfolders this time, read at the next scan (flag 0).
  ASSERT_TRUE(client.removePaths(&folderRef, 1));
  ASSERT_TRUE(client.addPath(&folderRef, 0, true, &count, &paths));
  take(paths, count);
  EXPECT_FALSE(indexed("0x03"));
  ASSERT_TRUE(client.rescanPaths());
  EXPECT_TRUE(indexed("0x03"));
}

TEST_F(Client, BadPathsChangeNothing) {
  const std::string file = (content / "chair.qel").string();
  const std::string absent = (dir / "absent").string();
  // An empty text, a file instead of a folder, and a folder that doesn't exist.
  const QELapi::TextRef cases[] = {QELapi::TextRef(""), QELapi::TextRef(file.c_str()), QELapi::TextRef(absent.c_str())};
  const std::string before = iniText();
  // Starts at 5 so that a count of 0 shows that the failing call wrote it.
  int32_t count = 5;
  QELcls::ContentPath** paths = nullptr;
  for (const QELapi::TextRef& c : cases) {
    EXPECT_FALSE(client.addPath(&c, 1, true, &count, &paths));
    EXPECT_EQ(count, 0);
  }
  EXPECT_FALSE(client.addPath(nullptr, 1, true, &count, &paths));

  // One unknown path among known ones: none is removed.
  const std::string known = content.string();
  const QELapi::TextRef both[] = {QELapi::TextRef(known.c_str()), QELapi::TextRef("nowhere")};
  // The first path is listed and the second isn't. The unchanged settings text and the single path
  // left show that the list is not edited halfway.
  EXPECT_FALSE(client.removePaths(both, 2));
  EXPECT_FALSE(client.removePaths(nullptr, 1));
  EXPECT_EQ(iniText(), before);
  count = client.getPaths(&paths);
  EXPECT_EQ(take(paths, count).size(), 1u);
}

TEST_F(Client, TheLocalJobReportsEachFileOnTheThreadThatRunsIt) {
  EXPECT_EQ(client.newManagerRescanJob(), nullptr);
  QELcls::RescanJob* job = client.newLocalRescanJob();
  ASSERT_NE(job, nullptr);
  // The same pointer comes back each time, so the job belongs to the client and the test must not
  // destroy it.
  EXPECT_EQ(client.newLocalRescanJob(), job) << "the client's own job";
  Listener listener;
  job->setListener(&listener, true);

  std::thread runner([&] { EXPECT_EQ(job->run(true, true), 1); });
  // Taken before the join, since a joined thread no longer has its identifier.
  const std::thread::id runnerId = runner.get_id();
  runner.join();
  // The content folder holds one content file, so there is one report, sent while the job is still
  // busy.
  EXPECT_EQ(listener.progress, (std::vector<std::string>{"1/1"}));
  ASSERT_EQ(listener.threads.size(), 1u);
  EXPECT_EQ(listener.threads[0], runnerId);
  bool busy = true;
  int32_t total = 0, done = 0;
  job->getProgress(&busy, &total, &done, nullptr);
  EXPECT_FALSE(busy);
  EXPECT_EQ(done, 1);

  EXPECT_EQ(job->run(false, false), 1);
  EXPECT_EQ(listener.progress.size(), 1u) << "report false sends nothing";

  // The client's start runs the job, then tells of the connection.
  Listener clientListener;
  client.setListener(&clientListener, true);
  client.start();
  // The job's listener is still attached, so the run inside start adds a second report to the
  // first.
  EXPECT_EQ(listener.progress.size(), 2u);
  EXPECT_EQ(clientListener.codes, (std::vector<int32_t>{QELcls::kEventConnectionChanged}));
  // False detaches the listener; the next start therefore leaves the count at 2.
  job->setListener(&listener, false);
  client.start();
  EXPECT_EQ(listener.progress.size(), 2u);
}

TEST_F(Client, DisconnectingEndsTheConnectionAndTellsTheListeners) {
  const std::string folderText = content.string();
  const QELapi::TextRef folder(folderText.c_str());
  client.setConnectionSettings(QELcls::kModeLocal, &folder, nullptr, 0);
  client.start();
  ASSERT_TRUE(client.isConnected());
  Listener listener;
  // Attached after start, so the list below holds the event of the disconnect alone.
  client.setListener(&listener, true);
  client.disconnect();
  EXPECT_FALSE(client.isConnected());
  EXPECT_EQ(listener.codes, (std::vector<int32_t>{QELcls::kEventConnectionChanged}));
  uint32_t mode = 1;
  // Outputs that aren't wanted may be null. Disconnecting has also reset the mode.
  client.getConnectionSettings(&mode, nullptr, nullptr, nullptr);
  EXPECT_EQ(mode, QELcls::kModeNone);

  const QELapi::TextRef address("10.0.0.1");
  client.setConnectionSettings(QELcls::kModeNetwork, nullptr, &address, 1);
  // The kind follows the configured mode at once, without a start.
  EXPECT_EQ(client.getConnectionKind(), QELcls::kKindManager);
  EXPECT_FALSE(client.openMessageCenter());
}

TEST_F(Client, CommittedProjectsAreKeptForTheNextClient) {
  QELcls::ProjectTable* own = client.getProjectTable();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(client.getProjectTable(), own);
  EXPECT_EQ(client.getContentTable(), library.contentTable());
  // Edits go to a copy, which the test owns, and reach the client's table only through
  // commitProjects.
  QELbase::Owned<QELcls::ProjectTable> copy(own->copyInto(nullptr));
  // Index 1 is taken by the project with all content, so the new one gets index 2. Its null name
  // becomes "New Project".
  QELcls::Project* mine = copy->createProject(1, QELcls::kProjectNew, 0, nullptr);
  const QELapi::TextRef seats("Seats"), chair("Chair");
  const QELbase::IdString id = idOf("0x01");
  mine->add(&id, &seats, &chair);
  EXPECT_EQ(own->projectAt(2), nullptr) << "the working copy only";

  ASSERT_TRUE(client.commitProjects(copy.get()));
  // The pointer fetched before the commit is still the client's table and now shows the change.
  ASSERT_NE(own->projectAt(2), nullptr);
  // Takes the category and name first and the identifier last, unlike add, which starts with the
  // identifier.
  EXPECT_TRUE(own->projectAt(2)->contains(&seats, &chair, &id));
  EXPECT_FALSE(client.commitProjects(nullptr));

  ContentLibrary next(api.api);
  LocalContentClient nextClient(next);
  QELcls::Project* kept = nextClient.getProjectTable()->projectAt(2);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(qeltest::text(*kept->getName()), "New Project");
  EXPECT_TRUE(kept->contains(&seats, &chair, &id));

  // An unsound file leaves the next table with all content only.
  std::ofstream(dir / LocalContentClient::kProjectsFile, std::ios::binary | std::ios::trunc) << "QCPR";
  // The stream above was a temporary, closed at the end of its statement, so the four bytes are on
  // disk before this client reads them.
  ContentLibrary third(api.api);
  LocalContentClient thirdClient(third);
  EXPECT_EQ(thirdClient.getProjectTable()->projectAt(2), nullptr);
  EXPECT_NE(thirdClient.getProjectTable()->projectAt(1), nullptr);
}

// preview.qel holds a 2 x 2 BMP preview (written by
// tests/fixtures/content/make_golden.py from the format's tables).
TEST_F(Client, APreviewBecomesA24BitBitmapOnWindows) {
  fs::copy_file(qeltest::fixture("content/preview.qel"), content / "preview.qel");
  const std::string file = content.string() + "\\preview.qel";
  const QELapi::TextRef path(file.c_str());
  // Any non-null value will do: it makes the null check after the refused call meaningful.
  void* bitmap = &library;
  uint32_t picture = 0;
  EXPECT_FALSE(library.loadThumbnail(0, &path, &picture, 1, &bitmap, 0, 0)) << "content not available here";
  EXPECT_EQ(bitmap, nullptr);
  // The same call with 0 in place of 1 as the fourth argument, which lets the preview be loaded.
  const bool made = library.loadThumbnail(0, &path, &picture, 0, &bitmap, 0, 0);
#if defined(_WIN32)
  ASSERT_TRUE(made);
  BITMAP info{};
  // GetObject gives the size of the structure it filled. The pixel pointer used below is set for a
  // DIB section and null for other bitmaps.
  ASSERT_EQ(::GetObjectW(static_cast<HBITMAP>(bitmap), sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // Bottom row first, B G R, rows padded to 4 bytes.
  const auto* bits = static_cast<const uint8_t*>(info.bmBits);
  // A row is 2 pixels of 3 bytes, 6 in all, padded to 8. The second row therefore starts at byte
  // 8, and bytes 6 and 7 are not compared.
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 6), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(std::vector<uint8_t>(bits + 8, bits + 14), (std::vector<uint8_t>{70, 80, 90, 100, 110, 120}));
  ::DeleteObject(static_cast<HBITMAP>(bitmap));
#else
  // Without Windows bitmaps even a good preview fails, and the output is still set to null.
  EXPECT_FALSE(made);
  EXPECT_EQ(bitmap, nullptr);
#endif
}

TEST(ClientRootSlots, TheRootGivesItsTextsItsApiAndNoThumbnailHere) {
  apitest::ApiObject api;
  ContentLibrary library(api.api);
  EXPECT_EQ(library.getApi(), api.api);
  ASSERT_NE(library.getText(1, nullptr), nullptr);
  EXPECT_EQ(qeltest::text(*library.getText(1, nullptr)), "OBK ");
  // An unknown text number gives null, not an empty text.
  EXPECT_EQ(library.getText(2, nullptr), nullptr);
  void* bitmap = &library;
  uint32_t picture = 0;
  const QELapi::TextRef path("absent.qel");
  EXPECT_FALSE(library.loadThumbnail(0, &path, &picture, 0, &bitmap, 0, 0));
  EXPECT_EQ(bitmap, nullptr);
}

}  // namespace
