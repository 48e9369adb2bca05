// The real music player: a thread of its own decodes the open MP3 track with
// libmpg123, converts it to the mixer's rate and feeds the mixer's music
// input. Commands are queued to that thread and return at once.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/sound/music_player.h"

namespace hk {

class TMixer;
class TMusicInput;

// What the output set-up commands and the priority asked for. Our output is
// always the mixer, so they are only remembered.
struct Mp3PlayerSettings {
  std::string OutputModule;
  std::string OutputName;
  std::map<std::string, std::intptr_t> Environment;
  int Priority = 0;
};

class Mp3MusicPlayer final : public TMusicPlayer {
 public:
  // Keeps only the mixer's shared music input, so the player may outlive the
  // sound device. `notify` is called from the player's thread with
  // kMusicStateEnded once every frame of the open track has been mixed.
  // Threading::Caller: no thread (a browser has none to give); commands act
  // at once and the caller decodes by calling Pump() every frame, and
  // `notify` is called from Pump().
  enum class Threading { Own, Caller };
  Mp3MusicPlayer(TMixer& mixer, Notify notify, Threading threading = Threading::Own);
  ~Mp3MusicPlayer() override;

  void OutputModuleRegister(const std::string& module) override;
  void SetPlayerEnvironmentInteger(const std::string& name, std::intptr_t value) override;
  void SetOutputName(const std::string& name) override;
  // Opens the track (a game path, backslashes allowed) and stops any other.
  // A missing or unplayable track is reported on stderr, once, and stays
  // silent: no state is reported for it.
  void InputOpen(const std::string& path) override;
  // From where the track stands; nothing when no track is open or it has
  // ended and was not sought back.
  void Play() override;
  // Silences at once; the track keeps its place.
  void Stop() override;
  // To offset/range of the track's length: (0, 1) is its start.
  void InputSeek(std::uint32_t offset, std::uint32_t range) override;
  void SetPriority(int priority) override;

  Mp3PlayerSettings Settings() const;

  // Threading::Caller only: decodes until the mixer's music buffer is full.
  void Pump();

 private:
  struct Command {
    enum class Kind { Open, Play, Stop, Seek, Quit } kind;
    std::string path{};
    std::uint32_t offset = 0;
    std::uint32_t range = 0;
  };
  class Decoder;
  void Post(Command command);
  void Run();

  std::shared_ptr<TMusicInput> input_;
  Notify notify_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Command> queue_;
  bool drained_ = false;  // the mixer has taken the music buffer down since the last look
  Mp3PlayerSettings settings_;
  std::unique_ptr<Decoder> decoder_;  // Threading::Caller only
  std::thread thread_;  // last, so it starts with everything above in place
};

}  // namespace hk
