// The headless music player: decodes nothing and writes each command the game
// gives into a log, in the words of the runner's trace.
#pragma once
#include <string>
#include <vector>

#include "runtime/sound/music_player.h"

namespace hk {

class RecordingMusicPlayer : public TMusicPlayer {
 public:
  // Paths are logged relative to gameDir, with '/' separators.
  RecordingMusicPlayer(std::string gameDir, std::vector<std::string>& log);

  // The output set-up changes nothing here and is not logged.
  void OutputModuleRegister(const std::string&) override {}
  void SetPlayerEnvironmentInteger(const std::string&, std::intptr_t) override {}
  void SetOutputName(const std::string&) override {}
  // "open Music/track2.mp3"
  void InputOpen(const std::string& path) override;
  void Play() override { log_.push_back("play"); }
  void Stop() override { log_.push_back("stop"); }
  // "seek 0 1"
  void InputSeek(std::uint32_t offset, std::uint32_t range) override;
  void SetPriority(int) override {}

 private:
  std::string gameDir_;
  std::vector<std::string>& log_;
};

}  // namespace hk
