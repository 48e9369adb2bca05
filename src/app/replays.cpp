// Recording every match the window plays, and playing a recorded one back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "app/application.h"
#include "app/replay_files.h"
#include "app/startup_messages.h"
#include "app/tfrmdd.h"
#include "runtime/error_text.h"
#include "runtime/file_path.h"
#include "runtime/input_file.h"
#include "runtime/stale_files.h"
#include "runtime/utf8.h"

namespace hk {
namespace fs = std::filesystem;

namespace {

// The rest of an opened file, at most `most` bytes; false when it could not
// be read or grew past that.
bool ReadOpened(OpenedFile& opened, std::uint64_t most, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(opened.size));
  std::uint8_t chunk[65536];
  while (bytes.size() <= most) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, opened.file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  return !std::ferror(opened.file.get()) && bytes.size() <= most;
}

// The content hash of the rest of an opened file, read piece by piece: a
// large picture costs no memory.
std::optional<std::uint64_t> HashOpened(OpenedFile& opened) {
  std::uint8_t chunk[65536];
  std::uint64_t hash = kContentHashStart;
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, opened.file.get())) > 0;)
    hash = ContentHash(chunk, got, hash);
  if (std::ferror(opened.file.get())) return std::nullopt;
  return hash;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
  OpenedFile opened = OpenInputFile(path, std::numeric_limits<std::uint64_t>::max());
  std::vector<std::uint8_t> bytes;
  if (!opened || !ReadOpened(opened, std::numeric_limits<std::uint64_t>::max(), bytes)) return std::nullopt;
  return bytes;
}

std::vector<std::uint8_t> ReadReplayFile(const std::string& path) {
  // A directory, a pipe or a device is refused before a byte is read, and
  // a file longer than any replay is not read at all.
  OpenedFile opened = OpenInputFile(path, kMaxReplayFileBytes);
  if (!opened)
    throw ReplayError("cannot be read: " + opened.refusal, "файл не читается (" + opened.refusal + ")");
  std::vector<std::uint8_t> bytes;
  if (!ReadOpened(opened, kMaxReplayFileBytes, bytes))
    throw ReplayError("cannot be read: the file could not be read or grew while it was read", "файл не читается");
  return bytes;
}

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* why) {
  const std::string temp = TemporaryNameFor(path);
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    ::unlink(temp.c_str());
    return false;
  };
  // Our process id is in the name, so a file of that name is a dead
  // writer's: it is replaced, never followed if it is a link.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const std::string reason = std::strerror(errno);
    if (why) *why = reason;
    return false;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? std::strerror(errno) : "nothing could be written";
      ::close(fd);
      return fail(reason);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(std::strerror(errno));
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
  return true;
}

std::string TemporaryNameFor(const std::string& path) { return path + ".part-" + std::to_string(::getpid()); }

std::vector<std::string> RemoveStaleReplayTemporaries(const std::string& folder) {
  std::vector<std::string> removed;
  if (folder.empty()) return removed;
  for (const fs::path& p : RemoveStaleTemporaries(folder, ".hkr", ".part-", ".part")) removed.push_back(p.string());
  return removed;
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
  const std::vector<std::uint8_t> bytes = ReadReplayFile(path);
  auto decoded = std::make_shared<Replay>(DecodeReplay(bytes.data(), bytes.size()));
  if (decoded->frames.empty()) throw ReplayError("damaged: no frames");
  CheckPictureNames(*decoded);
  return decoded;
}

std::string KeepReplayFile(const Replay& replay, std::string* error) {
  const std::string folder = ReplayFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Two matches kept in the same second (a partial one and the next, two
  // pages) must not write over each other: the later gets a number.
  const std::string name = ReplayFileName(std::time(nullptr), replay.mapName);
  std::string file = folder + "/" + name;
  std::error_code taken;
  for (int n = 2; n < 100 && fs::symlink_status(file, taken).type() != fs::file_type::not_found; ++n)
    file = folder + "/" + name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".hkr";
  std::string why;
  if (!WriteFileAtomically(file, EncodeReplay(replay), &why)) {
    // A folder that could not be made says more than the file in it.
    if (ec) why = "cannot make the folder " + folder + " (" + ec.message() + ")";
    const std::string message = "Cannot write the replay \"" + file + "\": " + why;
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, message.c_str());
    if (error) *error = message;
    return {};
  }
  PruneReplays(folder, 100);
  return file;
}

