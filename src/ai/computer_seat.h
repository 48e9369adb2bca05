// Seating the computer at a player's keys: the "PLAYER[:LEVEL]" choice of
// the command lines, and the computer's keys written into a keyboard state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/computer_player.h"
#include "input/player_keys.h"

namespace hk::ai {

struct ComputerChoice {
  int player = 2;
  Level level = Level::Normal;
  friend bool operator==(const ComputerChoice&, const ComputerChoice&) = default;
};

// "1", "2", "1:easy", "2:hard" ...; nullopt with the reason in `error`.
std::optional<ComputerChoice> ParseComputerChoice(std::string_view text, std::string& error);

// Sets the player's seven key bytes (0x80 held, 0 released).
void WriteKeys(int player, const ControlKeys& keys, std::array<std::uint8_t, 256>& keyState);

// Whether a scan code is one of the player's seven keys.
bool IsPlayerKey(int player, std::uint8_t scanCode);

// The computer players of a session: each decides once per game frame.
class ComputerSeats {
 public:
  ComputerSeats() = default;
  ComputerSeats(const std::vector<ComputerChoice>& choices, std::uint64_t seed);
  bool Empty() const { return players_.empty(); }
  bool Seated(int player) const;
  // Who is seated, each player once, at the level given last.
  const std::vector<ComputerChoice>& Choices() const { return choices_; }
  // The keys the player's controls read (the classic keys until bound
  // otherwise): the computer presses those.
  void Bind(int player, const PlayerKeys& keys);
  // Whether a scan code is one of the seated player's bound keys.
  bool IsSeatedKey(std::uint8_t scanCode) const;
  // The keys of every computer player for the coming frame.
  void Decide(const GameState& state, std::uint32_t tick, std::array<std::uint8_t, 256>& keyState);
  // Forget what was seen (a new match starts).
  void Reset();
  // For a game that reads the keyboard more than once a frame: lays the
  // computer players' keys over `keyState`, deciding them only at the
  // first read of each frame (`frameTick` names the frame) and starting
  // afresh with every match.
  void Overlay(const GameState& state, bool inMatch, std::uint32_t frameTick, std::array<std::uint8_t, 256>& keyState);

 private:
  void Write(int player, const ControlKeys& keys, std::array<std::uint8_t, 256>& keyState) const;
  bool IsBoundKey(int player, std::uint8_t scanCode) const;

  std::vector<ComputerChoice> choices_;
  std::array<PlayerKeys, 2> bound_{kPlayer1Keys, kPlayer2Keys};
  std::uint64_t seed_ = 0;
  std::vector<std::unique_ptr<ComputerPlayer>> players_;
  bool inMatch_ = false;
  bool decided_ = false;
  std::uint32_t decidedFor_ = 0;
  std::array<std::uint8_t, 256> keys_{};
};

}  // namespace hk::ai
