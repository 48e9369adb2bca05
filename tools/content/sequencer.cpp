/*
 * Collects notes on a beat grid and renders them as a stereo loop. Instruments are added first,
 * because notes refer to them by index. Rendering sends each note through an oscillator voice or a
 * drum voice into shared dry, echo and reverb buses; once all notes are in, the two effects
 * process their buses and are added to the dry sound. Frame positions wrap at the loop's length,
 * so tails land on its start. Level setting comes last, over the whole mix.
 */
#include "sequencer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

namespace hk::content::sfx {

// Counts semitones from C within the octave, then adds twelve per octave, with octave -1 starting
// at 0. "Bb3" is 11 - 1 + 4 * 12 = 58, and "Cb4" is 59, since an accidental may cross the octave
// boundary. The letter may be in either case, but a flat must be a small b.
int ParseNoteName(std::string_view name) {
  auto bad = [&] { return std::invalid_argument("not a note name: \"" + std::string(name) + "\""); };
  if (name.size() < 2) throw bad();
  static constexpr int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (letter < 'A' || letter > 'G') throw bad();
  int pitch = kSteps[letter - 'A'];
  std::size_t at = 1;
  if (name[at] == '#') {
    ++pitch;
    ++at;
  } else if (name[at] == 'b') {
    --pitch;
    ++at;
  }
  bool negative = false;
  if (at < name.size() && name[at] == '-') {
    negative = true;
    ++at;
  }
  // Exactly one digit must remain. The length test comes first, so a name such as "C#" is rejected
  // before name[at] could read past its end.
  if (at + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[at]))) throw bad();
  const int octave = (name[at] - '0') * (negative ? -1 : 1);
  return (octave + 1) * 12 + pitch;
}

TSong::TSong(double bpm, int beatsPerBar, int bars) : bpm_(bpm), beatsPerBar_(beatsPerBar), bars_(bars) {
  if (bpm <= 0.0 || beatsPerBar <= 0 || bars <= 0)
    throw std::invalid_argument("a song needs a tempo, a metre and bars");
}

int TSong::AddInstrument(const TInstrument& instrument) {
  instruments_.push_back(instrument);
  return static_cast<int>(instruments_.size()) - 1;
}

// The index is checked here because RenderMix uses it without another check. A beat beyond the
// last bar is accepted and wraps round when rendered.
void TSong::AddNote(int instrument, double beat, double length, double pitch, float velocity) {
  if (instrument < 0 || instrument >= static_cast<int>(instruments_.size()))
    throw std::invalid_argument("note for an instrument the song does not have");
  notes_.push_back({beat, length, pitch, velocity, instrument});
}

// Walks the tokens with beat as a running cursor. From beat 0 with quarter-beat steps, "C4 - . E4"
// makes C4 at 0 lasting 0.5 and E4 at 0.75, and returns 1.0. The held note is forgotten between
// calls, so an opening "-" cannot lengthen a note from an earlier pattern. If a token throws, the
// notes before it stay in the song.
double TSong::Pattern(int instrument, double beat, std::string_view steps, double stepBeats, int transpose,
                      float velocity, double hitPitch) {
  int held = -1;  // index of the note a "-" extends
  auto separator = [](char c) { return c == '|' || std::isspace(static_cast<unsigned char>(c)); };
  std::size_t at = 0;
  while (at < steps.size()) {
    while (at < steps.size() && separator(steps[at])) ++at;
    if (at >= steps.size()) break;
    std::size_t end = at;
    while (end < steps.size() && !separator(steps[end])) ++end;
    const std::string_view token = steps.substr(at, end - at);
    at = end;
    if (token == "-") {
      // After a rest, "-" just lengthens the rest.
      if (held >= 0) notes_[held].Length += stepBeats;
    } else if (token == ".") {
      held = -1;
    } else if (token == "x" || token == "o") {
      AddNote(instrument, beat, stepBeats, hitPitch + transpose, velocity * (token == "x" ? 1.0f : 0.55f));
      held = static_cast<int>(notes_.size()) - 1;
    } else {
      AddNote(instrument, beat, stepBeats, ParseNoteName(token) + transpose, velocity);
      held = static_cast<int>(notes_.size()) - 1;
    }
    beat += stepBeats;
  }
  return beat;
}

