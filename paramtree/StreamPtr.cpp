#include "paramtree/StreamPtr.h"

#include <fstream>
#include <istream>
#include <ostream>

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

}  // namespace

void StreamPtr::deleteStream(std::ios* stream) noexcept {
  if (!stream) return;
  // The basic_ios part is a virtual base: the block starts at the whole object.
  void* block = dynamic_cast<void*>(stream);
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
  m_input = dynamic_cast<std::istream*>(stream);
  m_output = dynamic_cast<std::ostream*>(stream);
  m_owns = owns && stream;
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
  m_input->seekg(0, std::ios::end);
  const std::streamoff end = m_input->tellg();
  return m_input->fail() || end < 0 ? int64_t(kStreamReadFailed) : int64_t(end);
}

StreamReadGuard::StreamReadGuard(StreamPtr* shared)
    : m_lock(shared ? StreamPtr::kLockOrder : QELbase::Synch::kNoLock),
      m_stream(shared ? shared->istream() : nullptr) {
  if (m_stream) m_stream->clear();
}
