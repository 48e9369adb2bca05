// Which files make a match, for sending it to a joiner: the map, each
// model's file and picture (Model.mdl and Model.bmp beside it), and the
// pictures the map names by number (its background and the textures of its
// blocks). Each is named as it lies in the game folder, with '/'; a joiner
// loads the set from a folder of that layout (TfrmDD::ContentDir).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/content_transfer.h"

namespace hk {

// What names a match's files: the folder they lie in (the window's
// MatchDir()), the map's name and the two models' names.
struct MatchNames {
  std::string folder;
  std::string map;
  std::string leftModel;
  std::string rightModel;
};

// The set names of a match's files (the map, the models and what the map
// file names), read under `names.folder`; nothing with `error` set when a
// file cannot be read.
std::optional<std::map<std::string, std::vector<std::uint8_t>>> MatchContent(const MatchNames& names, std::string& error);

// The bytes of a set's file in `folder` (a game folder), when it is exactly
// that file.
std::optional<std::vector<std::uint8_t>> FileIn(const std::string& folder, const net::ContentFile& file);

}  // namespace hk
