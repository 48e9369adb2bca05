// The soak run's input: a long random session of both players, the menu and
// the window, written as a script for hoverkin-sim. One seed and map, one
// script.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/fnv1a.h"
#include "runtime/split_mix.h"

namespace hk::soak {

struct SoakOptions {
  std::uint64_t seed = 1;
  int passes = 3000;
  std::string map = "FuelFight";    // chosen first, and the chooser's usual answer
  std::vector<std::string> others;  // maps the chooser answers now and then
  bool exitAtEnd = true;            // the last pass clicks the exit button
};

// The game's own generator (not the standard library's), so a seed gives
// the same script with every library; with the draws a script needs.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t Next() { return rng_.Next(); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int perMille) { return Below(1000) < perMille; }
  template <class T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
  }

 private:
  SplitMix64 rng_;
};

// The menu as the script must know it: the pointer sprite and the three
// buttons it can touch, as rectangles with exclusive right and bottom.
struct Box {
  int left, top, right, bottom;
  bool Touches(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
constexpr int kPointerW = 14, kPointerH = 13;
constexpr int kPointerMaxX = 625, kPointerMaxY = 465;
constexpr int kPointerHomeX = 85, kPointerHomeY = 146;  // where a fresh menu puts it
constexpr Box kGameButton{255, 270, 363, 316};
constexpr Box kMapButton{237, 320, 385, 370};
constexpr Box kExitButton{233, 375, 387, 422};

inline Box PointerAt(int x, int y) {
  x = std::clamp(x, 0, kPointerMaxX);
  y = std::clamp(y, 0, kPointerMaxY);
  return Box{x, y, x + kPointerW, y + kPointerH};
}

class SoakWriter {
 public:
  explicit SoakWriter(const SoakOptions& o) : o_(o), rng_(Mix(o.seed, o.map)) {}

  std::string Script() {
    const int tail = o_.exitAtEnd ? 8 : 0;
    const int end = std::max(0, o_.passes - tail);
    int pass = 1;
    // The map under test first, so every match plays on it unless the
    // chooser is later answered otherwise.
    if (pass + 4 < end) pass = ClickMap(pass, "Maps/" + o_.map + ".hmf");
    while (pass < end) {
      pass = MenuVisit(pass, end);
      if (pass < end) pass = Match(pass, end);
    }
    if (o_.exitAtEnd && o_.passes >= tail) Exit(o_.passes);
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ostringstream out;
    out << "# soak session: seed " << o_.seed << ", " << o_.passes << " passes, map " << o_.map << '\n';
    for (const auto& [p, text] : lines_) out << p << ' ' << text << '\n';
    return out.str();
  }

 private:
  // Each map gets a session of its own from the same seed.
  static std::uint64_t Mix(std::uint64_t seed, const std::string& map) {
    return seed ^ Fnv1a().Add(map).Value();
  }

  static constexpr std::array<const char*, 7> kPlayer1 = {"W", "A", "S", "D", "Y", "U", "I"};
  static constexpr std::array<const char*, 7> kPlayer2 = {"UP", "DOWN", "LEFT", "RIGHT",
                                                          "NUMPAD7", "NUMPAD8", "NUMPAD9"};

  void Emit(int pass, std::string text) { lines_.emplace_back(pass, std::move(text)); }

  // Sends the pointer to the top left corner, then to (x, y): two passes.
  int PointAt(int pass, int x, int y) {
    Emit(pass, "mouse -2000 -2000");
    Emit(pass + 1, "mouse " + std::to_string(x / 2) + " " + std::to_string(y / 2));
    return pass + 2;
  }

  // A pointer position on `target`. A match that ends on its own between the
  // two motions leaves the pointer where a fresh menu puts it, and the second
  // motion then starts from there: from neither start may the button press
  // land on the exit button.
  std::pair<int, int> SafeSpotOn(const Box& target) {
    for (;;) {
      const int x = (target.left - kPointerW + 2 + rng_.Below(target.right - target.left + kPointerW - 2)) & ~1;
      const int y = (target.top - kPointerH + 2 + rng_.Below(target.bottom - target.top + kPointerH - 2)) & ~1;
      if (!PointerAt(x, y).Touches(target) || PointerAt(x, y).Touches(kExitButton)) continue;
      if (PointerAt(kPointerHomeX + x, kPointerHomeY + y).Touches(kExitButton)) continue;
      return {x, y};
    }
  }

  int Click(int pass, const Box& target) {
    const auto [x, y] = SafeSpotOn(target);
    pass = PointAt(pass, x, y);
    Emit(pass, "button down");
    Emit(pass + 1, "button up");
    return pass + 2;
  }

  int ClickMap(int pass, const std::string& answer) {
    Emit(pass + 2, answer.empty() ? "dialog cancel" : "dialog " + answer);
    return Click(pass, kMapButton);
  }

  // Another map is played for one visit at most: the next visit to the menu
  // chooses the map under test again.
  std::string ChooserAnswer() {
    const int roll = rng_.Below(100);
    if (roll < 20) return "";
    if (roll < 35 && !o_.others.empty()) {
      away_ = true;
      return "Maps/" + o_.others[static_cast<std::size_t>(rng_.Below(static_cast<int>(o_.others.size())))] +
             ".hmf";
    }
    if (roll < 50) {  // the name as a case-blind system would take it
      std::string upper = o_.map;
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return "Maps/" + upper + ".HMF";
    }
    if (roll < 60) return "Maps/../Maps/" + o_.map + ".hmf";
    return "Maps/" + o_.map + ".hmf";
  }

  // Things that may happen in either mode.
  void Anytime(int pass) {
    if (rng_.Chance(3)) Emit(pass, "music-end");
    if (rng_.Chance(1)) Emit(pass, "lose-surfaces");
    if (rng_.Chance(2)) Emit(pass, "activate");
    if (rng_.Chance(2)) {
      static constexpr std::array<const char*, 6> pad = {"pad-connect 0",       "pad-button 0 A down",
                                                         "pad-button 0 A up",   "pad-axis 0 LEFTX -32768",
                                                         "pad-axis 0 LEFTY 0", "pad-disconnect 0"};
      Emit(pass, rng_.Pick(pad));
    }
  }

  // Pointer wandering over the buttons, stray keys, perhaps the map chooser,
  // then a match started by a click on the game button (or its command).
  // "mouse DX DY", each within `reach`, drawn one at a time (DY first, as
  // the scripts recorded so far drew them): the operands of + are evaluated
  // in no set order, and compilers differ.
  std::string MouseMove(int reach) {
    const int dy = rng_.Between(-reach, reach);
    const int dx = rng_.Between(-reach, reach);
    return "mouse " + std::to_string(dx) + " " + std::to_string(dy);
  }

  int MenuVisit(int pass, int end) {
    const int wander = pass + rng_.Between(3, 40);
    for (; pass < std::min(wander, end); ++pass) {
      if (rng_.Chance(500)) Emit(pass, MouseMove(40));
      if (rng_.Chance(15)) {
        static constexpr std::array<const char*, 7> keys = {"ESCAPE", "RETURN", "F8 shift ctrl", "F9",
                                                            "F12",    "A",      "0x20"};
        Emit(pass, std::string("key ") + rng_.Pick(keys));
      }
      Anytime(pass);
    }
    if (pass + 12 >= end) return end;
    if (away_) {
      away_ = false;
      pass = ClickMap(pass, "Maps/" + o_.map + ".hmf");
    } else if (rng_.Chance(300)) {
      pass = ClickMap(pass, ChooserAnswer());
    }
    if (rng_.Chance(100)) {
      Emit(pass, "start-match");
      return pass + 1;
    }
    return Click(pass, kGameButton);
  }

  // Both players at the keys until Escape; the window may lose the focus for
  // a while; cheat mode and its keys now and then.
  int Match(int pass, int end) {
    const int length = rng_.Chance(150) ? rng_.Between(5, 60) : rng_.Between(150, 2500);
    const int stop = std::min(pass + length, end - 1);
    int pausedUntil = -1;
    int rejoin = pass + rng_.Between(100, 400);
    for (; pass < stop; ++pass) {
      // A match lost by a player leaves the game in the menu: a click on the
      // game button starts the next one. In a running match the mouse is not
      // read, so the click does nothing there.
      if (pass == rejoin && pass + 6 < stop) {
        pass = Click(pass, kGameButton) - 1;
        rejoin = pass + rng_.Between(100, 400);
        continue;
      }
      if (rng_.Chance(250)) {
        const auto& keys = rng_.Chance(500) ? kPlayer1 : kPlayer2;
        // Drawn one at a time: the operands of + are evaluated in no set
        // order, and compilers differ. (The key first, as the scripts
        // recorded so far drew them.)
        const char* key = rng_.Pick(keys);
        Emit(pass, std::string(rng_.Chance(500) ? "down " : "up ") + key);
      }
      if (rng_.Chance(5))
        Emit(pass, rng_.Chance(500) ? "up W A S D Y U I" : "up UP DOWN LEFT RIGHT NUMPAD7 NUMPAD8 NUMPAD9");
      if (rng_.Chance(3)) Emit(pass, rng_.Chance(800) ? "key F8 shift ctrl" : "key F8 shift ctrl alt");
      if (rng_.Chance(12)) {
        static constexpr std::array<const char*, 4> cheats = {"F9", "F10", "F11", "F12"};
        Emit(pass, std::string("key ") + rng_.Pick(cheats));
      }
      if (rng_.Chance(20)) Emit(pass, MouseMove(30));
      // The window comes back well before the match's Escape, which a paused
      // match would not heed.
      if (pausedUntil < pass && pass + 70 < stop && rng_.Chance(1)) {
        Emit(pass, "deactivate");
        pausedUntil = pass + rng_.Between(1, 60);
        Emit(pausedUntil, "restore");
      }
      Anytime(pass);
    }
    // Back to the menu, unless the match has ended on its own already.
    if (rng_.Chance(500)) Emit(pass, "up W A S D Y U I UP DOWN LEFT RIGHT NUMPAD7 NUMPAD8 NUMPAD9");
    Emit(pass, rng_.Chance(100) ? "key ESCAPE shift" : "key ESCAPE");
    return pass + 1;
  }

  // The last passes: back to the menu and a click on the exit button, which
  // closes the game in the very last pass.
  void Exit(int passes) {
    const int first = passes - 8;
    Emit(first, "button up");
    Emit(first, "up W A S D Y U I UP DOWN LEFT RIGHT NUMPAD7 NUMPAD8 NUMPAD9");
    Emit(first + 1, "key ESCAPE");
    PointAt(first + 3, (kExitButton.left + kExitButton.right) / 2, (kExitButton.top + kExitButton.bottom) / 2);
    Emit(passes - 1, "button down");
  }

  const SoakOptions& o_;
  SplitMix rng_;
  std::vector<std::pair<int, std::string>> lines_;
  bool away_ = false;
};

inline std::string SoakScript(const SoakOptions& options) { return SoakWriter(options).Script(); }

}  // namespace hk::soak
