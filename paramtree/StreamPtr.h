// StreamPtr: the shared, reference-counted holder of one standard stream that
// many stream-backed parameters read at once (a content file's root list,
// its sublists, images and meshes). The count is the number of accessors
// bound to it and changes under lock order 6.
//
// A stream is known by its std::ios part: an iostream reached as an istream
// and as an ostream has two different addresses but one basic_ios, so that
// address names the stream whichever view a caller holds.
#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "base/Allocation.h"
#include "base/Synch.h"
#include "base/TLabel.h"

namespace QELbase {
class InFile;
}

class StreamPtr : public QELbase::Synch, public QELbase::Allocated {
 public:
  static constexpr int32_t kLockOrder = 6;

  // A stream that a StreamPtr owns must come from newStream: the holder
  // frees it through the allocation hooks. An input file may be one kept
  // from an earlier holder (QELbase::InFile::make).
  template <class S, class... Args>
  static S* newStream(Args&&... args) {
    if constexpr (std::is_same_v<S, QELbase::InFile> && sizeof...(Args) == 0) {
      return newInFile();
    } else {
      void* block = QELbase::allocate(sizeof(S), __FILE_NAME__, __LINE__);
      try {
        return new (block) S(std::forward<Args>(args)...);
      } catch (...) {
        QELbase::release(block, __FILE_NAME__, __LINE__);
        throw;
      }
    }
  }
  // Destroys and frees a stream made by newStream (closing a file stream); null is ignored.
  static void deleteStream(std::ios* stream) noexcept;

  StreamPtr(std::ios* stream, bool owns);
  // Opens a file stream on the name, shared with other readers and writers:
  // in and out give an fstream, in an input file read as the bytes lie
  // (QELbase::InFile, whatever the mode), out an ofstream (which, as
  // the standard stream does, empties the file), neither no stream. A file
  // that cannot be opened still gives a stream, in its failed state. The
  // holder owns what it opened.
  StreamPtr(TLabelArg fileName, std::ios_base::openmode mode);
  StreamPtr(const StreamPtr&) = delete;
  StreamPtr& operator=(const StreamPtr&) = delete;
  // Deletes the stream when it owns it.
  ~StreamPtr() override;

  virtual bool isInput() const { return m_input != nullptr; }
  virtual bool isOutput() const { return m_output != nullptr; }
  // Both return the new count.
  virtual int32_t release();
  virtual int32_t count() const;
  virtual std::ios* stream() const { return m_stream; }
  virtual std::istream* istream() const { return m_input; }
  virtual std::ostream* ostream() const { return m_output; }
  virtual int32_t addRef();
  // Stored for the holder; this layer gives it no meaning.
  virtual void setHolderWord(uintptr_t word) { m_holderWord = word; }

  uintptr_t holderWord() const { return m_holderWord; }
  // The stream field itself, the stream table's key for this holder.
  std::ios* const* streamKey() const { return &m_stream; }
  bool owns() const { return m_owns; }
  // A holder never stops owning: another binding may rely on the close.
  void makeOwning() { m_owns = true; }
  const TLabel& fileName() const { return m_fileName; }
  // Takes the name's buffer over when it owns one, else copies it.
  void setFileName(TLabelArg name) { m_fileName.takeOver(name); }
  // The state that the list accessors bound to this holder share: they
  // guard it with their own lock, and this layer never reads it.
  void* listState() const { return m_listState; }
  void setListState(void* state) { m_listState = state; }

  // Reads at an explicit offset under the stream's lock, after clearing a
  // failure that an earlier read left: one object's failed read must not
  // fail the next read of every other object of the same file. The state
  // of this read stays for reportStreamError. Results as readBlock, or -15
  // for a stream that cannot be read.
  int32_t readAt(int64_t offset, void* destination, uint64_t count);
  // The byte size of a readable stream, or -15 / -12.
  int64_t byteSize();

 private:
  friend class StreamTable;

  void adoptStream(std::ios* stream, bool owns);
  static QELbase::InFile* newInFile();

  uintptr_t m_holderWord = 0;
  int32_t m_count = 0;
  std::ios* m_stream = nullptr;
  std::istream* m_input = nullptr;
  std::ostream* m_output = nullptr;
  TLabel m_fileName;
  bool m_owns = false;
  void* m_listState = nullptr;
};

// Holds a shared stream's lock for a whole read by a reader that takes the
// std::istream itself (a child's fromStream), with the failure state of
// earlier reads cleared first. Null stream when the holder has none that
// can be read.
class StreamReadGuard {
 public:
  explicit StreamReadGuard(StreamPtr* shared);
  ~StreamReadGuard() = default;
  StreamReadGuard(const StreamReadGuard&) = delete;
  StreamReadGuard& operator=(const StreamReadGuard&) = delete;

  std::istream* stream() const { return m_stream; }

 private:
  QELbase::SynchGuard m_lock;
  std::istream* m_stream;
};
