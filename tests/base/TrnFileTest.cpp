/*
 * Reads transforms by naming a component of a TRN file in a main text, and checks both the
 * matrices that come out and the reports that failures leave. Most tests build a Reading, which
 * owns a temporary folder, a log and a creator; the main text is written into that folder, opened
 * through the creator and consumed by readText. Results are judged with fromRows and near,
 * failures by searching the log and by checking that the target kept its earlier value. The last
 * test needs no files and hands a token stream straight to readComponent.
 */
#include "base/TrnFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Creator.h"
#include "base/Random.h"
#include "base/TransformMatrix.h"
#include "tests/TestSupport.h"

namespace {

using QELbase::Matrix;
using QELbase::TransformMatrix;

// Values are taken row by row, so index 7 lands in row 1, column 3, which is the y part of the
// translation.
TransformMatrix fromRows(const double (&values)[16]) {
  TransformMatrix m;
  for (int32_t i = 0; i < 16; ++i) m.set(i / 4, i % 4, values[i]);
  return m;
}

// The tolerance is absolute and absorbs the rounding that rotation angles bring in, such as a
// cosine that comes out near 1e-17 instead of 0.
bool near(const Matrix& a, const Matrix& b) {
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      if (std::fabs(a.row(i)[j] - b.row(i)[j]) > 1e-12) return false;
    }
  }
  return true;
}

std::string print(const Matrix& m) {
  std::ostringstream out;
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) out << m.row(i)[j] << (j < 3 ? " " : "\n");
  }
  return out.str();
}

// A folder holding the TRN fixtures and a main text that refers to them, read
// through a creator whose reports are kept.
class Reading {
 public:
  Reading() {
    // The fixtures are copied next to main.txt because the main texts name them without a folder.
    for (const char* name : {"wheel.trn", "wheel-utf16.trn"}) {
      std::filesystem::copy_file(qeltest::fixture(std::string("trn/") + name), dir / name);
    }
    creator.setLogStream(&log);
  }

