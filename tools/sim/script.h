// The runner's script: one command per line, "PASS COMMAND [ARGS]", applied
// just before its pass runs.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk::sim {

enum class CommandKind {
  Down,
  Up,
  Key,
  Mouse,
  ButtonDown,
  ButtonUp,
  Deactivate,
  Restore,
  Activate,
  Dialog,  // text: the path, or no text for cancel
  MusicEnd,
  LoseSurfaces,
  StartMatch,
  PadConnect,     // pad
  PadDisconnect,  // pad
  PadButton,      // pad, button, down
  PadAxis,        // pad, axis, value
  // Online only, for testing: this runner's match state is put out of step
  // with the other peer's (see the runner's README section).
  Desync,
};

struct Command {
  int pass = 0;
  CommandKind kind = CommandKind::Activate;
  std::vector<std::uint8_t> scanCodes;  // down, up
  std::uint16_t virtualKey = 0;         // key
  bool shift = false, ctrl = false, alt = false;
  int dx = 0, dy = 0;                    // mouse
  std::optional<std::string> path;       // dialog
  int pad = 0;                           // pad commands
  int padControl = 0;                    // PadButton or PadAxis value
  int padValue = 0;                      // axis value, or 1 = button down
  int line = 0;
};

// Thrown with a message naming the line for anything the runner cannot read.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole script; commands come out in file order.
std::vector<Command> ParseScript(const std::string& text);

// Key names as the script writes them; nullopt for unknown names.
std::optional<std::uint8_t> ScanCodeByName(const std::string& name);
std::optional<std::uint16_t> VirtualKeyByName(const std::string& name);

}  // namespace hk::sim
