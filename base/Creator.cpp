#include "base/Creator.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/Calendar.h"
#include "base/NetworkInterface.h"
#include "base/Time.h"
#include "base/Types.h"

namespace QELbase {
namespace {

// The live creators of the library, so that a reader can tell them from a
// creator interface that a host implemented.
class CreatorRegistry {
 public:
  void add(Creator* creator) {
    std::lock_guard lock(m_mutex);
    m_creators.push_back(creator);
  }
  void remove(Creator* creator) {
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_creators.begin(), m_creators.end(), creator);
    if (found != m_creators.end()) m_creators.erase(found);
    // The storage goes with the last creator, so that none of it outlives
    // the allocation hooks it came from.
    if (m_creators.empty()) Vector<Creator*>().swap(m_creators);
  }
  Creator* find(const QELapi::Creator* face) {
    std::lock_guard lock(m_mutex);
    for (Creator* creator : m_creators) {
      if (static_cast<QELapi::Creator*>(creator) == face) return creator;
    }
    return nullptr;
  }

 private:
  std::mutex m_mutex;
  Vector<Creator*> m_creators;
};

CreatorRegistry& registry() {
  static CreatorRegistry instance;
  return instance;
}

constexpr char16_t kSeparator = u'/';

bool sameText(const TLabel& a, const TLabel& b) {
  const int32_t length = a.length();
  if (b.length() != length) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (a.charAt(i) != b.charAt(i)) return false;
  }
  return true;
}

bool isText(const TLabel& text, std::string_view word) {
  if (text.length() != static_cast<int32_t>(word.size())) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (text.charAt(static_cast<int32_t>(i)) != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

}  // namespace

// One level of create(): pushes the name and keyword and extends the path;
// the destructor takes them back, also when a reader throws.
class Creator::Frame {
 public:
  Frame(Creator& creator, const TLabel& name, const TLabel& typeKeyword)
      : m_creator(creator), m_pathLength(creator.m_path.size()) {
    creator.m_levels.push_back({name, typeKeyword});
    creator.appendToPath(name);
  }
  ~Frame() {
    m_creator.m_levels.pop_back();
    m_creator.m_path.resize(m_pathLength);
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  Creator& m_creator;
  std::size_t m_pathLength;
};

Creator::Creator() {
  registry().add(this);
  NetworkInterface::initNetwork(true);
}

Creator::~Creator() {
  registry().remove(this);
  NetworkInterface::initNetwork(false);
}

void Creator::destroy(uint32_t flags) { destroyObject(this, flags); }

bool Creator::run(int32_t, const char* const*) { return false; }

bool Creator::readString(TLabel& string) {
  return QELbase::noThrow(false, [&]() -> bool {
    if (!readQuoted(string, true)) return false;
    // The keyword decides the width whatever the input's encoding was.
    string.convertTo(isText(typeNameAt(0), "wstring") ? QELapi::kWide : QELapi::kNarrow);
    return true;
  });
}

QELapi::Param* Creator::create(TLabelArg name, TLabelArg typeKeyword) {
  if (depth() >= kMaxDepth) {
    report(kError, "Objects nest deeper than %d levels", kMaxDepth);
    return nullptr;
  }
  const Vector<void*> objects = m_objects;
  const Frame frame(*this, name, typeKeyword);
  if (m_verbose) std::cout << "Creating \"" << path() << "\"" << std::endl;
  // Owned while it reads, so a reader that throws leaves no half-read object
  // behind and the hand-over stack as it was.
  Owned<QELapi::Param> object(Types::createByName(typeKeyword));
  try {
    if (!object) {
      report(kError, "Unrecognized type name:  %Ts", static_cast<const QELapi::TString*>(&typeKeyword));
    } else if (isText(typeKeyword, "currDateStr")) {
      fillCurrentDate(*object);
    } else if (!object->readText(*this)) {
      object.reset();
    }
  } catch (...) {
    m_objects = objects;
    throw;
  }
  if (!object) m_objects = objects;
  return object.release();
}

void Creator::fillCurrentDate(QELapi::Param& object) {
  if (object.typeCode() != TLabel::kTypeCode) return;
  // The dateToString layout, also for a clock beyond the 32-bit range.
  Time(Time::now(true).wholeSeconds()).dateText(static_cast<TLabel&>(object));
}

void Creator::addReportContext(ReportContext& context) {
  if (!m_showPath || m_path.empty()) return;
  // The path stands while the report is made.
  context.prependLiteral("\n");
  context.prependView(path());
  context.prependLiteral("QEL Path:  ");
}

Creator* Creator::fromApi(QELapi::Creator& creator) { return registry().find(&creator); }

const Creator::Level* Creator::levelAt(int32_t depthFromInnermost) const {
  if (depthFromInnermost < 0 || depthFromInnermost >= depth()) return nullptr;
  return &m_levels[m_levels.size() - 1 - static_cast<std::size_t>(depthFromInnermost)];
}

TLabelArg Creator::nameAt(int32_t depthFromInnermost) const {
  const Level* level = levelAt(depthFromInnermost);
  return level ? TLabelArg(level->name) : TLabelArg("");
}

TLabelArg Creator::typeNameAt(int32_t depthFromInnermost) const {
  const Level* level = levelAt(depthFromInnermost);
  return level ? TLabelArg(level->typeName) : TLabelArg("");
}

void Creator::sanitizeName(TLabel& name, int32_t start) {
  const int32_t length = name.length();
  int32_t first = std::max(start, 0);
  while (first < length && name.charAt(first) != kSeparator) ++first;
  if (first >= length) return;
  // A private buffer of known capacity: the string may borrow its text, and
  // setCharAt writes only inside the recorded capacity.
  name.reserve(length + 1, 0, true);
  for (int32_t i = first; i < length; ++i) {
    if (name.charAt(i) == kSeparator) name.setCharAt(i, '_');
  }
}

void Creator::appendToPath(const TLabel& name) {
  if (!m_path.empty() && m_path.back() != kSeparator) m_path.push_back(kSeparator);
  const std::size_t start = m_path.size();
  const int32_t length = name.length();
  for (int32_t i = 0; i < length; ++i) m_path.push_back(static_cast<char16_t>(name.charAt(i)));
  // The root list's own name "/" stands for the root path and stays.
  if (m_path.size() == 1 && m_path[0] == kSeparator) return;
  std::replace(m_path.begin() + static_cast<std::ptrdiff_t>(start), m_path.end(), kSeparator, u'_');
}

void* Creator::popObject() {
  if (m_objects.empty()) return nullptr;
  void* object = m_objects.back();
  m_objects.pop_back();
  return object;
}

TokenStream* Creator::openComponent(TLabelArg fileName, TLabelArg componentName) {
  if (fileName.length() == 0) return nullptr;
  std::unique_ptr<TokenStream> component(QEL_NEW TokenStream());
  // Reports of the component file, its failure to open included, reach this
  // creator and get its file, line and path in front.
  component->setParent(this);
  if (!component->openSource(fileName, sourceFolder())) return nullptr;
  TLabel previous;
  TLabel word;
  while (component->readToken(word)) {
    if (isText(previous, "Component") && sameText(word, componentName)) return component.release();
    previous = word;
  }
  component.reset();
  report(kError, "Unable to find Component %Ts in TRN file %Ts",
         static_cast<const QELapi::TString*>(&componentName), static_cast<const QELapi::TString*>(&fileName));
  return nullptr;
}

}  // namespace QELbase
