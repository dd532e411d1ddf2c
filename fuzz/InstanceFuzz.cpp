// The stored forms of instances and components on arbitrary input. The first
// byte picks the form: even, a component body (code 29); odd, an instance
// body of code 79, 78 or 44 by the byte's other bits, read unbound.
// Oracle: a refused read gives one of the readers' own codes; an accepted
// one never claims more than the input, and its stored form (an instance
// always stores code 79) reads back whole and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/Types.h"
#include "content/Component.h"
#include "content/Instance.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/Vector.h"
#include "tests/controls/ControlTestSupport.h"

namespace {

using qeltest::ProbeControl;

// Inputs beyond this add no new paths, only time.
constexpr size_t kMaxInput = 16384;
constexpr uint32_t kInstanceCodes[] = {Instance::kTypeCode, Instance::kOlderCode, Instance::kOldestCode};

// The classes an instance's form holds: lists, components, vectors and the
// probe control; values of other layers have harnesses of their own.
QELapi::Param* makeType(int32_t code) {
  if (QELapi::Param* list = QELparam::createParamList(code)) return list;
  if (code == int32_t(Component::kTypeCode)) return QEL_NEW Component();
  if (code == int32_t(Vector::kTypeCode)) return QEL_NEW Vector();
  return code == int32_t(ProbeControl::kTypeCode) ? QEL_NEW ProbeControl() : nullptr;
}

std::string storedForm(const QELapi::Param& object) {
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (object.toStream(out, 0) != object.size()) std::abort();
  return out.str();
}

template <class T>
void check(const uint8_t* data, size_t size, uint32_t code, uint32_t storedCode) {
  std::istringstream in = qelfuzz::inputOf(data, size);
  T object;
  const int32_t read = object.fromStream(in, 0, code);
  if (read < 0) {
    if (!qelfuzz::isListReadError(read)) std::abort();
    storedForm(object);
    return;
  }
  if (size_t(read) > size) std::abort();
  const std::string first = storedForm(object);
  std::istringstream again(first, std::ios::binary);
  T back;
  if (back.fromStream(again, 0, storedCode) != int32_t(first.size())) std::abort();
  if (storedForm(back) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (QELbase::Types::registerFactory(&makeType, true), true);
  (void)registered;
  if (size == 0 || size > kMaxInput) return 0;
  const uint8_t mode = data[0];
  if (mode & 1) {
    check<Instance>(data + 1, size - 1, kInstanceCodes[(mode >> 1) % 3], Instance::kTypeCode);
  } else {
    check<Component>(data + 1, size - 1, Component::kTypeCode, Component::kTypeCode);
  }
  return 0;
}
