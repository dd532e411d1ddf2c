// OldQELList: content files of format versions 3, 4 and 6 seen as a
// read-only parameter tree with the paths of current content files
// ("/metadata/", "/object properties/", "/object data/..."). Every node and
// every value is made on request from the file's bytes and owned by the
// caller; nothing is ever written. The bytes every request reads again are
// read once per binding (OldQELSnapshot) and shared by the nodes made from it.
//
// Layout, little-endian; offsets by version 3 / 4 / 6 (- absent):
//   0 i32 version | 8, 12 u32 identifier words | 16 f64 width | 24 f64 height
//   32 f64 random height min | 40 f64 random height max | 48 i32 views
//   frames i32 - / 52 / 52      user id i32 - / 56 / 56
//   self illumination i32 52 / 60 / 60
//   mesh, preview, RGB table, alpha table offsets (i32 + 4 unused bytes)
//     56, 64, 72, 80 / 64, 72, 80, 88 / 64, 72, 80, 88
//   gait f32 108 and image format i32 112 (version 6)
//   text block 88 / 96 / 132: seven lines, each ended by "\n", one unused
//   byte, then the u32 marker word
// Image tables hold one 8-byte entry (u32 offset, 4 unused) per shot; the
// entry of view v and frame f is F × v + f. Images lie back to back: the
// last RGB image ends where alpha image 0 begins, the last alpha image at
// the end of the stream.
//
// The node's level follows from its path: each component is checked against
// the names of the level above, so a node bound by the type factory and
// given any path answers only what the file holds. A node made by its
// parent knows its place from the parent's walk. A node whose version is
// not 3, 4 or 6 answers nothing. The nodes of one file share its stream;
// every read goes through a bounded span under the stream's lock.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "paramtree/ParamList.h"
#include "paramtree/StreamAccessor.h"

class OldQELSnapshot;

namespace QELold {

enum class Field : int32_t {
  kVersion,
  kIdWord1,
  kIdWord2,
  kWidth,
  kHeight,
  kRandomHeightMin,
  kRandomHeightMax,
  kViews,
  kFrames,
  kUserId,
  kSelfIllumination,
  kMeshOffset,
  kPreviewOffset,
  kRgbTable,
  kAlphaTable,
  kGait,
  kImageFormat,
  kTextBlock,
};

// The field's byte offset in the version's header, or -1 when the version
// has no such field (or is not 3, 4 or 6).
int32_t fieldOffset(int32_t version, Field field);

constexpr bool isOldVersion(int32_t version) { return version == 3 || version == 4 || version == 6; }

// The marker word that ends the text block of the maker's own content
// ("KELV" in file order).
inline constexpr uint32_t kKelvaneMarker = 0x564C454B;
inline constexpr int32_t kLineCount = 7;
inline constexpr int32_t kMaxLineLength = 1199;
inline constexpr int32_t kInternalNameLine = 3;
inline constexpr int32_t kDescriptionLine = 2;
inline constexpr int32_t kImageEntrySize = 8;
inline constexpr int32_t kJpegFormat = 1;
inline constexpr int32_t kDdsFormat = 2;

// Whether the name is 8-bit text, and that text (null for a null text).
// The fields are read without the interface's virtual calls: a request
// looks at many names.
inline bool isNarrowName(const TLabel& name) { return name.TLabel::encoding() == QELapi::kNarrow; }
inline const char* nameText(const TLabel& name) { return static_cast<const char*>(name.TLabel::data()); }

// Whole-text, case-sensitive name comparison; 8-bit names (every name of
// the tree) compare as C strings, which every request does many times.
inline bool sameName(const TLabel& a, const char* b) {
  if (isNarrowName(a)) {
    const char* text = nameText(a);
    // Most names that differ do so in their first character: those need no call.
    return text && text[0] == b[0] && std::strcmp(text, b) == 0;
  }
  return a == TLabelArg(b);
}
inline bool sameName(const TLabel& a, const TLabel& b) {
  if (isNarrowName(b) && nameText(b)) return sameName(a, nameText(b));
  return a == b;
}

// A name asked for, its 8-bit text taken once: a request compares it with
// many names, each comparison as sameName makes it.
class AskedName {
 public:
  explicit AskedName(const TLabel& name)
      : m_name(name), m_narrow(isNarrowName(name)), m_text(m_narrow ? nameText(name) : nullptr) {}
  bool is(const char* text) const {
    if (m_narrow) return m_text && m_text[0] == text[0] && std::strcmp(m_text, text) == 0;
    return m_name == TLabelArg(text);
  }
  // The same as sameName(listed, name). A caller mostly asks by the names a
  // node gave it, whose text the query views: the same 8-bit text needs no
  // comparison.
  bool isListed(const TLabel& listed) const {
    if (m_text && isNarrowName(listed)) {
      const char* text = nameText(listed);
      return text == m_text || (text && text[0] == m_text[0] && std::strcmp(text, m_text) == 0);
    }
    return sameName(listed, m_name);
  }

