// The decisions the list printer asks of its options while it walks a tree:
// which image and texture-mesh entries to print and extract under which
// file name, which default-texture images to remember, and the locked
// texture lists that link to them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>

#include "paramtree/NumberLabel.h"
#include "paramtree/ParamList.h"
#include "paramtree/PrintOptions.h"

namespace {

constexpr const char kTexturesPath[] = "/object data/textures/";

bool is(const TLabel& text, const char* word) { return text == TLabelArg(word); }

// Indices of the "/" of a path that separate (those not escaped by an odd
// run of backslashes).
QELbase::Vector<int32_t> separators(const TLabel& path) {
  QELbase::Vector<int32_t> at;
  bool escaped = false;
  for (int32_t i = 0; i < path.length(); ++i) {
    const uint32_t c = path.charAt(i);
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '/') {
      at.push_back(i);
    }
  }
  return at;
}

TLabel range(const TLabel& text, int32_t start, int32_t end) {
  TLabel part;
  part.convertTo(text.encoding());
  part.assignRange(text, start, end);
  return part;
}

// The text after the n-th separator from the start; null when there is none.
TLabel afterSeparator(const TLabel& path, size_t n) {
  const QELbase::Vector<int32_t> at = separators(path);
  if (n == 0 || at.size() < n) return TLabel();
  return range(path, at[n - 1] + 1, path.length());
}

// The separators of a list path without the one that ends it.
QELbase::Vector<int32_t> innerSeparators(const TLabel& path) {
  QELbase::Vector<int32_t> at = separators(path);
  if (!at.empty() && at.back() == path.length() - 1) at.pop_back();
  return at;
}

// Position test of a kept angle or time step: t lies within half a step of
// a multiple of the ratio.
bool nearMultiple(int32_t t, double ratio) {
  const double q = t / ratio;
  double k = std::trunc(q);
  if (q - k >= 0.5) k += 1.0;
  const double d = t - ratio * k;
  return d > -0.5 && d <= 0.5;
}

// Characters kept in output file names made from content and options; the
// rest become "_", so a name never holds a separator, a drive or a stream.
bool isSafeNameChar(uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '.' || c == '-';
}

bool isDotsOnly(const TLabel& name) {
  for (int32_t i = 0; i < name.length(); ++i) {
    if (name.charAt(i) != '.') return false;
  }
  return true;
}

