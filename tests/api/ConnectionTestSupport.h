// Stand-ins for the connection tests: a content client that records its
// settings, a host's root whose scanner finds the managers a test sets, and
// the dialogs' connection windows giving a chosen answer.
#pragma once

#include <string>
#include <vector>

#include "api/ConnectionWindows.h"
#include "api/QELapiInternal.h"
#include "base/IdString.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/cls/ClsTestSupport.h"

namespace connectiontest {

using apitest::internalOf;

// A null text gives "<null>" and an empty one gives "", so tests can tell the two apart. The
// conversion works on a copy because the text passed in is const.
inline std::string narrow(const QELapi::TString* text) {
  if (!text) return "<null>";
  TLabel copy(*text);
  copy.convertTo(QELapi::kNarrow);
  return qeltest::narrowOf(copy);
}

// A reference counts as null when either the pointer or the text in it is null; otherwise a label
// made from it goes through the overload above.
inline std::string narrow(const QELapi::TextRef* text) {
  if (!text || !text->text) return "<null>";
  const TLabel copy(*text);
  return narrow(&copy);
}

// A content client that records what it is told.
class FakeClient final : public clstest::ClientBase {
 public:
  // Tests keep the client on the stack, so a destroy call must leave it alone.
  void destroy(uint32_t) override {}
  int64_t requestA(int64_t value) override { return value + 1; }
  int64_t requestB(void*, uint32_t size, uint8_t) override { return size; }
  int32_t requestC(const QELapi::TextRef*, const QELapi::TextRef*, int64_t value) override { return int32_t(value); }
  bool registerContentFile(const QELapi::TextRef*, QELapi::ID**, void**, void**) override { return false; }
  int32_t connectionState() override { return connected ? 1 : 0; }
  // Writes only the mode and the port; the two text outputs stay as the caller left them.
  void getConnectionSettings(uint32_t* m, QELapi::TString*, QELapi::TString*, uint16_t* p) override {
    *m = mode;
    *p = port;
  }
  // Giving settings leaves connected as the test set it, so the client does not start to count as
  // connected. A null text is stored as "<null>", so a test that expects "" after a call also
  // requires that an empty text was given and not a null one.
  int64_t setConnectionSettings(uint32_t m, const QELapi::TextRef* folder, const QELapi::TextRef* a,
                                uint16_t p) override {
    ++settingsSet;
    mode = m;
    local = narrow(folder);
    address = narrow(a);
    port = p;
    return 1;
  }
  int64_t selectionValue() override { return 0; }
  void setDataFolder(const QELapi::TextRef*) override { ++foldersGiven; }
  bool isConnected() override { return connected; }
  uint8_t clientFlag() override { return 1; }
  void start() override {}
  void reset(bool, int64_t) override {}
  void setListener(QELcls::Callback*, bool) override {}

  bool connected = false;
  int foldersGiven = 0;
  int settingsSet = 0;
  uint32_t mode = 0;
  std::string local;
  std::string address;
  uint16_t port = 0;
};

// One manager as the scanner reports it.
struct Found {
  std::string nickname;
  std::string id;  // empty: an identifier without a text form (a plain string)
  std::string address;
  uint16_t port;
};

// Finds the given managers; the results are the caller's to free.
class FakeScanner final : public QELcls::OBKscanner {
 public:
  explicit FakeScanner(std::vector<Found> found, int* scans) : m_found(std::move(found)), m_scans(scans) {}
  // ScanRoot makes the scanner with new, so it can delete itself, but it does so only when the
  // free flag is set.
  void destroy(uint32_t flags) override {
    if (flags & QELapi::kDestroyFree) delete this;
  }
  int32_t scan(int32_t, bool, QELapi::TString*** nicknames, QELapi::BaseObject*** ids, QELapi::TString*** addresses,
               uint16_t** ports) override {
    ++*m_scans;
    // The four arrays run in parallel: slot i of each describes the same manager, and the result
    // is their common length. The extra byte keeps every allocation above zero bytes when nothing
    // is found.
    const auto n = m_found.size();
    *nicknames = static_cast<QELapi::TString**>(QELbase::allocate(n * sizeof(void*) + 1));
    *ids = static_cast<QELapi::BaseObject**>(QELbase::allocate(n * sizeof(void*) + 1));
    *addresses = static_cast<QELapi::TString**>(QELbase::allocate(n * sizeof(void*) + 1));
    *ports = static_cast<uint16_t*>(QELbase::allocate(n * 2 + 1));
    for (std::size_t i = 0; i < n; ++i) {
      (*nicknames)[i] = QEL_NEW TLabel(m_found[i].nickname.c_str());
      // A plain label takes the identifier's slot here, so the receiver has to notice that the
      // object is no identifier before using it as one.
      if (m_found[i].id.empty()) {
        (*ids)[i] = QEL_NEW TLabel("not an identifier");
      } else {
        auto* id = QEL_NEW QELbase::IdString();
        id->parse(m_found[i].id.c_str());
        (*ids)[i] = static_cast<QELapi::ID*>(id);
      }
      (*addresses)[i] = QEL_NEW TLabel(m_found[i].address.c_str());
      (*ports)[i] = m_found[i].port;
    }
    return int32_t(n);
  }

