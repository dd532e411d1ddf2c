// ParamList: the abstract base of the library's list kinds (the in-memory
// hashed list, the indexed list read from a stream, the view of old content
// files). It adds two slots to the host-visible list and the pieces that all
// kinds share: path splitting, the type codes that mark a list, the guard
// that caps the nesting of binary reads, and the registry of the library's
// own live lists.
//
// Objects in a tree may come from a host. A stored object whose type code is
// a list code implements QELapi::ParamList by contract, so queries and edits
// descend through the host-visible slots; the library's own slots (20 and
// up) are called only on lists that the registry knows.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ParamList.h"

namespace QELbase {
class Creator;
}

enum ParamListOp : int32_t { kParamListAdd = 1, kParamListRemove = 2, kParamListReplace = 3 };

// Hosts destroy lists through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class ParamList : public QELapi::ParamList, public QELbase::Allocated {
 public:
  // Binary reads of nested lists stop at this depth with -11, so hostile
  // nesting cannot exhaust the stack.
  static constexpr int32_t kMaxReadDepth = 128;

  // The view-angle table of an image set (paramtree/TextureMap.h).
  class TextureMap;

  // Slots 3 and 5: the text reader and the printer of every list kind
  // (ParamListText.cpp, ParamListPrinter.cpp).
  bool readText(QELapi::Creator& creator) override;
  void writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const override;
  // Slot 14.
  int32_t getNameCopies(TLabel*** names) const override;

  // Slot 20: by how many bytes this list's entries (name record, type code
  // and body of each) grow when the operation is applied, without applying
  // it. A path that leads nowhere, a present name for add and an absent one
  // for remove and replace give 0 and true; false when a size cannot be
  // computed.
  virtual bool applyOp(int32_t* sizeChange, ParamListOp op, TLabelArg path, QELapi::Param* param) = 0;
  // Slot 21: the list takes the string's buffer as its path.
  virtual void adoptPath(TLabelPtrArg path) = 0;

  // Skips a leading "/" and splits at the first "/" that is not escaped (a
  // backslash escapes the character after it, so "/" after an even run of
  // backslashes separates); the escapes stay in both parts. Without a separator first
  // is cleared, rest is the whole remaining path and the result is false. A
  // null path ends the process: callers never pass one.
  static bool splitPath(TLabelArg path, TLabel* first, TLabel* rest);

  // The side file that a transform file names for a component: the
  // description file is opened beside the creator's source and read after
  // the line "Component" componentName, whose "MTV_filename" is joined to the
  // description file's folder with one backslash. False when any step fails.
  static bool readMTVFileName(QELbase::Creator& creator, TLabelArg fileName, TLabelArg componentName,
                              TLabel* path);

  // Type codes under which lists are stored or created (12, 17, 22, 59, 70).
  static bool isListCode(uint32_t typeCode);
  // The object as a list when its type code is a list code, else null.
  static QELapi::ParamList* asList(QELapi::Param* param);
  static const QELapi::ParamList* asList(const QELapi::Param* param);
  // The library's own list behind the object, or null when the object is
  // not one (a value, or a list that a host implemented).
  static ParamList* fromApi(const QELapi::Param* param);

  // The path of a child list named name inside a list with this path: the
  // path, the name and "/". 8-bit when both are, else UTF-16.
  static TLabelPtrRet childPath(const TLabel& parentPath, const TLabel& name);

  // Codes that a stored record may carry: no creation-only keyword code,
  // no node of old content files, nothing beyond the signed range.
  static bool storedCodeAllowed(uint32_t typeCode);

  bool isHashed() const { return m_kind == Kind::kHashed; }

  // One level of a binary read of nested objects (lists, controls, their
  // containers); the levels of one thread are counted across every kind.
  class ReadLevel {
   public:
    ReadLevel();
    ~ReadLevel();
    ReadLevel(const ReadLevel&) = delete;
    ReadLevel& operator=(const ReadLevel&) = delete;
    // False when this level lies deeper than kMaxReadDepth.
    bool allowed() const;
  };

  // The path of a query: the string value for an empty (or null) format,
  // viewed, not copied; otherwise the expanded format. Null when an empty
  // format came with a null string.
  class QueryPath {
   public:
    QueryPath(QELapi::TextRef format, va_list args);
    QueryPath(const QueryPath&) = delete;
    QueryPath& operator=(const QueryPath&) = delete;
    const TLabel& text() const { return m_text; }

   private:
    TLabel m_text;
  };

  // A path split as splitPath splits it, without touching the heap for
  // components up to kInlineKey characters: the first component is copied
  // to a terminated key inside this object, the rest is a view into the
  // path, which must outlive this object.
  class PathParts {
   public:
    static constexpr int32_t kInlineKey = 128;

    explicit PathParts(const TLabel& path);
    PathParts(const PathParts&) = delete;
    PathParts& operator=(const PathParts&) = delete;
    // False for a null path: it names nothing.
    bool valid() const { return m_valid; }
    bool split() const { return m_split; }
    // The first component; without a separator the whole remaining path.
    const TLabel& first() const { return m_first; }
    // What follows the separator; null without one.
    const TLabel& rest() const { return m_rest; }

   private:
    template <class C>
    void splitText(const C* text);

    TLabel m_first;
    TLabel m_rest;
    bool m_valid = false;
    bool m_split = false;
    char16_t m_key[kInlineKey + 1];
  };

 protected:
  enum class Kind : uint8_t { kOther, kHashed };

  explicit ParamList(Kind kind = Kind::kOther);
  ParamList(const ParamList& other);
  ParamList& operator=(const ParamList&) = delete;
  ~ParamList();

 private:
  Kind m_kind;
};

#pragma GCC diagnostic pop
