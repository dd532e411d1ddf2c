// Every host-visible slot that can allocate, with the first, the second, ...
// allocation failing in turn: each call gives its success value or its
// documented failure value, no exception leaves it, nothing leaks, and the
// object still destroys cleanly (ASan watches the destroy). A new
// host-visible class adds its rows to the table here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/ByteArray.h"
#include "base/Creator.h"
#include "base/ErrorLog.h"
#include "base/IdString.h"
#include "base/ParamArray.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/TLabel.h"
#include "base/Time.h"
#include "base/TransformMatrix.h"
#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "content/InstanceInterface.h"
#include "content/OldMeshAccessor.h"
#include "content/OldPreviewAccessor.h"
#include "content/OldQELList.h"
#include "content/QELcreator.h"
#include "controls/BoxControl.h"
#include "controls/ButtonControl.h"
#include "controls/CheckBoxControl.h"
#include "controls/ConstantControl.h"
#include "controls/ControlContainer.h"
#include "controls/FileChooserButtonControl.h"
#include "controls/FilterControl.h"
#include "controls/IntegerEditControl.h"
#include "controls/RealEditControl.h"
#include "controls/SliderControl.h"
#include "controls/StaticTextControl.h"
#include "controls/TextEditControl.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/ParamListCache.h"
#include "paramtree/PrintOptions.h"
#include "paramtree/StreamAccessor.h"
#include "paramtree/StreamSymLink.h"
#include "paramtree/Vector.h"
#include "render/MeshAccessor.h"
#include "render/RenderMesh.h"
#include "render/RenderTextureMesh.h"
#include "render/TextureMeshAccessor.h"
#include "tests/TestSupport.h"
#include "tests/content/ContentModelTestSupport.h"

namespace {

using QELapi::BaseObject;
using QELapi::Param;
using qeltest::text;
using Owned = QELbase::Owned<Param>;

// The one negative answer the size rows accept. Any other negative size fails the row, whereas the
// stream rows take any negative code.
constexpr int32_t kStreamOther = -1;
// No slot of the table allocates this often; one that starts to fails the test.
constexpr int64_t kMostAllocations = 1000;

// Fails one allocation of the slot call: the call arms it right before the
// slot and disarms it right after, so the test's own work never fails.
class Faults {
 public:
  // Allocations are counted from 1. An nth of 0 fails none, which the sweep uses for its first run
  // of each slot and disarm uses to switch failing off.
  Faults(qeltest::AllocationHooks& hooks, int64_t nth) : m_hooks(hooks), m_nth(nth) {}
  void arm() { m_hooks.failAt(m_nth); }
  void disarm() { m_hooks.failAt(0); }

