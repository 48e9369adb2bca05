// The JPEG path into a background-sized picture on any bytes.
#include <stdexcept>

#include "display/image_loading.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hk::fuzz::WriteInput("picture.jpg", data, size);
  try {
    hk::LoadJpegPicture(path, 640, 440);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
