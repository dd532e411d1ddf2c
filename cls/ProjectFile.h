// ProjectFile: the stored form of content projects, the ".cpr" file that a
// project is saved to and loaded from, and the form the client keeps its
// project table in. A file is outside input: it is read through a bounded
// cursor and any fault gives a negative code, never a partial project.
//
// Layout (little-endian):
//   offset size  field
//   0      4     magic "QCPR"
//   4      2     version, 1
//   6      2     0
//   8      4     project count, at most kMaxProjects
//   12     ...   the projects, each:
//                  text name; u8 flags (bit 0: the kind flag, others 0);
//                  u32 category count, then each category:
//                    text name (not empty, unique in the project);
//                    u32 content count, then each content:
//                      u16 identifier length (1 to kMaxIdLength), its bytes;
//                      text name
//   The file ends right after the last project.
// A text is a u32 count of UTF-16 units (at most kMaxTextLength), then the
// units; a unit 0 is refused, since texts end at one.
#pragma once

#include <cstdint>

#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/IdString.h"
#include "base/TLabel.h"

namespace ProjectFile {

inline constexpr char kMagic[4] = {'Q', 'C', 'P', 'R'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kMaxProjects = 4096;
inline constexpr uint32_t kMaxTextLength = 4096;
inline constexpr uint16_t kMaxIdLength = 1024;
// Larger files are refused before they are read.
inline constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

struct Header {
  char magic[4];
  uint16_t version;
  uint16_t reserved;
  uint32_t projectCount;
};
static_assert(sizeof(Header) == 12);

// The smallest stored text, content, category and project: what a stored
// count must leave room for before anything is allocated for it.
inline constexpr uint64_t kMinText = 4;
inline constexpr uint64_t kMinContent = 2 + 1 + kMinText;
inline constexpr uint64_t kMinCategory = kMinText + 4;
inline constexpr uint64_t kMinProject = kMinText + 1 + 4;

// The reader's own codes, beside the cursor's -10 (bytes missing).
inline constexpr int32_t kBadMagic = -20;
inline constexpr int32_t kBadVersion = -21;
inline constexpr int32_t kBadCount = -22;
inline constexpr int32_t kBadText = -23;
inline constexpr int32_t kBadValue = -24;
inline constexpr int32_t kTrailingBytes = -25;
inline constexpr int32_t kNoFile = -26;

struct Content {
  QELbase::IdString id;
  TLabel name;
};

struct Category {
  TLabel name;
  QELbase::Vector<Content> contents;
};

struct Project {
  TLabel name;
  bool kindFlag = false;
  QELbase::Vector<Category> categories;
};

using Projects = QELbase::Vector<Project>;

// 0 and the projects, or a negative code with *out untouched.
int32_t read(QELbase::Span& span, Projects* out);
// The stored form; throws only std::bad_alloc.
QELbase::Vector<uint8_t> write(const Projects& projects);

// The file at path, read whole within kMaxFileSize.
int32_t load(TLabelArg path, Projects* out);
// Written under a temporary name and put in place; replace false refuses a
// file that exists. False when it cannot be written.
bool save(TLabelArg path, const Projects& projects, bool replace);

}  // namespace ProjectFile
