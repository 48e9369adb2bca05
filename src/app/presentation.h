// How the game presents itself around play: the classic presentation, or the
// comforts that are on by default (pause, a clean mix, the winner shown ...).
#pragma once

namespace hk {

struct Presentation {
  bool modern = true;
};

}  // namespace hk
