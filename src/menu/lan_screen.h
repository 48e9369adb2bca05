// The online screen's list of games hosting on the local network (found by
// broadcast while the list is open): Up and Down choose, Enter joins the
// chosen game, Escape goes back to the online screen.
#pragma once
#include <cstdint>

#include "runtime/result.h"

namespace hk {
class TfrmDD;

HResult LanScreenFrame(TfrmDD& form);
void LanScreenKey(TfrmDD& form, std::uint16_t key);
// Leaves the list (the search stops).
void CloseLanScreen(TfrmDD& form);

}  // namespace hk
