// How the game presents itself around play. The rules never depend on it:
// the modern presentation only adds comforts (menu by keys and pads,
// settings, pause, a clean mix, the winner shown ...); the classic one is the
// old game exactly.
#pragma once
#include <optional>

#include "runtime/texts.h"

namespace hk {

struct Presentation {
  bool modern = true;
  // The language when the settings name none: the game takes the system's,
  // the runner Russian.
  Language defaultLanguage = Language::Russian;
};

// The language our texts are in: always Russian in the classic presentation
// (its pages stay the classic bytes), else the one chosen, else the default.
inline Language ShownLanguage(const Presentation& p, const std::optional<Language>& chosen) {
  return p.modern ? chosen.value_or(p.defaultLanguage) : Language::Russian;
}

}  // namespace hk
