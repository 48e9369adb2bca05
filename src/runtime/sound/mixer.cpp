#include "runtime/sound/mixer.h"

#include <algorithm>

namespace hk {

namespace {

// About a third of a second at 48000 Hz: room for a decoder thread that is
// late by a few scheduling slices, small enough that nothing else matters.
constexpr std::size_t kMusicRingFrames = 16384;

}  // namespace

TMusicInput::TMusicInput(std::size_t capacityFrames)
    : ring_(capacityFrames * TMixer::kChannels), capacity_(capacityFrames) {}

std::size_t TMusicInput::Write(const std::int16_t* frames, std::size_t count) {
  std::lock_guard guard(lock_);
  const std::size_t take = std::min(count, capacity_ - count_);
  std::size_t tail = (head_ + count_) % capacity_;
  for (std::size_t done = 0; done < take;) {
    const std::size_t run = std::min(take - done, capacity_ - tail);
    std::copy_n(frames + done * 2, run * 2, ring_.data() + tail * 2);
    done += run;
    tail = (tail + run) % capacity_;
  }
  count_ += take;
  return take;
}

void TMusicInput::Clear() {
  std::lock_guard guard(lock_);
  head_ = 0;
  count_ = 0;
}

std::size_t TMusicInput::Buffered() const {
  std::lock_guard guard(lock_);
  return count_;
}

std::uint64_t TMusicInput::FramesMixed() const {
  std::lock_guard guard(lock_);
  return mixed_;
}

std::size_t TMusicInput::AddTo(std::int32_t* acc, std::size_t frames) {
  std::lock_guard guard(lock_);
  const std::size_t take = std::min(frames, count_);
  for (std::size_t done = 0; done < take;) {
    const std::size_t run = std::min(take - done, capacity_ - head_);
    const std::int16_t* src = ring_.data() + head_ * 2;
    std::int32_t* dst = acc + done * 2;
    for (std::size_t i = 0; i < run * 2; ++i) dst[i] += src[i];
    done += run;
    head_ = (head_ + run) % capacity_;
  }
  count_ -= take;
  mixed_ += take;
  return take;
}

TMixer::TMixer(int rate) : rate_(rate), music_(std::make_shared<TMusicInput>(kMusicRingFrames)) {
  music_->rate_.store(rate, std::memory_order_relaxed);
}

void TMixer::SetRate(int rate) {
  rate_.store(rate, std::memory_order_relaxed);
  music_->rate_.store(rate, std::memory_order_relaxed);
}

void TMixer::AddVoice(TMixerVoice& voice) {
  std::lock_guard guard(voiceLock_);
  voices_.push_back(&voice);
}

void TMixer::RemoveVoice(TMixerVoice& voice) {
  std::lock_guard guard(voiceLock_);
  voices_.erase(std::remove(voices_.begin(), voices_.end(), &voice), voices_.end());
}

void TMixer::MixVoices(std::int32_t* acc, std::size_t frames) {
  for (TMixerVoice* voice : voices_) {
    if (!voice->Playing) continue;
    const std::size_t length = voice->Samples ? voice->Samples->FrameCount() : 0;
    if (length == 0) {
      // Nothing was ever put into the buffer: it ends at once.
      voice->Playing = false;
      voice->Position = 0;
      continue;
    }
    const std::int16_t* samples = voice->Samples->Frames.data();
    std::size_t done = 0;
    while (done < frames) {
      if (voice->Position >= length) {
        voice->Position = 0;
        if (!voice->Looping) {
          voice->Playing = false;
          break;
        }
      }
      const std::size_t run = std::min(frames - done, length - voice->Position);
      const std::int16_t* src = samples + voice->Position * 2;
      std::int32_t* dst = acc + done * 2;
      for (std::size_t i = 0; i < run * 2; ++i) dst[i] += src[i];
      done += run;
      voice->Position += run;
    }
    // A sound played once is over as soon as its last frame is out, so its
    // position reads 0 again without waiting for the next mix.
    if (voice->Position >= length && !voice->Looping) {
      voice->Position = 0;
      voice->Playing = false;
    }
  }
}

void TMixer::Mix(std::int16_t* out, int frames) {
  std::lock_guard guard(voiceLock_);
  std::size_t left = frames > 0 ? static_cast<std::size_t>(frames) : 0;
  while (left > 0) {
    const std::size_t chunk = std::min(left, kChunkFrames);
    std::int32_t* acc = acc_.data();
    std::fill_n(acc, chunk * kChannels, 0);
    music_->AddTo(acc, chunk);
    MixVoices(acc, chunk);
    for (std::size_t i = 0; i < chunk * kChannels; ++i)
      out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(acc[i], INT16_MIN, INT16_MAX));
    out += chunk * kChannels;
    left -= chunk;
  }
}

}  // namespace hk