 private:
  std::vector<Found> m_found;
  // Points at the root's counter, so the count is still there after the scanner is freed.
  int* m_scans;
};

// A host's root whose scanner finds the managers set, and whose table
// answers requests.
class ScanRoot final : public clstest::RootBase {
 public:
  class Table final : public ContentTable {
   public:
    void destroy(uint32_t) override {}
    const QELapi::TString* path(const QELapi::ID*) override { return &m_path; }
    // Fills only the first output, with the table's own address. The other two are not touched, so
    // they may be null.
    int64_t query(void** a, void**, void**) override {
      *a = this;
      return 3;
    }
    // The output 9 and the result 4 differ, so a test can tell which of them was passed on.
    int64_t value(uint32_t* out) override {
      *out = 9;
      return 4;
    }
    int64_t request(int64_t value) override { return value * 2; }
    // Pairs: (null, b0), (a1, b1), (a2, b2).
    int32_t pairs(int64_t, QELapi::BaseObject*** first, QELapi::BaseObject*** second) override {
      *first = static_cast<QELapi::BaseObject**>(QELbase::allocate(3 * sizeof(void*)));
      *second = static_cast<QELapi::BaseObject**>(QELbase::allocate(3 * sizeof(void*)));
      // The first pair lacks one entry, so a search for a complete pair has to pass index 0 and
      // stop at (a1, b1). The arrays and labels are new allocations, left for the receiver to
      // free.
      const char* names[3][2] = {{nullptr, "b0"}, {"a1", "b1"}, {"a2", "b2"}};
      for (int i = 0; i < 3; ++i) {
        (*first)[i] = names[i][0] ? QEL_NEW TLabel(names[i][0]) : nullptr;
        (*second)[i] = QEL_NEW TLabel(names[i][1]);
      }
      return 3;
    }

   private:
    TLabel m_path{"C:\\content\\lamp.qel"};
  };

  void destroy(uint32_t) override {}
  // The factor of ten makes swapped arguments show: a = 2 and b = 3 with e = 0 give 23, while the
  // other order would give 32.
  int32_t request(int64_t a, int64_t b, int64_t, int64_t, int64_t e) override { return int32_t(a * 10 + b + e); }
  ContentTable* contentTable() override { return &table; }
  ContentRecord* contentRecord() override { return nullptr; }
  int32_t monitorTable(Monitor** out) override {
    *out = nullptr;
    return 0;
  }
  // Each scanner gets its own copy of found, so a test has to set the list before the search
  // starts. Every other code gives null, as does the scanner's code while scannerMade is false.
  QELapi::BaseObject* createObject(int32_t code) override {
    if (code != QELcls::kScannerCode || !scannerMade) return nullptr;
    return new FakeScanner(found, &scans);
  }
  QELapi::TypeFactory typeFactory() override { return nullptr; }
  QELapi::CompareFunction compareFunction() override { return nullptr; }

  Table table;
  std::vector<Found> found;
  bool scannerMade = true;
  int scans = 0;
};

// The dialogs' windows: records what they were asked and gives a choice.
class FakeWindows final : public ConnectionWindows {
 public:
  // Registered for exactly as long as it lives. The destructor clears the registration without
  // restoring an earlier one, so keep only one alive at a time; a copy would clear it too early,
  // hence no copying.
  FakeWindows() { registerImplementation(this); }
  ~FakeWindows() { registerImplementation(nullptr); }
  FakeWindows(const FakeWindows&) = delete;
  FakeWindows& operator=(const FakeWindows&) = delete;

  // Keeps the rows of the latest call only, each as nickname|identifier|address:port. The answer
  // is an index into the managers passed in, which can be fewer than the scanner found.
  int32_t chooseManager(const Manager* managers, int32_t count, int32_t, int32_t, void* parent) override {
    rows.clear();
    for (int32_t i = 0; i < count; ++i) {
      rows.push_back(narrow(managers[i].nickname) + "|" + narrow(managers[i].idText) + "|" +
                     narrow(managers[i].address) + ":" + std::to_string(managers[i].port));
    }
    parentSeen = parent;
    ++choices;
    return choice;
  }
  void updateContent(QELapiInternal*, QELcls::ContentClient* client, bool showWarning, int32_t, int32_t,
                     void* parent) override {
    updatedFor = client;
    warning = showWarning;
    parentSeen = parent;
  }

  // The default of -1 stands for a cancelled choice.
  int32_t choice = -1;
  int choices = 0;
  std::vector<std::string> rows;
  QELcls::ContentClient* updatedFor = nullptr;
  bool warning = false;
  void* parentSeen = nullptr;
};

inline constexpr const char* kIdA = "0x0102030405060708090A0B0C0D0E0F10";
inline constexpr const char* kIdB = "0x1112131415161718191A1B1C1D1E1F20";

struct HostRootApi {
  // Declared before api, so the root exists when getAPI receives its address as a number, and it
  // is still alive when the destructor destroys the API object.
  ScanRoot root;
  QELapiInternal* api = internalOf(QELapiInternal::getAPI(reinterpret_cast<uintptr_t>(&root)));
  HostRootApi() = default;
  HostRootApi(const HostRootApi&) = delete;
  HostRootApi& operator=(const HostRootApi&) = delete;
  ~HostRootApi() { api->destroy(QELapi::kDestroyFree); }
};

}  // namespace connectiontest