 private:
  // A reference, so the hooks must outlive this object; in the sweep they are declared just before
  // it.
  qeltest::AllocationHooks& m_hooks;
  int64_t m_nth;
};

// Runs the slot between arm and disarm.
template <class Body>
auto armed(Faults& faults, Body&& body) {
  // The body must return a value, which is why void slots are wrapped in lambdas that return true.
  // If the body throws, the disarm below is skipped and the sweep's own disarm after its catch
  // takes over.
  faults.arm();
  auto result = body();
  faults.disarm();
  return result;
}

// One slot call on a fresh object. call gives true when the slot answered
// with its success value or its failure value, as its documentation says.
using Call = std::function<bool(BaseObject&, Faults&)>;
// One row of the table. make is run anew for each failing allocation and the sweep destroys what
// it gives, so it must return a new object each time and never a shared one.
struct Slot {
  std::string name;
  std::function<BaseObject*()> make;
  Call call;
};

// Filled when the suite starts and cleared when it ends. A class is covered only if a row for it
// is added in between, from buildTable or a function it calls.
std::vector<Slot>& table() {
  static std::vector<Slot> slots;
  return slots;
}

void row(std::string name, std::function<BaseObject*()> make, Call call) {
  table().push_back({std::move(name), std::move(make), std::move(call)});
}

// An unchecked downcast: the row's make must really build a T, or something derived from it.
template <class T>
T& as(BaseObject& object) {
  return static_cast<T&>(object);
}

std::stringstream bytesStream() { return std::stringstream(std::ios::in | std::ios::out | std::ios::binary); }

// The nine slots of a value, on a fresh sample each time.
void paramRows(const std::string& cls, std::function<Param*()> sample) {
  // A null copy is the failure value. Any copy that does come back must have the source's type
  // code, and Owned frees it either way.
  row(cls + "::clone", sample, [](BaseObject& o, Faults& f) {
    Owned copy(armed(f, [&] { return as<Param>(o).clone(); }));
    return !copy || copy->typeCode() == as<Param>(o).typeCode();
  });
  // The object reads back its own bytes. They are written before arming, so the failing allocation
  // falls into the read and not into the preparation. A read has to consume the full size or give
  // a negative code; a short positive count fails the row.
  row(cls + "::fromStream", sample, [](BaseObject& o, Faults& f) {
    Param& p = as<Param>(o);
    std::stringstream bytes = bytesStream();
    const int32_t size = p.toStream(bytes, 0);
    const int32_t read = armed(f, [&] { return p.fromStream(bytes, 0, p.typeCode()); });
    return read == size || read < 0;
  });
  // size() is asked after disarming, so it gives the true size to hold the written count against.
  // A partly written value may not report the part as success.
  row(cls + "::toStream", sample, [](BaseObject& o, Faults& f) {
    Param& p = as<Param>(o);
    std::stringstream bytes = bytesStream();
    const int32_t written = armed(f, [&] { return p.toStream(bytes, 0); });
    return written == p.size() || written < 0;
  });
  row(cls + "::size", sample, [](BaseObject& o, Faults& f) {
    const int32_t size = armed(f, [&] { return as<Param>(o).size(); });
    return size >= 0 || size == kStreamOther;
  });
  // There is no answer to judge. The row is there for what the sweep watches around the call: an
  // escaping exception, a leaked block or an object that no longer destroys.
  row(cls + "::writeText", sample, [](BaseObject& o, Faults& f) {
    std::ostringstream out;
    return armed(f, [&] {
      as<Param>(o).writeText(out, 1, nullptr);
      return true;
    });
  });
  // Feeds the object its own text. Writing that text and loading it into the creator happen
  // unarmed, and the answer of readText is not judged, only that it returns and leaks nothing.
  row(cls + "::readText", sample, [](BaseObject& o, Faults& f) {
    Param& p = as<Param>(o);
    std::ostringstream out;
    p.writeText(out, 0, nullptr);
    QELbase::Creator creator;
    creator.setInputText(out.str().c_str());
    armed(f, [&] { return p.readText(creator); });
    return true;
  });
}

// The string slots; failing ones leave the text as it was.
void stringRows(const std::string& cls, std::function<TLabel*()> sample) {
  auto make = [sample]() -> BaseObject* { return sample(); };
  // For slots that hand their buffer to the caller. Either a buffer comes back and the string is
  // empty, or null comes back and the text is still there: "sample text" is never both given away
  // and kept, nor lost. The caller releases the buffer.
  auto releasing = [](const char* name, auto slot) {
    return std::pair<const char*, Call>(name, [slot](BaseObject& o, Faults& f) {
      TLabel& s = as<TLabel>(o);
      const std::string was = text(s);
      void* buffer = armed(f, [&] { return slot(s); });
      const bool ok = buffer ? s.length() == 0 : text(s) == was;
      QELbase::release(buffer);
      return ok;
    });
  };
  for (const auto& [name, call] : {
           releasing("detach", [](TLabel& s) -> void* { return s.detach(); }),
           releasing("releaseNarrow", [](TLabel& s) -> void* { return s.releaseNarrow(); }),
           releasing("releaseWide", [](TLabel& s) -> void* { return s.releaseWide(); }),
       }) {
    row(cls + "::" + name, make, call);
  }
  // For slots that may change how the text is stored but not what it says. The text is read before
  // arming and after disarming and has to match whether or not the conversion found memory.
  auto same = [](const char* name, auto slot) {
    return std::pair<const char*, Call>(name, [slot](BaseObject& o, Faults& f) {
      const std::string was = text(as<TLabel>(o));
      armed(f, [&] {
        slot(as<TLabel>(o));
        return true;
      });
      return text(as<TLabel>(o)) == was;
    });
  };
  for (const auto& [name, call] : {
           same("narrowText", [](TLabel& s) { s.narrowText(true); }),
           same("wideText", [](TLabel& s) { s.wideText(true); }),
           same("toNarrow", [](TLabel& s) { s.toNarrow(); }),
           same("toWide", [](TLabel& s) { s.toWide(); }),
           same("convertTo narrow", [](TLabel& s) { s.convertTo(QELapi::kNarrow); }),
           same("convertTo wide", [](TLabel& s) { s.convertTo(QELapi::kWide); }),
           same("compare", [](TLabel& s) { s.compare(QELapi::TextRef("other"), true, -1, 0, 0); }),
           same("length", [](TLabel& s) { s.length(); }),
       }) {
    row(cls + "::" + name, make, call);
  }
  // The copy is the caller's to release. It is compared through a TLabel made from it, after
  // disarming, and the source must not have changed in a way that makes the two differ.
  row(cls + "::newNarrowCopy", make, [](BaseObject& o, Faults& f) {
    TLabel& s = as<TLabel>(o);
    char* copy = armed(f, [&] { return s.newNarrowCopy(); });
    const bool ok = !copy || text(TLabel(copy)) == text(s);
    QELbase::release(copy);
    return ok;
  });
  row(cls + "::newWideCopy", make, [](BaseObject& o, Faults& f) {
    TLabel& s = as<TLabel>(o);
    char16_t* copy = armed(f, [&] { return s.newWideCopy(); });
    const bool ok = !copy || text(TLabel(copy)) == text(s);
    QELbase::release(copy);
    return ok;
  });
  // An assignment is all or nothing. Starting from "sample text", a failed assignNarrow must leave
  // "sample text", a good one "a longer narrow text"; an empty or cut text fails the row.
  auto assigning = [](const char* name, std::string wanted, auto slot) {
    return std::tuple<const char*, std::string, Call>(name, wanted, [wanted, slot](BaseObject& o, Faults& f) {
      TLabel& s = as<TLabel>(o);
      const std::string was = text(s);
      slot(s, f);
      return text(s) == wanted || text(s) == was;
    });
  };
  // Arms around the whole slot call. The adopting rows do not use it, because they first have to
  // build the text to be given away with allocation still working.
  const auto plain = [](auto slot) {
    return [slot](TLabel& s, Faults& f) {
      armed(f, [&] {
        slot(s);
        return true;
      });
    };
  };
  for (const auto& [name, wanted, call] : {
           assigning("assignNarrow", "a longer narrow text", plain([](TLabel& s) { s.assignNarrow("a longer narrow text"); })),
           assigning("assignWide", "a longer wide text", plain([](TLabel& s) { s.assignWide(u"a longer wide text"); })),
           assigning("assignTyped", "typed text", plain([](TLabel& s) { s.assignTyped(QELapi::TextRef("typed text")); })),
           assigning("view", "viewed text", plain([](TLabel& s) {
                       // Static, so it outlives the string that views it, which the sweep destroys
                       // after the row has returned. It is built during the run without failures,
                       // before blocks are counted.
                       static const TLabel other("viewed text");
                       s.view(other);
                     })),
           assigning("adopt", "given text",
                     [](TLabel& s, Faults& f) {
                       TLabel other("given text");
                       armed(f, [&] {
                         s.adopt(other);
                         return true;
                       });
                     }),
           assigning("adoptNarrow", "adopted",
                     [](TLabel& s, Faults& f) {
                       // Made before arming and not released here. adoptNarrow must therefore take
                       // charge of the buffer even when it fails, or the sweep's count of live
                       // blocks shows it.
                       char* buffer = TLabel("adopted").newNarrowCopy();
                       armed(f, [&] {
                         s.adoptNarrow(buffer);
                         return true;
                       });
                     }),
           assigning("adoptWide", "adopted",
                     [](TLabel& s, Faults& f) {
                       char16_t* buffer = TLabel("adopted").newWideCopy();
                       armed(f, [&] {
                         s.adoptWide(buffer);
                         return true;
                       });
                     }),
       }) {
    row(cls + "::" + name, make, call);
  }
}

// The sample content: a root with an int, a hashed list of a vector and a
// time, a null value and a link, in the indexed form at offset 0.
std::string sampleContent() {
  // The rows of listRows depend on this content: four entries at the root, an int under "count", a
  // time at "inner/made" and a null value under "nothing". A change here has to be made there as
  // well.
  ParamListCache root;
  auto* inner = QEL_NEW HashedParamList();
  inner->add("position", QEL_NEW ::Vector(1, 2, 3), false);
  inner->add("made", QEL_NEW QELbase::Time(5, 0), false);
  root.add("inner", inner, false);
  root.add("count", QEL_NEW PrimParam<int>(7), false);
  root.add("nothing", QEL_NEW NullParam(), false);
  root.add("alias", QEL_NEW StreamSymLink("inner/position"), false);
  std::stringstream bytes = bytesStream();
  root.toStream(bytes, 0);
  return bytes.str();
}

// The sample must hold the content above, and each call must give a list that can be edited
// without changing what the next call gives.
void listRows(const std::string& cls, std::function<QELapi::ParamList*()> sample) {
  auto make = [sample]() -> BaseObject* { return sample(); };
  using L = QELapi::ParamList;
  // A lookup that runs out of memory may say that the entry does not exist, so both answers pass.
  row(cls + "::exists", make, [](BaseObject& o, Faults& f) {
    return armed(f, [&] { return as<L>(o).exists("inner/position"); }) || true;
  });
  row(cls + "::exists with a format", make, [](BaseObject& o, Faults& f) {
    return armed(f, [&] { return as<L>(o).exists("%s/%s", "inner", "position"); }) || true;
  });
  // Unlike the lookups, the count has no failure value here: it must be 4 even while an allocation
  // fails.
  row(cls + "::count", make, [](BaseObject& o, Faults& f) {
    return armed(f, [&] { return as<L>(o).count(); }) == 4;
  });
  row(cls + "::getParam", make, [](BaseObject& o, Faults& f) {
    Owned got(armed(f, [&] { return as<L>(o).getParam("%s", "inner/made"); }));
    return !got || got->typeCode() == QELbase::Time::kTypeCode;
  });
  // The result still belongs to the list and is not destroyed here, unlike that of getParam above.
  row(cls + "::getParamRef", make, [](BaseObject& o, Faults& f) {
    Param* got = armed(f, [&] { return as<L>(o).getParamRef("count"); });
    return !got || got->typeCode() == 6;
  });
  // Only the array is the caller's; the labels in it stay the list's. When the count is zero or
  // negative the array pointer must still be null, so nothing is left to free.
  row(cls + "::getNames", make, [](BaseObject& o, Faults& f) {
    const TLabel** names = nullptr;
    const int32_t n = armed(f, [&] { return as<L>(o).getNames(&names); });
    QELbase::release(names);
    return n == 4 || (n <= 0 && !names);
  });
  // Here the labels are copies, so each is destroyed before the array is released. With a negative
  // count the loop does not run.
  row(cls + "::getNameCopies", make, [](BaseObject& o, Faults& f) {
    TLabel** names = nullptr;
    const int32_t n = armed(f, [&] { return as<L>(o).getNameCopies(&names); });
    for (int32_t i = 0; i < n; ++i) QELbase::destroy(names[i]);
    QELbase::release(names);
    return n == 4 || (n <= 0 && !names);
  });
  row(cls + "::setPath", make, [](BaseObject& o, Faults& f) {
    const std::string was = text(as<L>(o).getPath());
    armed(f, [&] {
      as<L>(o).setPath("/somewhere/else/");
      return true;
    });
    const std::string now = text(as<L>(o).getPath());
    return now == was || now == "/somewhere/else/";
  });
  // Both ways of handing over a value are swept, since they differ in who must free it after a
  // failure.
  for (const bool copy : {true, false}) {
    const std::string how = copy ? " copying" : " adopting";
    row(cls + "::add" + how, make, [copy](BaseObject& o, Faults& f) {
      auto* value = QEL_NEW PrimParam<int>(9);
      const bool added = armed(f, [&] { return as<L>(o).add("added", value, copy); });
      // The list owns the value only if it was adopting and said yes. In the other cases it is
      // still ours; freeing it after a successful adoption would free it twice.
      if (copy || !added) QELbase::destroy(value);
      // The answer and the list must agree: a refused add may not leave the entry behind, and an
      // accepted one must be found.
      return added == as<L>(o).exists("added");
    });
    row(cls + "::replace" + how, make, [copy](BaseObject& o, Faults& f) {
      auto* value = QEL_NEW PrimParam<int>(9);
      const bool replaced = armed(f, [&] { return as<L>(o).replace("count", value, copy); });
      if (copy || !replaced) QELbase::destroy(value);
      // The entry must be there in either case, as the old value or the new one. A replace that
      // removes first and then fails to insert would be caught here.
      return as<L>(o).exists("count");
    });
  }
  // The answer must be true exactly when the entry is gone.
  row(cls + "::remove", make, [](BaseObject& o, Faults& f) {
    const bool removed = armed(f, [&] { return as<L>(o).remove("nothing"); });
    return removed == !as<L>(o).exists("nothing");
  });
}

// The texture-mesh slots: copies come whole or not at all, and a failed
// set leaves the arrays as they were.
void textureMeshRows(const std::string& cls, std::function<QELapi::TextureMesh*()> sample) {
  auto make = [sample]() -> BaseObject* { return sample(); };
  using M = QELapi::TextureMesh;
  row(cls + "::getFaces", make, [](BaseObject& o, Faults& f) {
    QELapi::TextureFace* faces = armed(f, [&] { return as<M>(o).getFaces(); });
    // In the billboard's mesh the second face starts at vertex 2. Looking at the second record
    // shows that the copy reaches past the first.
    const bool ok = !faces || faces[1].vertA == 2;
    QELbase::release(faces);
    return ok;
  });
  row(cls + "::getVerts", make, [](BaseObject& o, Faults& f) {
    QELapi::TextureVertex* verts = armed(f, [&] { return as<M>(o).getVerts(); });
    const bool ok = !verts || verts[0].u == 1.0;
    QELbase::release(verts);
    return ok;
  });
  // Folds both counts into one number: 2 faces and 4 vertices give 2 * 10 + 4 = 24.
  row(cls + "::counts", make, [](BaseObject& o, Faults& f) {
    return armed(f, [&] { return as<M>(o).getNumFaces() * 10 + as<M>(o).getNumVerts(); }) == 24;
  });
  row(cls + "::setFaces", make, [](BaseObject& o, Faults& f) {
    const QELapi::TextureFace faces[2] = {{3, 2, 1, 0}, {1, 2, 3, 0}};
    const bool set = armed(f, [&] { return as<M>(o).setFaces(faces, 2); });
    // The new set has as many faces as the old, so the count is 2 either way and the first face
    // tells them apart: it starts at vertex 3 in the new set and 0 in the old. A stored mesh lends
    // no array, so there only the count is checked.
    return as<M>(o).getNumFaces() == 2 && (set || as<M>(o).getFaceArray() == nullptr ||
                                           as<M>(o).getFaceArray()[0].vertA == 0);
  });
  row(cls + "::setVerts", make, [](BaseObject& o, Faults& f) {
    const QELapi::TextureVertex verts[4] = {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}};
    // Four vertices replace four, so the count has to stay 4 whether the call succeeds or not.
    armed(f, [&] { return as<M>(o).setVerts(verts, 4); });
    return as<M>(o).getNumVerts() == 4;
  });
}

