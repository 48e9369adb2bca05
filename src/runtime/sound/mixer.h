// The mixer: adds the playing sound buffers and the music into one stereo
// 16-bit stream for the audio output, which pulls it from its own thread.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hk {

// Samples ready for the mixer: interleaved stereo S16 frames at the mixer's
// rate. A buffer and its duplicates share one.
struct TMixSamples {
  std::vector<std::int16_t> Frames;
  std::size_t FrameCount() const { return Frames.size() / 2; }
};

// The playing state of one sound buffer as the mixer sees it. The buffer owns
// it; every field is read and written only under TMixer::VoiceLock().
struct TMixerVoice {
  std::shared_ptr<TMixSamples> Samples;  // null: nothing to play yet
  std::size_t Position = 0;              // in frames of Samples
  bool Playing = false;
  bool Looping = false;
  // Where the sound stands between the speakers, -1 (left) to 1 (right);
  // heard only on the clean mix with stereo on.
  float Pan = 0.0f;
};

// The music's way into the mixer: a ring of stereo S16 frames at the mixer's
// rate, filled by the music player's thread and drained by the mixer. Shared,
// so a player may outlive the sound device it plays through.
class TMusicInput {
 public:
  explicit TMusicInput(std::size_t capacityFrames);

  // The rate the frames must have (the mixer's output rate).
  int Rate() const { return rate_.load(std::memory_order_relaxed); }
  // Takes as many of `count` frames as there is room for; returns how many.
  std::size_t Write(const std::int16_t* frames, std::size_t count);
  // Drops everything not yet mixed (the music stops at once).
  void Clear();
  std::size_t Buffered() const;
  std::size_t Capacity() const { return capacity_; }
  // Frames handed to the output since the input was made.
  std::uint64_t FramesMixed() const;
  // `wake` is called from the mixing thread, under the ring's lock (so it
  // must not use this input), each time the mixer takes the buffer down to
  // `frames` or empties it: the writer may sleep until then instead of
  // polling. Null stops the calls.
  void SetLowWater(std::size_t frames, std::function<void()> wake);

 private:
  friend class TMixer;
  // Adds up to `frames` buffered frames into `acc`; returns how many.
  std::size_t AddTo(std::int32_t* acc, std::size_t frames);

  mutable std::mutex lock_;
  std::vector<std::int16_t> ring_;
  std::size_t capacity_;
  std::size_t head_ = 0;  // next frame to mix
  std::size_t count_ = 0;
  std::uint64_t mixed_ = 0;
  std::size_t lowWater_ = 0;
  std::function<void()> wake_;
  std::atomic<int> rate_{44100};
};

class TMixer {
 public:
  static constexpr int kDefaultRate = 44100;
  static constexpr int kChannels = 2;

  explicit TMixer(int rate = kDefaultRate);
  TMixer(const TMixer&) = delete;
  TMixer& operator=(const TMixer&) = delete;

  // The output rate. The audio output sets it when it opens, before any sound
  // buffer is made: samples are converted to it once, when they are loaded.
  int Rate() const { return rate_.load(std::memory_order_relaxed); }
  void SetRate(int rate);

  // Writes `frames` stereo frames into `out`: the sum of every playing voice
  // and the music, saturated to 16 bits; silence when nothing plays. Called
  // from the audio thread; never allocates.
  void Mix(std::int16_t* out, int frames);

  // Voices are registered by the sound buffers that own them. Their state is
  // changed only while holding VoiceLock().
  void AddVoice(TMixerVoice& voice);
  void RemoveVoice(TMixerVoice& voice);
  std::mutex& VoiceLock() { return voiceLock_; }

  const std::shared_ptr<TMusicInput>& Music() const { return music_; }

  // --- the clean mix (the modern presentation) ---
  // Off, the voices and the music are summed and saturated as the classic
  // game does. On: each voice is placed by its Pan, music and effects have
  // their own volumes, and the sum goes through a master bus with headroom
  // and a limiter, so that no sample reaches full scale.
  void SetCleanMix(bool on) { clean_.store(on, std::memory_order_relaxed); }
  bool CleanMix() const { return clean_.load(std::memory_order_relaxed); }
  // Volumes from 0 (silent) to 100 (as loud as the sound was made); the
  // clean mix only.
  void SetMusicVolume(int percent);
  void SetEffectsVolume(int percent);
  // Stereo placement of effects on the clean mix; off, every effect is in
  // the middle.
  void SetStereo(bool on) { stereo_.store(on, std::memory_order_relaxed); }
  // Held: the output is silence and nothing moves on (no voice position, no
  // music frame), so everything resumes where it stood. A paused match.
  void SetHeld(bool held) { held_.store(held, std::memory_order_relaxed); }
  bool Held() const { return held_.load(std::memory_order_relaxed); }

  // The master bus: its gain, the level no sample reaches (1 dB of headroom
  // under full scale), and how far past that level the saturator may be
  // driven before the limiter's gain comes down. Measured on a 30 s duel
  // (tools/measure/mix_duel.sh), this keeps the loudness within 2 dB of the
  // classic sum, which clips.
  static constexpr float kMasterGain = 1.0f;
  static constexpr float kLimiterCeiling = 0.891f;
  static constexpr float kLimiterDrive = 4.0f;
  // Below this share of the ceiling the saturator leaves the sound as it is.
  static constexpr float kLimiterKnee = 0.5f;

 private:
  static constexpr std::size_t kChunkFrames = 1024;
  // Walks every playing voice over `frames` frames, handing each run of its
  // samples to add(voice, src, dst offset in frames, run in frames).
  template <class Add>
  void WalkVoices(std::size_t frames, Add add);
  void MixVoices(std::int32_t* acc, std::size_t frames);
  void MixClean(std::int16_t* out, std::size_t frames);

  std::atomic<int> rate_;
  std::mutex voiceLock_;
  std::vector<TMixerVoice*> voices_;
  std::shared_ptr<TMusicInput> music_;
  std::array<std::int32_t, kChunkFrames * kChannels> acc_{};
  std::array<float, kChunkFrames * kChannels> fx_acc_{};
  std::atomic<bool> clean_{false};
  std::atomic<bool> stereo_{true};
  std::atomic<bool> held_{false};
  std::atomic<float> musicGain_{1.0f};
  std::atomic<float> effectsGain_{1.0f};
  // The limiter's gain, carried from one chunk to the next (audio thread).
  float limiterGain_ = 1.0f;
};

}  // namespace hk
