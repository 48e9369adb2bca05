// The trace format: fields named as the game names them, values as the game
// holds them.
#include "trace.h"

#include <cstdio>
#include <type_traits>

#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"

namespace hk::sim {
namespace {

// JSON text built piece by piece. With a file to go to, the text goes there
// whenever a few kilobytes have gathered: the line of a map of 65533 blocks
// is some 16 MB, which would otherwise be held whole.
class Json {
 public:
  // Without a sink the whole text stays in out_ until Take moves it out. Flush must not be called
  // on such an object, since it writes to sink_ unchecked.
  Json() = default;
  // The file is borrowed: Json writes to it but never closes it, so the caller can go on using it.
  explicit Json(std::FILE* sink) : sink_(sink) {}
  void Key(const char* k) {
    Sep();
    out_ += '"';
    out_ += k;
    out_ += "\":";
    // The value after a key must not get a comma, so the key leaves the same state as an opening
    // bracket. Keys are written unescaped and so must hold no quotes, backslashes or control
    // characters.
    fresh_ = true;
  }
  void Int(long long v) {
    Sep();
    out_ += std::to_string(v);
  }
  void Bool(bool v) {
    Sep();
    out_ += v ? "true" : "false";
  }
  void Null() {
    Sep();
    out_ += "null";
  }
  // A number with one decimal (a percentage).
  void Tenths(double v) {
    Sep();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    out_ += text;
  }
  void Str(const std::string& s) {
    Sep();
    out_ += JsonString(s);
  }
  void Open(char c) {
    Sep();
    out_ += c;
    fresh_ = true;
  }
  void Close(char c) {
    out_ += c;
    // A closed array or object counts as a finished value, even an empty one, so whatever follows
    // it gets a comma.
    fresh_ = false;
    // The size is checked only here, so out_ can grow past kChunk until the next bracket closes.
    // What is left after the last bracket needs a call to Flush.
    if (sink_ && out_.size() >= kChunk) Flush();
  }
  // What has not gone to the file yet goes there.
  void Flush() {
    std::fwrite(out_.data(), 1, out_.size(), sink_);
    out_.clear();
  }
  // Takes integers and bool only. A string literal also lands here, being a better match than the
  // std::string overload, and stops at the assertion; wrap it in std::string first.
  template <class T>
  void Field(const char* k, T v) {
    static_assert(std::is_integral_v<T>);
    Key(k);
    // bool is an integral type too, so without this branch it would be written as 1 or 0 instead
    // of true or false.
    if constexpr (std::is_same_v<T, bool>)
      Bool(v);
    else
      Int(static_cast<long long>(v));
  }
  void Field(const char* k, const std::string& v) {
    Key(k);
    Str(v);
  }
  std::string Take() { return std::move(out_); }

