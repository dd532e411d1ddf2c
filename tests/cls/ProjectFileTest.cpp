/*
 * Checks the binary project list format from both sides: bytes put together by hand go through the
 * reader, and lists held in memory go through the writer or a save and back again. Builder
 * assembles the stored form field by field, soundFile gives the valid sample that several tests
 * share, and readBytes wraps a byte vector for the reader. A read answers 0 on success; the
 * refusal tests expect a particular code for a damaged field and an output list that is left
 * alone. The final test works with real files in a temporary folder.
 */
#include "cls/ProjectFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stored bytes written here from the layout, sharing nothing with the writer.
struct Builder {
  Bytes bytes;
  Builder& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Low byte first, so 0x1234 is stored as 34 12. u32 builds on this and puts its low half first:
  // 0x12345678 becomes 78 56 34 12.
  Builder& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Builder& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  // The length prefix counts 16-bit units, not bytes: "Mine" takes 4 bytes of count and 8 of text.
  // Keep to ASCII here, because a char with its top bit set may be sign-extended by the cast.
  Builder& text(const std::string& ascii) {
    u32(uint32_t(ascii.size()));
    for (char c : ascii) u16(uint16_t(c));
    return *this;
  }
  // Twelve bytes: magic, version, reserved and project count. The defaults are accepted values, so
  // a test passes just the field it wants refused.
  Builder& header(uint32_t projects, uint16_t version = 1, uint16_t reserved = 0) {
    for (char c : {'Q', 'C', 'P', 'R'}) u8(uint8_t(c));
    return u16(version).u16(reserved).u32(projects);
  }
  // An identifier has a 16-bit byte count in front, unlike the 32-bit counts of texts and lists.
  Builder& id(std::initializer_list<uint8_t> idBytes) {
    u16(uint16_t(idBytes.size()));
    for (uint8_t b : idBytes) u8(b);
    return *this;
  }
};

// One project "Mine" (kind flag set) with "Seats" holding Chair (id 01 02)
// and an empty category "Lights".
Bytes soundFile() {
  // 85 bytes in total: 12 of header, 17 for the project up to its category count, 36 for Seats and
  // 20 for Lights.
  Builder b;
  b.header(1).text("Mine").u8(1).u32(2);
  b.text("Seats").u32(1).id({1, 2}).text("Chair");
  b.text("Lights").u32(0);
  return b.bytes;
}

int32_t readBytes(const Bytes& bytes, ProjectFile::Projects* out) {
  QELbase::Span span = QELbase::Span::ofMemory(bytes.data(), bytes.size());
  return ProjectFile::read(span, out);
}

TEST(ProjectFile, ReadsAFileWrittenFromTheLayoutAndWritesTheSameBytes) {
  ProjectFile::Projects projects;
  ASSERT_EQ(readBytes(soundFile(), &projects), 0);
  ASSERT_EQ(projects.size(), 1u);
  const ProjectFile::Project& mine = projects[0];
  EXPECT_EQ(qeltest::text(mine.name), "Mine");
  EXPECT_TRUE(mine.kindFlag);
  ASSERT_EQ(mine.categories.size(), 2u);
  EXPECT_EQ(qeltest::text(mine.categories[0].name), "Seats");
  ASSERT_EQ(mine.categories[0].contents.size(), 1u);
  EXPECT_EQ(mine.categories[0].contents[0].id.length(), 2);
  EXPECT_EQ(mine.categories[0].contents[0].id.bytes()[1], 2);
  EXPECT_EQ(qeltest::text(mine.categories[0].contents[0].name), "Chair");
  EXPECT_TRUE(mine.categories[1].contents.empty());

  // Comparing with hand-made bytes also pins field order and byte order; a mistake shared by
  // reader and writer would survive a plain round trip.
  const QELbase::Vector<uint8_t> written = ProjectFile::write(projects);
  EXPECT_EQ(Bytes(written.begin(), written.end()), soundFile());
}

TEST(ProjectFile, TextsKeepEveryUnitBeyondAscii) {
  ProjectFile::Projects projects(1);
  // The last character lies beyond 16 bits and becomes the pair D83D DE00, so the name has 11
  // units for 10 characters. A count of characters would cut it short.
  projects[0].name = TLabel(u"Pro\u00e9jet \u4e2d\U0001F600");
  const QELbase::Vector<uint8_t> written = ProjectFile::write(projects);
  ProjectFile::Projects back;
  ASSERT_EQ(readBytes(Bytes(written.begin(), written.end()), &back), 0);
  EXPECT_EQ(back[0].name, TLabelArg(projects[0].name));
}

struct Hostile {
  const char* what;
  Bytes bytes;
  int32_t code;
};

