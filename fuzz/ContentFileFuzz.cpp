// Opens arbitrary bytes as a content file on an in-memory read-write stream,
// prints the whole tree, and edits it in place, against a model. The model
// is the whole tree as first read (every entry's path and stored value,
// links as links); each edit that succeeds changes the model as the edit
// says, and after every edit a new reader of the file must find exactly the
// model. An edit that fails must leave every byte of the file as it was.
// Whatever the bytes, nothing crashes, hangs or grows without bound, and a
// list that cannot be read reports one of the reader's own codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/APIObjectFactory.h"
#include "base/Allocation.h"
#include "base/BinaryIO.h"
#include "base/ErrorLog.h"
#include "base/PrimParam.h"
#include "base/Synch.h"
#include "base/Types.h"
#include "fuzz/FuzzSupport.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/StreamSymLink.h"
#include "qel/PrimP.h"

namespace {

using QELbase::Owned;

// Entries read per walk: enough for every seed, few enough that one input
// stays fast. A walk that reaches it is not compared.
constexpr int32_t kReadBudget = 300;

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

// A path as the UTF-16 units of its names, each name followed by the unit
// 0xFFFF; plain bytes, so that the model compares with memcmp. A tree with
// a name that holds that unit is not compared.
using Path = std::string;
// Every entry of the tree: its stored value (type code and bytes), "list"
// for a list, "unreadable" for one that cannot be read.
using Tree = std::map<Path, std::string>;

// False when the name holds the separator unit.
bool appendName(Path& path, const TLabel& name) {
  bool clean = true;
  for (int32_t i = 0; i < name.length(); ++i) {
    const uint32_t c = name.charAt(i);
    clean = clean && c != 0xFFFF;
    path.push_back(char(c & 0xFF));
    path.push_back(char(c >> 8));
  }
  path.append("\xFF\xFF", 2);
  return clean;
}

std::vector<std::u16string> namesOf(const Path& path) {
  std::vector<std::u16string> names(1);
  for (size_t i = 0; i + 1 < path.size(); i += 2) {
    const auto c = char16_t(uint8_t(path[i]) | uint8_t(path[i + 1]) << 8);
    if (c == 0xFFFF) {
      names.emplace_back();
    } else {
      names.back().push_back(c);
    }
  }
  names.pop_back();
  return names;
}

// Names that an edit path can carry as they are: no separator, no escape,
// not empty.
bool plainName(const std::u16string& name) {
  return !name.empty() && name.find(u'/') == std::u16string::npos && name.find(u'\\') == std::u16string::npos;
}

std::string valueOf(const QELapi::Param& param) {
  if (ParamList::asList(&param)) return "list";
  const int32_t size = param.size();
  if (size < 0) return "unsized " + std::to_string(size);
  std::stringstream bytes(std::ios::in | std::ios::out | std::ios::binary);
  if (param.toStream(bytes, 0) != size) return "unwritable";
  return std::to_string(param.typeCode()) + ":" + bytes.str();
}

// The tree, breadth first and without recursion, its lists following
// links as the root does; false when the budget ran out or a name stands
// twice in one list, where the tree says less than the file holds.
bool walk(const ParamListAccessor& root, Tree* tree) {
  tree->clear();
  std::vector<std::pair<Path, Owned<QELapi::Param>>> lists;
  int32_t budget = kReadBudget;
  bool whole = true;
  const auto visit = [&](const QELapi::ParamList& list, const Path& at) {
    const TLabel** names = nullptr;
    const int32_t n = list.getNames(&names);
    if (n != list.count()) std::abort();
    for (int32_t i = 0; i < n; ++i) {
      if (--budget < 0) {
        whole = false;
        break;
      }
      Path path = at;
      if (!appendName(path, *names[i])) whole = false;
      Owned<QELapi::Param> entry(list.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(names[i])));
      const std::string value = entry ? valueOf(*entry) : "unreadable";
      if (!tree->emplace(path, value).second) whole = false;
      if (entry && ParamList::asList(entry.get())) {
        if (ParamListAccessor* accessor = ParamListAccessor::fromApi(entry.get()))
          accessor->setFollowLinks(root.followLinks());
        lists.emplace_back(std::move(path), std::move(entry));
      }
    }
    QELbase::release(names);
  };
  visit(root, Path());
  for (size_t i = 0; i < lists.size() && whole; ++i) {
    // Visiting adds to the lists: take the entry's parts first.
    const Path at = lists[i].first;
    const QELapi::ParamList& list = *ParamList::asList(lists[i].second.get());
    visit(list, at);
  }
  return whole;
}

struct Edit {
  ParamListOp op;
  std::vector<std::u16string> names;
  int32_t value;
  // Through the list at the path's parent instead of the root.
  bool throughChild;
};

TLabel joined(const std::vector<std::u16string>& names, size_t from, size_t to) {
  std::u16string text;
  for (size_t i = from; i < to; ++i) text += (i > from ? u"/" : u"") + names[i];
  return TLabel(text.c_str());
}

