// The map tool's check: every problem a map would meet in the game, found
// before a match is started with it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace hk::maptool {

// One line per problem, in the order the game would meet them; empty when
// the map is clean. `gameDir` is the folder holding Data\ and Models\.
std::vector<std::string> CheckMap(const std::string& mapPath, const std::filesystem::path& gameDir);

}  // namespace hk::maptool
