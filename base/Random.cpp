/*
 * Steps one 32-bit state shared by the whole process, so seed, next and drawSeeded all act on a
 * single sequence.
 */
#include "base/Random.h"

#include <mutex>

namespace QELbase {

namespace {

std::mutex gMutex;
uint32_t gState = 1;

}  // namespace

void Random::seed(uint32_t value) {
  std::lock_guard lock(gMutex);
  gState = value;
}

namespace {

// Caller holds gMutex.
int32_t step() {
  // Unsigned arithmetic wraps modulo 2^32. State 1 becomes 2745024, whose upper half gives 41.
  gState = gState * 214013u + 2531011u;
  return int32_t((gState >> 16) & Random::kMaximum);
}

}  // namespace

int32_t Random::next() {
  std::lock_guard lock(gMutex);
  return step();
}

int32_t Random::drawSeeded(uint32_t seed) {
  std::lock_guard lock(gMutex);
  gState = seed;
  return step();
}

}  // namespace QELbase
