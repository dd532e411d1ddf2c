/*
 * Turns a text description or an existing content file into a new content file, driven by run.
 * Both sources end as one owned root list plus a multi-byte level, the bytes its widest character
 * needs; from there a single path checks control names, adds flag rows, settles the version,
 * writes and then warns. While a description is read, create passes the objects it makes to
 * noteCreated, which keeps counters and flags that addFlags and warnAfterWrite read later, so they
 * must outlive the detaching of the source. Metadata must change before writeQELFile, which writes
 * the tree as it stands.
 */
#include "content/QELcreator.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/Platform.h"
#include "base/PrimParam.h"
#include "base/SharedCache.h"
#include "base/Types.h"
#include "content/ObjectProperties.h"
#include "paramtree/HashedParamList.h"
#include "paramtree/NullParam.h"
#include "paramtree/ParamList.h"
#include "paramtree/ParamListCache.h"
#include "render/ImageAccessor.h"

namespace {

using QELbase::TokenStream;

// The pointer refers to the label passed in. With a temporary, as in arg(TLabel(path)), it is
// valid only until the end of the full expression, so pass it straight into a call and do not
// store it.
const QELapi::TString* arg(const TLabel& text) { return &text; }

// A switch matches only the whole argument.
bool isArgument(const char* argument, const char* switchText) {
  return argument && std::strcmp(argument, switchText) == 0;
}

// Mesh kinds: stored (13), in memory (25) and old-format (80) meshes; the
// texture meshes stored (26) and in memory (27).
bool isMeshCode(uint32_t code) { return code == 13 || code == 25 || code == 80; }
bool isTextureMeshCode(uint32_t code) { return code == 26 || code == 27; }

// Whole bytes needed for the largest character code: 0xE9 gives 1, 0x4E2D gives 2 and 0x1F600
// gives 3. A level of 2 or more is what chooseFileVersion and warnAfterWrite treat as wide text.
int32_t bytesOf(uint32_t largest) {
  if (largest == 0) return 0;
  if (largest < 0x100) return 1;
  if (largest < 0x10000) return 2;
  return largest < 0x1000000 ? 3 : 4;
}

uint32_t largestCharOf(const TLabel& text) {
  uint32_t largest = 0;
  const int32_t length = text.length();
  for (int32_t i = 0; i < length; ++i) largest = std::max(largest, static_cast<uint32_t>(text.charAt(i)));
  return largest;
}

// getParamRef is not const, so the cast is there just to call it. The result is handed back const:
// callers read it and do not release it.
const QELapi::Param* entryAt(const QELapi::ParamList& root, const char* path) {
  return const_cast<QELapi::ParamList&>(root).getParamRef(QELapi::TextRef(), arg(TLabel(path)));
}

// The int value at the path, or the fallback when it is absent or no int.
int32_t intAt(const QELapi::ParamList& root, const char* path, int32_t fallback) {
  const QELapi::Param* entry = entryAt(root, path);
  if (!entry || entry->typeCode() != QELbase::kTypeInt) return fallback;
  return static_cast<const QELapi::PrimP<int32_t>*>(entry)->get();
}

// Equal texts are the quick case. Otherwise the file system decides, so two spellings of one file,
// such as a relative and an absolute path, also match. The error_code form does not throw: when
// the output does not exist yet, the answer is simply false.
bool samePath(const TLabel& a, const TLabel& b) {
  if (a == TLabelArg(b)) return true;
  std::error_code error;
  const std::filesystem::path first(std::u16string(TLabel(a).toWide()));
  const std::filesystem::path second(std::u16string(TLabel(b).toWide()));
  return std::filesystem::equivalent(first, second, error);
}

}  // namespace

