// The printer of every list kind: the text form with comments that count
// each list's entries and name its path, driven by print options (left-out
// and injected entries, an entry limit, empty-list suppression, image
// selection, locked-texture links, the identifier XOR).
//
// In deferred mode ("-suppEmpty") a list's first line is held back as a
// pending line of the options until the list writes an entry; a list that
// writes nothing removes its line again, so no trace of it is printed.
#include <ostream>
#include <utility>

#include "base/IdString.h"
#include "base/Types.h"
#include "paramtree/ParamList.h"
#include "paramtree/ParamListAccessor.h"
#include "paramtree/PrintOptions.h"
#include "qel/ID.h"

namespace {

using QELbase::Owned;
using Record = PrintOptions::InjectionRecord;

constexpr const char kIndent[] = "   ";

void writeIndent(std::ostream& out, int32_t levels) {
  for (int32_t i = 0; i < levels; ++i) out << kIndent;
}

void writeCountLine(std::ostream& out, const char* opening, int32_t count) {
  out << opening << count << " entries\n";
}

bool isImageCode(uint32_t code) { return code == 15 || code == 16 || code == 32 || code == 43; }

bool isTextureMeshCode(uint32_t code) { return code == 26 || code == 27; }

// One item of a list's print order: a named entry or an injected one.
struct Item {
  const TLabel* name = nullptr;
  const Record* injected = nullptr;
};

bool sameOptionalText(const TLabel& a, const TLabel* b) {
  if (!b) return a.length() == 0;
  return a == *b;
}

// Appends the injections whose sibling is the name (null: those without
// sibling), in record order.
void collectInjections(QELbase::Vector<Item>& order, const QELbase::Vector<const Record*>& records,
                       const TLabel* sibling) {
  for (const Record* record : records) {
    if (sameOptionalText(record->sibling, sibling)) order.push_back({nullptr, record});
  }
}

bool injectedKey(const QELbase::Vector<const Record*>& records, const TLabel& name) {
  for (const Record* record : records) {
    if (record->key == name) return true;
  }
  return false;
}

// The entry as a new copy; an accessor's links print as links.
Owned<QELapi::Param> fetch(const ParamList& list, const TLabel& name) {
  const auto* path = static_cast<const QELapi::TString*>(&name);
  ParamListAccessor* accessor = ParamListAccessor::fromApi(&list);
  if (!accessor) return Owned<QELapi::Param>(list.getParam(QELapi::TextRef(), path));
  const bool follow = accessor->followLinks();
  accessor->setFollowLinks(false);
  Owned<QELapi::Param> value(list.getParam(QELapi::TextRef(), path));
  accessor->setFollowLinks(follow);
  return value;
}

// The identifier to print: the XOR text of the options folded into "id" of
// "/metadata/".
void writeIdentifier(std::ostream& out, const QELapi::Param& value, int32_t indent, PrintOptions& options) {
  QELbase::IdString id(static_cast<const QELapi::ID&>(value));
  QELbase::IdString mask;
  mask.parse(QELapi::TextRef(options.idXor()));
  id.xorWith(mask, true);
  id.writeText(out, indent, &options);
}

// While a list prints: the options' list path is the list's, and its
// position has a level of its own; both are put back at the end, also when
// an allocation throws.
class Context {
 public:
  Context(PrintOptions* options, const TLabel& path) {
    if (!options) return;
    TLabel inner(path);
    options->pushPosition();
    m_options = options;
    m_saved = std::move(options->currentListPath());
    options->currentListPath() = std::move(inner);
  }
  ~Context() {
    if (!m_options) return;
    m_options->popPosition();
    m_options->currentListPath() = std::move(m_saved);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  PrintOptions* m_options = nullptr;
  TLabel m_saved;
};

class ListPrinter {
 public:
  ListPrinter(const ParamList& list, std::ostream& out, int32_t indent, PrintOptions* options)
      : m_list(list), m_out(out), m_indent(indent), m_options(options) {}

  void run() {
    m_names = namesOf();
    m_count = m_names.count;
    m_deferred = m_options && m_options->suppressEmpty();
    if (m_deferred) openPending();
    buildOrder();
    const Context context(m_order.empty() ? nullptr : m_options, m_list.getPath());
    for (const Item& item : m_order) printItem(item);
    finish();
  }

 private:
  // getNames' array, released with the printer.
  struct Names {
    const TLabel** names = nullptr;
    int32_t count = 0;
    Names() = default;
    Names(Names&& other) noexcept : names(other.names), count(other.count) { other.names = nullptr; }
    Names& operator=(Names&& other) noexcept {
      std::swap(names, other.names);
      std::swap(count, other.count);
      return *this;
    }
    ~Names() { QELbase::release(names); }
  };

  Names namesOf() const {
    Names names;
    names.count = m_list.getNames(&names.names);
    return names;
  }

  void openPending() {
    QELbase::Vector<TLabel>& pending = m_options->pendingLines();
    if (pending.empty()) {
      pending.emplace_back("");
      m_ownsPending = true;
    }
    pending.back().appendFormat("<\t# %d entries\n", m_count);
  }

