// Command-line defaults of every harness, put in before libFuzzer reads its
// flags; a flag given on the command line wins.
#include <cstring>
#include <vector>

namespace {

// libFuzzer's entropic schedule keeps every feature seen fewer than 256 times
// in one list and searches it for each feature of each run: with the
// thousands of features these harnesses reach, that search took 60-75% of
// their time. They use the plain schedule.
char kPlainSchedule[] = "-entropic=0";

bool named(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (named(*argc, *argv, "-entropic=")) return 0;
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, kPlainSchedule);
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
  return 0;
}
