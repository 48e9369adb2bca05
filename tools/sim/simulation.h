// The headless runner in-process: the real game on the headless back end,
// driven pass by pass with a fake clock and a script, reporting each pass as a
// trace line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/computer_seat.h"
#include "game/frame_gate.h"
#include "net/room_link.h"
#include "script.h"
#include "trace.h"

namespace hk {
class TfrmDD;
class HeadlessPlatform;
class ReplayScreens;
}  // namespace hk

namespace hk::sim {

struct Options {
  std::vector<Command> script;
  int passes = 100;
  std::uint32_t seed = 1;
  std::uint32_t step = kFramePeriodMs;  // the clock moves one frame period a pass
  // Empty: the process's current directory is the game folder.
  std::string gameDir;
  // Pages to write as PNG after a pass (-1 = after start-up).
  std::multimap<int, std::string> shots;
  // Where the replay of the run's first match goes (empty: none).
  std::string recordFile;
  // Players the computer plays; it presses their keys before each frame.
  std::vector<ai::ComputerChoice> computers;
  // The game's comforts (menu by keys and pads, settings, pause, the winner
  // ...) as in the game without --classic; off: the classic game exactly.
  bool modern = false;
  // A settings file to read (and save the settings screen's changes to);
  // empty: the defaults, and nothing is saved. The player's own settings are
  // never read.
  std::string settingsFile;
  // An online session: hosting on hostPort, or joining joinHost:joinPort.
  bool host = false, join = false;
  std::uint16_t hostPort = 0, joinPort = 0;
  std::string joinHost;
  // In a room of a room server instead (--room-host, --room-join: `host` or
  // `join` set as well), or watching one (--room-watch).
  bool inRoom = false, watch = false;
  net::RoomAddress room;
};


// Playing a replay instead of a script.
struct ReplayOptions {
  std::string file;
  bool verify = false;
  // Whether each frame is drawn and traced: a check of the hashes alone
  // steps the frames without a page, many times faster.
  bool trace = true;
  // Plays as fast as it can, drawing every frame, and says how long the
  // frames took instead of tracing them.
  bool timedemo = false;
  std::string gameDir;  // empty: the current directory
  std::multimap<int, std::string> shots;
  // As the game's viewer shows it: its bar, its end (one pass a frame still).
  bool modern = false;
  // With `modern`: the viewer speaks the language this settings file
  // chooses (only read; nothing else of it touches the replay's match).
  std::string settingsFile;
};

class Simulation {
 public:
  explicit Simulation(Options options);
  ~Simulation();

  // Start-up (FormCreate, activation); the trace line of pass -1.
  std::string Start();
  // One pass: the clock moves on, the pass's commands apply, the idle
  // handler runs once. Its trace line.
  std::string Pass(int pass);
  // The same pass, its trace line written to `trace` as it is made.
  void WritePass(int pass, std::FILE* trace);
  bool Closed() const;
  // The run is over: a match still being recorded is written now.
  void Finish();
  // A pass without its trace line, for tools that only need the state.
  void Step(int pass);

  TfrmDD& Form() { return *form_; }
  HeadlessPlatform& Platform() { return *platform_; }
  // An online run's trace field, read as each line is written.
  void SetNetTrace(std::function<NetTrace()> net) { net_ = std::move(net); }
  // What the script's `desync` command does (nothing unless set).
  void SetDesyncHook(std::function<void()> hook) { desync_ = std::move(hook); }

 private:
  void Apply(const Command& c);
  void WriteShots(int pass);
  bool recorded_ = false;
  void RunPass(int pass);
  // RunPass and the pass's pictures; whether the pass showed a page.
  bool TracedPass(int pass);
  void SeatComputers();
  void BindComputers();

  Options options_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<TfrmDD> form_;
  // The replay browser and viewer of the modern menu.
  std::unique_ptr<ReplayScreens> replayScreens_;
  std::size_t next_ = 0;
  ai::ComputerSeats computers_;
  bool computersInMatch_ = false;
  std::function<NetTrace()> net_;
  std::function<void()> desync_;
};

// Runs the whole simulation, writing trace lines to `trace`; the exit status
// (0 after all passes, 3 when the game closed itself).
int Run(const Options& options, std::FILE* trace);
// The same with an online session (--host / --join): passes paced by the
// wall clock; exit status 5 when no peer came or the connection was lost, 6
// when the peers' states differed.
int RunOnline(const Options& options, std::FILE* trace);
// Watches a room's match (--room-watch): one pass per frame as it comes, as
// a replay plays; 0 at the match's end, 5 when the room cannot be watched,
// 4 when a frame's state differs from the host's.
int RunWatch(const Options& options, std::FILE* trace);
// Milliseconds of the wall clock, for the online runs.
std::uint32_t WallClockMs();

// Plays a replay, one pass per frame; the exit status (0 at its end, 2 for a
// file that is not a good replay, 4 when --verify finds a different state),
// with the message on `messages`.
int RunReplay(const ReplayOptions& options, std::FILE* trace, std::FILE* messages);
// The timedemo's one line (ending in a newline) for these frame times: the
// count, their sum, median, 99th percentile, longest and first, in ms, and
// this process's peak resident memory.
std::string TimedemoLine(const std::vector<double>& frameMs);

}  // namespace hk::sim
