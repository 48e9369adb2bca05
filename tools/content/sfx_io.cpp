/*
 * Puts a finished byte image on disk, replacing what the path held, and turns a failed folder,
 * open or write step into an exception naming the file.
 */
#include "sfx_io.h"

#include <fstream>
#include <stdexcept>

namespace hk::content::sfx {

void WriteBinaryFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create the folder of " + path.string() + ": " + ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot open " + path.string() + " for writing");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered tail, so a write that fails only then still shows in the check
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace hk::content::sfx