// Four vertices and two faces, the numbers that the texture-mesh rows expect. The caller owns the
// mesh.
RenderTextureMesh* billboardMesh() {
  auto* mesh = QEL_NEW RenderTextureMesh();
  mesh->buildBillboardTextureMesh(false, 2.0);
  return mesh;
}

// The mesh slots; a failing edit leaves the mesh as it was.
void meshRows(const std::string& cls, std::function<QELapi::Mesh*()> sample) {
  auto make = [sample]() -> BaseObject* { return sample(); };
  row(cls + "::getVerts", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<QELapi::Mesh>(o);
    QELapi::MeshVertex* copy = armed(f, [&] { return mesh.getVerts(); });
    // The first vertex of sampleMesh is (1, 0, 0), and its face is 0, 1, 2; this row and the next
    // recognise the copies by those values.
    const bool ok = !copy || copy[0].x == 1.0;
    QELbase::release(copy);
    return ok;
  });
  row(cls + "::getFaces", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<QELapi::Mesh>(o);
    QELapi::MeshFace* copy = armed(f, [&] { return mesh.getFaces(); });
    const bool ok = !copy || copy[0].vertC == 2;
    QELbase::release(copy);
    return ok;
  });
  row(cls + "::setVerts", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<QELapi::Mesh>(o);
    const QELapi::MeshVertex one = {5, 5, 5};
    const bool set = armed(f, [&] { return mesh.setVerts(&one, 1); });
    // One vertex replaces three, so the count shows which set is in place and must agree with the
    // answer.
    return mesh.getNumVerts() == (set ? 1 : 3);
  });
  row(cls + "::setFaces", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<QELapi::Mesh>(o);
    const QELapi::MeshFace none = {};
    // One face replaces one, so the answer is not needed: the count is 1 before and after.
    armed(f, [&] { return mesh.setFaces(&none, 1); });
    return mesh.getNumFaces() == 1;
  });
  row(cls + "::writeText with mesh data", make, [](BaseObject& o, Faults& f) {
    PrintOptions options;
    const char* const vm[] = {"-vm"};
    // Parsed before arming, so that the options are complete and only the writing can run out of
    // memory.
    options.parse(1, vm);
    std::ostringstream out;
    return armed(f, [&] {
      as<QELapi::Mesh>(o).writeText(out, 1, &options);
      return true;
    });
  });
}

