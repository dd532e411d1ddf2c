// The library's one pseudo-random generator. It draws the numbers of the
// Windows C runtime's generator, so that both builds give the same sequence
// for a seed, and it is shared by the whole process behind a lock.
#pragma once

#include <cstdint>

namespace QELbase {

class Random {
 public:
  static constexpr int32_t kMaximum = 0x7FFF;

  // Sets the state; a process that never seeds starts from 1, as the C runtime does.
  static void seed(uint32_t value);
  // The next number, 0 to kMaximum.
  static int32_t next();
  // Seeds and draws the first number under one hold of the lock, so no
  // other thread's draw comes between the two.
  static int32_t drawSeeded(uint32_t seed);
};

}  // namespace QELbase
