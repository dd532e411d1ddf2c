// The library's creator: the token stream that every parameter's text reader
// reads from, and the object that creates each nested object from its type
// keyword and lets it read itself.
//
// While an object is read the creator knows its name, its type keyword and
// the "/"-joined path of names from the outermost object; it adds that path
// to reports when asked to. A reader that must hand more than the text to
// the reader of the object it creates next (a file name it built, a side
// stream) pushes pointers on the hand-over stack before create(); the created
// object's reader pops them. The stack owns nothing.
//
// A creator is used by one thread at a time. The network library stays
// started while a creator exists.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "base/TokenStream.h"
#include "qel/Creator.h"
#include "qel/Object.h"

namespace QELbase {

class Creator : public QELapi::Creator, public TokenStream {
 public:
  // Objects nest at most this deep; a deeper text is reported, not followed,
  // so hostile nesting cannot exhaust the stack.
  static constexpr int32_t kMaxDepth = 128;

  Creator();

  // Slots 0 to 2 (QELapi::Creator).
  void destroy(uint32_t flags) override;
  bool run(int32_t argumentCount, const char* const* arguments) override;
  // Reads one quoted string; UTF-16 when the innermost type keyword is
  // "wstring", else 8-bit.
  bool readString(TLabel& string) override;

  // Slots 3 and 4.
  // Makes an empty object for the keyword and lets it read itself from this
  // stream ("currDateStr" reads nothing: it becomes the current local date).
  // Null, with a report, when no type has the keyword, and when its reader
  // fails (the reader reported the cause). Afterwards the names and the path
  // stand where they stood before; after a failure the hand-over stack does
  // too, so the caller still holds what it pushed for the object.
  virtual QELapi::Param* create(TLabelArg name, TLabelArg typeKeyword);
  virtual void setVerbose(bool on) { m_verbose = on; }

  ~Creator() override;

  // With the path line on, puts "QEL Path:  " and the path in front.
  void addReportContext(ReportContext& context) override;

  // The library's creator behind a creator interface, or null when it is
  // another kind (a host's): readers must not read through those.
  static Creator* fromApi(QELapi::Creator& creator);

  // Name and type keyword of the object being read at a depth: 0 the
  // innermost, 1 the object that contains it; empty beyond the outermost.
  TLabelArg nameAt(int32_t depth) const;
  TLabelArg typeNameAt(int32_t depth) const;
  int32_t depth() const { return static_cast<int32_t>(m_levels.size()); }
  TLabelArg path() const { return TLabelArg(m_path.c_str()); }
  // Replaces every "/" at or after the index by "_".
  static void sanitizeName(TLabel& name, int32_t start);

  void pushObject(void* object) { m_objects.push_back(object); }
  // Last pushed first; null when the stack is empty.
  void* popObject();
  int32_t objectCount() const { return static_cast<int32_t>(m_objects.size()); }

  // A new stream over the file (relative names are found beside this
  // creator's source), standing right after the word componentName that
  // follows a word "Component"; its reports come through this creator. Null
  // for an empty name, a file that does not open, or a missing component
  // (reported). The caller owns the stream.
  TokenStream* openComponent(TLabelArg fileName, TLabelArg componentName);

  void setShowPath(bool on) { m_showPath = on; }
  bool showPath() const { return m_showPath; }
  bool verbose() const { return m_verbose; }

 private:
  class Frame;
  // The object being read at one depth.
  struct Level {
    TLabel name;
    TLabel typeName;
  };

  void appendToPath(const TLabel& name);
  void fillCurrentDate(QELapi::Param& object);
  const Level* levelAt(int32_t depthFromInnermost) const;

  Vector<Level> m_levels;  // outermost first
  U16String m_path;
  bool m_showPath = false;
  bool m_verbose = false;
  Vector<void*> m_objects;
};

}  // namespace QELbase
