// Playing a replay in the runner: the recorded match loaded from the file,
// one pass per recorded frame, and its stored state hashes checked.
#include <unistd.h>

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

// `doing` follows the stages, for the message when memory runs out.
int PlayReplay(const ReplayOptions& options, std::FILE* trace, std::FILE* messages, std::string& doing) {
  auto bad = [&](const std::string& fault) {
    std::fprintf(messages, "hoverkin-sim: %s: %s\n", options.file.c_str(), fault.c_str());
    return 2;
  };
  doing = "reading the replay";
  const auto bytes = ReadFileBytes(options.file);
  if (!bytes) return bad("cannot be read");
  Replay replay;
  try {
    replay = DecodeReplay(bytes->data(), bytes->size());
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
  for (const std::string& name : differing)
    std::fprintf(messages, "hoverkin-sim: %s: the picture %s differs from the recorded one\n", options.file.c_str(),
                 Printable(name).c_str());

  std::size_t check = 0;
  long long differs = -1;
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    doing = "playing frame " + std::to_string(i);
    platform.SetTick(replay.frames[i].tick);
    const std::uint32_t flips = form.FlipCount;
    RunHandler(form, [&] { form.PlayReplayFrame(replay, i); });
    auto [begin, end] = options.shots.equal_range(static_cast<int>(i));
    for (auto it = begin; it != end; ++it) WritePng(platform.LastPresentedPage(), it->second);
    const std::string line = TraceLine(static_cast<int>(i), form.FlipCount != flips, form, platform);
    std::fputs(line.c_str(), trace);
    std::fputc('\n', trace);
    for (; check < replay.checks.size() && replay.checks[check].frame == i; ++check)
      if (differs < 0 && replay.checks[check].hash != form.StateHash()) differs = static_cast<long long>(i);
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
