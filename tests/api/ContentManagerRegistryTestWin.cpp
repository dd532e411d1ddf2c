// The registered local content manager, read from the machine's registry
// (the test's private Wine prefix): keys written here and removed again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/api/ConnectionTestSupport.h"

namespace {

using namespace connectiontest;

const wchar_t* const kKey = L"SOFTWARE\\Kelvane\\Kelvane Content Manager";
const wchar_t* const kKey32 = L"SOFTWARE\\Wow6432Node\\Kelvane\\Kelvane Content Manager";

void removeKeys() {
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kelvane");
  ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Kelvane");
}

// Writes the value's bytes as given, so a test can leave out the terminator.
void writeValue(const wchar_t* key, DWORD type, const std::wstring& data, bool terminated) {
  HKEY handle = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  const DWORD bytes = DWORD((data.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
  EXPECT_EQ(::RegSetValueExW(handle, L"InstallPath", 0, type, reinterpret_cast<const BYTE*>(data.c_str()), bytes),
            ERROR_SUCCESS);
  ::RegCloseKey(handle);
}

void createKey(const wchar_t* key) {
  HKEY handle = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  ::RegCloseKey(handle);
}

class RegisteredManager : public ::testing::Test {
 protected:
  RegisteredManager() { removeKeys(); }
  ~RegisteredManager() override { removeKeys(); }

  // Connects a client with one manager on the network to fall back on.
  FakeClient connect() {
    HostRootApi object;
    object.root.found = {{"studio", kIdA, "10.0.0.5", 5001}};
    FakeClient client;
    object.api->control(6);
    object.api->connectContentManager(&client);
    scans = object.root.scans;
    return client;
  }

  int scans = 0;
};

TEST_F(RegisteredManager, ALocalManagerWinsOverTheNetwork) {
  writeValue(kKey, REG_SZ, L"C:\\Kelvane\\Manager", true);
  const FakeClient client = connect();
  EXPECT_EQ(client.mode, QELcls::kModeLocal);
  EXPECT_EQ(client.local, "C:\\Kelvane\\Manager");
  EXPECT_EQ(client.address, "");
  EXPECT_EQ(scans, 0);
}

TEST_F(RegisteredManager, TheWow6432KeyIsReadOnlyWhenTheFirstDoesNotExist) {
  writeValue(kKey32, REG_SZ, L"D:\\Manager32", true);
  FakeClient client = connect();
  EXPECT_EQ(client.mode, QELcls::kModeLocal);
  EXPECT_EQ(client.local, "D:\\Manager32");

  createKey(kKey);
  client = connect();
  EXPECT_EQ(client.mode, QELcls::kModeNetwork) << "the first key exists without the value";
  EXPECT_EQ(scans, 1);
}

TEST_F(RegisteredManager, OnlyATerminatedPlainStringThatFitsIsTaken) {
  struct Case {
    const char* name;
    DWORD type;
    std::wstring data;
    bool terminated;
    bool taken;
  };
  // Wine stores a plain string with its terminator even when the data lacks
  // one, so an unterminated value cannot be made here.
  const Case cases[] = {
      {"129 characters and the terminator fit", REG_SZ, std::wstring(129, L'p'), true, true},
      {"130 characters do not", REG_SZ, std::wstring(130, L'p'), true, false},
      {"an expandable string", REG_EXPAND_SZ, L"C:\\Manager", true, false},
      {"binary", REG_BINARY, L"C:\\Manager", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeKeys();
    writeValue(kKey, c.type, c.data, c.terminated);
    const FakeClient client = connect();
    EXPECT_EQ(client.mode, c.taken ? QELcls::kModeLocal : QELcls::kModeNetwork);
    if (c.taken) {
      EXPECT_EQ(client.local, std::string(c.data.begin(), c.data.end()));
    }
    EXPECT_EQ(scans, c.taken ? 0 : 1);
  }
}

}  // namespace
