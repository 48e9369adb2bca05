// Keyboard and mouse devices over the platform's input.
#include "runtime/input/input_devices.h"

#include <array>
#include <cstring>

namespace hk {

// On failure `out` is left as it was. The injected failure is asked for first, so it hides a wrong
// version.
HResult DirectInput8Create(Platform& platform, std::uint32_t version, std::shared_ptr<TDirectInput>& out) {
  if (HResult r = platform.InjectedFailure("DirectInput8Create"); Failed(r)) return r;
  if (version != DIRECTINPUT_VERSION_0800) return E_INVALIDARG_CODE;
  out = std::make_shared<TDirectInput>(platform);
  return DD_OK;
}

HResult TDirectInput::CreateDevice(InputDeviceKind kind, InputDeviceRef& out) {
  if (HResult r = platform_.InjectedFailure(kind == InputDeviceKind::Mouse ? "CreateDevice.Mouse"
                                                                           : "CreateDevice.Keyboard");
      Failed(r))
    return r;
  out = std::make_shared<TInputDevice>(platform_, kind);
  return DD_OK;
}

// Only the size is checked: 20 for the mouse, 256 for the keyboard. A refused format leaves the
// earlier one in force.
HResult TInputDevice::SetDataFormat(const TDataFormat& format) {
  const std::uint32_t expected = kind_ == InputDeviceKind::Mouse ? 20u : 256u;
  if (format.StateSize != expected) return E_INVALIDARG_CODE;
  stateSize_ = format.StateSize;
  return DD_OK;
}

// Exactly one flag of each pair is required: 0x05 (exclusive, foreground) passes, while 0x03 and a
// lone 0x01 are refused. The flags are checked but not kept.
HResult TInputDevice::SetCooperativeLevel(std::uint32_t flags) {
  const bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
  const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
  if (exclusive == nonExclusive || foreground == background) return E_INVALIDARG_CODE;
  return DD_OK;
}

// A size of 0 means no format has been set, so SetDataFormat has to come first.
HResult TInputDevice::Acquire() {
  if (stateSize_ == 0) return E_INVALIDARG_CODE;
  if (HResult r = platform_.AcquireFault(kind_ == InputDeviceKind::Keyboard); Failed(r)) return r;
  // Only the change to acquired drops motion; acquiring again while already acquired keeps what
  // has gathered.
  if (!acquired_ && kind_ == InputDeviceKind::Mouse) platform_.TakeMouseReading();  // motion while away is dropped
  acquired_ = true;
  return DD_OK;
}

HResult TInputDevice::Unacquire() {
  acquired_ = false;
  return DD_OK;
}

// The order of calls is SetDataFormat, Acquire, then this. A wrong size or a null buffer is
// reported before a missing acquire, and `data` is written only on success.
HResult TInputDevice::GetDeviceState(std::uint32_t size, void* data) {
  if (size != stateSize_ || !data) return E_INVALIDARG_CODE;
  if (!acquired_) return DIERR_NOTACQUIRED;
  if (HResult r = platform_.InjectedFailure(kind_ == InputDeviceKind::Keyboard ? "GetDeviceState.Keyboard"
                                                                               : "GetDeviceState.Mouse");
      Failed(r)) {
    acquired_ = false;  // a device that was taken away must be acquired again
    return r;
  }
  if (kind_ == InputDeviceKind::Keyboard) {
    std::array<std::uint8_t, 256> keys{};
    platform_.ReadKeyboard(keys);
    std::memcpy(data, keys.data(), keys.size());
  } else {
    // Taking the reading uses up its motion, so two callers sharing the mouse would each see only
    // part of it.
    const MouseReading m = platform_.TakeMouseReading();
    TMouseState state;
    state.lX = m.dx;
    state.lY = m.dy;
    state.lZ = m.dz;
    for (int i = 0; i < 4; ++i) state.rgbButtons[i] = m.buttons[i];
    // The size check above guarantees 20 bytes of room; copying bytes asks no alignment of the
    // caller's buffer.
    std::memcpy(data, &state, sizeof state);
  }
  return DD_OK;
}

}  // namespace hk
