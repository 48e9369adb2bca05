// Music\ : Songs.num and the tracks, composed here note by note.
#include <string>

#include "content.h"
#include "mp3_writer.h"
#include "sfx_io.h"
#include "sfx_score.h"
#include "sfx_songs.h"

namespace hk::content::sfx {

namespace {

// The instruments every track draws on; each song adjusts levels and sends.
TInstrument Lead(double duty, double gain) {
  // Fields not set here keep TInstrument's defaults. The result is returned by value, so a song
  // can adjust its own copy, as MenuSong does with cutoff and pan, without changing the lead of
  // another song.
  TInstrument i;
  i.Wave = TWave::Pulse;
  i.Duty = duty;
  i.Env = {0.008, 0.3, 0.7, 0.12};
  i.Gain = gain;
  i.Cutoff = 3400.0;
  i.VibratoDepth = 0.18;
  i.VibratoRate = 5.3;
  i.VibratoDelay = 0.22;
  i.Echo = 0.3;
  i.Reverb = 0.2;
  return i;
}

TInstrument Pad(double gain) {
  TInstrument i;
  i.Wave = TWave::Saw;
  i.Unison = 3;
  i.Detune = 16.0;
  i.Cutoff = 1500.0;
  i.Env = {0.3, 0.6, 0.8, 0.6};
  i.Gain = gain;
  i.Reverb = 0.5;
  return i;
}

// The songs pass a pan of the opposite sign to their lead's, MenuSong 0.35 against -0.1 and
// BattleSong -0.4 against 0.1, so that arpeggio and tune stay apart in the stereo picture.
TInstrument Arp(double gain, double pan) {
  TInstrument i;
  i.Wave = TWave::Pulse;
  i.Duty = 0.25;
  i.Env = {0.003, 0.12, 0.25, 0.06};
  i.Cutoff = 2200.0;
  i.CutoffBoost = 3000.0;
  i.CutoffDecay = 0.05;
  i.Gain = gain;
  i.Pan = pan;
  i.Echo = 0.4;
  return i;
}

TInstrument Bass(TWave wave, double gain) {
  TInstrument i;
  i.Wave = wave;
  i.Duty = 0.5;
  i.Env = {0.004, 0.25, 0.75, 0.05};
  i.Gain = gain;
  // Only the pulse bass gets its own filter settings; a triangle bass keeps the default cutoff.
  // Each song layers one of each on the same notes, so the two gains decide the blend.
  if (wave == TWave::Pulse) {
    i.Cutoff = 500.0;
    i.CutoffBoost = 1800.0;
    i.CutoffDecay = 0.06;
  }
  return i;
}

TInstrument Drum(TWave wave, double gain, double pan = 0.0) {
  TInstrument i;
  i.Wave = wave;
  i.Gain = gain;
  i.Pan = pan;
  return i;
}

// Instrument numbers handed out by one song's AddInstrument. A kit is therefore only meaningful
// with the song it was added to.
struct TKit {
  int Kick, Snare, Hat, OpenHat, Crash, Tom;
};

// `level` scales the gain of every drum, so the balance between them holds: at 0.8 the kick gets
// 0.36 and the snare 0.24. `reverb` reaches only snare, crash and tom; kick and hats keep the
// default send.
TKit AddKit(TSong& song, double level, double reverb) {
  TKit kit;
  kit.Kick = song.AddInstrument(Drum(TWave::Kick, 0.45 * level));
  TInstrument snare = Drum(TWave::Snare, 0.30 * level, -0.05);
  snare.Reverb = reverb;
  kit.Snare = song.AddInstrument(snare);
  kit.Hat = song.AddInstrument(Drum(TWave::HatClosed, 0.20 * level, 0.3));
  kit.OpenHat = song.AddInstrument(Drum(TWave::HatOpen, 0.12 * level, 0.3));
  TInstrument crash = Drum(TWave::Crash, 0.12 * level, -0.3);
  crash.Reverb = reverb;
  kit.Crash = song.AddInstrument(crash);
  TInstrument tom = Drum(TWave::Tom, 0.35 * level, 0.1);
  tom.Reverb = reverb;
  kit.Tom = song.AddInstrument(tom);
  return kit;
}

// Toms falling down the last two beats of a bar, into the next downbeat.
void TomFill(TSong& song, const TKit& kit, int bar) {
  // Assumes four beats to the bar. Six hits a third of a beat apart start at beats 2, 2.33 and so
  // on to 3.67; each lasts 0.3, so the last ends at 3.97, just before the next bar. Loudness
  // climbs from 0.7 to 0.95.
  const double beat = BarBeat(song, bar) + 2.0;
  static constexpr double kPitches[6] = {52, 50, 47, 45, 43, 40};
  for (int i = 0; i < 6; ++i) song.AddNote(kit.Tom, beat + i / 3.0, 0.3, kPitches[i], 0.7f + 0.05f * i);
}

// Sixteenth snares growing louder over `bars` bars: the run-up into a section.
void SnareBuild(TSong& song, const TKit& kit, int bar, int bars) {
  // Sixteen hits of a quarter beat fill a four-beat bar. With two bars there are 32 hits, rising
  // from 0.25 to about 0.98, so full loudness is left for the downbeat that follows. The float
  // factor comes first in the product, which keeps i / hits from being an integer division.
  const int hits = bars * 16;
  for (int i = 0; i < hits; ++i)
    song.AddNote(kit.Snare, BarBeat(song, bar) + i * 0.25, 0.25, 60.0, 0.25f + 0.75f * i / hits);
}

}  // namespace

// The form is intro, verse, bridge, verse, turn, over 32 bars. Harmony, drums and tunes are laid
// down separately and meet only through their bar numbers, so moving a section means changing all
// three.
TSong MenuSong() {
  TSong song(100.0, 4, 32);
  song.EchoBeats = 0.75;
  song.EchoFeedback = 0.4;
  song.ReverbSize = 0.84;
  const int pad = song.AddInstrument(Pad(0.09));
  const int arp = song.AddInstrument(Arp(0.11, 0.35));
  const int bass = song.AddInstrument(Bass(TWave::Triangle, 0.36));
  // A quiet pulse bass that doubles the triangle bass note for note, 0.05 against 0.36, to give
  // the low part some edge.
  const int bassEdge = song.AddInstrument(Bass(TWave::Pulse, 0.05));
  TInstrument leadSound = Lead(0.5, 0.12);
  leadSound.Cutoff = 2600.0;
  leadSound.Pan = -0.1;
  leadSound.Reverb = 0.35;
  const int lead = song.AddInstrument(leadSound);
  // Copied after the lead's own changes, so it inherits the 2600 cutoff and the 0.35 reverb. Later
  // edits to leadSound above this line alter both voices.
  TInstrument lowSound = leadSound;
  lowSound.Wave = TWave::Triangle;
  lowSound.Gain = 0.11;
  lowSound.Pan = 0.25;
  lowSound.VibratoDepth = 0.0;
  const int leadLow = song.AddInstrument(lowSound);
  const TKit kit = AddKit(song, 0.8, 0.25);

  const auto intro = ParseChords("Am F C G");
  const auto verse = ParseChords("Am F C G | Am F Dm E");
  const auto bridge = ParseChords("F G Em Am | Dm G C E");
  const auto turn = ParseChords("F G Esus4 E");
  // Chords points at the local vectors above and owns nothing, so they must outlive the loop
  // below.
  struct TSection {
    int Bar;
    const std::vector<TChord>* Chords;
  };
  // There is one chord to a bar, so each start is the previous start plus its chord count: 0 + 4,
  // 4 + 8, 12 + 8, 20 + 8, and 28 + 4 ends at 32. A chord added to a section would run into the
  // next one.
  const TSection sections[] = {{0, &intro}, {4, &verse}, {12, &bridge}, {20, &verse}, {28, &turn}};
  for (const TSection& s : sections) {
    AddPads(song, pad, s.Bar, *s.Chords, 57);
    // Bar 0 stands for the intro here and in the bass style below: a softer arpeggio and a
    // different bass pattern until the verse starts.
    AddArp(song, arp, s.Bar, *s.Chords, 64, 0.5, s.Bar == 0 ? 0.8f : 1.0f);
    const TBassStyle style = s.Bar == 0 ? TBassStyle::Half : TBassStyle::Walk;
    AddBass(song, bass, s.Bar, *s.Chords, style, 33);
    AddBass(song, bassEdge, s.Bar, *s.Chords, style, 33);
  }

  // Drums come in gently and leave room for the tune.
  const char* kHats = "x . o . x . o . x . o . x . o .";
  // The two numbers are the first bar and the count of bars: hats play bars 2 and 3 softly, then
  // bars 4 to 11 at the default level. Sixteen symbols make a bar, so each is a quarter beat.
  AddDrumBars(song, kit.Hat, 2, 2, kHats, 0.7f);
  AddDrumBars(song, kit.Kick, 4, 8, "x . . . . . . . x . . . . . . .");
  AddDrumBars(song, kit.Hat, 4, 8, kHats);
  // Full beat from the second theme to the end, the last bar left to the toms.
  AddDrumBars(song, kit.Kick, 12, 19, "x . . . . . . x x . . . . . . .");
  // Symbols 4 and 12, counted from 0, put the snare on the second and fourth beats. Bars 12 to 30
  // are covered, which leaves bar 31 free.
  AddDrumBars(song, kit.Snare, 12, 19, ". . . . x . . . . . . . x . . .", 0.8f);
  AddDrumBars(song, kit.Hat, 12, 19, kHats);
  song.AddNote(kit.Crash, BarBeat(song, 12), 1.0, 60.0, 0.8f);
  song.AddNote(kit.Crash, BarBeat(song, 20), 1.0, 60.0);
  TomFill(song, kit, 31);

  // Eight symbols of half a beat fill a bar, and eight bars match the verse chords. The string is
  // used three times below, so a changed note is heard in both verses and in the low double.
  const char* verseTune =
      "A4 - C5 - E5 - - D5 | C5 - - - A4 - F4 - | G4 - C5 - E5 - G5 - | F5 - E5 - D5 - - - |"
      "A4 - C5 - E5 - A5 - | G5 - F5 - E5 - C5 - | D5 - F5 - E5 - D5 - | B4 - - - G#4 - - - ";
  song.Pattern(lead, BarBeat(song, 4), verseTune, 0.5);
  song.Pattern(lead, BarBeat(song, 12),
               "A5 - - G5 F5 - E5 - | D5 - - - G5 - - - | G5 - - - B4 - E5 - | C5 - - - - - . . |"
               "F5 - - E5 D5 - C5 - | B4 - - - D5 - G5 - | E5 - - D5 C5 - G4 - | G#4 - B4 - E5 - D5 - ",
               0.5);
  song.Pattern(lead, BarBeat(song, 20), verseTune, 0.5);
  // The second verse is doubled twelve semitones, one octave, lower by the triangle voice, which
  // sets it apart from the first.
  song.Pattern(leadLow, BarBeat(song, 20), verseTune, 0.5, -12);
  song.Pattern(lead, BarBeat(song, 28),
               "A4 - C5 - F5 - E5 - | D5 - B4 - G4 - B4 - | A4 - - - - - - - | G#4 - - - B4 - - - ", 0.5);
  return song;
}

TSong BattleSong() {
  // The 48 bars are intro, theme twice, bridge, breakdown, theme again and turn. The layers build
  // up by bar number: drums and bass first, pads from bar 4, steady arpeggio from bar 12.
  TSong song(150.0, 4, 48);
  song.EchoBeats = 0.75;
  song.EchoFeedback = 0.3;
  const int pad = song.AddInstrument(Pad(0.06));
  const int arp = song.AddInstrument(Arp(0.07, -0.4));
  const int bass = song.AddInstrument(Bass(TWave::Pulse, 0.16));
  const int bassLow = song.AddInstrument(Bass(TWave::Triangle, 0.28));
  TInstrument leadSound = Lead(0.5, 0.13);
  leadSound.PwmDepth = 0.2;
  leadSound.PwmRate = 0.7;
  leadSound.Pan = 0.1;
  const int lead = song.AddInstrument(leadSound);
  // A thin, quiet pulse voice that joins only for the last theme, an octave above the lead.
  TInstrument doubleSound = Lead(0.125, 0.06);
  doubleSound.Pan = -0.3;
  const int leadHigh = song.AddInstrument(doubleSound);
  TInstrument bellSound = Lead(0.5, 0.12);
  bellSound.Wave = TWave::Triangle;
  bellSound.Env = {0.01, 0.8, 0.5, 0.4};
  bellSound.Reverb = 0.5;
  const int bell = song.AddInstrument(bellSound);
  const TKit kit = AddKit(song, 1.0, 0.15);

  const auto intro = ParseChords("Em Em C D");
  const auto theme = ParseChords("Em C D Em | Em C Am B");
  const auto bridge = ParseChords("C D Bm Em | C D B B");
  const auto breakdown = ParseChords("Am Em Am B | Am Em C B");
  const auto turn = ParseChords("C D B B");
  struct TSection {
    int Bar;
    const std::vector<TChord>* Chords;
  };
  const TSection sections[] = {{0, &intro},      {4, &theme},  {12, &theme}, {20, &bridge},
                               {28, &breakdown}, {36, &theme}, {44, &turn}};
  for (const TSection& s : sections) {
    // Bar 28 is the breakdown. Bass moves to the Half style while pads and arpeggio grow louder,
    // since they carry more of the sound once the drums thin out.
    const bool calm = s.Bar == 28;
    const TBassStyle style = calm ? TBassStyle::Half : TBassStyle::Octaves;
    AddBass(song, bass, s.Bar, *s.Chords, style, 28);
    AddBass(song, bassLow, s.Bar, *s.Chords, style, 28);
    if (s.Bar != 0) AddPads(song, pad, s.Bar, *s.Chords, 55, calm ? 1.3f : 1.0f);
    if (s.Bar >= 12) AddArp(song, arp, s.Bar, *s.Chords, 64, 0.25, calm ? 1.2f : 0.8f);
  }
  // The loop starts the arpeggio at bar 12, so this adds it to bars 2 and 3 alone. The chords
  // repeat the last two of the intro and must change with them.
  AddArp(song, arp, 2, ParseChords("C D"), 64, 0.25, 0.6f);

  const char* kFour = "x . . . x . . . x . . . x . . .";
  const char* kBack = ". . . . x . . . . . . . x . . .";
  const char* kEights = "x . o . x . o . x . o . x . o .";
  const char* kSixteens = "x o o o x o o o x o o o x o o o";
  // Kick and snare both stop after bar 27, snare starting at 2 with a count of 26, so that the
  // breakdown patterns take over at bar 28 without overlapping.
  AddDrumBars(song, kit.Kick, 0, 28, kFour);
  AddDrumBars(song, kit.Snare, 2, 26, kBack);
  AddDrumBars(song, kit.Hat, 0, 12, kEights);
  AddDrumBars(song, kit.Hat, 12, 16, kSixteens);
  AddDrumBars(song, kit.OpenHat, 20, 8, ". . o . . . o . . . o . . . o .");
  // The breakdown halves the beat, then a snare run carries into the return.
  AddDrumBars(song, kit.Kick, 28, 6, "x . . . . . . . . . x . . . . .");
  AddDrumBars(song, kit.Snare, 28, 6, ". . . . . . . . x . . . . . . .");
  AddDrumBars(song, kit.Hat, 28, 6, "x . . . x . . . x . . . x . . .", 0.8f);
  // The breakdown patterns cover bars 28 to 33. The run fills bars 34 and 35 and leads to the
  // crash on bar 36; the kick returns to every beat beneath it.
  SnareBuild(song, kit, 34, 2);
  AddDrumBars(song, kit.Kick, 34, 2, kFour);
  AddDrumBars(song, kit.Kick, 36, 12, kFour);
  // One bar shorter than kick and hats, so the backbeat is out of the way of the tom fill in bar
  // 47.
  AddDrumBars(song, kit.Snare, 36, 11, kBack);
  AddDrumBars(song, kit.Hat, 36, 12, kSixteens);
  // A crash opens the sections at these bars; bar 28 is left out because the breakdown should
  // drop, not hit.
  for (int bar : {4, 12, 20, 36}) song.AddNote(kit.Crash, BarBeat(song, bar), 1.0, 60.0);
  TomFill(song, kit, 47);
  TomFill(song, kit, 19);

  const char* themeTune =
      "E5 - B4 - E5 - G5 - | G5 - - - E5 - C5 - | D5 - F#5 - A5 - - - | G5 - F#5 - E5 - - - |"
      "E5 - B4 - E5 - G5 - | A5 - G5 - E5 - G5 - | C6 - B5 - A5 - E5 - | F#5 - - - D#5 - - - ";
  song.Pattern(lead, BarBeat(song, 4), themeTune, 0.5);
  song.Pattern(lead, BarBeat(song, 12),
               "B5 - - - G5 - E5 - | C6 - B5 - G5 - E5 - | F#5 - - - A5 - D6 - | B5 - - - - - G5 - |"
               "E5 - G5 - B5 - E6 - | E6 - D6 - C6 - G5 - | A5 - - - C6 - E6 - | D#6 - - - B5 - - - ",
               0.5);
  song.Pattern(lead, BarBeat(song, 20),
               "E5 - G5 - C6 - B5 - | A5 - - - F#5 - D5 - | D5 - F#5 - B5 - A5 - | G5 - - - E5 - - - |"
               "E5 - G5 - C6 - D6 - | E6 - D6 - A5 - F#5 - | F#5 - D#5 - B4 - D#5 - | F#5 - - - - - . . ",
               0.5);
  // The bell takes over from the lead with a single note held through each bar, one for each chord
  // of the breakdown.
  song.Pattern(bell, BarBeat(song, 28),
               "E5 - - - - - - - | B4 - - - - - - - | C5 - - - - - - - | D#5 - - - - - - - |"
               "E5 - - - - - - - | G5 - - - - - - - | E5 - - - - - - - | F#5 - - - - - - - ",
               0.5);
  song.Pattern(lead, BarBeat(song, 36), themeTune, 0.5);
  song.Pattern(leadHigh, BarBeat(song, 36), themeTune, 0.5, 12);
  song.Pattern(lead, BarBeat(song, 44),
               "G5 - E5 - C5 - E5 - | F#5 - D5 - A4 - D5 - | D#5 - F#5 - B5 - - - | A5 - - - F#5 - D#5 - ", 0.5);
  return song;
}

TSong ChargeSong() {
  // Same layout of 48 bars as BattleSong but without a breakdown: theme and bridge each come
  // twice, and kick and hats run from the first bar to the last.
  TSong song(144.0, 4, 48);
  song.EchoBeats = 0.5;
  song.EchoFeedback = 0.3;
  const int pad = song.AddInstrument(Pad(0.055));
  const int arp = song.AddInstrument(Arp(0.07, 0.4));
  const int bass = song.AddInstrument(Bass(TWave::Pulse, 0.17));
  const int bassLow = song.AddInstrument(Bass(TWave::Triangle, 0.28));
  TInstrument leadSound = Lead(0.25, 0.12);
  leadSound.Pan = -0.1;
  const int lead = song.AddInstrument(leadSound);
  TInstrument lowSound = Lead(0.5, 0.09);
  lowSound.Wave = TWave::Triangle;
  lowSound.Pan = 0.3;
  lowSound.VibratoDepth = 0.0;
  const int leadLow = song.AddInstrument(lowSound);
  const TKit kit = AddKit(song, 1.0, 0.15);

  const auto intro = ParseChords("G D Em C");
  const auto theme = ParseChords("G D Em C | G D C D");
  const auto bridge = ParseChords("Em C G D | Em C Am D");
  const auto middle = ParseChords("Em C G D | Em C G D");
  const auto turn = ParseChords("C D C D");
  struct TSection {
    int Bar;
    const std::vector<TChord>* Chords;
  };
  const TSection sections[] = {{0, &intro},   {4, &theme},   {12, &bridge}, {20, &theme},
                               {28, &middle}, {36, &bridge}, {44, &turn}};
  for (const TSection& s : sections) {
    AddBass(song, bass, s.Bar, *s.Chords, TBassStyle::Syncopated, 31);
    AddBass(song, bassLow, s.Bar, *s.Chords, TBassStyle::Syncopated, 31);
    AddArp(song, arp, s.Bar, *s.Chords, 62, 0.25, s.Bar == 28 ? 1.2f : 0.8f);
    if (s.Bar != 0) AddPads(song, pad, s.Bar, *s.Chords, 55);
  }

  const char* kKick = "x . . . . . x . x . . . . . . .";
  const char* kSnare = ". . . . x . . . . . . . x . . o";
  const char* kHats = "x o x o x o x o x o x o x o x o";
  // Symbols 0, 6 and 8 place the kick at beats 0, 1.5 and 2 of the bar, which gives the off-beat
  // push.
  AddDrumBars(song, kit.Kick, 0, 48, kKick);
  AddDrumBars(song, kit.Hat, 0, 48, kHats, 0.9f);
  // Starts at bar 2 and lasts 45 bars, so it ends with bar 46 and the toms have bar 47 to
  // themselves.
  AddDrumBars(song, kit.Snare, 2, 45, kSnare);
  AddDrumBars(song, kit.OpenHat, 28, 8, ". . . . . . . . . . x . . . . .");
  for (int bar : {4, 12, 20, 28, 36}) song.AddNote(kit.Crash, BarBeat(song, bar), 1.0, 60.0);
  TomFill(song, kit, 47);
  TomFill(song, kit, 27);

  const char* themeTune =
      "D5 - G5 - B5 - A5 G5 | F#5 - - - A5 - - - | G5 - E5 - B4 - E5 - | E5 - D5 - C5 - B4 - |"
      "D5 - G5 - B5 - D6 - | C6 - B5 - A5 - F#5 - | E5 - G5 - C6 - E6 - | D6 - - - C6 - A5 - ";
  const char* bridgeTune =
      "B5 - - - G5 - E5 - | G5 - - - E5 - C5 - | D5 - G5 - B5 - D6 - | A5 - - - - - F#5 - |"
      "E5 - G5 - B5 - E6 - | E6 - D6 - C6 - G5 - | A5 - C6 - E6 - C6 - | D6 - - - F#5 - A5 - ";
  song.Pattern(lead, BarBeat(song, 4), themeTune, 0.5);
  song.Pattern(lead, BarBeat(song, 12), bridgeTune, 0.5);
  song.Pattern(lead, BarBeat(song, 20), themeTune, 0.5);
  // Only the second theme and the second bridge get the lower octave, so each repeat sounds fuller
  // than its first time.
  song.Pattern(leadLow, BarBeat(song, 20), themeTune, 0.5, -12);
  song.Pattern(lead, BarBeat(song, 28),
               "E5 - - - - - - - | G5 - - - E5 - - - | D5 - - - - - - - | F#5 - - - A5 - - - |"
               "B5 - - - - - - - | C6 - - - B5 - G5 - | B5 - - - D6 - - - | A5 - - - - - - - ",
               0.5);
  song.Pattern(lead, BarBeat(song, 36), bridgeTune, 0.5);
  song.Pattern(leadLow, BarBeat(song, 36), bridgeTune, 0.5, -12);
  song.Pattern(lead, BarBeat(song, 44),
               "E5 - G5 - C6 - . . | D6 - A5 - F#5 - . . | E5 - G5 - C6 - E6 - | F#5 - A5 - D6 - C6 - ", 0.5);
  return song;
}

// The order decides the file names: WriteMusic numbers from 1, so the menu song is track1, battle
// track2 and charge track3. Add new songs at the end to keep the existing numbers.
std::vector<TSong> GameSongs() { return {MenuSong(), BattleSong(), ChargeSong()}; }

}  // namespace hk::content::sfx

namespace hk::content {

void WriteMusic(const std::filesystem::path& gameDir) {
  using namespace sfx;
  const std::filesystem::path dir = gameDir / "Music";
  const std::vector<TSong> songs = GameSongs();
  // The count comes from the list itself, so Songs.num always agrees with the songs composed. For
  // three songs the text is "3" and a CR LF line end.
  const std::string count = std::to_string(songs.size()) + "\r\n";
  WriteBinaryFile(dir / "Songs.num", std::vector<std::uint8_t>(count.begin(), count.end()));
  for (std::size_t i = 0; i < songs.size(); ++i) {
    // Rendering and encoding must use the same rate; a different one in the settings would change
    // pitch and length. An exception from EncodeMp3 ends the loop, leaving the later tracks
    // unwritten.
    const std::vector<float> pcm = songs[i].Render(kMusicRate);
    WriteBinaryFile(dir / ("track" + std::to_string(i + 1) + ".mp3"), EncodeMp3(pcm, TMp3Settings{kMusicRate, 128, 3}));
  }
}

}  // namespace hk::content
