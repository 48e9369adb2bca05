// Playing a replay in the runner: the recorded match loaded from the file,
// one pass per recorded frame, and its stored state hashes checked.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/overlay_drawing.h"
#include "app/replay_files.h"
#include "app/replay_screens.h"
#include "app/settings.h"
#include "app/tfrmdd.h"
#include "net/content_cache.h"
#include "net/room_link.h"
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
  // The process id keeps runs side by side apart, and the counter keeps folders within one run
  // apart: process 4321 gets a name ending in 4321-1, then 4321-2.
  WorkDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("hoverkin-replay-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(path_);
  }
  // The error_code form of remove_all reports a failure through ec instead of throwing, since an
  // exception leaving a destructor would end the program. A folder that cannot be removed is left
  // behind silently.
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// A replay's match loaded into a headless window, to be played frame by frame.
struct ReplayStage {
  // The form keeps company with the platform it is built on, so platform must stay declared above
  // form: members are built in declaration order and destroyed in reverse. The folder override and
  // Replaying are set here, before Load opens the devices.
  explicit ReplayStage(const std::string& gameDir) : form(platform) {
    if (!gameDir.empty()) platform.SetCurrentDirectoryOverride(gameDir);
    form.Replaying = true;
    // A match played online from a set the host sent finds its pictures there.
    std::string noCache;
    form.ReplaySetsRoot = net::ContentCache::DefaultRoot(noCache).string();
  }
  // Empty when the match loaded, else what went wrong.
  std::string Load(const Replay& replay, std::vector<std::string>& differing) {
    // Needs at least one frame, which both callers check first. The clock stands at the first
    // frame's tick before the match is set up.
    platform.SetTick(replay.frames[0].tick);
    std::string fault;
    const bool started = RunHandler(form, [&] {
      form.OpenDevices();
      // Caught inside the handler, so the decoder's own message ends up in fault instead of
      // travelling out through RunHandler.
      try {
        differing = form.LoadReplayMatch(replay, work.str());
      } catch (const ReplayError& e) {
        fault = e.what();
      }
    });
    // A handler that did not succeed, or a form that closed while loading, also counts as a
    // failure, but the general text is used only when no ReplayError gave a more exact one.
    if (fault.empty() && (!started || form.Closed())) fault = "the match does not load";
    return fault;
  }

  HeadlessPlatform platform;
  TfrmDD form;
  WorkDir work;
};

}  // namespace

namespace {

// Milliseconds with up to three decimals, as the timedemo line gives them.
std::string Ms(double ms) {
  // With "%.3f" there is a point in the text for any finite time, and it stops the stripping of
  // zeros: 12.500 becomes 12.5, while 100.000 becomes "100." and then 100, keeping its
  // whole-number zeros.
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", ms);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

}  // namespace

std::string TimedemoLine(const std::vector<double>& frameMs) {
  // Sorted in a copy, because the "first" figure at the end needs the times in playing order.
  std::vector<double> sorted = frameMs;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (const double ms : frameMs) total += ms;
  // The nearest rank: the smallest time at least this share of frames
  // takes no longer than.
  auto rank = [&](double share) {
    // Must come before the clamp, whose lower bound of 1 would exceed a size of 0.
    if (sorted.empty()) return 0.0;
    // With 5 frames the median is ceil(2.5) = 3, the third smallest at index 2, and p99 is
    // ceil(4.95) = 5, the largest. With 4 frames the median is the second smallest; the middle two
    // are not averaged.
    const auto n = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(n, 1, sorted.size()) - 1];
  };
  // The peak covers the whole process so far, so loading the match counts in it as well as the
  // frames.
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return "timedemo: " + std::to_string(frameMs.size()) + " frames, " + Ms(total) + " ms, median " + Ms(rank(0.5)) +
         " ms, p99 " + Ms(rank(0.99)) + " ms, max " + Ms(sorted.empty() ? 0 : sorted.back()) + " ms, first " +
         Ms(frameMs.empty() ? 0 : frameMs.front()) + " ms, peak RSS " + std::to_string(usage.ru_maxrss) + " kB\n";
}

