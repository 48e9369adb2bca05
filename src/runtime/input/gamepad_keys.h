// Gamepads as keyboards: the first connected pad plays player 1, the second
// player 2; stick and d-pad hold that player's four direction keys and three
// face buttons hold gun, rocket and bomb, in the same 256-byte key state the
// keyboard fills, so every rule of the game stays as it is.
#pragma once
#include <array>
#include <cstdint>

namespace hk {

// Start is no player key: it pauses a match.
enum class PadButton : std::uint8_t { A, B, X, Y, DpadUp, DpadDown, DpadLeft, DpadRight, Start, Count };
// The pad button of each of a player's seven controls (right, down, up,
// left, gun, rocket, bomb); the stick always steers as well.
using PadButtons = std::array<PadButton, 7>;
inline constexpr PadButtons kClassicPadButtons{PadButton::DpadRight, PadButton::DpadDown, PadButton::DpadUp,
                                               PadButton::DpadLeft,  PadButton::A,        PadButton::B,
                                               PadButton::X};
enum class PadAxis : std::uint8_t { LeftX, LeftY, Count };

// A pad button as a dialog's key: A opens or confirms, B cancels, the d-pad
// moves the highlight; 0 for the others.
std::uint16_t DialogKeyOfPadButton(PadButton button);

class GamepadKeys {
 public:
  // Beyond this much of a stick's travel it counts as a held direction.
  static constexpr int kDeadZone = 12000;

  // A pad comes or goes; ids are the platform's own. A new pad takes the
  // first free player; a pad that goes frees its player.
  GamepadKeys();

  void Connect(std::int32_t padId);
  void Disconnect(std::int32_t padId);
  void Button(std::int32_t padId, PadButton button, bool down);
  void Axis(std::int32_t padId, PadAxis axis, std::int32_t value);

  // The seven keys a player's pad holds: right, down, up, left, gun, rocket,
  // bomb (the classic keys unless set).
  void SetPlayerKeys(int player, const std::array<std::uint8_t, 7>& keys);
  // Which button holds each of a player's controls (kClassicPadButtons
  // unless set). The menu reads the buttons themselves, whatever is bound.
  void SetPlayerButtons(int player, const PadButtons& buttons);

  // The player a pad plays (1 or 2), 0 for none.
  int PlayerOf(std::int32_t padId) const;
  // Sets the bytes of the keys the pads hold (0x80); other bytes are kept.
  void Apply(std::array<std::uint8_t, 256>& keys) const;

 private:
  struct Pad {
    bool connected = false;
    std::int32_t id = -1;
    std::array<bool, static_cast<std::size_t>(PadButton::Count)> buttons{};
    std::array<std::int32_t, static_cast<std::size_t>(PadAxis::Count)> axes{};
  };
  Pad* Find(std::int32_t padId);
  std::array<Pad, 2> pads_;  // index 0 plays player 1
  std::array<std::array<std::uint8_t, 7>, 2> keys_;
  std::array<PadButtons, 2> buttons_{kClassicPadButtons, kClassicPadButtons};
};

}  // namespace hk
