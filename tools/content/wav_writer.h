// RIFF WAVE images of PCM sound: "RIFF" size "WAVE", a 16-byte "fmt " chunk
// (tag 1) and a "data" chunk, the plainest form every loader reads.
#pragma once
#include <cstdint>
#include <vector>

namespace hk::content::sfx {

struct TWavLayout {
  int Channels = 1;  // 1 or 2
  int SampleRate = 22050;
  int Bits = 16;  // 8 (unsigned) or 16 (signed little-endian)
};

// `samples` are interleaved frames at full scale -1 .. +1; values beyond are
// clipped. Throws std::invalid_argument on a layout outside the list above or a
// sample count that is not a whole number of frames.
std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, const TWavLayout& layout);

// The integer a full-scale sample becomes in each format.
std::int16_t ToPcm16(float sample);
std::uint8_t ToPcm8(float sample);

}  // namespace hk::content::sfx
