// The sound card: SDL's default audio device, pulling stereo 16-bit frames
// from the mixer in SDL's audio thread.
#pragma once
#include <cstdint>

namespace hk {

class TMixer;

class SdlAudioOutput {
 public:
  SdlAudioOutput() = default;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;
  ~SdlAudioOutput() { Close(); }

  // Opens the default device at 48000 or 44100 Hz, whichever it takes, with
  // at most 1024 frames per pull (a shot is heard within one game frame),
  // tells the mixer the rate and starts pulling. False when no device opens.
  // The mixer must stay until Close.
  bool Open(TMixer& mixer);
  // Stops pulling (waits for a pull in progress) and lets the device go.
  void Close();

 private:
  std::uint32_t device_ = 0;
  bool subsystem_ = false;
};

}  // namespace hk
