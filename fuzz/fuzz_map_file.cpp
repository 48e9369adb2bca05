// The map reader on any bytes: the whole load sequence of header, block count
// and blocks either reads or raises an error naming the file.
#include <stdexcept>

#include "data/map_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = hk::fuzz::WriteInput("map.hmf", data, size);
  try {
    hk::TMapReader map;
    map.Open(path);
    map.ReadHeader();
    const std::int32_t count = map.ReadBlockCount();
    for (std::int32_t i = 0; i < count; ++i) map.ReadBlock(i);
  } catch (const std::runtime_error& e) {
    hk::fuzz::RequireNamed(e, path);
  }
  return 0;
}