namespace {

// `doing` follows the stages, for the message when memory runs out.
int PlayReplay(const ReplayOptions& options, std::FILE* trace, std::FILE* messages, std::string& doing) {
  // Status 2 stands for a replay that cannot be read or loaded; the message names the file.
  auto bad = [&](const std::string& fault) {
    std::fprintf(messages, "hoverkin-sim: %s: %s\n", options.file.c_str(), fault.c_str());
    return 2;
  };
  doing = "reading the replay";
  // Shared, because the viewer is handed the same replay that the loop below walks through.
  auto shared = std::make_shared<Replay>();
  Replay& replay = *shared;
  try {
    const std::vector<std::uint8_t> bytes = ReadReplayFile(options.file);
    replay = DecodeReplay(bytes.data(), bytes.size());
    CheckPictureNames(replay);
  } catch (const ReplayError& e) {
    return bad(e.what());
  }
  // Load and the frame loop rely on a first frame being there.
  if (replay.frames.empty()) return bad("damaged: no frames");

  doing = "loading the replay's match";
  ReplayStage stage(options.gameDir);
  stage.form.presentation.modern = options.modern;
  std::vector<std::string> differing;
  if (const std::string fault = stage.Load(replay, differing); !fault.empty()) return bad(fault);
  // Differing pictures only bring a message; the replay is still played and the exit status is
  // unaffected.
  if (!differing.empty())
    std::fprintf(messages, "hoverkin-sim: %s: %s\n", options.file.c_str(), DifferingPictures(differing).c_str());
  HeadlessPlatform& platform = stage.platform;
  TfrmDD& form = stage.form;

  // With --modern the game's viewer plays it: its bar over every frame, its
  // end over the last, the texts in the trace's overlay.
  std::optional<ReplayScreens> viewer;
  if (options.modern) {
    if (!options.settingsFile.empty()) {
      const LoadedSettings loaded = ReadSettingsFile(options.settingsFile);
      // Only the language is taken over from the settings file. It is set before the viewer is
      // built.
      form.settings.language = loaded.settings.language;
      if (!loaded.message.empty()) std::fprintf(messages, "hoverkin-sim: %s\n", loaded.message.c_str());
    }
    viewer.emplace(form, stage.work.str());
    viewer->ViewLoaded(shared);
  }
  // check is a cursor into the stored checks that only moves forward; differs holds the first
  // frame whose hash was wrong, or -1 while there is none.
  std::size_t check = 0;
  long long differs = -1;
  std::vector<double> frameMs;
  if (options.timedemo) frameMs.reserve(replay.frames.size());
  // Without a trace, a timing or a picture to make, frames are played with drawing off. The
  // viewer's path does not look at this.
  const bool draw = options.trace || options.timedemo || !options.shots.empty();
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    doing = "playing frame " + std::to_string(i);
    platform.SetTick(replay.frames[i].tick);
    // Compared with the count after the pass, this tells the trace whether the frame presented a
    // page.
    const std::uint32_t flips = form.FlipCount;
    const auto start = std::chrono::steady_clock::now();
    if (viewer) {
      // Cleared for each frame, so the trace line lists this frame's texts and not those of
      // earlier ones.
      platform.overlay.clear();
      SetOverlayTextLog(&platform.overlay);
      RunHandler(form, [&] { viewer->StepPass(); });
      SetOverlayTextLog(nullptr);
    } else {
      RunHandler(form, [&] { form.PlayReplayFrame(replay, i, draw); });
    }
    // A timed run goes straight to the next frame, so pictures, trace lines and hash checks
    // neither run nor add to the measured times.
    if (options.timedemo) {
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      continue;
    }
    // One frame may have several pictures asked for; each is written from the same presented page.
    auto [begin, end] = options.shots.equal_range(static_cast<int>(i));
    for (auto it = begin; it != end; ++it) WritePng(platform.LastPresentedPage(), it->second);
    if (options.trace) WriteTraceLine(trace, static_cast<int>(i), form.FlipCount != flips, form, platform);
    // Relies on the checks being stored in rising frame order. With checks at 60 and 120 the
    // cursor waits at the first until frame 60 has been played, then waits for 120. After a first
    // difference the hash is no longer computed, but the cursor still moves on.
    for (; check < replay.checks.size() && replay.checks[check].frame == i; ++check)
      if (differs < 0 && replay.checks[check].hash != form.StateHash()) differs = static_cast<long long>(i);
  }
  // Returns before the verify result is looked at, as no checks were made.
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
  // Lives outside PlayReplay, so its last text is still there for the handler after the stack has
  // unwound. Other exceptions, such as a picture that cannot be written, pass on to the caller.
  std::string doing = "starting";
  try {
    return PlayReplay(options, trace, messages, doing);
  } catch (const std::bad_alloc&) {
    std::fprintf(messages, "hoverkin-sim: %s: not enough memory while %s\n", options.file.c_str(), doing.c_str());
    return 1;
  }
}

