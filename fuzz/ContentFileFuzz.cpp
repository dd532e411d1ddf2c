// Opens arbitrary bytes as a content file on an in-memory read-write stream,
// walks and prints the whole tree, then edits the file in place and walks
// it again. Whatever the bytes, nothing crashes, hangs or grows without
// bound, and an int added to the root reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Allocation.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamSymLink.h"
#include "qel/PrimP.h"

namespace {

using QELbase::Owned;

// Reads per walk: enough for every seed, few enough that one input stays fast.
constexpr int32_t kReadBudget = 400;

QELapi::Param* makeType(int32_t code) {
  if (QELapi::Param* p = QELparam::createParamListAccessor(code)) return p;
  if (QELapi::Param* p = QELparam::createStreamSymLink(code)) return p;
  return createAPIObject(code);
}

void startLibrary() {
  QELbase::Synch::initMonitors(true);
  QELbase::errorLog = new QELbase::ErrorLog;
  StreamAccessor::initStreamTable(true);
  QELbase::Types::registerFactory(&makeType, true);
}

Owned<QELapi::Param> child(const QELapi::ParamList& list, const TLabel& name) {
  return Owned<QELapi::Param>(list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&name)));
}

// Every entry of every list below the root, breadth first, without recursion.
void walk(const ParamListAccessor& root) {
  std::vector<Owned<QELapi::Param>> lists;
  int32_t budget = kReadBudget;
  const auto visit = [&](const QELapi::ParamList& list) {
    const TLabel** names = nullptr;
    const int32_t n = list.getNames(&names);
    if (n != list.count()) std::abort();
    for (int32_t i = 0; i < n && budget > 0; ++i, --budget) {
      Owned<QELapi::Param> entry = child(list, *names[i]);
      if (!entry) continue;
      if (entry->size() < -20) std::abort();
      if (ParamList::asList(entry.get())) lists.push_back(std::move(entry));
    }
    QELbase::release(names);
  };
  visit(root);
  for (size_t i = 0; i < lists.size() && budget > 0; ++i) {
    visit(*ParamList::asList(lists[i].get()));
  }
}

void edit(ParamListAccessor& root) {
  PrimParam<int> value(0x5EED);
  const TLabel added("fuzz added");
  if (root.add(QELapi::TextRef(added), &value, true)) {
    const Owned<QELapi::Param> back = child(root, added);
    if (!back || back->typeCode() != 6 || static_cast<const QELapi::PrimP<int>&>(*back).value() != 0x5EED) {
      std::abort();
    }
  }
  const TLabel** names = nullptr;
  const int32_t n = root.getNames(&names);
  std::vector<TLabel> copies;
  for (int32_t i = 0; i < n; ++i) copies.emplace_back(*names[i]);
  QELbase::release(names);
  PrimParam<double> wider(1.5);
  for (size_t i = 0; i < copies.size() && i < 3; ++i) {
    TLabel inner(copies[i]);
    inner.append("/fuzz inner");
    root.add(QELapi::TextRef(inner), &value, true);
    root.replace(QELapi::TextRef(copies[i]), &wider, true);
  }
  if (!copies.empty()) root.remove(QELapi::TextRef(copies.front()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (startLibrary(), true);
  (void)started;
  std::stringstream file(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
  {
    ParamListAccessor root(&file, 8, 0, false);
    walk(root);
    std::ostringstream printed;
    root.writeText(printed, 0, nullptr);
    edit(root);
    walk(root);
    if (root.size() < 0 && root.size() < -20) std::abort();
  }
  QELbase::errorLog->clear();
  return 0;
}
