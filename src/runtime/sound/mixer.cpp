#include "runtime/sound/mixer.h"

#include <algorithm>
#include <cmath>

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

void TMusicInput::SetLowWater(std::size_t frames, std::function<void()> wake) {
  std::lock_guard guard(lock_);
  lowWater_ = frames;
  wake_ = std::move(wake);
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
  const std::size_t before = count_;
  count_ -= take;
  mixed_ += take;
  // Under the lock, so that once SetLowWater has replaced it, an old one is
  // never called again.
  if (wake_ && take > 0 && ((before > lowWater_ && count_ <= lowWater_) || count_ == 0)) wake_();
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

template <class Add>
void TMixer::WalkVoices(std::size_t frames, Add add) {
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
      add(*voice, samples + voice->Position * 2, done, run);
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

void TMixer::MixVoices(std::int32_t* acc, std::size_t frames) {
  WalkVoices(frames, [acc](const TMixerVoice&, const std::int16_t* src, std::size_t at, std::size_t run) {
    std::int32_t* dst = acc + at * 2;
    for (std::size_t i = 0; i < run * 2; ++i) dst[i] += src[i];
  });
}

namespace {

// A volume from 0 to 100 as a gain: squared, so the steps sound even.
float GainOfVolume(int percent) {
  const float v = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  return v * v;
}

// How far from the middle an effect at the screen's edge goes: the far
// speaker keeps some of it, as a sound in a room would.
constexpr float kPanWidth = 0.6f;
constexpr float kQuarterPi = 0.78539816f;
constexpr float kSqrt2 = 1.41421356f;
// The limiter lets its gain rise back by this factor per frame (about 0.1 s
// from -6 dB to none at 44.1 kHz).
constexpr float kReleasePerFrame = 1.00016f;

}  // namespace

void TMixer::SetMusicVolume(int percent) { musicGain_.store(GainOfVolume(percent), std::memory_order_relaxed); }

void TMixer::SetEffectsVolume(int percent) { effectsGain_.store(GainOfVolume(percent), std::memory_order_relaxed); }

void TMixer::MixClean(std::int16_t* out, std::size_t frames) {
  const bool stereo = stereo_.load(std::memory_order_relaxed);
  const float musicGain = musicGain_.load(std::memory_order_relaxed) * kMasterGain;
  const float effectsGain = effectsGain_.load(std::memory_order_relaxed) * kMasterGain;

  // The music comes in as 16-bit frames; it is added at its own volume.
  std::int32_t* musicInt = acc_.data();
  std::fill_n(musicInt, frames * kChannels, 0);
  music_->AddTo(musicInt, frames);
  float* acc = fx_acc_.data();
  for (std::size_t i = 0; i < frames * kChannels; ++i) acc[i] = static_cast<float>(musicInt[i]) * musicGain;

  // Each effect by the equal-power law: as loud wherever it is, the middle
  // exactly as it was made, off the middle more on the near side.
  WalkVoices(frames, [&](const TMixerVoice& voice, const std::int16_t* src, std::size_t at, std::size_t run) {
    const float pan = stereo ? std::clamp(voice.Pan, -1.0f, 1.0f) * kPanWidth : 0.0f;
    const float angle = (pan + 1.0f) * kQuarterPi;
    const float left = effectsGain * kSqrt2 * std::cos(angle);
    const float right = effectsGain * kSqrt2 * std::sin(angle);
    float* dst = acc + at * 2;
    for (std::size_t i = 0; i < run; ++i) {
      dst[2 * i] += left * static_cast<float>(src[2 * i]);
      dst[2 * i + 1] += right * static_cast<float>(src[2 * i + 1]);
    }
  });

  // The limiter, in two stages. A gain that drops at once when a frame
  // would drive the saturator past kLimiterDrive and rises back slowly (both
  // sides get the same gain, so the placement stays); then a soft
  // saturation, straight up to its knee and bending loud sound smoothly
  // towards the ceiling above it, which it never reaches.
  const float ceiling = kLimiterCeiling * 32767.0f;
  const float drive = kLimiterDrive * ceiling;
  const float knee = kLimiterKnee * ceiling;
  float gain = limiterGain_;
  float peakAll = 0.0f;
  for (std::size_t i = 0; i < frames * kChannels; ++i) peakAll = std::max(peakAll, std::abs(acc[i]));
  if (peakAll <= knee) {
    // Under the knee (the gain is never above 1) the saturator is straight
    // and the drive is never reached: only the gain's slow return remains,
    // and once it is back at 1, nothing but the rounding.
    if (gain >= 1.0f) {
      for (std::size_t i = 0; i < frames * kChannels; ++i) out[i] = static_cast<std::int16_t>(std::lrint(acc[i]));
    } else {
      for (std::size_t f = 0; f < frames; ++f) {
        gain = std::min(1.0f, gain * kReleasePerFrame);
        out[2 * f] = static_cast<std::int16_t>(std::lrint(acc[2 * f] * gain));
        out[2 * f + 1] = static_cast<std::int16_t>(std::lrint(acc[2 * f + 1] * gain));
      }
    }
    limiterGain_ = gain;
    return;
  }
  const float bend = ceiling - knee;
  for (std::size_t f = 0; f < frames; ++f) {
    const float peak = std::max(std::abs(acc[2 * f]), std::abs(acc[2 * f + 1]));
    gain = std::min(1.0f, gain * kReleasePerFrame);
    if (peak * gain > drive) gain = drive / peak;
    for (std::size_t c = 0; c < 2; ++c) {
      const float v = acc[2 * f + c] * gain;
      const float size = std::abs(v);
      const float shaped = size <= knee ? size : knee + bend * std::tanh((size - knee) / bend);
      out[2 * f + c] = static_cast<std::int16_t>(std::lrint(std::copysign(shaped, v)));
    }
  }
  limiterGain_ = gain;
}

void TMixer::Mix(std::int16_t* out, int frames) {
  std::lock_guard guard(voiceLock_);
  std::size_t left = frames > 0 ? static_cast<std::size_t>(frames) : 0;
  if (held_.load(std::memory_order_relaxed)) {
    std::fill_n(out, left * kChannels, std::int16_t{0});
    return;
  }
  const bool clean = clean_.load(std::memory_order_relaxed);
  while (left > 0) {
    const std::size_t chunk = std::min(left, kChunkFrames);
    if (clean) {
      MixClean(out, chunk);
      out += chunk * kChannels;
      left -= chunk;
      continue;
    }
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
