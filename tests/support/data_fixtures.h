// What the data tests share beyond the file writers: the error a reader
// raises.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

#include "file_writers.h"
#include "temp_dir.h"

namespace hk::test {

// The message of the runtime error the call raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace hk::test
