// Building blocks of the generated sounds: a fixed-seed noise source,
// band-limited oscillators, filters, envelopes and buffer helpers.
// Everything is plain arithmetic on floats, so a run gives the same samples
// every time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/split_mix.h"

namespace hk::content::sfx {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

float DbToGain(float db);
// Frequency of a MIDI note number (69 = A 440 Hz); fractions bend the pitch.
double MidiToHz(double note);

// Noise from a seed of our own (splitmix64); never a clock.
class TNoise {
 public:
  explicit TNoise(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t NextBits();
  // Uniform in [-1, 1).
  float Next();
  // Uniform in [0, 1).
  float Unit();

 private:
  SplitMix64 rng_;
};

// One-pole smoother; its complement is a gentle high-pass.
class TOnePole {
 public:
  void SetCutoff(double hz, double rate);
  float LowPass(float x) {
    z_ += a_ * (x - z_);
    return z_;
  }
  float HighPass(float x) { return x - LowPass(x); }
  void Reset(float z = 0.0f) { z_ = z; }

 private:
  float a_ = 1.0f;
  float z_ = 0.0f;
};

// State-variable filter in trapezoidal form: stays stable and click-free while
// its cutoff sweeps, which the whooshes and the drums rely on.
class TSvf {
 public:
  struct TOut {
    float Low, Band, High;
  };
  // Q 0.707 is flat; higher values ring at the cutoff.
  void Set(double hz, double q, double rate);
  TOut Process(float x);
  void Reset() { ic1_ = ic2_ = 0.0f; }

 private:
  float g_ = 0.0f, k_ = 2.0f, a1_ = 1.0f, a2_ = 0.0f, a3_ = 0.0f;
  float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Correction of a naive waveform's step at the phase wrap (polynomial BLEP),
// which keeps square and saw waves free of the worst aliasing.
float PolyBlep(double t, double dt);

// An oscillator with a running phase in cycles [0, 1). Each call returns the
// current sample and advances by `dt` cycles (frequency / rate).
class TOsc {
 public:
  float Sine(double dt);
  float Saw(double dt);
  float Pulse(double dt, double duty);
  float Triangle(double dt);
  double Phase() const { return phase_; }
  void SetPhase(double p) { phase_ = p; }

 private:
  void Advance(double dt);
  double phase_ = 0.0;
};

// Attack, decay to a sustain level while the key is held, then a release that
// falls to exactly zero (so a voice can stop without a click).
struct TAdsr {
  double Attack = 0.005, Decay = 0.1, Sustain = 0.7, Release = 0.05;
  // Level `t` seconds after the note started, the key held for `gate` seconds.
  float Level(double t, double gate) const;
  // Seconds after the start when the voice has fully died away.
  double End(double gate) const { return gate + Release; }
};

// Largest absolute sample.
float Peak(const std::vector<float>& samples);
// Scales so the largest absolute sample lies at `peakDb` dBFS.
void Normalise(std::vector<float>& samples, float peakDb);
// Raised-cosine fades over the first / last `frames` frames of interleaved audio.
void FadeIn(std::vector<float>& samples, int channels, std::size_t frames);
void FadeOut(std::vector<float>& samples, int channels, std::size_t frames);
// Takes the mean off each channel with a window that is zero at both ends,
// so a sound that starts and ends silent still does.
void RemoveDc(std::vector<float>& samples, int channels);
// Constant-power pan: -1 left, 0 centre, +1 right.
void PanGains(float pan, float& left, float& right);

}  // namespace hk::content::sfx
