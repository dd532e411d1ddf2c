#include "win/DialogTemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace QELwin;

// Little-endian template bytes written by hand, as the format's tables give them.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& str(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return u16(0);
  }
  Bytes& fill(size_t n, uint8_t v) {
    b.insert(b.end(), n, v);
    return *this;
  }
  Bytes& padTo4() { return fill((4 - b.size() % 4) % 4, 0); }
};

std::vector<uint8_t> vec(const TemplateBytes& t) { return {t.begin(), t.end()}; }

TEST(DialogTemplateTest, StyleMasksPerMode) {
  const struct {
    int32_t mode;
    uint32_t style;
    bool resizable;
    uint32_t expected;
  } cases[] = {
      {3, 0x40000040, true, 0x80CC00C0},   // child resource as modal: caption, frame, thick frame
      {3, 0x40000040, false, 0x80C800C0},
      {3, 0x40030040, false, 0x80CB00C0},  // the template's minimize and maximize boxes stay
      {2, 0x80C00000, true, 0x80C00000},   // already a popup: kept, no thick frame
      {4, 0x80C00000, true, 0x80C00000},
      {2, 0x40040040, false, 0x80CF00C0},  // the template's thick frame stays
      {4, 0x40000040, true, 0x80CF00C0},
      {1, 0x80C80040, true, 0x40C80040},   // popup to child: nothing else touched
      {1, 0x40000040, true, 0x40000040},
      {1, 0xC0000000, true, 0x40000000},   // both bits: child only
      {0, 0x12345678, true, 0x12345678},
      {5, 0x12345678, true, 0x12345678},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(styleForMode(c.mode, c.style, c.resizable), c.expected) << c.mode << " " << std::hex << c.style;
  }
  EXPECT_EQ(styleWithScrollBars(0x00100000, false, true), 0x00200000u);
  EXPECT_EQ(styleWithScrollBars(0x80000000, true, true), 0x80300000u);
}

TEST(DialogTemplateTest, StylesLieWhereEachFormKeepsThem) {
  Bytes plain;
  plain.u32(0x40000040).u32(0x200).u16(0).u16(1).u16(2).u16(3).u16(4);
  TemplateStyles s;
  ASSERT_TRUE(readTemplateStyles(plain.b.data(), plain.b.size(), &s));
  EXPECT_FALSE(s.extended);
  EXPECT_EQ(s.style, 0x40000040u);
  EXPECT_EQ(s.exStyle, 0x200u);

  Bytes ex;
  ex.u16(1).u16(0xFFFF).u32(0).u32(0x300).u32(0x80C80040).u16(0).u16(0).u16(0).u16(0).u16(0);
  ASSERT_TRUE(readTemplateStyles(ex.b.data(), ex.b.size(), &s));
  EXPECT_TRUE(s.extended);
  EXPECT_EQ(s.style, 0x80C80040u);
  EXPECT_EQ(s.exStyle, 0x300u);
  s.style = 0x11111111;
  s.exStyle = 0x22222222;
  writeTemplateStyles(ex.b.data(), s);
  TemplateStyles back;
  ASSERT_TRUE(readTemplateStyles(ex.b.data(), ex.b.size(), &back));
  EXPECT_EQ(back.style, 0x11111111u);
  EXPECT_EQ(back.exStyle, 0x22222222u);
  EXPECT_FALSE(readTemplateStyles(ex.b.data(), 25, &s));
  EXPECT_FALSE(readTemplateStyles(plain.b.data(), 17, &s));
}

TEST(DialogTemplateTest, ShellFontCopyOfAnExtendedTemplateKeepsFontFieldsAndAlignsItems) {
  // Title "Hey" leaves the face at 44; "Tahoma" ends at 58, items from 60.
  Bytes src;
  src.u16(1).u16(0xFFFF).u32(7).u32(0x11).u32(0x80C80040).u16(1).u16(5).u16(6).u16(100).u16(50);
  src.u16(0).u16(0).str(u"Hey").u16(9).u16(700).u8(1).u8(2).str(u"Tahoma").padTo4();
  ASSERT_EQ(src.b.size(), 60u);
  src.fill(24, 0xAB);

  // Expected: the same header up to the face, "MS Shell Dlg" to 70, padding to 72, the item.
  Bytes expected;
  expected.b.assign(src.b.begin(), src.b.begin() + 44);
  expected.str(u"MS Shell Dlg").padTo4().fill(24, 0xAB);
  EXPECT_EQ(vec(copyTemplateWithShellFont(src.b.data(), src.b.size())), expected.b);
}

