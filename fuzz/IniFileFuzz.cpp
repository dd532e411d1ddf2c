// Reads a settings file made of arbitrary bytes in every way the class
// offers, then rewrites it: a key that the rewrite accepts must read back
// with its new value, and no temporary file may stay behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/IniFile.h"
#include "base/TLabel.h"
#include "fuzz/FuzzSupport.h"

namespace {

const std::string& workFolder() { return qelfuzz::workFolder("inifuzz"); }

void setAndCheck(QELbase::IniFile& ini, const TLabel& key, const TLabel& value) {
  if (!ini.set(key, &value, 1)) return;
  if (!(TLabel(ini.get(key)) == value)) std::abort();
  if (qelfuzz::pathExists(workFolder() + "/f.ini.tmp")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = workFolder();
  qelfuzz::writeFile(folder + "/f.ini", data, size);
  QELbase::IniFile ini("f.ini", folder.c_str());

  TLabel* keys = nullptr;
  TLabel* values = nullptr;
  int32_t count = 0;
  if (!ini.list(&keys, &values, &count)) std::abort();
  const TLabel requested[] = {count > 0 ? keys[0] : TLabel("k"), TLabel("k"),
                              count > 0 ? keys[0] : TLabel("")};
  TLabel found[3];
  ini.getValues(requested, found, 3);
  if (count > 0 && !(found[0] == values[0])) std::abort();
  QELbase::IniFile::freeStrings(keys);
  QELbase::IniFile::freeStrings(values);

  setAndCheck(ini, requested[0], TLabel("new value"));
  setAndCheck(ini, TLabel("added"), TLabel("a # b"));
  return 0;
}
