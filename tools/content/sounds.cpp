// Sound\ : the effects of a match and the menu's button blip.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "content.h"
#include "sfx_effects.h"
#include "sfx_io.h"
#include "synth.h"

namespace hk::content::sfx {

namespace {

// Every effect starts from silence; a millisecond of ramp keeps the first
// sample from clicking without softening the attack.
void Finish(std::vector<float>& s, int channels, int rate, double fadeOutSeconds, float peakDb) {
  FadeIn(s, channels, static_cast<std::size_t>(rate * 0.001));
  FadeOut(s, channels, static_cast<std::size_t>(rate * fadeOutSeconds));
  RemoveDc(s, channels);
  Normalise(s, peakDb);
}

// A soft limiter that thickens the loud start of a blast.
float Saturate(float x, float drive) { return std::tanh(x * drive) / std::tanh(drive); }

}  // namespace

std::vector<float> MakeGunShot() {
  const int rate = kGunLayout.SampleRate;
  const std::size_t n = static_cast<std::size_t>(rate * 0.2);
  std::vector<float> out(n);
  TNoise noise(0x6A11);
  TSvf crack, body;
  crack.Set(2600.0, 0.9, rate);
  body.Set(900.0, 0.8, rate);
  double thumpPhase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const float w = noise.Next();
    // Nearly all of the shot lies in its first 60 ms: the game cuts it short
    // after three frames when the key is held.
    const float c = crack.Process(w).Band * static_cast<float>(std::exp(-t / 0.010));
    const float b = body.Process(w).Low * static_cast<float>(std::exp(-t / 0.028));
    const double thumpHz = 55.0 + 170.0 * std::exp(-t / 0.025);
    thumpPhase += thumpHz / rate;
    const float th = static_cast<float>(std::sin(kTwoPi * thumpPhase) * std::exp(-t / 0.030));
    out[i] = Saturate(1.6f * c + 1.4f * b + 0.9f * th, 1.8f);
  }
  Finish(out, 1, rate, 0.04, -3.0f);
  return out;
}

std::vector<float> MakeExplosion() {
  const int rate = kExplosionLayout.SampleRate;
  const std::size_t n = static_cast<std::size_t>(rate * 1.25);
  std::vector<float> out(n * 2);
  TNoise shared(0xE1), sideL(0xE2), sideR(0xE3), debris(0xE4);
  TSvf blastL, blastR, rumble1, rumble2, sizzleL, sizzleR;
  rumble1.Set(140.0, 0.7, rate);
  rumble2.Set(140.0, 0.7, rate);
  sizzleL.Set(2500.0, 0.9, rate);
  sizzleR.Set(2500.0, 0.9, rate);
  double thumpPhase = 0.0;
  float crackle = 0.0f;
  int crackleLeft = 0;
  float cracklePan = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The blast darkens as it spreads: its cutoff falls from 6 kHz to 400 Hz.
    const double cutoff = 400.0 + 5600.0 * std::exp(-t / 0.2);
    blastL.Set(cutoff, 0.8, rate);
    blastR.Set(cutoff, 0.8, rate);
    const float common = shared.Next();
    const float l = 0.6f * common + 0.4f * sideL.Next();
    const float r = 0.6f * common + 0.4f * sideR.Next();
    const float attack = static_cast<float>(std::min(1.0, t / 0.004));
    const float blastEnv = attack * static_cast<float>(std::exp(-t / 0.22));
    const float rumbleEnv = static_cast<float>(std::min(1.0, t / 0.02) * std::exp(-t / 0.45));
    const float low = rumble2.Process(rumble1.Process(common).Low).Low * rumbleEnv * 3.0f;
    const double thumpHz = 32.0 + 60.0 * std::exp(-t / 0.08);
    thumpPhase += thumpHz / rate;
    const float thump = static_cast<float>(std::sin(kTwoPi * thumpPhase) * std::exp(-t / 0.18)) * attack;

    // Flying debris: short bright ticks, thinning out as the blast dies.
    if (crackleLeft <= 0 && debris.Unit() < 0.0025f * static_cast<float>(std::exp(-t / 0.35))) {
      crackleLeft = static_cast<int>(rate * (0.002 + 0.004 * debris.Unit()));
      crackle = (0.4f + 0.6f * debris.Unit()) * static_cast<float>(std::exp(-t / 0.5));
      cracklePan = debris.Next();
    }
    float tickL = 0.0f, tickR = 0.0f;
    if (crackleLeft > 0) {
      --crackleLeft;
      float gl, gr;
      PanGains(cracklePan, gl, gr);
      const float tick = debris.Next() * crackle;
      tickL = tick * gl;
      tickR = tick * gr;
    }
    const float hl = sizzleL.Process(tickL).Band;
    const float hr = sizzleR.Process(tickR).Band;

    const float outL = blastL.Process(l).Low * blastEnv + low + 0.8f * thump + 0.35f * hl;
    const float outR = blastR.Process(r).Low * blastEnv + low + 0.8f * thump + 0.35f * hr;
    out[i * 2] = Saturate(outL, 2.0f);
    out[i * 2 + 1] = Saturate(outR, 2.0f);
  }
  Finish(out, 2, rate, 0.25, -3.0f);
  return out;
}

