// Replay files: a little-endian header, then the frames as a stream of small
// operations in which a run of unchanged frames costs one byte.
#include "game/replay.h"

#include <algorithm>
#include <cstring>

#include "game/frame_gate.h"
#include "game/match_files.h"
#include "runtime/byte_stream.h"

namespace hk {
namespace {

// Turns a Replay into bytes and back, and checks that the values it carries over fit the match
// loaded from its files. EncodeReplay appends through a Writer, and DecodeReplay walks the same
// layout with a Reader that throws ReplayError rather than run past the end, so the field order of
// the two must change together. Both sides of the frame stream start from the same state, no keys
// held and a step of 31, and a change is written as an operation ahead of the frames it affects.
// CheckCarriedValues needs a match already loaded from the replay's map and models, because it
// compares against what that match holds.
constexpr char kMagic[8] = {'H', 'K', 'R', 'E', 'P', 'L', 'A', 'Y'};

// Frame stream operations.
constexpr std::uint8_t kRunMax = 0x7F;  // 0x00..0x7F: that many frames + 1, as the last ones
constexpr std::uint8_t kOpKeys1 = 0x80, kOpKeys2 = 0x81, kOpKeysBoth = 0x82, kOpStep = 0x83, kOpCheat = 0x84,
                       kOpStop = 0x85, kOpLongRun = 0x86, kOpHash = 0x87, kOpEnd = 0x88;
constexpr std::uint8_t kOpShortStep = 0x90;  // 0x90..0x9F: tick step 23..38
constexpr std::uint32_t kShortStepBase = 23;
// The tick step a stream starts with: the classic gate's shortest period.
constexpr std::uint32_t kDefaultStep = kFramePeriodMs;

// Limits that keep a damaged file from asking for absurd amounts of memory.
constexpr std::size_t kMaxName = 4096;
constexpr std::size_t kMaxPictures = kPicturesBesidesBlocks + MaxBlockCount;  // what the largest map's load reads
constexpr std::uint32_t kMaxFrames = 1u << 23;  // three days of frames

// The shared byte stream (runtime/byte_stream.h) with the replay's counted
// fields: names with a 2-byte count, files with a 4-byte one.
class Writer : public ByteWriter {
 public:
  void Str(const std::string& s) { Counted(s, 2); }
  void Blob(const std::vector<std::uint8_t>& b) { Counted(b, 4); }
};

// The shared reader, its first fault turned into the ReplayError its callers
// catch as soon as it happens, so nothing read after a fault is used.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : in_(data, size) {}
  std::size_t Left() const { return in_.Left(); }
  std::uint8_t U8() { return Checked(in_.U8()); }
  std::uint64_t Le(int bytes) { return Checked(in_.Le(bytes)); }
  std::uint32_t Var32() { return Checked(in_.Var32(), "damaged: a number out of range"); }
  std::string Str() { return Checked(in_.CountedText(2, kMaxName), "damaged: a name too long"); }
  std::vector<std::uint8_t> Blob(std::uint64_t most, const char* what) {
    const std::size_t n = static_cast<std::size_t>(Checked(in_.Le(4)));
    if (n > most) throw ReplayError(std::string("damaged: a ") + what + " longer than any the game reads");
    const std::uint8_t* p = Checked(in_.Raw(n));
    return std::vector<std::uint8_t>(p, p + n);
  }

 private:
  template <class T>
  T Checked(T value, const char* badValue = "damaged") {
    switch (in_.fault()) {
      case ByteFault::None:
        return value;
      case ByteFault::TooShort:
        throw ReplayError("cut short");
      case ByteFault::TooLong:
      case ByteFault::BadValue:
        break;
    }
    throw ReplayError(badValue);
  }
  ByteReader in_;
};

}  // namespace

std::uint64_t ContentHash(const std::uint8_t* data, std::size_t size, std::uint64_t before) {
  return Fnv1a(before).Add(data, size).Value();
}

