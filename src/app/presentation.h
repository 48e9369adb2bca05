// How the game presents itself around play. The rules never depend on it:
// the modern presentation only adds comforts (menu by keys and pads,
// settings, pause, a clean mix, the winner shown ...); the classic one is the
// old game exactly.
#pragma once

namespace hk {

struct Presentation {
  bool modern = true;
};

}  // namespace hk
