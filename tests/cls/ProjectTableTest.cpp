/*
 * Exercises the project table over a folder of content files: creating, renaming, deleting,
 * copying, saving and loading projects, editing their categories and contents, and narrowing a
 * selection table to one project. The fixture connects an API object, a library, the project table
 * and a Recorder that listens to the table. A test makes edits, then compares the event texts it
 * takes from the recorder with the expected sequence. Content events also bring keys, which the
 * tests pass back into later edits. Index 1 is the read-only project of all content, and created
 * projects count up from 2.
 */
#include "cls/ProjectList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cls/ContentLibrary.h"
#include "cls/ContentSelection.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace {

using apitest::writeContent;

constexpr const char* kChair = "0x0A01";
constexpr const char* kStool = "0x0A02";
// SetUp writes no file for this identifier, which makes it the content a project can list while
// the selection table has nothing to offer for it.
constexpr const char* kLamp = "0x0A03";

using clstest::idOf;

// Every event as text: "code index" for the project events, "code category
// name" for the content events, "code category" for the category events.
class Recorder final : public QELcls::Callback {
 public:
  // Nothing to free: recorders here are fixture members or locals, and their scope ends them.
  void destroy(uint32_t) override {}
  // The data pointer is untyped, so the code alone decides how it is read: an index for 2004 to
  // 2007, a pointer to a string pointer for 1003 to 1005, a ContentEvent for 1006 and 1007. With
  // another code, such as 2003, the bare number is recorded and the data is not touched.
  void notify(void* source, int32_t code, void* data) override {
    sources.push_back(source);
    std::string line = std::to_string(code);
    if (code >= 2004 && code <= 2007) line += " " + std::to_string(*static_cast<uint32_t*>(data));
    if (code >= 1003 && code <= 1005) line += " " + qeltest::text(**static_cast<const QELapi::TString**>(data));
    if (code == 1006 || code == 1007) {
      const auto* event = static_cast<const QELcls::ContentEvent*>(data);
      line += " " + qeltest::text(*event->category) + " " + qeltest::text(*event->name);
      // Cloned because tests use the key after the notification has returned. A content event
      // without a key still adds a null, which keeps one entry per 1006 or 1007 event.
      keys.push_back(event->key ? event->key->clone() : nullptr);
    }
    events.push_back(line);
  }
  // Hands over the texts and leaves the list empty, so the next comparison sees newer events
  // alone. sources and keys are not reset: positions in them count from the start of the test.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  ~Recorder() {
    for (QELcls::ContentKey* key : keys) QELbase::destroy(key);
  }

  std::vector<std::string> events;
  std::vector<void*> sources;
  std::vector<QELcls::ContentKey*> keys;
};

// The caller owns what getEntries hands out: the name objects are destroyed one by one, then both
// arrays are released.
std::vector<std::string> entriesOf(QELcls::ProjectTable& table) {
  int32_t* indices = nullptr;
  QELapi::TString** names = nullptr;
  const int32_t count = table.getEntries(&indices, &names);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(std::to_string(indices[i]) + " " + qeltest::text(*names[i]));
    QELbase::destroy(names[i]);
  }
  QELbase::release(names);
  QELbase::release(indices);
  return out;
}

// category/name rows of a selection table, in category then row order.
std::vector<std::string> rowsOf(QELcls::SelectionTable& table) {
  std::vector<std::string> out;
  QELapi::TString** categories = nullptr;
  const int32_t count = table.getCategories(&categories);
  for (int32_t i = 0; i < count; ++i) {
    const TLabel category(*categories[i]);
    const QELapi::TextRef ref(category);
    QELcls::ContentKey** keys = nullptr;
    QELapi::TString** names = nullptr;
    const int32_t n = table.getContents(&ref, false, &keys, &names);
    out.push_back(qeltest::text(category) + ":");
    for (int32_t j = 0; j < n; ++j) {
      // "(x)" marks a content that the table lists but reports as not available. A category
      // without contents stays as its bare name and colon, such as "Empty:".
      out.back() += " " + qeltest::text(*names[j]) + (table.isAvailable(table.getContentId(keys[j])) ? "" : "(x)");
      QELbase::destroy(keys[j]);
      QELbase::destroy(names[j]);
    }
    QELbase::release(keys);
    QELbase::release(names);
    QELbase::destroy(categories[i]);
  }
  QELbase::release(categories);
  return out;
}