void TfrmDD::BeginRecording(const std::set<std::string>& pictures) {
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
    OpenedFile opened = OpenInputFile(HostPath(path), std::numeric_limits<std::uint64_t>::max());
    const std::optional<std::uint64_t> hash = opened ? HashOpened(opened) : std::nullopt;
    ReplayPicture p;
    p.name = name;
    p.hash = hash.value_or(0);
    replay->pictures.push_back(std::move(p));
  }
  TakeCarriedValues(*this, *replay);
  replay->loadHash = StateHash();
  // Who plays: online the host is player 1 (both peers record the same
  // bytes, so neither's own address is kept); otherwise a person unless the
  // computer was seated.
  for (int p = 1; p <= 2; ++p) {
    ReplayPlayer& who = replay->players[static_cast<std::size_t>(p - 1)];
    who.seat = online ? (p == 1 ? ReplaySeat::OnlineHost : ReplaySeat::OnlineGuest) : ReplaySeat::Person;
    if (online) continue;
    std::vector<ai::ComputerChoice> seated = ComputerPlayers();
    seated.insert(seated.end(), outsideComputers.begin(), outsideComputers.end());
    for (const ai::ComputerChoice& c : seated)
      if (c.player == p) {
        who.seat = ReplaySeat::Computer;
        who.level = static_cast<std::uint8_t>(c.level);
      }
  }
  replay->finalWins = {Wins[1], Wins[2]};
  recording_ = std::move(replay);
}

void TfrmDD::RecordFrame(const FrameResult& frame) {
  Replay& r = *recording_;
  r.frames.push_back(ReplayFrame{FrameKeys, FrameTick, frame.stoppedAt});
  r.finalWins = {Wins[1], Wins[2]};
  recordedHash_ = StateHash();
  if (r.frames.size() % kReplayCheckInterval == 0)
    r.checks.push_back({static_cast<std::uint32_t>(r.frames.size() - 1), recordedHash_});
}

void TfrmDD::RecordOnlineFrame(const FrameInput& input, const FrameResult& frame, std::uint64_t hash) {
  if (!recording_) return;
  Replay& r = *recording_;
  r.frames.push_back(ReplayFrame{input.keys, input.tick, frame.stoppedAt});
  // Wins change only in the frame that ends the match, which both peers
  // record last: the same bytes on both.
  r.finalWins = {Wins[1], Wins[2]};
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

namespace {

// The last frame's check, and no keys after the last frame (they changed
// nothing a replay shows).
void FinishReplay(Replay& r, std::uint64_t lastHash) {
  const auto last = static_cast<std::uint32_t>(r.frames.size() - 1);
  if (r.checks.empty() || r.checks.back().frame != last) r.checks.push_back({last, lastHash});
  while (!r.cheats.empty() && r.cheats.back().frame > last) r.cheats.pop_back();
}

}  // namespace

void TfrmDD::EndRecording() {
  if (!recording_) return;
  std::unique_ptr<Replay> r = std::move(recording_);
  if (r->frames.empty()) return;
  FinishReplay(*r, recordedHash_);
  if (MatchRecorded) MatchRecorded(*r);
}

std::unique_ptr<Replay> TfrmDD::RecordingSoFar() const {
  if (!recording_ || recording_->frames.empty()) return nullptr;
  auto r = std::make_unique<Replay>(*recording_);
  FinishReplay(*r, recordedHash_);
  return r;
}

namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

void WriteOrThrow(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw ReplayError("cannot write " + path, "не удаётся записать " + path);
}

// A name from a replay as a message quotes it: cut short, every control
// character and broken byte a '?'.
std::string Shown(const std::string& name) { return Printable(name, 80); }

// The first few names of a list, then how many more there are.
std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 5;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) list += (i ? ", " : "") + Shown(names[i]);
  if (names.size() > kNamed) list += " and " + std::to_string(names.size() - kNamed) + " more";
  return list;
}