// Starts at index 1, past the program name. A value is taken as it stands even when it begins with
// a dash: in "-o -v" the output is named "-v" and verbose stays off.
bool QELcreator::CommandLine::parse(int32_t count, const char* const* arguments) {
  if (!arguments) return false;
  for (int32_t i = 1; i < count; ++i) {
    const char* argument = arguments[i];
    if (isArgument(argument, "-v")) {
      verbose = true;
      continue;
    }
    const bool isInput = isArgument(argument, "-i") || isArgument(argument, "-r");
    const bool takesValue =
        isInput || isArgument(argument, "-o") || isArgument(argument, "-m") || isArgument(argument, "-V");
    // A value switch at the end has nothing to take.
    if (!takesValue || i + 1 >= count || !arguments[i + 1]) return false;
    const char* value = arguments[++i];
    if (isInput) {
      // Once an input is set, a second -i or -r leads to the usage text. A repeated -o is accepted
      // and the last one counts.
      if (input.length() > 0) return false;
      input.setNarrow(value);
      fromContent = argument[1] == 'r';
    } else if (argument[1] == 'o') {
      output.setNarrow(value);
    } else if (argument[1] == 'V') {
      // Leading sign and digits as strtol reads them, saturated at 32 bits:
      // no digits give 0, which the range check refuses.
      version = TLabel(value).toLong(10);
      versionGiven = true;
      if (version < kLowestVersion || version > kHighestVersion) return false;
    }
  }
  return input.length() > 0 && output.length() > 0;
}

QELcreator::QELcreator() : m_console(&std::cout) { setShowPath(true); }

void QELcreator::destroy(uint32_t flags) { QELbase::destroyObject(this, flags); }

void QELcreator::printUsage(const char* programName, std::ostream& out) {
  // A null name is replaced by empty text, because a null char pointer must not be streamed.
  out << "USE:  " << (programName ? programName : "")
      << "\t[-i format file name | -r qel file name] [-o qel file name] <-v> <-m number<K|M>> <-V number>\n"
      << "\t-i\t== input format file name\n"
      << "\t-r\t== qel file name to input\n"
      << "\t-o\t== output qel file name\n"
      << "\t-v\t== verbose creation.  Default is non-verbose.\n"
      << "\t-V\t== file version to produce (>= 7, default to 7).\n"
      << "\n\n";
}

// The step to a wide version keeps odd versions odd and even ones even: 9 becomes 11 and 8 becomes
// 12. An explicit -V is left alone even for wide text, which warnAfterWrite then reports. The
// floor of 7 also covers 0, the value settleVersion passes when nothing was stated.
void QELcreator::chooseFileVersion(int32_t* version, bool versionGiven, int32_t multiByteLevel) {
  if (*version < kLowestVersion) *version = kLowestVersion;
  if (versionGiven || multiByteLevel < 2) return;
  if (*version == 7 || *version == 9) *version = 11;
  if (*version == 8 || *version == 10) *version = 12;
}

int32_t QELcreator::multiByteLevel(const QELapi::ParamList& root) {
  uint32_t largest = 0;
  // Lists still to visit. The order of the walk does not matter, since only the largest character
  // is kept.
  QELbase::Vector<const QELapi::ParamList*> pending{&root};
  while (!pending.empty()) {
    const QELapi::ParamList* list = pending.back();
    pending.pop_back();
    const TLabel** names = nullptr;
    const int32_t count = list->getNames(&names);
    for (int32_t i = 0; i < count; ++i) {
      largest = std::max(largest, largestCharOf(*names[i]));
      const QELapi::Param* child =
          const_cast<QELapi::ParamList*>(list)->getParamRef(QELapi::TextRef(), arg(*names[i]));
      // A name whose object cannot be had still counts, because the name itself was measured
      // above.
      if (!child) continue;
      if (child->typeCode() == TLabel::kTypeCode) {
        largest = std::max(largest, largestCharOf(*static_cast<const TLabel*>(child)));
      }
      // Lists below the root are in-memory copies, nested no deeper than
      // the reader allowed.
      if (const QELapi::ParamList* sub = ParamList::asList(child)) pending.push_back(sub);
    }
    QELbase::release(names);
  }
  return bytesOf(largest);
}

// Only attaching a stream starts new counts. readDescription detaches with null after reading, and
// the flags must survive that for addFlags and warnAfterWrite.
bool QELcreator::setInput(std::istream* stream, bool owns, int32_t firstLine, int32_t encoding) {
  if (stream) resetFlags();
  return Creator::setInput(stream, owns, firstLine, encoding);
}