class Projects : public apitest::ContentFolderTest {
 protected:
  void SetUp() override {
    writeContent(content / "chair.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Chair"}}, kChair);
    writeContent(content / "stool.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Stool"}}, kStool);
    table.setListener(&recorder, true);
  }

  // The leading 1 asks for a unique name; the tests that pass 0 instead get a name that may
  // repeat.
  QELcls::Project& made(int32_t mode = QELcls::kProjectNew, int32_t index = 0) {
    QELcls::Project* project = table.createProject(1, mode, index, nullptr);
    EXPECT_NE(project, nullptr);
    return *project;
  }

  apitest::ApiObject api;
  // Members are constructed in the order written: the library needs the API object and the table
  // needs the library, so these three must not be reordered.
  ContentLibrary library{api.api};
  ProjectList table{library};
  Recorder recorder;
  const QELbase::IdString chair = idOf(kChair);
  const QELbase::IdString stool = idOf(kStool);
  const QELbase::IdString lamp = idOf(kLamp);
};

TEST_F(Projects, AllContentIsReadOnlyAndNewProjectsGetUniqueNamesAndIndices) {
  // The project of all content refuses edits at both levels: adding through the project itself,
  // and deleting or renaming through the table.
  QELcls::Project* all = table.projectAt(QELcls::kAllContentIndex);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->isReadOnly());
  EXPECT_FALSE(all->getKindFlag());
  const QELapi::TextRef name("x");
  EXPECT_FALSE(all->add(nullptr, &name, nullptr));
  EXPECT_FALSE(table.deleteProject(1));
  EXPECT_FALSE(table.renameProject(1, &name, 0));

  EXPECT_EQ(made().getIndex(), 2);
  EXPECT_EQ(made().getIndex(), 3);
  // With flag 0 the default name is used again as it stands, so projects 2 and 4 are both called
  // "New Project". The two refused calls below use up no index and send no event.
  EXPECT_EQ(table.createProject(0, QELcls::kProjectNew, 0, nullptr)->getIndex(), 4);
  EXPECT_EQ(table.createProject(1, 7, 0, nullptr), nullptr) << "an unknown mode";
  EXPECT_EQ(table.createProject(1, QELcls::kProjectCopy, 99, nullptr), nullptr);
  EXPECT_EQ(entriesOf(table), (std::vector<std::string>{"1 All Content", "2 New Project", "3 New Project 2",
                                                        "4 New Project"}));
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"2004 2", "2004 3", "2004 4"}));
  // sources holds void pointers, so the table is cast to the interface first; a different base of
  // the same object could have another address.
  EXPECT_EQ(recorder.sources[0], static_cast<QELcls::ProjectTable*>(&table));
  EXPECT_TRUE(table.entryAt(3));
  EXPECT_FALSE(table.entryAt(5));

  const QELapi::TextRef renamed("New Project");
  // Flag 1 makes the new name unique: "New Project" and "New Project 2" are taken by projects 2
  // and 3, which leaves "New Project 3".
  ASSERT_TRUE(table.renameProject(4, &renamed, 1));
  EXPECT_EQ(qeltest::text(*table.projectAt(4)->getName()), "New Project 3");
  const QELapi::TextRef empty("");
  EXPECT_FALSE(table.renameProject(4, &empty, 0));
  ASSERT_TRUE(table.deleteProject(3));
  EXPECT_FALSE(table.deleteProject(3));
  EXPECT_EQ(made().getIndex(), 5) << "indices are not reused";
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"2007 4", "2005 3", "2004 5"}));
}

