/*
 * Converts a list of projects to and from bytes, and moves those bytes between memory and disk.
 * Reading goes down from project to category to content over one shared Span, which each step
 * advances, so fields must be read in exactly the order in which write puts them. A negative code
 * from a lower level is passed up and ends the read. Writing appends to one byte vector, which
 * save then puts into a file.
 */
#include "cls/ProjectFile.h"

#include <cstring>
#include <fstream>
#include <utility>

#include "base/Platform.h"

namespace ProjectFile {
namespace {

using QELbase::Span;

int32_t readText(Span& span, TLabel* out) {
  uint32_t count = 0;
  if (const int32_t r = span.read(count); r < 0) return r;
  if (count > kMaxTextLength) return kBadText;
  // Checked before units is allocated: the text AB has the count 2 and needs 4 more bytes.
  if (const int32_t r = span.need(count, 2); r < 0) return r;
  QELbase::U16String units(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t unit = 0;
    if (const int32_t r = span.read(unit); r < 0) return r;
    if (unit == 0) return kBadText;
    units[i] = char16_t(unit);
  }
  *out = TLabel(units.c_str());
  return 0;
}

int32_t readContent(Span& span, Content* out) {
  uint16_t length = 0;
  if (const int32_t r = span.read(length); r < 0) return r;
  if (length == 0 || length > kMaxIdLength) return kBadValue;
  if (const int32_t r = span.need(length); r < 0) return r;
  QELbase::Vector<uint8_t> bytes(length);
  if (const int32_t r = span.readBytes(bytes.data(), length); r < 0) return r;
  out->id.set(bytes.data(), length);
  return readText(span, &out->name);
}

// Refuses a count that the bytes left cannot hold, before the caller sizes a vector by it. With
// minEach 7, a count of 1000 needs 7000 bytes left.
int32_t readCount(Span& span, uint64_t minEach, uint32_t* count) {
  if (const int32_t r = span.read(*count); r < 0) return r;
  return span.need(*count, minEach) < 0 ? kBadCount : 0;
}

int32_t readCategory(Span& span, Category* out) {
  if (const int32_t r = readText(span, &out->name); r < 0) return r;
  if (out->name.length() == 0) return kBadText;
  uint32_t count = 0;
  if (const int32_t r = readCount(span, kMinContent, &count); r < 0) return r;
  out->contents.resize(count);
  for (Content& content : out->contents) {
    if (const int32_t r = readContent(span, &content); r < 0) return r;
  }
  return 0;
}

int32_t readProject(Span& span, Project* out) {
  if (const int32_t r = readText(span, &out->name); r < 0) return r;
  uint8_t flags = 0;
  if (const int32_t r = span.read(flags); r < 0) return r;
  // Unknown bits are refused, not dropped: flags 3 leaves 2 after the mask and gives kBadValue.
  if (flags & ~1u) return kBadValue;
  out->kindFlag = (flags & 1) != 0;
  uint32_t count = 0;
  if (const int32_t r = readCount(span, kMinCategory, &count); r < 0) return r;
  out->categories.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    Category& category = out->categories[i];
    if (const int32_t r = readCategory(span, &category); r < 0) return r;
    // Only earlier categories are compared, since later ones are not filled yet; each pair is
    // still met once.
    for (uint32_t j = 0; j < i; ++j) {
      if (out->categories[j].name == TLabelArg(category.name)) return kBadValue;
    }
  }
  return 0;
}

void putText(QELbase::Vector<uint8_t>& out, const TLabel& text) {
  TLabel copy(text);
  const char16_t* units = copy.toWide();
  const size_t count = units ? std::char_traits<char16_t>::length(units) : 0;
  const auto length = uint32_t(count);
  const auto* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
  out.insert(out.end(), lengthBytes, lengthBytes + 4);
  for (size_t i = 0; i < count; ++i) {
    const auto unit = uint16_t(units[i]);
    // Low byte first, whatever the host's order: the unit 0x0141 is stored as 41 01.
    out.push_back(uint8_t(unit & 0xFF));
    out.push_back(uint8_t(unit >> 8));
  }
}

// Copies the value's bytes as they lie in memory, so the stored layout relies on a little-endian
// host and on a T without padding.
template <class T>
void put(QELbase::Vector<uint8_t>& out, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

int32_t read(Span& span, Projects* out) {
  Header header{};
  if (const int32_t r = span.read(header); r < 0) return r;
  if (std::memcmp(header.magic, kMagic, 4) != 0) return kBadMagic;
  if (header.version != kVersion || header.reserved != 0) return kBadVersion;
  if (header.projectCount > kMaxProjects || span.need(header.projectCount, kMinProject) < 0) return kBadCount;
  // Filled apart from *out, so a fault in the last project still leaves the caller's list as it
  // was.
  Projects projects(header.projectCount);
  for (Project& project : projects) {
    if (const int32_t r = readProject(span, &project); r < 0) return r;
  }
  if (!span.empty()) return kTrailingBytes;
  *out = std::move(projects);
  return 0;
}

// A project named AB without categories takes 4 + 4 + 1 + 4 = 13 bytes, so a list of just that one
// is 25 bytes with the header.
QELbase::Vector<uint8_t> write(const Projects& projects) {
  QELbase::Vector<uint8_t> out;
  Header header{};
  std::memcpy(header.magic, kMagic, 4);
  header.version = kVersion;
  header.projectCount = uint32_t(projects.size());
  put(out, header);
  for (const Project& project : projects) {
    putText(out, project.name);
    put(out, uint8_t(project.kindFlag ? 1 : 0));
    put(out, uint32_t(project.categories.size()));
    for (const Category& category : project.categories) {
      putText(out, category.name);
      put(out, uint32_t(category.contents.size()));
      for (const Content& content : category.contents) {
        put(out, uint16_t(content.id.length()));
        out.insert(out.end(), content.id.bytes(), content.id.bytes() + content.id.length());
        putText(out, content.name);
      }
    }
  }
  return out;
}

int32_t load(TLabelArg path, Projects* out) {
  TLabel wide(path);
  std::ifstream in;
  if (!QELbase::platform::isRegularFile(wide.toWide()) ||
      !QELbase::platform::openFile(in, wide.toWide(), std::ios::binary | std::ios::in))
    return kNoFile;
  Span span;
  if (const int32_t r = Span::ofStream(in, 0, &span); r < 0) return r;
  // The size is judged before any record is parsed, and gives the same code as a count that is too
  // large.
  if (span.end() > kMaxFileSize) return kBadCount;
  return read(span, out);
}

// The target is touched only by the final replaceFile, so a failed write leaves an existing file
// whole. The bytes are built before the temporary file is opened, so running out of memory there
// leaves no file behind.
bool save(TLabelArg path, const Projects& projects, bool replace) {
  TLabel target(path);
  if (target.length() == 0) return false;
  if (!replace && QELbase::platform::fileExists(target.toWide())) return false;
  const QELbase::Vector<uint8_t> bytes = write(projects);
  TLabel temporary(target);
  temporary.append(".tmp");
  {
    std::ofstream file;
    if (!QELbase::platform::openFile(file, temporary.toWide(), std::ios::binary | std::ios::out | std::ios::trunc))
      return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing writes out what is still buffered, so the stream is tested after it; a full disk may
    // show only here.
    file.close();
    if (!file) {
      QELbase::platform::removeFile(temporary.toWide());
      return false;
    }
  }
  if (!QELbase::platform::replaceFile(temporary.toWide(), target.toWide())) {
    QELbase::platform::removeFile(temporary.toWide());
    return false;
  }
  return true;
}

}  // namespace ProjectFile
