// Placeholder until the sounds generator lands; delete this file with it.
#include <stdexcept>

#include "content.h"

namespace hk::content {
void WriteSounds(const std::filesystem::path&) { throw std::runtime_error("sounds generator not built yet"); }
}  // namespace hk::content