namespace {

// Circular mix buses: a voice writing past the end lands at the start.
struct TBus {
  explicit TBus(std::size_t frames) : L(frames), R(frames) {}
  std::vector<float> L, R;
};

struct TMix {
  explicit TMix(std::size_t frames) : Frames(frames), Dry(frames), Echo(frames), Reverb(frames) {}
  std::size_t Frames;
  TBus Dry, Echo, Reverb;

  // Sends are taken after gain and pan, and add to the dry signal without reducing it. The modulo
  // folds tails: in a loop of 100 frames, frame 103 lands on 3.
  void Add(std::size_t frame, float sample, float gl, float gr, const TInstrument& inst) {
    frame %= Frames;
    const float l = sample * gl, r = sample * gr;
    Dry.L[frame] += l;
    Dry.R[frame] += r;
    if (inst.Echo > 0.0) {
      Echo.L[frame] += l * static_cast<float>(inst.Echo);
      Echo.R[frame] += r * static_cast<float>(inst.Echo);
    }
    if (inst.Reverb > 0.0) {
      Reverb.L[frame] += l * static_cast<float>(inst.Reverb);
      Reverb.R[frame] += r * static_cast<float>(inst.Reverb);
    }
  }
};

// Renders one pitched note, once per unison copy. The envelope's end sets the number of samples,
// not the gate, so the sound can outlast the held key. Each copy has its own oscillator and
// filter, because both carry state from sample to sample.
void RenderTone(const TNote& note, const TInstrument& inst, double spb, int rate, TMix& mix) {
  const double gate = note.Length * spb;
  const std::size_t len = static_cast<std::size_t>(std::ceil(inst.Env.End(gate) * rate));
  const std::size_t start = static_cast<std::size_t>(std::llround(note.Beat * spb * rate));
  const int copies = std::max(1, inst.Unison);
  // Detuned copies add roughly in power, so dividing by the square root keeps the loudness about
  // level as Unison grows.
  const float gain = static_cast<float>(inst.Gain * note.Velocity / std::sqrt(static_cast<double>(copies)));
  for (int u = 0; u < copies; ++u) {
    const double spread = copies > 1 ? static_cast<double>(u) / (copies - 1) * 2.0 - 1.0 : 0.0;
    // Detune spans the outermost copies, so each side moves by half of it: 20 cents gives -0.1 and
    // +0.1 semitones. Three copies have spreads of -1, 0 and 1.
    const double baseHz = MidiToHz(note.Pitch + spread * inst.Detune / 200.0);
    float gl, gr;
    PanGains(static_cast<float>(std::clamp(inst.Pan + spread * 0.6, -1.0, 1.0)), gl, gr);
    TOsc osc;
    // Copies start at different points of the cycle so they never cancel.
    osc.SetPhase(0.37 * u);
    TSvf filter;
    for (std::size_t i = 0; i < len; ++i) {
      const double t = static_cast<double>(i) / rate;
      double hz = baseHz;
      if (inst.VibratoDepth > 0.0 && t > inst.VibratoDelay) {
        const double fadeIn = std::min(1.0, (t - inst.VibratoDelay) / 0.25);
        hz *= std::exp2(inst.VibratoDepth * fadeIn * std::sin(kTwoPi * inst.VibratoRate * t) / 12.0);
      }
      const double dt = hz / rate;
      float x = 0.0f;
      switch (inst.Wave) {
        case TWave::Pulse: {
          // Adding u shifts the sweep by one radian per copy, so the copies do not widen together.
          // The clamp below keeps the pulse from narrowing to a constant level.
          const double duty = inst.Duty + inst.PwmDepth * std::sin(kTwoPi * inst.PwmRate * t + u);
          x = osc.Pulse(dt, std::clamp(duty, 0.05, 0.95));
          break;
        }
        case TWave::Saw:
          x = osc.Saw(dt);
          break;
        case TWave::Triangle:
          x = osc.Triangle(dt);
          break;
        default:
          x = osc.Sine(dt);
          break;
      }
      if (inst.Cutoff > 0.0) {
        // Coefficients follow the pluck every 16 samples; finer is inaudible.
        if (i % 16 == 0)
          filter.Set(inst.Cutoff + inst.CutoffBoost * std::exp(-t / inst.CutoffDecay), inst.Resonance, rate);
        x = filter.Process(x).Low;
      }
      mix.Add(start + i, x * inst.Env.Level(t, gate) * gain, gl, gr, inst);
    }
  }
}

// Renders one hit whose duration depends on the drum alone; the note's Length is not used. Because
// index seeds the noise, inserting a note earlier in the list changes the noise of later hits.
void RenderDrum(const TNote& note, std::size_t index, const TInstrument& inst, double spb, int rate, TMix& mix) {
  double seconds = 0.3;
  switch (inst.Wave) {
    case TWave::Kick:
      seconds = 0.45;
      break;
    case TWave::Snare:
      seconds = 0.35;
      break;
    case TWave::HatClosed:
      seconds = 0.09;
      break;
    case TWave::HatOpen:
      seconds = 0.45;
      break;
    case TWave::Crash:
      seconds = 1.8;
      break;
    default:
      seconds = 0.5;
      break;
  }
  const std::size_t len = static_cast<std::size_t>(seconds * rate);
  const std::size_t taper = static_cast<std::size_t>(0.005 * rate);
  const std::size_t start = static_cast<std::size_t>(std::llround(note.Beat * spb * rate));
  // Each hit has noise of its own, from its place in the song.
  TNoise noise(0xD2u + index * 0x9E3779B9ull);
  TSvf bright, body;
  switch (inst.Wave) {
    case TWave::Snare:
      bright.Set(1800.0, 0.7, rate);
      break;
    case TWave::HatClosed:
    case TWave::HatOpen:
      bright.Set(7500.0, 0.8, rate);
      break;
    case TWave::Crash:
      bright.Set(4000.0, 0.6, rate);
      body.Set(6000.0, 1.5, rate);
      break;
    default:
      bright.Set(2500.0, 0.7, rate);
      break;
  }
  float gl, gr;
  PanGains(static_cast<float>(inst.Pan), gl, gr);
  const float gain = static_cast<float>(inst.Gain * note.Velocity);
  const double tomHz = MidiToHz(note.Pitch);
  // Kick and tom add up phase sample by sample because their frequency falls; multiplying the
  // current frequency by t would bend the pitch wrongly. The snare's fixed tones can use t
  // directly.
  double phase = 0.0;
  for (std::size_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate;
    const float w = noise.Next();
    double y = 0.0;
    switch (inst.Wave) {
      case TWave::Kick: {
        // The pitch drops from 175 Hz towards 45 Hz, and is near 93 Hz after 28 ms.
        phase += (45.0 + 130.0 * std::exp(-t / 0.028)) / rate;
        const double bodyEnv = std::min(1.0, t / 0.001) * std::exp(-t / 0.16);
        y = std::tanh(1.6 * (std::sin(kTwoPi * phase) * bodyEnv + 0.4 * w * std::exp(-t / 0.002)));
        break;
      }
      case TWave::Snare: {
        const double tone = std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.045) * 0.55 +
                            std::sin(kTwoPi * 330.0 * t) * std::exp(-t / 0.025) * 0.3;
        // The noise fades more slowly than the two tones, so the tail is mostly hiss.
        y = tone + 1.1 * bright.Process(w).High * std::exp(-t / 0.11);
        y *= std::min(1.0, t / 0.0008);
        break;
      }
      case TWave::HatClosed:
        y = bright.Process(w).High * std::exp(-t / 0.022);
        break;
      case TWave::HatOpen:
        y = bright.Process(w).High * std::exp(-t / 0.12);
        break;
      case TWave::Crash:
        y = (bright.Process(w).High * 0.8 + body.Process(w).Band * 0.5) * std::exp(-t / 0.55) *
            std::min(1.0, t / 0.002);
        break;
      default: {  // tom
        phase += tomHz * (1.0 + 0.5 * std::exp(-t / 0.04)) / rate;
        y = std::sin(kTwoPi * phase) * std::exp(-t / 0.18) * std::min(1.0, t / 0.001) + 0.15 * w * std::exp(-t / 0.01);
        break;
      }
    }
    // The decays never quite reach zero, so the last 5 ms ramp down to avoid a click at the cut.
    // At 44100 Hz that is 220 samples, the last one scaled by 1/220.
    if (len - i < taper) y *= static_cast<double>(len - i) / taper;
    mix.Add(start + i, static_cast<float>(y) * gain, gl, gr, inst);
  }
}

