// The JPEG path on any bytes, into a picture the size of the menu's logo:
// the same decoding and clipping as for a background, at a fraction of the
// cost per input.
#include <stdexcept>

#include "runtime/video/image_loading.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hk::fuzz::WriteInput("picture.jpg", data, size);
  try {
    hk::LoadJpegPicture(path, 160, 46);
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, path);
  }
  return 0;
}
