/*
 * Turns backslashes in a path into slashes but leaves a registered game folder at its front as it
 * is, with scopes adding and removing folders in one list that a shared lock guards.
 */
#include "display/file_path.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace hk {

namespace {

std::mutex& FoldersLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

GameFolderScope::GameFolderScope(std::string folder) : folder_(std::move(folder)) {
  std::lock_guard guard(FoldersLock());
  Folders().push_back(folder_);
}

GameFolderScope::~GameFolderScope() {
  std::lock_guard guard(FoldersLock());
  auto& folders = Folders();
  // Erases one equal entry, so another scope on the same folder keeps its own.
  if (auto it = std::find(folders.begin(), folders.end(), folder_); it != folders.end()) folders.erase(it);
}

std::string HostPath(std::string path) {
  std::size_t keep = 0;
  {
    std::lock_guard guard(FoldersLock());
    // The longest folder ending at a separator wins: "/a" matches "/a\b" but not "/ab".
    for (const std::string& folder : Folders())
      if (folder.size() > keep && path.starts_with(folder) &&
          (path.size() == folder.size() || path[folder.size()] == '\\'))
        keep = folder.size();
  }
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(keep), path.end(), '\\', '/');
  return path;
}

}  // namespace hk