// A stereo echo whose repeats cross from side to side, darker each time.
// Run twice round the loop: the first pass only fills the delay lines with
// the song's end, so the second comes out as the loop would sound.
void ApplyEcho(const TBus& send, std::size_t delay, double feedback, double damping, int rate, TBus& out) {
  const std::size_t frames = send.L.size();
  // At least one sample keeps the delay lines from being empty; a delay longer than the loop is
  // shortened to the loop's length.
  delay = std::clamp<std::size_t>(delay, 1, frames);
  std::vector<float> bufL(delay), bufR(delay);
  TOnePole dampL, dampR;
  dampL.SetCutoff(damping, rate);
  dampR.SetCutoff(damping, rate);
  const float fb = static_cast<float>(feedback);
  std::size_t w = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < frames; ++n) {
      const float dl = bufL[w], dr = bufR[w];
      if (pass == 1) {
        out.L[n] += dl;
        out.R[n] += dr;
      }
      // Each line stores its own side's input plus the other side's damped output. With feedback
      // 0.35, a left sample of 1 returns on the left at 1, then on the right at 0.35, then on the
      // left at about 0.12, before damping. Lines and filters keep their contents between passes.
      bufL[w] = send.L[n] + fb * dampR.LowPass(dr);
      bufR[w] = send.R[n] + fb * dampL.LowPass(dl);
      if (++w == delay) w = 0;
    }
  }
}

