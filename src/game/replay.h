// A recorded match: what it was played with (map and model files, the names
// and content hashes of its pictures, the values carried over from earlier
// matches), every frame's keys, cheat keys and tick, and state hashes to check
// a replay against. The file format is in docs/REPLAY_FORMAT.md.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/match_core.h"
#include "runtime/fnv1a.h"

namespace hk {

// 2 added who played, the result and the length near the top (a list of
// replays reads only that); 1 is still read.
inline constexpr std::uint16_t kReplayVersion = 2;
// State hashes are stored at least this often, and after the last frame.
inline constexpr std::uint32_t kReplayCheckInterval = 32;

// A replay file is refused unread when it is longer than this. A replay of
// the largest map and models, with every picture a load can read and days of
// frames, stays far below it.
inline constexpr std::uint64_t kMaxReplayFileBytes = 32ull << 20;
// The pictures a load reads besides the textures of the map's blocks: ten
// HUD icons and the cheat icon, the background, the rocket, second rocket,
// bomb and bullet pictures, and the two choppers' sheets.
inline constexpr std::size_t kPicturesBesidesBlocks = 18;
// A picture's name as recorded is far shorter: a model's folder name and a
// dozen characters around it.
inline constexpr std::size_t kMaxPictureName = 512;

// What is wrong with bytes that should be a replay, in a few words; for the
// faults found while its match is loaded, also in Russian.
struct ReplayError : std::runtime_error {
  using std::runtime_error::runtime_error;
  ReplayError(const std::string& english, std::string russian)
      : std::runtime_error(english), russian_(std::move(russian)) {}
  // Empty when the fault has no Russian text.
  const std::string& Russian() const { return russian_; }

 private:
  std::string russian_;
};

struct ReplayPicture {
  std::string name;  // relative to the game folder, as the game writes it ("\Data\Bomb.bmp")
  std::uint64_t hash = 0;
};

struct ReplayFrame {
  std::array<std::uint8_t, 2> keys{};  // players 1 and 2, control bits
  std::uint32_t tick = 0;
  // Where the frame stopped when it was played (-1: it ran to its end).
  std::int32_t stopAfter = -1;
};

// A cheat key pressed after the frame before `frame` and before `frame`.
struct ReplayCheat {
  std::uint32_t frame = 0;
  CheatKey key = CheatKey::Toggle;
};

struct ReplayCheck {
  std::uint32_t frame = 0;  // the hash of the state after this frame
  std::uint64_t hash = 0;
};

// Who played a side of a recorded match.
enum class ReplaySeat : std::uint8_t { Unknown, Person, Computer, OnlineHost, OnlineGuest };
struct ReplayPlayer {
  ReplaySeat seat = ReplaySeat::Unknown;
  std::uint8_t level = 0;  // the computer's: 0 easy, 1 normal, 2 hard
};

struct Replay {
  std::string mapName, leftModel, rightModel;
  // Who played, and both players' wins after the last frame (version 2 on;
  // Unknown and the carried wins in older files).
  std::array<ReplayPlayer, 2> players{};
  std::array<std::uint8_t, 2> finalWins{};
  std::vector<std::uint8_t> mapFile, leftModelFile, rightModelFile;
  std::vector<ReplayPicture> pictures;
  // Values a match takes over from the one before it (the per-player pairs
  // in the core's order, cheat mode), as they stood when it was loaded.
  std::array<std::array<std::int32_t, 2>, 10> pairs{};
  bool cheatMode = false;
  // The state hash right after the load: equal pictures give an equal hash.
  std::uint64_t loadHash = 0;
  std::vector<ReplayFrame> frames;
  std::vector<ReplayCheat> cheats;  // in the order pressed
  std::vector<ReplayCheck> checks;  // by increasing frame
};

std::vector<std::uint8_t> EncodeReplay(const Replay& replay);

// What a list of replays shows of one, read from the start of its file alone.
struct ReplaySummary {
  std::uint16_t version = 0;
  std::string mapName;
  std::array<ReplayPlayer, 2> players{};
  bool resultKnown = false;  // version 2 on
  std::array<std::uint8_t, 2> finalWins{};
  bool lengthKnown = false;
  std::uint32_t frames = 0;
  std::uint32_t lengthMs = 0;  // from the first frame's tick to the last's, plus one step
};
// The summary of the replay whose file starts with these bytes (it may be cut
// anywhere after the part it needs). Throws ReplayError as DecodeReplay does
// for what it reads.
ReplaySummary DecodeReplaySummary(const std::uint8_t* data, std::size_t size);
// The length a summary gives: the frames' ticks, first to last, and one step.
std::uint32_t ReplayLengthMs(const Replay& replay);
// A replay in pieces, for a match watched while it is played: the header
// (everything before the frame operations; its last four bytes the frame
// count as it stood), then the operations of the frames recorded since the
// last piece, each piece ending on a whole frame. EncodeReplay is the header,
// one piece of every frame and the end.
std::vector<std::uint8_t> EncodeReplayHeader(const Replay& replay);
class ReplayFrameEncoder {
 public:
  ReplayFrameEncoder();
  // Appends the operations of frames from the first not yet encoded up to
  // (not including) `end` to `out`.
  void Encode(const Replay& replay, std::size_t end, std::vector<std::uint8_t>& out);
  std::size_t Next() const { return next_; }

 private:
  std::array<std::uint8_t, 2> keys_{};
  std::uint32_t step_;
  std::size_t next_ = 0, check_ = 0, cheat_ = 0;
};
// A header and the operations of `frames` frames as one replay's bytes.
std::vector<std::uint8_t> JoinReplayStream(const std::vector<std::uint8_t>& header,
                                           const std::vector<std::uint8_t>& operations, std::uint32_t frames);
// Throws ReplayError: not a replay, a newer version, cut short, damaged.
Replay DecodeReplay(const std::uint8_t* data, std::size_t size);

// The content hash of a picture file (runtime/fnv1a.h). A file read in
// pieces is hashed by passing each piece the hash of those before it.
inline constexpr std::uint64_t kContentHashStart = Fnv1a::kStart;
std::uint64_t ContentHash(const std::uint8_t* data, std::size_t size, std::uint64_t before = kContentHashStart);

// The most picture names a replay may hold: what a load of its map can read
// (the fixed pictures and one texture per block).
std::size_t PictureLimit(const Replay& replay);

// The values a replay carries over, out of a match and back into one.
void TakeCarriedValues(const MatchCore& match, Replay& replay);
// Throws ReplayError naming the first carried value the match just loaded
// from the replay's map and models could not hold: each is checked as the
// loader checks what it reads (start points and speeds as the files say,
// counts, slots and flags within what the match gives them).
void CheckCarriedValues(const Replay& replay, const MatchCore& loaded);
// Checks them first (see above); nothing is put when one is refused.
void PutCarriedValues(const Replay& replay, MatchCore& match);

}  // namespace hk
