/*
 * Encodes interleaved stereo floats to a constant-bitrate MP3 in memory with lame. The settings go
 * in first and are fixed by lame_init_params, then the samples pass through as 16-bit values in
 * chunks, and a flush brings out what the encoder still holds. Last, the tag frame, whose contents
 * are known only after the flush, is copied over the space kept for it at the front.
 */
#include "mp3_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "wav_writer.h"

namespace hk::content::sfx {

namespace {

// Lets unique_ptr close the encoder on every way out, including the throws from Check.
struct TLameCloser {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// lame signals errors with negative codes; zero and positive values pass, since the encode calls
// return a byte count.
void Check(int code, const char* what) {
  if (code < 0)
    throw std::runtime_error(std::string("MP3 encoder: ") + what + " failed (" + std::to_string(code) + ")");
}

}  // namespace

std::vector<std::uint8_t> EncodeMp3(const std::vector<float>& stereo, const TMp3Settings& settings) {
  // Left and right samples alternate, so an odd count would leave half a frame.
  if (stereo.size() % 2 != 0) throw std::invalid_argument("MP3 input is not a whole number of stereo frames");
  std::unique_ptr<lame_global_flags, TLameCloser> gf(lame_init());
  if (!gf) throw std::runtime_error("MP3 encoder: lame_init failed");
  Check(lame_set_in_samplerate(gf.get(), settings.SampleRate), "lame_set_in_samplerate");
  Check(lame_set_out_samplerate(gf.get(), settings.SampleRate), "lame_set_out_samplerate");
  Check(lame_set_num_channels(gf.get(), 2), "lame_set_num_channels");
  Check(lame_set_mode(gf.get(), JOINT_STEREO), "lame_set_mode");
  // With VBR off, the bitrate set on the next line holds for the whole file.
  Check(lame_set_VBR(gf.get(), vbr_off), "lame_set_VBR");
  Check(lame_set_brate(gf.get(), settings.BitrateKbps), "lame_set_brate");
  Check(lame_set_quality(gf.get(), settings.Quality), "lame_set_quality");
  // Makes lame reserve the first frame for the tag that is filled in at the end.
  Check(lame_set_bWriteVbrTag(gf.get(), 1), "lame_set_bWriteVbrTag");
  // No ID3 tag in front: the tag frame must be the file's first bytes.
  lame_set_write_id3tag_automatic(gf.get(), 0);
  Check(lame_init_params(gf.get()), "lame_init_params");

  std::vector<short> pcm(stereo.size());
  std::transform(stereo.begin(), stereo.end(), pcm.begin(), [](float s) { return ToPcm16(s); });

  std::vector<std::uint8_t> out;
  constexpr std::size_t kChunkFrames = 8192;
  // lame's own bound for one call's output: 1.25 x samples + 7200.
  std::vector<unsigned char> buffer(kChunkFrames * 5 / 4 + 7200);
  const std::size_t frames = stereo.size() / 2;
  // Counts frames, not samples, so the PCM offset is doubled. 20000 frames go in as 8192, 8192 and
  // 3616.
  for (std::size_t at = 0; at < frames; at += kChunkFrames) {
    const int n = static_cast<int>(std::min(kChunkFrames, frames - at));
    const int made = lame_encode_buffer_interleaved(gf.get(), pcm.data() + at * 2, n, buffer.data(),
                                                    static_cast<int>(buffer.size()));
    Check(made, "lame_encode_buffer_interleaved");
    // A call may return 0 bytes while lame is still gathering input, and then nothing is appended.
    out.insert(out.end(), buffer.begin(), buffer.begin() + made);
  }
  const int tail = lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size()));
  Check(tail, "lame_encode_flush");
  out.insert(out.end(), buffer.begin(), buffer.begin() + tail);

  // The encoder left an empty frame at the front for the tag; fill it in.
  const std::size_t tagSize = lame_get_lametag_frame(gf.get(), buffer.data(), buffer.size());
  // lame returns 0 when it has no tag, and the size it needs when the buffer is too small, so both
  // cases are refused before copying.
  if (tagSize == 0 || tagSize > buffer.size() || tagSize > out.size())
    throw std::runtime_error("MP3 encoder: no tag frame for the exact length");
  // Overwrites the reserved frame in place; inserting would shift the audio and leave the empty
  // frame behind.
  std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(tagSize), out.begin());
  return out;
}

}  // namespace hk::content::sfx
