// Running the game headless inside a test: a script's text in, trace lines
// (parsed just enough to pick fields) out.
#pragma once
#include <string>
#include <vector>

#include "script.h"
#include "simulation.h"

namespace hk::test {

// Runs start-up and `passes` passes of the script in the game folder `dir`;
// returns the trace lines, pass -1 first.
inline std::vector<std::string> RunTrace(const std::string& dir, const std::string& script, int passes,
                                         std::uint32_t seed = 1) {
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = passes;
  options.seed = seed;
  options.gameDir = dir;
  sim::Simulation s(options);
  std::vector<std::string> lines{s.Start()};
  for (int p = 0; p < passes && !s.Closed(); ++p) lines.push_back(s.Pass(p));
  return lines;
}

}  // namespace hk::test
