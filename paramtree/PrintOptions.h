// PrintOptions: the options object of the text printers (interface code 18).
//
// A dump tool fills it from a command line, binds it to the root list and
// the content file's name, and hands it to a parameter's text writer. The
// list printer then asks it which entries to leave out, which to inject and
// which images to select and extract, and keeps its place in the tree here
// (current list path, entry name, position stack, pending header lines).
// The live objects are registered, so a printer handed an options
// interface that a host implemented treats it as none.
//
// Command-line values are outside input: numbers saturate at 32 bits,
// argument files nest to a fixed depth and never name an open one, and a
// "__QEL:" reference met while it is being expanded prints "NULL".
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Allocation.h"
#include "base/TLabel.h"
#include "qel/ParamList.h"
#include "qel/PrintOptions.h"

// Hosts destroy options through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class PrintOptions final : public QELapi::PrintOptions, public QELbase::Allocated {
 public:
  static constexpr int32_t kInterfaceCode = 18;
  // Argument files naming further argument files stop at this depth.
  static constexpr int32_t kMaxArgumentFileDepth = 8;

  // One "-inj" entry: printed after the sibling in the parent list.
  struct InjectionRecord {
    TLabel parent;   // ends with "/"
    TLabel sibling;  // null: at the start of the list
    TLabel key;
    TLabel type;
    TLabel value;  // the prefix for kind 2
    int32_t kind = 1;
    TLabel postfix;  // kind 2 only
  };

  // Extraction modes that selectEntry decides.
  enum Extraction : int32_t { kNotWritten = 0, kTestOutput = 1, kExtracted = 2 };

  // Every field at its default, the output folder null.
  PrintOptions();
  PrintOptions(const PrintOptions&) = delete;
  PrintOptions& operator=(const PrintOptions&) = delete;
  ~PrintOptions();

  // Slots 0 to 4 (QELapi::PrintOptions).
  void destroy(uint32_t flags) override;
  const QELapi::TString* usage() override;
  void reset() override;
  bool parse(int32_t count, const char* const* arguments) override;
  void setRoot(QELapi::ParamList* root, QELapi::TextRef fileName) override;

  // The library's own options behind the interface, or null.
  static PrintOptions* fromApi(QELapi::PrintOptions* options);
  // The usage text itself.
  static const TLabel& usageText();

  bool isExcluded(const TLabel& name) const;
  void addExclusion(TLabelArg name);
  void addAngle(double angle);
  bool hasAngle(double angle) const;
  // The index at the depth of the position stack (0: the list being
  // printed); -1 beyond the outermost.
  int32_t positionAt(int32_t depth) const;

  // An injected entry's text, all on the current line.
  void printInjected(const InjectionRecord& record, std::ostream& out, int32_t indent);
  // A value text of an injected entry: a "__QEL:" path prints the entry
  // there in its text form, any other text as it stands.
  void printValueText(const TLabel& text, std::ostream& out, int32_t indent);

  // The printer's decisions (PrintOptionsSelect.cpp). selectEntry tells
  // whether the current entry, an image or a texture mesh, is printed, and
  // sets the extraction mode, output name and chosen counter.
  bool selectEntry(const QELapi::Param& entry, bool isImage);
  // The output name: the output folder, a backslash and the name made safe;
  // the safe name alone without a folder.
  void setOutputName(TLabelArg name);
  // Reduces a file name to letters, digits, " ", "_", "." and "-", each other
  // character becoming "_"; an empty name, one of dots only and a Windows
  // device name ("con", "com1.txt") get a leading "_". What names a file in
  // the output folder then stays inside it.
  static void makeSafeFileName(TLabel& name);
  // The chosen counter's value, which it then advances; 0 without one.
  int32_t takeFileNumber();
  // The text after the content file name's last backslash.
  TLabelPtrRet fileBaseName() const;
  void rememberDefaultImage();
  void writeLockedTextureLinks(const TLabel& label, std::ostream& out, int32_t indent);

  // State the printer keeps here while it walks a tree.
  TLabel& currentListPath() { return m_listPath; }
  TLabel& currentEntryName() { return m_entryName; }
  void pushPosition() { m_positions.push_back(0); }
  void popPosition() { m_positions.pop_back(); }
  void advancePosition() { ++m_positions.back(); }
  QELbase::Vector<TLabel>& pendingLines() { return m_pendingLines; }
  const QELbase::Vector<InjectionRecord>& injections() const { return m_injections; }

  // Read by the printer and by the image and mesh writers.
  bool fullMeshes() const { return m_fullMeshes; }
  bool fullTextureMeshes() const { return m_fullTextureMeshes; }
  bool suppressEmpty() const { return m_suppressEmpty; }
  bool suppressNonExtracted() const { return m_suppressNonExtracted; }
  int32_t entryLimit() const { return m_entryLimit; }
  int32_t angleCount() const { return m_angleCount; }
  int32_t timeStepCount() const { return m_timeStepCount; }
  int32_t lockedTextureCount() const { return int32_t(m_lockedTextures.size()); }
  const TLabel& lockedTexture(int32_t i) const { return m_lockedTextures[size_t(i)]; }
  int32_t rememberedRgbCount() const { return m_rgbCount; }
  int32_t rememberedAlphaCount() const { return m_alphaCount; }
  const TLabel& idXor() const { return m_idXor; }
  const TLabel& outputFolder() const { return m_outputFolder; }
  const TLabel& previewPrefix() const { return m_previewPrefix; }
  const TLabel& texturePrefix() const { return m_texturePrefix; }
  const TLabel& contentFileName() const { return m_fileName; }
  QELapi::ParamList* root() const { return m_root; }
  int32_t extractionMode() const { return m_extraction; }
  const TLabel& outputName() const { return m_outputName; }
  // The file counter of the chosen option, which the writers advance; null
  // when none was chosen.
  uint32_t* chosenCounter() const { return m_chosenCounter; }

  // One extraction option: "-extractRGB", "-extractAlpha", "-extractPrev".
  struct Extract {
    bool on = false;
    TLabel prefix;
    uint32_t counter = 0;
  };
  const Extract& rgbExtraction() const { return m_rgb; }
  const Extract& alphaExtraction() const { return m_alpha; }
  const Extract& previewExtraction() const { return m_preview; }

 private:
  class Parser;
  // The entry count of the list at the path and the ratio it gives, looked
  // up again only when the path changed.
  struct RatioCache {
    TLabel path;
    double ratio = 0.0;
    bool valid = false;
  };

  void addLockedTexture(TLabelArg name);
  bool readArgumentFile(const char* name);
  double ratioFor(RatioCache& cache, const TLabel& path, int32_t wanted, bool atLeastOne);
  bool selectByPosition(RatioCache& cache, const TLabel& path, int32_t wanted, bool atLeastOne,
                        int32_t depth);
  void choose(int32_t mode, uint32_t* counter, TLabelArg name);
  void chooseNamedAfterFile(const Extract& option, uint32_t* counter, const char* suffix, bool usePrefix);
  void chooseTestOutput();

  TLabel m_fileName;
  QELapi::ParamList* m_root = nullptr;
  TLabel m_listPath;
  TLabel m_entryName;
  QELbase::Vector<int32_t> m_positions;  // innermost last
  bool m_fullMeshes = false;
  bool m_fullTextureMeshes = false;
  TLabel m_previewPrefix;
  TLabel m_texturePrefix;
  uint32_t m_textureCounter = 0;
  Extract m_rgb;
  Extract m_alpha;
  Extract m_preview;
  int32_t m_timeStepCount = -1;
  RatioCache m_timeSteps;
  int32_t m_angleCount = -1;
  RatioCache m_angles;
  QELbase::Vector<double> m_specificAngles;
  int32_t m_entryLimit = -1;
  QELbase::Vector<TLabel> m_excluded;
  QELbase::Vector<TLabel> m_lockedTextures;
  QELbase::Vector<TLabel> m_rgbNames;
  QELbase::Vector<TLabel> m_alphaNames;
  int32_t m_rgbCount = 0;
  int32_t m_alphaCount = 0;
  int32_t m_extraction = kNotWritten;
  TLabel m_outputName;
  uint32_t* m_chosenCounter = nullptr;
  bool m_suppressNonExtracted = false;
  bool m_suppressEmpty = false;
  QELbase::Vector<TLabel> m_pendingLines;
  QELbase::Vector<InjectionRecord> m_injections;
  TLabel m_idXor;
  TLabel m_outputFolder;
  // The "__QEL:" references being expanded, and the argument files open.
  QELbase::Vector<TLabel> m_expanding;
  QELbase::Vector<TLabel> m_argumentFiles;
};

#pragma GCC diagnostic pop

namespace QELparam {

// A new PrintOptions with every option at its default, owned by the caller;
// null when the allocation fails.
QELapi::PrintOptions* newPrintOptions();

}  // namespace QELparam