  void buildOrder() {
    if (m_options) {
      for (const Record& record : m_options->injections()) {
        if (record.parent == m_list.getPath()) m_injections.push_back(&record);
      }
    }
    int32_t used = m_count;
    if (m_options && m_options->entryLimit() >= 0 && m_options->entryLimit() < used) {
      used = m_options->entryLimit();
    }
    collectInjections(m_order, m_injections, nullptr);
    for (int32_t i = 0; i < used; ++i) {
      const TLabel& name = *m_names.names[i];
      if (!injectedKey(m_injections, name)) m_order.push_back({&name, nullptr});
      collectInjections(m_order, m_injections, &name);
    }
  }

  bool pending() const { return m_options && !m_options->pendingLines().empty(); }

  void printItem(const Item& item) {
    if (item.injected) {
      emitStart();
      m_options->printInjected(*item.injected, m_out, m_indent);
      m_out << '\n';
      return;
    }
    printNamed(*item.name);
    if (m_options) m_options->advancePosition();
  }

  void printNamed(const TLabel& name) {
    if (m_options && m_options->isExcluded(name)) {
      if (!m_deferred) emitMessage(name, "EXCLUDED");
      return;
    }
    if (m_options) m_options->currentEntryName() = name;
    const Owned<QELapi::Param> value = fetch(m_list, name);
    if (!value) {
      emitMessage(name, "NULL");
      return;
    }
    const uint32_t code = value->typeCode();
    if (isImageCode(code) || isTextureMeshCode(code)) {
      if (m_options && !m_options->selectEntry(*value, isImageCode(code))) return;
      if (m_options) m_options->rememberDefaultImage();
    }
    if (m_deferred && ParamList::asList(value.get())) {
      printDeferredList(name, *value);
      return;
    }
    emitStart();
    writeLabel(name);
    m_out << QELbase::Types::typeName(int32_t(code)) << ' ';
    writeValue(*value);
    endEntry(name);
  }

  // A nested list's entry line waits as a pending line; the nested list
  // writes it with its first entry, or leaves it pending when it has none.
  void printDeferredList(const TLabel& name, const QELapi::Param& value) {
    QELbase::Vector<TLabel>& lines = m_options->pendingLines();
    TLabel line("");
    for (int32_t i = 0; i < m_indent; ++i) line.append(kIndent);
    const TLabelArg keyword = QELbase::Types::typeName(int32_t(value.typeCode()));
    line.appendFormat("\"%Ts\" %Ts ", static_cast<const QELapi::TString*>(&name),
                      static_cast<const QELapi::TString*>(&keyword));
    lines.push_back(std::move(line));
    const size_t mine = lines.size();
    writeValue(value);
    if (lines.size() >= mine) {
      lines.resize(mine - 1);
      return;
    }
    endEntry(name);
  }

  void writeValue(const QELapi::Param& value) {
    if (value.typeCode() == QELbase::IdString::kTypeCode && m_options && m_options->idXor().length() > 0 &&
        m_options->currentEntryName() == TLabelArg("id") &&
        m_options->currentListPath() == TLabelArg("/metadata/")) {
      writeIdentifier(m_out, value, m_indent + 1, *m_options);
      return;
    }
    value.writeText(m_out, m_indent + 1, m_options);
  }

  void endEntry(const TLabel& name) {
    m_out << '\n';
    if (m_options && m_options->lockedTextureCount() > 0) {
      m_options->writeLockedTextureLinks(name, m_out, m_indent);
    }
  }

  void emitMessage(const TLabel& name, const char* message) {
    emitStart();
    writeLabel(name);
    m_out << message << '\n';
  }

  // What goes before an entry: the pending lines, or this list's first line
  // when nothing of it was written yet; then the indentation.
  void emitStart() {
    if (pending()) {
      QELbase::Vector<TLabel>& lines = m_options->pendingLines();
      for (const TLabel& line : lines) m_out << line;
      lines.clear();
    } else if (!m_written && !m_deferred) {
      writeCountLine(m_out, "<\t# ", m_count);
    }
    m_written = true;
    writeIndent(m_out, m_indent);
  }

  void writeLabel(const TLabel& name) { m_out << '"' << name << "\" "; }

  void finish() {
    if (pending()) {
      if (m_ownsPending) m_options->pendingLines().pop_back();
      return;
    }
    if (m_written || m_deferred) {
      writeIndent(m_out, m_indent - 1);
      m_out << "> # " << m_list.getPath();
      if (m_indent == 0) m_out << '\n';
      return;
    }
    writeCountLine(m_out, "< >\t# ", m_count);
  }

  const ParamList& m_list;
  std::ostream& m_out;
  int32_t m_indent;
  PrintOptions* m_options;
  Names m_names;
  int32_t m_count = 0;
  bool m_deferred = false;
  bool m_ownsPending = false;
  bool m_written = false;
  QELbase::Vector<const Record*> m_injections;
  QELbase::Vector<Item> m_order;
};

}  // namespace

void ParamList::writeText(std::ostream& out, int32_t indent, QELapi::PrintOptions* options) const {
  QELbase::noThrow(false, [&] {
    ListPrinter(*this, out, indent, PrintOptions::fromApi(options)).run();
    return true;
  });
}
