// LoadWaveSound on any bytes: a sound buffer, or an error naming the file.
#include <memory>
#include <stdexcept>

#include "audio/wave_file.h"
#include "runtime/sound/sound_device.h"
#include "fuzz_support.h"
#include "platform/headless/headless_platform.h"

// Writes each input over the same scratch file and loads it through one sound device kept for the
// whole process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static hk::HeadlessPlatform platform;
  // Initialised after the platform, so static destruction releases this pointer first, while the
  // platform still exists.
  static std::shared_ptr<hk::TSoundDevice> device = [] {
    std::shared_ptr<hk::TSoundDevice> d;
    hk::DirectSoundCreate(platform, d);
    return d;
  }();
  const std::string path = hk::fuzz::WriteInput("sound.wav", data, size);
  try {
    hk::LoadWaveSound(*device, path);
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, path);
  }
  return 0;
}