std::vector<float> MakeMissileLaunch() {
  const int rate = kMissileLayout.SampleRate;
  const std::size_t n = static_cast<std::size_t>(rate * 0.62);
  std::vector<float> out(n);
  TNoise noise(0x315);
  TSvf whoosh, roar, pop;
  roar.Set(650.0, 0.7, rate);
  pop.Set(1800.0, 0.7, rate);
  double popPhase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The motor's hiss climbs as the rocket speeds up, then sinks as it flies
    // off.
    const double rise = 1.0 - std::exp(-t / 0.12);
    const double centre = 450.0 + 2600.0 * rise - 1400.0 * std::max(0.0, t - 0.3);
    whoosh.Set(centre, 1.6, rate);
    const float w = noise.Next();
    const float body = static_cast<float>(std::min(1.0, t / 0.03) * (t < 0.28 ? 1.0 : std::exp(-(t - 0.28) / 0.12)));
    const float hiss = whoosh.Process(w).Band * body;
    const float rumble = roar.Process(w).Low * body * 0.9f;
    // The ignition: a bright pop and a low knock in the first 30 ms.
    const float popEnv = static_cast<float>(std::exp(-t / 0.012));
    popPhase += (90.0 + 80.0 * std::exp(-t / 0.02)) / rate;
    const float ignition =
        pop.Process(w).Low * popEnv * 0.9f + static_cast<float>(std::sin(kTwoPi * popPhase)) * popEnv;
    out[i] = 1.3f * hiss + rumble + ignition;
  }
  Finish(out, 1, rate, 0.06, -3.0f);
  return out;
}

