// The music player: opens an MP3 track and plays it in a thread of its own.
// Every command returns at once; the end of a track comes back as state 3
// through the notification the player was made with.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace hk {

// The state the player reports when the open track has played to its end.
inline constexpr int kMusicStateEnded = 3;

class TMusicPlayer {
 public:
  using Notify = std::function<void(int state)>;
  virtual ~TMusicPlayer() = default;

  virtual void OutputModuleRegister(const std::string& module) = 0;
  virtual void SetPlayerEnvironmentInteger(const std::string& name, std::intptr_t value) = 0;
  virtual void SetOutputName(const std::string& name) = 0;
  virtual void InputOpen(const std::string& path) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void InputSeek(std::uint32_t offset, std::uint32_t range) = 0;
  virtual void SetPriority(int priority) = 0;
};

}  // namespace hk
