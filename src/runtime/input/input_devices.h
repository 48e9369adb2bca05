// The input object and its two devices: the keyboard, read as 256 bytes
// indexed by scan code, and the mouse, read as 20 bytes of relative motion
// and buttons. A device delivers state only while acquired.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/platform.h"
#include "runtime/result.h"

namespace hk {

enum class InputDeviceKind { Mouse, Keyboard };

inline constexpr std::uint32_t DISCL_EXCLUSIVE = 0x01;
inline constexpr std::uint32_t DISCL_NONEXCLUSIVE = 0x02;
inline constexpr std::uint32_t DISCL_FOREGROUND = 0x04;
inline constexpr std::uint32_t DISCL_BACKGROUND = 0x08;

// The layout a device reports its state in.
struct TDataFormat {
  std::uint32_t StateSize;
};
inline constexpr TDataFormat kMouseDataFormat{20};
inline constexpr TDataFormat kKeyboardDataFormat{256};

// The mouse state: motion since the last read, then the buttons; the last
// four bytes belong to no control and stay 0.
struct TMouseState {
  std::int32_t lX = 0;
  std::int32_t lY = 0;
  std::int32_t lZ = 0;
  std::uint8_t rgbButtons[4] = {};
  std::uint8_t unused[4] = {};
};
static_assert(sizeof(TMouseState) == 20);

class TInputDevice {
 public:
  TInputDevice(Platform& platform, InputDeviceKind kind) : platform_(platform), kind_(kind) {}

  HResult SetDataFormat(const TDataFormat& format);
  HResult SetCooperativeLevel(std::uint32_t flags);
  HResult Acquire();
  HResult Unacquire();
  HResult GetDeviceState(std::uint32_t size, void* data);
  bool Acquired() const { return acquired_; }
  InputDeviceKind Kind() const { return kind_; }

 private:
  Platform& platform_;
  InputDeviceKind kind_;
  std::uint32_t stateSize_ = 0;
  bool acquired_ = false;
};

using InputDeviceRef = std::shared_ptr<TInputDevice>;

class TDirectInput {
 public:
  explicit TDirectInput(Platform& platform) : platform_(platform) {}
  HResult CreateDevice(InputDeviceKind kind, InputDeviceRef& out);

 private:
  Platform& platform_;
};

inline constexpr std::uint32_t DIRECTINPUT_VERSION_0800 = 0x0800;

HResult DirectInput8Create(Platform& platform, std::uint32_t version, std::shared_ptr<TDirectInput>& out);

}  // namespace hk