void QELcreator::resetFlags() {
  m_flags = Flags();
  m_listDepth = -1;
  m_imageCount = 0;
  m_depthOneLists = 0;
}

void QELcreator::setVerbose(bool on) {
  Creator::setVerbose(on);
  // The trace is a static switch of HashedParamList, so it is not confined to the lists of this
  // creator.
  HashedParamList::setWriteTrace(on);
}

// Owned frees the object if noteCreated throws. A list comes through here after its contents:
// readTopList gets the whole tree from one create call, so inner objects are noted first and the
// root last. The counting in noteCreated depends on that order.
QELapi::Param* QELcreator::create(TLabelArg name, TLabelArg typeKeyword) {
  QELbase::Owned<QELapi::Param> made(Creator::create(name, typeKeyword));
  if (made) noteCreated(*made, name);
  return made.release();
}

// The creator's path is now that of the list holding the new object.
void QELcreator::noteCreated(const QELapi::Param& made, const TLabel& name) {
  const TLabelArg& holder = path();
  const uint32_t code = made.typeCode();
  const bool inMeshes = holder.startsWith("/object data/meshes");
  // An image sets the depth back to 0, and the lists that close around it count up from there.
  // Take two outer lists, each with two inner lists of one image. Closing an inner list moves the
  // depth from 0 to 1; closing an outer list at depth 1 finds two images and sets viewDepTexture;
  // closing the list around them at depth 2 finds two outer lists and sets timeDepTexture.
  if ((QELrender::isImageCode(code) && holder.startsWith("/object data/textures")) ||
      (isTextureMeshCode(code) && inMeshes)) {
    ++m_imageCount;
    m_listDepth = 0;
  } else if (ParamList::isListCode(code)) {
    if (m_listDepth == 1) {
      ++m_depthOneLists;
      if (m_imageCount > 1) m_flags.viewDepTexture = true;
      if (m_imageCount == 1) m_flags.viewIndTexture = true;
      // Cleared so that the next sibling starts from zero. Otherwise two siblings with one image
      // each would add up to two and set viewDepTexture.
      m_imageCount = 0;
    } else if (m_listDepth == 2) {
      if (m_depthOneLists > 1) m_flags.timeDepTexture = true;
      if (m_depthOneLists == 1) m_flags.timeIndTexture = true;
      m_depthOneLists = 0;
    }
    ++m_listDepth;
  }
  if (!inMeshes) return;
  // The two mesh tests are independent, so a description with planar and stored meshes sets both
  // view flags.
  if (!m_flags.viewDepMesh && code == NullParam::kTypeCode && name == TLabelArg("planar mesh")) {
    m_flags.viewDepMesh = true;
    m_flags.timeIndMesh = true;
  }
  if (!m_flags.viewIndMesh && isMeshCode(code) && name == TLabelArg("mesh")) {
    m_flags.viewIndMesh = true;
    m_flags.timeIndMesh = true;
  }
}

QELapi::ParamList* QELcreator::readTopList() {
  QELapi::Param* made = create("/", "list");
  QELapi::ParamList* root = ParamList::asList(made);
  // An object that is no list cannot be the root. It is freed here because the caller gets only
  // null.
  if (!root && made) made->destroy(QELapi::kDestroyFree);
  if (verbose()) *m_console << "Creation done.  " << std::endl;
  return root;
}

bool QELcreator::verifyControlNames(QELapi::ParamList& root) {
  QELapi::ParamList* properties =
      ParamList::asList(root.getParamRef(QELapi::TextRef(), arg(TLabel("/object properties"))));
  // Without this list there are no property controls that could clash.
  if (!properties) return true;
  ControlContainer container;
  QELcontent::addPropertyControls(container, *properties);
  int32_t count = 0;
  const TLabel** keys = container.getNonUniqueNames(&count);
  if (count == 0) return true;
  TLabel text("The following QEL Control names were not unique:");
  for (int32_t i = 0; i < count; ++i) {
    text.append("\n\t");
    text.append(TLabelArg(*keys[i]));
  }
  // The keys are already copied into the text, so the array can go before the report.
  QELbase::release(keys);
  report(kError, "%Ts", arg(text));
  return false;
}

