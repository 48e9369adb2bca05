// Writing helpers for the tracks: chords by name, and the accompaniment
// figures (pads, bass lines, arpeggios, drum bars) built from them.
#pragma once
#include <string_view>
#include <vector>

#include "sequencer.h"

namespace hk::content::sfx {

struct TChord {
  int Root = 0;            // pitch class, C = 0
  std::vector<int> Tones;  // semitones above the root, the root (0) first
};

// "C", "Am", "F#m", "Bb", "B7", "Em7", "Esus4", "Cmaj7". Throws
// std::invalid_argument on anything else.
TChord ParseChord(std::string_view name);
// Whitespace-separated chord names, one per bar; "|" is ignored.
std::vector<TChord> ParseChords(std::string_view names);

// The lowest pitch of `pitchClass` at or above `low`.
int PitchAtOrAbove(int pitchClass, int low);

enum class TBassStyle {
  Half,        // root for two beats, fifth for two
  Walk,        // root, fifth, octave, fifth in quarters
  Octaves,     // eighths jumping between root and octave
  Drive,       // eighths on the root, a fifth at the end of the bar
  Syncopated,  // 3 + 3 + 2 sixteenths, twice a bar
};

double BarBeat(const TSong& song, int bar);
// A chord per bar from `bar` on, held for the whole bar, voiced in [low, low + 12).
void AddPads(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, int low, float velocity = 1.0f);
void AddBass(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, TBassStyle style, int low = 33,
             float velocity = 1.0f);
// Chord tones over two octaves from `low`, up then down, one per step.
void AddArp(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, int low, double stepBeats = 0.25,
            float velocity = 1.0f);
// The same sixteen-step drum bar `bars` times from `bar` on.
void AddDrumBars(TSong& song, int instrument, int bar, int bars, std::string_view pattern, float velocity = 1.0f,
                 double pitch = 60.0);

}  // namespace hk::content::sfx
