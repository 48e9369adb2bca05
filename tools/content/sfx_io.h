// Writing a finished sound or track to the game's data tree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

namespace hk::content::sfx {

// Creates the parent folders and writes `bytes`; throws naming the file if
// that fails.
void WriteBinaryFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace hk::content::sfx