// Waits for the header and a first frame, then alternates between playing what is decoded and
// asking the room for more. Returns 0 once the announced end has been played, 4 at the first wrong
// hash and 5 when the room, the data or the loading fails.
int RunWatch(const Options& options, std::FILE* trace) {
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "hoverkin-sim: %s\n", why.c_str());
    return 5;
  };
  std::string error;
  std::unique_ptr<net::RoomLink> room =
      net::RoomLink::Open(net::RoomRole::Watch, options.room, net::RoomOffer{}, error);
  if (!room) return fail(error);
  // Whatever the room holds so far, as one replay.
  Replay replay;
  std::uint32_t decoded = 0;
  // Decodes the whole stream again whenever more frames were heard. A shorter result is refused
  // before it replaces replay, because the play loop's indexes carry over: with 120 frames played
  // and 135 now decoded, playing resumes at index 120.
  auto take = [&]() -> std::string {
    if (room->FramesHeard() == decoded) return {};
    try {
      const std::vector<std::uint8_t> bytes = JoinReplayStream(room->Header(), room->Operations(), room->FramesHeard());
      Replay next = DecodeReplay(bytes.data(), bytes.size());
      CheckPictureNames(next);
      if (next.frames.size() < replay.frames.size()) return "the watched match lost frames";
      replay = std::move(next);
    } catch (const ReplayError& e) {
      return std::string("the watched match is damaged: ") + e.what();
    }
    decoded = room->FramesHeard();
    return {};
  };
  // A match that stops coming (a host gone silent, a server holding it
  // back) is given up after a minute without anything new.
  constexpr std::uint32_t kStalledMs = 60000;
  // Unsigned subtraction keeps the elapsed time right when the 32-bit clock wraps: from 4294967290
  // to 10 is 16 ms.
  std::uint32_t progressAt = WallClockMs();
  std::size_t heard = 0;
  auto serve = [&](std::uint32_t waitMs) {
    room->Service(WallClockMs(), waitMs);
    // The end adds one, so its arrival counts as progress even when no bytes came with it.
    const std::size_t now = room->Header().size() + room->Operations().size() + (room->Ended() ? 1 : 0);
    if (now != heard) {
      heard = now;
      progressAt = WallClockMs();
    }
  };
  auto stalled = [&] { return WallClockMs() - progressAt > kStalledMs; };
  // The header and a first frame.
  while (room->State() != net::RoomState::Failed && !(room->HeaderWhole() && room->FramesHeard() > 0)) {
    // Reached only while the header or first frame is lacking; a match that is already over but
    // has both is still played.
    if (room->Ended()) return fail("the match ended before it started");
    if (stalled()) return fail("no match came to watch within a minute");
    serve(20);
  }
  if (room->State() == net::RoomState::Failed) return fail(room->Message());
  if (const std::string why = take(); !why.empty()) return fail(why);
  if (replay.frames.empty()) return fail("the watched match has no frames");
  ReplayStage stage(options.gameDir);
  std::vector<std::string> differing;
  if (const std::string fault = stage.Load(replay, differing); !fault.empty()) return fail(fault);
  if (!differing.empty()) std::fprintf(stderr, "hoverkin-sim: %s\n", DifferingPictures(differing).c_str());
  std::size_t next = 0, check = 0;
  for (;;) {
    for (; next < replay.frames.size(); ++next) {
      stage.platform.SetTick(replay.frames[next].tick);
      const std::uint32_t flips = stage.form.FlipCount;
      RunHandler(stage.form, [&] { stage.form.PlayReplayFrame(replay, next, true); });
      const std::string line =
          TraceLine(static_cast<int>(next), stage.form.FlipCount != flips, stage.form, stage.platform);
      std::fputs(line.c_str(), trace);
      std::fputc('\n', trace);
      std::fflush(trace);
      // Unlike a replay from a file, watching stops at the first difference.
      for (; check < replay.checks.size() && replay.checks[check].frame == next; ++check)
        if (replay.checks[check].hash != stage.form.StateHash()) {
          std::fprintf(stderr, "hoverkin-sim: the watched match differs at frame %zu\n", next);
          return 4;
        }
      // Keeps the link served while a long backlog is played, without waiting. Decoding is left
      // until the backlog is done, so replay does not change under this loop.
      serve(0);
    }
    // The end may be known before its last frames arrive, so both hearing and playing must have
    // reached it. Tested before the failure below, so a link that drops after the last frame does
    // not spoil a finished match.
    if (room->Ended() && room->FramesHeard() >= room->EndFrames() && next >= room->EndFrames()) return 0;
    if (room->State() == net::RoomState::Failed) return fail(room->Message());
    if (stalled()) return fail("the watched match stopped coming");
    serve(20);
    if (const std::string why = take(); !why.empty()) return fail(why);
  }
}

}  // namespace hk::sim
