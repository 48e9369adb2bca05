// Where tests and the headless runner reach into the runtime: failures
// injected into named runtime operations, and a note of every sound operation
// for traces. The machine's own back end leaves all of them as they are here:
// no fault, nothing noted. Kept apart from Platform, which says only what the
// machine gives the game.
#pragma once
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace hk {

class TestSeam {
 public:
  virtual ~TestSeam() = default;

  // A failure code for a named runtime operation ("SetDisplayMode",
  // "CreateDevice.Mouse" ...), or DD_OK.
  virtual HResult InjectedFailure(std::string_view operation) {
    (void)operation;
    return DD_OK;
  }
  // Non-zero makes the next acquire of a device answer with that code
  // (DIERR_INPUTLOST for a device that was taken away).
  virtual HResult AcquireFault(bool keyboard) {
    (void)keyboard;
    return DD_OK;
  }
  // Records a sound operation on a window field for traces ("GunSound", "restart").
  virtual void NoteSound(const std::string& field, std::string_view operation) {
    (void)field;
    (void)operation;
  }
};

}  // namespace hk