// A small room: four damped combs in parallel and two all-passes per side,
// the right side's delays a little longer for width. Also run twice round.
void ApplyReverb(const TBus& send, double size, double damping, int rate, TBus& out) {
  struct TComb {
    std::vector<float> Buf;
    std::size_t At = 0;
    float Store = 0.0f;
    // Store is a one-pole low-pass inside the feedback path: a higher damp makes treble die
    // sooner, while fb sets how long the whole tail lasts.
    float Run(float x, float fb, float damp) {
      const float y = Buf[At];
      Store = y * (1.0f - damp) + Store * damp;
      Buf[At] = x + Store * fb;
      if (++At == Buf.size()) At = 0;
      return y;
    }
  };
  struct TAllPass {
    std::vector<float> Buf;
    std::size_t At = 0;
    float Run(float x) {
      const float b = Buf[At];
      Buf[At] = x + b * 0.5f;
      if (++At == Buf.size()) At = 0;
      return b - x;
    }
  };
  const double scale = rate / 44100.0;
  static constexpr int kCombs[4] = {1116, 1277, 1422, 1557};
  static constexpr int kAllPasses[2] = {556, 341};
  const std::size_t frames = send.L.size();
  for (int side = 0; side < 2; ++side) {
    const int spread = side * 23;
    TComb combs[4];
    TAllPass passes[2];
    // Delay lengths are given for 44100 Hz and scaled to keep their time: at 22050 Hz the first
    // comb has 558 samples on the left and 569 on the right.
    for (int c = 0; c < 4; ++c) combs[c].Buf.assign(static_cast<std::size_t>((kCombs[c] + spread) * scale), 0.0f);
    for (int a = 0; a < 2; ++a) passes[a].Buf.assign(static_cast<std::size_t>((kAllPasses[a] + spread) * scale), 0.0f);
    std::vector<float>& dest = side == 0 ? out.L : out.R;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t n = 0; n < frames; ++n) {
        // Both sides feed the same mono input, so the stereo width comes solely from the differing
        // delays.
        const float in = (send.L[n] + send.R[n]) * 0.1f;
        float y = 0.0f;
        for (TComb& c : combs) y += c.Run(in, static_cast<float>(size), static_cast<float>(damping));
        for (TAllPass& a : passes) y = a.Run(y);
        if (pass == 1) dest[n] += y;
      }
    }
  }
}