TEST_F(Projects, EditsReportEachChangeWithTheKeyGiven) {
  QELcls::Project& mine = made();
  recorder.take();
  const QELapi::TextRef seats("Seats"), lights("Lights"), chairName("Chair"), throne("Throne");
  ASSERT_TRUE(mine.add(&chair, &seats, &chairName));
  EXPECT_FALSE(mine.add(&chair, &seats, &chairName)) << "held already";
  // Without an identifier and a name, add creates an empty category. That sends a 1003 event but
  // no content event, so no key is recorded for it.
  ASSERT_TRUE(mine.add(nullptr, &lights, nullptr));
  EXPECT_FALSE(mine.add(nullptr, &lights, nullptr));
  const QELapi::TextRef none("");
  EXPECT_FALSE(mine.add(&chair, &none, &chairName)) << "no category";
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"1003 Seats", "1006 Seats Chair", "1003 Lights"}));

  // A null argument to contains leaves that part out of the comparison: without a name the
  // identifier decides, and with neither the category alone is looked up.
  EXPECT_TRUE(mine.contains(&seats, &chairName, &chair));
  EXPECT_TRUE(mine.contains(&seats, nullptr, &chair));
  EXPECT_FALSE(mine.contains(&seats, &throne, &chair));
  EXPECT_FALSE(mine.contains(&lights, &chairName, &chair));
  EXPECT_TRUE(mine.contains(&lights, nullptr, nullptr));

  // The key of the added content edits it, and the removal carries that very key.
  ASSERT_EQ(recorder.keys.size(), 1u);
  // The pointer is copied out of the vector, so it stays usable when later events make the vector
  // grow. The recorder keeps ownership.
  QELcls::ContentKey* added = recorder.keys[0];
  // A content rename is reported as a removal followed by an addition. keys[1] is therefore the
  // old key and keys[2] the new one, which the later removal has to use.
  ASSERT_TRUE(mine.renameContent(added, &throne));
  ASSERT_EQ(recorder.keys.size(), 3u);
  EXPECT_EQ(recorder.keys[1]->compare(added), 0);
  EXPECT_FALSE(mine.removeContent(added, 0)) << "the old name is gone";
  ASSERT_TRUE(mine.removeContent(recorder.keys[2], 1));
  EXPECT_FALSE(mine.contains(&seats, nullptr, nullptr)) << "flag 1 drops the emptied category";
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"1007 Seats Chair", "1006 Seats Throne",
                                                       "1007 Seats Throne", "1004 Seats"}));
  ASSERT_TRUE(mine.removeCategory(&lights));
  EXPECT_FALSE(mine.removeCategory(&lights));
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"1004 Lights"}));
}

TEST_F(Projects, RenamingACategoryMergesIntoOneThatExists) {
  QELcls::Project& mine = made();
  const QELapi::TextRef a("A"), b("B"), chairName("Chair"), stoolName("Stool");
  // Chair sits in both categories and Stool in A alone, so the merge meets a duplicate as well as
  // a content that really moves.
  mine.add(&chair, &a, &chairName);
  mine.add(&stool, &a, &stoolName);
  mine.add(&chair, &b, &chairName);
  recorder.take();
  EXPECT_FALSE(mine.renameCategory(&a, &a));
  ASSERT_TRUE(mine.renameCategory(&a, &b));
  // Chair is already in B and is not announced again. Contents leaving A get no 1007 of their own;
  // the 1004 for the category stands for them.
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"1006 B Stool", "1004 A"}));
  EXPECT_TRUE(mine.contains(&b, &stoolName, &stool));
  EXPECT_FALSE(mine.contains(&a, nullptr, nullptr));
  const QELapi::TextRef c("C");
  // C does not exist yet, so it is announced before its contents, and the old category goes last.
  ASSERT_TRUE(mine.renameCategory(&b, &c));
  EXPECT_EQ(recorder.take(), (std::vector<std::string>{"1003 C", "1006 C Chair", "1006 C Stool", "1004 B"}));
}

TEST_F(Projects, AProjectNarrowsASelectionTableToItsOwnCategoriesAndNames) {
  QELbase::Owned<ContentSelection> selection(
      static_cast<ContentSelection*>(library.createObject(QELcls::kSelectionTableCode)));
  ASSERT_TRUE(selection->fill(library.contentTable()));
  table.projectAt(1)->filter(selection.get());
  EXPECT_EQ(rowsOf(*selection), (std::vector<std::string>{"Seats: Chair Stool"})) << "all content keeps all";

  QELcls::Project& mine = made();
  const QELapi::TextRef favourites("Favourites"), empty("Empty"), best("Best Chair"), lampName("Lamp");
  // The project's own name for the chair differs from the "Chair" in its file, so the rows below
  // show whose name the narrowed table uses.
  mine.add(&chair, &favourites, &best);
  mine.add(&lamp, &favourites, &lampName);
  mine.add(nullptr, &empty, nullptr);
  mine.filter(selection.get());
  EXPECT_EQ(rowsOf(*selection), (std::vector<std::string>{"Empty:", "Favourites: Best Chair Lamp(x)"}))
      << "a content not in the table is listed as not available";

  // A key of the narrowed table names the project's content.
  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  ASSERT_EQ(selection->getContents(&favourites, false, &keys, &names), 2);
  EXPECT_NE(selection->getContentPath(keys[0]), nullptr);
  recorder.take();
  ASSERT_TRUE(mine.removeContent(keys[0], 0));
  // Two keys come from adding the chair and the lamp, the third from this removal. Creating the
  // empty category recorded none, and take does not drop keys.
  ASSERT_EQ(recorder.keys.size(), 3u);
  EXPECT_EQ(recorder.keys.back()->compare(keys[0]), 0) << "the event carries the table's key";
  EXPECT_FALSE(mine.contains(&favourites, &best, &chair));
  for (int32_t i = 0; i < 2; ++i) {
    QELbase::destroy(keys[i]);
    QELbase::destroy(names[i]);
  }
  QELbase::release(keys);
  QELbase::release(names);

  // A key from a project's event gives the identifier it carries.
  const QELapi::TextRef stoolName("Stool");
  // The stool joins the project after the table was narrowed, so its identifier can't come from
  // the table's rows and has to come from the key.
  mine.add(&stool, &favourites, &stoolName);
  ASSERT_EQ(recorder.keys.size(), 4u);
  const QELapi::ID* carried = selection->getContentId(recorder.keys.back());
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->compare(stool), 0);
}

