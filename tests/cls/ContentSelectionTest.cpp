/*
 * Checks the selection table, which sorts a library's content into categories and hands out keys
 * for its rows. Each test writes files with chosen categories and names, builds a library over
 * them, has the library create a table and fills it from the library's content table. Queries then
 * give arrays that the caller must free, and keys that are valid only until the table is cleared.
 */
#include "cls/ContentSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cls/ContentLibrary.h"
#include "tests/TestSupport.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace {

using apitest::writeContent;

constexpr const char* kChair = "0x00112233445566778899AABBCCDDEEFF";
constexpr const char* kStool = "0x0102030405060708";
constexpr const char* kLamp = "0x0A0B";

using clstest::idOf;

// The texts of a handed-out array, which is freed.
std::vector<std::string> take(QELapi::TString** texts, int32_t count) {
  // Copies each text before destroying it and releases the array last, so the array can be passed
  // here just once.
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(qeltest::text(*texts[i]));
    QELbase::destroy(texts[i]);
  }
  QELbase::release(texts);
  return out;
}

class Selection : public apitest::ContentFolderTest {
 protected:
  // The chair's and stool's categories differ only in case, and the last file has no category. The
  // tests for sorting and for matching without case depend on this.
  void SetUp() override {
    writeContent(content / "chair.qel", 11, {{"categoryName", "seats"}, {"contentName", "Chair"}}, kChair);
    writeContent(content / "stool.qel", 11, {{"categoryName", "Seats"}, {"contentName", "Stool"}}, kStool);
    writeContent(content / "lamp.qel", 11, {{"categoryName", "Lights"}, {"contentName", "Lamp"}}, kLamp);
    writeContent(content / "loose.qel", 11, {{"contentName", "Loose"}}, "0x0C");
  }

  apitest::ApiObject api;
};

TEST_F(Selection, FillsFromTheLibrarysOwnTableOnly) {
  ContentLibrary library(api.api);
  QELbase::Owned<QELcls::SelectionTable> table(
      static_cast<QELcls::SelectionTable*>(library.createObject(QELcls::kSelectionTableCode)));
  ASSERT_TRUE(table);
  ContentLibrary other(api.api);
  // The other library lists the same files, but its table is a different object and is refused.
  EXPECT_FALSE(table->fill(other.contentTable()));
  EXPECT_FALSE(table->fill(nullptr));
  ASSERT_TRUE(table->fill(library.contentTable()));

  QELapi::TString** categories = nullptr;
  const int32_t count = table->getCategories(&categories);
  // Sorted without case; case still tells categories apart; none for an empty one.
  EXPECT_EQ(take(categories, count), (std::vector<std::string>{"Lights", "seats", "Seats"}));
  const QELbase::IdString chair = idOf(kChair);
  EXPECT_TRUE(table->contains(&chair));
  EXPECT_TRUE(table->isAvailable(&chair));
  const QELbase::IdString unknown = idOf("0x77");
  // An identifier without a row is neither contained nor available.
  EXPECT_FALSE(table->contains(&unknown));
  EXPECT_FALSE(table->isAvailable(&unknown));
}

TEST_F(Selection, KeysNameTheirRowUntilTheTableIsCleared) {
  ContentLibrary library(api.api);
  QELbase::Owned<QELcls::SelectionTable> table(
      static_cast<QELcls::SelectionTable*>(library.createObject(QELcls::kSelectionTableCode)));
  ASSERT_TRUE(table->fill(library.contentTable()));

  QELcls::ContentKey** keys = nullptr;
  QELapi::TString** names = nullptr;
  const QELapi::TextRef seats("SEATS");
  // With false the category must match exactly, and "SEATS" equals neither "seats" nor "Seats".
  // With true it matches both, so the chair and the stool come together.
  ASSERT_EQ(table->getContents(&seats, false, &keys, &names), 0);
  const int32_t count = table->getContents(&seats, true, &keys, &names);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(take(names, count), (std::vector<std::string>{"Chair", "Stool"}));
  // Keys and names run in parallel, so keys[1] belongs to "Stool". The owner takes over that key;
  // the other key and the array are freed by hand below.
  QELbase::Owned<QELcls::ContentKey> stool(keys[1]);
  // A clone is a separate object with its own owner, yet it compares equal and finds the same row.
  QELbase::Owned<QELcls::ContentKey> copy(stool->clone());
  QELbase::destroy(keys[0]);
  QELbase::release(keys);

  EXPECT_EQ(copy->compare(stool.get()), 0);
  // A key sorts after null.
  EXPECT_EQ(stool->compare(nullptr), 1);
  EXPECT_TRUE(table->getContentId(copy.get())->compare(idOf(kStool)) == 0);
  ASSERT_NE(table->getContentPath(copy.get()), nullptr);
  EXPECT_NE(qeltest::text(*table->getContentPath(copy.get())).find("stool.qel"), std::string::npos);

  // The key object outlives the clearing, but it no longer leads to a row.
  table->clear();
  EXPECT_EQ(table->getContentId(copy.get()), nullptr);
  ASSERT_TRUE(table->fill(library.contentTable()));
  // A refilled row is another row: the old key finds nothing.
  EXPECT_EQ(table->getContentId(copy.get()), nullptr);
  EXPECT_EQ(table->getContentPath(copy.get()), nullptr);
}

TEST_F(Selection, FindsThePlacesOfAnIdentifier) {
  // Gives the chair's identifier a second place, in another category and under another name. It is
  // written before the library is built, so the scan finds both files.
  writeContent(content / "chair2.qel", 11, {{"categoryName", "Lights"}, {"contentName", "Chair lamp"}}, kChair);
  ContentLibrary library(api.api);
  QELbase::Owned<QELcls::SelectionTable> table(
      static_cast<QELcls::SelectionTable*>(library.createObject(QELcls::kSelectionTableCode)));
  ASSERT_TRUE(table->fill(library.contentTable()));
  const QELbase::IdString chair = idOf(kChair);

  QELapi::TString** categories = nullptr;
  QELapi::TString** names = nullptr;
  // Two parallel arrays come back, one entry per place, and each has to be freed.
  int32_t count = table->findPlaces(&chair, true, &categories, &names);
  ASSERT_EQ(count, 2);
  const std::vector<std::string> inCategories = take(categories, count);
  const std::vector<std::string> withNames = take(names, count);
  EXPECT_EQ(withNames.size(), 2u);
  // Searches the list instead of comparing positions, so the test doesn't depend on the order of
  // the places.
  EXPECT_NE(std::find(inCategories.begin(), inCategories.end(), "Lights"), inCategories.end());

  // With false the search gives one place, though there are two.
  count = table->findPlaces(&chair, false, &categories, &names);
  EXPECT_EQ(count, 1);
  take(categories, count);
  take(names, count);
  const QELbase::IdString unknown = idOf("0x77");
  EXPECT_EQ(table->findPlaces(&unknown, true, &categories, &names), 0);
  // Finding nothing sets the output to null, replacing the pointer freed above.
  EXPECT_EQ(categories, nullptr);
  // Without somewhere to put the categories the call gives 0, even for a known identifier.
  EXPECT_EQ(table->findPlaces(&chair, true, nullptr, &names), 0);
}

}  // namespace
