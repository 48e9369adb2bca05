// The headless runner in-process: the real game on the headless back end,
// driven pass by pass with a fake clock and a script, reporting each pass as a
// trace line.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script.h"

namespace hk {
class TfrmDD;
class HeadlessPlatform;
}  // namespace hk

namespace hk::sim {

struct Options {
  std::vector<Command> script;
  int passes = 100;
  std::uint32_t seed = 1;
  std::uint32_t step = 31;
  // Empty: the process's current directory is the game folder.
  std::string gameDir;
  // The game's comforts on (pause, the winner ...), as in the game without
  // --classic; off, the runner shows the classic game.
  bool modern = false;
  // Pages to write as PNG after a pass (-1 = after start-up).
  std::multimap<int, std::string> shots;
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
  bool Closed() const;

  TfrmDD& Form() { return *form_; }
  HeadlessPlatform& Platform() { return *platform_; }

 private:
  void Apply(const Command& c);
  void WriteShots(int pass);

  Options options_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<TfrmDD> form_;
  std::size_t next_ = 0;
};

// Runs the whole simulation, writing trace lines to `trace`; the exit status
// (0 after all passes, 3 when the game closed itself).
int Run(const Options& options, std::FILE* trace);

}  // namespace hk::sim