std::vector<std::uint8_t> EncodeReplayHeader(const Replay& r) {
  Writer w;
  for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
  w.Le(kReplayVersion, 2);
  w.Le(0, 2);  // flags, none yet
  w.Le(r.frames.empty() ? 0 : r.frames[0].tick, 4);
  w.U8(r.cheatMode ? 1 : 0);
  for (const auto& pair : r.pairs)
    for (std::int32_t v : pair) w.Le(static_cast<std::uint32_t>(v), 4);
  w.Le(r.loadHash, 8);
  w.Str(r.mapName);
  w.Str(r.leftModel);
  w.Str(r.rightModel);
  // Version 2: what a list of replays shows, before anything long.
  for (const ReplayPlayer& p : r.players) {
    w.U8(static_cast<std::uint8_t>(p.seat));
    w.U8(p.level);
  }
  for (std::uint8_t wins : r.finalWins) w.U8(wins);
  w.Le(r.frames.size(), 4);
  w.Le(ReplayLengthMs(r), 4);
  w.Blob(r.mapFile);
  w.Blob(r.leftModelFile);
  w.Blob(r.rightModelFile);
  w.Le(r.pictures.size(), 4);
  for (const ReplayPicture& p : r.pictures) {
    w.Str(p.name);
    w.Le(p.hash, 8);
  }
  w.Le(r.frames.size(), 4);
  return w.Take();
}

ReplayFrameEncoder::ReplayFrameEncoder() : step_(kDefaultStep) {}

void ReplayFrameEncoder::Encode(const Replay& r, std::size_t end, std::vector<std::uint8_t>& out) {
  Writer w;
  std::uint32_t run = 0;
  auto flush = [&] {
    while (run > 0) {
      if (run > kRunMax + 1u) {
        w.U8(kOpLongRun);
        w.Var(run);
        run = 0;
      } else {
        w.U8(static_cast<std::uint8_t>(run - 1));
        run = 0;
      }
    }
  };
  end = std::min(end, r.frames.size());
  for (std::size_t i = next_; i < end; ++i) {
    const ReplayFrame& f = r.frames[i];
    const std::uint32_t s = i == 0 ? step_ : f.tick - r.frames[i - 1].tick;
    const bool keysChange = f.keys != keys_;
    const bool cheats = cheat_ < r.cheats.size() && r.cheats[cheat_].frame <= i;
    if (keysChange || s != step_ || cheats || f.stopAfter >= 0) flush();
    if (keysChange) {
      if (f.keys[0] != keys_[0] && f.keys[1] != keys_[1]) {
        w.U8(kOpKeysBoth);
        w.U8(f.keys[0]);
        w.U8(f.keys[1]);
      } else {
        w.U8(f.keys[0] != keys_[0] ? kOpKeys1 : kOpKeys2);
        w.U8(f.keys[0] != keys_[0] ? f.keys[0] : f.keys[1]);
      }
      keys_ = f.keys;
    }
    if (s != step_) {
      if (s >= kShortStepBase && s < kShortStepBase + 16) {
        w.U8(static_cast<std::uint8_t>(kOpShortStep + (s - kShortStepBase)));
      } else {
        w.U8(kOpStep);
        w.Var(s);
      }
      step_ = s;
    }
    for (; cheat_ < r.cheats.size() && r.cheats[cheat_].frame <= i; ++cheat_) {
      w.U8(kOpCheat);
      w.U8(static_cast<std::uint8_t>(r.cheats[cheat_].key));
    }
    if (f.stopAfter >= 0) {
      w.U8(kOpStop);
      w.Var(static_cast<std::uint32_t>(f.stopAfter));
    }
    ++run;
    while (check_ < r.checks.size() && r.checks[check_].frame < i) ++check_;  // out of order: dropped
    if (check_ < r.checks.size() && r.checks[check_].frame == i) {
      flush();
      w.U8(kOpHash);
      w.Le(r.checks[check_].hash, 8);
      ++check_;
    }
  }
  flush();
  next_ = std::max(next_, end);
  const std::vector<std::uint8_t> bytes = w.Take();
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> EncodeReplay(const Replay& r) {
  std::vector<std::uint8_t> out = EncodeReplayHeader(r);
  ReplayFrameEncoder frames;
  frames.Encode(r, r.frames.size(), out);
  out.push_back(kOpEnd);
  return out;
}


namespace {

// The header up to the long parts (the map and model files), as both the
// whole replay and its summary read it; the version 2 fields are left at
// their defaults in older files.
struct HeaderStart {
  std::uint16_t version = 0;
  std::uint32_t firstTick = 0;
  std::uint32_t frames = 0, lengthMs = 0;
};

HeaderStart ReadHeaderStart(Reader& in, const std::uint8_t* data, std::size_t size, Replay& r) {
  if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) throw ReplayError("not a replay");
  in.Le(sizeof kMagic);
  HeaderStart h;
  h.version = static_cast<std::uint16_t>(in.Le(2));
  if (h.version > kReplayVersion)
    throw ReplayError("made by a newer version of the game (replay version " + std::to_string(h.version) + ")");
  if (h.version == 0) throw ReplayError("damaged: version 0");
  in.Le(2);
  h.firstTick = static_cast<std::uint32_t>(in.Le(4));
  const std::uint8_t cheat = in.U8();
  if (cheat > 1) throw ReplayError("damaged: cheat mode");
  r.cheatMode = cheat != 0;
  for (auto& pair : r.pairs)
    for (std::int32_t& v : pair) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.Le(4)));
  r.loadHash = in.Le(8);
  r.mapName = in.Str();
  r.leftModel = in.Str();
  r.rightModel = in.Str();
  // Before version 2 the wins after the match were not kept: the carried
  // ones stand in (the result is then not shown).
  for (std::size_t p = 0; p < 2; ++p) r.finalWins[p] = static_cast<std::uint8_t>(r.pairs[1][p]);
  if (h.version >= 2) {
    for (ReplayPlayer& p : r.players) {
      const std::uint8_t seat = in.U8();
      if (seat > static_cast<std::uint8_t>(ReplaySeat::OnlineGuest)) throw ReplayError("damaged: who played");
      p.seat = static_cast<ReplaySeat>(seat);
      p.level = in.U8();
      if (p.level > 2) throw ReplayError("damaged: a computer's level");
    }
    for (std::uint8_t& wins : r.finalWins) wins = in.U8();
    h.frames = static_cast<std::uint32_t>(in.Le(4));
    h.lengthMs = static_cast<std::uint32_t>(in.Le(4));
    if (h.frames > kMaxFrames) throw ReplayError("damaged: too many frames");
  }
  return h;
}

}  // namespace