TEST(ProjectFile, RefusesHostileFilesWithTheirCode) {
  // Each case damages one thing, so the code shows which check answered. The other magic starts
  // with 'R', since the low byte 0x51 goes up by one. A length of 5000 gives kBadText although the
  // bytes end long before that, so the limit comes ahead of the end check; 40 units are within the
  // limit and run into the end, giving -10.
  const Hostile cases[] = {
      {"empty", {}, -10},
      {"other magic", Builder().u32(0x52504351 + 1).u16(1).u16(0).u32(0).bytes, ProjectFile::kBadMagic},
      {"version 2", Builder().header(0, 2).bytes, ProjectFile::kBadVersion},
      {"reserved set", Builder().header(0, 1, 1).bytes, ProjectFile::kBadVersion},
      {"count beyond the bytes", Builder().header(1000).bytes, ProjectFile::kBadCount},
      {"count beyond the limit", Builder().header(0xFFFFFFFF).bytes, ProjectFile::kBadCount},
      {"text longer than the limit", Builder().header(1).u32(5000).u32(0).u32(0).u8(0).bytes, ProjectFile::kBadText},
      {"text past the end", Builder().header(1).u32(40).u16('a').u8(0).u32(0).bytes, -10},
      {"unit 0 in a text", Builder().header(1).u32(1).u16(0).u8(0).u32(0).bytes, ProjectFile::kBadText},
      {"unknown flag", Builder().header(1).text("P").u8(2).u32(0).bytes, ProjectFile::kBadValue},
      {"category count beyond the bytes", Builder().header(1).text("P").u8(0).u32(0x10000000).bytes,
       ProjectFile::kBadCount},
      {"empty category name", Builder().header(1).text("P").u8(0).u32(1).text("").u32(0).bytes,
       ProjectFile::kBadText},
      {"category twice",
       Builder().header(1).text("P").u8(0).u32(2).text("A").u32(0).text("A").u32(0).bytes, ProjectFile::kBadValue},
      {"content count beyond the bytes", Builder().header(1).text("P").u8(0).u32(1).text("A").u32(9999).bytes,
       ProjectFile::kBadCount},
      {"empty identifier", Builder().header(1).text("P").u8(0).u32(1).text("A").u32(1).u16(0).text("x").bytes,
       ProjectFile::kBadValue},
      {"identifier over the limit",
       Builder().header(1).text("P").u8(0).u32(1).text("A").u32(1).u16(2000).text("x").bytes,
       ProjectFile::kBadValue},
      {"bytes after the last project", Builder().header(0).u8(0).bytes, ProjectFile::kTrailingBytes},
  };
  for (const Hostile& c : cases) {
    // Starts with an entry of its own, so a reader that clears or fills the output before it has
    // checked the whole file is caught.
    ProjectFile::Projects out(1);
    out[0].name = TLabel("kept");
    EXPECT_EQ(readBytes(c.bytes, &out), c.code) << c.what;
    ASSERT_EQ(out.size(), 1u) << c.what << ": a refused file leaves the output as it was";
    EXPECT_EQ(qeltest::text(out[0].name), "kept") << c.what;
  }
}

TEST(ProjectFile, EveryTruncationIsRefused) {
  const Bytes whole = soundFile();
  // Covers the lengths 0 to 84 and stops short of the full 85 bytes, which are valid.
  for (size_t size = 0; size < whole.size(); ++size) {
    ProjectFile::Projects out;
    const int32_t code = readBytes(Bytes(whole.begin(), whole.begin() + long(size)), &out);
    EXPECT_LT(code, 0) << size;
    EXPECT_TRUE(out.empty()) << size;
  }
}

TEST(ProjectFile, SavesUnderATemporaryNameAndReplacesOnlyWhenAsked) {
  qeltest::TempDir dir;
  const std::string path = (dir / "list.cpr").string();
  ProjectFile::Projects projects;
  ASSERT_EQ(readBytes(soundFile(), &projects), 0);
  ASSERT_TRUE(ProjectFile::save(TLabel(path.c_str()), projects, false));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // A different list under the same path: the name found by the next load tells which save reached
  // the disk.
  ProjectFile::Projects other(1);
  other[0].name = TLabel("Other");
  EXPECT_FALSE(ProjectFile::save(TLabel(path.c_str()), other, false)) << "an existing file is kept";
  ProjectFile::Projects back;
  ASSERT_EQ(ProjectFile::load(TLabel(path.c_str()), &back), 0);
  EXPECT_EQ(qeltest::text(back[0].name), "Mine");

  ASSERT_TRUE(ProjectFile::save(TLabel(path.c_str()), other, true));
  // back still holds the first list here, so finding "Other" at position 0 shows that a load
  // replaces the output instead of appending to it.
  ASSERT_EQ(ProjectFile::load(TLabel(path.c_str()), &back), 0);
  EXPECT_EQ(qeltest::text(back[0].name), "Other");

  EXPECT_EQ(ProjectFile::load(TLabel((dir / "missing.cpr").string().c_str()), &back), ProjectFile::kNoFile);
  EXPECT_EQ(ProjectFile::load(TLabel(dir.path().string().c_str()), &back), ProjectFile::kNoFile) << "a folder";
  // Permission to replace does not extend to creating the folder that is absent.
  EXPECT_FALSE(ProjectFile::save(TLabel((dir / "no" / "such.cpr").string().c_str()), other, true));
}

}  // namespace