// The placing slots of an in-memory mesh.
void renderMeshRows(const std::string& cls, std::function<RenderMesh*()> sample) {
  auto make = [sample]() -> BaseObject* { return sample(); };
  row(cls + "::putVerts", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<RenderMesh>(o);
    const QELapi::MeshVertex one = {5, 5, 5};
    // Places one vertex at index 4 of a mesh that has three, which must grow the mesh to five. A
    // refusal must leave three, not a mesh that has grown without the vertex.
    const bool put = armed(f, [&] { return mesh.putVerts(&one, 4, 1); });
    return mesh.getNumVerts() == (put ? 5 : 3);
  });
  row(cls + "::putFaces", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<RenderMesh>(o);
    const QELapi::MeshFace none = {};
    // Index 1 is just past the only face, so success makes two faces.
    const bool put = armed(f, [&] { return mesh.putFaces(&none, 1, 1); });
    return mesh.getNumFaces() == (put ? 2 : 1);
  });
  row(cls + "::readText of an inline mesh", make, [](BaseObject& o, Faults& f) {
    auto& mesh = as<RenderMesh>(o);
    QELbase::Creator creator;
    // Six numbers make two vertices, followed by one face. The mesh already holds three vertices,
    // so a count of 2 means it was read and 3 that the old mesh is untouched.
    creator.setInputText("< 1 2 3 4 5 6 > < 0 1 1 1 1 1 >");
    const bool read = armed(f, [&] { return mesh.readText(creator); });
    return mesh.getNumVerts() == (read ? 2 : 3);
  });
}