std::vector<std::uint8_t> JoinReplayStream(const std::vector<std::uint8_t>& header,
                                           const std::vector<std::uint8_t>& operations, std::uint32_t frames) {
  if (header.size() < 4) throw ReplayError("cut short");
  std::vector<std::uint8_t> out(header.begin(), header.end() - 4);
  ByteWriter count;
  count.U32(frames);
  const std::vector<std::uint8_t> bytes = count.Take();
  // From version 2 the summary after the names counts the frames too, as the
  // header stood when it was sent: both counts must agree.
  Reader in(header.data(), header.size());
  Replay scratch;
  if (ReadHeaderStart(in, header.data(), header.size(), scratch).version >= 2) {
    const std::size_t summaryFrames = header.size() - in.Left() - 8;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(summaryFrames));
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.insert(out.end(), operations.begin(), operations.end());
  out.push_back(kOpEnd);
  return out;
}

std::uint32_t ReplayLengthMs(const Replay& r) {
  if (r.frames.empty()) return 0;
  const std::uint32_t step = r.frames.size() > 1 ? r.frames.back().tick - r.frames[r.frames.size() - 2].tick : kDefaultStep;
  return r.frames.back().tick - r.frames.front().tick + step;
}

ReplaySummary DecodeReplaySummary(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Replay r;
  const HeaderStart h = ReadHeaderStart(in, data, size, r);
  ReplaySummary s;
  s.version = h.version;
  s.mapName = r.mapName;
  s.players = r.players;
  s.finalWins = r.finalWins;
  if (h.version >= 2) {
    s.resultKnown = true;
    s.lengthKnown = true;
    s.frames = h.frames;
    s.lengthMs = h.lengthMs;
  }
  return s;
}

