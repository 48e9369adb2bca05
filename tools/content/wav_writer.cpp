/*
 * Builds a complete WAV image in memory from float samples. EncodeWav checks the layout, works out
 * the sizes so the header can be written first, then converts and appends each sample. The Put
 * helpers split values by shifting, low byte first, so the host's byte order doesn't matter.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace hk::content::sfx {

namespace {

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

// Scaling by 32767 keeps +1 within range; -1 becomes -32767, and -32768 is not produced.
std::int16_t ToPcm16(float sample) {
  const float v = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::lround(v));
}

std::uint8_t ToPcm8(float sample) {
  const float v = std::clamp(sample, -1.0f, 1.0f) * 127.0f;
  // Unsigned samples rest at 128: -1 becomes 1, 0 becomes 128 and +1 becomes 255.
  return static_cast<std::uint8_t>(128 + std::lround(v));
}

std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, const TWavLayout& layout) {
  if (layout.Channels != 1 && layout.Channels != 2)
    throw std::invalid_argument("WAV channel count must be 1 or 2, not " + std::to_string(layout.Channels));
  if (layout.Bits != 8 && layout.Bits != 16)
    throw std::invalid_argument("WAV sample size must be 8 or 16 bits, not " + std::to_string(layout.Bits));
  if (layout.SampleRate <= 0) throw std::invalid_argument("WAV sample rate must be positive");
  if (samples.size() % layout.Channels != 0)
    throw std::invalid_argument("WAV samples are not a whole number of frames");

  const std::uint32_t bytesPerSample = layout.Bits / 8;
  // Bytes in one frame: 16-bit stereo gives 4, hence 88200 bytes per second at 22050 Hz.
  const std::uint32_t blockAlign = bytesPerSample * layout.Channels;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
  // Chunks are word-aligned: an odd-sized "data" chunk is followed by a pad byte.
  const std::uint32_t pad = dataBytes & 1;

  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes + pad);
  PutTag(out, "RIFF");
  // Counts everything after this field, pad included: three 8-bit mono samples give 4 + 24 + 12 =
  // 40 in a 48-byte image.
  Put32(out, 4 + (8 + 16) + (8 + dataBytes + pad));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<std::uint32_t>(layout.Channels));
  Put32(out, static_cast<std::uint32_t>(layout.SampleRate));
  Put32(out, static_cast<std::uint32_t>(layout.SampleRate) * blockAlign);
  Put16(out, blockAlign);
  Put16(out, static_cast<std::uint32_t>(layout.Bits));
  PutTag(out, "data");
  // The chunk's own size leaves the pad out, so it stays 3 in that case.
  Put32(out, dataBytes);
  for (float s : samples) {
    if (layout.Bits == 8) {
      out.push_back(ToPcm8(s));
    } else {
      Put16(out, static_cast<std::uint16_t>(ToPcm16(s)));
    }
  }
  if (pad) out.push_back(0);
  return out;
}

}  // namespace hk::content::sfx