// Why a picture name is refused, in both languages.
struct NameFault {
  std::string english, russian;
  bool empty() const { return english.empty(); }
};

[[noreturn]] void RefusePicture(const std::string& name, const NameFault& why) {
  throw ReplayError("damaged: the picture name \"" + Shown(name) + "\" " + why.english,
                    "файл повреждён: картинка «" + Shown(name) + "» " + why.russian);
}

NameFault NoPictureFile(const std::string& refusal) {
  return {"names no picture file: " + refusal, "не файл картинки (" + refusal + ")"};
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Why a recorded picture name cannot be one the game wrote, or empty. The
// game writes a path below its folder, parts after backslashes, of a
// picture the loader reads (a bitmap or the background's JPEG).
NameFault PictureNameFault(const std::string& name) {
  const std::string most = std::to_string(kMaxPictureName);
  if (name.size() > kMaxPictureName) return {"is longer than " + most + " bytes", "длиннее " + most + " байт"};
  if (name.empty() || name[0] != '\\')
    return {"does not start below the game folder", "не начинается в папке игры"};
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return {"holds a control character", "содержит управляющий символ"};
    if (c == '/' || c == ':') return {"holds a '/' or ':'", "содержит «/» или «:»"};
  }
  for (std::size_t at = 1; at <= name.size();) {
    const std::size_t end = std::min(name.find('\\', at), name.size());
    const std::string part = name.substr(at, end - at);
    if (part.empty() || part == "." || part == "..")
      return {"leaves or skips a folder", "выходит из папки или пропускает её"};
    at = end + 1;
  }
  const std::string lower = Lower(name);
  const auto endsWith = [&](const char* ext) {
    const std::size_t n = std::strlen(ext);
    return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
  };
  if (!endsWith(".bmp") && !endsWith(".jpg"))
    return {"is not of a picture (.bmp or .jpg)", "не картинка (.bmp или .jpg)"};
  return {};
}

// Refuses a replay whose pictures the game could not have recorded: more
// than a load of its map reads, a name given twice, a name that is no path
// of a picture below the game folder. Names the first bad one.
void CheckNames(const Replay& replay) {
  const std::size_t limit = PictureLimit(replay);
  if (replay.pictures.size() > limit)
    throw ReplayError("damaged: " + std::to_string(replay.pictures.size()) + " pictures, but a load of its map reads at most " +
                          std::to_string(limit),
                      "файл повреждён: картинок " + std::to_string(replay.pictures.size()) +
                          ", а загрузка его карты читает не больше " + std::to_string(limit));
  std::vector<std::string> seen;
  seen.reserve(replay.pictures.size());
  for (const ReplayPicture& p : replay.pictures) {
    if (const NameFault fault = PictureNameFault(p.name); !fault.empty()) RefusePicture(p.name, fault);
    seen.push_back(Lower(p.name));  // the game folder's names are found whatever their case
  }
  std::vector<std::size_t> order(seen.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return seen[a] < seen[b]; });
  std::size_t first = order.size();
  for (std::size_t i = 1; i < order.size(); ++i)
    if (seen[order[i]] == seen[order[i - 1]]) first = std::min(first, order[i]);
  if (first < order.size()) RefusePicture(replay.pictures[first].name, {"is given twice", "названа дважды"});
}

// A picture of a replay opened below `root`: only a regular file, opened
// without waiting for a pipe. The name itself never leaves the folder (its
// parts were checked); a link the player put in their own game folder is
// the player's layout (a data tree linked in, as the window tests and
// installs do) and is followed like the folder itself.
struct OpenedPicture {
  OpenedFile opened;
  bool missing = false;
  std::string refusal;  // with neither: opened
};

OpenedPicture OpenPicture(const std::string& root, const std::string& name) {
  OpenedPicture result;
  const std::string host = HostPath(root + name);
  result.opened = OpenInputFile(host, std::numeric_limits<std::uint64_t>::max());
  if (!result.opened) {
    result.missing = result.opened.missing;
    if (!result.missing) result.refusal = result.opened.refusal;
  }
  return result;
}

