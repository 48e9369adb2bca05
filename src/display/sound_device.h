// The sound device: static sound buffers holding whole effects, each with its
// own play position, mixed together with the music by TMixer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/result.h"

namespace hk {

class Platform;
class TMixer;

// The format record of a WAVE file's "fmt " chunk.
struct TWaveFormat {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SamplesPerSec = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
  std::vector<std::uint8_t> Extra;  // the extra format bytes of a non-PCM tag
};

inline constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;
inline constexpr std::uint32_t DSBPLAY_LOOPING = 1;

class TSoundBuffer;
using SoundBufferRef = std::shared_ptr<TSoundBuffer>;

class TSoundDevice {
 public:
  virtual ~TSoundDevice() = default;
  virtual HResult SetCooperativeLevel(std::uint32_t level) = 0;
  // A static buffer of exactly `bytes` bytes of sample data in `format`.
  virtual HResult CreateSoundBuffer(const TWaveFormat& format, std::uint32_t bytes, SoundBufferRef& out) = 0;
  // A second voice on the same samples, with its own position and state.
  virtual HResult DuplicateSoundBuffer(const SoundBufferRef& source, SoundBufferRef& out) = 0;
  virtual TMixer& Mixer() = 0;
};

class TSoundBuffer {
 public:
  virtual ~TSoundBuffer() = default;
  // The whole buffer, to be filled once; Unlock makes it playable.
  virtual HResult Lock(std::uint8_t** data, std::uint32_t* bytes) = 0;
  virtual HResult Unlock() = 0;
  // Starts at the current position; with DSBPLAY_LOOPING plays until stopped,
  // otherwise stops at the end with the position back at 0.
  virtual HResult Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) = 0;
  // Halts and keeps the position.
  virtual HResult Stop() = 0;
  virtual HResult SetCurrentPosition(std::uint32_t bytePosition) = 0;
  virtual HResult GetCurrentPosition(std::uint32_t* playBytePosition) const = 0;
  virtual bool IsPlaying() const = 0;
  virtual bool IsLooping() const = 0;

  // Name of the window field that holds the buffer ("GunSound" ...), kept for
  // the headless trace.
  std::string Label;
};

// Creates the device; the platform's audio output is opened on it. A machine
// without a working audio output still gets a device that mixes into nothing.
HResult DirectSoundCreate(Platform& platform, std::shared_ptr<TSoundDevice>& out);

}  // namespace hk
