// Playing a replay in the runner: the recorded match loaded from the file,
// one pass per recorded frame, and its stored state hashes checked.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "net/content_cache.h"
#include "platform/headless/headless_platform.h"
#include "runtime/utf8.h"
#include "png_writer.h"
#include "simulation.h"
#include "trace.h"

namespace hk::sim {
namespace fs = std::filesystem;

namespace {

// A folder for the replay's map and model files, gone afterwards.
class WorkDir {
 public:
  WorkDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("hoverkin-replay-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path_);
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

}  // namespace

namespace {

// Milliseconds with up to three decimals, as the timedemo line gives them.
std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

std::string TimedemoLine(const std::vector<double>& frameMs) {
  std::vector<double> sorted = frameMs;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (const double ms : frameMs) total += ms;
  // The nearest rank: the smallest time at least this share of frames
  // takes no longer than.
  auto rank = [&](double share) {
    if (sorted.empty()) return 0.0;
    const auto n = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(n, 1, sorted.size()) - 1];
  };
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return "timedemo: " + std::to_string(frameMs.size()) + " frames, " + Ms(total) + " ms, median " + Ms(rank(0.5)) +
         " ms, p99 " + Ms(rank(0.99)) + " ms, max " + Ms(sorted.empty() ? 0 : sorted.back()) + " ms, first " +
         Ms(frameMs.empty() ? 0 : frameMs.front()) + " ms, peak RSS " + std::to_string(usage.ru_maxrss) + " kB\n";
}

namespace {

// `doing` follows the stages, for the message when memory runs out.
int PlayReplay(const ReplayOptions& options, std::FILE* trace, std::FILE* messages, std::string& doing) {
  auto bad = [&](const std::string& fault) {
    std::fprintf(messages, "hoverkin-sim: %s: %s\n", options.file.c_str(), fault.c_str());
    return 2;
  };
  doing = "reading the replay";
  Replay replay;
  try {
    const std::vector<std::uint8_t> bytes = ReadReplayFile(options.file);
    replay = DecodeReplay(bytes.data(), bytes.size());
    CheckPictureNames(replay);
  } catch (const ReplayError& e) {
    return bad(e.what());
  }
  if (replay.frames.empty()) return bad("damaged: no frames");

  doing = "loading the replay's match";
  HeadlessPlatform platform;
  platform.SetTick(replay.frames[0].tick);
  if (!options.gameDir.empty()) platform.SetCurrentDirectoryOverride(options.gameDir);
  TfrmDD form(platform);
  form.Replaying = true;
  // A match played online from a set the host sent finds its pictures there.
  std::string noCache;
  form.ReplaySetsRoot = net::ContentCache::DefaultRoot(noCache).string();
  WorkDir work;
  std::string fault;
  std::vector<std::string> differing;
  const bool started = RunHandler(form, [&] {
    form.OpenDevices();
    try {
      differing = form.LoadReplayMatch(replay, work.str());
    } catch (const ReplayError& e) {
      fault = e.what();
    }
  });
  if (!fault.empty()) return bad(fault);
  if (!started || form.Closed()) return bad("the match does not load");
  if (!differing.empty())
    std::fprintf(messages, "hoverkin-sim: %s: %s\n", options.file.c_str(), DifferingPictures(differing).c_str());

  std::size_t check = 0;
  long long differs = -1;
  std::vector<double> frameMs;
  if (options.timedemo) frameMs.reserve(replay.frames.size());
  const bool draw = options.trace || options.timedemo || !options.shots.empty();
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    doing = "playing frame " + std::to_string(i);
    platform.SetTick(replay.frames[i].tick);
    const std::uint32_t flips = form.FlipCount;
    const auto start = std::chrono::steady_clock::now();
    RunHandler(form, [&] { form.PlayReplayFrame(replay, i, draw); });
    if (options.timedemo) {
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      continue;
    }
    auto [begin, end] = options.shots.equal_range(static_cast<int>(i));
    for (auto it = begin; it != end; ++it) WritePng(platform.LastPresentedPage(), it->second);
    if (options.trace) WriteTraceLine(trace, static_cast<int>(i), form.FlipCount != flips, form, platform);
    for (; check < replay.checks.size() && replay.checks[check].frame == i; ++check)
      if (differs < 0 && replay.checks[check].hash != form.StateHash()) differs = static_cast<long long>(i);
  }
  if (options.timedemo) {
    const std::string line = TimedemoLine(frameMs);
    std::fputs(line.c_str(), trace);
    return 0;
  }
  if (!options.verify) return 0;
  if (differs >= 0) {
    std::fprintf(messages, "replay differs at frame %lld\n", differs);
    return 4;
  }
  std::fprintf(messages, "replay verified: %zu frames\n", replay.frames.size());
  return 0;
}

}  // namespace

int RunReplay(const ReplayOptions& options, std::FILE* trace, std::FILE* messages) {
  std::string doing = "starting";
  try {
    return PlayReplay(options, trace, messages, doing);
  } catch (const std::bad_alloc&) {
    std::fprintf(messages, "hoverkin-sim: %s: not enough memory while %s\n", options.file.c_str(), doing.c_str());
    return 1;
  }
}

}  // namespace hk::sim