struct PictureFile {
  enum State { Read, Missing, Refused } state = Missing;
  std::uint64_t hash = 0;
  std::string refusal;
};

PictureFile ReadPicture(const std::string& root, const std::string& name) {
  PictureFile file;
  OpenedPicture picture = OpenPicture(root, name);
  if (picture.missing) return file;
  if (!picture.opened) {
    file.state = PictureFile::Refused;
    file.refusal = picture.refusal;
    return file;
  }
  const std::optional<std::uint64_t> hash = HashOpened(picture.opened);
  if (!hash) {
    file.state = PictureFile::Refused;
    file.refusal = "cannot be read";
    return file;
  }
  file.state = PictureFile::Read;
  file.hash = *hash;
  return file;
}

// The pictures of one folder, read as above; a name whose folder does not
// list it is missing without a look of its own, so that thousands of names
// of a damaged replay cost one listing of each folder they name.
class PictureFolder {
 public:
  explicit PictureFolder(std::string root) : root_(std::move(root)) {}

  PictureFile Read(const std::string& name) {
    const std::size_t cut = name.rfind('\\');
    const std::string folder = name.substr(0, cut);
    auto [at, fresh] = listed_.try_emplace(folder);
    if (fresh) {
      std::error_code ec;
      for (fs::directory_iterator it(HostPath(root_ + folder), ec), end; !ec && it != end; it.increment(ec))
        at->second.insert(it->path().filename().string());
    }
    if (!at->second.count(name.substr(cut + 1))) return {};
    return ReadPicture(root_, name);
  }

 private:
  std::string root_;
  std::map<std::string, std::set<std::string>> listed_;
};

// A chopper's sheet into the work folder, read as a picture of the replay.
void CopyPicture(const std::string& root, const std::string& name, const std::string& to) {
  OpenedPicture picture = OpenPicture(root, name);
  if (picture.missing) {
    const std::string shown = Shown(name);
    throw ReplayError("picture missing from the game folder: " + shown, "в папке игры нет картинки " + shown);
  }
  if (!picture.opened) RefusePicture(name, NoPictureFile(picture.refusal));
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  char chunk[65536];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, picture.opened.file.get())) > 0;)
    out.write(chunk, static_cast<std::streamsize>(got));
  if (std::ferror(picture.opened.file.get()) || !out) throw ReplayError("cannot write " + to, "не удаётся записать " + to);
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

void CheckPictureNames(const Replay& replay) { CheckNames(replay); }

std::string DifferingPictures(const std::vector<std::string>& names) {
  return std::string(names.size() == 1 ? "the picture " : "the pictures ") + NameList(names) +
         (names.size() == 1 ? " differs from the recorded one" : " differ from the recorded ones");
}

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
    // A set holds all of the match's own pictures (map, models and theirs);
    // only those the game folder lacks are looked for here, each read once.
    PictureFolder folder(dir);
    const bool whole = std::all_of(replay.pictures.begin(), replay.pictures.end(), [&](const ReplayPicture& p) {
      const PictureFile file = folder.Read(p.name);
      return file.state == PictureFile::Read && file.hash == p.hash;
    });
    if (whole) return dir;
  }
  return {};
}

