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

int32_t Random::next() {
  std::lock_guard lock(gMutex);
  gState = gState * 214013u + 2531011u;
  return int32_t((gState >> 16) & kMaximum);
}

}  // namespace QELbase
