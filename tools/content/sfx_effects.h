// The game's five sound effects, made from noise and oscillators. Each maker
// returns samples at the rate of its file, interleaved when stereo, at full
// scale (the peak level is already set).
#pragma once
#include <vector>

#include "wav_writer.h"

namespace hk::content::sfx {

// Sample formats of the effect files; they differ on purpose, so the game's
// loader meets 8 and 16 bits, mono and stereo, and three rates.
inline constexpr TWavLayout kGunLayout{1, 22050, 16};
inline constexpr TWavLayout kExplosionLayout{2, 44100, 16};
inline constexpr TWavLayout kMissileLayout{1, 22050, 8};
inline constexpr TWavLayout kRotorLayout{1, 22050, 16};
inline constexpr TWavLayout kButtonLayout{1, 11025, 8};

// One blade passing, in samples at kRotorLayout's rate (two blades at 5.5 turns
// a second); the rotor loop is a whole number of these.
inline constexpr int kRotorBladePeriod = 2000;
inline constexpr int kRotorBladePasses = 32;

std::vector<float> MakeGunShot();
std::vector<float> MakeExplosion();
std::vector<float> MakeMissileLaunch();
// Loops seamlessly: the sample after the last one is the first one.
std::vector<float> MakeRotorLoop();
std::vector<float> MakeButtonBlip();

}  // namespace hk::content::sfx
