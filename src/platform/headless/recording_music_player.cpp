/*
 * Turns the music calls that matter to a trace into text lines appended to the caller's log, which
 * is held by reference and must outlive the player.
 */
#include "platform/headless/recording_music_player.h"

#include "runtime/file_path.h"

namespace hk {

RecordingMusicPlayer::RecordingMusicPlayer(std::string gameDir, std::vector<std::string>& log)
    : gameDir_(HostPath(std::move(gameDir))), log_(log) {}

void RecordingMusicPlayer::InputOpen(const std::string& path) {
  std::string relative = HostPath(path);
  // A bare prefix is not enough: with /game as directory, /game/a.mp3 is logged as a.mp3, but
  // /game2/a.mp3 stays whole.
  if (!gameDir_.empty() && relative.starts_with(gameDir_) &&
      (relative.size() == gameDir_.size() || relative[gameDir_.size()] == '/' || gameDir_.back() == '/')) {
    relative.erase(0, gameDir_.size());
    if (relative.starts_with('/')) relative.erase(0, 1);
  }
  log_.push_back("open " + relative);
}

void RecordingMusicPlayer::InputSeek(std::uint32_t offset, std::uint32_t range) {
  log_.push_back("seek " + std::to_string(offset) + " " + std::to_string(range));
}

}  // namespace hk
