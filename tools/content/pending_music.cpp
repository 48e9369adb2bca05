// Placeholder until the music generator lands; delete this file with it.
#include <stdexcept>

#include "content.h"

namespace hk::content {
void WriteMusic(const std::filesystem::path&) { throw std::runtime_error("music generator not built yet"); }
}  // namespace hk::content
