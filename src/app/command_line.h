// The game's command line: where its data is, which presentation it shows,
// and the answers to --help and --version.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ai/computer_seat.h"
#include "runtime/texts.h"

namespace hk {

inline constexpr const char* kProgramVersion = "1.0";

struct CommandLine {
  bool help = false;
  bool version = false;
  bool modern = true;      // --classic turns the comforts off
  std::string dataDir;     // --data DIR; empty: the current directory
  std::vector<ai::ComputerChoice> computers;  // --computer PLAYER[:LEVEL], repeatable
  std::string replayFile;  // --replay FILE: play it instead of the menu
  // --host [PORT] / --join ADDRESS[:PORT]: an online session.
  bool host = false, join = false;
  std::string joinAddress;
  std::uint16_t port = 7641;
  // --server ADDRESS[:PORT]: the room server for this run, over the settings'.
  std::string server;
  std::string error;       // non-empty: the arguments are wrong, and why
};

// The errors are said in `language`: the program passes the system locale's,
// as no settings are read yet.
CommandLine ParseCommandLine(int argc, const char* const* argv, Language language = Language::Russian);

// The one line of usage printed after a wrong argument.
std::string UsageLine(Language language = Language::Russian);

// What --help prints.
std::string UsageText(Language language = Language::Russian);

}  // namespace hk
