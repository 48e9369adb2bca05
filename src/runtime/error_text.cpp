// One table of descriptions: the display codes the game documents, the five
// generic codes, success, and a sentence for each further display code our
// layer can return. Input and sound codes are not in it.
#include "runtime/error_text.h"

#include <cstdint>
#include <new>

namespace hk {
namespace {

struct Row {
  std::uint32_t code;
  const char* text;
};

// Codes are unsigned because values such as 0x80004001 do not fit a signed 32-bit integer. Each
// needs a single row, since the first match wins.
constexpr Row kRows[] = {
    {0x00000000, "The request completed successfully."},
    {0x80004001, "Action not supported."},
    {0x80004005, "Generic failure."},
    {0x8007000E, "DirectDraw does not have enough memory to perform the operation."},
    {0x80070057, "One or more of the parameters passed to the function are incorrect."},
    {0x800401F0,
     "An attempt was made to invoke an interface member of a DirectDraw object created by CoCreateInstance() "
     "before it was initialized."},
    {0x88760078, "DirectDraw does not support the requested mode."},
    {0x88760096, "The rectangle provided was invalid."},
    {0x887600E1,
     "Operation requires the application to have exclusive mode but the application does not have exclusive "
     "mode."},
    {0x887601C2,
     "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface object "
     "representing this surface should have Restore called on it."},
    {0x8876021C, "The surface is still being drawn to and cannot be accessed yet."},
    {0x88760245, "An attempt was made to set the cooperative level when it was already set to exclusive."},
};

}  // namespace

// The cast keeps the bits, so the negative DDERR_INVALIDRECT is matched as 0x88760096. The text
// returned is a string literal, which the caller must not free.
const char* DescribeResult(HResult code) {
  const auto bits = static_cast<std::uint32_t>(code);
  for (const Row& row : kRows)
    if (row.code == bits) return row.text;
  return "Unrecognized Error";
}

// Meant for codes that failed: whatever has no case here, DD_OK and E_FAIL_CODE included, gets the
// default text.
const char* FailureReason(HResult code) {
  switch (code) {
    case E_OUTOFMEMORY_CODE: return "not enough memory";
    case E_INVALIDARG_CODE: return "a value it was given is out of range";
    case E_NOTIMPL_CODE: return "it cannot do that";
    case CO_E_NOTINITIALIZED_CODE: return "it was not ready";
    default: return "an unexpected failure";
  }
}

// The pointer form of dynamic_cast yields null on a mismatch instead of throwing, and it also
// matches types derived from bad_alloc. Text from what() belongs to the exception, so it must be
// used or copied while that exception lives.
const char* ExceptionText(const std::exception& e) {
  return dynamic_cast<const std::bad_alloc*>(&e) ? "not enough memory" : e.what();
}

}  // namespace hk
