// Edits in place that never lose data: a write that fails at any point of
// an edit leaves the file reading as before, names keep every character
// whatever the encodings, and a list of the same file can be copied into a
// list that lies before it.
#include "paramtree/ParamListAccessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/PrimParam.h"
#include "tests/TestSupport.h"
#include "tests/paramtree/AccessorTestSupport.h"

namespace {

using namespace qeltest;

// An in-memory stream whose writes fail: the failAt-th write (counted from
// 1) writes nothing, and with sticky set every later one too. A write is one
// call that puts bytes, however many.
class FailingBuf final : public std::stringbuf {
 public:
  explicit FailingBuf(const Bytes& bytes)
      : std::stringbuf(std::string(bytes.begin(), bytes.end()), std::ios::in | std::ios::out | std::ios::binary) {}
  int32_t failAt = 0;
  bool sticky = false;
  int32_t writes = 0;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (fails()) return 0;
    m_inside = true;
    const std::streamsize put = std::stringbuf::xsputn(s, n);
    m_inside = false;
    return put;
  }
  int_type overflow(int_type c) override {
    if (!m_inside && fails()) return traits_type::eof();
    return std::stringbuf::overflow(c);
  }

 private:
  bool fails() {
    ++writes;
    return failAt > 0 && (writes == failAt || (sticky && writes > failAt));
  }
  bool m_inside = false;
};

class FailingStream final : public std::iostream {
 public:
  explicit FailingStream(const Bytes& bytes) : std::iostream(nullptr), m_buf(bytes) { rdbuf(&m_buf); }
  FailingBuf& buf() { return m_buf; }
  Bytes bytes() const {
    const std::string s = m_buf.str();
    return Bytes(s.begin(), s.end());
  }

 private:
  FailingBuf m_buf;
};

class SafeEditTest : public Library {};

// Every value of the tree as "path=value" lines, read by a fresh accessor.
std::string tree(std::iostream& file) {
  ParamListAccessor root(&file, 8, 11, false);
  std::string out;
  std::function<void(const QELapi::ParamList&, const std::string&)> walk = [&](const QELapi::ParamList& list,
                                                                                const std::string& at) {
    for (const std::string& name : names(list)) {
      const Owned<QELapi::Param> p = get(list, name);
      out += at + name + "=";
      if (!p) {
        out += "<unreadable>\n";
      } else if (const QELapi::ParamList* sub = ParamList::asList(p.get())) {
        out += "list\n";
        walk(*sub, at + name + "/");
      } else if (p->typeCode() == 6) {
        out += std::to_string(static_cast<const QELapi::PrimP<int>&>(*p).value()) + "\n";
      } else if (p->typeCode() == 9) {
        out += std::to_string(static_cast<const QELapi::PrimP<double>&>(*p).value()) + "\n";
      } else {
        out += "code " + std::to_string(p->typeCode()) + "\n";
      }
    }
  };
  walk(root, "");
  return out;
}