Replay DecodeReplay(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Replay r;
  const HeaderStart header = ReadHeaderStart(in, data, size, r);
  const std::uint32_t firstTick = header.firstTick;
  r.mapFile = in.Blob(MaxMapFileBytes, "map file");
  r.leftModelFile = in.Blob(MaxModelFileBytes, "model file");
  r.rightModelFile = in.Blob(MaxModelFileBytes, "model file");
  const std::uint64_t pictures = in.Le(4);
  if (pictures > kMaxPictures) throw ReplayError("damaged: too many pictures");
  for (std::uint64_t i = 0; i < pictures; ++i) {
    ReplayPicture p;
    p.name = in.Str();
    p.hash = in.Le(8);
    r.pictures.push_back(std::move(p));
  }
  const auto frames = static_cast<std::uint32_t>(in.Le(4));
  if (frames > kMaxFrames) throw ReplayError("damaged: too many frames");
  if (header.version >= 2 && frames != header.frames) throw ReplayError("damaged: two frame counts differ");
  r.frames.reserve(std::min<std::uint32_t>(frames, 1u << 16));

  ReplayFrame next;
  next.tick = firstTick;
  std::uint32_t step = kDefaultStep;
  auto add = [&](std::uint32_t count) {
    if (count > frames - r.frames.size()) throw ReplayError("damaged: more frames than the header says");
    for (std::uint32_t n = 0; n < count; ++n) {
      if (!r.frames.empty()) next.tick = r.frames.back().tick + step;
      r.frames.push_back(next);
      next.stopAfter = -1;
    }
  };
  for (;;) {
    const std::uint8_t op = in.U8();
    if (op <= kRunMax) {
      add(op + 1u);
    } else if (op >= kOpShortStep && op < kOpShortStep + 16) {
      step = kShortStepBase + (op - kOpShortStep);
    } else {
      switch (op) {
        case kOpKeys1:
        case kOpKeys2: {
          const std::uint8_t k = in.U8();
          if (k > control::kAll) throw ReplayError("damaged: keys");
          next.keys[op == kOpKeys1 ? 0 : 1] = k;
          break;
        }
        case kOpKeysBoth:
          for (std::uint8_t& k : next.keys) {
            k = in.U8();
            if (k > control::kAll) throw ReplayError("damaged: keys");
          }
          break;
        case kOpStep:
          step = in.Var32();
          break;
        case kOpCheat: {
          const std::uint8_t c = in.U8();
          if (c >= kCheatKeyCount) throw ReplayError("damaged: cheat key");
          if (r.cheats.size() >= kMaxFrames) throw ReplayError("damaged: too many cheat keys");
          r.cheats.push_back({static_cast<std::uint32_t>(r.frames.size()), static_cast<CheatKey>(c)});
          break;
        }
        case kOpStop: {
          const std::uint32_t n = in.Var32();
          if (n > 0x7FFFFFFFu) throw ReplayError("damaged: stop");
          next.stopAfter = static_cast<std::int32_t>(n);
          break;
        }
        case kOpLongRun: {
          const std::uint32_t n = in.Var32();
          if (n == 0) throw ReplayError("damaged: empty run");
          add(n);
          break;
        }
        case kOpHash: {
          if (r.frames.empty()) throw ReplayError("damaged: a hash before the first frame");
          const auto frame = static_cast<std::uint32_t>(r.frames.size() - 1);
          if (!r.checks.empty() && r.checks.back().frame >= frame) throw ReplayError("damaged: hashes out of order");
          r.checks.push_back({frame, in.Le(8)});
          break;
        }
        case kOpEnd:
          if (r.frames.size() != frames) throw ReplayError("cut short: fewer frames than the header says");
          if (next.stopAfter >= 0 || (!r.cheats.empty() && r.cheats.back().frame >= frames))
            throw ReplayError("damaged: input after the last frame");
          if (in.Left() != 0) throw ReplayError("damaged: data after the end");
          return r;
        default:
          throw ReplayError("damaged: unknown operation");
      }
    }
  }
}

