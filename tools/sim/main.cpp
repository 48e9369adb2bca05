// hoverkin-sim: runs the game headless with a script and a fake clock and
// writes what happened as JSON lines.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "net/enet_session.h"
#include "net/room_link.h"
#include "simulation.h"
#include "runtime/error_text.h"
#include "runtime/whole_number.h"

namespace {

// Turns the command line into options and runs one of four modes: a replay, a watched room, an
// online session or a local run. Each argument is checked as it is read, and most combinations
// only after the last one, so their order does not matter. The trace is opened once those checks
// pass, and the chosen runner's result becomes the exit status. Refused arguments give 2, and
// exceptions that reach main's last handlers give 1.
constexpr const char* kUsage =
    "usage: hoverkin-sim [--script FILE] [--passes N] [--trace FILE] [--seed N] [--step MS] "
    "[--shot PASS=FILE.png]... [--record FILE] [--computer PLAYER[:LEVEL]]... [--modern [--settings FILE]]\n"
    "       [--host PORT | --join HOST:PORT | --room-host SERVER[:PORT] | --room-join SERVER[:PORT]/CODE]\n"
    "       hoverkin-sim --room-watch SERVER[:PORT]/CODE [--trace FILE]\n"
    "       hoverkin-sim --replay FILE [--verify] [--modern] [--trace FILE] [--shot PASS=FILE.png]...\n"
    "       hoverkin-sim --timedemo FILE\n";

// Returns the exit status, so a failed check can report and leave main in one statement.
int BadArguments(const std::string& why) {
  std::fprintf(stderr, "hoverkin-sim: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hk::sim::Options options;
  hk::sim::ReplayOptions replay;
  bool verify = false;
  std::string traceFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Gives null when nothing follows the option; otherwise steps i, so the loop does not take the
    // value for an option.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long long n = 0;
    if (arg == "--script") {
      const char* file = value();
      if (!file) return BadArguments("--script needs a file");
      std::ifstream in(file, std::ios::binary);
      if (!in) return BadArguments(std::string("cannot read script \"") + file + "\"");
      // The script is parsed while its file name is at hand for the message. A faulty script
      // counts as a bad argument (2), running out of memory as a failure (1).
      try {
        std::ostringstream text;
        text << in.rdbuf();
        options.script = hk::sim::ParseScript(text.str());
      } catch (const hk::sim::ScriptError& e) {
        std::fprintf(stderr, "hoverkin-sim: %s: %s\n", file, e.what());
        return 2;
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "hoverkin-sim: %s: not enough memory to read the script\n", file);
        return 1;
      }
    } else if (arg == "--passes") {
      const char* v = value();
      // The limit keeps the cast below in range: 1000000000 fits a 32-bit int.
      if (!v || !hk::ParseWholeNumber(v, 1000000000, n)) return BadArguments("--passes needs a whole number");
      options.passes = static_cast<int>(n);
    } else if (arg == "--trace") {
      const char* v = value();
      if (!v) return BadArguments("--trace needs a file");
      traceFile = v;
    } else if (arg == "--seed") {
      const char* v = value();
      // The limit is the largest 32-bit unsigned value, so the cast loses nothing.
      if (!v || !hk::ParseWholeNumber(v, 0xFFFFFFFFLL, n)) return BadArguments("--seed needs a whole number");
      options.seed = static_cast<std::uint32_t>(n);
    } else if (arg == "--step") {
      const char* v = value();
      if (!v || !hk::ParseWholeNumber(v, 0xFFFFFFFFLL, n)) return BadArguments("--step needs a whole number");
      options.step = static_cast<std::uint32_t>(n);
    } else if (arg == "--shot") {
      const char* v = value();
      // Splits at the first equals sign, so the file name may hold more of them: 10=a=b.png is
      // pass 10 and file a=b.png.
      const char* eq = v ? std::strchr(v, '=') : nullptr;
      if (!v || !eq || eq[1] == '\0') return BadArguments("--shot takes PASS=FILE.png");
      const std::string pass(v, eq);
      long long p = 0;
      // Matched as text before the number parser sees it, and stored as pass -1.
      if (pass == "-1")
        p = -1;
      else if (!hk::ParseWholeNumber(pass.c_str(), 1000000000, p))
        return BadArguments("--shot takes PASS=FILE.png");
      options.shots.emplace(static_cast<int>(p), eq + 1);
    } else if (arg == "--record") {
      const char* v = value();
      if (!v || !*v) return BadArguments("--record needs a file");
      options.recordFile = v;
    } else if (arg == "--replay") {
      const char* v = value();
      // An empty name must be refused here, because a non-empty replay.file is what later marks a
      // replay.
      if (!v || !*v) return BadArguments("--replay needs a file");
      replay.file = v;
    } else if (arg == "--timedemo") {
      const char* v = value();
      if (!v || !*v) return BadArguments("--timedemo needs a file");
      // Shares the file with --replay: if both are given, the later one names it, and the timedemo
      // flag stays set.
      replay.file = v;
      replay.timedemo = true;
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg == "--computer") {
      const char* v = value();
      if (!v) return BadArguments("--computer needs PLAYER[:LEVEL]");
      std::string why;
      const auto choice = hk::ai::ParseComputerChoice(v, why);
      if (!choice) return BadArguments(why);
      // The option may be repeated; each use adds a choice.
      options.computers.push_back(*choice);
    } else if (arg == "--modern") {
      options.modern = true;
    } else if (arg == "--settings") {
      const char* v = value();
      if (!v) return BadArguments("--settings needs a file");
      options.settingsFile = v;
    } else if (arg == "--host") {
      const char* v = value();
      // Port 0 is refused, so a non-zero hostPort can later stand for --host having been given.
      if (!v || !hk::ParseWholeNumber(v, 65535, n) || n == 0) return BadArguments("--host needs a port (1-65535)");
      options.host = true;
      options.hostPort = static_cast<std::uint16_t>(n);
    } else if (arg == "--join") {
      const char* v = value();
      if (!v || !std::strchr(v, ':') || !hk::net::EnetSession::ParseAddress(v, options.joinHost, options.joinPort))
        return BadArguments("--join needs HOST:PORT");
      options.join = true;
    } else if (arg == "--room-host" || arg == "--room-join" || arg == "--room-watch") {
      const char* v = value();
      std::string why;
      const bool host = arg == "--room-host";
      // The flag passed is true for --room-join and --room-watch, the two whose address carries a
      // code in the usage text.
      if (!v || !hk::net::ParseRoomAddress(v, !host, options.room, why)) return BadArguments(arg + " " + why);
      // Tested before the flags below are set, so it sees only an earlier room option.
      if (options.inRoom || options.watch) return BadArguments("one --room-host, --room-join or --room-watch");
      options.watch = arg == "--room-watch";
      options.inRoom = !options.watch;
      // Or-ing keeps what an earlier option set: --join followed by --room-host leaves both flags
      // true, and the check after the loop refuses the pair.
      options.host = options.host || host;
      options.join = options.join || arg == "--room-join";
    } else {
      return BadArguments("unknown argument \"" + arg + "\"");
    }
  }
  // A replay brings its own match: no script, no start-up.
  const bool replaying = !replay.file.empty();
  if (verify && !replaying) return BadArguments("--verify goes with --replay");
  if (replay.timedemo && (verify || !traceFile.empty() || !options.shots.empty() || options.modern))
    return BadArguments("--timedemo takes no other option");
  if (replaying && (!options.script.empty() || !options.recordFile.empty() || !options.computers.empty()))
    return BadArguments("--replay takes no script, no --record and no --computer");
  if (!options.settingsFile.empty() && !options.modern) return BadArguments("--settings needs --modern");
  const bool online = options.host || options.join;
  if (options.host && options.join) return BadArguments("--host and --join exclude each other");
  // Room options set host and join too, so those flags cannot tell the forms apart. The port and
  // the host name can, as only --host and --join fill them.
  if ((options.inRoom || options.watch) && (options.hostPort != 0 || !options.joinHost.empty()))
    return BadArguments("a room excludes --host and --join");
  if ((online || options.watch) && replaying) return BadArguments("--replay plays no online session");
  if (options.watch && (!options.script.empty() || !options.recordFile.empty() || !options.computers.empty()))
    return BadArguments("--room-watch takes no script, no --record and no --computer");
  std::FILE* trace = stdout;
  if (!traceFile.empty()) {
    // Opened after the combination checks, since opening empties an existing file and a refused
    // command line should not cost an old trace.
    trace = std::fopen(traceFile.c_str(), "wb");
    if (!trace) return BadArguments("cannot write trace \"" + traceFile + "\"");
  }
  int status = 0;
  try {
    if (replaying) {
      replay.verify = verify;
      // Shots, --modern and --settings are read into the common options, because they also serve
      // the other modes, and are copied over for a replay.
      replay.shots = options.shots;
      replay.modern = options.modern;
      replay.settingsFile = options.settingsFile;
      // A check of the hashes alone writes the trace only where asked to.
      replay.trace = !replay.timedemo && (!verify || !traceFile.empty());
      status = hk::sim::RunReplay(replay, trace, stderr);
    } else if (options.watch) {
      status = hk::sim::RunWatch(options, trace);
    } else if (online) {
      status = hk::sim::RunOnline(options, trace);
    } else {
      status = hk::sim::Run(options, trace);
    }
  } catch (const std::bad_alloc&) {
    // The stages name themselves; this is what is left.
    std::fprintf(stderr, "hoverkin-sim: not enough memory to run the session\n");
    status = 1;
  } catch (const std::exception& e) {
    // std::bad_alloc is a std::exception as well, so its own handler has to stand before this one.
    std::fprintf(stderr, "hoverkin-sim: %s\n", hk::ExceptionText(e));
    status = 1;
  }
  // Reached after an exception too, so a trace file is closed either way. Standard output is not
  // this function's to close.
  if (trace != stdout) std::fclose(trace);
  return status;
}
