#include "runtime/file_path.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "runtime/utf8.h"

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

namespace fs = std::filesystem;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return CaseFolded(a) == CaseFolded(b); }

std::string StoredFileName(const std::string& path) {
  const fs::path p(path);
  const std::string name = p.filename().string();
  if (name.empty()) return {};
  std::error_code ec;
  if (fs::exists(fs::symlink_status(p, ec))) return name;
  // No exact match: a case-blind system would still find the file, under
  // the name it was stored with.
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::string found;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string stored = it->path().filename().string();
    if (SameNameIgnoringCase(stored, name) && (found.empty() || stored < found)) found = std::move(stored);
  }
  return found;
}

}  // namespace hk
