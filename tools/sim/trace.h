// One line of the runner's trace: the game's state after a pass as JSON.
#pragma once
#include <cstdint>
#include <string>

namespace hk {
class TfrmDD;
class HeadlessPlatform;
}  // namespace hk

namespace hk::sim {

// Writes the state after `pass` and empties the platform's logs of sounds,
// music commands and errors, which the line reports.
std::string TraceLine(int pass, bool frameDrawn, TfrmDD& form, HeadlessPlatform& platform);

std::string JsonString(const std::string& text);
// A state hash as the trace writes it: "0x" and 16 lowercase hex digits.
std::string HashText(std::uint64_t hash);

}  // namespace hk::sim