TEST_F(Projects, ACopyOverATargetKeepsItsListenersAndCopiesAreIndependent) {
  QELcls::Project& mine = made();
  const QELapi::TextRef seats("Seats"), chairName("Chair");
  mine.add(&chair, &seats, &chairName);
  // A null target makes copyInto create a new table, which the caller owns. With a target it fills
  // that one and returns it.
  QELbase::Owned<QELcls::ProjectTable> copy(table.copyInto(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(entriesOf(*copy), entriesOf(table));
  Recorder copyListener;
  copy->setListener(&copyListener, true);
  EXPECT_TRUE(copy->projectAt(2)->contains(&seats, &chairName, &chair));
  // Changes the copy so that copying over it later has something to restore.
  ASSERT_TRUE(copy->projectAt(2)->removeCategory(&seats));
  EXPECT_TRUE(mine.contains(&seats, &chairName, &chair)) << "the source keeps its content";

  recorder.take();
  EXPECT_EQ(table.copyInto(copy.get()), copy.get());
  // The 1004 comes from the removal above and the 2003 from the copy over the target. The listener
  // set before the copy is still attached, and the source table's own recorder hears nothing.
  EXPECT_EQ(copyListener.take(), (std::vector<std::string>{"1004 Seats", "2003"}));
  EXPECT_TRUE(recorder.take().empty());
  EXPECT_TRUE(copy->projectAt(2)->contains(&seats, &chairName, &chair));
}

TEST_F(Projects, SavedProjectsLoadAsNewProjectsAndHostileFilesLoadNone) {
  QELcls::Project& mine = made();
  const QELapi::TextRef seats("Seats"), chairName("Chair");
  mine.add(&chair, &seats, &chairName);
  const std::string path = (dir / "mine.cpr").string();
  const QELapi::TextRef pathRef(path.c_str());
  ASSERT_TRUE(table.saveProject(2, &pathRef, 0));
  EXPECT_FALSE(table.saveProject(2, &pathRef, 0)) << "flag 0 keeps an existing file";
  EXPECT_TRUE(table.saveProject(2, &pathRef, 1));
  EXPECT_FALSE(table.saveProject(1, &pathRef, 1)) << "all content is no project file";
  EXPECT_FALSE(table.saveProject(9, &pathRef, 1));

  // For a load the last argument is the file path. Project 2 already has the stored name, which
  // flag 0 lets stand a second time.
  QELcls::Project* loaded = table.createProject(0, QELcls::kProjectLoad, 0, &pathRef);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(qeltest::text(*loaded->getName()), "New Project") << "flag 0 keeps the stored name";
  EXPECT_TRUE(loaded->contains(&seats, &chairName, &chair));
  EXPECT_FALSE(loaded->isReadOnly());

  // The magic and one of the two version bytes, so the header breaks off in the middle. The
  // unnamed stream is closed at the end of this statement, before the file is loaded.
  std::ofstream(dir / "bad.cpr", std::ios::binary) << "QCPR\x01";
  const std::string bad = (dir / "bad.cpr").string();
  const QELapi::TextRef badRef(bad.c_str());
  // Counted beforehand to show that a failed load leaves no half-made project in the table.
  const size_t before = entriesOf(table).size();
  EXPECT_EQ(table.createProject(0, QELcls::kProjectLoad, 0, &badRef), nullptr);
  EXPECT_EQ(table.createProject(0, QELcls::kProjectLoad, 0, nullptr), nullptr);
  EXPECT_EQ(entriesOf(table).size(), before);
}

}  // namespace