Path pathOf(const std::vector<std::u16string>& names) {
  Path path;
  for (const std::u16string& name : names) appendName(path, TLabel(name.c_str()));
  return path;
}

// What the model says after a successful edit: the entry and everything
// below it go or take the new value.
void apply(Tree& model, const Edit& e, const std::string& stored) {
  const Path path = pathOf(e.names);
  for (auto it = model.lower_bound(path); it != model.end() && it->first.compare(0, path.size(), path) == 0;)
    it = model.erase(it);
  if (e.op != kParamListRemove) model[path] = stored;
}

// The edits tried on a file, made from the tree it holds: adds at the root
// and into its lists, replaces and removes of its entries at the first two
// levels, some through a child list.
std::vector<Edit> editsFor(const Tree& model) {
  std::vector<Edit> edits{{kParamListAdd, {u"fuzz added"}, 0x5EED, false}};
  int32_t picked = 0;
  for (const auto& [path, value] : model) {
    const std::vector<std::u16string> names = namesOf(path);
    if (names.size() > 2 || picked >= 4) continue;
    bool plain = true;
    for (const std::u16string& name : names) plain = plain && plainName(name);
    if (!plain) continue;
    ++picked;
    if (value == "list") {
      std::vector<std::u16string> inner = names;
      inner.push_back(u"fuzz inner");
      edits.push_back({kParamListAdd, inner, picked, false});
      edits.push_back({kParamListAdd, inner, picked, true});
    }
    edits.push_back({kParamListReplace, names, 1000 + picked, names.size() > 1});
    if (picked % 2 == 0) edits.push_back({kParamListRemove, names, 0, names.size() > 1});
  }
  return edits;
}

bool perform(ParamListAccessor& root, const Edit& e) {
  Owned<ParamListAccessor> parent;
  ParamListAccessor* list = &root;
  size_t from = 0;
  if (e.throughChild && e.names.size() > 1) {
    const TLabel parentPath = joined(e.names, 0, e.names.size() - 1);
    Owned<QELapi::Param> found(root.getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&parentPath)));
    parent.reset(ParamListAccessor::fromApi(found.get()));
    if (!parent) return false;
    found.release();
    list = parent.get();
    from = e.names.size() - 1;
  }
  const TLabel path = joined(e.names, from, e.names.size());
  PrimParam<int> value(e.value);
  const QELapi::TextRef at(path);
  switch (e.op) {
    case kParamListAdd:
      return list->add(at, &value, true);
    case kParamListReplace:
      return list->replace(at, &value, true);
    case kParamListRemove:
      return list->remove(at);
  }
  return false;
}

std::string bytesOf(const std::stringstream& file) { return file.str(); }

bool hasLinks(const Tree& tree) {
  const std::string link = std::to_string(StreamSymLink::kTypeCode) + ":";
  for (const auto& [path, value] : tree) {
    if (value.compare(0, link.size(), link) == 0) return true;
  }
  return false;
}

// A whole walk of the tree costs most of an input's time, and one follows
// every edit: an input tries the add at the root and one more of its edits,
// picked by the choice, so that the fuzzer steers which.
void check(std::stringstream& file, uint32_t choice) {
  ParamListAccessor root(&file, 8, 0, false);
  const int32_t size = root.size();
  if (size < 0 && !qelfuzz::isListReadError(size) && size != kStreamReadFailed) std::abort();
  root.setFollowLinks(false);
  Tree model;
  if (!walk(root, &model)) return;
  if (hasLinks(model)) {
    // Reading with links followed must be as safe as anything else.
    ParamListAccessor following(&file, 8, 0, false);
    Tree followed;
    walk(following, &followed);
  }
  const std::vector<Edit> all = editsFor(model);
  std::vector<Edit> edits{all.front()};
  for (size_t k = 1; k < all.size() && edits.size() < 2; ++k) {
    if ((choice >> (k % 32)) & 1) edits.push_back(all[k]);
  }
  for (const Edit& e : edits) {
    const std::string before = bytesOf(file);
    if (!perform(root, e)) {
      if (bytesOf(file) != before) std::abort();
      continue;
    }
    apply(model, e, valueOf(PrimParam<int>(e.value)));
    ParamListAccessor fresh(&file, 8, 0, false);
    fresh.setFollowLinks(false);
    Tree now;
    if (!walk(fresh, &now)) return;
    if (now != model) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (startLibrary(), true);
  (void)started;
  std::stringstream file(std::string(reinterpret_cast<const char*>(data), size),
                         std::ios::in | std::ios::out | std::ios::binary);
  {
    ParamListAccessor root(&file, 8, 0, false);
    std::ostringstream printed;
    root.writeText(printed, 0, nullptr);
  }
  uint32_t choice = 0;
  for (size_t i = 0; i < size && i < 4; ++i) choice = choice << 8 | data[size - 1 - i];
  check(file, choice);
  QELbase::errorLog->clear();
  return 0;
}
