/*
 * Sample-level building blocks for sound generation: noise, filters, oscillators and envelopes
 * produce values one at a time, and the buffer functions then shape a finished interleaved vector
 * in place. Filters and oscillators carry state between calls, so samples must be requested in
 * time order. Pitch reaches an oscillator as dt, the fraction of a cycle per sample (frequency
 * divided by rate).
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace hk::content::sfx {

float DbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::uint64_t TNoise::NextBits() { return rng_.Next(); }

// The top 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and 1.0 is never
// returned.
float TNoise::Unit() { return static_cast<float>(NextBits() >> 40) * (1.0f / 16777216.0f); }

float TNoise::Next() { return Unit() * 2.0f - 1.0f; }

void TOnePole::SetCutoff(double hz, double rate) { a_ = static_cast<float>(1.0 - std::exp(-kTwoPi * hz / rate)); }

// Leaves the integrator state alone, so the cutoff can be swept on each sample, as MakeExplosion
// does.
void TSvf::Set(double hz, double q, double rate) {
  // tan() runs off to infinity at half the sample rate, so the cutoff stops short of it.
  hz = std::clamp(hz, 10.0, rate * 0.45);
  g_ = static_cast<float>(std::tan(kPi * hz / rate));
  k_ = static_cast<float>(1.0 / std::max(q, 0.05));
  a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

TSvf::TOut TSvf::Process(float x) {
  const float v3 = x - ic2_;
  const float v1 = a1_ * ic1_ + a2_ * v3;
  const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2.0f * v1 - ic1_;
  ic2_ = 2.0f * v2 - ic2_;
  return {v2, v1, x - k_ * v1 - v2};
}

// Rounds off a jump at the phase wrap over one sample either side. The value climbs to 1 before
// the wrap, restarts at -1 and returns to 0; at phase 0, Saw gives -1 - (-1) = 0, the jump's
// midpoint.
float PolyBlep(double t, double dt) {
  if (dt <= 0.0) return 0.0f;
  if (t < dt) {
    t /= dt;
    return static_cast<float>(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return static_cast<float>(t * t + t + t + 1.0);
  }
  return 0.0f;
}

void TOsc::Advance(double dt) {
  phase_ += dt;
  phase_ -= std::floor(phase_);
}

float TOsc::Sine(double dt) {
  const float v = static_cast<float>(std::sin(kTwoPi * phase_));
  Advance(dt);
  return v;
}

float TOsc::Saw(double dt) {
  const float v = static_cast<float>(2.0 * phase_ - 1.0) - PolyBlep(phase_, dt);
  Advance(dt);
  return v;
}

float TOsc::Pulse(double dt, double duty) {
  // Shifted phase that wraps where the pulse drops: with duty 0.25, phase 0.25 gives 1.0, hence 0.
  double falling = phase_ + 1.0 - duty;
  falling -= std::floor(falling);
  float v = phase_ < duty ? 1.0f : -1.0f;
  v += PolyBlep(phase_, dt) - PolyBlep(falling, dt);
  // A narrow pulse is not centred on zero; take its mean off.
  v -= static_cast<float>(2.0 * duty - 1.0);
  Advance(dt);
  return v;
}

float TOsc::Triangle(double dt) {
  const float v = static_cast<float>(phase_ < 0.5 ? 4.0 * phase_ - 1.0 : 3.0 - 4.0 * phase_);
  Advance(dt);
  return v;
}

float TAdsr::Level(double t, double gate) const {
  if (t < 0.0) return 0.0f;
  auto held = [&](double s) {
    // A zero Attack never gets here, so there is no division by zero.
    if (s < Attack) return s / Attack;
    return Sustain + (1.0 - Sustain) * std::exp(-(s - Attack) / std::max(Decay, 1e-6));
  };
  if (t < gate) return static_cast<float>(held(t));
  const double r = (t - gate) / std::max(Release, 1e-6);
  if (r >= 1.0) return 0.0f;
  // Release starts from the level reached at the gate, even mid-attack; halfway through, a quarter
  // of it remains.
  return static_cast<float>(held(gate) * (1.0 - r) * (1.0 - r));
}

float Peak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

void Normalise(std::vector<float>& samples, float peakDb) {
  const float peak = Peak(samples);
  // Silence has no peak to scale by and stays as it is.
  if (peak <= 0.0f) return;
  const float gain = DbToGain(peakDb) / peak;
  for (float& s : samples) s *= gain;
}

namespace {
float RaisedCosine(std::size_t i, std::size_t frames) {
  return static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(frames)));
}
}  // namespace

void FadeIn(std::vector<float>& samples, int channels, std::size_t frames) {
  const std::size_t total = samples.size() / channels;
  frames = std::min(frames, total);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples[i * channels + c] *= RaisedCosine(i, frames);
}

void FadeOut(std::vector<float>& samples, int channels, std::size_t frames) {
  const std::size_t total = samples.size() / channels;
  frames = std::min(frames, total);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples[(total - 1 - i) * channels + c] *= RaisedCosine(i, frames);
}

void RemoveDc(std::vector<float>& samples, int channels) {
  const std::size_t frames = samples.size() / channels;
  // With fewer frames the window sums to about zero and cannot be divided by.
  if (frames < 3) return;
  std::vector<float> window(frames);
  double windowSum = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    // The correction is zero at both ends, so faded edges stay silent; subtracting a constant
    // would bring back a step.
    window[i] = static_cast<float>(std::sin(kPi * static_cast<double>(i) / static_cast<double>(frames - 1)));
    windowSum += window[i];
  }
  for (int c = 0; c < channels; ++c) {
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) sum += samples[i * channels + c];
    const float scale = static_cast<float>(sum / windowSum);
    for (std::size_t i = 0; i < frames; ++i) samples[i * channels + c] -= scale * window[i];
  }
}

void PanGains(float pan, float& left, float& right) {
  // Constant power: the squared gains sum to 1, and centre gives about 0.707 each.
  const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
  left = static_cast<float>(std::cos(angle));
  right = static_cast<float>(std::sin(angle));
}

}  // namespace hk::content::sfx
