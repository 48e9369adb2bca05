// The runner's script reader on any text.
#include <string>

#include "fuzz_support.h"
#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    hk::sim::ParseScript(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const hk::sim::ScriptError& e) {
    hk::fuzz::RequireNamed(e, "script line ");
  }
  return 0;
}