TEST(DialogTemplateTest, ShellFontCopyWalksOrdinalsAndStrings) {
  // Menu as an ordinal, class as a string, empty title, no items.
  Bytes src;
  src.u32(0x40000040).u32(0).u16(0).u16(0).u16(0).u16(10).u16(10);
  src.u16(0xFFFF).u16(5).str(u"C").str(u"").u16(8).str(u"Arial");
  Bytes expected;
  expected.b.assign(src.b.begin(), src.b.begin() + 30);
  expected.str(u"MS Shell Dlg").padTo4();
  EXPECT_EQ(vec(copyTemplateWithShellFont(src.b.data(), src.b.size())), expected.b);

  // Without DS_SETFONT the bytes are copied as they stand.
  Bytes noFont;
  noFont.u32(0x40000000).u32(0).u16(0).u16(0).u16(0).u16(10).u16(10).u16(0).u16(0).u16(0).fill(6, 0xCD);
  EXPECT_EQ(vec(copyTemplateWithShellFont(noFont.b.data(), noFont.b.size())), noFont.b);

  // Every cut of the header gives no copy instead of a read past the end.
  for (size_t cut = 0; cut < src.b.size(); ++cut) {
    EXPECT_TRUE(copyTemplateWithShellFont(src.b.data(), cut).empty()) << cut;
  }
}

TEST(DialogTemplateTest, BlankTemplateIsASmallPopupWithoutItems) {
  Bytes expected;
  expected.u32(0x80080000).u32(0x00010080).u16(0).u16(0).u16(0).u16(1).u16(1);
  expected.u16(0).u16(0).u16(0).u16(8).str(u"MS Shell Dlg");
  EXPECT_EQ(vec(makeBlankTemplate()), expected.b);
  EXPECT_EQ(expected.b.size(), 52u);
}

TEST(DialogTemplateTest, ItemsMeasureAndWriteAlike) {
  const ItemFields button{0x50010000, 0, 7, 8, 50, 14, 1150};
  const ItemFields slider{0x50010100, 0, -1, 0x12345, 100, 20, 1151};
  const ItemClass trackbar{0, u"msctls_trackbar32"};
  TLabel ok("OK");
  TLabel none;

  uint64_t measured = 0;
  writeTemplateItem(nullptr, 0, &measured, button, kButtonClass, ok);
  EXPECT_EQ(measured, 32u);  // 18 + 4 + 6 + 2 = 30, padded
  writeTemplateItem(nullptr, 0, &measured, slider, trackbar, none);
  EXPECT_EQ(measured, 32u + 60u);  // 18 + 36 + 2 + 2 = 58, padded

  std::vector<uint8_t> out(measured, 0xEE);
  uint64_t position = 0;
  writeTemplateItem(out.data(), out.size(), &position, button, kButtonClass, ok);
  writeTemplateItem(out.data(), out.size(), &position, slider, trackbar, none);
  EXPECT_EQ(position, measured);

  Bytes expected;
  expected.u32(0x50010000).u32(0).u16(7).u16(8).u16(50).u16(14).u16(1150).u16(0xFFFF).u16(0x80);
  expected.str(u"OK").u16(0).padTo4();
  expected.u32(0x50010100).u32(0).u16(0xFFFF).u16(0x2345).u16(100).u16(20).u16(1151);
  expected.str(u"msctls_trackbar32").str(u"").u16(0).padTo4();
  EXPECT_EQ(out, expected.b);
}

TEST(DialogTemplateTest, ItemTextIsCutAtTheBufferEndWhileThePositionCountsOn) {
  const ItemFields f{1, 2, 0, 0, 10, 10, 1};
  TLabel text("Hello");
  std::vector<uint8_t> out(26, 0xEE);  // room for the fixed part and two characters
  uint64_t position = 0;
  writeTemplateItem(out.data(), out.size(), &position, f, kStaticClass, text);
  EXPECT_EQ(position, 36u);  // 18 + 4 + 12 + 2, as if it had fitted
  EXPECT_EQ(out[22], 'H');
  EXPECT_EQ(out[24], 0);  // cut and terminated
}

TEST(DialogTemplateTest, ComposedHeaderIsFiftyTwoBytes) {
  std::vector<uint8_t> out(kComposedHeaderSize, 0xEE);
  writeComposedHeader(out.data(), 3, 10, 20, 300, 0x10064);
  Bytes expected;
  expected.u32(0x50000040).u32(0x00010000).u16(3).u16(10).u16(20).u16(300).u16(0x64);
  expected.u16(0).u16(0).u16(0).u16(8).str(u"MS Shell Dlg");
  EXPECT_EQ(out, expected.b);
}

}  // namespace
