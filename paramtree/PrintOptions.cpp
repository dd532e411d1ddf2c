/*
 * Turns command-line words into the settings that the tree printers read, and prints the entries a
 * user asked to inject. A nested parser walks the arguments once and writes straight into the
 * options object; an argument file is split into words and run through a second parser on the same
 * object, so its options take effect where the file is named. Injected values may refer to entries
 * of the root list, so the root has to be bound before printing, and a reset unbinds it again.
 * Each object is also entered in a process-wide registry, which decides whether an interface
 * pointer may be cast back to this class.
 */
#include "paramtree/PrintOptions.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <unordered_set>

#include "base/TokenStream.h"
#include "paramtree/NumberLabel.h"

namespace {

// The library's own live options, so that an options interface a host
// implemented is never read as one of them.
class LiveOptions {
 public:
  void add(const QELapi::PrintOptions* options) {
    std::lock_guard lock(m_mutex);
    m_options.insert(options);
  }
  void remove(const QELapi::PrintOptions* options) {
    std::lock_guard lock(m_mutex);
    m_options.erase(options);
  }
  // Only the address is looked up and the object behind it is not touched, so a foreign pointer
  // can be asked about. The answer holds for the moment of the call; the caller must keep the
  // object alive while using it.
  bool contains(const QELapi::PrintOptions* options) {
    std::lock_guard lock(m_mutex);
    return m_options.count(options) != 0;
  }

 private:
  using Face = const QELapi::PrintOptions*;
  std::mutex m_mutex;
  std::unordered_set<Face, std::hash<Face>, std::equal_to<Face>, QELbase::HookAllocator<Face>> m_options;
};

// Never destroyed: options in static storage may outlive any other static.
LiveOptions& liveOptions() {
  // Placement new into static bytes means no destructor is run at exit, so an options object
  // destroyed late can still unregister itself. The static pointer below makes the construction
  // happen once, also when threads race for the first call.
  alignas(LiveOptions) static unsigned char storage[sizeof(LiveOptions)];
  static LiveOptions* options = new (storage) LiveOptions();
  return *options;
}

constexpr const char kUsage[] =
    "\t-vm      == print Meshes' vertices and faces\n"
    "\t-vtm     == print TextureMeshes' vertices and faces\n"
    "\t-op name == prefix for output preview files\n"
    "\t-na #    == Number of angles from which to take test textures\n"
    "\t-aa #    == Specific angle from which to take test texture\n"
    "\t-nt #    == Number of time steps from which to take test textures\n"
    "\t-ot name == prefix for output texture files\n"
    "\t-extract[RGB|Alpha|Prev]<N> <prefix> == extract indicated images\n"
    "\t\toptionally (N) using the indicated prefix for output files\n"
    "\t-c #     == maximum number of entries per list to print\n"
    "\t-ex name == list entries with this name will not be printed\n"
    "\t-suppEmpty == suppress empty lists\n"
    "\t-suppNonExtracted == suppress non extracted images\n"
    "\t-inj [parent] [sibling] [key] [type] [value] ==\n"
    "\t\tinject [key] [type] [value] after sibling in parent\n"
    "\t-inj2 [parent] [sibling] [key] [type] [prevalue] [postvalue] ==\n"
    "\t\tjust like inj, but value is prevalue + QEL_File_Name + postvalue\n"
    "\t-idxor [string] == XOR ID w/ this ID\n"
    "\t-lockTexture [name] == add list of locked texture angles\n"
    "\t-af [arg_file] == use addition arguments in arg_file\t";

constexpr const char kReferencePrefix[] = "__QEL:";

bool isWord(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

bool startsWith(const char* argument, const char* prefix) {
  return std::strncmp(argument, prefix, std::strlen(prefix)) == 0;
}

// As the C library's atoi reads a number (leading blanks, a sign, digits up
// to the first other character), but saturated at the 32-bit range, where
// atoi's overflow is undefined.
int32_t readDecimal(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Stopping past 2147483648 keeps the 64-bit value from overflowing however many digits follow.
    // The bound is one above INT32_MAX because that magnitude is still a valid negative number.
    if (value > int64_t(INT32_MAX) + 1) break;
  }
  // "-2147483648" and "-99999999999" both give INT32_MIN, while "2147483648" gives INT32_MAX. Text
  // without digits gives 0.
  if (negative) return value > int64_t(INT32_MAX) ? INT32_MIN : int32_t(-value);
  return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// Takes the last element off when the scope ends, also when an
// allocation throws.
struct PopBack {
  // Build the guard only after the push has succeeded, since it pops unconditionally. Nested
  // pushes carry their own guards, so the last element is again the guarded one when this scope
  // ends.
  QELbase::Vector<TLabel>& stack;
  ~PopBack() { stack.pop_back(); }
};

// "-extractRGB" and its kin: the word, then an optional N that takes the
// next argument as the prefix.
struct ExtractWord {
  const char* word;
  PrintOptions::Extract PrintOptions::*option;
};

}  // namespace

// The options of one command line, read in order; argument files are read
// where they stand.
class PrintOptions::Parser {
 public:
  Parser(PrintOptions& options, int32_t count, const char* const* arguments)
      : m_options(options), m_count(count), m_arguments(arguments) {}

