// StreamAccessor: the second base of every parameter whose bytes stay in a
// content file. It names the shared stream (StreamPtr) and the offset where
// the parameter's data starts, binds and rebinds through the process-wide
// stream table, copies its bytes to another stream, and turns a stream's
// state into a stream error code with a fixed message in the error log,
// "<className>::<operation>:  <message>".
//
// Accessors of one stream are used under their owners' lock; the count of
// the shared holder is safe from any thread.
#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>

#include "base/TLabel.h"
#include "paramtree/StreamPtr.h"
#include "paramtree/StreamTable.h"

class StreamAccessor {
 public:
  // Access kinds of reportStreamError.
  static constexpr int32_t kRead = 1;
  static constexpr int32_t kWrite = 2;
  // Bytes moved per step of a copy, through one buffer.
  static constexpr int32_t kChunk = 1024;

  // Library start-up (true) and shut-down (false). Shut-down deletes every
  // holder still bound; accessors bound to them are unbound from then on.
  static void initStreamTable(bool create);

  StreamAccessor() = default;
  // setStream(stream, offset, owns); an owned stream comes from StreamPtr::newStream.
  StreamAccessor(std::ios* stream, int32_t offset, bool owns);
  // Opens the file (StreamPtr) and binds at offset 0, owning the stream; a
  // mode that opens nothing leaves the accessor unbound. Content and image
  // files are opened with in | binary.
  StreamAccessor(TLabelArg fileName, std::ios_base::openmode mode);
  // The same stream and offset, not owning.
  StreamAccessor(const StreamAccessor& other);
  StreamAccessor& operator=(const StreamAccessor&) = delete;

  // Called after every binding that leaves the accessor bound, also a
  // rebinding to the same stream; never from a constructor or the
  // destructor. Binding is no edit: an override must not write.
  virtual void commit() {}
  virtual const TLabel& className() const = 0;
  // Copies size bytes (negative: size()) from source offset (negative: the
  // own offset) to the destination at its offset, 1024 at a time. Returns
  // the size or a stream error code: a range outside the source stream is
  // refused before anything is written; a failed read is reported, a failed
  // write gives -10 at the destination's end, else -13, without a message.
  virtual int32_t toStream(std::ostream& out, int32_t outOffset, int32_t sourceOffset, int32_t size);
  virtual int32_t offset() const { return m_offset; }
  // Null when unbound.
  virtual const StreamPtr* streamPtr() const { return shared(); }
  virtual StreamPtr* streamPtr() { return shared(); }
  virtual void setHolderWord(uintptr_t word);
  // Binds to the stream's holder (made when the stream is new to the table;
  // owns makes it owning, never the reverse), or unbinds for null. The old
  // holder is released afterwards, so rebinding to the same stream keeps its
  // count and its stream open.
  virtual void setStream(std::ios* stream, int32_t offset, bool owns);
  virtual int32_t size() const = 0;

  // setStream with the other's stream (null when unbound) and offset, not owning.
  void shareStream(const StreamAccessor& other);
  // The holder takes the name over; unbound, nothing happens.
  void setFileName(TLabelArg name);
  // A view of the holder's file name; a null string when unbound.
  TLabelArg getFileName() const;

  // The code and message of the stream's present state for a read (kRead),
  // a write (kWrite) or neither; the state is not cleared. Unbound: -17 and
  // no message.
  int32_t reportStreamError(int32_t access, TLabelArg operation) const;

  // A field read at an absolute offset; see StreamPtr::readAt. -17 unbound.
  int32_t readAt(int64_t offset, void* destination, uint64_t count) const;
  // The bound stream's byte size, for bounding what a stored length may ask; -17 unbound.
  int64_t streamSize() const;

 protected:
  // Not deleted through this base: parameters go through their destroy.
  ~StreamAccessor();

  // setStream(holder's stream, offset, false) for a holder that another
  // accessor holds bound now: that reference keeps the holder in the table,
  // so no lookup is needed.
  void shareHolder(StreamPtr* holder, int32_t offset);
  // Binds to a holder whose reference the caller took already (null
  // unbinds), then commits when bound; the old holder is released in
  // between, so that a derived class can leave what it shares with the old
  // holder's other accessors before that reference goes.
  void adoptHolder(StreamPtr* acquired, int32_t offset);

  // Adds "<className>::<operation>:  <message>" to the error log and returns the code.
  int32_t logStreamError(TLabelArg operation, const char* message, int32_t code) const;
  // The same line with the fixed message of a stream code (a reader's own
  // bounds check gives a code without touching the stream's state).
  int32_t logStreamCode(TLabelArg operation, int32_t code) const;

 private:
  // A holder of an earlier table died with it at shut-down.
  StreamPtr* shared() const { return m_shared && m_generation == StreamTable::generation() ? m_shared : nullptr; }
  void bind(StreamPtr* holder, int32_t offset);

  StreamPtr* m_shared = nullptr;
  int32_t m_offset = 0;
  // The table generation the holder was bound in.
  uint64_t m_generation = 0;
};
