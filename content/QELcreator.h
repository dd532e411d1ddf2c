// QELcreator: the content-file writer behind interface code 11. It reads a
// text description (-i) or an existing content file (-r), checks that every
// control key is unique, adds the derived mesh and texture flags to content
// of type 5 and writes a content file of version 7 to 12 (-o).
//
// A content file is the version (i32), the root's type code 17 (u32) and the
// root list in the indexed form at offset 8. It is written whole to a
// temporary file beside the output and renamed over it, so a failed write
// leaves an existing file as it was.
//
// Usage text, progress and the final line go to the console stream
// (standard output unless a test sets another); warnings and errors go
// through the token stream's counted reports. One thread at a time.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "base/Creator.h"
#include "base/TLabel.h"
#include "qel/Api.h"
#include "qel/ParamList.h"

// Hosts destroy the creator through slot 0; a virtual destructor would add slots.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class QELcreator final : public QELbase::Creator {
 public:
  static constexpr int32_t kInterfaceCode = 11;
  // The versions this library opens; the creator writes no other.
  static constexpr int32_t kLowestVersion = 7;
  static constexpr int32_t kHighestVersion = 12;
  // The first version that keeps characters beyond 8 bits.
  static constexpr int32_t kFirstWideVersion = 11;

  // What the description made, for content of type 5.
  struct Flags {
    bool viewDepMesh = false;
    bool viewIndMesh = false;
    bool viewDepTexture = false;
    bool viewIndTexture = false;
    bool timeDepMesh = false;  // never set
    bool timeIndMesh = false;
    bool timeDepTexture = false;
    bool timeIndTexture = false;
  };

  // A parsed command line; parse gives false where the usage text is due.
  struct CommandLine {
    TLabel input;
    bool fromContent = false;  // -r rather than -i
    TLabel output;
    bool verbose = false;
    int32_t version = 0;
    bool versionGiven = false;

    bool parse(int32_t count, const char* const* arguments);
  };

  QELcreator();
  ~QELcreator() override = default;
  QELcreator(const QELcreator&) = delete;
  QELcreator& operator=(const QELcreator&) = delete;

  // Called by the API object right after making the creator; content files
  // named by -r are read through it.
  void setAPI(QELapi::Api* api) { m_api = api; }

  // Slots 0 to 6 (QELapi::Creator, then the library creator's two).
  void destroy(uint32_t flags) override;
  // True when the content file was written.
  bool run(int32_t argumentCount, const char* const* arguments) override;
  // The library creator's object creation, then the flag hook.
  QELapi::Param* create(TLabelArg name, TLabelArg typeKeyword) override;
  // Also switches the parameter tree's write and convert trace.
  void setVerbose(bool on) override;
  // False, with one error listing the keys, when two controls of
  // "/object properties" share a key.
  virtual bool verifyControlNames(QELapi::ParamList& root);
  // The root list "/" read from the attached description, or null.
  virtual QELapi::ParamList* readTopList();

  // Clears the flags and counters whenever a stream is attached.
  bool setInput(std::istream* stream, bool owns, int32_t firstLine, int32_t encoding) override;

  // Below 7 becomes 7; without -V a multi-byte level of 2 or more moves 7
  // and 9 to 11, 8 and 10 to 12.
  static void chooseFileVersion(int32_t* version, bool versionGiven, int32_t multiByteLevel);
  static void printUsage(const char* programName, std::ostream& out);
  // The bytes a character of the tree's names and texts needs at most
  // (0 for a tree without characters, 1 to 4).
  static int32_t multiByteLevel(const QELapi::ParamList& root);
  bool writeQELFile(const QELapi::ParamList& root, TLabelArg fileName, int32_t version);

  void setConsole(std::ostream* out) { m_console = out; }
  const Flags& flags() const { return m_flags; }

 private:
  void resetFlags();
  void noteCreated(const QELapi::Param& made, const TLabel& name);
  // The root of the attached description or of the -r content file, and
  // its multi-byte level; null when it cannot be read (reported or printed).
  QELapi::ParamList* readDescription(int32_t* level);
  QELapi::ParamList* readContent(const CommandLine& line, int32_t* level);
  void addFlags(QELapi::ParamList& root);
  int32_t settleVersion(QELapi::ParamList& root, const CommandLine& line, int32_t level);
  void warnAfterWrite(int32_t version, int32_t level);

  QELapi::Api* m_api = nullptr;
  std::ostream* m_console;
  Flags m_flags;
  int32_t m_listDepth = -1;
  int32_t m_imageCount = 0;
  int32_t m_depthOneLists = 0;
};

#pragma GCC diagnostic pop