  // The position is shared with next(), so values an option consumes are not read again as
  // options. Parsing stops at the first failure, and whatever was applied before it stays set. A
  // null argument is skipped here, though as a value it counts as empty.
  bool run() {
    for (m_at = 0; m_at < m_count; ++m_at) {
      const char* argument = m_arguments[m_at];
      if (argument && !apply(argument)) return false;
    }
    return true;
  }

 private:
  // The next argument, consumed; null past the last one. A null argument
  // reads as an empty one.
  const char* next() {
    if (m_at + 1 >= m_count) return nullptr;
    const char* argument = m_arguments[++m_at];
    return argument ? argument : "";
  }
  // With 7 arguments and the option at index 1, five remain: enough for "-inj", one short for
  // "-inj2".
  bool has(int32_t values) const { return m_count - 1 - m_at >= values; }

  bool apply(const char* argument) {
    PrintOptions& o = m_options;
    if (startsWith(argument, "-inj")) return injection(argument + 4);
    // Matched by prefix, because the rest of the word carries the optional N.
    for (const ExtractWord& extract : kExtractWords) {
      if (startsWith(argument, extract.word)) {
        return extraction(o.*extract.option, argument + std::strlen(extract.word));
      }
    }
    if (isWord(argument, "-vm")) o.m_fullMeshes = true;
    if (isWord(argument, "-vtm")) o.m_fullTextureMeshes = true;
    if (isWord(argument, "-suppEmpty")) o.m_suppressEmpty = true;
    if (isWord(argument, "-suppNonExtracted")) o.m_suppressNonExtracted = true;
    // Unknown words end here without an error, and a word following one is then read as an option
    // of its own.
    if (!takesValue(argument)) return true;
    // The next argument is taken whatever it looks like: "-c -vm" sets the entry limit to 0, the
    // number read from "-vm", and leaves the mesh option off.
    const char* value = next();
    if (!value) return false;
    if (isWord(argument, "-na")) o.m_angleCount = readDecimal(value);
    if (isWord(argument, "-nt")) o.m_timeStepCount = readDecimal(value);
    if (isWord(argument, "-c")) o.m_entryLimit = readDecimal(value);
    if (isWord(argument, "-aa")) o.addAngle(QELparam::parseNumber(value));
    if (isWord(argument, "-op")) o.m_previewPrefix = value;
    if (isWord(argument, "-ot")) o.m_texturePrefix = value;
    if (isWord(argument, "-ex")) o.addExclusion(value);
    if (isWord(argument, "-idxor")) o.m_idXor = value;
    if (isWord(argument, "-od")) o.m_outputFolder = value;
    if (isWord(argument, "-lockTexture")) o.addLockedTexture(value);
    if (isWord(argument, "-af")) return o.readArgumentFile(value);
    return true;
  }

  // Must list each word that apply() handles with a value; one missing here would return before
  // its value is read.
  static bool takesValue(const char* argument) {
    static constexpr const char* kWords[] = {"-na", "-nt", "-c",  "-aa", "-op",          "-ot",
                                             "-ex", "-idxor", "-od", "-lockTexture", "-af"};
    for (const char* word : kWords) {
      if (isWord(argument, word)) return true;
    }
    return false;
  }

  // rest: what follows the option word.
  bool extraction(Extract& option, const char* rest) {
    option.on = true;
    // "-extractRGBN out" stores "out" as the prefix. Without the N the prefix is cleared, so a
    // later plain "-extractRGB" drops an earlier one.
    if (*rest != 'N') {
      option.prefix.clear();
      return true;
    }
    const char* prefix = next();
    if (!prefix) return false;
    option.prefix = prefix;
    return true;
  }