Bytes doubleBody(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

struct EditKind {
  const char* name;
  std::function<bool(ParamListAccessor&)> edit;
};

std::vector<EditKind> editKinds() {
  static PrimParam<int> four(4);
  static PrimParam<double> wide(2.5);
  return {
      {"AddToTheRoot", [](ParamListAccessor& r) { return r.add("n", &four, true); }},
      {"AddIntoASublist", [](ParamListAccessor& r) { return r.add("a/n", &four, true); }},
      {"AddIntoASublistThroughIt",
       [](ParamListAccessor& r) {
         const Owned<ParamListAccessor> a = sublist(r, "a/b");
         return a && a->add("n", &four, true);
       }},
      {"Remove", [](ParamListAccessor& r) { return r.remove("mid"); }},
      {"RemoveFromASublist", [](ParamListAccessor& r) { return r.remove("a/x"); }},
      {"ReplaceLarger", [](ParamListAccessor& r) { return r.replace("mid", &wide, true); }},
      {"ReplaceSmaller", [](ParamListAccessor& r) { return r.replace("d", &four, true); }},
      {"ReplaceLargerInASublist", [](ParamListAccessor& r) { return r.replace("a/b/y", &wide, true); }},
      {"EditAnInMemoryList", [](ParamListAccessor& r) { return r.add("plain/n", &four, true); }},
  };
}

Bytes sample() {
  const Child plain{str8("plain"), 12, cat({i32(1), str8("x"), i32(6), i32(1)})};
  return contentFile(indexed({intChild("top", 1),
                              listChild("a", {intChild("x", 2), listChild("b", {intChild("y", 3)})}),
                              intChild("mid", 4), Child{str8("d"), 9, doubleBody(0.5)}, plain,
                              intChild("tail", 5)}));
}

// Each write of each kind of edit fails in turn, once and from then on: the
// edit reports failure and the file still holds its old bytes (a longer
// stream keeps them at its start), which read as the same tree.
TEST_F(SafeEditTest, AWriteThatFailsAtAnyPointLeavesTheFileAsItWas) {
  const Bytes original = sample();
  std::stringstream plainCopy = memoryStream(original);
  const std::string before = tree(plainCopy);
  const std::string layoutBefore = checkLayout(original, 8, original.size());
  for (const EditKind& kind : editKinds()) {
    FailingStream counted(original);
    int32_t writes = 0;
    std::string after;
    {
      ParamListAccessor root(&counted, 8, 11, false);
      ASSERT_TRUE(kind.edit(root)) << kind.name;
      writes = counted.buf().writes;
      after = tree(counted);
    }
    ASSERT_GE(writes, 1) << kind.name;
    EXPECT_NE(after, before) << kind.name;
    for (const bool sticky : {false, true}) {
      for (int32_t k = 1; k <= writes; ++k) {
        FailingStream file(original);
        file.buf().failAt = k;
        file.buf().sticky = sticky;
        {
          ParamListAccessor root(&file, 8, 11, false);
          EXPECT_FALSE(kind.edit(root)) << kind.name << " write " << k << " sticky " << sticky;
          const Bytes now = file.bytes();
          ASSERT_GE(now.size(), original.size());
          EXPECT_EQ(Bytes(now.begin(), now.begin() + long(original.size())), original)
              << kind.name << " write " << k << " sticky " << sticky;
          EXPECT_EQ(checkLayout(now, 8, now.size()), layoutBefore) << kind.name << " write " << k;
          // The accessor that failed reads the old tree too.
          EXPECT_EQ(intAt(root, "tail"), 5) << kind.name;
        }
        file.buf().failAt = 0;
        EXPECT_EQ(tree(file), before) << kind.name << " write " << k << " sticky " << sticky;
      }
    }
  }
}

// The edited file itself is sound: every kind of edit keeps the layout.
TEST_F(SafeEditTest, EveryKindOfEditKeepsTheLayout) {
  for (const EditKind& kind : editKinds()) {
    FailingStream file(sample());
    ParamListAccessor root(&file, 8, 11, false);
    ASSERT_TRUE(kind.edit(root)) << kind.name;
    if (std::string(kind.name) != "EditAnInMemoryList") {
      const Bytes now = file.bytes();
      EXPECT_EQ(checkLayout(now, 8, now.size()), "") << kind.name;
    }
    EXPECT_EQ(intAt(root, "tail"), 5) << kind.name;
    EXPECT_EQ(intAt(root, "top"), 1) << kind.name;
  }
}

// The last record of the root is cut short by the list's end. Removing the
// whole record before it would leave fewer bytes than the remaining count
// needs, and the list, with every entry in it, would no longer read: the
// edit is refused and the file keeps its bytes and entries.
TEST_F(SafeEditTest, AnEditThatWouldLeaveAListTooSmallForItsCountIsRefused) {
  // The root at 8: "a" at 34 holds 5; "b" at 47 is a null name and one
  // byte of its type code, where the list ends.
  const Bytes list = cat({i32(52), i32(2), str8("a"), i32(6), i32(34), str8("b"), i32(6), i32(47), str8("a"),
                          i32(6), i32(5), i32(0), Bytes{0xFF}});
  const Bytes file = cat({i32(11), i32(17), list, Bytes(8, 0xFF)});
  std::stringstream stream = memoryStream(file);
  {
    ParamListAccessor root(&stream, 8, 11, false);
    ASSERT_EQ(intAt(root, "a"), 5);
    EXPECT_FALSE(root.remove("a"));
  }
  EXPECT_EQ(bytesOf(stream), file);
  EXPECT_EQ(tree(stream), "a=5\nb=<unreadable>\n");
}

// z holds "Ωmega", "?mega" and "keep": the edits through the child list z
// reach the entry of exactly the name given, and store new names as given.
TEST_F(SafeEditTest, EditsThroughAChildListUseTheExactName) {
  const Bytes file = contentFile(indexed({listChild("z", {}), intChild("after", 9)}));
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root(&stream, 8, 11, false);
  const TLabel omega(u"\u03A9mega");
  const TLabel snow(u"sn\u2603w");
  const Owned<ParamListAccessor> z = sublist(root, "z");
  ASSERT_TRUE(z);
  PrimParam<int> one(1);
  PrimParam<int> two(2);
  PrimParam<int> three(3);
  ASSERT_TRUE(z->add(QELapi::TextRef(omega), &one, true));
  ASSERT_TRUE(z->add("?mega", &two, true));
  ASSERT_TRUE(z->add("keep", &three, true));
  EXPECT_EQ(names(*z), (std::vector<std::string>{"?mega", "?mega", "keep"}));

  PrimParam<int> five(5);
  ASSERT_TRUE(z->replace(QELapi::TextRef(omega), &five, true));
  EXPECT_EQ(intAt(root, "z/?mega"), 2);
  const auto intOf = [&](const QELapi::ParamList& list, const TLabel& name) {
    const Owned<QELapi::Param> p(list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
    return p && p->typeCode() == 6 ? static_cast<const QELapi::PrimP<int>&>(*p).value() : kNoInt;
  };
  EXPECT_EQ(intOf(*z, omega), 5);

  ASSERT_TRUE(z->add(QELapi::TextRef(snow), &one, true));
  EXPECT_EQ(intOf(*z, snow), 1);
  EXPECT_EQ(intAt(*z, "sn?w"), kNoInt);

  ASSERT_TRUE(z->remove(QELapi::TextRef(omega)));
  EXPECT_EQ(intOf(*z, omega), kNoInt);
  EXPECT_EQ(intAt(*z, "?mega"), 2);
  EXPECT_EQ(intAt(*z, "keep"), 3);
  EXPECT_FALSE(z->remove(QELapi::TextRef(omega)));
  EXPECT_EQ(intAt(root, "after"), 9);
  const Bytes now = bytesOf(stream);
  EXPECT_EQ(checkLayout(now, 8, now.size()), "");
}

// w lies after z (and v before it): copying either into z gives the list as
// it was, and the source stays as it is.
TEST_F(SafeEditTest, AListOfTheSameFileCopiesIntoAnEarlierOrALaterList) {
  const Bytes file = contentFile(indexed({listChild("v", {intChild("p", 7)}), listChild("z", {intChild("q", 1)}),
                                          listChild("w", {intChild("r", 2), intChild("s", 3)})}));
  std::stringstream stream = memoryStream(file);
  ParamListAccessor root(&stream, 8, 11, false);
  const Owned<QELapi::Param> w = get(root, "w");
  const Owned<QELapi::Param> v = get(root, "v");
  ASSERT_TRUE(w && v);
  EXPECT_TRUE(root.add("z/q2", w.get(), true));
  EXPECT_TRUE(root.add("z/q3", v.get(), true));
  EXPECT_EQ(intAt(root, "z/q2/r"), 2);
  EXPECT_EQ(intAt(root, "z/q2/s"), 3);
  EXPECT_EQ(intAt(root, "z/q3/p"), 7);
  EXPECT_EQ(intAt(root, "w/s"), 3);
  EXPECT_EQ(intAt(root, "z/q"), 1);
  // The accessors handed out before follow their lists.
  EXPECT_EQ(intAt(*ParamList::asList(w.get()), "r"), 2);
  const Bytes now = bytesOf(stream);
  EXPECT_EQ(checkLayout(now, 8, now.size()), "");
}

}  // namespace
