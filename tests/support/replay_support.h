// Replays in tests: recording a runner script's match, playing a replay file
// as `hoverkin-sim --replay FILE --verify` does (in this process), and a small
// game folder whose matches load quickly.
#pragma once
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "app/tfrmdd.h"
#include "fixture_game.h"
#include "script.h"
#include "simulation.h"

namespace hk::test {

// The "state_hash" field of a trace line, as written.
inline std::string StateHashOf(const std::string& line) {
  const std::string key = "\"state_hash\":";
  const std::size_t at = line.find(key);
  return at == std::string::npos ? "" : line.substr(at + key.size(), line.find_first_of(",}", at) - at - key.size());
}

// Records a run of the script in `gameDir` (on `map` when given) into
// `file`; the state hashes of its passes.
inline std::vector<std::string> RecordReplay(const std::string& gameDir, const std::string& script, int passes,
                                             const std::string& file, const std::string& map = "") {
  sim::Options options;
  options.script = sim::ParseScript(script);
  options.passes = passes;
  options.gameDir = gameDir;
  options.recordFile = file;
  sim::Simulation s(options);
  s.Start();
  if (!map.empty()) s.Form().MapName = map;
  std::vector<std::string> hashes;
  for (int p = 0; p < passes && !s.Closed(); ++p) hashes.push_back(StateHashOf(s.Pass(p)));
  s.Finish();
  return hashes;
}

struct PlayedReplay {
  int status = 0;
  std::string messages;             // standard error's lines
  std::vector<std::string> hashes;  // each trace line's state hash
};

inline std::string ReadAndClose(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

inline PlayedReplay PlayReplayFile(const std::string& file, const std::string& gameDir, bool verify = true) {
  sim::ReplayOptions options;
  options.file = file;
  options.verify = verify;
  options.gameDir = gameDir;
  std::FILE* trace = std::tmpfile();
  std::FILE* messages = std::tmpfile();
  PlayedReplay p;
  p.status = sim::RunReplay(options, trace, messages);
  p.messages = ReadAndClose(messages);
  const std::string lines = ReadAndClose(trace);
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    p.hashes.push_back(StateHashOf(lines.substr(at, end - at)));
    at = end + 1;
  }
  return p;
}

// A game folder of small pictures whose FuelFight has a few blocks: a match
// there loads in a few milliseconds, also under the sanitizers.
inline void WriteQuickReplayFolder(const fs::path& dir) {
  GameFolderSpec spec;
  spec.map.blocks = {{1, 0, 420}, {2, 300, 200}, {7, 100, 400}, {8, 500, 420}};
  WriteGameFolder(dir, spec);
  // Backgrounds as small as a picture goes: the load stretches them.
  WriteJpeg(dir / "Data" / "Bkg" / "1.jpg", 16, 11, [](int, int) { return 0x2040A0u; });
}

// How much one hostile case may cost, and what it cost: a guard against
// runaway work and blow-ups, not a measurement. CPU time, which a busy
// machine does not inflate; a wait that never ends (a pipe opened for
// reading) is found by the test's time-out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HK_TEST_UNDER_ASAN 1
#endif
#endif
#ifdef HK_TEST_UNDER_ASAN
inline constexpr int kSanitizerSlowdown = 5;  // what the sanitizers' checks cost this code
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
inline constexpr std::chrono::seconds kCaseCpuLimit{1 * kSanitizerSlowdown};
inline constexpr long kCaseMemoryLimitKb = 200 * 1024;

inline std::chrono::nanoseconds ProcessCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

inline long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The sanitizer keeps freed memory back for a while to find late uses; given
// back after each case, the peak shows what a case itself takes.
inline void ReleaseFreedMemory() {
#ifdef HK_TEST_UNDER_ASAN
  __sanitizer_purge_allocator();
#endif
}

class CaseCost {
 public:
  CaseCost() { ReleaseFreedMemory(); }
  std::chrono::nanoseconds Cpu() const { return ProcessCpuTime() - cpu_; }
  long GrowthKb() const { return PeakKilobytes() - peak_; }

 private:
  std::chrono::nanoseconds cpu_ = ProcessCpuTime();
  long peak_ = PeakKilobytes();
};

#define HK_EXPECT_CASE_WITHIN_LIMITS(cost)                            \
  do {                                                                \
    EXPECT_LT((cost).Cpu(), ::hk::test::kCaseCpuLimit);               \
    EXPECT_LT((cost).GrowthKb(), ::hk::test::kCaseMemoryLimitKb);     \
  } while (false)

// Both players fire their guns from the first frame and keep flying: every
// carried value is read within a few frames.
inline const char* kFiringScript = "0 start-match\n1 down Y\n1 down NUMPAD7\n4 down W\n6 down UP\n";

}  // namespace hk::test
