#pragma once
// Where a joiner keeps the map, models and pictures the host sends it.
//
// Everything lies under one folder of the player's cache, never in the game
// folder: the peer chooses the names, and nothing it sends may replace the
// game's own files or any file of the player's. The files of one content set
// (a map with what it names) are written into a fresh private folder, each to
// a temporary name renamed once whole, and the set is put in its place only
// when complete, in a folder named by a hash of its names and bytes. A set
// already there is reused, never overwritten; a failed or abandoned transfer
// leaves nothing behind.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::net {

class ContentCache {
 public:
  // The most a session may receive, all sets together.
  static constexpr std::uint64_t kSessionLimitBytes = 16ull * 1024 * 1024;
  // The most the cache holds, all its sets together: the sets used longest
  // ago make room for a new one.
  static constexpr std::uint64_t kTotalLimitBytes = 256ull * 1024 * 1024;

  // `$XDG_CACHE_HOME/hoverkin/net` (an absolute XDG_CACHE_HOME only, as the
  // XDG rules ask), else `$HOME/.cache/hoverkin/net`. Empty with `error` set
  // when neither is known.
  static std::filesystem::path DefaultRoot(std::string& error);

  // Checks a file name as a peer sent it: a relative path of at most 8
  // folders deep and 240 bytes, with '/' or '\' between its parts (a '\' is a
  // separator like '/'), each part a plain name. Refused: empty names and
  // parts, absolute names, drive letters, parts starting with a dot (".",
  // "..", and hidden names such as the cache's own ".partial-"), control
  // characters, and parts over 100 bytes. Answers the name with '/' separators, or
  // nothing with `error` set.
  static std::optional<std::string> CheckName(std::string_view name, std::string& error);

  // A cache in `root` (made when missing). The session's limit counts every
  // file received through it.
  explicit ContentCache(std::filesystem::path root, std::uint64_t session_limit = kSessionLimitBytes,
                        std::uint64_t total_limit = kTotalLimitBytes);
  ContentCache(const ContentCache&) = delete;
  ContentCache& operator=(const ContentCache&) = delete;
  ~ContentCache();

  // Refuses a root inside the game folder (both as the system resolves them).
  static bool RootOutsideGame(const std::filesystem::path& root, const std::filesystem::path& game_dir,
                              std::string& error);

  // The hash a set's folder is named by: FNV-1a over each file's name, length
  // and bytes, in name order. A host computes it for the set it offers.
  static std::uint64_t SetHash(const std::map<std::string, std::vector<std::uint8_t>>& files);
  // The folder a set of that hash is put in (whether or not it is there).
  std::filesystem::path SetFolder(std::uint64_t set_hash) const;

  const std::filesystem::path& root() const { return root_; }

  // The bytes of every set in the cache.
  std::uint64_t SetBytes() const;
  // Makes room for a set of `incoming` bytes: whole sets go, the one used
  // longest ago first, until the sets and it fit in the total limit. False
  // with `error` set when it is larger than the limit itself.
  bool MakeRoom(std::uint64_t incoming, std::string& error);
  // The set of that hash was used now (it is kept longer).
  void Touch(std::uint64_t set_hash);
  // Removes a set whose match failed: only a set's folder in this cache.
  bool RemoveSet(const std::filesystem::path& folder);
  std::uint64_t received_bytes() const { return received_; }
  std::uint64_t limit() const { return limit_; }

  // One content set being received.
  class Transfer {
   public:
    Transfer(Transfer&&) noexcept;
    Transfer& operator=(Transfer&&) = delete;
    ~Transfer();   // abandons whatever was not committed

    // Stores one file of the set. Refused (nothing written): a bad name, a
    // name given twice or that clashes with a folder of the set, a file that
    // would take the session past its limit, a write that fails.
    bool AddFile(std::string_view name, const std::vector<std::uint8_t>& bytes, std::string& error);
    // Puts the set in its place and answers its folder, where the files lie
    // under the names given. Refused when empty, or when the folder of that
    // hash holds other files (then nothing is replaced).
    std::optional<std::filesystem::path> Commit(std::string& error);

   private:
    friend class ContentCache;
    Transfer(ContentCache& cache, std::filesystem::path staging);
    void Abandon();

    ContentCache* cache_;
    std::filesystem::path staging_;
    std::map<std::string, std::vector<std::uint8_t>> files_;   // for the hash and to compare with a set already there
    bool done_ = false;
  };

  // Starts receiving a set; nothing with `error` set when its private folder
  // cannot be made.
  std::optional<Transfer> Begin(std::string& error);

 private:
  void RemoveStaleStaging();

  std::filesystem::path root_;
  std::uint64_t limit_;
  std::uint64_t total_limit_;
  std::uint64_t received_ = 0;
  int next_staging_ = 0;
};

}  // namespace hk::net