uint32_t upper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Windows opens a device for these names, with any extension after them.
bool isDeviceName(const TLabel& name) {
  int32_t end = 0;
  while (end < name.length() && name.charAt(end) != '.') ++end;
  while (end > 0 && name.charAt(end - 1) == ' ') --end;
  if (end != 3 && end != 4) return false;
  char stem[5] = {};
  for (int32_t i = 0; i < end; ++i) stem[i] = char(upper(name.charAt(i)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (std::strcmp(stem, device) == 0) return true;
  }
  return end == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

void writeLine(std::ostream& out, int32_t indent, const TLabel& name, const char* rest) {
  for (int32_t i = 0; i < indent; ++i) out << "   ";
  out << '"' << name << '"' << rest << '\n';
}

void writeClosing(std::ostream& out, int32_t indent, const TLabel& name) {
  for (int32_t i = 0; i < indent; ++i) out << "   ";
  out << "> # " << name << '\n';
}

// A locked texture's first image of one channel, a link to the default
// texture's image of the same name.
void writeChannelLink(std::ostream& out, int32_t indent, const char* channel, const TLabel& image) {
  const TLabel channelName(channel);
  const TLabel zero("0");
  writeLine(out, indent + 1, channelName, " list <");
  writeLine(out, indent + 2, zero, " list <");
  writeLine(out, indent + 3, zero, " list <");
  for (int32_t i = 0; i < indent + 4; ++i) out << "   ";
  out << '"' << image << "\" symlink \"../../../../default/" << channel << "/0/0/" << image << "\"\n";
  writeClosing(out, indent + 3, zero);
  writeClosing(out, indent + 2, zero);
  writeClosing(out, indent + 1, channelName);
}

}  // namespace

void PrintOptions::makeSafeFileName(TLabel& name) {
  const int32_t length = name.length();
  // A private buffer of known capacity: the string may borrow its text.
  name.reserve(length + 1, 0, true);
  for (int32_t i = 0; i < length; ++i) {
    if (!isSafeNameChar(name.charAt(i))) name.setCharAt(i, '_');
  }
  if (length == 0 || isDotsOnly(name) || isDeviceName(name)) name.prepend("_");
}

void PrintOptions::setOutputName(TLabelArg name) {
  TLabel leaf(name);
  makeSafeFileName(leaf);
  const int32_t length = m_outputFolder.length();
  if (length == 0) {
    m_outputName = std::move(leaf);
    return;
  }
  TLabel path(m_outputFolder);
  if (m_outputFolder.charAt(length - 1) != '\\') path.append("\\");
  path.append(leaf);
  m_outputName = std::move(path);
}

int32_t PrintOptions::takeFileNumber() {
  if (!m_chosenCounter) return 0;
  const uint32_t number = (*m_chosenCounter)++;
  return int32_t(std::min<uint32_t>(number, INT32_MAX));
}

void PrintOptions::choose(int32_t mode, uint32_t* counter, TLabelArg name) {
  m_extraction = mode;
  m_chosenCounter = counter;
  setOutputName(name);
}

void PrintOptions::chooseNamedAfterFile(const Extract& option, uint32_t* counter, const char* suffix,
                                        bool usePrefix) {
  if (usePrefix && option.prefix.length() > 0) return choose(kExtracted, counter, option.prefix);
  TLabel name(fileBaseName());
  name.append(suffix);
  choose(kExtracted, counter, name);
}

void PrintOptions::chooseTestOutput() {
  if (m_texturePrefix.length() > 0) choose(kTestOutput, &m_textureCounter, m_texturePrefix);
}

double PrintOptions::ratioFor(RatioCache& cache, const TLabel& path, int32_t wanted, bool atLeastOne) {
  if (cache.valid && cache.path == path) return cache.ratio;
  int32_t count = 0;
  if (m_root) {
    if (path.length() == 0 || is(path, "/")) {
      count = m_root->count();
    } else {
      const QELbase::Owned<QELapi::Param> list(
          m_root->getParam(QELapi::TextRef(), static_cast<const QELapi::TString*>(&path)));
      const QELapi::ParamList* asList = list && ParamList::isListCode(list->typeCode())
                                            ? static_cast<const QELapi::ParamList*>(list.get())
                                            : nullptr;
      count = asList ? asList->count() : 0;
    }
  }
  double ratio = count > 0 ? double(count) / double(wanted) : 0.0;
  if (atLeastOne && ratio > 0.0 && ratio < 1.0) ratio = 1.0;
  cache.path = path;
  cache.ratio = ratio;
  cache.valid = true;
  return ratio;
}

bool PrintOptions::selectByPosition(RatioCache& cache, const TLabel& path, int32_t wanted, bool atLeastOne,
                                    int32_t depth) {
  const double ratio = ratioFor(cache, path, wanted, atLeastOne);
  const int32_t t = positionAt(depth);
  return ratio > 0.0 && t >= 0 && nearMultiple(t, ratio);
}

bool PrintOptions::selectEntry(const QELapi::Param&, bool isImage) {
  m_extraction = kNotWritten;
  m_chosenCounter = nullptr;
  m_outputName.clear();
  if (is(m_listPath, "/metadata/")) {
    if (!is(m_entryName, "preview") && !is(m_entryName, "preview texture")) return true;
    if (m_preview.on) {
      chooseNamedAfterFile(m_preview, &m_preview.counter, ".Preview", true);
    } else if (m_previewPrefix.length() > 0) {
      choose(kTestOutput, nullptr, m_previewPrefix);
    }
    return true;
  }
  const QELbase::Vector<int32_t> inner = innerSeparators(m_listPath);
  bool selected = true;
  if (m_timeStepCount == 0) {
    selected = false;
  } else if (m_timeStepCount > 0) {
    // The list two levels up holds one entry per time step.
    const TLabel steps = inner.size() >= 2 ? range(m_listPath, 0, inner[inner.size() - 2]) : TLabel();
    selected = inner.size() >= 2 && selectByPosition(m_timeSteps, steps, m_timeStepCount, true, 2);
  }
  if (selected && !hasAngle(QELparam::parseNumber(m_entryName))) {
    if (m_angleCount == 0) {
      selected = false;
    } else if (m_angleCount > 0) {
      const int32_t end = m_listPath.endsWith("/") ? m_listPath.length() - 1 : m_listPath.length();
      selected = selectByPosition(m_angles, range(m_listPath, 0, end), m_angleCount, false, 0);
    }
  }
  if (!selected) return !m_suppressNonExtracted;
  if (!isImage) {
    m_extraction = kTestOutput;
    return true;
  }
  // The channel: what follows the third separator from the end.
  const TLabel channel = inner.size() >= 3 ? range(m_listPath, inner[inner.size() - 3] + 1, m_listPath.length())
                                           : TLabel();
  if (channel.startsWith("rgb") && m_rgb.on) {
    chooseNamedAfterFile(m_rgb, &m_rgb.counter, ".RGB", true);
  } else if (channel.startsWith("alpha") && m_alpha.on) {
    chooseNamedAfterFile(m_alpha, &m_alpha.counter, ".Alpha", true);
  } else if (!channel.startsWith("rgb") && !channel.startsWith("alpha") && m_rgb.on) {
    // Any other image is extracted with the RGB option, named after the file.
    chooseNamedAfterFile(m_rgb, &m_rgb.counter, ".IMG", false);
  } else {
    chooseTestOutput();
  }
  return !(m_suppressNonExtracted && m_extraction == kNotWritten);
}

void PrintOptions::rememberDefaultImage() {
  if (m_lockedTextures.empty() || !m_listPath.startsWith(kTexturesPath)) return;
  if (!afterSeparator(m_listPath, 3).startsWith("textures/default/")) return;
  const TLabel channel = afterSeparator(m_listPath, 5);
  const auto slots = int32_t(m_lockedTextures.size());
  if (channel.startsWith("rgb") && m_rgbCount < slots) m_rgbNames[size_t(m_rgbCount++)] = m_entryName;
  if (channel.startsWith("alpha") && m_alphaCount < slots) m_alphaNames[size_t(m_alphaCount++)] = m_entryName;
}

void PrintOptions::writeLockedTextureLinks(const TLabel& label, std::ostream& out, int32_t indent) {
  if (m_rgbCount == 0 && m_alphaCount == 0) return;
  if (!is(label, "default") || !m_listPath.startsWith(kTexturesPath)) return;
  if (!is(afterSeparator(m_listPath, 3), "textures/")) return;
  for (int32_t i = 0; i < int32_t(m_lockedTextures.size()); ++i) {
    const TLabel& texture = m_lockedTextures[size_t(i)];
    writeLine(out, indent, texture, " list <");
    if (i < m_rgbCount) {
      writeChannelLink(out, indent, "rgb", m_rgbNames[size_t(i)]);
      m_rgbNames[size_t(i)].clear();
    }
    if (i < m_alphaCount) {
      writeChannelLink(out, indent, "alpha", m_alphaNames[size_t(i)]);
      m_alphaNames[size_t(i)].clear();
    }
    writeClosing(out, indent, texture);
  }
  m_rgbCount = 0;
  m_alphaCount = 0;
}
