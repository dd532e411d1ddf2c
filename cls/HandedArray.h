// Arrays of new objects handed to a caller, who destroys each object and
// frees the array with the free hook.
#pragma once

#include <cstddef>

#include "base/Allocation.h"

namespace handed {

// Destroys the first count objects and frees the array; null is ignored.
template <class T>
void drop(T** array, size_t count) {
  for (size_t i = 0; i < count && array; ++i) QELbase::destroy(array[i]);
  QELbase::release(array);
}

// count objects from make(i) in an array from the allocation hook; null for
// none. On a failed allocation nothing is left behind and std::bad_alloc
// goes on.
template <class T, class Make>
T** array(size_t count, Make&& make) {
  if (count == 0) return nullptr;
  T** out = static_cast<T**>(QELbase::allocate(count * sizeof(T*)));
  size_t made = 0;
  try {
    for (; made < count; ++made) out[made] = make(made);
  } catch (...) {
    drop(out, made);
    throw;
  }
  return out;
}

}  // namespace handed
