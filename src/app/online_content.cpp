/*
 * Collects the bytes of a match's files for sending, and looks up single files by size and hash.
 * MatchContent starts from five names built from the map and models, reads the map for the
 * pictures it needs, then loads all of them keyed by set name. FileIn accepts a local file only if
 * it matches the given identity. Both find files on disk through UnderFolder.
 */
#include "app/online_content.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include "app/replay_files.h"
#include "data/map_file.h"
#include "runtime/file_path.h"

namespace hk {
namespace {

// A set name under a game-style folder: the game's own separators.
std::string UnderFolder(const std::string& folder, const std::string& name) {
  std::string path = folder + "\\" + name;
  for (std::size_t i = folder.size(); i < path.size(); ++i)
    if (path[i] == '/') path[i] = '\\';
  return HostPath(path);
}

}  // namespace

std::optional<std::map<std::string, std::vector<std::uint8_t>>> MatchContent(const MatchNames& match, std::string& error) {
  std::vector<std::string> names = {
      "Maps/" + match.map + ".hmf",
      "Models/PLeft/" + match.leftModel + "/Model.mdl",
      "Models/PLeft/" + match.leftModel + "/Model.bmp",
      "Models/PRight/" + match.rightModel + "/Model.mdl",
      "Models/PRight/" + match.rightModel + "/Model.bmp",
  };
  const std::string& folder = match.folder;
  try {
    TMapReader map;
    map.Open(UnderFolder(folder, names[0]));
    const TMapHeader header = map.ReadHeader();
    names.push_back("Data/Bkg/" + std::to_string(header.BackgroundNumber) + ".jpg");
    const std::string textures = "Data/Texture/" + std::to_string(header.TextureSet) + "/";
    // A set, so a texture used by many blocks is listed once: blocks with textures 3, 1, 3 add
    // 1.bmp and 3.bmp.
    std::set<std::int32_t> used;
    const std::int32_t blocks = map.ReadBlockCount();
    for (std::int32_t i = 0; i < blocks; ++i) used.insert(map.ReadBlock(i).Texture);
    for (std::int32_t t : used) names.push_back(textures + std::to_string(t) + ".bmp");
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
  if (names.size() > net::kMaxContentFiles) {
    // Six names are taken before any block texture: the map, four model files and the background.
    error = "the map names more than " + std::to_string(net::kMaxContentFiles - 6) + " pictures";
    return std::nullopt;
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const std::string& name : names) {
    const std::string path = UnderFolder(folder, name);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before reading, so an oversized file is not loaded into memory first.
    if (ec || size > net::kMaxContentSize) {
      error = ec ? "cannot read " + path : path + " is too large to send";
      return std::nullopt;
    }
    auto bytes = ReadFileBytes(path);
    if (!bytes) {
      error = "cannot read " + path;
      return std::nullopt;
    }
    files[name] = std::move(*bytes);
  }
  return files;
}

std::optional<std::vector<std::uint8_t>> FileIn(const std::string& folder, const net::ContentFile& file) {
  const std::string path = UnderFolder(folder, file.name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) != file.id.size || ec)
    return std::nullopt;
  auto bytes = ReadFileBytes(path);
  // The size is compared again on the bytes read, since the file may change after the first check.
  if (!bytes || net::IdOf(*bytes).hash != file.id.hash || bytes->size() != file.id.size) return std::nullopt;
  return bytes;
}

}  // namespace hk