bool QELcreator::writeQELFile(const QELapi::ParamList& root, TLabelArg fileName, int32_t version) {
  TLabel temporary(fileName);
  temporary.append(".tmp");
  std::fstream out;
  if (!QELbase::platform::openFile(out, temporary.toWide(),
                                   std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc)) {
    report(kError, "writeQELFile:  Unable to open %Ts", arg(fileName));
    return false;
  }
  // Two 32-bit words in the machine's byte order, 8 bytes in all, which is why the root list is
  // written at offset 8 below.
  const int32_t words[2] = {version, static_cast<int32_t>(root.typeCode())};
  out.write(reinterpret_cast<const char*>(words), sizeof(words));
  // The tests stop at the first failure, so a bad version writes no tree. This catches a stated
  // version of 13, which settleVersion lets through: chooseFileVersion raises low versions but
  // does not cap high ones. The flush is part of the test because buffered bytes can still fail to
  // reach the file.
  const bool written = out.good() && version >= kLowestVersion && version <= kHighestVersion &&
                       root.toStream(out, 8) >= 0 && out.flush().good();
  // Closed before the rename, since some platforms refuse to replace or remove a file that is
  // open.
  out.close();
  // Kept roots hold the old file open, which would refuse the replacement.
  TLabel target(fileName);
  QELbase::SharedCache::dropFile(target.toWide());
  if (written && QELbase::platform::replaceFile(temporary.toWide(), target.toWide())) return true;
  // A failed replacement ends here too, so it gets the same cleanup and error as a failed write.
  QELbase::platform::removeFile(temporary.toWide());
  report(kError, "Failed to write the QEL file.");
  return false;
}

QELapi::ParamList* QELcreator::readContent(const CommandLine& line, int32_t* level) {
  if (samePath(line.input, line.output)) {
    report(kError, "The output file %Ts is the file being read", arg(line.output));
    return nullptr;
  }
  const QELapi::TextRef path(line.input);
  // Reading needs the API object: a -r run before setAPI ends like one whose file cannot be
  // opened.
  QELapi::ParamList* read = m_api ? m_api->readContentFile(&path) : nullptr;
  if (!read) {
    *m_console << "Unable to open " << line.input << std::endl;
    return nullptr;
  }
  // Keeps the tree alive while the copy is made from it and frees it on return; run changes and
  // writes the copy.
  QELbase::Owned<QELapi::ParamList> held(read);
  // Without -V the parsed version is still 0, so the copy is made for version 7. When no copy
  // comes back, the level is not touched and the null return ends the run.
  ParamListCache* copy =
      ParamListCache::fromTree(*read, static_cast<uint32_t>(std::max(line.version, kLowestVersion)));
  // A copy keeps the tree's texts, so it is written in a version that can hold them.
  if (copy) *level = multiByteLevel(*copy);
  return copy;
}

QELapi::ParamList* QELcreator::readDescription(int32_t* level) {
  QELapi::ParamList* root = readTopList();
  *level = maxCharBytes();
  // The level is taken first, while the source is still attached.
  setInput(nullptr, false, -1, k8Bit);
  if (!root) {
    *m_console << "QEL creation failed.  " << reportCount(kError) << " errors and " << reportCount(kWarning)
               << " warnings." << std::endl;
  }
  return root;
}

void QELcreator::addFlags(QELapi::ParamList& root) {
  // A missing or non-int content type reads as 0, so such a tree gets no rows.
  if (intAt(root, "/metadata/content type", 0) != 5) return;
  const std::pair<const char*, bool> rows[] = {
      {"/metadata/viewDepMesh", m_flags.viewDepMesh},
      {"/metadata/viewIndMesh", m_flags.viewIndMesh},
      {"/metadata/viewDepTexture", m_flags.viewDepTexture},
      {"/metadata/viewIndTexture", m_flags.viewIndTexture},
      {"/metadata/timeDepMesh", m_flags.timeDepMesh},
      {"/metadata/timeIndMesh", m_flags.timeIndMesh},
      {"/metadata/timeDepTexture", m_flags.timeDepTexture},
      {"/metadata/timeIndTexture", m_flags.timeIndTexture},
  };
  // Flags that are false are added as well, not just those that were set.
  for (const auto& [path, on] : rows) {
    PrimParam<bool> value(on);
    root.add(QELapi::TextRef(path), &value, true);
  }
}

