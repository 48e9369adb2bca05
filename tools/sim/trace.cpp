// The trace format: fields named as the game names them, values as the game
// holds them.
#include "trace.h"

#include <cstdio>

#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"

namespace hk::sim {
namespace {

class Json {
 public:
  void Key(const char* k) {
    Sep();
    out_ += '"';
    out_ += k;
    out_ += "\":";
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
    fresh_ = false;
  }
  std::string Take() { return std::move(out_); }

 private:
  void Sep() {
    if (!fresh_ && !out_.empty()) out_ += ',';
    fresh_ = false;
  }
  std::string out_;
  bool fresh_ = true;
};

template <class T>
void Pair(Json& j, const char* key, const PlayerPair<T>& p) {
  j.Key(key);
  j.Open('[');
  for (int player = 1; player <= 2; ++player) {
    if constexpr (std::is_same_v<T, bool>)
      j.Bool(p[player]);
    else
      j.Int(p[player]);
  }
  j.Close(']');
}

void Object(Json& j, const TSprite& s) {
  j.Open('{');
  j.Key("name"), j.Str(s.Name.str());
  j.Key("x"), j.Int(s.X);
  j.Key("y"), j.Int(s.Y);
  j.Key("w"), j.Int(s.Width);
  j.Key("h"), j.Int(s.Height);
  j.Key("row"), j.Int(s.Row);
  j.Key("frame"), j.Int(s.Frame);
  j.Key("hit"), j.Bool(s.Hit);
  j.Key("armor"), j.Int(s.Armor);
  j.Key("max_armor"), j.Int(s.MaxArmor);
  j.Key("fuel"), j.Int(s.Fuel);
  j.Key("max_fuel"), j.Int(s.MaxFuel);
  j.Key("rockets"), j.Int(s.Rockets);
  j.Key("max_rockets"), j.Int(s.MaxRockets);
  j.Key("bombs"), j.Int(s.Bombs);
  j.Key("max_bombs"), j.Int(s.MaxBombs);
  j.Key("hit_x"), j.Int(s.HitX);
  j.Key("hit_y"), j.Int(s.HitY);
  j.Key("has_surface"), j.Bool(s.Surface != nullptr);
  j.Close('}');
}

void PoolSlots(Json& j, const char* key, const Pool& pool, bool loaded) {
  j.Key(key);
  j.Open('[');
  if (loaded) {
    for (const TSprite& s : pool) {
      j.Open('[');
      j.Int(s.X), j.Int(s.Y), j.Int(s.Row), j.Int(s.Frame), j.Int(s.Direction), j.Int(s.Hit ? 1 : 0);
      j.Close(']');
    }
  }
  j.Close(']');
}

void Strings(Json& j, const char* key, std::vector<std::string>& list) {
  j.Key(key);
  j.Open('[');
  for (const auto& s : list) j.Str(s);
  j.Close(']');
  list.clear();
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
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

std::string TraceLine(int pass, bool frameDrawn, TfrmDD& f, HeadlessPlatform& platform) {
  Json j;
  j.Open('{');
  j.Key("pass"), j.Int(pass);
  j.Key("tick"), j.Int(f.platform.GetTickCount());
  j.Key("in_game"), j.Bool(f.InGame);
  j.Key("in_menu"), j.Bool(f.InMenu);
  j.Key("cheat"), j.Bool(f.CheatMode);
  j.Key("frame_drawn"), j.Bool(frameDrawn);
  j.Key("map"), j.Str(f.MapName);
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
    j.Int(f.StartX[p]), j.Int(f.StartY[p]);
    j.Close(']');
  }
  j.Close(']');
  j.Key("object_count"), j.Int(f.ObjectCount);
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
    j.Key("name"), j.Str(s.Name.str());
    j.Key("x"), j.Int(s.X);
    j.Key("y"), j.Int(s.Y);
    j.Key("w"), j.Int(s.Width);
    j.Key("h"), j.Int(s.Height);
    j.Key("frame"), j.Int(s.Frame);
    j.Key("frame_count"), j.Int(s.FrameCount);
    j.Key("has_surface"), j.Bool(s.Surface != nullptr);
    j.Close('}');
  }
  j.Close(']');
  Strings(j, "sounds", platform.sounds);
  Strings(j, "music", platform.music);
  Strings(j, "errors", platform.errors);
  j.Close('}');
  return j.Take();
}

}  // namespace hk::sim