 private:
  const TLabel& m_name;
  bool m_narrow;
  const char* m_text;
};

// Whether the names hold the name, compared as sameName compares them.
inline bool holdsName(std::span<const TLabel> names, const TLabel& name) {
  const AskedName asked(name);
  for (const TLabel& listed : names) {
    if (asked.isListed(listed)) return true;
  }
  return false;
}

// The node levels of the tree.
enum class Level : uint8_t {
  kRoot,
  kMetadata,
  kObjectProperties,
  kObjectData,
  kMeshes,
  kMeshName,
  kMeshVariants,
  kDefaultMesh,
  kTextures,
  kTextureName,
  kTextureVariants,
  kChannels,
  kFrames,
  kRings,
  kShots,
};

// A node's names: the constant table of its level, viewed, or the names
// read from the file, owned. Nodes are made on every request, so the
// constant levels share one table instead of each building its own.
struct Names {
  std::span<const TLabel> fixed;
  QELbase::Vector<TLabel> read;
  std::span<const TLabel> view() const { return fixed.data() ? fixed : std::span<const TLabel>(read); }
};

// Where a node stands: its level and, below a channel, the channel (0 RGB,
// 1 alpha) and the frame.
struct Place {
  Level level = Level::kRoot;
  int32_t channel = 0;
  int32_t frame = 0;
};

}  // namespace QELold

