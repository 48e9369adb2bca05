// Recording every match the window plays, and playing a recorded one back.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/tfrmdd.h"
#include "runtime/file_path.h"
#include "runtime/error_text.h"
#include "runtime/utf8.h"

namespace hk {
namespace fs = std::filesystem;

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string ReplayFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/hoverkin/replays";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/hoverkin/replays";
  return {};
}

std::string ReplayFileName(std::time_t when, const std::string& mapName) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  std::string map;
  for (char c : mapName) map += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  return std::string(stamp) + "_" + map + ".hkr";
}

void PruneReplays(const std::string& folder, std::size_t keep) {
  std::error_code ec;
  std::vector<fs::path> replays;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".hkr") replays.push_back(e.path());
  if (replays.size() <= keep) return;
  std::sort(replays.begin(), replays.end());
  for (std::size_t i = 0; i + keep < replays.size(); ++i) fs::remove(replays[i], ec);
}

std::shared_ptr<const Replay> ReadReplayToPlay(const std::string& path) {
  const auto bytes = ReadFileBytes(path);
  if (!bytes) throw ReplayError("cannot be read");
  auto decoded = std::make_shared<Replay>(DecodeReplay(bytes->data(), bytes->size()));
  if (decoded->frames.empty()) throw ReplayError("damaged: no frames");
  return decoded;
}

std::string KeepReplayFile(const Replay& replay) {
  const std::string folder = ReplayFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string file = folder + "/" + ReplayFileName(std::time(nullptr), replay.mapName);
  if (!WriteFileAtomically(file, EncodeReplay(replay))) {
    std::fprintf(stderr, "%s: cannot write the replay %s\n", kApplicationTitle, file.c_str());
    return {};
  }
  PruneReplays(folder, 100);
  return file;
}

void TfrmDD::BeginRecording(const std::vector<std::string>& pictures) {
  auto replay = std::make_unique<Replay>();
  replay->mapName = MapName;
  replay->leftModel = LeftModelName;
  replay->rightModel = RightModelName;
  auto map = ReadFileBytes(HostPath(MapPath()));
  auto left = ReadFileBytes(HostPath(LeftModelDir() + "Model.mdl"));
  auto right = ReadFileBytes(HostPath(RightModelDir() + "Model.mdl"));
  // The files the match was just loaded from have gone: nothing to record.
  if (!map || !left || !right) return;
  replay->mapFile = std::move(*map);
  replay->leftModelFile = std::move(*left);
  replay->rightModelFile = std::move(*right);
  // Named as in the game folder, also when an online match took them from
  // the cache, and in that order: both peers record the same names.
  std::vector<std::pair<std::string, std::string>> names;   // recorded name, path
  const std::string matchDir = MatchDir();
  for (const std::string& path : pictures) {
    const std::string& dir = path.compare(0, matchDir.size(), matchDir) == 0 ? matchDir : GameDir;
    names.emplace_back(path.compare(0, dir.size(), dir) == 0 ? path.substr(dir.size()) : path, path);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const auto& [name, path] : names) {
    const auto bytes = ReadFileBytes(HostPath(path));
    ReplayPicture p;
    p.name = name;
    p.hash = bytes ? ContentHash(bytes->data(), bytes->size()) : 0;
    replay->pictures.push_back(std::move(p));
  }
  TakeCarriedValues(*this, *replay);
  replay->loadHash = StateHash();
  recording_ = std::move(replay);
}

void TfrmDD::RecordFrame(const FrameResult& frame) {
  Replay& r = *recording_;
  r.frames.push_back(ReplayFrame{FrameKeys, FrameTick, frame.stoppedAt});
  recordedHash_ = StateHash();
  if (r.frames.size() % kReplayCheckInterval == 0)
    r.checks.push_back({static_cast<std::uint32_t>(r.frames.size() - 1), recordedHash_});
}

void TfrmDD::RecordOnlineFrame(const FrameInput& input, const FrameResult& frame, std::uint64_t hash) {
  if (!recording_) return;
  Replay& r = *recording_;
  r.frames.push_back(ReplayFrame{input.keys, input.tick, frame.stoppedAt});
  recordedHash_ = hash;
  if (r.frames.size() % kReplayCheckInterval == 0)
    r.checks.push_back({static_cast<std::uint32_t>(r.frames.size() - 1), recordedHash_});
}