// Three vertices and one face.
template <class M>
M* sampleMesh() {
  // The mesh rows check these counts and values, so a change here has to be matched there. Works
  // for any class that can be made empty and has setVerts and setFaces.
  auto* mesh = QEL_NEW M();
  const QELapi::MeshVertex vertices[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const QELapi::MeshFace face = {0, 1, 2, 1, 1, 1};
  mesh->setVerts(vertices, 3);
  mesh->setFaces(&face, 1);
  return mesh;
}

// The old-file tree's slots: values of every kind, the preview, a shot.
void oldListRows(std::function<BaseObject*()> make) {
  using L = QELapi::ParamList;
  for (const char* path : {"/metadata/id", "/metadata/description", "/metadata/preview", "/metadata/isKelvaneContent",
                           "/object properties/gait", "/object properties/Motion", "/object properties/pivot offset",
                           "/object data/meshes/walker/meshes/default/planar transform matrix",
                           "/object data/meshes/walker/meshes/default/editMesh",
                           "/object data/textures/walker/textures/default/alpha/2/0/180"}) {
    // Each path gets a row of its own, so a failure names the kind of value it came from. Null is
    // the failure value, and an object that does come back must have a type code other than 0.
    row(std::string("OldQELList::getParam ") + path, make, [path](BaseObject& o, Faults& f) {
      Owned got(armed(f, [&] { return as<L>(o).getParam(path); }));
      return !got || got->typeCode() != 0;
    });
    row(std::string("OldQELList::exists ") + path, make, [path](BaseObject& o, Faults& f) {
      return armed(f, [&] { return as<L>(o).exists("%s", path); }) || true;
    });
  }
  // The tree has three names at its root, so the answer is 3 with an array, or zero or less
  // without one.
  row("OldQELList::getNames", make, [](BaseObject& o, Faults& f) {
    const TLabel** names = nullptr;
    const int32_t n = armed(f, [&] { return as<L>(o).getNames(&names); });
    QELbase::release(names);
    return n == 3 || (n <= 0 && !names);
  });
  row("OldQELList::getNameCopies", make, [](BaseObject& o, Faults& f) {
    TLabel** names = nullptr;
    const int32_t n = armed(f, [&] { return as<L>(o).getNameCopies(&names); });
    for (int32_t i = 0; i < n; ++i) QELbase::destroy(names[i]);
    QELbase::release(names);
    return n == 3 || (n <= 0 && !names);
  });
  row("OldQELList::setPath", make, [](BaseObject& o, Faults& f) {
    const std::string was = text(as<L>(o).getPath());
    armed(f, [&] {
      as<L>(o).setPath("/metadata/");
      return true;
    });
    const std::string now = text(as<L>(o).getPath());
    return now == was || now == "/metadata/";
  });
}

// The embedded mesh of the version 4 fixture: its first vertex (1, 2, 2)
// is scaled by height 4 ÷ max Z 2 and turned about Z.
void oldMeshRows(std::function<BaseObject*()> make) {
  row("OldMeshAccessor::getVerts", make, [](BaseObject& o, Faults& f) {
    QELapi::MeshVertex* copy = armed(f, [&] { return as<OldMeshAccessor>(o).getVerts(); });
    // The samples are set to height 4, so the factor is 4 / 2 = 2: x goes from 1 to 2 and the turn
    // makes it -2, while z goes from 2 to 4. The tolerance allows for rounding.
    const bool ok = !copy || (std::abs(copy[0].x + 2.0) < 1e-12 && std::abs(copy[0].z - 4.0) < 1e-12);
    QELbase::release(copy);
    return ok;
  });
  row("OldMeshAccessor::getFaces", make, [](BaseObject& o, Faults& f) {
    QELapi::MeshFace* copy = armed(f, [&] { return as<OldMeshAccessor>(o).getFaces(); });
    const bool ok = !copy || copy[0].vertB == 1;
    QELbase::release(copy);
    return ok;
  });
}

void previewRows(std::function<BaseObject*()> make) {
  row("OldPreviewAccessor::getImage", make, [](BaseObject& o, Faults& f) {
    uint8_t* pixels = nullptr;
    // The size asked for goes in through the same variables that are passed by pointer. With
    // allocation requested, a positive answer leaves a buffer for the caller to release, and a
    // negative one must leave the pointer null.
    int32_t w = 62, h = 49;
    const int32_t r =
        armed(f, [&] { return as<QELapi::Image>(o).getImage(&pixels, true, QELapi::kPixelRgb, 0, &w, &h, 0, 0, 0, 0); });
    QELbase::release(pixels);
    return r > 0 || (r < 0 && !pixels);
  });
  row("OldPreviewToBitmap::toStream", make, [](BaseObject& o, Faults& f) {
    const OldPreviewToBitmap bitmap(as<OldPreviewAccessor>(o));
    std::stringstream bytes = bytesStream();
    const int32_t written = armed(f, [&] { return bitmap.toStream(bytes, 0); });
    // The bitmap is written in full or a negative code comes back; a shorter count fails the row.
    return written == OldPreviewToBitmap::kFileSize || written < 0;
  });
}

// The value controls: their value slots and the host faces' slots that allocate.
template <class C>
C* keyed(C* control) {
  // Gives the control a key and a caption, so its rows have text to copy, store and read, and
  // returns it so that it can wrap the creation.
  control->setKey("key");
  control->setCaption("Caption");
  return control;
}

void controlRows() {
  auto combo = [] {
    // Two items, of which the second is chosen. The rows below count on two items and on "red" not
    // being the current value.
    auto* box = keyed(QEL_NEW ComboBoxControl());
    box->addItem("red");
    box->addItem("green");
    const TLabel green("green");
    box->setValue(&green, false);
    return box;
  };
  auto chooser = [] {
    auto* file = keyed(QEL_NEW FileChooserButtonControl());
    file->setFileType("Open", "Texts", "*.txt");
    return file;
  };
  auto text = [] {
    auto* edit = keyed(QEL_NEW TextEditControl());
    const TLabel value("typed");
    edit->setValue(&value, false);
    return edit;
  };
  auto constant = [] {
    auto* fixed = keyed(QEL_NEW ConstantControl());
    const TLabel value("fixed");
    fixed->setValue(&value, false);
    return fixed;
  };
  paramRows("StaticTextControl", [] { return keyed(QEL_NEW StaticTextControl()); });
  paramRows("ButtonControl", [] { return keyed(QEL_NEW ButtonControl()); });
  paramRows("CheckBoxControl", [] { return keyed(QEL_NEW CheckBoxControl()); });
  paramRows("ComboBoxControl", combo);
  paramRows("TextEditControl", text);
  paramRows("IntegerEditControl", [] { return keyed(QEL_NEW IntegerEditControl()); });
  paramRows("RealEditControl", [] { return keyed(QEL_NEW RealEditControl()); });
  paramRows("SliderControl", [] { return keyed(QEL_NEW SliderControl()); });
  paramRows("ConstantControl", constant);
  paramRows("FileChooserButtonControl", chooser);
  paramRows("FilterControl", [] { return keyed(QEL_NEW FilterControl()); });
  row("ComboBox::getItems", combo, [](BaseObject& o, Faults& f) {
    int32_t count = -1;
    QELapi::TString** items = armed(f, [&] { return as<ComboBoxControl>(o).getItems(&count); });
    // A null array is the failure value, and the count is then not looked at. Otherwise the two
    // strings and the array all belong to the caller.
    const bool ok = items ? count == 2 : true;
    for (int32_t i = 0; items && i < count; ++i) QELbase::destroy(items[i]);
    QELbase::release(items);
    return ok;
  });
  row("ComboBox::setValue", combo, [](BaseObject& o, Faults& f) {
    // The cast picks the interface that a host sees, whose setValue takes a text reference,
    // instead of the control's own one that takes a value object.
    auto& box = static_cast<QELcon::ComboBox&>(as<ComboBoxControl>(o));
    const int32_t r = armed(f, [&] { return box.setValue(QELapi::TextRef("red")); });
    return r == 0 || r == -1;
  });
  row("EditText::setValue", text, [](BaseObject& o, Faults& f) {
    auto& edit = static_cast<QELcon::EditText&>(as<TextEditControl>(o));
    const int32_t r = armed(f, [&] { return edit.setValue(QELapi::TextRef("a longer text than before")); });
    return r == 0 || r == -1;
  });
  row("FileChooser::getFilters", chooser, [](BaseObject& o, Faults& f) {
    int32_t count = -1;
    QELapi::TString** names = nullptr;
    QELapi::TString** patterns = nullptr;
    armed(f, [&] {
      as<FileChooserButtonControl>(o).getFilters(&count, &names, &patterns);
      return true;
    });
    // The two arrays come together or not at all: one filter with both, or a count of 0 with
    // neither. The count starts at -1, so a call that does not set it fails the row.
    const bool ok = count == 1 ? names && patterns : count == 0 && !names && !patterns;
    for (QELapi::TString** array : {names, patterns}) {
      if (array) QELbase::destroy(array[0]);
      QELbase::release(array);
    }
    return ok;
  });
  row("Button::press", [] { return keyed(QEL_NEW ButtonControl()); }, [](BaseObject& o, Faults& f) {
    const int32_t r = armed(f, [&] { return as<ButtonControl>(o).press(); });
    return r == 0 || r == -1;
  });
}

class AllocationSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The order matters: values read from streams are made through the registry, and the log and
    // stream table must exist before the first sample is built.
    QELbase::Types::registerFactory(&createAPIObject, true);
    QELbase::Synch::initMonitors(true);
    QELbase::errorLog = QEL_NEW QELbase::ErrorLog;
    // Failures are logged; the sweep counts the blocks of its objects only.
    QELbase::errorLog->suppress(true);
    StreamAccessor::initStreamTable(true);
    s_content = new std::stringstream(sampleContent(), std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<uint8_t> old = qeltest::readFileBytes(qeltest::fixture("old/v4.qel"));
    s_old = new std::stringstream(std::string(old.begin(), old.end()), std::ios::in | std::ios::binary);
    // The fixture stores its offsets low byte first, the preview's at bytes 72 to 75 and the
    // mesh's at 64 to 67. Bytes 10 02 00 00, for example, would give 0x210 = 528. The file must be
    // at least 76 bytes long.
    s_previewOffset = int32_t(old[72] | old[73] << 8 | old[74] << 16 | old[75] << 24);
    s_meshOffset = int32_t(old[64] | old[65] << 8 | old[66] << 16 | old[67] << 24);
    buildTable();
  }
  static void TearDownTestSuite() {
    // The streams go before the stream table, the log and the monitors are taken down, the reverse
    // of how they were set up.
    table().clear();
    s_copies.clear();
    delete s_folder;
    delete s_content;
    delete s_old;
    StreamAccessor::initStreamTable(false);
    delete QELbase::errorLog;
    QELbase::errorLog = nullptr;
    QELbase::Synch::initMonitors(false);
    QELbase::Types::registerFactory(&createAPIObject, false);
  }

  // A list read lazily from a copy of the sample content of its own, which
  // its edits change; the copies stay until the end of the suite.
  static QELapi::ParamList* boundAccessor() {
    // Held through pointers, so the streams stay where they are when the vector grows; the
    // accessors keep reading from them after this function returns.
    s_copies.push_back(std::make_unique<std::stringstream>(s_content->str(), std::ios::in | std::ios::out |
                                                                                 std::ios::binary));
    Owned made(QELbase::Types::create(ParamListAccessor::kTypeCode));
    // A null result makes the sweep stop with the row's name, and Owned frees a half-bound
    // accessor.
    if (!made || made->fromStream(*s_copies.back(), 0, ParamListAccessor::kTypeCode) <= 0) return nullptr;
    return static_cast<QELapi::ParamList*>(made.release());
  }
  // A stored texture mesh (the billboard's) in a stream of its own.
  static TextureMeshAccessor* storedTextureMesh() {
    s_copies.push_back(std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary));
    QELbase::Owned<RenderTextureMesh> mesh(billboardMesh());
    mesh->toStream(*s_copies.back(), 0);
    // The accessor reads from offset 0, where the mesh was just written. The billboard mesh itself
    // is freed on return, so only the stored bytes are left to read from.
    return QEL_NEW TextureMeshAccessor(s_copies.back().get(), 0);
  }
  // A stored mesh in a stream of its own, as the keyword "mesh" writes it.
  static MeshAccessor* storedMesh() {
    // Written by the creator class but read back by MeshAccessor: both use type code 13, so what
    // one writes the other must read.
    const QELbase::Owned<RenderMesh> written(sampleMesh<MeshAccessor::Creator>());
    s_copies.push_back(std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary));
    written->toStream(*s_copies.back(), 0);
    auto* mesh = QEL_NEW MeshAccessor();
    mesh->fromStream(*s_copies.back(), 0, MeshAccessor::kTypeCode);
    return mesh;
  }
  static OldMeshAccessor* oldMesh() {
    auto* mesh = QEL_NEW OldMeshAccessor();
    mesh->fromStream(*s_old, s_meshOffset, OldMeshAccessor::kTypeCode);
    // This height gives the factor of 2 that the vertex check in oldMeshRows is worked out from.
    mesh->setHeight(4.0);
    return mesh;
  }
  static QELapi::ParamList* readCache() {
    auto* list = QEL_NEW ParamListCache();
    // The shared stream can be used here because the list is held in memory; its edits do not
    // reach the stream, as those of an accessor would.
    list->fromStream(*s_content, 0, ParamListCache::kTypeCode);
    return list;
  }

  // A component with a link and a child, and an instance stored with it.
  static Component* sampleComponent() {
    auto* root = QEL_NEW Component(nullptr, "body", nullptr);
    root->setParamLink("rotate angle", "angle");
    root->addChild("wheel", QEL_NEW Component(nullptr, "wheel", root));
    root->setParamLink("wheel/size", "size");
    return root;
  }
  static Instance* sampleInstance() {
    std::stringstream bytes = bytesStream();
    int64_t at = 0;
    const QELbase::IdString id(1u, 2u);
    const TLabel name("sample.qel");
    const Owned root(sampleComponent());
    const ControlContainer controls;
    HashedParamList links;
    links.add("speed", QEL_NEW TLabel("speed key"), false);
    // Each call writes at the current offset and moves it on by what was written, so the order of
    // the calls below is the stored layout: identifier, name, one byte, then three bodies, each
    // after its type code.
    auto put = [&](const Param& p) { at += p.toStream(bytes, int32_t(at)); };
    auto put32 = [&](uint32_t v) { at += QELbase::writeField(bytes, at, v); };
    put(id);
    put(name);
    at += QELbase::writeField(bytes, at, uint8_t(1));
    put32(Component::kTypeCode);
    put(*root);
    put32(ControlContainer::kTypeCode);
    put(controls);
    put32(HashedParamList::kTypeCode);
    put(links);
    auto* instance = QEL_NEW Instance();
    // The stream is a local, so the instance must have taken in everything it needs by the time
    // this returns.
    instance->fromStream(bytes, 0, Instance::kTypeCode);
    return instance;
  }

  // An instance bound to an in-memory host of its own over a body with a
  // triangle, a texture mesh and one texture; destroying it ends both.
  struct RenderedInstance final : QELapi::BaseObject {
    // Declared before the instance, so it is destroyed after it. The destructor also detaches the
    // instance from the host first, while both are still whole.
    qeltest::FakeHost host;
    QELbase::IdString id{7u, 9u};
    Instance instance;
    explicit RenderedInstance(double copies) {
      HashedParamList* root = qeltest::makeContent(id, {{"number to render", qeltest::real(copies)}});
      // Filled before the content is given to the host. The list paths must match those the
      // instance looks up, or it would find nothing to render and the rows would pass without
      // testing much.
      HashedParamList& variant = qeltest::listAt(*root, "object data/meshes/body/meshes/default");
      variant.add("mesh", sampleMesh<RenderMesh>(), false);
      qeltest::listAt(variant, "default/textureMeshList/0/0").add("0", billboardMesh(), false);
      qeltest::listAt(*root, "object data/textures/body/textures/default/rgb/0/0")
          .add("0", QEL_NEW TLabel("front.bmp"), false);
      host.addFile("rendered.qel", id, root);
      // The host has the file and the instance has the host before the content is named, since all
      // that is passed here is an identifier.
      instance.setAPI(&host);
      instance.setContent(&id);
    }
    ~RenderedInstance() { instance.setAPI(nullptr); }
    RenderedInstance(const RenderedInstance&) = delete;
    RenderedInstance& operator=(const RenderedInstance&) = delete;
    // Made with plain new, so it deletes itself; the flags are ignored.
    void destroy(uint32_t) override { delete this; }
  };
  static void renderRows() {
    // Two copies for the mesh rows, so that one can fail while the other is placed. The texture
    // rows use the single copy below, where at most one texture is expected.
    auto make = []() -> BaseObject* { return new RenderedInstance(2); };
    auto makeOne = []() -> BaseObject* { return new RenderedInstance(1); };
    auto instanceOf = [](BaseObject& o) -> Instance& { return static_cast<RenderedInstance&>(o).instance; };
    // A leaf whose mesh cannot be made is left out, as a leaf without a mesh
    // is: the mesh may miss copies, never hold more.
    row("Instance::getMeshesForViewXYZ", make, [instanceOf](BaseObject& o, Faults& f) {
      const QELbase::Owned<QELapi::Mesh> mesh(
          armed(f, [&] { return instanceOf(o).getMeshesForViewXYZ(nullptr, 0, -5, 0); }));
      // Made after the call, as a measure: with three vertices a copy, 0, 3 and 6 pass, while 4
      // would mean a half-placed copy and 9 one too many.
      const QELbase::Owned<RenderMesh> one(sampleMesh<RenderMesh>());
      return !mesh ||
             (mesh->getNumVerts() % one->getNumVerts() == 0 && mesh->getNumVerts() <= 2 * one->getNumVerts());
    });
    row("Instance::getMeshesForView handed back", make, [instanceOf](BaseObject& o, Faults& f) {
      Instance& instance = instanceOf(o);
      // Made without failures, so the armed call starts from a complete mesh that it is asked to
      // reuse.
      const QELbase::Owned<QELapi::Mesh> mesh(instance.getMeshesForViewXYZ(nullptr, 0, -5, 0));
      instance.rootComponent()->setPlacedInto(0);
      const ::Vector view(0, -5, 0);
      QELapi::Mesh* back = armed(f, [&] { return instance.getMeshesForView(mesh.get(), &view); });
      // The same mesh or null. The result is not destroyed here, because the mesh still belongs to
      // the Owned above; a different object would be a leak or a second owner.
      return !back || back == mesh.get();
    });
    row("Instance::getMeshes", make, [instanceOf](BaseObject& o, Faults& f) {
      const QELbase::Owned<QELapi::Mesh> mesh(armed(f, [&] { return instanceOf(o).getMeshes(); }));
      return true;
    });
    row("Instance::getTexturesForViewXYZ", makeOne, [instanceOf](BaseObject& o, Faults& f) {
      int32_t count = -1;
      QELapi::Texture** textures = nullptr;
      QELapi::TextureMesh* mesh = nullptr;
      const bool ok =
          armed(f, [&] { return instanceOf(o).getTexturesForViewXYZ(0, -5, 0, &count, &textures, &mesh); });
      // A refused call must leave all three outputs as they were set above, or the host would free
      // what it never got.
      if (!ok) return count == -1 && !textures && !mesh;
      // A texture mesh that cannot be blended is empty, and its leaf then
      // adds nothing: the texture is missing, never half made.
      const bool delivered = textures && mesh && (count == 1 ? mesh->getNumFaces() > 0 : count == 0);
      // The textures, their array and the texture mesh are all the caller's. With a count of 0 the
      // loop does nothing, but the array and the mesh still have to go.
      for (int32_t i = 0; i < count; ++i) QELbase::destroy(textures[i]);
      QELbase::release(textures);
      QELbase::destroy(mesh);
      return delivered;
    });
    row("Instance::getPreviewTexture", makeOne, [instanceOf](BaseObject& o, Faults& f) {
      const QELbase::Owned<QELapi::Texture> preview(
          armed(f, [&] { return instanceOf(o).getPreviewTexture(); }));
      return true;
    });
    row("Instance::onPivotChanged", make, [instanceOf](BaseObject& o, Faults& f) {
      // The expected answer is false, with or without a failing allocation.
      return !armed(f, [&] { return instanceOf(o).onPivotChanged(true); });
    });
  }

  static void buildTable() {
    paramRows("Component", [] { return sampleComponent(); });
    paramRows("Instance", [] { return sampleInstance(); });
    renderRows();
    row("Instance::getControlKeys", [] { return sampleInstance(); }, [](BaseObject& o, Faults& f) {
      const QELapi::TString** keys = nullptr;
      const int32_t n = armed(f, [&] { return as<Instance>(o).getControlKeys(&keys); });
      QELbase::release(keys);
      // The sample was stored with an empty control container, so there are no keys, and no array
      // may be made for them.
      return n == 0 && !keys;
    });
    row("Instance::getControls", [] { return sampleInstance(); }, [](BaseObject& o, Faults& f) {
      QELcon::BaseControl** controls = nullptr;
      const int32_t n = armed(f, [&] { return as<Instance>(o).getControls(&controls); });
      return n == 0 && !controls;
    });
    row("Instance::setCallback", [] { return sampleInstance(); }, [](BaseObject& o, Faults& f) {
      return armed(f, [&] {
        // The object is no callback; its address merely serves as a pointer that is not null. It
        // must not be called through, and nothing in this row makes that happen.
        as<Instance>(o).setCallback(reinterpret_cast<QELcon::Callback*>(&o), true);
        return true;
      });
    });
    row("Instance::getContentPath", [] { return sampleInstance(); }, [](BaseObject& o, Faults& f) {
      return armed(f, [&] { return as<Instance>(o).getContentPath()->length() == 0; });
    });
    // A unit whose name cannot be stored is not set.
    row("InstanceInterface::setUnit", [] { return QEL_NEW InstanceInterface(); }, [](BaseObject& o, Faults& f) {
      auto& face = as<InstanceInterface>(o);
      const QELapi::TextRef name("metres");
      const int32_t r = armed(f, [&] { return face.setUnit(1, 2.0, &name); });
      // The answer must match the state: 0 with the new factor 2.0, or -1 with the factor still at
      // 1.0. A factor stored without its name would show here.
      return r == 0 ? face.units().getFactor(1) == 2.0 : r == -1 && face.units().getFactor(1) == 1.0;
    });
    stringRows("TLabel narrow", [] { return QEL_NEW TLabel("sample text"); });
    stringRows("TLabel wide", [] { return QEL_NEW TLabel(u"wide text \u00E9"); });
    stringRows("StreamSymLink", [] { return QEL_NEW StreamSymLink("inner/position"); });
    paramRows("TLabel", [] { return QEL_NEW TLabel(u"stored \u263A"); });
    paramRows("StreamSymLink", [] { return QEL_NEW StreamSymLink("inner/position"); });
    paramRows("PrimParam<int>", [] { return QEL_NEW PrimParam<int>(5); });
    paramRows("PrimParam<double>", [] { return QEL_NEW PrimParam<double>(2.5); });
    paramRows("Time", [] { return QEL_NEW QELbase::Time(5, 250); });
    paramRows("Vector", [] { return QEL_NEW ::Vector(1, 2, 3); });
    paramRows("NullParam", [] { return QEL_NEW NullParam(); });
    paramRows("ByteArray", [] {
      auto* array = QEL_NEW QELbase::ByteArray();
      array->setBytes("\x01\x02\x03", 3);
      return array;
    });
    paramRows("ParamArray", [] {
      auto* array = QEL_NEW QELbase::ParamArray();
      // The two places must exist before values are set at 0 and 1. The array then owns both
      // values, an int and a text, so cloning and storing it reach nested objects.
      array->resize(2, QELbase::ParamArray::kOwned, false);
      array->setAdopt(QEL_NEW PrimParam<int>(1), 0, QELbase::ParamArray::kDefaultMode);
      array->setAdopt(QEL_NEW TLabel("two"), 1, QELbase::ParamArray::kDefaultMode);
      return array;
    });
    paramRows("IdString", [] { return QEL_NEW QELbase::IdString(0x12345678u, 0x9ABCDEF0u); });
    paramRows("TransformMatrix", [] { return QEL_NEW QELbase::TransformMatrix(); });
    paramRows("HashedParamList", [] {
      auto* list = QEL_NEW HashedParamList();
      list->add("a", QEL_NEW PrimParam<int>(1), false);
      list->add("b", QEL_NEW TLabel("bee"), false);
      return list;
    });
    paramRows("ParamListCache", [] { return readCache(); });
    paramRows("ParamListAccessor", [] { return boundAccessor(); });
    row("code 17 from the registry::fromStream",
        [] { return QELbase::Types::create(ParamListAccessor::kTypeCode); },
        [](BaseObject& o, Faults& f) {
          // A positive size or a negative code passes. Zero does not, as it would say that nothing
          // was read without reporting a failure.
          return armed(f, [&] { return as<Param>(o).fromStream(*s_content, 0, ParamListAccessor::kTypeCode); }) != 0;
        });
    row("HashedParamList::fromStream of the content", [] { return QEL_NEW HashedParamList(); },
        [](BaseObject& o, Faults& f) {
          return armed(f, [&] { return as<Param>(o).fromStream(*s_content, 0, ParamListCache::kTypeCode); }) != 0;
        });
    paramRows("RenderTextureMesh", [] { return billboardMesh(); });
    paramRows("TextureMeshAccessor::Creator", [] {
      // The mesh is destroyed on return, so the creator must not depend on it afterwards.
      QELbase::Owned<RenderTextureMesh> mesh(billboardMesh());
      return QEL_NEW TextureMeshAccessor::Creator(*mesh);
    });
    paramRows("TextureMeshAccessor", [] { return storedTextureMesh(); });
    textureMeshRows("RenderTextureMesh", [] { return billboardMesh(); });
    textureMeshRows("TextureMeshAccessor", [] { return storedTextureMesh(); });
    row("RenderTextureMesh::readText", [] { return QEL_NEW RenderTextureMesh(); }, [](BaseObject& o, Faults& f) {
      QELbase::Creator creator;
      creator.setInputText("< 0 0 1 0 1 1 > < 0 1 2 5.0 >");
      const bool read = armed(f, [&] { return as<RenderTextureMesh>(o).readText(creator); });
      // Three vertices and one face are read into an empty mesh, so a failed read must leave no
      // face behind.
      return as<RenderTextureMesh>(o).getNumFaces() == (read ? 1 : 0);
    });
    paramRows("RenderMesh", [] { return sampleMesh<RenderMesh>(); });
    paramRows("MeshAccessor::Creator", [] { return sampleMesh<MeshAccessor::Creator>(); });
    paramRows("MeshAccessor", [] { return storedMesh(); });
    meshRows("RenderMesh", [] { return sampleMesh<RenderMesh>(); });
    meshRows("MeshAccessor", [] { return storedMesh(); });
    renderMeshRows("RenderMesh", [] { return sampleMesh<RenderMesh>(); });
    // The metadata node: the whole tree's text is too long for the sweep.
    paramRows("OldQELList", []() -> Param* {
      // The root is a local and is gone when the sweep uses the node, so the node may lean on the
      // shared stream but not on the list it came from.
      const OldQELList root(s_old, 0, false);
      return root.getParam("metadata");
    });
    oldListRows([]() -> BaseObject* { return QEL_NEW OldQELList(s_old, 0, false); });
    paramRows("OldMeshAccessor", [] { return oldMesh(); });
    oldMeshRows([]() -> BaseObject* { return oldMesh(); });
    paramRows("OldPreviewAccessor", [] { return QEL_NEW OldPreviewAccessor(s_old, s_previewOffset); });
    previewRows([]() -> BaseObject* { return QEL_NEW OldPreviewAccessor(s_old, s_previewOffset); });
    controlRows();
    listRows("ParamListCache", [] { return readCache(); });
    listRows("ParamListAccessor", [] { return boundAccessor(); });
    row("IdString::parse", [] { return QEL_NEW QELbase::IdString(); }, [](BaseObject& o, Faults& f) {
      return armed(f, [&] {
        as<QELbase::IdString>(o).parse(QELapi::TextRef("0x12345678"));
        return true;
      });
    });
    row("IdString::newText", [] { return QEL_NEW QELbase::IdString(1u, 2u); }, [](BaseObject& o, Faults& f) {
      QELapi::TString* made = armed(f, [&] { return as<QELbase::IdString>(o).newText(); });
      const bool ok = !made || made->length() > 0;
      QELbase::destroy(made);
      return ok;
    });
    row("IdString::set", [] { return QEL_NEW QELbase::IdString(); }, [](BaseObject& o, Faults& f) {
      auto& id = as<QELbase::IdString>(o);
      armed(f, [&] {
        id.set("abcdefgh", 8);
        return true;
      });
      // The eight bytes are stored whole or the identifier is empty; a length in between fails the
      // row.
      return id.length() == 8 || id.length() == 0;
    });
    row("Creator::readString", [] { return QEL_NEW QELbase::Creator(); }, [](BaseObject& o, Faults& f) {
      auto& creator = as<QELbase::Creator>(o);
      // Loaded unarmed, so only readString meets the failure. A false answer passes, but a true
      // one must come with the complete text.
      if (!creator.setInputText("\"a quoted string\"")) return true;
      TLabel read;
      return !armed(f, [&] { return creator.readString(read); }) || text(read) == "a quoted string";
    });
    row("QELcreator::run", [] { return newCreator(); }, [](BaseObject& o, Faults& f) {
      const std::string in = (s_folder->path() / "item.txt").string();
      const std::string out = (s_folder->path() / "item.qel").string();
      // Removes what the pass before has written. Otherwise an old file would make a failed run
      // look as if it had left output.
      std::filesystem::remove(out);
      const char* const arguments[] = {"creator", "-i", in.c_str(), "-o", out.c_str()};
      const bool written = armed(f, [&] { return as<QELcreator>(o).run(5, arguments); });
      // Success and the file must go together, so a run that fails halfway may not leave a partial
      // file.
      return written == std::filesystem::exists(out);
    });
  }

  // A creator whose console and reports go to streams of the suite, over a
  // description of content type 5 with controls to check.
  static BaseObject* newCreator() {
    // Made on first use and shared by the later passes, since the description does not change; the
    // suite's end deletes it.
    if (!s_folder) {
      s_folder = new qeltest::TempDir();
      std::ofstream(s_folder->path() / "item.txt")
          << R"(< "metadata" list < "content type" int 5 "n" string "x" > "object properties" list < > >)";
    }
    auto* creator = QEL_NEW QELcreator();
    // The sink belongs to the suite and outlives each creator that writes to it.
    creator->setConsole(&s_sink);
    creator->setLogStream(&s_sink);
    return creator;
  }

  static inline qeltest::TempDir* s_folder = nullptr;
  static inline std::ostringstream s_sink;
  static inline std::stringstream* s_content = nullptr;
  static inline std::stringstream* s_old = nullptr;
  static inline int32_t s_previewOffset = 0;
  static inline int32_t s_meshOffset = 0;
  static inline std::vector<std::unique_ptr<std::stringstream>> s_copies;
};