// Leaves everything below the knee alone and bends the rare peaks above it
// smoothly towards full scale.
float SoftKnee(float x, float knee) {
  const float a = std::fabs(x);
  if (a <= knee) return x;
  const float over = knee + (1.0f - knee) * std::tanh((a - knee) / (1.0f - knee));
  return x < 0.0f ? -over : over;
}

}  // namespace

std::vector<float> TSong::RenderMix(int rate) const {
  const std::size_t frames = static_cast<std::size_t>(std::llround(LengthSeconds() * rate));
  TMix mix(frames);
  const double spb = SecondsPerBeat();
  for (std::size_t i = 0; i < notes_.size(); ++i) {
    const TNote& note = notes_[i];
    const TInstrument& inst = instruments_[note.Instrument];
    // Any wave not listed here goes to RenderDrum and, without a case there, sounds as a tom. A
    // new oscillator wave therefore needs a case both here and in RenderTone.
    switch (inst.Wave) {
      case TWave::Pulse:
      case TWave::Saw:
      case TWave::Triangle:
      case TWave::Sine:
        RenderTone(note, inst, spb, rate, mix);
        break;
      default:
        RenderDrum(note, i, inst, spb, rate, mix);
        break;
    }
  }
  TBus wet(frames);
  // The delay follows the tempo: 0.75 beats at 120 bpm and 44100 Hz is 16538 frames.
  ApplyEcho(mix.Echo, static_cast<std::size_t>(std::llround(EchoBeats * spb * rate)), EchoFeedback, EchoDamping, rate,
            wet);
  ApplyReverb(mix.Reverb, ReverbSize, ReverbDamping, rate, wet);

  std::vector<float> out(frames * 2);
  for (std::size_t n = 0; n < frames; ++n) {
    out[n * 2] = mix.Dry.L[n] + wet.L[n];
    out[n * 2 + 1] = mix.Dry.R[n] + wet.R[n];
  }
  // The loop has no ends, so taking the plain mean off keeps it seamless.
  for (int c = 0; c < 2; ++c) {
    // A double keeps the small samples from being rounded away in a sum over a long loop.
    double sum = 0.0;
    for (std::size_t n = 0; n < frames; ++n) sum += out[n * 2 + c];
    const float mean = static_cast<float>(sum / static_cast<double>(frames));
    for (std::size_t n = 0; n < frames; ++n) out[n * 2 + c] -= mean;
  }
  return out;
}

std::vector<float> TSong::Render(int rate) const {
  std::vector<float> out = RenderMix(rate);
  // Level the mix so the loudest hit sits at 1, round off the few peaks above
  // the knee, then set the final level.
  Normalise(out, 0.0f);
  for (float& s : out) s = SoftKnee(s, 0.6f);
  // The knee has pulled a peak of 1 down to about 0.905, so the level must be measured again to
  // reach PeakDb.
  Normalise(out, PeakDb);
  return out;
}

}  // namespace hk::content::sfx
