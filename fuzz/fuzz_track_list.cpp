// The track list file "Songs.num" on any bytes: a track is opened, or an
// error says what is wrong with the file.
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "audio/playlist.h"
#include "fuzz_support.h"
#include "platform/headless/recording_music_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string gameDir = [] {
    std::filesystem::create_directories(hk::fuzz::ScratchDir() + "/Music");
    return hk::fuzz::ScratchDir();
  }();
  hk::fuzz::WriteInput("Music/Songs.num", data, size);
  std::vector<std::string> log;
  hk::RecordingMusicPlayer player(gameDir, log);
  hk::GameRandom random;
  random.Seed(static_cast<std::uint32_t>(size));
  try {
    hk::PlayRandomTrack(player, gameDir, random);
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, gameDir + "/Music/Songs.num");
  }
  return 0;
}
