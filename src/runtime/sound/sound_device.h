// The sound device: static sound buffers holding whole effects, each with its
// own play position, mixed together with the music by TMixer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/result.h"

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

  bool operator==(const TWaveFormat&) const = default;
};

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The tag that says how the samples are stored: the format tag itself, or for
// WAVE_FORMAT_EXTENSIBLE the tag inside its sub-format (0 when that is not
// one of the standard sub-formats).
std::uint16_t SampleFormatTag(const TWaveFormat& format);
// Whether a buffer can be made in this format: 8-bit unsigned or 16-bit PCM,
// or 32-bit float, mono or stereo, at 100 to 200000 Hz, with a block
// alignment that matches.
bool WaveFormatPlayable(const TWaveFormat& format);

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

  // Sounds loaded from files are converted once: a buffer loaded from
  // `source` (a file's path) with exactly this format and these bytes is
  // remembered, and a later load of the same gets a new buffer on the same
  // samples. Empty when none matches (or the device remembers nothing).
  virtual SoundBufferRef FindLoaded(const std::string& /*source*/, const TWaveFormat& /*format*/,
                                    const std::uint8_t* /*bytes*/, std::size_t /*size*/) {
    return nullptr;
  }
  virtual void NoteLoaded(const std::string& /*source*/, const SoundBufferRef& /*buffer*/) {}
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
  // Where the sound is heard between the speakers, -1 (left) to 1 (right),
  // from its next mix on (the clean mix only).
  virtual void SetPlacement(float pan) { (void)pan; }

  // Name of the window field that holds the buffer ("GunSound" ...), kept for
  // the headless trace.
  std::string Label;
};

// Creates the device on the platform's mixer (or a mixer of its own when the
// platform has none); the platform's audio output is opened on it. A machine
// without a working audio output still gets a device that mixes into nothing.
// Buffers are converted once, at Unlock, to the mixer's format; each keeps
// its position in bytes of its own format. All buffer calls may come from any
// thread while the output mixes. The platform (with its mixer) must outlive
// the device and its buffers; the device closes the audio output when it goes.
HResult DirectSoundCreate(Platform& platform, std::shared_ptr<TSoundDevice>& out);

}  // namespace hk