  // The kind is the number after "-inj" (1 when nothing follows); kind 2
  // takes a postfix as a sixth value.
  bool injection(const char* kindText) {
    InjectionRecord record;
    record.kind = *kindText ? readDecimal(kindText) : 1;
    // Checked before anything is taken, so a short record is not stored, and the next() calls
    // below cannot return null.
    if (!has(record.kind == 2 ? 6 : 5)) {
      m_at = m_count;
      return false;
    }
    record.parent = next();
    if (!record.parent.endsWith("/")) record.parent.append("/");
    const char* sibling = next();
    // An empty argument leaves the sibling null, which places the entry at the start of the list.
    if (*sibling) record.sibling = sibling;
    record.key = next();
    record.type = next();
    record.value = next();
    if (record.kind == 2) record.postfix = next();
    m_options.m_injections.push_back(std::move(record));
    return true;
  }

  static constexpr ExtractWord kExtractWords[] = {{"-extractRGB", &PrintOptions::m_rgb},
                                                  {"-extractAlpha", &PrintOptions::m_alpha},
                                                  {"-extractPrev", &PrintOptions::m_preview}};

  PrintOptions& m_options;
  int32_t m_count;
  const char* const* m_arguments;
  int32_t m_at = 0;
};

// Registration comes last: if an earlier step throws, the destructor does not run, and an address
// already entered would stay in the registry.
PrintOptions::PrintOptions() {
  reset();
  liveOptions().add(this);
}

PrintOptions::~PrintOptions() { liveOptions().remove(this); }

void PrintOptions::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

// One label built on first use and shared by all options objects, so the pointer usage() returns
// stays valid after the object it came from is destroyed and is not the caller's to free.
const TLabel& PrintOptions::usageText() {
  static const TLabel text(QELapi::kNarrow, const_cast<char*>(kUsage), 0, false);
  return text;
}

const QELapi::TString* PrintOptions::usage() { return &usageText(); }

// Also drops the root, file name and walk state, so setRoot has to follow a reset. The output
// folder is left as it is.
void PrintOptions::reset() {
  m_fileName.clear();
  m_root = nullptr;
  m_listPath.clear();
  m_entryName.clear();
  m_positions.clear();
  m_fullMeshes = false;
  m_fullTextureMeshes = false;
  m_previewPrefix.clear();
  m_texturePrefix.clear();
  m_textureCounter = 0;
  for (Extract* option : {&m_rgb, &m_alpha, &m_preview}) {
    option->on = false;
    option->prefix.clear();
    option->counter = 0;
  }
  m_timeStepCount = -1;
  m_timeSteps = RatioCache{};
  m_angleCount = -1;
  m_angles = RatioCache{};
  m_specificAngles = {};
  m_entryLimit = -1;
  m_excluded = {};
  m_lockedTextures = {};
  m_rgbNames = {};
  m_alphaNames = {};
  m_rgbCount = 0;
  m_alphaCount = 0;
  m_extraction = kNotWritten;
  m_outputName.clear();
  m_chosenCounter = nullptr;
  m_suppressNonExtracted = false;
  m_suppressEmpty = false;
  m_pendingLines = {};
  m_injections = {};
  m_idXor.clear();
  m_expanding = {};
  m_argumentFiles = {};
}

// Does not reset first: repeated calls add to the lists and overwrite single values. No arguments
// count as success, and an exception while parsing becomes false.
bool PrintOptions::parse(int32_t count, const char* const* arguments) {
  if (count < 1 || !arguments) return true;
  return QELbase::noThrow(false, [&] { return Parser(*this, count, arguments).run(); });
}

void PrintOptions::setRoot(QELapi::ParamList* root, QELapi::TextRef fileName) {
  QELbase::noThrow(false, [&] {
    m_fileName.setRef(fileName);
    return true;
  });
  // Set even if storing the name failed. The cached ratios are keyed by list path only, so the
  // same path in another tree would otherwise get the old tree's ratio.
  m_root = root;
  m_timeSteps = RatioCache{};
  m_angles = RatioCache{};
  m_positions.clear();
}

PrintOptions* PrintOptions::fromApi(QELapi::PrintOptions* options) {
  // The downcast is valid only because registered addresses come from this class's constructor.
  if (!options || !liveOptions().contains(options)) return nullptr;
  return static_cast<PrintOptions*>(options);
}

bool PrintOptions::isExcluded(const TLabel& name) const {
  for (const TLabel& excluded : m_excluded) {
    if (excluded == name) return true;
  }
  return false;
}

void PrintOptions::addExclusion(TLabelArg name) { m_excluded.emplace_back(name); }

void PrintOptions::addAngle(double angle) { m_specificAngles.push_back(angle); }

bool PrintOptions::hasAngle(double angle) const {
  for (const double specific : m_specificAngles) {
    if (specific == angle) return true;
  }
  return false;
}

// The stack keeps the innermost list last, so depth counts back from the end: with positions 4, 2,
// 7, depth 0 gives 7, depth 2 gives 4 and depth 3 gives -1.
int32_t PrintOptions::positionAt(int32_t depth) const {
  const auto size = int32_t(m_positions.size());
  if (depth < 0 || depth >= size) return -1;
  return m_positions[size_t(size - 1 - depth)];
}

void PrintOptions::addLockedTexture(TLabelArg name) {
  m_lockedTextures.emplace_back(name);
  // One slot of each kind per locked texture; names remembered so far go.
  m_rgbNames.assign(m_lockedTextures.size(), TLabel());
  m_alphaNames.assign(m_lockedTextures.size(), TLabel());
  m_rgbCount = 0;
  m_alphaCount = 0;
}

bool PrintOptions::readArgumentFile(const char* name) {
  // Eight files may be open inside one another; a ninth is refused and fails the whole parse.
  if (int32_t(m_argumentFiles.size()) >= kMaxArgumentFileDepth) return false;
  QELbase::Vector<QELbase::String> words;
  TLabel source;
  {
    QELbase::TokenStream file;
    if (!file.openSource(name, "")) return false;
    source = file.sourceName();
    // Compared by the name the stream reports, not the one given. Only files still being parsed
    // are listed, so naming a file twice in a row is allowed.
    for (const TLabel& open : m_argumentFiles) {
      if (open == source) return false;
    }
    TLabel word;
    while (file.readToken(word)) {
      word.toNarrow();
      words.emplace_back(static_cast<const char*>(word.data()) ? static_cast<const char*>(word.data()) : "");
    }
  }
  QELbase::Vector<const char*> arguments;
  // The pointers are collected only once all words are in, because growth of the vector may move
  // the strings and leave earlier pointers dangling.
  for (const QELbase::String& word : words) arguments.push_back(word.c_str());
  m_argumentFiles.push_back(source);
  const PopBack open{m_argumentFiles};
  return Parser(*this, int32_t(arguments.size()), arguments.data()).run();
}

TLabelPtrRet PrintOptions::fileBaseName() const {
  TLabel base;
  base.convertTo(m_fileName.encoding());
  int32_t start = m_fileName.length();
  while (start > 0 && m_fileName.charAt(start - 1) != '\\') --start;
  // "a\b.iff" stops at start 2 and gives "b.iff"; a name without a backslash is returned whole,
  // and one ending in a backslash gives an empty text.
  base.assignRange(m_fileName, start, m_fileName.length());
  return TLabelPtrRet(base);
}

void PrintOptions::printInjected(const InjectionRecord& record, std::ostream& out, int32_t indent) {
  if (record.key.length() > 0) out << '"' << record.key << '"';
  if (record.type.length() > 0) out << ' ' << record.type;
  if (record.value.length() > 0) {
    out << ' ';
    printValueText(record.value, out, indent);
  }
  if (record.kind != 2) return;
  // The three parts join without blanks: value "x_", file "b.iff" and postfix ".bak" print as
  // x_b.iff.bak.
  if (m_fileName.length() > 0) out << TLabel(fileBaseName());
  if (record.postfix.length() > 0) printValueText(record.postfix, out, indent);
}

void PrintOptions::printValueText(const TLabel& text, std::ostream& out, int32_t indent) {
  if (!text.startsWith(kReferencePrefix)) {
    out << text;
    return;
  }
  // Writing a referenced list can print injections that refer to the same list again. The second
  // meeting prints "NULL" and ends what would be endless recursion.
  for (const TLabel& open : m_expanding) {
    if (open == text) {
      out << "NULL";
      return;
    }
  }
  // sizeof counts the terminating zero, hence the minus one: six characters go, and "__QEL:/a"
  // becomes "/a".
  const TLabel path(text.suffix(int32_t(sizeof kReferencePrefix) - 1));
  const QELbase::Owned<QELapi::Param> value(
      m_root && path.data() ? m_root->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path))
                            : nullptr);
  if (!value) {
    out << "NULL";
    return;
  }
  m_expanding.push_back(text);
  const PopBack expanding{m_expanding};
  // Passing this object on applies the same options to the nested text and lets the check above
  // see the references already open.
  value->writeText(out, indent + 1, this);
}

namespace QELparam {

QELapi::PrintOptions* newPrintOptions() {
  try {
    // The nothrow form covers the object's own memory, but the constructor also inserts into the
    // registry, which can throw; the handler turns that into null as well.
    return QEL_NEW_NOTHROW PrintOptions();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace QELparam
