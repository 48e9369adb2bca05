/*
 * Turns chord names into semitone offsets, and those into notes on a TSong. ParseChords cuts a
 * line into words and hands each to ParseChord; the figure writers take the resulting list, one
 * chord per bar, place each bar with BarBeat and bring roots or tones into a register with
 * PitchAtOrAbove. Nothing is kept between calls: the notes go straight into the song passed in.
 */
#include "sfx_score.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace hk::content::sfx {

TChord ParseChord(std::string_view name) {
  // A chord name is a note name without an octave, then its kind.
  std::size_t at = 1;
  if (name.size() > 1 && (name[1] == '#' || name[1] == 'b')) at = 2;
  if (name.empty()) throw std::invalid_argument("empty chord name");
  int root = 0;
  try {
    // The octave only completes the note name for ParseNoteName; % 12 drops it again and leaves
    // the pitch class.
    root = ParseNoteName(std::string(name.substr(0, at)) + "4") % 12;
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("not a chord name: \"" + std::string(name) + "\"");
  }
  // `at` may equal the length, which substr allows: "C" leaves an empty kind, the major triad,
  // while "Bbm7" leaves "m7".
  const std::string_view kind = name.substr(at);
  TChord chord;
  chord.Root = root;
  if (kind.empty())
    chord.Tones = {0, 4, 7};
  else if (kind == "m")
    chord.Tones = {0, 3, 7};
  else if (kind == "7")
    chord.Tones = {0, 4, 7, 10};
  else if (kind == "m7")
    chord.Tones = {0, 3, 7, 10};
  else if (kind == "maj7")
    chord.Tones = {0, 4, 7, 11};
  else if (kind == "sus4")
    chord.Tones = {0, 5, 7};
  else
    throw std::invalid_argument("not a chord name: \"" + std::string(name) + "\"");
  return chord;
}

std::vector<TChord> ParseChords(std::string_view names) {
  std::vector<TChord> chords;
  std::size_t at = 0;
  while (at < names.size()) {
    // The cast matters because isspace is undefined for negative char values.
    auto separator = [](char c) { return c == '|' || std::isspace(static_cast<unsigned char>(c)); };
    while (at < names.size() && separator(names[at])) ++at;
    std::size_t end = at;
    while (end < names.size() && !separator(names[end])) ++end;
    // After trailing separators `end` equals `at`; without this test ParseChord would get an empty
    // name and throw.
    if (end > at) chords.push_back(ParseChord(names.substr(at, end - at)));
    at = end;
  }
  return chords;
}

// The second modulo keeps the distance in 0..11 where % alone gives a negative: class 0 with low
// 33 gives -9, then 3, so pitch 36.
int PitchAtOrAbove(int pitchClass, int low) { return low + ((pitchClass - low) % 12 + 12) % 12; }

double BarBeat(const TSong& song, int bar) { return static_cast<double>(bar) * song.BeatsPerBar(); }

// Each tone is folded into the register by itself, so chords come out inverted rather than
// stacked: Am with low 60 gives 69, 60 and 64.
void AddPads(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, int low, float velocity) {
  for (std::size_t b = 0; b < chords.size(); ++b) {
    const double beat = BarBeat(song, bar + static_cast<int>(b));
    for (int tone : chords[b].Tones)
      song.AddNote(instrument, beat, song.BeatsPerBar(), PitchAtOrAbove(chords[b].Root + tone, low), velocity);
  }
}

void AddBass(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, TBassStyle style, int low,
             float velocity) {
  for (std::size_t b = 0; b < chords.size(); ++b) {
    const double beat = BarBeat(song, bar + static_cast<int>(b));
    const int root = PitchAtOrAbove(chords[b].Root, low);
    // Taken from the placed root, not folded again, so the fifth lies above the root even when
    // that passes low + 12.
    const int fifth = root + 7;
    switch (style) {
      case TBassStyle::Half:
        song.AddNote(instrument, beat, 1.9, root, velocity);
        song.AddNote(instrument, beat + 2.0, 1.9, fifth, velocity * 0.9f);
        break;
      case TBassStyle::Walk: {
        const int steps[4] = {root, fifth, root + 12, fifth};
        for (int q = 0; q < 4; ++q)
          song.AddNote(instrument, beat + q, 0.9, steps[q], velocity * (q == 0 ? 1.0f : 0.85f));
        break;
      }
      case TBassStyle::Octaves:
        for (int e = 0; e < 8; ++e)
          song.AddNote(instrument, beat + e * 0.5, 0.4, e % 2 == 0 ? root : root + 12,
                       velocity * (e % 2 ? 0.8f : 1.0f));
        break;
      case TBassStyle::Drive:
        for (int e = 0; e < 8; ++e)
          song.AddNote(instrument, beat + e * 0.5, 0.4, e == 7 ? fifth : root, velocity * (e % 2 ? 0.8f : 1.0f));
        break;
      case TBassStyle::Syncopated: {
        // Offsets in sixteenths. The full-velocity notes, h = 0 and 3, fall on 0 and 8, the start
        // of each 3 + 3 + 2 group.
        static constexpr int kAt[6] = {0, 3, 6, 8, 11, 14};
        const int pitches[6] = {root, root, root + 12, root, root + 7, root + 12};
        for (int h = 0; h < 6; ++h)
          song.AddNote(instrument, beat + kAt[h] * 0.25, 0.4, pitches[h], velocity * (h % 3 == 0 ? 1.0f : 0.8f));
        break;
      }
    }
  }
}

void AddArp(TSong& song, int instrument, int bar, const std::vector<TChord>& chords, int low, double stepBeats,
            float velocity) {
  // Adding 0.5 rounds to the nearest count, so a quotient a hair under 16 doesn't lose the last
  // step.
  const int steps = static_cast<int>(song.BeatsPerBar() / stepBeats + 0.5);
  for (std::size_t b = 0; b < chords.size(); ++b) {
    std::vector<int> tones;
    for (int octave = 0; octave < 2; ++octave)
      for (int tone : chords[b].Tones) tones.push_back(PitchAtOrAbove(chords[b].Root + tone, low) + 12 * octave);
    // Folding leaves the tones out of order (69, 60, 64 for Am from 60), and the run must climb.
    std::sort(tones.begin(), tones.end());
    // Up, then down without repeating the turning notes.
    std::vector<int> cycle = tones;
    // Skips both the top and the bottom note, since the wrap plays the bottom one next: a triad's
    // 6 tones make a cycle of 10. Every bar starts the cycle afresh from its lowest tone.
    for (int i = static_cast<int>(tones.size()) - 2; i > 0; --i) cycle.push_back(tones[i]);
    const double beat = BarBeat(song, bar + static_cast<int>(b));
    for (int s = 0; s < steps; ++s)
      song.AddNote(instrument, beat + s * stepBeats, stepBeats * 0.8, cycle[s % cycle.size()],
                   velocity * (s % 4 == 0 ? 1.0f : 0.75f));
  }
}

void AddDrumBars(TSong& song, int instrument, int bar, int bars, std::string_view pattern, float velocity,
                 double pitch) {
  const double step = song.BeatsPerBar() / 16.0;
  for (int b = 0; b < bars; ++b) song.Pattern(instrument, BarBeat(song, bar + b), pattern, step, 0, velocity, pitch);
}

}  // namespace hk::content::sfx
