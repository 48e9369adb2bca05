// The game writes data paths as GameDir plus a relative path with
// backslashes ("\Sound\gun.wav"); files are opened through this one place,
// which turns them into the host's separators. Only the game's own part is
// turned: the game folder is a host path as the system gave it, and a
// backslash in one of its names is part of that name.
#pragma once
#include <string>
#include <string_view>

namespace hk {

// Registers a game folder for as long as it lives, so that HostPath leaves
// it as it is at the start of a path.
class GameFolderScope {
 public:
  explicit GameFolderScope(std::string folder);
  ~GameFolderScope();
  GameFolderScope(const GameFolderScope&) = delete;
  GameFolderScope& operator=(const GameFolderScope&) = delete;

 private:
  std::string folder_;
};

// `path` with every backslash after a registered game folder at its start
// (or in the whole path, when it starts with none) turned into '/'.
std::string HostPath(std::string path);

// The file name the file system holds for `path` (a host path): the path's
// own last name when it exists exactly, else the stored name of a file in
// that folder whose name differs only in letter case (as a case-blind file
// system would find it), else "" (nothing found).
std::string StoredFileName(const std::string& path);

// Names compared as a case-blind file system compares them (Latin and
// Cyrillic letters).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace hk