// -V wins over the version stated in the metadata. Stated 9 with level 2 and no -V gives 11, and
// the metadata is rewritten to 11 so that it agrees with the file's first word. With nothing
// stated and no -V the result is 7, or 11 for wide text, and no metadata entry is made.
int32_t QELcreator::settleVersion(QELapi::ParamList& root, const CommandLine& line, int32_t level) {
  const int32_t stated = intAt(root, "/metadata/version", 0);
  int32_t version = line.versionGiven ? line.version : stated;
  chooseFileVersion(&version, line.versionGiven, level);
  if (stated != 0 && stated != version) {
    PrimParam<int32_t> value(version);
    root.replace(QELapi::TextRef("/metadata/version"), &value, true);
  }
  return version;
}

void QELcreator::warnAfterWrite(int32_t version, int32_t level) {
  const char* stars = "**************************************************";
  if (m_flags.viewDepMesh && (version == 7 || version == 8)) {
    TLabel text;
    text.format("%s*\nQEL CREATION WARNING:  \n%s%s%s%s%s\nQEL CREATION WARNING\n%s", stars,
                "QELs w/ version == 7 or 8 that include planar meshes have an ",
                "important caveat.  Their planar meshes can be modified by either ",
                "planar transform matrix or data extracted from render transform matrix.  ",
                "Creator will finish creating the QEL.  Make sure you want to ",
                "create this QEL as file version 7 or 8!!!!", stars);
    report(kWarning, "%Ts", arg(text));
  }
  // Without -V this does not arise: for such a level chooseFileVersion has already moved versions
  // 7 to 10 up to 11 or 12.
  if (level >= 2 && version < kFirstWideVersion) {
    TLabel text;
    text.format(
        "%s*\nQEL CREATION WARNING:  \nThis QEL may contain multiple-byte characters,\n"
        "and it was set to be created as file version %d.\n"
        "Only QELs with file version 11+ may have multiple-byte characters.\nQEL CREATION WARNING\n%s",
        stars, version, stars);
    report(kWarning, "%Ts", arg(text));
  }
}

bool QELcreator::run(int32_t argumentCount, const char* const* arguments) {
  // An exception thrown inside makes the run return false, and Owned frees the root on every way
  // out.
  return QELbase::noThrow(false, [&] {
    CommandLine line;
    if (!line.parse(argumentCount, arguments)) {
      printUsage(arguments && argumentCount > 0 ? arguments[0] : "", *m_console);
      return false;
    }
    setVerbose(line.verbose);
    const auto start = std::chrono::steady_clock::now();
    int32_t level = 0;
    // A source that does not open has been reported by the token stream.
    if (!line.fromContent && !openSource(line.input, TLabelArg())) return false;
    QELbase::Owned<QELapi::ParamList> root(line.fromContent ? readContent(line, &level)
                                                            : readDescription(&level));
    if (!root) return false;
    if (!verifyControlNames(*root)) {
      report(kError, "QEL creation control name verification failed.");
      return false;
    }
    addFlags(*root);
    const int32_t version = settleVersion(*root, line, level);
    if (!writeQELFile(*root, line.output, version)) return false;
    root.reset();
    warnAfterWrite(version, level);
    // Counted after warnAfterWrite, so its warnings appear in the final line.
    const uint32_t errors = reportCount(kError);
    const uint32_t warnings = reportCount(kWarning);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    *m_console << "QEL creation success.  " << errors << " error" << (errors == 1 ? "" : "s") << " and "
               << warnings << " warning" << (warnings == 1 ? "" : "s")
               << ".  Elapsed time:  " << static_cast<double>(elapsed.count()) / 1000.0 << " seconds"
               << std::endl;
    return true;
  });
}
