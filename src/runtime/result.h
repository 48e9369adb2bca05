// Result codes of the runtime layer: 32-bit values, negative on failure, with
// the values the game's fatal log and failure paths know them by.
#pragma once
#include <cstdint>

namespace hk {

using HResult = std::int32_t;

constexpr HResult ResultFromBits(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr bool Failed(HResult r) { return r < 0; }
constexpr bool Succeeded(HResult r) { return r >= 0; }

inline constexpr HResult DD_OK = 0;

// Generic codes.
inline constexpr HResult E_NOTIMPL_CODE = ResultFromBits(0x80004001);
inline constexpr HResult E_FAIL_CODE = ResultFromBits(0x80004005);
inline constexpr HResult E_OUTOFMEMORY_CODE = ResultFromBits(0x8007000E);
inline constexpr HResult E_INVALIDARG_CODE = ResultFromBits(0x80070057);
inline constexpr HResult CO_E_NOTINITIALIZED_CODE = ResultFromBits(0x800401F0);

// Display codes.
inline constexpr HResult DDERR_UNSUPPORTEDMODE = ResultFromBits(0x88760078);
inline constexpr HResult DDERR_INVALIDRECT = ResultFromBits(0x88760096);
inline constexpr HResult DDERR_NOEXCLUSIVEMODE = ResultFromBits(0x887600E1);
inline constexpr HResult DDERR_SURFACELOST = ResultFromBits(0x887601C2);
inline constexpr HResult DDERR_WASSTILLDRAWING = ResultFromBits(0x8876021C);
inline constexpr HResult DDERR_EXCLUSIVEMODEALREADYSET = ResultFromBits(0x88760245);

// Input codes.
inline constexpr HResult DIERR_NOTACQUIRED = ResultFromBits(0x8007000C);
inline constexpr HResult DIERR_INPUTLOST = ResultFromBits(0x8007001E);

// Sound codes.
inline constexpr HResult DSERR_BUFFERLOST = ResultFromBits(0x88780096);

}  // namespace hk