// Hosts destroy lists through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class OldQELList final : public ParamList, public StreamAccessor {
 public:
  static constexpr uint32_t kTypeCode = 22;

  // No names, version 0, path "/", unbound: the factory's node.
  OldQELList();
  // A root over the stream at the offset; owns hands the stream's closing to
  // the shared holder.
  OldQELList(std::ios* stream, int32_t offset, bool owns);
  // A root over the named file, opened for binary reading.
  explicit OldQELList(TLabelArg fileName);
  OldQELList(const OldQELList& other);
  OldQELList& operator=(const OldQELList&) = delete;
  ~OldQELList();

  // QELapi::Param.
  void destroy(uint32_t flags) override;
  const TLabel& typeName() const override;
  QELapi::Param* clone() const override;
  // Binds to the stream at the offset; nothing is consumed (0).
  int32_t fromStream(std::istream& in, int32_t offset, uint32_t typeCode) override;
  int32_t size() const override { return 0; }
  int32_t toStream(std::ostream& out, int32_t offset) const override;
  uint32_t typeCode() const override { return kTypeCode; }

  // QELapi::ParamList.
  bool exists(QELapi::TextRef format, ...) const override;
  int32_t count() const override { return int32_t(m_names.view().size()); }
  QELapi::Param* getParam(QELapi::TextRef format, ...) const override;
  QELapi::Param* getParamRef(QELapi::TextRef, ...) override { return nullptr; }
  int32_t getNames(const TLabel*** names) const override;
  const TLabel& getPath() const override { return m_path; }
  bool add(QELapi::TextRef, QELapi::Param*, bool) override { return false; }
  bool remove(QELapi::TextRef) override { return false; }
  // A copy of the text; "/" makes the node a root again (version re-read).
  void setPath(QELapi::TextRef path) override;
  bool replace(QELapi::TextRef, QELapi::Param*, bool) override { return false; }
  bool applyOp(int32_t* sizeChange, ParamListOp, TLabelArg, QELapi::Param*) override;
  void adoptPath(TLabelPtrArg path) override;

  // StreamAccessor. A node made by its parent is bound to the parent's holder.
  const TLabel& className() const override { return typeName(); }
  using StreamAccessor::toStream;
  // Binds without owning and applies the node's own path again.
  virtual void bindStream(std::ios* stream, int32_t offset);
  // Any other binding drops the bytes read at the last one.
  void setStream(std::ios* stream, int32_t offset, bool owns) override;

  int32_t version() const { return m_version; }

  // A new value of the type code (1 to 9) read from the header field; null
  // when the field cannot be read or the code is no primitive. Version 3
  // answers 1 for the absent number of frames.
  QELapi::Param* readMetadataPrimitive(QELold::Field field, uint32_t typeCode) const;
  // A new string (code 11) of text line index (0 to 6), without its "\n"
  // and, for the internal name, without any "/"; null when it cannot be read.
  QELapi::Param* readMetadataString(int32_t index) const;
  // The stream offset and byte size of the shot of the channel (1 alpha,
  // else RGB), frame and view in a table of viewCount views. False when a
  // read fails or the image does not lie inside the stream.
  bool getImageOffsetAndSize(int64_t* offset, int64_t* size, int32_t channel, int32_t frame, int32_t view,
                             int32_t viewCount) const;
  // The gait speed: 0 in version 3; the "<GAIT," number of the description
  // in version 4; the stored f32 in version 6.
  double getGait() const;

  // Header fields as the readers above read them; 0 or a stream code.
  template <class T>
  int32_t readField(QELold::Field field, T* value) const;
  // One text line into out; after (optional) receives the stream offset
  // just past its "\n". 0 or a stream code.
  int32_t readLine(int32_t index, TLabel* out, int64_t* after) const;
  // The same line into a buffer of the longest line and its "\n", ended by
  // a zero byte (its text ends at the first one), with the same codes and
  // log entries: for readers that only look at the text.
  using LineText = std::array<char, QELold::kMaxLineLength + 1>;
  int32_t readLineText(int32_t index, LineText* text, int64_t* after) const;
  // F, at least 1 (1 in version 3), and V; 0 or a stream code.
  int32_t frameCount(int32_t* frames) const;
  int32_t viewCount(int32_t* views) const;
  // The stream's byte size as it was when the node was bound; a stream code
  // when unknown.
  int64_t byteCount() const;

 private:
  friend class OldQELLevels;

  // A node whose path its maker sets.
  struct Unnamed {};
  explicit OldQELList(Unnamed) {}

  void initRoot();
  void readVersion();
  // Reads the bytes every request asks for again (OldQELSnapshot).
  void takeSnapshot();
  void dropSnapshot();
  const OldQELSnapshot* snapshot() const;
  // The bytes at the absolute position, read through a bounded span.
  int32_t readBytesAt(int64_t position, void* destination, uint64_t count, const char* operation) const;
  // The one-name request of the query's path component.
  QELapi::Param* getChild(const TLabel& name) const;
  // The same for a name known to be among the node's names.
  QELapi::Param* listedChild(const TLabel& name) const;
  // The node's place from its path; false when the path names nothing.
  bool locate(QELold::Place* place) const;
  QELapi::Param* lookup(const TLabel& path, bool* found) const;
  // The lookup of a path of one component.
  QELapi::Param* lookupName(const TLabel& name, bool* found) const;
  // The lookup of an 8-bit path of several components: the levels in between
  // are walked by their places, reading what their nodes would read, without
  // making those nodes.
  QELapi::Param* walkPath(const PathParts& parts, bool* found) const;
  // A new child node of this one at the place, with the place's names.
  OldQELList* createChildNode(const TLabel& name, const QELold::Place& place) const;
  // A new node at the place with the 8-bit path parent + name + "/"; null
  // when its names cannot be read.
  OldQELList* createNode(std::string_view parent, std::string_view name, const QELold::Place& place) const;
  // The same without a path.
  QELbase::Owned<OldQELList> makeNode(const QELold::Place& place) const;

  int32_t m_version = 0;
  TLabel m_path;
  // The text that a short path of a node made by its parent views.
  char m_pathText[96];
  QELold::Names m_names;
  QELold::Place m_place;
  bool m_placeKnown = false;
  OldQELSnapshot* m_snapshot = nullptr;
};

#pragma GCC diagnostic pop
