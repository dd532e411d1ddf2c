// TransientStream: marks, for the length of a read on this thread, a stream
// whose objects must not stay bound to it. Some stored objects read lazily
// (a stream-backed list reads each child only when asked, from the stream
// it was read from). That is sound where whoever bound the object keeps the
// stream, and unsound where the reader hands out objects that outlive the
// stream: a packed parameter unpacked from a temporary stream, or the
// children of a list or array read from a caller's stream. Such readers
// mark the stream; a lazy object read while it is marked keeps its own copy
// of its bytes instead.
#pragma once

#include <ios>

namespace QELbase {

class TransientStream {
 public:
  // Marks the stream until this object goes; marks nest.
  explicit TransientStream(const std::ios* stream);
  ~TransientStream();
  TransientStream(const TransientStream&) = delete;
  TransientStream& operator=(const TransientStream&) = delete;

  // True while a read on this thread has marked the stream.
  static bool marked(const std::ios* stream);

 private:
  const std::ios* m_stream;
  const TransientStream* m_outer;
};

}  // namespace QELbase
