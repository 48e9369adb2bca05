/*
 * Turns the command line's choice into seated computer players, and their decisions into bytes of
 * a 256-entry keyboard state. The free functions work on the fixed default keys, while the class
 * goes through bound_, so a rebinding reaches only the class. A caller that reads the keyboard
 * once a frame can use Decide directly. Overlay is for repeated reads: it decides into keys_ and
 * copies from there until the frame tick changes.
 */
#include "ai/computer_seat.h"

#include "input/player_keys.h"

namespace hk::ai {
namespace {

const PlayerKeys& KeysOf(int player) { return player == 1 ? kPlayer1Keys : kPlayer2Keys; }

void WriteCodes(const PlayerKeys& codes, const ControlKeys& k, std::array<std::uint8_t, 256>& keyState) {
  auto set = [&](std::uint8_t code, bool held) { keyState[code] = held ? kKeyDown : 0; };
  set(codes.right, k.right);
  set(codes.down, k.down);
  set(codes.up, k.up);
  set(codes.left, k.left);
  set(codes.gun, k.gun);
  set(codes.rocket, k.rocket);
  set(codes.bomb, k.bomb);
}

bool IsCode(const PlayerKeys& k, std::uint8_t c) {
  return c == k.right || c == k.down || c == k.up || c == k.left || c == k.gun || c == k.rocket || c == k.bomb;
}

}  // namespace

std::optional<ComputerChoice> ParseComputerChoice(std::string_view text, std::string& error) {
  ComputerChoice choice;
  // Without a colon, find gives npos and substr takes the whole text, so "2" keeps the default
  // level. "2:hard" splits into "2" and "hard".
  const std::size_t colon = text.find(':');
  const std::string_view who = text.substr(0, colon);
  if (who == "1")
    choice.player = 1;
  else if (who == "2")
    choice.player = 2;
  else {
    error = "--computer needs player 1 or 2, not \"" + std::string(who) + "\"";
    return std::nullopt;
  }
  if (colon != std::string_view::npos) {
    const std::string_view level = text.substr(colon + 1);
    const std::optional<Level> l = ParseLevel(level);
    if (!l) {
      error = "--computer level must be easy, normal or hard, not \"" + std::string(level) + "\"";
      return std::nullopt;
    }
    choice.level = *l;
  }
  return choice;
}

void WriteKeys(int player, const ControlKeys& k, std::array<std::uint8_t, 256>& keyState) {
  WriteCodes(KeysOf(player), k, keyState);
}

bool IsPlayerKey(int player, std::uint8_t c) { return IsCode(KeysOf(player), c); }

void ComputerSeats::Bind(int player, const PlayerKeys& keys) {
  if (player == 1 || player == 2) bound_[static_cast<std::size_t>(player - 1)] = keys;
}

// The player must be 1 or 2, because player - 1 indexes the two-entry array unchecked. Bind does
// check, and ignores other numbers.
bool ComputerSeats::IsBoundKey(int player, std::uint8_t c) const {
  return IsCode(bound_[static_cast<std::size_t>(player - 1)], c);
}

bool ComputerSeats::IsSeatedKey(std::uint8_t c) const {
  for (const ComputerChoice& choice : choices_)
    if (IsBoundKey(choice.player, c)) return true;
  return false;
}

void ComputerSeats::Write(int player, const ControlKeys& k, std::array<std::uint8_t, 256>& keyState) const {
  WriteCodes(bound_[static_cast<std::size_t>(player - 1)], k, keyState);
}

ComputerSeats::ComputerSeats(const std::vector<ComputerChoice>& choices, std::uint64_t seed) : seed_(seed) {
  // A player named twice is seated once, at the last level given.
  for (const ComputerChoice& c : choices) {
    // Erasing before appending also moves the player to the end: 1:easy, 2:normal, 1:hard leaves
    // 2:normal, 1:hard.
    std::erase_if(choices_, [&](const ComputerChoice& o) { return o.player == c.player; });
    choices_.push_back(c);
  }
  Reset();
}

bool ComputerSeats::Seated(int player) const {
  for (const ComputerChoice& c : choices_)
    if (c.player == player) return true;
  return false;
}

void ComputerSeats::Reset() {
  players_.clear();
  // Fresh objects drop all that was seen, and they start from the same seed, so a new match with
  // the same states gets the same keys.
  for (const ComputerChoice& c : choices_) players_.push_back(std::make_unique<ComputerPlayer>(c.player, c.level, seed_));
}

void ComputerSeats::Decide(const GameState& state, std::uint32_t tick, std::array<std::uint8_t, 256>& keyState) {
  for (auto& p : players_) Write(p->Player(), p->Decide(state, tick), keyState);
}

void ComputerSeats::Overlay(const GameState& state, bool inMatch, std::uint32_t frameTick,
                            std::array<std::uint8_t, 256>& keyState) {
  if (players_.empty()) return;
  if (!inMatch) {
    inMatch_ = false;
    return;
  }
  // Leaving a match only clears inMatch_; the players are rebuilt here, at the first read of the
  // next one. Clearing decided_ forces a decision even if the new match begins on the tick last
  // decided for.
  if (!inMatch_) {
    Reset();
    inMatch_ = true;
    decided_ = false;
  }
  if (!decided_ || frameTick != decidedFor_) {
    keys_.fill(0);
    Decide(state, frameTick, keys_);
    decided_ = true;
    decidedFor_ = frameTick;
  }
  // Only the seated players' codes are copied, released ones included, so a person holding such a
  // key has no effect and all other keys pass through.
  for (const auto& p : players_)
    for (int code = 0; code < 256; ++code)
      if (IsBoundKey(p->Player(), static_cast<std::uint8_t>(code)))
        keyState[static_cast<std::size_t>(code)] = keys_[static_cast<std::size_t>(code)];
}

}  // namespace hk::ai
