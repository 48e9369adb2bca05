// F1's help over the picture: both players' keys as bound now and the keys
// of the comforts (pause, leaving, the menu), on a plate that keeps every
// line legible whatever lies under it.
#pragma once
#include "runtime/texts.h"
#include "runtime/video/surface.h"

namespace hk {

struct Settings;

// Darkens the page and draws the help over it.
void DrawHelp(TPixelCanvas& page, const Settings& settings, Language language);

}  // namespace hk
