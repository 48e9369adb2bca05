// The model reader on any bytes.
#include <stdexcept>
#include <string_view>

#include "data/model_file.h"
#include "fuzz_support.h"

// Parses the bytes straight from memory, with no scratch file, so the literal name passed in is
// what an error must contain.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    hk::ParseModel(std::string_view(reinterpret_cast<const char*>(data), size), "Model.mdl");
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, "Model.mdl");
  }
  return 0;
}