void TfrmDD::CutRecording(std::size_t frames, std::uint64_t lastHash) {
  if (!recording_ || recording_->frames.size() <= frames) return;
  Replay& r = *recording_;
  r.frames.resize(frames);
  while (!r.checks.empty() && r.checks.back().frame >= frames) r.checks.pop_back();
  recordedHash_ = lastHash;
}

void TfrmDD::RecordCheatKey(CheatKey key) {
  if (recording_) recording_->cheats.push_back({static_cast<std::uint32_t>(recording_->frames.size()), key});
  PressCheatKey(key);
}

void TfrmDD::EndRecording() {
  if (!recording_) return;
  std::unique_ptr<Replay> r = std::move(recording_);
  if (r->frames.empty()) return;
  const auto last = static_cast<std::uint32_t>(r->frames.size() - 1);
  if (r->checks.empty() || r->checks.back().frame != last) r->checks.push_back({last, recordedHash_});
  // Keys pressed after the last frame changed nothing a replay shows.
  while (!r->cheats.empty() && r->cheats.back().frame > last) r->cheats.pop_back();
  if (MatchRecorded) MatchRecorded(*r);
}

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

void WriteOrThrow(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw ReplayError("cannot write " + path);
}

// The match's folder for as long as it lives (the game folder when empty).
class SetFolder {
 public:
  SetFolder(TfrmDD& form, const std::string& dir) : form_(form), before_(form.ContentDir), set_(!dir.empty()) {
    if (set_) form.UseContentDir(dir);
  }
  ~SetFolder() {
    if (set_) form_.UseContentDir(before_);
  }
  SetFolder(const SetFolder&) = delete;
  SetFolder& operator=(const SetFolder&) = delete;

 private:
  TfrmDD& form_;
  std::string before_;
  bool set_;
};

}  // namespace

std::string TfrmDD::SetHoldingPictures(const Replay& replay) const {
  if (ReplaySetsRoot.empty()) return {};
  std::error_code ec;
  std::vector<fs::path> sets;
  for (fs::directory_iterator it(ReplaySetsRoot, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) sets.push_back(it->path());
  // The same order whatever the file system lists.
  std::sort(sets.begin(), sets.end());
  for (const fs::path& set : sets) {
    const std::string dir = set.string();
    const GameFolderScope scope(dir);
    // Each picture as recorded: from the game folder, or this set for the
    // match's own (a set holds all of them: map, models and their pictures).
    const bool whole = std::all_of(replay.pictures.begin(), replay.pictures.end(), [&](const ReplayPicture& p) {
      for (const std::string& root : {GameDir, dir}) {
        const auto bytes = ReadFileBytes(HostPath(root + p.name));
        if (bytes && ContentHash(bytes->data(), bytes->size()) == p.hash) return true;
      }
      return false;
    });
    if (whole) return dir;
  }
  return {};
}

std::vector<std::string> TfrmDD::LoadReplayMatch(const Replay& replay, const std::string& workDir) {
  if (!PlainName(replay.mapName) || !PlainName(replay.leftModel) || !PlainName(replay.rightModel))
    throw ReplayError("damaged: a map or model name");
  std::vector<std::string> missing, differing;
  for (const ReplayPicture& p : replay.pictures) {
    const auto bytes = ReadFileBytes(HostPath(GameDir + p.name));
    if (!bytes)
      missing.push_back(p.name);
    else if (ContentHash(bytes->data(), bytes->size()) != p.hash)
      differing.push_back(p.name);
  }
  // A match played online from a set the host sent: its own pictures lie in
  // that set's folder, where the match then loads them from.
  const std::string setDir = missing.empty() && differing.empty() ? std::string() : SetHoldingPictures(replay);
  const SetFolder set(*this, setDir);
  if (!setDir.empty()) missing.clear(), differing.clear();
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + Printable(m);
    throw ReplayError("pictures missing from the game folder: " + list);
  }

  std::error_code ec;
  fs::create_directories(workDir + "/L", ec);
  fs::create_directories(workDir + "/R", ec);
  WriteOrThrow(workDir + "/Map.hmf", replay.mapFile);
  WriteOrThrow(workDir + "/L/Model.mdl", replay.leftModelFile);
  WriteOrThrow(workDir + "/R/Model.mdl", replay.rightModelFile);
  for (const auto& [side, model, folder] : {std::tuple{"L", &replay.leftModel, "PLeft"},
                                            std::tuple{"R", &replay.rightModel, "PRight"}}) {
    const std::string from = HostPath(MatchDir() + "\\Models\\" + folder + "\\" + *model + "\\Model.bmp");
    fs::copy_file(from, workDir + "/" + side + "/Model.bmp", fs::copy_options::overwrite_existing, ec);
    if (ec) throw ReplayError("picture missing from the game folder: " + Printable(from, kQuotedPathChars));
  }

  MapName = replay.mapName;
  LeftModelName = replay.leftModel;
  RightModelName = replay.rightModel;
  try {
    LoadLevel(workDir + "\\L\\", workDir + "\\R\\", workDir + "\\Map.hmf");
  } catch (const std::exception& e) {
    throw ReplayError(std::string("the map does not load: ") + ExceptionText(e));
  } catch (const FatalExit&) {
    throw ReplayError("the map does not load");
  }
  PutCarriedValues(replay, *this);
  return differing;
}

