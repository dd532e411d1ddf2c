#include "paramtree/StreamPtr.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>
#include <typeinfo>

#include "base/BinaryIO.h"
#include "base/FileStream.h"

namespace {

template <class S, class Open>
std::ios* openFile(TLabelArg& name, std::ios_base::openmode mode, Open open) {
  auto* stream = StreamPtr::newStream<QELbase::BufferedFile<S>>();
  if (!open(*stream, name, mode)) stream->setstate(std::ios::failbit);
  return stream;
}

std::ios* openInFile(TLabelArg& name) {
  auto* stream = StreamPtr::newStream<QELbase::InFile>();
  TLabel::openIn(*stream, name);
  return stream;
}

// Where a stream's input and output views lie from its std::ios part, for
// one dynamic type: in every complete object of that type they lie at the
// same distance. A holder is made for every file opened, mostly of one
// type, and a cast searches the class tree each time, so the distances of
// the last type met on the thread are kept (no lock).
constexpr std::ptrdiff_t kNoView = PTRDIFF_MIN;

struct Views {
  const std::type_info* type = nullptr;
  std::ptrdiff_t input = kNoView;
  std::ptrdiff_t output = kNoView;
};

thread_local Views t_lastViews;

std::ptrdiff_t distanceTo(const std::ios* stream, const void* view) {
  return view ? static_cast<const char*>(view) - reinterpret_cast<const char*>(stream) : kNoView;
}

template <class View>
View* viewAt(std::ios* stream, std::ptrdiff_t distance) {
  return distance == kNoView ? nullptr : reinterpret_cast<View*>(reinterpret_cast<char*>(stream) + distance);
}

}  // namespace

QELbase::InFile* StreamPtr::newInFile() { return QELbase::InFile::make(); }

void StreamPtr::deleteStream(std::ios* stream) noexcept {
  if (!stream) return;
  // The basic_ios part is a virtual base: the block starts at the whole object.
  void* block = dynamic_cast<void*>(stream);
  if (typeid(*stream) == typeid(QELbase::InFile)) {
    QELbase::InFile::recycle(static_cast<QELbase::InFile*>(block));
    return;
  }
  std::destroy_at(stream);
  QELbase::release(block, __FILE_NAME__, __LINE__);
}

StreamPtr::StreamPtr(std::ios* stream, bool owns) : Synch(kLockOrder) { adoptStream(stream, owns); }

StreamPtr::StreamPtr(TLabelArg fileName, std::ios_base::openmode mode) : Synch(kLockOrder) {
  const bool in = (mode & std::ios::in) != 0;
  const bool out = (mode & std::ios::out) != 0;
  if (in && out) {
    adoptStream(openFile<std::fstream>(fileName, mode, TLabel::openInOut), true);
  } else if (in) {
    adoptStream(openInFile(fileName), true);
  } else if (out) {
    adoptStream(openFile<std::ofstream>(fileName, mode, TLabel::openOut), true);
  }
  m_fileName.setLabel(fileName);
}

StreamPtr::~StreamPtr() {
  if (m_owns) deleteStream(m_stream);
}

void StreamPtr::adoptStream(std::ios* stream, bool owns) {
  m_stream = stream;
  m_owns = owns && stream;
  if (!stream) return;
  const std::type_info& type = typeid(*stream);
  Views& last = t_lastViews;
  if (last.type && *last.type == type) {
    m_input = viewAt<std::istream>(stream, last.input);
    m_output = viewAt<std::ostream>(stream, last.output);
    return;
  }
  m_input = dynamic_cast<std::istream*>(stream);
  m_output = dynamic_cast<std::ostream*>(stream);
  last = Views{&type, distanceTo(stream, m_input), distanceTo(stream, m_output)};
}

int32_t StreamPtr::release() {
  QELbase::SynchGuard guard(*this);
  return --m_count;
}

int32_t StreamPtr::count() const {
  QELbase::SynchGuard guard(*this);
  return m_count;
}

int32_t StreamPtr::addRef() {
  QELbase::SynchGuard guard(*this);
  return ++m_count;
}

int32_t StreamPtr::readAt(int64_t offset, void* destination, uint64_t count) {
  QELbase::SynchGuard guard(*this);
  if (!m_input) return kStreamNotReadable;
  m_input->clear();
  return QELbase::readBlock(*m_input, offset, destination, count, 1);
}

int64_t StreamPtr::byteSize() {
  QELbase::SynchGuard guard(*this);
  if (!m_input) return kStreamNotReadable;
  m_input->clear();
  // What seekg to the end and tellg would give, in one call to the buffer;
  // a failure leaves the state that seekg would, for reportStreamError.
  std::streambuf* buffer = m_input->rdbuf();
  const std::streamoff end = buffer ? std::streamoff(buffer->pubseekoff(0, std::ios::end, std::ios::in)) : -1;
  if (end < 0) {
    m_input->setstate(std::ios::failbit);
    return kStreamReadFailed;
  }
  return int64_t(end);
}

StreamReadGuard::StreamReadGuard(StreamPtr* shared)
    : m_lock(shared ? StreamPtr::kLockOrder : QELbase::Synch::kNoLock),
      m_stream(shared ? shared->istream() : nullptr) {
  if (m_stream) m_stream->clear();
}
