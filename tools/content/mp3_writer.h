// MP3 encoding of a finished stereo track with libmp3lame.
#pragma once
#include <cstdint>
#include <vector>

namespace hk::content::sfx {

struct TMp3Settings {
  int SampleRate = 44100;
  int BitrateKbps = 128;  // constant bit rate
  int Quality = 3;        // lame's scale: 0 best and slowest .. 9 fastest
};

// `stereo` holds interleaved left/right frames at full scale -1 .. +1. The
// result begins with lame's tag frame, which records the encoder delay and
// padding, so a gapless decoder gives back exactly the frames put in. Throws
// std::runtime_error when the encoder refuses.
std::vector<std::uint8_t> EncodeMp3(const std::vector<float>& stereo, const TMp3Settings& settings);

}  // namespace hk::content::sfx
