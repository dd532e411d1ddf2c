/*
 * Links the live markers of each thread into a stack that lookups walk from the newest outwards.
 */
#include "base/TransientStream.h"

namespace QELbase {
namespace {

thread_local const TransientStream* t_innermost = nullptr;

}  // namespace

TransientStream::TransientStream(const std::ios* stream) : m_stream(stream), m_outer(t_innermost) {
  t_innermost = this;
}

// Markers must go in reverse order of creation, on the thread that made them.
TransientStream::~TransientStream() { t_innermost = m_outer; }

bool TransientStream::marked(const std::ios* stream) {
  for (const TransientStream* s = t_innermost; s; s = s->m_outer) {
    if (s->m_stream == stream) return true;
  }
  return false;
}

}  // namespace QELbase
