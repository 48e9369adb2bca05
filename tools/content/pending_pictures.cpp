// Placeholder until the pictures generator lands; delete this file with it.
#include <stdexcept>

#include "content.h"

namespace hk::content {
void WritePictures(const std::filesystem::path&) { throw std::runtime_error("pictures generator not built yet"); }
}  // namespace hk::content
