// What the application object does around every event handler: an error
// that leaves a handler is shown in a box titled "Hoverkin" and the message
// loop goes on with the state the handler left.
#pragma once
#include <functional>

namespace hk {

class TfrmDD;

inline constexpr const char* kApplicationTitle = "Hoverkin";
inline constexpr const char* kWindowCaption = "Hoverkin 1.0";

// Runs the handler; false when an error was shown. A fatal error (the window
// already closed) is not shown again.
bool RunHandler(TfrmDD& form, const std::function<void()>& handler);

}  // namespace hk