TEST_F(AllocationSweep, EverySlotGivesItsFailureValueAndLeavesItsObjectDestroyable) {
  for (const Slot& slot : table()) {
    // Once without failures: lazily built shared state (type names) exists
    // before the counts start.
    {
      QELbase::Owned<BaseObject> warm(slot.make());
      ASSERT_NE(warm, nullptr) << slot.name;
      qeltest::AllocationHooks counting;
      Faults none(counting, 0);
      EXPECT_TRUE(slot.call(*warm, none)) << slot.name << " without failures";
    }
    // Moves the failure one allocation further on each pass. A slot that allocates three times
    // gets four passes: the fourth meets no failure, which shows that the end is reached.
    for (int64_t nth = 1;; ++nth) {
      // Set up before the object is made, so the blocks of the object itself are counted too and
      // the count can be expected to return to zero.
      qeltest::AllocationHooks hooks;
      BaseObject* object = slot.make();
      ASSERT_NE(object, nullptr) << slot.name;
      Faults faults(hooks, nth);
      bool answered = false;
      try {
        answered = slot.call(*object, faults);
      } catch (const std::exception& failure) {
        // Recorded, not fatal, so the object is still destroyed and its blocks are still counted.
        // The pass also fails as unanswered, since answered keeps its false.
        ADD_FAILURE() << slot.name << ", allocation " << nth << " failing: " << failure.what() << " escaped";
      }
      const bool reached = hooks.failed() > 0;
      // Needed after an exception, which skips the disarm in the row; the destroy below must not
      // meet a failing allocation.
      faults.disarm();
      EXPECT_TRUE(answered) << slot.name << ", allocation " << nth << " failing";
      QELbase::destroy(object);
      // Checked after the object is gone, so it finds blocks lost by the slot as well as parts
      // that the object no longer frees after a failure.
      EXPECT_EQ(hooks.live(), 0) << slot.name << ", allocation " << nth << " failing: blocks left";
      if (!reached) break;
      // Ends the loop for a slot that would allocate without limit; it is reached only while
      // failures are still being met.
      ASSERT_LT(nth, kMostAllocations) << slot.name << " allocates more often than the sweep tries";
    }
  }
}

}  // namespace