 private:
  // Runs before each key, value and opening bracket. For {"a":1,"b":2} the brace leaves fresh_
  // set, so "a" gets no comma; its key sets fresh_ again for the 1; the 1 clears it, so "b" is
  // preceded by a comma.
  void Sep() {
    if (!fresh_ && any_) out_ += ',';
    fresh_ = false;
    any_ = true;
  }
  static constexpr std::size_t kChunk = 1 << 16;
  std::string out_;
  std::FILE* sink_ = nullptr;
  bool fresh_ = true;
  bool any_ = false;  // a value has been written
};

template <class T>
void Pair(Json& j, const char* key, const PlayerPair<T>& p) {
  j.Key(key);
  j.Open('[');
  // Players count from 1, so the array's first element is player 1's value.
  for (int player = 1; player <= 2; ++player) {
    if constexpr (std::is_same_v<T, bool>)
      j.Bool(p[player]);
    else
      j.Int(p[player]);
  }
  j.Close(']');
}

// The fields every traced sprite has: its kind and its box.
void SpriteBox(Json& j, const TSprite& s) {
  j.Field("name", s.Name.str());
  j.Field("x", s.X);
  j.Field("y", s.Y);
  j.Field("w", s.Width);
  j.Field("h", s.Height);
}

void Object(Json& j, const TSprite& s) {
  j.Open('{');
  SpriteBox(j, s);
  j.Field("row", s.Row);
  j.Field("frame", s.Frame);
  j.Field("hit", s.Hit);
  j.Field("armor", s.Armor);
  j.Field("max_armor", s.MaxArmor);
  j.Field("fuel", s.Fuel);
  j.Field("max_fuel", s.MaxFuel);
  j.Field("rockets", s.Rockets);
  j.Field("max_rockets", s.MaxRockets);
  j.Field("bombs", s.Bombs);
  j.Field("max_bombs", s.MaxBombs);
  j.Field("hit_x", s.HitX);
  j.Field("hit_y", s.HitY);
  // Only whether there is a surface is written: a pointer's value could differ between two
  // otherwise equal runs.
  j.Field("has_surface", s.Surface != nullptr);
  j.Close('}');
}

// Each slot becomes a bare array in the fixed order x, y, row, frame, direction, hit, with hit as
// 1 or 0. A reader knows the values by position alone, so the order is part of the format. A pool
// not yet loaded is written as [].
void PoolSlots(Json& j, const char* key, const Pool& pool, bool loaded) {
  j.Key(key);
  j.Open('[');
  if (loaded) {
    for (const TSprite& s : pool) {
      j.Open('[');
      // The braced list needs a single element type, hence the cast on each value.
      for (long long v : {static_cast<long long>(s.X), static_cast<long long>(s.Y), static_cast<long long>(s.Row),
                          static_cast<long long>(s.Frame), static_cast<long long>(s.Direction), s.Hit ? 1LL : 0LL})
        j.Int(v);
      j.Close(']');
    }
  }
  j.Close(']');
}

// A list of strings (or the sound log), emptied once written.
template <class List>
void Strings(Json& j, const char* key, List& list) {
  j.Key(key);
  j.Open('[');
  for (const auto& s : list) j.Str(s);
  j.Close(']');
  // Clearing keeps an entry from being reported again on a later line. It also means that tracing
  // the same pass twice gives empty lists the second time.
  list.clear();
}

}  // namespace

std::string HashText(std::uint64_t hash) {
  // Two characters for 0x, sixteen digits and the terminating zero make 19. A hash of 255 gives
  // 0x00000000000000ff.
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // The bytes are read as unsigned: where char is signed, those from 0x80 up would be negative and
  // pass for control characters. As it is, they are copied unchanged, so UTF-8 text stays intact.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

namespace {

// The trace line of a pass (../shared/sim.md) into j.
void Trace(Json& j, int pass, bool frameDrawn, TfrmDD& f, HeadlessPlatform& platform, const NetTrace* net) {
  j.Open('{');
  j.Field("pass", pass);
  j.Field("tick", f.platform.GetTickCount());
  j.Field("in_game", f.InGame);
  j.Field("in_menu", f.InMenu);
  j.Field("cheat", f.CheatMode);
  j.Field("frame_drawn", frameDrawn);
  j.Field("map", f.MapName);
  Pair(j, "lives", f.Lives);
  Pair(j, "wins", f.Wins);
  Pair(j, "speed", f.Speed);
  Pair(j, "sheet_offset", f.SheetOffset);
  Pair(j, "bullet_index", f.BulletIndex);
  Pair(j, "landed", f.Landed);
  Pair(j, "on_fuel_pad", f.OnFuelPad);
  Pair(j, "explosion_done", f.ExplosionDone);
  j.Key("start");
  j.Open('[');
  for (int p = 1; p <= 2; ++p) {
    j.Open('[');
    j.Int(f.StartX[p]);
    j.Int(f.StartY[p]);
    j.Close(']');
  }
  j.Close(']');
  j.Field("object_count", f.ObjectCount);
  j.Key("objects");
  j.Open('[');
  for (const TSprite& s : f.Objects) Object(j, s);
  j.Close(']');
  // The pools are empty until the first match has filled them.
  const bool poolsLoaded = !f.BulletPool1[0].Name.empty();
  j.Key("pools");
  j.Open('{');
  PoolSlots(j, "BulletPool1", f.BulletPool1, poolsLoaded);
  PoolSlots(j, "BulletPool2", f.BulletPool2, poolsLoaded);
  PoolSlots(j, "RocketPool1", f.RocketPool1, poolsLoaded);
  PoolSlots(j, "RocketPool2", f.RocketPool2, poolsLoaded);
  PoolSlots(j, "BombPool1", f.BombPool1, poolsLoaded);
  PoolSlots(j, "BombPool2", f.BombPool2, poolsLoaded);
  j.Close('}');
  j.Key("screen");
  j.Open('[');
  for (const TSprite& s : f.ScreenSlots) {
    j.Open('{');
    SpriteBox(j, s);
    j.Field("frame", s.Frame);
    j.Field("frame_count", s.FrameCount);
    j.Field("has_surface", s.Surface != nullptr);
    j.Close('}');
  }
  j.Close(']');
  Strings(j, "sounds", platform.sounds);
  Strings(j, "music", platform.music);
  Strings(j, "errors", platform.errors);
  // These two fields appear only in modern mode, so a classic line has neither of them, and the
  // overlay log is not emptied here in that case.
  if (f.presentation.modern) {
    j.Field("paused", f.comforts.Paused());
    Strings(j, "overlay", platform.overlay);
  }
  if (net) {
    j.Key("net");
    j.Open('{');
    j.Field("rtt_ms", net->rttMs);
    j.Field("input_delay", net->inputDelay);
    j.Field("rollbacks", net->rollbacks);
    j.Field("max_rollback", net->maxRollback);
    j.Field("confirmed_frame", static_cast<long long>(net->confirmedFrame));
    j.Field("desyncs", net->desyncs);
    j.Key("loss_pct");
    j.Open('[');
    j.Tenths(net->lossToPeer);
    j.Tenths(net->lossFromPeer);
    j.Close(']');
    j.Field("waiting", net->waiting);
    j.Key("room");
    // An empty string stands for no room, and is written as null rather than "". The path below
    // follows the same rule.
    if (net->room.empty())
      j.Null();
    else
      j.Str(net->room);
    j.Key("path");
    if (net->path.empty())
      j.Null();
    else
      j.Str(net->path);
    j.Field("watchers", net->watchers);
    j.Close('}');
  }
  j.Key("state_hash");
  // The hash is taken only while a match is loaded; otherwise the field is still present, as null.
  // It is written as a string because many JSON readers hold numbers as doubles, which cannot keep
  // all 64 bits.
  if (f.MatchLoaded())
    j.Str(HashText(f.StateHash()));
  else
    j.Null();
  j.Close('}');
}

}  // namespace

std::string TraceLine(int pass, bool frameDrawn, TfrmDD& f, HeadlessPlatform& platform, const NetTrace* net) {
  // There is no sink, so the whole line is built in memory and returned without a newline.
  Json j;
  Trace(j, pass, frameDrawn, f, platform, net);
  return j.Take();
}

void WriteTraceLine(std::FILE* out, int pass, bool frameDrawn, TfrmDD& f, HeadlessPlatform& platform,
                    const NetTrace* net) {
  Json j(out);
  Trace(j, pass, frameDrawn, f, platform, net);
  // Close writes only once 64 KiB have gathered, so this sends the rest of the line, or all of a
  // short one. It must come before the newline, which goes straight to the file.
  j.Flush();
  std::fputc('\n', out);
}

}  // namespace hk::sim
