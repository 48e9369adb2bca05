/*
 * Turns game paths into host paths while leaving the game folder's own backslashes alone. Scopes
 * register folders in a list shared under one lock, and the conversion starts after the longest
 * registered folder that begins the path.
 */
#include "runtime/file_path.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace hk {

namespace {

// Never destroyed: a game held in a static object may unregister its
// folder after every other static has gone.
std::mutex& FoldersLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::vector<std::string>& Folders() {
  static auto* folders = new std::vector<std::string>;
  return *folders;
}

}  // namespace

GameFolderScope::GameFolderScope(std::string folder) : folder_(std::move(folder)) {
  std::lock_guard guard(FoldersLock());
  Folders().push_back(folder_);
}

GameFolderScope::~GameFolderScope() {
  std::lock_guard guard(FoldersLock());
  auto& folders = Folders();
  // Removes one equal entry, so a folder registered by two scopes stays until both end.
  if (auto it = std::find(folders.begin(), folders.end(), folder_); it != folders.end()) folders.erase(it);
}

// With "/a\b" registered, "/a\b\Data" becomes "/a\b/Data"; "/a\bc" becomes "/a/bc".
std::string HostPath(std::string path) {
  std::size_t keep = 0;
  {
    std::lock_guard guard(FoldersLock());
    for (const std::string& folder : Folders())
      if (folder.size() > keep && path.starts_with(folder) &&
          (path.size() == folder.size() || path[folder.size()] == '\\'))
        keep = folder.size();
  }
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(keep), path.end(), '\\', '/');
  return path;
}

}  // namespace hk