std::vector<std::string> TfrmDD::LoadReplayMatch(const Replay& replay, const std::string& workDir) {
  if (!PlainName(replay.mapName) || !PlainName(replay.leftModel) || !PlainName(replay.rightModel))
    throw ReplayError("damaged: a map or model name", "файл повреждён: имя карты или модели");
  // Every name is looked at before any file is opened.
  CheckPictureNames(replay);
  std::vector<std::string> missing, differing;
  Replay elsewhere;  // the pictures a received set may hold instead
  PictureFolder game(GameDir);
  for (const ReplayPicture& p : replay.pictures) {
    const PictureFile file = game.Read(p.name);
    if (file.state == PictureFile::Refused) RefusePicture(p.name, NoPictureFile(file.refusal));
    if (file.state == PictureFile::Read && file.hash == p.hash) continue;
    (file.state == PictureFile::Missing ? missing : differing).push_back(p.name);
    elsewhere.pictures.push_back(p);
  }
  // A match played online from a set the host sent: its own pictures lie in
  // that set's folder, where the match then loads them from.
  const std::string setDir = elsewhere.pictures.empty() ? std::string() : SetHoldingPictures(elsewhere);
  const SetFolder set(*this, setDir);
  if (!setDir.empty()) missing.clear(), differing.clear();
  if (!missing.empty()) {
    const std::string list = NameList(missing);
    throw ReplayError("pictures missing from the game folder: " + list, "в папке игры нет картинок: " + list);
  }

  std::error_code ec;
  fs::create_directories(workDir + "/L", ec);
  fs::create_directories(workDir + "/R", ec);
  WriteOrThrow(workDir + "/Map.hmf", replay.mapFile);
  WriteOrThrow(workDir + "/L/Model.mdl", replay.leftModelFile);
  WriteOrThrow(workDir + "/R/Model.mdl", replay.rightModelFile);
  for (const auto& [side, model, folder] : {std::tuple{"L", &replay.leftModel, "PLeft"},
                                            std::tuple{"R", &replay.rightModel, "PRight"}}) {
    const std::string name = std::string("\\Models\\") + folder + "\\" + *model + "\\Model.bmp";
    CopyPicture(MatchDir(), name, workDir + "/" + side + "/Model.bmp");
  }

  MapName = replay.mapName;
  LeftModelName = replay.leftModel;
  RightModelName = replay.rightModel;
  try {
    LoadLevel(workDir + "\\L\\", workDir + "\\R\\", workDir + "\\Map.hmf");
  } catch (const std::exception& e) {
    // On one line, as the runner's refusals are: a model's line may be quoted.
    std::string why = ExceptionText(e);
    for (char& c : why)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    throw ReplayError("the map does not load: " + why, "карта не загружается: " + RussianMessage(why));
  } catch (const FatalExit&) {
    throw ReplayError("the map does not load", "карта не загружается");
  }
  PutCarriedValues(replay, *this);
  return differing;
}

FrameResult TfrmDD::PlayReplayFrame(const Replay& replay, std::size_t index, bool draw, bool show) {
  const ReplayFrame& f = replay.frames[index];
  // The cheat keys pressed before this frame: the list is in frame order.
  const auto first = std::lower_bound(replay.cheats.begin(), replay.cheats.end(), index,
                                      [](const ReplayCheat& c, std::size_t i) { return c.frame < i; });
  for (auto c = first; c != replay.cheats.end() && c->frame == index; ++c) PressCheatKey(c->key);
  FrameTick = f.tick;
  LastFrameTick = f.tick;
  const MatchPage target = Page();
  const bool page = draw && Succeeded(ClearMatchPage(target));
  FrameInput in;
  in.keys = f.keys;
  in.tick = f.tick;
  in.stopAfter = f.stopAfter;
  const FrameResult r = Step(in, page ? &target : nullptr);
  if (page && show) FlipPages();
  return r;
}

void TfrmDD::StartReplay() {
  Replaying = true;
  try {
    const std::vector<std::string> differing = LoadReplayMatch(*PendingReplay, ReplayWorkDir);
    if (!differing.empty())
      std::fprintf(stderr, "%s: %s: %s\n", kApplicationTitle, ReplayName.c_str(), DifferingPictures(differing).c_str());
  } catch (const ReplayError& e) {
    ReplayFailed = true;
    const std::string message = ReplayName + ": " + e.what();
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, message.c_str());
    const std::string russian = e.Russian().empty() ? std::string("файл повреждён (") + e.what() + ")" : e.Russian();
    const Language lang = Lang();
    const std::string why = lang == Language::English ? std::string(e.what()) : russian;
    platform.ShowErrorBox(kApplicationTitle,
                          presentation.modern ? Say(lang, Txt::ReplayUnplayable, {ReplayName, why}) : message);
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
