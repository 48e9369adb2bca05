// The online screen's lists, each its own screen inside the online screen's
// frames: the games hosting on the local network (found by broadcast while
// the list is open), and the public rooms of the room server (asked for
// again every few seconds while it is open), led by «Создать открытую
// комнату». Up and Down (or the pointer) choose, Enter (or a click) joins the
// chosen game or room, Escape (or the right button) goes back to the online
// screen.
#pragma once
#include <cstdint>

#include "runtime/result.h"

namespace hk {
class TfrmDD;
enum class OnlineList : std::uint8_t;

void OpenOnlineList(TfrmDD& form, OnlineList list);
HResult OnlineListFrame(TfrmDD& form);
void OnlineListKey(TfrmDD& form, std::uint16_t key);
// Leaves the list (its search stops).
void CloseOnlineList(TfrmDD& form);

}  // namespace hk