std::vector<float> MakeRotorLoop() {
  const int rate = kRotorLayout.SampleRate;
  const std::size_t period = kRotorBladePeriod;
  const std::size_t length = period * kRotorBladePasses;
  // Every part of the hum repeats after `length` samples: noise is read
  // circularly, filters are run over the loop until they settle, and every
  // tone makes a whole number of cycles. The loop point is then no seam at all.
  TNoise noise(0xC0);
  std::vector<float> white(length);
  for (float& w : white) w = noise.Next();
  auto circularFilter = [&](double hz, double q) {
    TSvf a, b;
    a.Set(hz, q, rate);
    b.Set(hz, q, rate);
    std::vector<float> res(length);
    for (int pass = 0; pass < 4; ++pass)
      for (std::size_t i = 0; i < length; ++i) res[i] = b.Process(a.Process(white[i]).Low).Low;
    return res;
  };
  const std::vector<float> whump = circularFilter(420.0, 0.7);
  std::vector<float> chop(length);
  {
    // The blade tip's crack, a brighter band that gives each pass its edge.
    TSvf band;
    band.Set(1400.0, 1.2, rate);
    for (int pass = 0; pass < 4; ++pass)
      for (std::size_t i = 0; i < length; ++i) chop[i] = band.Process(white[i]).Band;
  }
  const std::vector<float> wash = circularFilter(180.0, 0.7);

  auto cyclesHz = [&](double hz) { return std::round(hz * length / rate); };
  const double tailCycles = cyclesHz(62.0);
  const double whineCycles = cyclesHz(1620.0);

  std::vector<float> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double loopPos = static_cast<double>(i) / length;
    float slap = 0.0f;
    // A blade's slap rings on for ~60 ms, into the next pass; the wrap brings
    // the last blade's tail round to the loop's start.
    for (int back = 0; back < 3; ++back) {
      const std::size_t pass = (i / period + kRotorBladePasses - back) % kRotorBladePasses;
      const double t = static_cast<double>(i % period + back * period) / rate;
      const double env = std::min(1.0, t / 0.006) * std::exp(-t / 0.030);
      // The two blades are not quite alike, which gives the hum its lilt.
      const double blade = (pass % 2 == 0) ? 1.0 : 0.8;
      const double thump = std::sin(kTwoPi * 70.0 * t) * std::exp(-t / 0.040) * std::min(1.0, t / 0.004);
      const double crack = std::min(1.0, t / 0.002) * std::exp(-t / 0.009);
      slap += static_cast<float>(blade * (env * 2.6 * whump[i] + crack * 0.5 * chop[i] + 0.6 * thump));
    }
    // A slow swell over the loop so the blades don't sound stamped out.
    slap *= static_cast<float>(1.0 + 0.12 * std::sin(kTwoPi * 2.0 * loopPos) + 0.06 * std::sin(kTwoPi * 5.0 * loopPos));
    float tail = 0.0f;
    for (int h = 1; h <= 7; ++h) tail += static_cast<float>(std::sin(kTwoPi * tailCycles * h * loopPos) / h);
    const float whine = static_cast<float>(std::sin(kTwoPi * whineCycles * loopPos) +
                                           0.3 * std::sin(kTwoPi * whineCycles * 2.0 * loopPos + 1.0));
    out[i] = slap + 0.7f * wash[i] + 0.05f * tail + 0.012f * whine;
  }
  double mean = 0.0;
  for (float s : out) mean += s;
  mean /= static_cast<double>(length);
  for (float& s : out) s -= static_cast<float>(mean);

  // Start the loop in the quiet just before a slap, at the sample nearest
  // zero, so the rotor also starts from silence without a click.
  std::size_t start = period - period / 5;
  for (std::size_t i = period - period / 5; i < period; ++i)
    if (std::fabs(out[i]) < std::fabs(out[start])) start = i;
  std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
  Normalise(out, -9.0f);
  return out;
}

std::vector<float> MakeButtonBlip() {
  const int rate = kButtonLayout.SampleRate;
  const std::size_t n = static_cast<std::size_t>(rate * 0.08);
  std::vector<float> out(n);
  TOsc osc;
  TOnePole soften;
  soften.SetCutoff(3000.0, rate);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Two quick steps up, C6 then G6.
    const double hz = t < 0.028 ? 1046.5 : 1568.0;
    const float env = static_cast<float>(std::exp(-t / 0.035));
    out[i] = soften.LowPass(osc.Pulse(hz / rate, 0.5)) * env;
  }
  Finish(out, 1, rate, 0.015, -3.0f);
  return out;
}

}  // namespace hk::content::sfx

namespace hk::content {

void WriteSounds(const std::filesystem::path& gameDir) {
  using namespace sfx;
  const std::filesystem::path dir = gameDir / "Sound";
  WriteBinaryFile(dir / "expl.wav", EncodeWav(MakeExplosion(), kExplosionLayout));
  WriteBinaryFile(dir / "gun.wav", EncodeWav(MakeGunShot(), kGunLayout));
  WriteBinaryFile(dir / "missle.wav", EncodeWav(MakeMissileLaunch(), kMissileLayout));
  WriteBinaryFile(dir / "Chopter.wav", EncodeWav(MakeRotorLoop(), kRotorLayout));
  WriteBinaryFile(dir / "button.wav", EncodeWav(MakeButtonBlip(), kButtonLayout));
}

}  // namespace hk::content
