// The generator's palette: one small set of colours shared by every picture,
// so the HUD, blocks, choppers and menu read as one game.
#pragma once
#include "raster.h"

namespace hk::content::pal {

inline constexpr Rgb kInk{24, 22, 32};         // outlines
inline constexpr Rgb kCharcoal{46, 44, 58};
inline constexpr Rgb kSteelDark{70, 74, 90};
inline constexpr Rgb kSteel{112, 118, 134};
inline constexpr Rgb kSteelLight{164, 170, 184};
inline constexpr Rgb kPale{208, 212, 218};
inline constexpr Rgb kShine{236, 238, 240};    // brightest visible tone, well clear of the white key

inline constexpr Rgb kGreenDark{26, 78, 42};
inline constexpr Rgb kGreen{52, 138, 60};
inline constexpr Rgb kGreenBright{104, 190, 76};
inline constexpr Rgb kGreenLight{170, 226, 112};

inline constexpr Rgb kRedDark{100, 22, 30};
inline constexpr Rgb kRed{178, 40, 44};
inline constexpr Rgb kRedBright{226, 78, 62};
inline constexpr Rgb kRedLight{242, 148, 122};

inline constexpr Rgb kBrownDark{64, 40, 32};
inline constexpr Rgb kBrown{112, 70, 46};
inline constexpr Rgb kTan{166, 118, 74};
inline constexpr Rgb kSand{212, 174, 114};

inline constexpr Rgb kEmber{150, 50, 22};
inline constexpr Rgb kOrange{236, 134, 38};
inline constexpr Rgb kYellow{244, 206, 62};
inline constexpr Rgb kCream{244, 234, 156};

inline constexpr Rgb kNavy{24, 30, 66};
inline constexpr Rgb kBlue{46, 80, 152};
inline constexpr Rgb kSky{90, 152, 220};
inline constexpr Rgb kIce{164, 210, 240};

inline constexpr Rgb kPurple{84, 48, 108};
inline constexpr Rgb kMagenta{176, 64, 146};
inline constexpr Rgb kTeal{32, 112, 120};
inline constexpr Rgb kCyan{96, 214, 222};

inline constexpr Rgb kSmoke{88, 84, 90};
inline constexpr Rgb kSmokeLight{140, 136, 138};

}  // namespace hk::content::pal
