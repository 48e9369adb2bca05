// A small sequencer for the music: notes on a beat grid, played by a few
// synthesised instruments, with an echo and a reverb, rendered as one loop.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "synth.h"

namespace hk::content::sfx {

enum class TWave {
  Pulse,  // square with a duty cycle, optionally swept (PWM)
  Saw,
  Triangle,
  Sine,
  Kick,  // drums: pitch is ignored except by the tom
  Snare,
  HatClosed,
  HatOpen,
  Crash,
  Tom,
};

struct TInstrument {
  TWave Wave = TWave::Pulse;
  double Duty = 0.5;
  double PwmDepth = 0.0;  // duty swing, 0 .. 0.45
  double PwmRate = 0.0;   // Hz
  TAdsr Env;
  double Gain = 0.3;
  double Pan = 0.0;          // -1 left .. +1 right
  double Cutoff = 0.0;       // low-pass in Hz; 0 leaves the wave bright
  double CutoffBoost = 0.0;  // extra Hz at the note's start, dying away (a pluck)
  double CutoffDecay = 0.1;  // seconds
  double Resonance = 0.707;
  double VibratoDepth = 0.0;  // semitones
  double VibratoRate = 5.5;   // Hz
  double VibratoDelay = 0.2;  // seconds before it fades in
  int Unison = 1;             // detuned copies, spread across the stereo field
  double Detune = 0.0;        // cents between the outermost copies
  double Echo = 0.0;          // send levels
  double Reverb = 0.0;
};

struct TNote {
  double Beat = 0.0;
  double Length = 0.0;  // beats the key is held
  double Pitch = 60.0;  // MIDI note number
  float Velocity = 1.0f;
  int Instrument = 0;
};

// "C4" is 60 and "A4" 69; sharps "#", flats "b". Throws std::invalid_argument.
int ParseNoteName(std::string_view name);

class TSong {
 public:
  TSong(double bpm, int beatsPerBar, int bars);

  int AddInstrument(const TInstrument& instrument);
  void AddNote(int instrument, double beat, double length, double pitch, float velocity = 1.0f);
  // One whitespace-separated token per step of `stepBeats`: a note name, "."
  // for a rest, "-" to hold the previous note (or rest) a step longer, "x" (loud) or "o"
  // (soft) for a hit at `hitPitch` (drums). "|" between bars is ignored. Pitches
  // are moved by `transpose` semitones. Returns the beat after the last step.
  // Throws std::invalid_argument on an unknown token.
  double Pattern(int instrument, double beat, std::string_view steps, double stepBeats = 0.25, int transpose = 0,
                 float velocity = 1.0f, double hitPitch = 60.0);

  double Bpm() const { return bpm_; }
  int BeatsPerBar() const { return beatsPerBar_; }
  int Bars() const { return bars_; }
  double SecondsPerBeat() const { return 60.0 / bpm_; }
  double LengthSeconds() const { return bars_ * beatsPerBar_ * SecondsPerBeat(); }
  const std::vector<TNote>& Notes() const { return notes_; }
  const std::vector<TInstrument>& Instruments() const { return instruments_; }

  // Echo: delay in beats, feedback, and the low-pass in its loop.
  double EchoBeats = 0.75;
  double EchoFeedback = 0.35;
  double EchoDamping = 3500.0;
  // Reverb: comb feedback (room size) and damping 0 .. 1.
  double ReverbSize = 0.80;
  double ReverbDamping = 0.35;
  // Final peak level of the mix.
  float PeakDb = -3.0f;

  // Interleaved stereo frames at `rate`, exactly LengthSeconds long (rounded
  // to a frame). Whatever rings past the end (a held note, the echo, the
  // reverb) is folded onto the start, so playing the result over and over
  // has no seam.
  std::vector<float> Render(int rate) const;
  // The same before its level is set: instruments at their own gains.
  std::vector<float> RenderMix(int rate) const;

 private:
  double bpm_;
  int beatsPerBar_;
  int bars_;
  std::vector<TInstrument> instruments_;
  std::vector<TNote> notes_;
};

}  // namespace hk::content::sfx