  void writeFile(const std::string& name, const std::string& bytes) {
    // The iterator range keeps zero bytes inside the text, which both the UTF-16 main text and the
    // random bodies contain.
    qeltest::writeFileBytes(dir / name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // The main text as UTF-16 little-endian, so that it can name any component.
  void writeMain(const std::u16string& text) {
    // These two bytes are the little-endian byte order mark. The loop then writes the low byte
    // first, so U+041A becomes 1A 04.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes.push_back(char(c & 0xFF));
      bytes.push_back(char(c >> 8));
    }
    writeFile("main.txt", bytes);
  }
  bool openMain() {
    const std::u16string path = (dir / "main.txt").u16string();
    return creator.openSource(TLabel(path.c_str()), TLabelArg(""));
  }
  bool read(const std::u16string& text, TransformMatrix& m) {
    writeMain(text);
    // An ASSERT macro would not compile here, since it returns without a value and this function
    // returns bool. Reading therefore goes on even if the open failed.
    EXPECT_TRUE(openMain());
    return m.readText(creator);
  }

  // Members are destroyed in reverse order: the creator goes first, while the log it writes to
  // still exists, and the folder goes last.
  qeltest::TempDir dir;
  std::ostringstream log;
  QELbase::Creator creator;
};

struct Case {
  const char16_t* text;
  double rows[16];
};

// The word planar selects a different transform of the same component. Rim Left is a plain scale
// by 2 without it; with it, the result is a scale by 3, a quarter turn about x and a shift of 5
// along z.
const Case kComponents[] = {
    {u"\"wheel.trn\" \"Hub\"", {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
    {u"\"wheel.trn\" \"Rim Left\"", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
    {u"planar \"wheel.trn\" \"Rim Left\"", {3, 0, 0, 0, 0, 0, -3, 0, 0, 3, 0, 5, 0, 0, 0, 1}},
    {u"planar \"wheel.trn\" \"Hub\"", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {u"\"wheel.trn\" \"Spoke\"", {4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 6, -1, 0, 0, 0, 1}},
    {u"\"wheel.trn\" \"Hub2\"", {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1}},
    {u"\"wheel-utf16.trn\" \"Колесо\"", {0.5, 0, 0, 10, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1}},
    {u"\"wheel-utf16.trn\" \"Ось\"", {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
};

TEST(TrnFile, ComponentsReadAsTranslationTimesRotationTimesScale) {
  for (const Case& c : kComponents) {
    Reading reading;
    TransformMatrix m;
    // Starting from a rotated matrix shows that reading replaces the old content instead of
    // multiplying onto it.
    m.rotateX(10);
    ASSERT_TRUE(reading.read(c.text, m)) << reading.log.str();
    EXPECT_TRUE(near(m, fromRows(c.rows))) << print(m);
    EXPECT_TRUE(reading.log.str().empty()) << reading.log.str();
  }
}

TEST(TrnFile, RotationFirstThenTranslation) {
  Reading reading;
  TransformMatrix hub;
  ASSERT_TRUE(reading.read(u"\"wheel.trn\" \"Hub\"", hub));
  // Hub turns (1, 0, 0) into (0, 1, 0) and then adds (1, 2, 3), giving (1, 3, 3). Translating
  // first would give (-2, 2, 3).
  double point[3] = {1, 0, 0};
  hub.transformPoint(point);
  EXPECT_DOUBLE_EQ(point[0], 1);
  EXPECT_DOUBLE_EQ(point[1], 3);
  EXPECT_DOUBLE_EQ(point[2], 3);
}

TEST(TrnFile, ReadingGoesOnAfterAComponentReference) {
  Reading reading;
  // A component, sixteen literal numbers and another component follow each other, so the reader
  // has to come back to the right place in the main text after the first reference.
  reading.writeMain(
      u"\"wheel.trn\" \"Hub2\"\r\n1 0 0 4  0 1 0 5  0 0 1 6  0 0 0 1\r\n\"wheel.trn\" \"Rim Left\"");
  ASSERT_TRUE(reading.openMain());
  TransformMatrix first, second, third;
  ASSERT_TRUE(first.readText(reading.creator));
  ASSERT_TRUE(second.readText(reading.creator));
  ASSERT_TRUE(third.readText(reading.creator));
  EXPECT_EQ(first.get(0, 3), 7.0);
  EXPECT_EQ(second.get(0, 3), 4.0);
  EXPECT_EQ(third.get(0, 0), 2.0);
  EXPECT_EQ(reading.creator.lineNumber(), 3);
}

TEST(TrnFile, MissingFilesAndComponentsAreReported) {
  struct Failure {
    const char16_t* text;
    const char* report;
  };
  // Names must match exactly, so a different case or a trailing blank fails. That blank is
  // repeated in the report, hence the two spaces after Hub. An unquoted name is rejected before
  // any lookup.
  const Failure failures[] = {
      {u"\"missing.trn\" \"Hub\"", "Unable to open source file"},
      {u"\"wheel.trn\" \"hub\"", "Unable to find Component hub in TRN file wheel.trn"},
      {u"\"wheel.trn\" \"Hub \"", "Unable to find Component Hub  in TRN file wheel.trn"},
      {u"\"wheel.trn\" \"Колесо\"", "Unable to find Component"},
      {u"\"wheel.trn\" Hub", "Expected quoted string, but got:  Hub"},
  };
  for (const Failure& f : failures) {
    Reading reading;
    TransformMatrix m;
    m.translate(1, 1, 1);
    EXPECT_FALSE(reading.read(f.text, m));
    EXPECT_NE(reading.log.str().find(f.report), std::string::npos) << f.report << "\n" << reading.log.str();
    EXPECT_EQ(m.get(2, 3), 1.0) << "a failed reference leaves the transform";
  }
}

// The body of component "c" in bad.trn, read through a main text that names it.
struct Hostile {
  const char* body;
  bool ok;
  const char* report;
};

// Ending early is not an error in itself. A missing number fails, but an unclosed comment, an
// unclosed string with some text in it, or a bare Component after a complete Scale is accepted. A
// quote as the very last character still fails. The report is not looked at when ok is true.
const Hostile kHostile[] = {
    {"Rotation 1 2 3", false, "Expected a real number, but got:  EOF"},
    {"Scale 1 x 3", false, "Expected a real number, but got:  x"},
    {"Translation 1 2 Component d", false, "Expected a real number, but got:  Component"},
    {"#!v2\r\nScale 1 2 3 words \"\\xZZ\\\"", false, "Illegal hexadecimal character code"},
    {"Scale 1 2 3 words \"", false, "Unterminated string literal"},
    {"Scale 1 2 3 words \"never closed", true, ""},
    {"Scale 1 2 \"3", false, "Expected a real number"},
    {"#!v7 Scale 1 2 3", false, "Unrecognized stream version 7"},
    {"Scale 1 2 3 #< never closed", true, ""},
    {"Scale 1 2 3 #", true, ""},
    {"PlanarScale", true, ""},
    {"Scale 1 2 3 Component", true, ""},
};

TEST(TrnFile, HostileBodiesGiveAReportAndFalse) {
  for (const Hostile& h : kHostile) {
    Reading reading;
    reading.writeFile("bad.trn", std::string("Component c ") + h.body);
    TransformMatrix m;
    // The 9 at row 2, column 3 is a marker: if it is still there after a failure, nothing was
    // written to the matrix.
    m.translate(0, 0, 9);
    EXPECT_EQ(reading.read(u"\"bad.trn\" \"c\"", m), h.ok) << h.body;
    if (h.ok) {
      EXPECT_TRUE(reading.log.str().empty()) << h.body << "\n" << reading.log.str();
      continue;
    }
    const std::string log = reading.log.str();
    EXPECT_NE(log.find(h.report), std::string::npos) << h.body << "\n" << log;
    EXPECT_NE(log.find("main.txt"), std::string::npos) << "the main file's lines come first\n" << log;
    EXPECT_NE(log.find("bad.trn"), std::string::npos) << log;
    EXPECT_EQ(m.get(2, 3), 9.0) << h.body;
  }
}

TEST(TrnFile, ArbitraryBytesNeverBreakTheReader) {
  // The fixed seed makes each run produce the same 200 bodies, so a failure can be repeated.
  QELbase::Random::seed(99);
  for (int trial = 0; trial < 200; ++trial) {
    std::string body;
    const int length = QELbase::randomInt(0, 300);
    for (int i = 0; i < length; ++i) {
      static const char* const pieces[] = {
          "Rotation ", "Scale ", "Translation ", "1 ",   "-2.5e3 ",    "\"", "#",    "<",
          ">",         "!",      "\\",           "\r\n", "Component ", "c ", "\xFF", "\xFE"};
      // The table has sixteen entries, 0 to 15. A pick of 16 adds a zero byte, which needs the
      // count constructor because a C string holding it would be empty.
      const int pick = QELbase::randomInt(0, 16);
      body += pick == 16 ? std::string(1, '\0') : std::string(pieces[pick]);
    }
    Reading reading;
    // Trials 0, 3, 6 and so on put a UTF-16 mark in front of single-byte text, so the declared
    // encoding and the content disagree.
    reading.writeFile("bad.trn", (trial % 3 == 0 ? "\xFF\xFE" : "") + std::string("Component c ") + body);
    TransformMatrix m;
    // Either result is acceptable; what matters is that the call returns and that the main text
    // could be opened.
    reading.read(u"\"bad.trn\" \"c\"", m);
  }
}

TEST(TrnFile, AComponentStreamReadsOnlyItsBody) {
  QELbase::TokenStream in;
  ASSERT_TRUE(in.setInputText("Scale 2 2 2 Translation 1 1 1 Component Next Scale 9 9 9"));
  std::ostringstream log;
  in.setLogStream(&log);
  TransformMatrix m;
  ASSERT_TRUE(QELbase::TrnFile::readComponent(in, false, m));
  EXPECT_TRUE(near(m, fromRows({2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 2, 1, 0, 0, 0, 1})));
  TLabel next;
  // The Component keyword that ends the body has already been consumed, so the next token is the
  // following name, and the Scale 9 behind it did not reach the matrix.
  ASSERT_TRUE(in.readToken(next));
  EXPECT_STREQ(next.narrowText(true), "Next");
}

}  // namespace
