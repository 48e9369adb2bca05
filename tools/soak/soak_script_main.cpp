// soak-script: writes a seeded random session for hoverkin-sim to standard
// output.
//   soak-script [--seed N] [--passes N] [--map NAME] [--other NAME]... [--no-exit]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soak_script.h"

namespace {

// Turns the command line into soak options, has the script built as one string and writes it to
// standard output. Arguments are checked before anything is generated, and a bad one ends the run
// with status 2 and a message on standard error, so that no partial script appears.
bool Number(const char* text, unsigned long long max, unsigned long long& out) {
  // strtoull would accept "-1" and wrap it round to its largest value.
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  out = std::strtoull(text, &end, 10);
  return *end == '\0' && out <= max;
}

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "soak-script: %s\nusage: soak-script [--seed N] [--passes N] [--map NAME] [--other NAME]... "
               "[--no-exit]\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hk::soak::SoakOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (arg == "--seed") {
      if (!Number(value, ~0ull, n)) return Usage("--seed needs a whole number");
      options.seed = n;
      ++i;
    } else if (arg == "--passes") {
      if (!Number(value, 100000000, n)) return Usage("--passes needs a whole number up to 100000000");
      // The limit of 100000000 fits an int, so the cast loses nothing.
      options.passes = static_cast<int>(n);
      ++i;
    } else if (arg == "--map" || arg == "--other") {
      // A repeated --map replaces the earlier name, while --other adds one more entry to the list.
      if (!value || !*value) return Usage(arg + " needs a map name");
      (arg == "--map" ? options.map : options.others.emplace_back()) = value;
      ++i;
    } else if (arg == "--no-exit") {
      options.exitAtEnd = false;
    } else {
      return Usage("unknown argument \"" + arg + "\"");
    }
  }
  const std::string script = hk::soak::SoakScript(options);
  std::fwrite(script.data(), 1, script.size(), stdout);
  return std::ferror(stdout) ? 1 : 0;
}