std::size_t PictureLimit(const Replay& replay) {
  // The block count is the map's seventh value; a map too short to hold it
  // does not load, and its replay may name only the fixed pictures.
  constexpr std::size_t kCountAt = 24;
  std::int64_t blocks = 0;
  if (replay.mapFile.size() >= kCountAt + 4) {
    ByteReader r(replay.mapFile.data(), replay.mapFile.size(), kCountAt);
    blocks = std::clamp<std::int64_t>(static_cast<std::int32_t>(r.U32()), 0, MaxBlockCount);
  }
  return kPicturesBesidesBlocks + static_cast<std::size_t>(blocks);
}

namespace {

// The lives a load gives each player and the cheat key gives back; the match
// only counts them down from there.
constexpr std::int32_t kMostLives = 10;

// The order of Replay::pairs.
enum Carried : std::size_t { kLives, kWins, kStartX, kStartY, kSpeed, kSheetOffset, kBulletIndex, kLanded, kOnFuelPad, kExplosionDone };
// Indexed by Carried, so names and enumerators must stay in one order, which is also the order in
// which ForEachPair visits the match's pairs.
constexpr const char* kCarriedNames[] = {"Lives", "Wins", "StartX", "StartY", "Speed", "SheetOffset", "BulletIndex", "Landed", "OnFuelPad", "ExplosionDone"};

[[noreturn]] void RefuseCarried(int player, Carried which, std::int32_t value, const std::string& allowed,
                                const std::string& allowedRu) {
  const std::string name = kCarriedNames[which];
  const std::string p = std::to_string(player), v = std::to_string(value);
  throw ReplayError("damaged: player " + p + "'s " + name + " is " + v + "; " + allowed,
                    "файл повреждён: значение " + name + " игрока " + p + " равно " + v + ", " + allowedRu);
}

}  // namespace

void CheckCarriedValues(const Replay& r, const MatchCore& m) {
  // The facing check below reads the width of both choppers, Objects[0] and Objects[1].
  if (m.Objects.size() < 2) throw ReplayError("no match is loaded", "матч не загружен");
  for (int p = 1; p <= 2; ++p) {
    // The replay's pairs are indexed from 0, the match's arrays by player number, hence the p - 1
    // here and plain p on m's members.
    const auto value = [&](Carried which) { return r.pairs[which][static_cast<std::size_t>(p - 1)]; };
    const auto within = [&](Carried which, std::int32_t low, std::int32_t high) {
      const std::int32_t v = value(which);
      if (v < low || v > high)
        RefuseCarried(p, which, v, "allowed: " + std::to_string(low) + " to " + std::to_string(high),
                      "а допустимо от " + std::to_string(low) + " до " + std::to_string(high));
    };
    // What the load just read from the replay's own map and model files,
    // with the loader's checks: the replay must say the same.
    const auto asLoaded = [&](Carried which, std::int32_t loaded, const char* file, const char* fileRu) {
      const std::int32_t v = value(which);
      if (v != loaded)
        RefuseCarried(p, which, v, std::string("the ") + file + " says " + std::to_string(loaded),
                      std::string("а в ") + fileRu + " " + std::to_string(loaded));
    };
    within(kLives, 0, kMostLives);
    within(kWins, 0, 255);  // an 8-bit count
    asLoaded(kStartX, m.StartX[p], "map", "карте");
    asLoaded(kStartY, m.StartY[p], "map", "карте");
    asLoaded(kSpeed, m.Speed[p], "model", "модели");
    // Facing home or turned: the turned frames start four frame widths in.
    const auto turned = static_cast<std::uint8_t>(4 * m.Objects[static_cast<std::size_t>(p - 1)].Width);
    if (value(kSheetOffset) != 0 && value(kSheetOffset) != turned)
      RefuseCarried(p, kSheetOffset, value(kSheetOffset), "allowed: 0 or " + std::to_string(turned),
                    "а допустимо 0 или " + std::to_string(turned));
    // The slot of the last shot fired, or none yet.
    within(kBulletIndex, -1, kPoolSize - 1);
    within(kLanded, 0, 1);
    within(kOnFuelPad, 0, 1);
    within(kExplosionDone, 0, 1);
  }
}

}  // namespace hk
