#include "platform/sdl/sdl_audio_output.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "runtime/sound/mixer.h"

namespace hk {

namespace {

// Frames the device asks the mixer for at a time: the audio thread wakes
// once per period (23 times a second at 48000 Hz), and a sound started by a
// frame is heard at most one period later (43 ms at 48000 Hz, 46 ms at 44100).
constexpr Uint16 kDeviceFrames = 2048;

void PullFromMixer(void* mixer, Uint8* stream, int bytes) {
  static_cast<TMixer*>(mixer)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                   bytes / static_cast<int>(TMixer::kChannels * sizeof(std::int16_t)));
}

SDL_AudioDeviceID OpenDevice(TMixer& mixer, int rate, int allowedChanges, SDL_AudioSpec& have) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = TMixer::kChannels;
  want.samples = kDeviceFrames;
  want.callback = PullFromMixer;
  want.userdata = &mixer;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowedChanges);
}

}  // namespace

bool SdlAudioOutput::Open(TMixer& mixer) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  subsystem_ = true;
  // The device's own rate spares SDL a conversion, but the mixer works at
  // one of the two usual rates; anything else SDL converts from 44100.
  SDL_AudioSpec have{};
  device_ = OpenDevice(mixer, 48000, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, have);
  if (device_ != 0 && have.freq != 48000 && have.freq != 44100) {
    SDL_CloseAudioDevice(device_);
    device_ = OpenDevice(mixer, 44100, 0, have);
  }
  if (device_ == 0) {
    Close();
    return false;
  }
  mixer.SetRate(have.freq);
  // SDL's disk driver writes the sound to a file without a header, for
  // measuring: the rate and layout it was written in are said here.
  if (const char* driver = SDL_GetCurrentAudioDriver(); driver && std::strcmp(driver, "disk") == 0)
    std::fprintf(stderr, "Hoverkin: sound written at %d Hz, %d channels, 16-bit\n", have.freq, have.channels);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioOutput::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystem_ = false;
}

}  // namespace hk