FrameResult TfrmDD::PlayReplayFrame(const Replay& replay, std::size_t index) {
  const ReplayFrame& f = replay.frames[index];
  // The cheat keys pressed before this frame: the list is in frame order.
  const auto first = std::lower_bound(replay.cheats.begin(), replay.cheats.end(), index,
                                      [](const ReplayCheat& c, std::size_t i) { return c.frame < i; });
  for (auto c = first; c != replay.cheats.end() && c->frame == index; ++c) PressCheatKey(c->key);
  FrameTick = f.tick;
  LastFrameTick = f.tick;
  const bool page = Succeeded(ClearBackBuffer(0, 0, 0));
  const MatchPage target = Page();
  FrameInput in;
  in.keys = f.keys;
  in.tick = f.tick;
  in.stopAfter = f.stopAfter;
  const FrameResult r = Step(in, page ? &target : nullptr);
  if (page) FlipPages();
  return r;
}

void TfrmDD::StartReplay() {
  Replaying = true;
  try {
    for (const std::string& name : LoadReplayMatch(*PendingReplay, ReplayWorkDir))
      std::fprintf(stderr, "%s: %s: the picture %s differs from the recorded one\n", kApplicationTitle,
                   ReplayName.c_str(), name.c_str());
  } catch (const ReplayError& e) {
    ReplayFailed = true;
    const std::string message = ReplayName + ": " + e.what();
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, message.c_str());
    platform.ShowErrorBox(kApplicationTitle, message);
    Close();
    return;
  }
  PlayRandomTrack();
  replayLast_ = GetTickCount();
}

void TfrmDD::ReplayIdle() {
  const std::uint32_t now = GetTickCount();
  const std::uint32_t elapsed = now - replayLast_;
  replayLast_ = now;
  const std::vector<ReplayFrame>& frames = PendingReplay->frames;
  if (replayPaused_ || replayFrame_ >= frames.size()) return;
  replayClock_ += static_cast<std::uint64_t>(elapsed) * static_cast<std::uint64_t>(replaySpeed_);
  // The frames that are due, as many as the speed asks for; a slow machine
  // falls behind rather than skipping frames.
  for (int n = 0; n < 2 * replaySpeed_ && replayFrame_ < frames.size(); ++n) {
    if (frames[replayFrame_].tick - frames[0].tick > replayClock_) break;
    PlayReplayFrame(*PendingReplay, replayFrame_);
    ++replayFrame_;
  }
  if (replayFrame_ < frames.size()) {
    // Behind by more than a second: the clock waits for the frames instead
    // of running ahead without end.
    const std::uint64_t due = frames[replayFrame_].tick - frames[0].tick;
    if (replayClock_ > due + 1000) replayClock_ = due;
  }
  // The main loop waits for the next frame from here.
  LastFrameTick = now;
  if (replayFrame_ == frames.size() && !replayEnded_) {
    replayEnded_ = true;
    std::fprintf(stderr, "%s: %s: replay ended after %zu frames\n", kApplicationTitle, ReplayName.c_str(),
                 frames.size());
  }
}

void TfrmDD::ReplayKey(std::uint16_t key) {
  if (key == VK_ESCAPE) {
    Close();
  } else if (key == VK_SPACE) {
    replayPaused_ = !replayPaused_;
  } else if (key == VK_RIGHT) {
    replaySpeed_ = std::min(8, replaySpeed_ * 2);
  } else if (key == VK_LEFT) {
    replaySpeed_ = std::max(1, replaySpeed_ / 2);
  }
}

}  // namespace hk
